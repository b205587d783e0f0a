// The rate the reader opens a recording at: the one its session information gives, unless
// its timestamps keep another steadily; the timestamps' own where it gives none; never a
// rate the window does not show. Lost frames and a jump back do not make the timestamps
// unsteady; what is refused is refused with its reason.
#include "easyfixture.h"
#include "filereader.h"
#include "zvdffixture.h"

#include "signalspy.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Lines of `fx`, the timestamp of line n being first + at(n) ms.
QByteArray linesTimed(const EasyFixture &fx, const std::function<quint64(int)> &at)
{
    QByteArray all;
    for (int n = 0; n < fx.samples; ++n) {
        QByteArray line = fx.line(n);
        const int tab = line.lastIndexOf('\t');
        line = line.left(tab + 1) + QByteArray::number(fx.firstTimeStamp + at(n)) + '\n';
        all += line;
    }
    return all;
}

QStringList messagesOf(const SignalSpy &spy)
{
    QStringList m;
    for (const QList<QVariant> &args : spy)
        m << args.at(1).toString();
    return m;
}

} // namespace

TEST(RecordingRate, TextRecordingsOpenAtTheRateTheirTimestampsKeep)
{
    QTemporaryDir dir;
    auto path = [&dir](const QString &name) { return dir.path() + QLatin1Char('/') + name; };
    const QString shown = QStringLiteral("500 and 1000 samples per second");
    const QString unevenly = QStringLiteral("not evenly spaced at 1 ms (1000 samples per second) or 2 ms (500 "
                                            "samples per second)");
    struct Case
    {
        const char *name;
        QByteArray info;                  // empty: the ".easy" is opened on its own
        std::function<quint64(int)> at;   // timestamp of line n, ms after the first
        int rate;                         // opened at; 0 refused
        QString message;                  // the one message, if any
    };
    const Case cases[] = {
        {"alone1000", QByteArray(), [](int n) { return quint64(n); }, 1000, QString()},
        // Frames of 10 samples lost now and then: still 2 ms apart.
        {"alonelossy", QByteArray(), [](int n) { return quint64(2 * n + 20 * ((n + 50) / 300)); }, 500, QString()},
        {"alone750", QByteArray(), [](int n) { return quint64(n * 4 / 3); }, 0,
         QStringLiteral("Cannot open file alone750.easy: its sampling rate is not known, as its timestamps are ")
             + unevenly + QStringLiteral(".")},
        {"alone250", QByteArray(), [](int n) { return quint64(4 * n); }, 0,
         QStringLiteral("Cannot open file alone250.easy: its timestamps are 4 ms apart (250 samples per second), "
                        "and the window shows recordings of ") + shown + QStringLiteral(" only.")},
        // A jump back of 100 ms once: the header's rate, with the timestamps' message.
        {"back500", "Total number of channels: 8\r\nEEG sampling rate: 500 Samples/second\r\n",
         [](int n) { return quint64(2 * n) - (n >= 700 ? 100 : 0); }, 500,
         QStringLiteral("Wrong timestamps found while checking file\n%1\n-100 ms: second 2 starts at 1600000001900 ms, "
                        "where 1600000002000 ms was expected.")},
        {"says500fast", "Total number of channels: 8\r\nEEG sampling rate: 500 Samples/second\r\n",
         [](int n) { return quint64(n * 1000 / 1024); }, 0,
         QStringLiteral("Cannot open file says500fast.info: its session information gives 500 samples per second, "
                        "but the timestamps of says500fast.easy are mostly 1 ms apart and not evenly spaced, so its "
                        "sampling rate is not known.")},
        {"says500slow", "Total number of channels: 8\r\nEEG sampling rate: 500 Samples/second\r\n",
         [](int n) { return quint64(4 * n); }, 0,
         QStringLiteral("Cannot open file says500slow.info: its session information gives 500 samples per second, "
                        "but the timestamps of says500slow.easy are 4 ms apart (250 samples per second); the window "
                        "shows recordings of ") + shown + QStringLiteral(" only.")},
        {"norate", "Total number of channels: 8\r\n", [](int n) { return quint64(n); }, 1000,
         QStringLiteral("The session information in norate.info gives no sampling rate: norate.easy is shown and "
                        "converted at 1000 samples per second, the rate of its timestamps.")},
        {"noratenorhythm", "Total number of channels: 8\r\n", [](int n) { return quint64(n * 4 / 3); }, 0,
         QStringLiteral("Cannot open file noratenorhythm.info: its session information gives no sampling rate, and "
                        "the timestamps of noratenorhythm.easy are ") + unevenly
             + QStringLiteral(", so its sampling rate is not known.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EasyFixture fx;
        fx.samples = 3000;
        const QString name = QLatin1String(c.name);
        ASSERT_TRUE(EasyFixture::writeBytes(path(name + ".easy"), linesTimed(fx, c.at)));
        QString opened = path(name + ".easy");
        if (!c.info.isEmpty()) {
            ASSERT_TRUE(EasyFixture::writeBytes(path(name + ".info"), c.info));
            opened = path(name + ".info");
        }
        FileReader reader;
        SignalSpy messages(&reader, &FileReader::newMessage);
        SignalSpy finished(&reader, &FileReader::openingFinished);
        EXPECT_EQ(reader.startOpening(opened), c.rate > 0);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(3).toInt(), c.rate);
        const QString message = c.message.contains(QLatin1String("%1")) ? c.message.arg(path(name + ".easy")) : c.message;
        EXPECT_EQ(messagesOf(messages).join(QLatin1Char('|')).toStdString(), message.toStdString());
        // A second per index entry, at the rate opened.
        if (c.rate > 0 && c.message.isEmpty())
            EXPECT_EQ(reader.lineIndex().size(), (fx.samples + c.rate - 1) / c.rate);
    }
}

// A ZVDF recording at a rate the window does not show is refused with its rate; one whose
// header gives no rate is at 500, whatever the recording opened before it had.
TEST(RecordingRate, ZvdfRecordingsAtARateNotShownAreRefused)
{
    QTemporaryDir dir;
    auto write = [&dir](const QString &name, const QByteArray &header) {
        return zvdffixture::write(dir.path() + QLatin1Char('/') + name,
                                  zvdffixture::file(header, 10240, zvdffixture::records(2000, 8, false, false, true)));
    };
    ASSERT_TRUE(write(QStringLiteral("fast.zvdf"), zvdffixture::flatHeader(QStringLiteral("1.2"), 8, 2000, 1000, false, false)));
    ASSERT_TRUE(write(QStringLiteral("slow.zvdf"), zvdffixture::flatHeader(QStringLiteral("1.2"), 8, 2000, 250, false, false)));
    QByteArray noRate = zvdffixture::flatHeader(QStringLiteral("1.2"), 8, 2000, 1000, false, false);
    noRate.replace("<EEGSamplingRate>1000</EEGSamplingRate>", "");
    ASSERT_TRUE(write(QStringLiteral("norate.zvdf"), noRate));

    FileReader reader;
    SignalSpy messages(&reader, &FileReader::newMessage);
    SignalSpy finished(&reader, &FileReader::openingFinished);
    EXPECT_TRUE(reader.startOpening(dir.path() + QStringLiteral("/fast.zvdf")));
    EXPECT_FALSE(reader.startOpening(dir.path() + QStringLiteral("/slow.zvdf")));
    EXPECT_TRUE(reader.startOpening(dir.path() + QStringLiteral("/norate.zvdf")));
    ASSERT_EQ(finished.count(), 3);
    EXPECT_EQ(finished.at(0).at(3).toInt(), 1000);
    EXPECT_EQ(finished.at(1).at(3).toInt(), 0);
    EXPECT_EQ(finished.at(2).at(3).toInt(), 500);
    EXPECT_EQ(messagesOf(messages), QStringList{QStringLiteral("Cannot open file slow.zvdf: its sampling rate is 250 "
                                                               "samples per second, and the window shows recordings "
                                                               "of 500 and 1000 samples per second only.")});
}
