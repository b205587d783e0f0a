/*
 * Tests the reader on SD-card recordings built by sdfixture: how many records it counts from the
 * file size, which channels a mask marks absent, which channel counts it refuses, how seeking and
 * millisecond playback step through records, and conversion to a text recording with its session
 * information. Each test writes its file into the fixture's temporary folder, opens it with a
 * fresh FileReader and checks what the reader emits through SignalSpy. Each spy is created just
 * before the step whose emissions it counts, so earlier steps do not add to its count.
 */
#include "easyformat.h"
#include "filereader.h"
#include "testutil.h"
#include "zvdfcodec.h"
#include "zvdffixture.h"

#include <QFile>
#include "signalspy.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Joins the sample vectors of every emission in the order they were emitted, so a read split over
// several emissions is checked as one run of samples.
QVector<ChannelData> samplesOf(const SignalSpy &spy)
{
    QVector<ChannelData> all;
    for (const QList<QVariant> &args : spy)
        all += args.at(0).value<QVector<ChannelData>>();
    return all;
}

// Value the reader should give for a channel of a record: the fixture's raw code turned into
// nanovolts by the codec's conversion, except that a code of -1 is expected as -1 itself.
qint32 expectedValue(int channel, qint64 record)
{
    const qint32 c = sdfixture::code(channel, record);
    return c == -1 ? -1 : zvdf::eegCodeToNanovolts(c);
}

// Gives each test its own temporary folder, removed with the fixture, so file names can repeat
// from test to test.
class SdCardTest : public ::testing::Test
{
protected:
    QString path(const QString &n) const { return dir.path() + "/" + n; }
    QTemporaryDir dir;
};

} // namespace

TEST_F(SdCardTest, RecordCountFromTheFileSize)
{
    struct Case
    {
        int trailing;
        qint64 records;
        int expected;
    };
    // Each case is bytes after the records, records written, records expected: 40 records with 7
    // bytes after them count 40, but with 6 they count 39, so a last record counts only if 7 bytes
    // still follow it; a file with no records counts 0 either way.
    for (const Case &c : {Case{7, 40, 40}, Case{6, 40, 39}, Case{7, 0, 0}, Case{0, 0, 0}}) {
        ASSERT_TRUE(zvdffixture::write(path("k.sdeeg"), sdfixture::file("008", 8, false, 0, c.records, c.trailing)));
        FileReader reader;
        SignalSpy finished(&reader, &FileReader::openingFinished);
        EXPECT_TRUE(reader.startOpening(path("k.sdeeg")));
        // Argument 2 of openingFinished is the record count and argument 3 the rate; an SD-card
        // file opens at 500 samples per second whatever its size.
        EXPECT_EQ(finished.at(0).at(2).toInt(), c.expected) << c.trailing << " " << c.records;
        EXPECT_EQ(finished.at(0).at(3).toInt(), 500);
        EXPECT_TRUE(finished.at(0).at(4).toBool());
        EXPECT_TRUE(finished.at(0).at(5).toBool());
    }
}

TEST_F(SdCardTest, MaskThreeMarksChannelsZeroAndOneAbsent)
{
    // Mask 0x03 sets bits 0 and 1, so 6 of the 8 channels are present; 20 x 500 records are 20 s
    // at 500 samples per second.
    ASSERT_TRUE(zvdffixture::write(path("m.sdeeg"), sdfixture::file("008", 8, true, 0x03, 20 * 500)));
    FileReader reader;
    ASSERT_TRUE(reader.startOpening(path("m.sdeeg")));
    EXPECT_EQ(reader.numOfPresentChannels(), 6);
    EXPECT_EQ(reader.getNumOfSamples(), 20 * 500);
    reader.setIsAccelerometerVisible(0);
    SignalSpy eeg(&reader, &FileReader::newMultipleEEGData);
    SignalSpy acc(&reader, &FileReader::newMultipleAccelerometerData);
    SignalSpy latest(&reader, &FileReader::latestSampleRead);
    // The seek emits 3000 samples ending at record 5000 (10 s x 500), so the window starts at
    // record 2000.
    reader.goToSecond(10, 0);
    const QVector<ChannelData> s = samplesOf(eeg);
    ASSERT_EQ(s.size(), 3000);
    EXPECT_EQ(latest.last().at(0).toInt(), 5000);
    // Second 4 starts at byte 22 + 4 x 500 x 24: the first sample read is record 2000.
    for (int i : {0, 1, 2999}) {
        const qint64 r = 2000 + i;
        // Channels the mask marks absent read -1 in every sample.
        EXPECT_EQ(s[i].data[0], -1);
        EXPECT_EQ(s[i].data[1], -1);
        for (int c = 2; c < 8; ++c)
            ASSERT_EQ(s[i].data[c], expectedValue(c, r)) << i << " " << c;
        EXPECT_EQ(s[i].timeStamp, 2 * r); // no ".info": the first timestamp is 0
    }
    // Accelerometer samples are emitted for the same 3000 records even though the accelerometer
    // was hidden above.
    const QVector<ChannelData> a = samplesOf(acc);
    ASSERT_EQ(a.size(), 3000);
    // a[5] is record 2005, its value put through the SD-card accelerometer conversion.
    EXPECT_EQ(a[5].data[0], zvdf::sdAccelerometerToMmPerS2(sdfixture::count(0, 2005)));

    eeg.clear();
    // Playback after the seek goes on from record 5000: 100 ms at 500 per second is 50 records.
    reader.readMilliSecondsSDCard(100);
    ASSERT_EQ(samplesOf(eeg).size(), 50);
    EXPECT_EQ(samplesOf(eeg)[0].data[4], expectedValue(4, 5000));
}

