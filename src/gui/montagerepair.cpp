/*
 * Reads an .info header whole, copies it line by line while the channel lines after its first "EEG
 * montage:" line are replaced by numbered lines built from the given names, and writes only when
 * the result differs from what was read. Bytes outside the replaced lines pass through unchanged,
 * so their line ends and text stay as read. Writing runs in a fixed order: the old bytes go to a
 * new file at path + "BAD" first, and only once that has succeeded is the header replaced through
 * QSaveFile.
 */
#include "montagerepair.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>

namespace MontageRepair
{
namespace
{
// Splits into lines that keep their own line end.
QList<QByteArray> splitKeepingEnds(const QByteArray &data)
{
    // Every line keeps its '\n' (and any '\r' before it); a last line without one is kept as it
    // is, so joining the pieces gives back the input. Example: "a\nb" gives "a\n" and "b"; empty
    // data gives no lines.
    QList<QByteArray> lines;
    int start = 0;
    while (start < data.size()) {
        const int end = data.indexOf('\n', start);
        const int next = end < 0 ? data.size() : end + 1;
        lines.append(data.mid(start, next - start));
        start = next;
    }
    return lines;
}

// A line without any end, such as the file's last line, still gets "\n" here.
QByteArray lineEnd(const QByteArray &line)
{
    if (line.endsWith("\r\n"))
        return "\r\n";
    return "\n";
}
} // namespace

Result repair(const QString &infoPath, const QStringList &names)
{
    // Checked before anything is read, so an existing backup is never overwritten.
    const QString backupPath = infoPath + QStringLiteral("BAD");
    if (QFile::exists(backupPath))
        return Result::BackupTaken;

    QFile in(infoPath);
    if (!in.open(QIODevice::ReadOnly))
        return Result::Unreadable;
    const QByteArray original = in.readAll();
    in.close();

    const QList<QByteArray> lines = splitKeepingEnds(original);
    QByteArray repaired;
    repaired.reserve(original.size() + 64);
    bool found = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        repaired.append(line);
        // Only the first montage line starts a replacement; any later one is copied like any other
        // line.
        if (found || !line.startsWith("EEG montage:"))
            continue;
        found = true;
        const QByteArray end = lineEnd(line);
        // A montage line at the very end of the file gets an end, so the first channel line starts
        // on a line of its own.
        if (!line.endsWith('\n'))
            repaired.append(end);
        // Only the block's own channel lines are replaced; a short block does not
        // take the lines after it.
        int taken = 0;
        // Skips at most names.size() lines that start with a tab and "Channel "; i is left on the
        // last skipped line, so the outer loop resumes right after the block.
        while (taken < names.size() && i + 1 < lines.size() && lines.at(i + 1).startsWith("\tChannel ")) {
            ++i;
            ++taken;
        }
        for (int k = 1; k <= names.size(); ++k) {
            // Numbering starts at 1 and names go out as Latin-1: names {"Fp1", "Fp2"} give
            // "\tChannel 1: Fp1" and "\tChannel 2: Fp2".
            repaired.append("\tChannel " + QByteArray::number(k) + ": " + names.at(k - 1).toLatin1());
            // The last line keeps the file's own ending (none when the file had none).
            const bool lastOfFile = k == names.size() && i + 1 >= lines.size();
            // lines.at(i) is the last skipped line, or the montage line itself when none was
            // skipped.
            if (!lastOfFile || lines.at(i).endsWith('\n'))
                repaired.append(end);
        }
    }
    if (!found)
        return Result::NoMontage;
    if (repaired == original)
        return Result::AlreadyRight;

    QFile backup(backupPath);
    // NewOnly makes the open fail if the backup name was taken after the check at the start.
    if (!backup.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return Result::Unwritable;
    // A partial backup is removed so its name stays free for the next try.
    if (backup.write(original) != original.size() || !backup.flush()) {
        backup.close();
        backup.remove();
        return Result::Unwritable;
    }
    backup.close();

    QSaveFile out(infoPath);
    // QSaveFile writes to a temporary file and replaces the header only on commit, so a failed
    // write leaves the old header in place.
    if (!out.open(QIODevice::WriteOnly) || out.write(repaired) != repaired.size() || !out.commit())
        return Result::Unwritable;
    return Result::Repaired;
}

QString describe(Result result)
{
    switch (result) {
    case Result::Repaired:
        return QStringLiteral("montage repaired");
    case Result::AlreadyRight:
        return QStringLiteral("montage already right, header left as it is");
    case Result::NoMontage:
        return QStringLiteral("no montage block, header left as it is");
    case Result::BackupTaken:
        return QStringLiteral("backup name already taken, header left as it is");
    case Result::Unreadable:
        return QStringLiteral("header cannot be read");
    case Result::Unwritable:
        return QStringLiteral("header cannot be rewritten, left as it is");
    }
    return QString();
}
} // namespace MontageRepair
