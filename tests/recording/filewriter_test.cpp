/*
 * Drives FileWriter through its slots and checks the files it leaves in a temporary folder: their
 * names, when queued samples are flushed, the byte layout of ZVDF records, trigger order in the
 * text file, and the status reported when opening or writing fails. The fixture gives every test
 * its own folder, and configure() chooses channels and outputs before the test calls startWriting
 * or startWritingStimData, feeds samples, and calls stopWriting. The records are then read back
 * with readAll. eegAt and stimAt build samples with the first `channels` channels present, and
 * FileSizeLimit makes writes past a size fail.
 */
#include "filewriterfixture.h"
#include "testutil.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/resource.h>
#include <csignal>

#include <gtest/gtest.h>

namespace {

class FileWriterTest : public ::testing::Test
{
protected:
    // Runs before every test. An invalid temporary folder stops the test here, before any writer
    // points at it.
    void SetUp() override
    {
        // Registered before any SignalSpy records statusChanged, whose FileWriterStatus argument
        // the tests read back with value<>().
        registerRecordingMetaTypes();
        ASSERT_TRUE(dir.isValid());
    }

    // A writer for an 8-channel recording into the temporary folder.
    void configure(FileWriter &w, bool easy, bool zvdf, int channels = 8, bool accelerometer = true)
    {
        w.setNumberOfChannels(channels);
        w.setOutputDirectory(dir.path());
        w.setIsRecordingEASY(easy);
        w.setIsRecordingZVDF(zvdf);
        w.setIsRecordingAccelerometer(accelerometer);
    }

    // Counts newline bytes, so a last line without one is not counted; each sample or stimulation
    // line ends in '\n'.
    static int lines(const QByteArray &bytes) { return bytes.count('\n'); }

    // The records of a ZVDF file written by the writer (from byte 10240).
    static QByteArray records(const QString &path) { return readAll(path).mid(10240); }

    // A fresh folder per test, so entryList checks see only that test's files.
    QTemporaryDir dir;
};

ChannelData eegAt(qint64 t, qint32 v = 1000, int channels = 8)
{
    ChannelData d;
    // 32 channels is special-cased because shifting 1u by 32 is undefined; for 8 channels the mask
    // is 0xFF.
    d.mask = channels == 32 ? 0xFFFFFFFFu : ((1u << channels) - 1);
    for (int c = 0; c < channels; ++c)
        d.data[c] = v;
    d.timeStamp = t;
    return d;
}

ChannelData stimAt(qint64 t, quint16 raw, int channels = 8)
{
    ChannelData d;
    // There is no 32-channel case here, so callers keep `channels` below 32.
    d.mask = (1u << channels) - 1;
    for (int c = 0; c < channels; ++c)
        d.data[c] = raw;
    d.timeStamp = t;
    return d;
}

} // namespace

