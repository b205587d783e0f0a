/*
 * Checks how FileReader opens, indexes, plays back and seeks through tab-separated text
 * recordings, optionally described by an .info session file, and checks the free indexing function
 * indexEasyRecording on its own. Each test writes a recording into the fixture's temporary
 * directory, either with EasyFixture or as raw bytes, and opens it with startOpening. It then
 * watches the reader only through SignalSpy copies of its signals (openingFinished, newMessage,
 * newMultipleEEGData, latestSampleRead, eofReached and the side-channel signals). Playback through
 * readMilliSeconds or readLoop and seeks through goToSecond share one read position, so the tests
 * depend on the order of their calls. One test runs the reader on its own thread and drives it
 * only through queued invocations and queued signals.
 */
#include "easyfixture.h"
#include "easyindex.h"
#include "filereader.h"
#include "trigger.h"
#include "testutil.h"

#include <QBuffer>
#include "signalspy.h"
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Each test gets a fresh instance, and so its own temporary directory; files written there
// disappear when the fixture is destroyed.
class TextReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registers the recording's own argument types, so the spies' QVariant copies and the
        // queued connections in the threaded test can carry them.
        registerRecordingMetaTypes();
        // QTemporaryDir can fail to create its directory; an ASSERT in SetUp stops the test before
        // any file is written.
        ASSERT_TRUE(dir.isValid());
    }
    // Joins a bare file name to the temporary directory, so tests never touch the working
    // directory.
    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }

    // Collects every EEG sample emitted.
    static QVector<ChannelData> samplesOf(const SignalSpy &spy)
    {
        // Concatenates the first argument of every emission in emission order, which hides block
        // boundaries; tests that care about blocks use the spy's count instead.
        QVector<ChannelData> all;
        for (const QList<QVariant> &args : spy)
            all += args.at(0).value<QVector<ChannelData>>();
        return all;
    }
    // Gathers the text of each newMessage emission in order, and checks on the way that the first
    // argument of every message is 5.
    static QStringList messagesOf(const SignalSpy &spy)
    {
        QStringList m;
        for (const QList<QVariant> &args : spy) {
            // Runs inside a helper, so a mismatch here is recorded as a failure of the calling
            // test without stopping it.
            EXPECT_EQ(args.at(0).toInt(), 5);
            m << args.at(1).toString();
        }
        return m;
    }

    QTemporaryDir dir;
};

} // namespace

// With no explicit sample count the fixture writes 5000 samples at 500 per second, which is ten
// seconds; the result must not depend on the line ending.
TEST_F(TextReaderTest, TwentyChannelsTenSecondsOpensWithCountsRateAndIndex)
{
    for (bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CR LF" : "LF");
        EasyFixture fx;
        fx.channels = 20;
        fx.triggers[4] = 255;
        fx.crlf = crlf;
        fx.triggers[10] = 3;
        const QString name = path(crlf ? "crlf.easy" : "lf.easy");
        ASSERT_TRUE(fx.write(name));

        FileReader reader;
        SignalSpy finished(&reader, &FileReader::openingFinished);
        SignalSpy markers(&reader, &FileReader::setMarkers);
        SignalSpy messages(&reader, &FileReader::newMessage);
        // qOverload picks the (int, bool) overload of progress; the first such emission is
        // expected to be 0 with true.
        SignalSpy forced(&reader, qOverload<int, bool>(&FileReader::progress));
        ASSERT_TRUE(reader.startOpening(name, false, false));

        ASSERT_EQ(finished.count(), 1);
        const QList<QVariant> a = finished.takeFirst();
        EXPECT_EQ(a.at(0).toString(), name);
        // openingFinished carries the file name, channels 20, samples 5000, rate 500 and two
        // flags, here both false.
        EXPECT_EQ(a.at(1).toInt(), 20);
        EXPECT_EQ(a.at(2).toInt(), 5000);
        EXPECT_EQ(a.at(3).toInt(), 500);
        EXPECT_FALSE(a.at(4).toBool());
        EXPECT_FALSE(a.at(5).toBool());
        ASSERT_EQ(markers.count(), 1);
        EXPECT_EQ(markers.at(0).at(0).value<QVector<QString>>(), QVector<QString>(9));
        EXPECT_TRUE(messages.isEmpty()) << messagesOf(messages).join("|").toStdString();
        ASSERT_GE(forced.count(), 1);
        EXPECT_EQ(forced.at(0).at(0).toInt(), 0);
        EXPECT_TRUE(forced.at(0).at(1).toBool());

        // 22 columns are the 20 channels plus the trigger and timestamp columns; the 21-column
        // file further down has no trigger column.
        EXPECT_EQ(reader.getNumOfColumns(), 22);
        EXPECT_EQ(reader.getFirstTimeStamp(), fx.firstTimeStamp);
        EXPECT_TRUE(reader.isFileOpen());
        // One entry per second; the one at the end of the file is dropped by the check.
        const QVector<qint64> index = reader.lineIndex();
        ASSERT_EQ(index.size(), 10);
        qint64 pos = 0;
        for (int n = 0; n < 5000; ++n) {
            if (n % 500 == 0)
                EXPECT_EQ(index.at(n / 500), pos) << n;
            pos += fx.line(n).size();
        }
    }
}

