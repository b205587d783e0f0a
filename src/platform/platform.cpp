/*
 * Works out the documents folder from an override variable, then the platform's documents
 * location, then the home folder, and builds the program's own folder below it.
 */
#include "platform.h"

#include <QDir>
#include <QStandardPaths>

namespace Platform {

QString documentsFolder()
{
    QString folder = qEnvironmentVariable("VEYRA_DOCUMENTS");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    folder = QDir::fromNativeSeparators(folder);
    // Strips trailing slashes but keeps a lone "/", so "/home/u//" becomes "/home/u" and a root
    // override still names a folder.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString programFolder()
{
    const QString folder = documentsFolder() + QStringLiteral("/Veyra");
    if (!QDir().mkpath(folder))
        return QString();
    return folder;
}

} // namespace Platform