TEST_F(FileWriterTest, FileNamesFollowStartTimePrefixesAndBaseName)
{
    FileWriter w(false, QStringLiteral("Patient01"), QString());
    configure(w, true, true);
    // Directory given without the final slash.
    w.setOutputDirectory(dir.path());
    w.setIsPreEEG(true);
    w.setIsPostEEG(true);
    w.setIsRecordingSTIM(true);
    w.setIsRecordingImpedances(true);
    w.setStimulating(true);

    // Taken just before and after the start. The 14-digit stamp in the name must fall between them
    // at whole-second resolution.
    const QDateTime before = QDateTime::currentDateTime();
    ASSERT_TRUE(w.startWriting());
    ASSERT_TRUE(w.startWritingStimData());
    const QDateTime after = QDateTime::currentDateTime();

    // The names use the absolute folder with a slash added, although the directory was set without
    // one.
    const QString folder = QDir(dir.path()).absolutePath() + QLatin1Char('/');
    // PostEEG comes before PreEEG in the name, whatever order the setters were called in.
    const QRegularExpression easy(QRegularExpression::escape(folder)
                                  + QStringLiteral("(\\d{14})_PostEEG_PreEEG_Patient01\\.easy$"));
    const auto m = easy.match(w.getEasyFileName());
    ASSERT_TRUE(m.hasMatch()) << w.getEasyFileName().toStdString();
    const QDateTime stamp = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMddHHmmss"));
    EXPECT_GE(stamp.secsTo(after), 0);
    EXPECT_LE(stamp.secsTo(before), 0);
    EXPECT_EQ(w.getStartDateTime().toString(QStringLiteral("yyyyMMddHHmmss")), m.captured(1));
    // The recording name carries the stamp and base name but none of the prefixes.
    EXPECT_EQ(w.getRecordingName(), m.captured(1) + QStringLiteral("_Patient01"));
    EXPECT_EQ(w.getBinaryFileName(), folder + m.captured(1) + QStringLiteral("_PostEEG_PreEEG_Patient01.zvdf"));
    EXPECT_EQ(w.getImpedanceFileName(),
              folder + m.captured(1) + QStringLiteral("_PostEEG_PreEEG_Patient01impedances.txt"));
    // The stimulation file gets neither prefix.
    EXPECT_TRUE(QRegularExpression(QRegularExpression::escape(folder) + QStringLiteral("\\d{14}_Patient01\\.stim$"))
                    .match(w.getStimFileName())
                    .hasMatch())
        << w.getStimFileName().toStdString();
    EXPECT_TRUE(w.isWriting());
    EXPECT_TRUE(w.isWritingBinaryData());
    EXPECT_TRUE(w.isWritingStimData());
    EXPECT_TRUE(w.isWritingImpedances());

    // Right after the start, before the first sample, the name is a fresh ".info" name.
    EXPECT_TRUE(w.getFileName().endsWith(QStringLiteral("_Patient01.info")));
    // A second start changes nothing; the base name cannot change while recording.
    EXPECT_TRUE(w.startWriting());
    EXPECT_FALSE(w.setBaseFileName(QStringLiteral("Other")));
    EXPECT_EQ(w.getBaseFileName(), QStringLiteral("Patient01"));
    w.stopWriting();
    EXPECT_FALSE(w.isWriting());
    EXPECT_FALSE(w.isWritingImpedances());
}

TEST_F(FileWriterTest, BaseNameIsReducedToAPlainFileName)
{
    struct Case { const char *given; const char *kept; bool accepted; };
    // Slashes and backslashes both count as separators and only the last part is kept. A name that
    // reduces to ".." is refused, and the previous name stays.
    const Case cases[] = {
        {"../../etc/evil", "evil", true},
        {"..\\..\\evil2", "evil2", true},
        {"/tmp/abs", "abs", true},
        {"..", "Patient01", false},
        {"a/..", "Patient01", false},
        {"ok.name", "ok.name", true},
    };
    for (const Case &c : cases) {
        FileWriter w(false, QStringLiteral("Patient01"), QString());
        configure(w, true, false);
        EXPECT_EQ(w.setBaseFileName(QString::fromLatin1(c.given)), c.accepted) << c.given;
        EXPECT_EQ(w.getBaseFileName(), QString::fromLatin1(c.kept)) << c.given;
        ASSERT_TRUE(w.startWriting());
        // Whatever name was given, the text file must land in the output folder itself.
        EXPECT_EQ(QFileInfo(w.getEasyFileName()).absolutePath(), QDir(dir.path()).absolutePath()) << c.given;
        w.stopWriting();
    }
    // The constructor's name goes through the same reduction.
    FileWriter w(false, QStringLiteral("../up"), dir.path() + QLatin1Char('/'));
    EXPECT_EQ(w.getBaseFileName(), QStringLiteral("up"));
}

