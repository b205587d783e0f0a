/*
 * Parses and locates session information files. It pulls values out of keyed lines, reduces
 * outside names to plain file names placed beside a known file, and reads the stated EEG units to
 * scale text recordings. nanovoltsPerUnitOfTextRecording chains these steps: it swaps the
 * recording's extension for ".info", lets eegUnitsOf scan that file, and passes the units to
 * easyNanovoltsPerUnit.
 */
#include "sessioninfo.h"

#include "easyformat.h"

#include <QFile>
#include <QTextStream>

namespace sessioninfo {

QString lineValue(const QString &line)
{
    // For "EEG units: nV" the last colon is at 9, so mid(11) gives "nV". With no colon,
    // lastIndexOf gives -1 and mid(1) drops only the first character.
    return line.mid(line.lastIndexOf(QLatin1Char(':')) + 2);
}

int readInt(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

QString plainFileName(const QString &name)
{
    QString n = name.trimmed();
    // Both separators are tried so Windows and Unix paths reduce alike; with neither, cut is -1
    // and the whole name stays.
    const int cut = qMax(n.lastIndexOf(QLatin1Char('/')), n.lastIndexOf(QLatin1Char('\\')));
    n = n.mid(cut + 1);
    // A drive prefix such as "C:" is not part of a file name either.
    const int colon = n.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0)
        n = n.mid(colon + 1);
    if (n == QLatin1String(".") || n == QLatin1String(".."))
        return QString();
    return n;
}

QString siblingPath(const QString &siblingFile, const QString &name)
{
    const QString plain = plainFileName(name);
    if (plain.isEmpty())
        return QString();
    // The folder part keeps its trailing "/", and a siblingFile without "/" gives just the plain
    // name.
    return siblingFile.left(siblingFile.lastIndexOf(QLatin1Char('/')) + 1) + plain;
}

QString eegUnitsOf(const QString &infoFileName)
{
    QFile file(infoFileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QTextStream lines(&file);
    // Read as Latin-1, the encoding in which the ".info" writer stores its lines.
    lines.setCodec("ISO-8859-1");
    while (!lines.atEnd()) {
        const QString line = lines.readLine();
        if (line.startsWith(QLatin1String("EEG units:")))
            return lineValue(line);
    }
    return QString();
}

int nanovoltsPerUnitOfTextRecording(const QString &textFileName)
{
    const int dot = textFileName.lastIndexOf(QLatin1Char('.'));
    const int slash = qMax(textFileName.lastIndexOf(QLatin1Char('/')), textFileName.lastIndexOf(QLatin1Char('\\')));
    // A dot counts only after the last separator, so "a.b/rec" becomes "a.b/rec.info", not
    // "a.info".
    const QString base = dot > slash ? textFileName.left(dot) : textFileName;
    return easyNanovoltsPerUnit(eegUnitsOf(base + QStringLiteral(".info")));
}

} // namespace sessioninfo
