/*
 * Collects the outcome of each file of a folder batch and turns the outcomes into a report text.
 * add appends entries in any order. text sorts a copy of them by nameOf through compareNames, then
 * splits them into the failed, noted and message sections, passing every summary and message
 * through shortened. The folder given to the constructor is the state that nameOf and shortened
 * share: with a folder, names and paths are made relative to it; without one, only file names are
 * shown.
 */
#include "batchreport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace
{
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Negative, zero or positive as a comes before, with or after b (see namedBefore).
int compareNames(const QString &a, const QString &b)
{
    // Walks both names together. Where both have a digit run at the same place, the runs are
    // compared as numbers; any other pair of characters is compared by case folding. Example: for
    // "s2" against "s10" the 's' matches, then the runs "2" and "10" differ in length, so the
    // result is 1 − 2 = −1 and "s2" comes first.
    int i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a.at(i)) && isAsciiDigit(b.at(j))) {
            int startA = i, startB = j;
            while (i < a.size() && isAsciiDigit(a.at(i)))
                ++i;
            while (j < b.size() && isAsciiDigit(b.at(j)))
                ++j;
            // Leading zeros are skipped, but the last digit of a run is kept, so "000" reads as
            // "0". "007" and "7" then compare equal here and fall through to the tie break at the
            // end.
            while (startA < i - 1 && a.at(startA) == QLatin1Char('0'))
                ++startA;
            while (startB < j - 1 && b.at(startB) == QLatin1Char('0'))
                ++startB;
            // Without leading zeros the longer run is the larger number.
            if (i - startA != j - startB)
                return (i - startA) - (j - startB);
            const int digits = a.midRef(startA, i - startA).compare(b.midRef(startB, j - startB));
            if (digits != 0)
                return digits;
            continue;
        }
        const QChar x = a.at(i).toCaseFolded(), y = b.at(j).toCaseFolded();
        if (x != y)
            return x.unicode() - y.unicode();
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // QString::compare goes by UTF-16 code, so "A1" and "a1", or "007" and "7", still get one
    // fixed order. It gives 0 only for identical strings, and the stable sort keeps those in the
    // order they were added.
    return QString::compare(a, b); // the same to a reader: any fixed order
}

// A path starts here: not inside a longer name or path.
const QString PathStart = QStringLiteral("(?<![\\w.~/\\\\-])");
} // namespace

// An empty folder stays empty and means no folder. Any other folder is cleaned, so "/data/run/"
// becomes "/data/run", the form that shortened searches for.
BatchReport::BatchReport(const QString &folder) : _folder(folder.isEmpty() ? QString() : QDir::cleanPath(folder)) {}

void BatchReport::add(const Entry &entry) { _entries.append(entry); }

int BatchReport::converted() const
{
    return int(std::count_if(_entries.cbegin(), _entries.cend(),
                             [](const Entry &e) { return e.outcome == Outcome::Converted; }));
}

int BatchReport::failed() const { return _entries.size() - converted(); }

QString BatchReport::headline(int files) const
{
    QString text = QStringLiteral("Batch finished: %1 of %2 files converted").arg(converted()).arg(files);
    if (failed() > 0)
        text += QStringLiteral(", %1 failed").arg(failed());
    return text;
}

QString BatchReport::text(int files) const
{
    // Sorts a copy, so _entries keeps the order in which entries were added.
    QVector<Entry> entries = _entries;
    std::stable_sort(entries.begin(), entries.end(), [this](const Entry &a, const Entry &b) {
        return namedBefore(nameOf(a.path), nameOf(b.path));
    });
    auto line = [this](const Entry &e, const QString &words) {
        return QStringLiteral("- ") + nameOf(e.path) + (words.isEmpty() ? QString() : QStringLiteral(": ") + words);
    };
    QStringList failedLines, notedLines, messageLines;
    for (const Entry &e : qAsConst(entries)) {
        // A failed file is listed even without a summary. A converted file is listed only with a
        // non-empty summary, and a summary made only of blanks shows just the file's name.
        if (e.outcome == Outcome::Failed)
            failedLines << line(e, shortened(e.summary));
        else if (!e.summary.isEmpty())
            notedLines << line(e, shortened(e.summary));
        for (const QString &message : e.messages) {
            const QString shown = shortened(message);
            if (!shown.isEmpty())
                messageLines << line(e, shown);
        }
    }

    QString text = headline(files);
    if (!_folder.isEmpty())
        text += QStringLiteral("\nFolder: ") + QDir::toNativeSeparators(_folder);
    auto section = [&text](const QString &title, const QStringList &lines) {
        if (!lines.isEmpty())
            text += QStringLiteral("\n\n") + title + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    };
    section(QStringLiteral("Not converted:"), failedLines);
    section(QStringLiteral("Converted, with a note:"), notedLines);
    section(QStringLiteral("Messages:"), messageLines);
    return text;
}

QString BatchReport::nameOf(const QString &path) const
{
    // For example, with folder "/data/run" the path "/data/run/a/x.edf" gives "a/x.edf"; a path
    // outside the folder gets a "../" form.
    const QString name = _folder.isEmpty() ? QFileInfo(path).fileName() : QDir(_folder).relativeFilePath(path);
    return QDir::toNativeSeparators(name);
}

QString BatchReport::shortened(const QString &message) const
{
    QString text = message.simplified();
    const QString ownName = QDir(_folder).dirName();
    // Without a folder, or with one whose last part is empty or ".", the text is only put on one
    // line.
    if (_folder.isEmpty() || ownName.isEmpty() || ownName == QLatin1String("."))
        return text;
    QStringList forms{_folder, QDir::toNativeSeparators(_folder)};
    forms.removeDuplicates();
    for (const QString &form : qAsConst(forms)) {
        // Each pattern is the escaped folder after PathStart. For example, "cannot read
        // /data/run/a/x.edf" becomes "cannot read a/x.edf", and "/data/run." at a sentence end
        // becomes "run.". "/data/run2" is left as it is, because '2' may not follow the folder.
        const QString folder = PathStart + QRegularExpression::escape(form);
        // A path inside the folder: from the folder on.
        text.replace(QRegularExpression(folder + QStringLiteral("[/\\\\]+")), QString());
        // The folder itself, where its path ends: by its name.
        text.replace(QRegularExpression(folder + QStringLiteral("(?=$|[\\s)'\",;:]|\\.(?:\\s|$))")), ownName);
    }
    return text;
}

bool BatchReport::namedBefore(const QString &a, const QString &b) { return compareNames(a, b) < 0; }
