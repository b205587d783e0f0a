// The start time of a recording whose header gives none (a ZVDF header without
// "StartDateEEG", a session file without its start-date lines), opened in the reader
// right after a recording whose header gave one: it is 0, as when the recording is
// opened alone, never the start of the recording before. The user meets it in the
// timestamps of the recording's conversion to a text recording.
#include "filereader.h"
#include "zvdffixture.h"

#include "signalspy.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Timestamp of the first line of a text recording (-1 when it has none).
qint64 firstTimeStampOf(const QString &easy)
{
    QFile file(easy);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = file.readLine().trimmed();
    const int tab = line.lastIndexOf('\t');
    return tab > 0 ? line.mid(tab + 1).toLongLong() : -1;
}

struct Recording
{
    QString path;
    bool sdCardSession; // a session file naming its SD-card recording, opened as that
};

bool open(FileReader &reader, const Recording &r)
{
    SignalSpy finished(&reader, &FileReader::openingFinished);
    return reader.startOpening(r.path, r.sdCardSession, false) && finished.count() == 1
           && finished.at(0).at(3).toInt() > 0;
}

// Converts the open recording to `target` as the window's Export does; true when the
// conversion reported no failure.
bool convert(FileReader &reader, const QString &target)
{
    SignalSpy failed(&reader, &FileReader::conversionFailed);
    SignalSpy finished(&reader, &FileReader::conversionFinished);
    reader.exportToFile(target);
    return finished.count() == 1 && failed.isEmpty();
}

} // namespace

TEST(OpeningStart, ARecordingWithoutAStartDateDoesNotKeepTheLastOnes)
{
    QTemporaryDir dir;
    auto path = [&dir](const char *name) { return dir.filePath(QLatin1String(name)); };

    // ZVDF recordings: one with its start dates (EEG 1600000000000, stimulation 100 ms
    // later), one whose header gives none.
    const QByteArray started = zvdffixture::flatHeader("1.2", 8, 600, 500, false, true);
    ASSERT_TRUE(started.contains("<StartDateEEG>1600000000000</StartDateEEG>"));
    ASSERT_TRUE(zvdffixture::write(path("started.zvdf"),
                                   zvdffixture::file(started, 10240, zvdffixture::records(600, 8, false, true, true))));
    QByteArray unstarted = zvdffixture::flatHeader("1.2", 8, 600, 500, false, false);
    unstarted.replace(" <StartDateEEG>1600000000000</StartDateEEG>\n", "");
    ASSERT_FALSE(unstarted.contains("StartDate"));
    ASSERT_TRUE(zvdffixture::write(path("unstarted.zvdf"),
                                   zvdffixture::file(unstarted, 10240, zvdffixture::records(600, 8, false, false, true))));

    // SD-card sessions: the session file of one gives its start dates, the other's none.
    const QDir sessions(dir.path());
    ASSERT_TRUE(sessions.mkpath(QStringLiteral("a")) && sessions.mkpath(QStringLiteral("b")));
    ASSERT_TRUE(sdfixture::writeSession(path("a"), "StartDate (first STIM timestamp): 1600000000100\r\n"));
    ASSERT_TRUE(sdfixture::writeSession(path("b")));
    QFile session(path("b/s.info"));
    ASSERT_TRUE(session.open(QIODevice::ReadOnly));
    QByteArray text = session.readAll();
    session.close();
    ASSERT_EQ(text.count("StartDate (first EEG timestamp): 1600000000000\r\n"), 1);
    text.replace("StartDate (first EEG timestamp): 1600000000000\r\n", "");
    ASSERT_FALSE(text.contains("StartDate"));
    ASSERT_TRUE(zvdffixture::write(path("b/s.info"), text));

    const Recording zvdfStarted{path("started.zvdf"), false};
    const Recording zvdfUnstarted{path("unstarted.zvdf"), false};
    const Recording sessionStarted{path("a/s.info"), true};
    const Recording sessionUnstarted{path("b/s.info"), true};
    struct Case
    {
        const char *name;
        Recording before, after;
    };
    const Case cases[] = {
        {"ZVDF after ZVDF", zvdfStarted, zvdfUnstarted},
        {"session after session", sessionStarted, sessionUnstarted},
        {"session after ZVDF", zvdfStarted, sessionUnstarted},
        {"ZVDF after session", sessionStarted, zvdfUnstarted},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString alone = dir.filePath(QStringLiteral("alone%1.easy").arg(n));
        const QString after = dir.filePath(QStringLiteral("after%1.easy").arg(n));
        ++n;
        {
            FileReader reader;
            ASSERT_TRUE(open(reader, c.after));
            ASSERT_TRUE(convert(reader, alone));
        }
        FileReader reader;
        ASSERT_TRUE(open(reader, c.before));
        ASSERT_EQ(reader.getFirstTimeStamp(), 1600000000000ull);
        ASSERT_EQ(reader.getFirstStimTimeStamp(), 1600000000100ull);
        ASSERT_TRUE(open(reader, c.after));
        EXPECT_EQ(reader.getFirstStimTimeStamp(), 0ull);
        ASSERT_TRUE(convert(reader, after));
        EXPECT_EQ(firstTimeStampOf(alone), 0);
        EXPECT_EQ(firstTimeStampOf(after), 0);
    }
}
