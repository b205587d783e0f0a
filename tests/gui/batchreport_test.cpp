// The text that closes a folder batch: the folder named once, failed files by name on
// short lines of their own, messages with the folder's paths named from there.
#include "batchreport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace
{
using Outcome = BatchReport::Outcome;

// Builds an Entry field by field; messages default to empty, so a converted file with no note
// needs only path, outcome and summary.
BatchReport::Entry entry(const QString &path, Outcome outcome, const QString &summary,
                         const QStringList &messages = {})
{
    BatchReport::Entry e;
    e.path = path;
    e.outcome = outcome;
    e.summary = summary;
    e.messages = messages;
    return e;
}
} // namespace

TEST(BatchReport, MessagesNameThePathsInsideTheFolderFromThere)
{
    // The folder is given here with a trailing slash and in the next test without one; both
    // shorten /data/study/s1.easy to s1.easy, so the slash must not matter.
    const BatchReport report(QStringLiteral("/data/study/"));
    struct Case
    {
        const char *message, *shown;
    };
    // Each case pairs a raw message with the text shown: a path below the folder loses the
    // folder's prefix, the folder's own path becomes its last name, any other path stays whole,
    // and the empty message stays empty.
    const Case cases[] = {
        {"Error: file /data/study/s1.easy not found.", "Error: file s1.easy not found."},
        {"Error: file /data/study/day 2/s1.easy not found.", "Error: file day 2/s1.easy not found."},
        // The folder itself, where its path ends, by its name.
        {"the folder /data/study cannot be written (Read-only file system)",
         "the folder study cannot be written (Read-only file system)"},
        {"nothing in /data/study.", "nothing in study."},
        {"'/data/study'", "'study'"},
        // Line breaks and runs of blanks become one blank.
        {"Wrong timestamps found while checking file\n/data/study/s1.easy\n\nsome  frames", "Wrong timestamps found "
                                                                                            "while checking file s1.easy "
                                                                                            "some frames"},
        // Other paths stay whole: a folder whose name begins like this one, one that holds
        // it, one that only ends like it.
        {"Error: file /data/study2/s1.easy not found.", "Error: file /data/study2/s1.easy not found."},
        {"Error: file /data/study.old/s1.easy not found.", "Error: file /data/study.old/s1.easy not found."},
        {"written to /data", "written to /data"},
        {"Error: file /old/data/study/s1.easy not found.", "Error: file /old/data/study/s1.easy not found."},
        {"", ""},
    };
    // Streaming c.message names the failing input in gtest's report.
    for (const Case &c : cases)
        EXPECT_EQ(report.shortened(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown)) << c.message;
}

TEST(BatchReport, NamesAreOrderedAsAPersonReadsThem)
{
    struct Case
    {
        const char *before, *after;
    };
    // Runs of digits compare by value (2 before 10, 02 before 10), letters compare without case
    // (S1 before s2, a before B), and a name that is the start of another comes first (s9 before
    // s9a).
    const Case cases[] = {
        {"s2.info", "s10.info"},       {"s02.info", "s10.info"},  {"S1.info", "s2.info"},
        {"a.info", "B.info"},          {"day 2/x.info", "day 10/a.info"}, {"s9.info", "s9a.info"},
        {"subject 1.info", "subject 1x.info"},
    };
    // Each pair is checked both ways, so the order is strict and never holds in both directions.
    for (const Case &c : cases) {
        EXPECT_TRUE(BatchReport::namedBefore(QLatin1String(c.before), QLatin1String(c.after))) << c.before;
        EXPECT_FALSE(BatchReport::namedBefore(QLatin1String(c.after), QLatin1String(c.before))) << c.after;
    }
    // A name is never before itself, which a sort comparison needs.
    EXPECT_FALSE(BatchReport::namedBefore(QStringLiteral("same"), QStringLiteral("same")));
}

TEST(BatchReport, ClosingTextCountsEveryFileAndListsTheFailedOnesByName)
{
    BatchReport report(QStringLiteral("/data/study"));
    report.add(entry(QStringLiteral("/data/study/s10.info"), Outcome::Failed, QStringLiteral("could not be opened"),
                     {QStringLiteral("Error: file /data/study/s10.easy not found.")}));
    report.add(entry(QStringLiteral("/data/study/ok.info"), Outcome::Converted, QString()));
    report.add(entry(QStringLiteral("/data/study/day 2/s2.info"), Outcome::Converted,
                     QStringLiteral("converted with a note"), {QStringLiteral("A line\nbroken.")}));
    report.add(entry(QStringLiteral("/data/study/s2.info"), Outcome::Failed,
                     QStringLiteral("its ZVDF file was not written"),
                     {QStringLiteral("The conversion to s2.infoConverted.zvdf failed: full."), QString()}));
    // The counts go by outcome alone: the file converted with a note counts as converted, like the
    // one without.
    EXPECT_EQ(report.converted(), 2);
    EXPECT_EQ(report.failed(), 2);
    // The total is passed in rather than counted from the entries; with 4 given and 2 converted
    // the headline reads 2 of 4 and adds the 2 failed.
    EXPECT_EQ(report.headline(4), QStringLiteral("Batch finished: 2 of 4 files converted, 2 failed"));
    // Paths inside the folder are shown with the platform's separators, so the expected line is
    // built the same way.
    const QString day2 = QDir::toNativeSeparators(QStringLiteral("day 2/s2.info"));
    // Failed files come in name order, s2 before s10, though added the other way; only converted
    // files with a summary are listed under the note heading; messages are grouped by file in name
    // order, line breaks become blanks and the empty message adds no line.
    EXPECT_EQ(report.text(4).split(QLatin1Char('\n')),
              (QStringList{
                  "Batch finished: 2 of 4 files converted, 2 failed",
                  "Folder: " + QDir::toNativeSeparators(QStringLiteral("/data/study")),
                  "",
                  "Not converted:",
                  "- s2.info: its ZVDF file was not written",
                  "- s10.info: could not be opened",
                  "",
                  "Converted, with a note:",
                  "- " + day2 + ": converted with a note",
                  "",
                  "Messages:",
                  "- " + day2 + ": A line broken.",
                  "- s2.info: The conversion to s2.infoConverted.zvdf failed: full.",
                  "- s10.info: Error: file s10.easy not found.",
              }));

    // Everything converted: the count alone, with its folder.
    BatchReport clean(QStringLiteral("/data/study"));
    // With no failure the headline drops its failed count and the text ends after the folder line,
    // with no sections.
    clean.add(entry(QStringLiteral("/data/study/a.info"), Outcome::Converted, QString()));
    EXPECT_EQ(clean.text(1), QStringLiteral("Batch finished: 1 of 1 files converted\nFolder: ")
                                 + QDir::toNativeSeparators(QStringLiteral("/data/study")));
}
