#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// What a folder batch tells the user when it ends: how many of its files were
// converted, the failed ones by name, each on one short line below the folder named
// once, and then the messages each file brought up, with the paths inside the folder
// named from there. Files are listed in the order of their names (numbers in names
// counted as numbers), not in the order the folder was walked.
class BatchReport
{
public:
    enum class Outcome { Converted, Failed };

    struct Entry
    {
        QString path;         // the file as the batch found it
        Outcome outcome = Outcome::Converted;
        // A few words on the file's line, after its name: why it failed, or for a
        // converted file what the user should know at a glance (empty: not listed).
        QString summary;
        QStringList messages; // what came up while the file was worked on, in order
    };

    explicit BatchReport(const QString &folder = QString());

    void add(const Entry &entry);
    int converted() const;
    int failed() const;

    // "Batch finished: 3 of 5 files converted, 2 failed" (", n failed" only when n > 0).
    QString headline(int files) const;
    // The headline, the folder, the failed files, the converted files that have a
    // summary, and the messages; sections without an entry are left out.
    QString text(int files) const;

    // `path` relative to the folder (the file name alone without a folder), with the
    // host's separators.
    QString nameOf(const QString &path) const;
    // `message` on one line: line breaks and runs of blanks become one blank, a path
    // inside the folder is named relative to it and the folder itself by its own name.
    QString shortened(const QString &message) const;

    // Orders names as a person reads them: letters without regard to case, digit runs
    // by their value ("s2" before "s10").
    static bool namedBefore(const QString &a, const QString &b);

private:
    QString _folder;
    QVector<Entry> _entries;
};