TEST_F(SdCardTest, RefusedChannelCountsAndEndOfData)
{
    // The channel-count texts -02, 016, abc and 000 are each refused with one message quoting the
    // text as written, rate 0 in openingFinished and no recording left open.
    for (const char *text : {"-02", "016", "abc", "000"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(zvdffixture::write(path("b.sdeeg"), sdfixture::file(text, 8, false, 0, 10)));
        FileReader reader;
        SignalSpy messages(&reader, &FileReader::newMessage);
        SignalSpy finished(&reader, &FileReader::openingFinished);
        EXPECT_FALSE(reader.startOpening(path("b.sdeeg")));
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.at(0).at(1).toString(),
                  QStringLiteral("The SD-card file b.sdeeg cannot be opened: its header gives %1 channels.").arg(text));
        EXPECT_EQ(finished.at(0).at(3).toInt(), 0);
        EXPECT_FALSE(reader.isAnyRecordingFileOpen());
    }
    // The trailing bytes are never played as a record.
    ASSERT_TRUE(zvdffixture::write(path("e.sdeeg"), sdfixture::file("008", 8, false, 0, 60, 7 + 30)));
    FileReader reader;
    ASSERT_TRUE(reader.startOpening(path("e.sdeeg")));
    EXPECT_EQ(reader.getNumOfSamples(), 61); // 37 bytes after the records hold one more whole record
    SignalSpy eeg(&reader, &FileReader::newMultipleEEGData);
    SignalSpy eof(&reader, &FileReader::eofReached);
    SignalSpy played(&reader, &FileReader::latestSampleRead);
    // Playback plays every record up to the end, and the position it reports last,
    // before the end is told, is the recording's end.
    QObject::connect(&reader, &FileReader::eofReached, &reader,
                     [&] { EXPECT_EQ(played.constLast().at(0).toInt(), 61); }, Qt::DirectConnection);
    // Each call plays up to 50 records: the first plays 50, the second the last 11 and reaches the
    // end once, so latestSampleRead is emitted once per call.
    reader.readMilliSecondsSDCard(100);
    reader.readMilliSecondsSDCard(100);
    EXPECT_EQ(eof.count(), 1);
    EXPECT_EQ(samplesOf(eeg).size(), 61);
    ASSERT_EQ(played.count(), 2);
    // A seek of a window longer than the recording shows all of it.
    SignalSpy reached(&reader, &FileReader::latestSampleRead);
    eeg.clear();
    // 5 s at 500 per second is 2500 records against the 61 held, so all 61 are emitted and
    // position 61 is reported once.
    reader.setDisplayedTime(5);
    reader.goToSecond(5, 0);
    EXPECT_EQ(samplesOf(eeg).size(), 61);
    ASSERT_EQ(reached.count(), 1);
    EXPECT_EQ(reached.at(0).at(0).toInt(), 61);
}

TEST_F(SdCardTest, ReopeningStartsAgainAtTheBeginning)
{
    ASSERT_TRUE(zvdffixture::write(path("a.sdeeg"), sdfixture::file("008", 8, false, 0, 2000)));
    FileReader reader;
    ASSERT_TRUE(reader.startOpening(path("a.sdeeg")));
    reader.goToSecond(3, 0);
    // Opening the same file again after the seek to second 3 resets the position: 10 ms then plays
    // records 0 to 4, with timestamp 0 as there is no .info, and reports 5.
    ASSERT_TRUE(reader.startOpening(path("a.sdeeg")));
    SignalSpy eeg(&reader, &FileReader::newMultipleEEGData);
    SignalSpy latest(&reader, &FileReader::latestSampleRead);
    reader.readMilliSecondsSDCard(10);
    const QVector<ChannelData> s = samplesOf(eeg);
    ASSERT_EQ(s.size(), 5);
    EXPECT_EQ(s[0].timeStamp, 0);
    EXPECT_EQ(s[0].data[0], expectedValue(0, 0));
    EXPECT_EQ(latest.last().at(0).toInt(), 5);
}