TEST_F(FileWriterTest, UnwritableFolderGivesOpenErrorNotSuccess)
{
    const QString missing = dir.path() + QStringLiteral("/no/such/folder");
    // Run 0 opens only the text file, run 1 only ZVDF, and run 2 only the stimulation file through
    // startWritingStimData. All three must fail the same way.
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        FileWriter w(false, QStringLiteral("Patient01"), QString());
        configure(w, which == 0, which == 1);
        w.setOutputDirectory(missing);
        w.setIsRecordingSTIM(true);
        SignalSpy status(&w, &FileWriter::statusChanged);
        const bool started = which == 2 ? w.startWritingStimData() : w.startWriting();
        EXPECT_FALSE(started);
        // Status 1 is OpenError, and it is signalled exactly once.
        EXPECT_EQ(w.getStatus(), 1);
        ASSERT_EQ(status.count(), 1);
        EXPECT_EQ(status.at(0).at(0).value<FileWriter::FileWriterStatus>(), FileWriter::OpenError);
        EXPECT_FALSE(w.isWriting() || w.isWritingBinaryData() || w.isWritingStimData());
    }
    EXPECT_EQ(FileWriter::messageForStatus(1),
              QStringLiteral("Error opening the recording file. Check that the file is not already in use "
                             "and that the output directory exists."));
    EXPECT_EQ(FileWriter::messageForStatus(2),
              QStringLiteral("Error writing to the recording file. Check that you have enough space in the disk."));

    // Neither file asked for: true, nothing opens, nothing is queued or counted.
    FileWriter idle(false, QStringLiteral("Patient01"), QString());
    configure(idle, false, false);
    EXPECT_TRUE(idle.startWriting());
    idle.onNewData(eegAt(1000));
    EXPECT_EQ(idle.getNumberOfEEGSamples(), 0);
    EXPECT_EQ(idle.queuedEasySamples() + idle.queuedBinarySamples(), 0);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(FileWriterTest, BinaryOpenFailureKeepsTextOpenAndReportsStatus)
{
    FileWriter w(false, QStringLiteral("Patient01"), QString());
    configure(w, true, true);
    // Make the ".zvdf" name a folder so that it cannot be opened as a file.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss_"));
    const QString later = QDateTime::currentDateTime().addSecs(1).toString(QStringLiteral("yyyyMMddHHmmss_"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(stamp + QStringLiteral("Patient01.zvdf")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(later + QStringLiteral("Patient01.zvdf")));
    SignalSpy status(&w, &FileWriter::statusChanged);
    // A failed binary open makes startWriting return false, but the text file stays open and
    // writing.
    EXPECT_FALSE(w.startWriting());
    EXPECT_TRUE(w.isWriting());
    EXPECT_FALSE(w.isWritingBinaryData());
    EXPECT_EQ(w.getStatus(), 1);
    EXPECT_EQ(status.count(), 1);
    w.stopWriting();
}

TEST_F(FileWriterTest, BatchesAtFiveThousandTextAndFiveHundredBinarySamples)
{
    FileWriter w(false, QStringLiteral("Patient01"), QString());
    // Without the accelerometer each record is 8 channels of 3 bytes plus a 4-byte marker, 28
    // bytes.
    configure(w, true, true, 8, false);
    ASSERT_TRUE(w.startWriting());
    LiveStream s;
    s.accelerometer = false;
    s.feed(w, 0, 499);
    EXPECT_EQ(w.queuedBinarySamples(), 499);
    EXPECT_EQ(records(w.getBinaryFileName()).size(), 0);
    // The 500th queued binary sample triggers a flush of 250, half the queue. 250 records of 28
    // bytes reach the file and 250 stay queued.
    s.feed(w, 499, 500);
    EXPECT_EQ(w.queuedBinarySamples(), 250);
    EXPECT_EQ(records(w.getBinaryFileName()).size(), 250 * (8 * 3 + 4));
    // The text queue flushes at 5000. At 4999 samples nothing has been written yet.
    s.feed(w, 500, 4999);
    EXPECT_EQ(lines(readAll(w.getEasyFileName())), 0);
    EXPECT_EQ(w.queuedEasySamples(), 4999);
    s.feed(w, 4999, 5000);
    // The 5000th text sample writes 250 lines and leaves 4750 queued, as with the binary queue.
    EXPECT_EQ(lines(readAll(w.getEasyFileName())), 250);
    EXPECT_EQ(w.queuedEasySamples(), 4750);
    EXPECT_EQ(w.getNumberOfEEGSamples(), 5000);
    EXPECT_EQ(w.getFirstEEGTimeStamp(), s.timeStamp(0));
    w.stopWriting();
    // stopWriting writes out everything still queued in both files.
    EXPECT_EQ(lines(readAll(w.getEasyFileName())), 5000);
    EXPECT_EQ(records(w.getBinaryFileName()).size(), 5000 * (8 * 3 + 4));
    // Counters and first timestamps survive the stop.
    EXPECT_EQ(w.getNumberOfEEGSamples(), 5000);
    EXPECT_EQ(w.getFirstEEGTimeStamp(), s.timeStamp(0));
    // After the stop, the recording is named by its ".easy" file.
    EXPECT_EQ(w.getFileName(), w.getEasyFileName());

    // A binary-only recording is not restarted (and truncated) by a second start.
    FileWriter binary(false, QStringLiteral("Patient02"), QString());
    configure(binary, false, true, 8, false);
    // This writer has no text file, so the check below covers the binary-only start path.
    ASSERT_TRUE(binary.startWriting());
    s.feed(binary, 0, 600);
    const QString name = binary.getBinaryFileName();
    EXPECT_TRUE(binary.startWriting());
    EXPECT_EQ(binary.getBinaryFileName(), name);
    binary.stopWriting();
    // All 600 records are present, so the second start did not truncate the file.
    EXPECT_EQ(records(name).size(), 600 * (8 * 3 + 4));
}

TEST_F(FileWriterTest, TenThousandSamplesGiveTheExpectedTextRecording)
{
    FileWriter w(false, QStringLiteral("Patient01"), QString());
    configure(w, true, false);
    ASSERT_TRUE(w.startWriting());
    LiveStream s;
    s.triggers.insert(100, 1);
    // Sample 1497 is a filler (1497 % 997 == 500). Its line carries code 9 instead of the filler
    // mark 255.
    s.triggers.insert(1497, 9);          // on a filler sample: the code wins
    s.triggers.insert(5000, 4);
    s.triggers.insert(7777, 3);          // equal times: 7 goes first
    s.triggers.insert(7777, 7);
    s.triggers.insert(9999, 2);
    // A trigger before the first sample is dropped.
    w.onNewTrigger(Trigger(5, s.t0 - 10));
    s.feed(w);
    w.stopWriting();
    const QByteArray got = readAll(w.getEasyFileName());
    // expectedEasy rebuilds the whole file from the line rules, and the comparison is byte for
    // byte.
    EXPECT_TRUE(testutil::bytesEqual(got, s.expectedEasy()));
    int fillers = 0;
    for (int i = 0; i < s.samples; ++i)
        fillers += LiveStream::isFiller(i) && i != 1497;
    EXPECT_EQ(w.getFillerSamples(), fillers);
}

TEST_F(FileWriterTest, TriggerOrderingInTheTextFile)
{
    FileWriter w(false, QStringLiteral("Patient01"), QString());
    configure(w, true, false, 8, false);
    ASSERT_TRUE(w.startWriting());
    w.onNewData(eegAt(1000));
    // Three triggers for time 1002, sent after the sample at 1000. A line holds at most one
    // trigger, so they spill over the following samples.
    w.onNewTrigger(Trigger(3, 1002));
    w.onNewTrigger(Trigger(7, 1002));
    w.onNewTrigger(Trigger(7, 1002));
    // Time 0 counts as no time.
    w.onNewTrigger(Trigger(8, 0)); // no time: dropped, it would hold back the list
    for (int i = 1; i < 6; ++i)
        w.onNewData(eegAt(1000 + 2 * i));
    w.stopWriting();
    const QList<QByteArray> l = readAll(w.getEasyFileName()).split('\n');
    ASSERT_GE(l.size(), 6);
    // The line at 1000 comes before the triggers' time. From 1002 on, equal times go by descending
    // code and duplicates are kept: 7, 7, then 3.
    const int expected[] = {0, 7, 7, 3, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(l[i].endsWith("\t" + QByteArray::number(expected[i]) + "\t" + QByteArray::number(1000 + 2 * i)))
            << l[i].constData();
}

TEST_F(FileWriterTest, AccelerometerWindowAndMarkersInZvdfRecords)
{
    FileWriter w(false, QStringLiteral("Patient01"), QString());
    // ZVDF only, with the accelerometer, so every fifth record starts with a 6-byte accelerometer
    // field.
    configure(w, false, true);
    ASSERT_TRUE(w.startWriting());
    // Records are 2 ms apart, so record 5 is at t + 10 and record 10 at t + 20.
    const qint64 t = 5000;
    // Record 0 at T: sample at T + 8 lies in the window; 40000 keeps its low 16 bits.
    w.onNewData(eegAt(t));
    ChannelData a;
    a.data[0] = 40000;
    a.data[1] = -2;
    a.data[2] = 7;
    a.timeStamp = t + 8;
    w.onNewAccelerometerData(a);
    w.onNewTrigger(Trigger(11, t));
    w.onNewTrigger(Trigger(12, t));
    for (int i = 1; i < 10; ++i)
        w.onNewData(eegAt(t + 2 * i));
    // A sample 9 ms after record 10's time stays queued: record 10 repeats the held axes.
    ChannelData b = a;
    b.data[0] = 1;
    b.timeStamp = t + 20 + 9;
    w.onNewData(eegAt(t + 20));
    w.onNewAccelerometerData(b);
    w.stopWriting();

    const QByteArray r = records(w.getBinaryFileName());
    const int eeg = 8 * 3;
    // Records 0 and 5 and 10 carry the 6-byte field.
    ASSERT_EQ(r.size(), 11 * (eeg + 4) + 3 * 6);
    // Three 16-bit big-endian axes: 40000 is 0x9c40, -2 is fffe, and 7 is 0007.
    EXPECT_TRUE(testutil::bytesEqual(r.left(6), QByteArray::fromHex("9c40fffe0007")));
    // 1000 nV is code 21.
    EXPECT_TRUE(testutil::bytesEqual(r.mid(6, 3), QByteArray::fromHex("000015")));
    // Two triggers due at record 0: code 12 first (equal time, higher code), 11 in record 1.
    EXPECT_TRUE(testutil::bytesEqual(r.mid(6 + eeg, 4), QByteArray::fromHex("0000000c")));
    // Record 1's marker is 28 bytes further on, after record 1's 24 EEG bytes.
    EXPECT_TRUE(testutil::bytesEqual(r.mid(6 + eeg + 4 + eeg, 4), QByteArray::fromHex("0000000b")));
    const int record5 = 6 + 5 * (eeg + 4);
    // The sample at t + 8 was already used, so record 5 repeats the held axes.
    EXPECT_TRUE(testutil::bytesEqual(r.mid(record5, 6), QByteArray::fromHex("9c40fffe0007")));
    // Record 10 starts after two 6-byte fields and ten 28-byte records.
    const int record10 = 2 * 6 + 10 * (eeg + 4);
    EXPECT_TRUE(testutil::bytesEqual(r.mid(record10, 6), QByteArray::fromHex("9c40fffe0007")));
}

TEST_F(FileWriterTest, FirstAccelerometerFieldWithEmptyQueueIsZero)
{
    FileWriter w(false, QStringLiteral("Patient01"), QString());
    configure(w, false, true);
    ASSERT_TRUE(w.startWriting());
    ChannelData d = eegAt(100);
    d.mask &= ~(1u << 1);
    d.isFiller = true;
    w.onNewData(d);
    w.stopWriting();
    const QByteArray r = records(w.getBinaryFileName());
    // One record: a 6-byte field, 24 EEG bytes and a 4-byte marker.
    ASSERT_EQ(r.size(), 6 + 24 + 4);
    // No accelerometer sample has arrived and none is held, so the field is all zeros.
    EXPECT_TRUE(testutil::bytesEqual(r.left(6), QByteArray(6, '\0')));
    // An absent channel is FF FF FF; a filler sample is marked 255.
    EXPECT_TRUE(testutil::bytesEqual(r.mid(9, 3), QByteArray::fromHex("ffffff")));
    EXPECT_TRUE(testutil::bytesEqual(r.right(4), QByteArray::fromHex("000000ff")));
    // With no trigger, the filler sample gets the 255 mark and is counted.
    EXPECT_EQ(w.getFillerSamples(), 1);
}

TEST_F(FileWriterTest, TwentyChannelStimulationRecordsPairOneEegWithTwoStimulationSamples)
{
    FileWriter w(false, QStringLiteral("Patient01"), QString());
    // With stimulation on, each record holds one EEG sample and two stimulation samples of 20
    // channels, 3 bytes each, plus the marker: 184 bytes.
    configure(w, false, true, 20, false);
    w.setIsRecordingSTIM(true);
    w.setStimulating(true);
    ASSERT_TRUE(w.startWriting());
    ASSERT_TRUE(w.startWritingStimData());
    const qint64 t0 = 1700000000000;
    // Stimulation starts 1 ms after the first EEG sample: the first record pairs them.
    const int eegSamples = 600;
    // The four raw values repeat in turn, so slot `slot` of record `rec` holds raws[(2 * rec +
    // slot) % 4]. `current` lists the expected first-channel bytes in the same order.
    const quint16 raws[] = {0x8000, 0x7FFF, 0x8001, 0xFFFF};
    int stimSent = 0;
    for (int i = 0; i < eegSamples; ++i) {
        w.onNewData(eegAt(t0 + 2 * i, 1000 * (i % 5), 20));
        for (int k = 0; k < 2; ++k) {
            // The pair for EEG sample i comes at 1 and 2 ms after it, so it falls before the next
            // EEG sample at 2 ms.
            const qint64 st = t0 + 1 + 2 * i + k;
            w.onNewStimData(stimAt(st, raws[stimSent % 4], 8));
            ++stimSent;
        }
    }
    w.stopWriting();
    EXPECT_EQ(w.getNumberOfStimSamples(), stimSent);
    EXPECT_EQ(w.getFirstStimTimeStamp(), t0 + 1);

    const QByteArray r = records(w.getBinaryFileName());
    const int recordSize = 20 * 3 * 3 + 4;
    ASSERT_EQ(r.size() % recordSize, 0);
    const int recordCount = r.size() / recordSize;
    // Every EEG sample has its record; the stimulation stream needs no extra one.
    EXPECT_EQ(recordCount, eegSamples);
    const QByteArray current[] = {QByteArray::fromHex("0007d0"), QByteArray::fromHex("0007cf"),
                                  QByteArray::fromHex("fff831"), QByteArray::fromHex("000000")};
    for (int rec = 0; rec < recordCount; ++rec) {
        SCOPED_TRACE(rec);
        const QByteArray one = r.mid(rec * recordSize, recordSize);
        uchar code[3];
        // The EEG value cycles with rec % 5, and channel 19 (offset 57) is checked against the
        // codec's own encoding.
        zvdf::writeInt24(code, zvdf::nanovoltsToEegCode(1000 * (rec % 5)));
        EXPECT_TRUE(testutil::bytesEqual(one.mid(19 * 3, 3), QByteArray(reinterpret_cast<char *>(code), 3)));
        // First and second stimulation sample: 8 channels present, 12 absent.
        for (int slot = 0; slot < 2; ++slot) {
            // The stimulation slots start at bytes 60 and 120. Only the first 8 channels are
            // present, so 24 bytes hold values and the other 36 are FF.
            const QByteArray stim = one.mid(60 + slot * 60, 60);
            EXPECT_TRUE(testutil::bytesEqual(stim.left(3), current[(2 * rec + slot) % 4]));
            EXPECT_TRUE(testutil::bytesEqual(stim.mid(24), QByteArray(36, char(0xFF))));
        }
    }
    // The ".stim" file holds one line per stimulation sample.
    const QByteArray stim = readAll(w.getStimFileName());
    EXPECT_EQ(lines(stim), stimSent);
    // A stimulation line has the 8 present values, then -1 for each of the 12 absent channels,
    // then the timestamp.
    EXPECT_TRUE(stim.startsWith(QByteArray("2000\t").repeated(8) + QByteArray("-1\t").repeated(12)
                                + "1700000000001\n"));
}

TEST_F(FileWriterTest, StimulationSamplesStoppingDoesNotStallTheEeg)
{
    FileWriter w(false, QStringLiteral("Patient01"), QString());
    configure(w, false, true, 8, false);
    w.setIsRecordingSTIM(true);
    w.setStimulating(true);
    ASSERT_TRUE(w.startWriting());
    ASSERT_TRUE(w.startWritingStimData());
    const qint64 t0 = 1000000;
    // 100 EEG samples with their stimulation, then one odd stimulation sample, then
    // 5000 EEG samples without any.
    for (int i = 0; i < 100; ++i) {
        w.onNewData(eegAt(t0 + 2 * i));
        w.onNewStimData(stimAt(t0 + 2 * i, 0x4000));
        w.onNewStimData(stimAt(t0 + 2 * i + 1, 0x4000));
    }
    // Its time equals the time of EEG sample 100. It has no partner, because the stimulation
    // stream stops here.
    w.onNewStimData(stimAt(t0 + 200, 0x4000));
    for (int i = 100; i < 5100; ++i) {
        w.onNewData(eegAt(t0 + 2 * i, 2000));
        // The queue must stay under the 500-sample flush point at every step. EEG records must not
        // wait for stimulation samples that never come.
        ASSERT_LT(w.queuedBinarySamples(), 500) << i;
    }
    w.stopWriting();
    // Each record is one 8-channel EEG sample and two 8-channel stimulation slots of 24 bytes
    // each, plus the marker: 76 bytes.
    const int recordSize = 8 * 9 + 4;
    const QByteArray r = records(w.getBinaryFileName());
    ASSERT_EQ(r.size() % recordSize, 0);
    // Every EEG sample was written; the odd stimulation sample went into the first slot
    // of record 100 and made no record of its own.
    const int recordCount = r.size() / recordSize;
    EXPECT_EQ(recordCount, 5100);
    int eegRecords = 0;
    for (int rec = 0; rec < recordCount; ++rec)
        eegRecords += r.mid(rec * recordSize, 3) != QByteArray(3, char(0xFF));
    EXPECT_EQ(eegRecords, 5100);
    // The last record holds the last EEG sample, with empty stimulation slots.
    const QByteArray last = r.right(recordSize);
    uchar code[3];
    zvdf::writeInt24(code, zvdf::nanovoltsToEegCode(2000));
    EXPECT_TRUE(testutil::bytesEqual(last.left(3), QByteArray(reinterpret_cast<char *>(code), 3)));
    // Bytes 24 to 71 are the two stimulation slots. In the last record both are absent.
    EXPECT_TRUE(testutil::bytesEqual(last.mid(24, 48), QByteArray(48, char(0xFF))));
}

TEST_F(FileWriterTest, StimulationWithoutAnyStimulationSampleKeepsWritingEeg)
{
    FileWriter w(false, QStringLiteral("Patient01"), QString());
    configure(w, false, true, 8, false);
    // Stimulation is on, but no stimulation file is set up and no stimulation sample comes with
    // the EEG.
    w.setStimulating(true);
    ASSERT_TRUE(w.startWriting());
    for (int i = 0; i < 2000; ++i)
        w.onNewData(eegAt(1000 + 2 * i));
    EXPECT_LT(w.queuedBinarySamples(), 500);
    // Stimulation samples with no EEG to pair with stay bounded.
    for (int i = 0; i < FileWriter::MaxStimBinaryQueue + 100; ++i)
        w.onNewStimData(stimAt(9000000 + i, 1));
    EXPECT_EQ(w.queuedStimBinarySamples(), FileWriter::MaxStimBinaryQueue);
    w.stopWriting();
    // The unpaired stimulation samples add no records: there are exactly 2000 EEG records of 76
    // bytes.
    EXPECT_EQ(records(w.getBinaryFileName()).size(), 2000 * (8 * 9 + 4));
}

TEST_F(FileWriterTest, QueuedRecordsAreWrittenWhenTheWriterIsDestroyed)
{
    QString binary;
    QString stim;
    {
        FileWriter w(false, QStringLiteral("Patient01"), QString());
        configure(w, false, true, 8, false);
        w.setIsRecordingSTIM(true);
        ASSERT_TRUE(w.startWriting());
        ASSERT_TRUE(w.startWritingStimData());
        for (int i = 0; i < 300; ++i)
            w.onNewData(eegAt(1000 + 2 * i));
        for (int i = 0; i < 30; ++i)
            w.onNewStimData(stimAt(1000 + i, 1));
        binary = w.getBinaryFileName();
        stim = w.getStimFileName();
    }
    EXPECT_EQ(records(binary).size(), 300 * 28);
    EXPECT_EQ(lines(readAll(stim)), 30);
}

TEST_F(FileWriterTest, StimulationFileAndImpedanceLines)
{
    FileWriter w(false, QStringLiteral("Patient01"), QString());
    configure(w, false, false, 8, false);
    w.setIsRecordingSTIM(true);
    w.setIsRecordingImpedances(true);
    w.setStimulating(true);
    ASSERT_TRUE(w.startWriting());
    ASSERT_TRUE(w.startWritingStimData());
    // Stimulation lines wait until 500 are queued.
    for (int i = 0; i < 499; ++i)
        w.onNewStimData(stimAt(50 + i, quint16(i)));
    EXPECT_EQ(lines(readAll(w.getStimFileName())), 0);
    w.onNewStimData(stimAt(549, 0));
    // The 500th sample writes all 500 lines at once and empties the queue. The EEG queues, by
    // contrast, keep half.
    EXPECT_EQ(lines(readAll(w.getStimFileName())), 500);
    EXPECT_EQ(w.queuedStimSamples(), 0);
    w.onNewStimData(stimAt(550, 0));

    w.onNewImpedanceData(QStringLiteral("Ch1 5 kOhm\r\n"));
    w.onNewImpedanceData(QStringLiteral("Ch2 \xe9 7"));
    const QString impedance = w.getImpedanceFileName();
    // Impedance text is held until the stop.
    EXPECT_TRUE(readAll(impedance).isEmpty());
    w.stopWriting();
    EXPECT_EQ(lines(readAll(w.getStimFileName())), 501);
    // The lines are written as given, with no separator added between them.
    EXPECT_TRUE(testutil::bytesEqual(readAll(impedance), QByteArray("Ch1 5 kOhm\r\nCh2 \xe9 7")));
    EXPECT_FALSE(w.isWritingImpedances());
    // A stimulation-only recording is named by its ".stim" file.
    EXPECT_EQ(w.getFileName(), w.getStimFileName());
    // Lines arriving after the stop are dropped.
    w.onNewImpedanceData(QStringLiteral("late"));
    // 12 bytes for the first line plus 7 for the second is 19, so the late line added nothing.
    EXPECT_EQ(readAll(impedance).size(), 19);
}

// A file size limit makes every write past it fail, as a full disk does.
class FileSizeLimit
{
public:
    // The previous limit is saved so the destructor can restore it.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &_saved);
        // SIGXFSZ would end the process by default. Ignored, it lets a write past the limit fail
        // with an error, which the writer must report.
        _oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = _saved;
        // Only the soft limit changes; the hard limit stays as saved.
        l.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit()
    {
        // The limit and the old handler are restored even if the test fails inside the scope.
        setrlimit(RLIMIT_FSIZE, &_saved);
        std::signal(SIGXFSZ, _oldHandler);
    }

private:
    rlimit _saved{};
    void (*_oldHandler)(int) = nullptr;
};

TEST_F(FileWriterTest, FailedWritesSetTheErrorStatusOnce)
{
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        FileWriter w(false, QStringLiteral("Patient01"), QString());
        // Run 0 writes text, run 1 ZVDF, and run 2 only the stimulation file.
        configure(w, which == 0, which == 1, 8, false);
        w.setIsRecordingSTIM(which == 2);
        ASSERT_TRUE(which == 2 ? w.startWritingStimData() : w.startWriting());
        // The spy is made after a successful start, so it sees only the write errors.
        SignalSpy status(&w, &FileWriter::statusChanged);
        {
            // Set after the files are open, so opening succeeds. 20000 samples need far more than
            // 20000 bytes in every run.
            FileSizeLimit limit(20000);
            LiveStream s;
            s.accelerometer = false;
            for (int i = 0; i < 20000; ++i) {
                if (which == 2)
                    w.onNewStimData(stimAt(100 + i, 1));
                else
                    w.onNewData(s.sample(i));
            }
            // Called while the limit still holds, so the final flush fails too.
            w.stopWriting();
        }
        // Status 2 is WriteError. Many writes fail, but the change is signalled only once.
        EXPECT_EQ(w.getStatus(), 2);
        EXPECT_EQ(status.count(), 1);
        if (status.count() > 0)
            EXPECT_EQ(status.at(0).at(0).value<FileWriter::FileWriterStatus>(), FileWriter::WriteError);
    }
}
