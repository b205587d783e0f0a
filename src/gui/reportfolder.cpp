#include "reportfolder.h"

#include <QDir>
#include <QFileInfo>

namespace reportfolder
{
QString name(const QString &recordingPath, const QString &from, const QString &to)
{
    QString base = recordingPath;
    const int dot = recordingPath.lastIndexOf(QLatin1Char('.'));
    // A dot in a folder name is not an extension.
    if (dot >= 0 && dot > recordingPath.lastIndexOf(QLatin1Char('/')))
        base = recordingPath.left(dot);
    QString range = from + QStringLiteral("-") + to;
    range.replace(QLatin1Char(':'), QLatin1Char('_'));
    return base + QStringLiteral("_") + range;
}

QString blockingPath(const QString &folder)
{
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The report's folder, or the nearest folder above it that exists: the one that
    // must take the new entries. (Its access check also sees a read-only file system.)
    while (!QFileInfo::exists(path)) {
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path)
            return path;
        path = parent;
    }
    const QFileInfo info(path);
    return info.isDir() && info.isWritable() ? QString() : path;
}

QString unwritableMessage(const QString &folder)
{
    const QString path = blockingPath(folder);
    if (path.isEmpty())
        return QString();
    if (!QFileInfo(path).isDir())
        return QStringLiteral("The file %1 stands where the report's folder must go.").arg(QDir::toNativeSeparators(path));
    return QStringLiteral("The folder %1 cannot be written.").arg(QDir::toNativeSeparators(path));
}
} // namespace reportfolder