TEST_F(SdCardTest, ConversionToTextAndSessionInformation)
{
    // The session's ".info" names the SD-card file; it is opened through it.
    const QByteArray sd = sdfixture::file("008", 8, true, 0x81, 1200);
    // Mask 0x81 sets bits 0 and 7, so channels 0 and 7 are absent and written as -1 in the
    // conversion below.
    ASSERT_TRUE(zvdffixture::write(path("20200913123456.sdeeg"), sd));
    // The session claims 77 records; the reader counts 1200 from the SD-card file, and the
    // converted .info below gives 1200.
    const QByteArray info = "StartDate (first EEG timestamp): 1600000000000\r\n"
                            "Device class: Kelora8\r\n"
                            "SDCard Filename: 20200913123456.sdeeg\r\n"
                            "\r\n"
                            "Total number of channels: 8\r\n"
                            "Number of EEG channels: 8\r\n"
                            "Number of records of EEG: 77\r\n"
                            "EEG sampling rate: 500 Samples/second\r\n"
                            "EEG units: nV\r\n"
                            "\r\n"
                            "Number of channels of Accelerometer: 3\r\n";
    ASSERT_TRUE(zvdffixture::write(path("session.info"), info));
    FileReader reader;
    SignalSpy ask(&reader, &FileReader::openSDFileorEasyFile);
    // Opened with the default flags, a session naming an SD-card file is not opened; the reader
    // asks once, through openSDFileorEasyFile, which file to open.
    EXPECT_FALSE(reader.startOpening(path("session.info")));
    EXPECT_EQ(ask.count(), 1);
    SignalSpy finished(&reader, &FileReader::openingFinished);
    ASSERT_TRUE(reader.startOpening(path("session.info"), true, false));
    // Opened as the SD-card recording, it still reports the session file as the path opened.
    EXPECT_EQ(finished.at(0).at(0).toString(), path("session.info"));
    EXPECT_EQ(finished.at(0).at(2).toInt(), 1200);

    SignalSpy progress(&reader, qOverload<int>(&FileReader::progress));
    ASSERT_TRUE(reader.convertToEasyFromSDCard(path("out.easy")));
    QByteArray expected;
    for (qint64 r = 0; r < 1200; ++r) {
        for (int c = 0; c < 8; ++c)
            expected += (c == 0 || c == 7 ? QByteArray("-1") : QByteArray::number(expectedValue(c, r))) + '\t';
        for (int k = 0; k < 3; ++k)
            expected += QByteArray::number(zvdf::sdAccelerometerToMmPerS2(sdfixture::count(k, r))) + '\t';
        // After the 8 EEG and 3 accelerometer columns each line has a 0 column and then the
        // timestamp: the session's first EEG timestamp plus 2 ms per record at 500 per second.
        expected += "0\t" + QByteArray::number(1600000000000ll + 2 * r) + '\n';
    }
    QFile out(path("out.easy"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_TRUE(testutil::bytesEqual(out.readAll(), expected));
    // Progress is in whole percent: 1000 x 100 / 1200 is 83.3, reported as 83, and it ends at 100.
    ASSERT_GE(progress.count(), 3);
    EXPECT_EQ(progress.at(1).at(0).toInt(), 83); // record 1000 of 1200
    EXPECT_EQ(progress.last().at(0).toInt(), 100);

    // The converted text recording opens, and its ".info" copy drops the SD-card line.
    ASSERT_TRUE(reader.convertToInfoFromSDCard(path("out.info")));
    QFile outInfo(path("out.info"));
    ASSERT_TRUE(outInfo.open(QIODevice::ReadOnly));
    const QByteArray golden = "StartDate (first EEG timestamp): 1600000000000\r\n"
                              "Device class: Kelora8\r\n"
                              "\r\n"
                              "Total number of channels: 8\r\n"
                              "Number of EEG channels: 8\r\n"
                              "Number of records of EEG: 1200\r\n"
                              "EEG sampling rate: 500 Samples/second\r\n"
                              "EEG units: nV\r\n"
                              "\r\n"
                              "Number of channels of Accelerometer: 3\r\n";
    EXPECT_TRUE(testutil::bytesEqual(outInfo.readAll(), golden));
    FileReader text;
    SignalSpy textFinished(&text, &FileReader::openingFinished);
    SignalSpy messages(&text, &FileReader::newMessage);
    // The converted .info opens with out.easy beside it, with the 1200 records and no message, so
    // the two converted files agree.
    ASSERT_TRUE(text.startOpening(path("out.info")));
    EXPECT_EQ(textFinished.at(0).at(2).toInt(), 1200);
    EXPECT_TRUE(messages.isEmpty());

    // A conversion whose target cannot be written reports it and leaves nothing.
    EXPECT_FALSE(reader.convertToEasyFromSDCard(path("missing/folder/x.easy")));
}