// Column counts follow from the flags: 8 channels plus 3 accelerometer columns plus trigger and
// timestamp give 13; 32 + 3 + 1 + 2 = 38; 32 + 2 = 34.
TEST_F(TextReaderTest, EightAndThirtyTwoChannelsWithSideColumns)
{
    struct Case
    {
        int channels;
        bool accelerometer, additional;
        int columns;
        quint32 mask;
    };
    for (const Case &c : {Case{8, true, false, 13, 0xFFu}, Case{32, true, true, 38, 0xFFFFFFFFu},
                          Case{32, false, false, 34, 0xFFFFFFFFu}}) {
        SCOPED_TRACE(c.columns);
        EasyFixture fx;
        fx.channels = c.channels;
        fx.accelerometer = c.accelerometer;
        fx.additional = c.additional;
        // 1000 samples are two seconds, enough for the 20 ms read below.
        fx.samples = 1000;
        ASSERT_TRUE(fx.write(path("c.easy")));
        FileReader reader;
        ASSERT_TRUE(reader.startOpening(path("c.easy")));
        EXPECT_EQ(reader.getNumOfColumns(), c.columns);
        EXPECT_EQ(reader.getNumOfChannels(), c.channels);
        EXPECT_EQ(reader.hasAccelerometer(), c.accelerometer);
        EXPECT_EQ(reader.hasAdditionalChannel(), c.additional);
        SignalSpy eeg(&reader, &FileReader::newMultipleEEGData);
        // At 500 samples per second, 20 ms is 20 * 500 / 1000 = 10 samples, so s[9] is the last
        // one read.
        reader.readMilliSeconds(20);
        const QVector<ChannelData> s = samplesOf(eeg);
        ASSERT_EQ(s.size(), 10);
        // The mask holds one set bit per channel: 0xFF for 8 channels, 0xFFFFFFFF for 32.
        EXPECT_EQ(s[9].mask, c.mask);
        EXPECT_EQ(s[9].data[c.channels - 1], EasyFixture::value(c.channels - 1, 9));
        if (!c.additional) {
            // Hiding the accelerometer of a recording without the additional channel
            // does not re-read the window.
            SignalSpy latest(&reader, &FileReader::latestSampleRead);
            reader.setIsAccelerometerVisible(1);
            EXPECT_EQ(latest.count(), 0);
        }
    }

    // 21 columns: 20 channels and the timestamp, no trigger column, so no markers.
    QByteArray data;
    // Builds 600 lines by hand: channel 19 is always 7, the other channels hold the line number,
    // and timestamps step by 2 ms, which matches 500 samples per second.
    for (int n = 0; n < 600; ++n) {
        for (int ch = 0; ch < 20; ++ch)
            data += QByteArray::number(ch == 19 ? 7 : n) + '\t';
        data += QByteArray::number(1600000000000ll + 2 * n) + '\n';
    }
    ASSERT_TRUE(EasyFixture::writeBytes(path("t21.easy"), data));
    FileReader reader;
    ASSERT_TRUE(reader.startOpening(path("t21.easy")));
    EXPECT_EQ(reader.getNumOfChannels(), 20);
    SignalSpy marker(&reader, &FileReader::newMarker);
    SignalSpy eeg(&reader, &FileReader::newMultipleEEGData);
    // 100 ms of playback is 50 samples; the seek that follows reads the first window again, and
    // neither may report a marker.
    reader.readMilliSeconds(100);
    reader.goToSecond(0, 0);
    EXPECT_EQ(marker.count(), 0);
    // The fourth sample's channel 19 must come from the twentieth column, not from the timestamp.
    EXPECT_EQ(samplesOf(eeg).at(3).data[19], 7);
}

// Each refused file must still end with exactly one openingFinished, a single message and no open
// file.
TEST_F(TextReaderTest, RefusedOpeningsGiveTheMessageAndLeaveNothingOpen)
{
    struct Case
    {
        const char *name;
        QByteArray content;
        QString message;
    };
    // Twelve columns is not an accepted layout, so this single well-formed line is refused.
    QByteArray twelve = "1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t0\t1000\n";
    const Case cases[] = {
        {"twelve.easy", twelve, QStringLiteral("Error opening\ntwelve.easy")},
        {"empty.easy", QByteArray(), QStringLiteral("Cannot open file because it is empty.")},
        {"blank.txt", QByteArray("\n\n"), QStringLiteral("Error opening\nblank.txt")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(EasyFixture::writeBytes(path(c.name), c.content));
        FileReader reader;
        SignalSpy finished(&reader, &FileReader::openingFinished);
        SignalSpy messages(&reader, &FileReader::newMessage);
        EXPECT_FALSE(reader.startOpening(path(c.name)));
        ASSERT_EQ(finished.count(), 1);
        // The fourth argument, which held the rate 500 in a successful opening, is 0 when the
        // opening fails.
        EXPECT_EQ(finished.at(0).at(3).toInt(), 0);
        EXPECT_EQ(messagesOf(messages), QStringList{c.message});
        EXPECT_FALSE(reader.isFileOpen());
    }

    FileReader reader;
    SignalSpy finished(&reader, &FileReader::openingFinished);
    SignalSpy messages(&reader, &FileReader::newMessage);
    // A missing file is reported with its full path, not just the file name.
    EXPECT_FALSE(reader.startOpening(path("missing.easy")));
    EXPECT_EQ(messagesOf(messages),
              QStringList{QStringLiteral("Error: file ") + path("missing.easy") + QStringLiteral(" not found.")});
    EXPECT_EQ(finished.at(0).at(3).toInt(), 0);

    // Another extension: ignored without a word.
    SignalSpy any(&reader, &FileReader::openingFinished);
    // Nothing is emitted at all, not even a failed openingFinished.
    EXPECT_FALSE(reader.startOpening(path("x.dat")));
    EXPECT_EQ(any.count(), 0);
}

namespace {

// Receives the reader's signals on the test's own thread (queued connections).
class Collector : public QObject
{
    Q_OBJECT
public:
    // Every EEG sample received, in arrival order, joined across blocks.
    QVector<ChannelData> samples;
    // Counts blocks, so the test can check that playback sends one sample per emission.
    int blocks = 0;
    // Stays -1 until openingFinished arrives, so a missing opening shows as -1 rather than 0.
    int opened = -1;
signals:
    // Emitted on end of file, so a SignalSpy on the test thread can wait for playback to finish.
    void finished();
public slots:
    // Keeps only the total sample count; the other arguments are ignored.
    void onOpened(QString, int, int totalSamples, int, bool, bool) { opened = totalSamples; }
    void onBlock(QVector<ChannelData> block)
    {
        ++blocks;
        samples += block;
    }
    void onEof() { emit finished(); }
};

} // namespace

// 1500 samples are three seconds of playback, all of which must reach the collector before
// eofReached.
TEST_F(TextReaderTest, ThreeSecondsOfPlaybackArriveInOrderThenEndOfFile)
{
    EasyFixture fx;
    fx.samples = 1500;
    fx.accelerometer = true;
    ASSERT_TRUE(fx.write(path("three.easy")));

    QThread thread;
    FileReader *reader = new FileReader;
    // A 1 ms loop interval keeps the test short; it is set before the move, while the reader still
    // belongs to this thread.
    reader->setReadLoopInterval(1);
    // The reader has no parent, which moveToThread needs; from here on it may only be driven
    // through queued calls.
    reader->moveToThread(&thread);
    // deleteLater runs on the reader's own thread when that thread stops, which is why the reader
    // is created with new and never deleted here.
    QObject::connect(&thread, &QThread::finished, reader, &QObject::deleteLater);
    Collector collector;
    QObject::connect(reader, &FileReader::openingFinished, &collector, &Collector::onOpened);
    QObject::connect(reader, &FileReader::newMultipleEEGData, &collector, &Collector::onBlock);
    QObject::connect(reader, &FileReader::eofReached, &collector, &Collector::onEof);
    // Stops the reader's timer from its own thread once the data is exhausted, so the loop does
    // not keep ticking after the end.
    QObject::connect(reader, &FileReader::eofReached, reader, &FileReader::stopReadingLoop);
    thread.start();

    SignalSpy done(&collector, &Collector::finished);
    // Both invocations are queued in order on the reader's thread, so the loop only starts after
    // the file is open; this needs startOpening and startReadingLoop to be invokable by name.
    QMetaObject::invokeMethod(reader, "startOpening", Qt::QueuedConnection, Q_ARG(QString, path("three.easy")),
                              Q_ARG(bool, false), Q_ARG(bool, false));
    QMetaObject::invokeMethod(reader, "startReadingLoop", Qt::QueuedConnection);
    // wait() runs this thread's event loop, which is what delivers the queued signals to the
    // collector.
    ASSERT_TRUE(done.wait(testutil::WorkTimeoutMs));
    EXPECT_EQ(collector.opened, 1500);

    ASSERT_EQ(collector.samples.size(), 1500);
    EXPECT_EQ(collector.blocks, 1500); // playback emits one-sample blocks
    for (int n = 0; n < collector.samples.size(); ++n) {
        ASSERT_EQ(collector.samples[n].timeStamp, qint64(fx.timeStamp(n))) << n;
        ASSERT_EQ(collector.samples[n].data[7], EasyFixture::value(7, n));
        ASSERT_EQ(collector.samples[n].mask, 0xFFu);
    }
    // Quitting and then waiting lets the queued deleteLater run before the QThread object is
    // destroyed.
    thread.quit();
    thread.wait();
}

// 3500 samples are seven seconds; the trigger keys are sample indices, so the marker at sample 3
// is due at 3 * 2 ms = 0.006 s.
TEST_F(TextReaderTest, PlaybackStepsMarkersAndSideChannels)
{
    EasyFixture fx;
    fx.samples = 3500;
    fx.accelerometer = true;
    fx.additional = true;
    fx.triggers[3] = 7;
    fx.triggers[5] = 300;
    fx.triggers[6] = 254;
    fx.triggers[7] = 255;
    // Sample 2 lacks channel 4, which must read back as -1 rather than as an invented value.
    fx.absent[2] = 4;
    ASSERT_TRUE(fx.write(path("side.easy")));

    FileReader reader;
    ASSERT_TRUE(reader.startOpening(path("side.easy")));
    EXPECT_TRUE(reader.hasAccelerometer());
    EXPECT_TRUE(reader.hasAdditionalChannel());

    SignalSpy eeg(&reader, &FileReader::newMultipleEEGData);
    SignalSpy acc(&reader, &FileReader::newMultipleAccelerometerData);
    SignalSpy add(&reader, &FileReader::newMultipleAdditionalData);
    SignalSpy marker(&reader, &FileReader::newMarker);
    SignalSpy latest(&reader, &FileReader::latestSampleRead);

    // 1 ms at 500 per second is less than one sample, so nothing is sent, but the position 0 is
    // still reported.
    reader.readMilliSeconds(1);
    EXPECT_EQ(eeg.count(), 0);
    ASSERT_EQ(latest.count(), 1);
    EXPECT_EQ(latest.at(0).at(0).toInt(), 0);

    // 100 ms gives 50 one-sample blocks, and the position moves to sample 50.
    reader.readMilliSeconds(100); // side channels hidden by default
    EXPECT_EQ(eeg.count(), 50);
    EXPECT_EQ(acc.count(), 0);
    EXPECT_EQ(add.count(), 0);
    EXPECT_EQ(latest.last().at(0).toInt(), 50);
    ASSERT_EQ(marker.count(), 1); // 300 is not a playback marker, 254/255 never
    EXPECT_EQ(marker.at(0).at(0).toInt(), 7);
    EXPECT_DOUBLE_EQ(marker.at(0).at(1).toDouble(), 0.006);
    const QVector<ChannelData> s = samplesOf(eeg);
    EXPECT_EQ(s[2].data[4], -1);

    // Visible side channels: the switch re-reads the window (twice).
    SignalSpy reads(&reader, &FileReader::latestSampleRead);
    reader.setIsAccelerometerVisible(0);
    // Each switch emits latestSampleRead twice, so the counts rise 2 and then 4.
    EXPECT_EQ(reads.count(), 2);
    reader.setIsAdditionalVisible(0);
    EXPECT_EQ(reads.count(), 4);
    eeg.clear();
    acc.clear();
    add.clear();
    marker.clear();
    reader.goToSecond(0, 0); // window 0..5 s
    const QVector<ChannelData> a = samplesOf(acc);
    // A seek to second 0 reads the five-second window: 5 * 500 = 2500 samples of each side
    // channel.
    ASSERT_EQ(a.size(), 2500);
    EXPECT_EQ(a[123].data[2], EasyFixture::accelerometerValue(2, 123));
    EXPECT_EQ(a[123].timeStamp, qint64(fx.timeStamp(123)));
    const QVector<ChannelData> b = samplesOf(add);
    ASSERT_EQ(b.size(), 2500);
    EXPECT_EQ(b[999].data[0], EasyFixture::additionalValue(999));
    // The seek reports the playback marker 7 first and 300 second; 254 and 255 are still left out.
    ASSERT_EQ(marker.count(), 2); // the seek reports 300 as well
    EXPECT_EQ(marker.at(1).at(0).toInt(), 300);

    // Hiding the accelerometer re-reads only when the additional channel is present.
    SignalSpy r2(&reader, &FileReader::latestSampleRead);
    reader.setIsAccelerometerVisible(1);
    // The additional channel is present here, unlike in the 8- and 32-channel case above, so
    // hiding the accelerometer does re-read the window.
    EXPECT_EQ(r2.count(), 2);

    // Past the end of the data a seek ends with eofReached, after what it read.
    SignalSpy eof(&reader, &FileReader::eofReached);
    SignalSpy reached(&reader, &FileReader::latestSampleRead);
    eeg.clear();
    reader.goToSecond(8, 0); // a short step from second 5: seconds 5..7 of a 7 s recording
    EXPECT_EQ(eof.count(), 1);
    // Seconds 5 to 7 are 2 * 500 = 1000 samples, and the position ends at the last sample, 3500.
    EXPECT_EQ(samplesOf(eeg).size(), 1000);
    ASSERT_EQ(reached.count(), 1);
    EXPECT_EQ(reached.at(0).at(0).toInt(), 3500);
}

// A recording shorter than the shown window, and not a whole number of seconds long:
// a seek of the whole window hands over every sample up to the end, its last partial
// block too, says where it ended, and says first when it reads the whole window anew
// (a step that goes on from the last window does not).
TEST_F(TextReaderTest, ASeekThatReachesTheEndHandsOverItsLastPartialBlock)
{
    EasyFixture fx;
    // 1200 samples are 2.4 s, shorter than the five-second window and not a whole number of
    // seconds.
    fx.samples = 2 * 500 + 200;
    ASSERT_TRUE(fx.write(path("short.easy")));
    FileReader reader;
    ASSERT_TRUE(reader.startOpening(path("short.easy")));
    // Sets the shown window to five seconds before any seek.
    reader.setDisplayedTime(5);
    SignalSpy eeg(&reader, &FileReader::newMultipleEEGData);
    SignalSpy whole(&reader, &FileReader::windowReadStarted);
    SignalSpy reached(&reader, &FileReader::latestSampleRead);
    SignalSpy eof(&reader, &FileReader::eofReached);
    for (int read = 1; read <= 2; ++read) {
        SCOPED_TRACE(read);
        eeg.clear();
        reader.goToSecond(5, 0);
        const QVector<ChannelData> s = samplesOf(eeg);
        // Every sample, including the last partial 200-sample block, must arrive on each pass.
        ASSERT_EQ(s.size(), 1200);
        EXPECT_EQ(s.last().timeStamp, qint64(fx.timeStamp(1199)));
        // The first read goes on from the start of the recording; the second reads
        // the same window anew.
        EXPECT_EQ(whole.count(), read - 1);
        EXPECT_EQ(eof.count(), read);
        ASSERT_EQ(reached.count(), read);
        EXPECT_EQ(reached.last().at(0).toInt(), 1200);
    }

    EasyFixture longer;
    longer.samples = 30 * 500;
    ASSERT_TRUE(longer.write(path("thirty.easy")));
    // Opening a second file on the same reader replaces the first recording.
    ASSERT_TRUE(reader.startOpening(path("thirty.easy")));
    whole.clear();
    // A jump from second 0 to 10 is not a short step, so it starts a whole-window read.
    reader.goToSecond(10, 0);
    EXPECT_EQ(whole.count(), 1);
    // Two seconds on from second 10 is a short forward step, which reads only the new part.
    reader.goToSecond(12, 0); // goes on from second 10
    EXPECT_EQ(whole.count(), 1);
}

TEST_F(TextReaderTest, SeekingLandsOnTheRequestedSecond)
{
    EasyFixture fx;
    fx.samples = 30 * 500;
    ASSERT_TRUE(fx.write(path("thirty.easy")));
    FileReader reader;
    ASSERT_TRUE(reader.startOpening(path("thirty.easy")));
    SignalSpy eeg(&reader, &FileReader::newMultipleEEGData);
    SignalSpy latest(&reader, &FileReader::latestSampleRead);

    struct Step
    {
        int second;
        int firstSecondRead;
        int secondsRead;
    };
    // Displayed time 5 s: a short step forward reads the new part, otherwise the window + 1 s.
    const Step steps[] = {{10, 4, 6}, {12, 10, 2}, {20, 14, 6}, {8, 2, 6}, {2, 0, 5}, {29, 23, 6}};
    // Traces with a five-second window: {10, 4, 6} reads seconds 4 to 10; {12, 10, 2} reads only
    // seconds 10 to 12; {2, 0, 5} is cut at the start, so only five seconds are read.
    for (const Step &st : steps) {
        SCOPED_TRACE(st.second);
        eeg.clear();
        reader.goToSecond(st.second, 0);
        const QVector<ChannelData> s = samplesOf(eeg);
        ASSERT_EQ(s.size(), st.secondsRead * 500);
        for (const QList<QVariant> &blk : eeg)
            EXPECT_LE(blk.at(0).value<QVector<ChannelData>>().size(), 500);
        EXPECT_EQ(s.first().timeStamp, qint64(fx.timeStamp(st.firstSecondRead * 500)));
        EXPECT_EQ(s.first().data[0], EasyFixture::value(0, st.firstSecondRead * 500));
        EXPECT_EQ(s.last().timeStamp, qint64(fx.timeStamp((st.firstSecondRead + st.secondsRead) * 500 - 1)));
        // The position is at least 2500 (5 * 500), even after the seek to second 2, because the
        // window is five seconds long.
        EXPECT_EQ(latest.last().at(0).toInt(), qMax(st.second, 5) * 500);
    }
    // Playback continues where the seek left.
    eeg.clear();
    // Seeks to second 12; the samples of the seek itself are then discarded.
    reader.goToSecond(12, 0);
    eeg.clear();
    // The first sample played after the seek must be sample 12 * 500 = 6000.
    reader.readMilliSeconds(10);
    EXPECT_EQ(samplesOf(eeg).first().timeStamp, qint64(fx.timeStamp(12 * 500)));

    // A second beyond the recording is bounded: end of data, no crash.
    SignalSpy eof(&reader, &FileReader::eofReached);
    // None of these four calls may crash; across the sequence eofReached is expected exactly three
    // times.
    reader.goToSecond(100000, 0);
    reader.goToSecond(std::numeric_limits<int>::max(), 0);
    reader.setDisplayedTime(std::numeric_limits<int>::max());
    reader.goToSecond(-5, 0);
    EXPECT_EQ(eof.count(), 3);
}

TEST_F(TextReaderTest, BrokenLinesAreReportedAndNeverInventValues)
{
    EasyFixture fx;
    fx.samples = 3000;
    QByteArray data = fx.bytes();
    // Cut line 700 short, and make line 800 garbage with the right column count.
    const int start700 = data.indexOf(fx.line(700));
    data.replace(start700, fx.line(700).size(), QByteArray("12\t13\n"));
    const QByteArray l800 = fx.line(800);
    data.replace(data.indexOf(l800), l800.size(), QByteArray("a\tb\tc\td\te\tf\tg\th\ti\tj\n"));
    ASSERT_TRUE(EasyFixture::writeBytes(path("broken.easy"), data));

    FileReader reader;
    SignalSpy messages(&reader, &FileReader::newMessage);
    ASSERT_TRUE(reader.startOpening(path("broken.easy")));
    const QStringList m = messagesOf(messages);
    ASSERT_EQ(m.size(), 1) << m.join("|").toStdString();
    EXPECT_TRUE(m[0].contains("incomplete")) << m[0].toStdString();
    // The short line still counts as a sample when the file is checked.
    EXPECT_EQ(reader.getNumOfSamples(), 3000);

    SignalSpy eeg(&reader, &FileReader::newMultipleEEGData);
    reader.goToSecond(0, 0);
    const QVector<ChannelData> s = samplesOf(eeg);
    ASSERT_EQ(s.size(), 2499); // the short line is skipped, the garbage one reads as zeros
    EXPECT_EQ(s[799].data[0], 0);
    EXPECT_EQ(s[799].timeStamp, 0);
    for (const ChannelData &d : s)
        EXPECT_NE(d.timeStamp, qint64(fx.timeStamp(700)));
}

TEST_F(TextReaderTest, TimestampJumpAndLostFramesAreReportedButOpen)
{
    EasyFixture fx;
    fx.samples = 2000;
    QByteArray data;
    // Drops samples 600 to 609, a forward gap of 20 ms in the timestamps.
    for (int n = 0; n < fx.samples; ++n)
        if (n < 600 || n >= 610)
            data += fx.line(n);
    ASSERT_TRUE(EasyFixture::writeBytes(path("gap.easy"), data));
    FileReader reader;
    SignalSpy messages(&reader, &FileReader::newMessage);
    ASSERT_TRUE(reader.startOpening(path("gap.easy")));
    // Second 2 starts at sample 1010 (timestamp +2020 ms), expected first + 2000 + 20 jump.
    // Lines of second 1 lost 10 samples, so second 2's first line is 20 ms later than the
    // plain count says; the jump is accounted for, then second 2 holds no more jumps.
    EXPECT_TRUE(messagesOf(messages).isEmpty()) << messagesOf(messages).join("|").toStdString();

    // A backward jump is not accounted: reported as the signed difference (found minus
    // expected) in milliseconds, with the second it was found at and what was expected.
    QByteArray back;
    for (int n = 0; n < 1500; ++n) {
        EasyFixture f2 = fx;
        // From sample 700 on, timestamps are 100 ms early. The first sample of second 2 (sample
        // 1000) is due at the first timestamp plus 2000 ms but carries plus 1900, hence the -100
        // in the message.
        quint64 t = fx.timeStamp(n) - (n >= 700 ? 100 : 0);
        QByteArray l = fx.line(n);
        // Swaps the timestamp text inside the fixture's line, leaving the channel values alone.
        l.replace(QByteArray::number(fx.timeStamp(n)), QByteArray::number(t));
        back += l;
    }
    ASSERT_TRUE(EasyFixture::writeBytes(path("back.easy"), back));
    FileReader r2;
    SignalSpy m2(&r2, &FileReader::newMessage);
    ASSERT_TRUE(r2.startOpening(path("back.easy")));
    // Only one message is expected for the whole backward jump.
    ASSERT_EQ(m2.count(), 1);
    EXPECT_EQ(m2.at(0).at(1).toString(), QStringLiteral("Wrong timestamps found while checking file\n")
                                             + path("back.easy")
                                             + QStringLiteral("\n-100 ms: second 2 starts at 1600000001900 ms, "
                                                              "where 1600000002000 ms was expected."));
}

TEST_F(TextReaderTest, IndexOnACutLineAndAMissingCardFileAreReportedButOpen)
{
    // The first line of second 1 is cut: the index entry lands on an incomplete line.
    EasyFixture fx;
    fx.samples = 1500;
    QByteArray data;
    for (int n = 0; n < fx.samples; ++n)
        data += n == 500 ? QByteArray("1\t2\n") : fx.line(n);
    ASSERT_TRUE(EasyFixture::writeBytes(path("cut.easy"), data));
    FileReader reader;
    SignalSpy messages(&reader, &FileReader::newMessage);
    ASSERT_TRUE(reader.startOpening(path("cut.easy")));
    // The indexing warning comes first; other messages may follow it.
    ASSERT_FALSE(messagesOf(messages).isEmpty());
    EXPECT_EQ(messagesOf(messages).first(),
              QStringLiteral("Wrong indexing found in file, some frames have been lost during the recording. The file ")
                  + path("cut.easy") + QStringLiteral(" will be open anyway."));

    // A session file naming an SD-card file that is not there: said so, and the
    // session's text recording opens instead.
    ASSERT_TRUE(fx.write(path("session.easy")));
    // The .info file names an SD-card file that is not in the directory; the text recording with
    // the same base name must open instead.
    ASSERT_TRUE(EasyFixture::writeBytes(path("session.info"), "SDCard Filename: 20200913123456.sdeeg\r\n"
                                                               "Total number of channels: 8\r\n"
                                                               "EEG sampling rate: 500 Samples/second\r\n"));
    FileReader session;
    SignalSpy sessionMessages(&session, &FileReader::newMessage);
    SignalSpy finished(&session, &FileReader::openingFinished);
    EXPECT_TRUE(session.startOpening(path("session.info")));
    EXPECT_EQ(messagesOf(sessionMessages),
              QStringList{QStringLiteral("There is an SD file related to this session but it cannot be found:\n'")
                          + path("20200913123456.sdeeg") + QStringLiteral("'.")});
    ASSERT_EQ(finished.count(), 1);
    // The text recording's 1500 samples are what is reported as opened.
    EXPECT_EQ(finished.at(0).at(2).toInt(), 1500);
    EXPECT_FALSE(session.isSDCardFile());
}

TEST_F(TextReaderTest, InfoFileGivesRateUnitsAndChannelsAndGuardsThem)
{
    auto writeInfo = [&](const QString &base, const QByteArray &body) {
        ASSERT_TRUE(EasyFixture::writeBytes(path(base + ".info"), body));
    };
    // 1000 samples per second: lines 1 ms apart, no timestamp complaints, 100 ms = 100 lines.
    EasyFixture fx;
    // 3000 samples at 1 ms steps are three seconds at 1000 samples per second.
    fx.samples = 3000;
    fx.stepMs = 1;
    ASSERT_TRUE(fx.write(path("fast.easy")));
    writeInfo("fast", "Total number of channels: 8\r\nEEG sampling rate: 1000 Samples/second\r\n"
                      "EEG units: uV\r\n");
    FileReader reader;
    SignalSpy messages(&reader, &FileReader::newMessage);
    SignalSpy finished(&reader, &FileReader::openingFinished);
    SignalSpy units(&reader, &FileReader::EEGUnits);
    ASSERT_TRUE(reader.startOpening(path("fast.info")));
    EXPECT_TRUE(messagesOf(messages).isEmpty()) << messagesOf(messages).join("|").toStdString();
    EXPECT_EQ(finished.at(0).at(0).toString(), path("fast.info"));
    EXPECT_EQ(finished.at(0).at(3).toInt(), 1000);
    // One index entry per second: three seconds give three entries.
    EXPECT_EQ(reader.lineIndex().size(), 3);
    EXPECT_EQ(units.at(0).at(0).toString(), QStringLiteral("uV"));
    SignalSpy eeg(&reader, &FileReader::newMultipleEEGData);
    // At 1000 per second, 100 ms is 100 samples, each in its own block.
    reader.readMilliSeconds(100);
    EXPECT_EQ(eeg.count(), 100);
    EXPECT_EQ(samplesOf(eeg).first().data[1], EasyFixture::value(1, 0) * 1000); // playback: microvolts to nanovolts
    eeg.clear();
    // The window is five seconds, but only three exist and 100 samples were already played, so
    // 3000 - 100 = 2900 remain.
    reader.goToSecond(0, 0); // the first window: read on from where playback stopped
    const QVector<ChannelData> s = samplesOf(eeg);
    // s[5] is sample 100 + 5 = 105, where the assertion below looks.
    ASSERT_EQ(s.size(), 2900);
    EXPECT_EQ(s[5].data[1], EasyFixture::value(1, 105) * 1000); // seek: microvolts to nanovolts

    // Rate 0, a channel count out of range, or one that disagrees with the columns: refused.
    struct Case
    {
        const char *base;
        QByteArray info;
        QString message;
    };
    // Each .info file is paired with a valid eight-channel recording, so only the session
    // information can cause the refusal.
    const Case cases[] = {
        {"zero", "Total number of channels: 8\r\nEEG sampling rate: 0 Samples/second\r\n",
         "Cannot open file zero.info: its sampling rate (0 samples per second) is not valid."},
        {"neg", "Total number of channels: 8\r\nEEG sampling rate: -500 Samples/second\r\n",
         "Cannot open file neg.info: its sampling rate (-500 samples per second) is not valid."},
        {"many", "Total number of channels: 4000\r\n", "Cannot open file many.info: its session information gives 4000 channels."},
        {"twenty", "Total number of channels: 20\r\n", "Error opening\ntwenty.easy"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.base);
        EasyFixture f8;
        f8.samples = 600;
        ASSERT_TRUE(f8.write(path(QString(c.base) + ".easy")));
        writeInfo(c.base, c.info);
        FileReader r;
        SignalSpy msg(&r, &FileReader::newMessage);
        SignalSpy fin(&r, &FileReader::openingFinished);
        // The .info path is opened, yet the 20-channel case names the .easy file, whose ten
        // columns do not fit 20 channels.
        EXPECT_FALSE(r.startOpening(path(QString(c.base) + ".info")));
        EXPECT_EQ(messagesOf(msg), QStringList{c.message});
        ASSERT_EQ(fin.count(), 1);
        // As with the other refusals, the fourth argument of openingFinished is 0 and no file
        // stays open.
        EXPECT_EQ(fin.at(0).at(3).toInt(), 0);
        EXPECT_FALSE(r.isFileOpen());
    }
}

TEST_F(TextReaderTest, SecondStartOfTheLoopIsIgnored)
{
    EasyFixture fx;
    fx.samples = 500;
    ASSERT_TRUE(fx.write(path("loop.easy")));
    FileReader reader;
    // A short interval lets the 500 samples play out well within the timeout.
    reader.setReadLoopInterval(1);
    ASSERT_TRUE(reader.startOpening(path("loop.easy")));
    SignalSpy eeg(&reader, &FileReader::newMultipleEEGData);
    SignalSpy eof(&reader, &FileReader::eofReached);
    // The second call must not start another timer; the reader's QTimer children are counted right
    // after.
    reader.startReadingLoop();
    reader.startReadingLoop();
    // Exactly one QTimer child shows that the loop was started only once.
    EXPECT_EQ(reader.findChildren<QTimer *>().size(), 1);
    ASSERT_TRUE(eof.wait(testutil::WorkTimeoutMs));
    reader.stopReadingLoop();
    EXPECT_EQ(reader.findChildren<QTimer *>().size(), 0);
    // Only one loop was running, so each of the 500 samples arrives once.
    EXPECT_EQ(samplesOf(eeg).size(), 500); // one reader, no sample twice
}

TEST_F(TextReaderTest, LateTicksReadTwice)
{
    EasyFixture fx;
    fx.samples = 2000;
    ASSERT_TRUE(fx.write(path("late.easy")));
    FileReader reader;
    qint64 now = 0;
    // Replaces the wall clock with the variable now, so each readLoop call sees an exact time.
    reader.setPlaybackClock([&now]() { return now; });
    ASSERT_TRUE(reader.startOpening(path("late.easy")));
    SignalSpy latest(&reader, &FileReader::latestSampleRead);
    // The loop is started at clock 0; the ticks below are driven by hand.
    reader.startReadingLoop();
    now = 95;
    reader.readLoop(); // on time: 100 ms
    EXPECT_EQ(latest.last().at(0).toInt(), 50);
    now = 400;
    reader.readLoop(); // lag 200 ms: reads 200 ms and counts two ticks
    // Three ticks counted so far are 300 ms, and 300 * 500 / 1000 = 150 samples.
    EXPECT_EQ(latest.last().at(0).toInt(), 150);
    now = 420;
    reader.readLoop();
    // A fourth tick reaches 400 ms, which is 200 samples.
    EXPECT_EQ(latest.last().at(0).toInt(), 200);
    reader.stopReadingLoop();
}

TEST(EasyIndex, CrLfAndLfIndexTheSameLinesAndRefuseRateZero)
{
    EasyFixture fx;
    fx.samples = 1000;
    for (bool crlf : {false, true}) {
        fx.crlf = crlf;
        QByteArray data = fx.bytes();
        QBuffer buf(&data);
        ASSERT_TRUE(buf.open(QIODevice::ReadOnly));
        // Runs the indexing function on an in-memory buffer at 500 samples per second, without a
        // FileReader.
        const EasyIndexResult r = indexEasyRecording(buf, 500, 2);
        EXPECT_EQ(r.outcome, EasyIndexResult::Ok);
        // The line ending is found from the data: 1 byte for LF, 2 for CR LF.
        EXPECT_EQ(r.lineEndBytes, crlf ? 2 : 1);
        EXPECT_EQ(r.numOfSamples, 1000);
        ASSERT_EQ(r.lineIndex.size(), 2);
        // Entry 1 is the byte offset of sample 500, the first line of second 1.
        EXPECT_EQ(r.lineIndex[1], data.indexOf(fx.line(500)));
        EXPECT_FALSE(r.wrongTimestamps);
        EXPECT_FALSE(r.wrongIndexing);
        // A rate of 0 is refused with its own outcome.
        EXPECT_EQ(indexEasyRecording(buf, 0, 2).outcome, EasyIndexResult::BadRate);
    }
    // A file of one endless line is bounded and refused (it has no accepted column count).
    QByteArray endless(3 << 20, '7');
    // 3 << 20 bytes of one digit and no line end; indexing must stop and report a bad column
    // count.
    QBuffer b2(&endless);
    ASSERT_TRUE(b2.open(QIODevice::ReadOnly));
    EXPECT_EQ(indexEasyRecording(b2, 500, 2).outcome, EasyIndexResult::BadColumns);
}

TEST(EasyIndex, ExtraTabsMakeNoColumnsAndShortLinesAreCounted)
{
    EasyFixture fx;
    fx.samples = 600;
    QByteArray data;
    for (int n = 0; n < fx.samples; ++n) {
        QByteArray l = fx.line(n);
        if (n == 3)
            l = "\t" + l.replace('\t', "\t\t"); // leading and doubled TABs: still 10 columns
        if (n == 4)
            l.insert(l.size() - 1, "\t\t");     // trailing TABs
        if (n == 5)
            l = l.mid(l.indexOf('\t') + 1);     // one column missing
        data += l;
    }
    QBuffer buf(&data);
    ASSERT_TRUE(buf.open(QIODevice::ReadOnly));
    const EasyIndexResult r = indexEasyRecording(buf, 500, 2);
    EXPECT_EQ(r.numOfSamples, 600);
    // The short line is still part of the 600 samples, as in the opening test with the cut line.
    EXPECT_EQ(r.shortLines, 1);
    EXPECT_EQ(r.firstShortLine, 5);
    EXPECT_FALSE(r.wrongTimestamps);
}

#include "filereader_text_test.moc"
