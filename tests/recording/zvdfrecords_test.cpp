#include "filereader.h"
#include "sessionfixtures.h"
#include "sessionwriters.h"
#include "testutil.h"
#include "zvdfcodec.h"
#include "zvdffixture.h"

#include "signalspy.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QVector<ChannelData> samplesOf(const SignalSpy &spy)
{
    QVector<ChannelData> all;
    for (const QList<QVariant> &args : spy)
        all += args.at(0).value<QVector<ChannelData>>();
    return all;
}

} // namespace

TEST(ZvdfCodec, NumericExamplesHold)
{
    struct Eeg
    {
        qint64 nanovolts;
        qint32 code;
        quint32 bytes; // the 24 stored bits
        qint32 readBack;
    };
    // Conversion rounds to the nearest code: 23 nV gives 0, 24 gives 1, which reads back as 47 nV,
    // and 1000 nV gives 21, back as 1001. Values beyond the 24-bit range clamp to 8388607 or
    // -8388608 and never wrap, even 2^40.
    const Eeg eeg[] = {
        {1000, 21, 0x000015, 1001},
        {-1000, -21, 0xFFFFEB, -1001},
        {1, 0, 0x000000, 0},
        {23, 0, 0x000000, 0},
        {24, 1, 0x000001, 47},
        {-24, -1, 0xFFFFFF, -47},
        {-71, -1, 0xFFFFFF, -47},
        {400000000, 8388607, 0x7FFFFF, 400000000},
        {-400000047, -8388608, 0x800000, -400000047},
        {500000000, 8388607, 0x7FFFFF, 400000000},      // beyond the range: clamped
        {-2000000000, -8388608, 0x800000, -400000047},  // not wrapped
        {qint64(1) << 40, 8388607, 0x7FFFFF, 400000000},
    };
    for (const Eeg &e : eeg) {
        SCOPED_TRACE(e.nanovolts);
        const qint32 c = zvdf::nanovoltsToEegCode(e.nanovolts);
        EXPECT_EQ(c, e.code);
        uchar b[3];
        zvdf::writeInt24(b, c);
        // The 24 bits are stored big-endian in two's complement, so -1 is FFFFFF and -8388608 is
        // 800000.
        EXPECT_EQ((quint32(b[0]) << 16) | (quint32(b[1]) << 8) | b[2], e.bytes);
        EXPECT_EQ(zvdf::readInt24(b), e.code);
        EXPECT_EQ(zvdf::eegCodeToNanovolts(zvdf::readInt24(b)), e.readBack);
    }
    struct Stim
    {
        quint16 raw;
        qint32 microamperes;
        quint32 bytes;
    };
    // The raw word maps 0x8000 to 2000 µA and 0x8001 to -1999, and 0xFFFF gives 0; negative
    // currents are written as 24-bit two's complement, -1999 as FFF831.
    const Stim stim[] = {{0x8000, 2000, 0x0007D0}, {0x7FFF, 1999, 0x0007CF}, {0x8001, -1999, 0xFFF831}, {0xFFFF, 0, 0}};
    for (const Stim &s : stim) {
        SCOPED_TRACE(s.raw);
        EXPECT_EQ(zvdf::stimulationCurrent(s.raw), s.microamperes);
        uchar b[3];
        zvdf::writeInt24(b, s.microamperes);
        EXPECT_EQ((quint32(b[0]) << 16) | (quint32(b[1]) << 8) | b[2], s.bytes);
    }
    struct Axis
    {
        uchar lo, hi;
        qint32 mmPerS2;
    };
    // The axis is a little-endian 16-bit count: low 0, high 1 is 256 and gives 9787 mm/s², its
    // negative gives -9787, and -1 gives -29.
    const Axis axes[] = {{0x00, 0x01, 9787}, {0x00, 0xFF, -9787}, {0xFF, 0xFF, -29}, {10, 0, 382}};
    for (const Axis &a : axes)
        EXPECT_EQ(zvdf::sdAccelerometerToMmPerS2(qint16(quint16(a.lo) | (quint16(a.hi) << 8))), a.mmPerS2);
}

TEST(ZvdfCodec, RecordSizesOfBothLayouts)
{
    zvdf::RecordLayout l;
    l.channels = 8;
    l.accelerometer = true;
    // Current layout, 8 channels: 24 bytes of EEG plus a 4-byte marker is 28; records 0, 5, 10 and
    // so on add three 2-byte axes, 34. At 500 per second: 500 × 28 + 100 × 6 = 14600.
    EXPECT_EQ(l.recordSize(0), 34);
    EXPECT_EQ(l.recordSize(1), 28);
    EXPECT_EQ(l.recordSize(5), 34);
    EXPECT_EQ(l.bytesPerSecond(500), 14600);
    l.current = false;
    EXPECT_EQ(l.recordSize(0), 34);
    // Old layout: a 1-byte marker makes 25, and three 3-byte axes make 34 on field records; 500 ×
    // 25 + 100 × 9 = 13400.
    EXPECT_EQ(l.recordSize(3), 25);
    EXPECT_EQ(l.bytesPerSecond(500), 13400);
    l.current = true;
    l.stimulation = true;
    l.accelerometer = false;
    // Stimulation adds 16 values of 3 bytes, 48 bytes, to each record.
    EXPECT_EQ(l.bytesPerSecond(500), 500 * (24 + 4) + 3000 * 8);
}

class ZvdfRecordsTest : public ::testing::Test
{
protected:
    QString path(const QString &n) const { return dir.path() + "/" + n; }

    // Opens a 20 s, 8-channel recording with accelerometer in the given layout.
    void openRecording(FileReader &reader, bool current, qint64 records = 20 * 500, int rate = 500,
                       bool stimulation = false, int cut = 0)
    {
        // The layout decides both the data start and the header version; the accelerometer is
        // always on, and cut chops that many bytes off the end.
        const qint64 start = current ? 10240 : 5120;
        const QByteArray header = zvdffixture::flatHeader(current ? "1.2" : "1.1", 8, int(records), rate, true, stimulation);
        QByteArray bytes = zvdffixture::file(header, start, zvdffixture::records(records, 8, true, stimulation, current));
        bytes.chop(cut);
        ASSERT_TRUE(zvdffixture::write(path("r.zvdf"), bytes));
        ASSERT_TRUE(reader.startOpening(path("r.zvdf")));
    }

    QTemporaryDir dir;
};

TEST_F(ZvdfRecordsTest, SeekToSecondTenReadsTheRecordsThere)
{
    for (bool current : {true, false}) {
        SCOPED_TRACE(current ? "1.2" : "1.1");
        FileReader reader;
        openRecording(reader, current);
        reader.setIsAccelerometerVisible(0); // shows the accelerometer (re-seeks)
        SignalSpy eeg(&reader, &FileReader::newMultipleEEGData);
        SignalSpy acc(&reader, &FileReader::newMultipleAccelerometerData);
        SignalSpy latest(&reader, &FileReader::latestSampleRead);
        reader.goToSecond(10, 0);
        const QVector<ChannelData> s = samplesOf(eeg);
        // 3000 records from record 2000, in six emissions; latestSampleRead then reports record
        // 5000, where playback goes on.
        ASSERT_EQ(s.size(), 3000); // seconds 4 to 10
        EXPECT_EQ(eeg.count(), 6);
        EXPECT_EQ(latest.last().at(0).toInt(), 5000);
        for (int i : {0, 1, 4, 5, 2999}) {
            const qint64 r = 4 * 500 + i;
            // At 500 samples per second records are 2 ms apart, so record r is stamped start + 2r;
            // mask 0xFF marks all 8 channels.
            EXPECT_EQ(s[i].timeStamp, qint64(1600000000000 + 2 * r)) << i;
            EXPECT_EQ(s[i].mask, 0xFFu);
            for (int c = 0; c < 8; ++c)
                ASSERT_EQ(s[i].data[c], zvdf::eegCodeToNanovolts(zvdffixture::code(c, r))) << i << " " << c;
        }
        const QVector<ChannelData> a = samplesOf(acc);
        ASSERT_EQ(a.size(), 3000);
        // a[7] is record 2007, whose field is 2007 / 5 = 401.
        EXPECT_EQ(a[7].data[1], zvdffixture::axis(1, (2000 + 7) / 5)); // held over the five records of a field

        // Playback goes on from second 10: the next records in order.
        eeg.clear();
        reader.readMilliSecondsBinary(100);
        const QVector<ChannelData> p = samplesOf(eeg);
        // 100 ms at 500 per second is 50 records from record 5000, so the latest becomes 5050.
        ASSERT_EQ(p.size(), 50);
        EXPECT_EQ(p[0].data[3], zvdf::eegCodeToNanovolts(zvdffixture::code(3, 5000)));
        EXPECT_EQ(latest.last().at(0).toInt(), 5050);
    }
}

TEST_F(ZvdfRecordsTest, MarkersOfPlaybackAndSeek)
{
    FileReader reader;
    openRecording(reader, true, 1000);
    SignalSpy marker(&reader, &FileReader::newMarker);
    reader.readMilliSecondsBinary(40); // records 0..19
    QList<int> codes;
    for (const QList<QVariant> &m : marker)
        codes << m.at(0).toInt();
    EXPECT_EQ(codes, (QList<int>{5, 300})); // -2 ignored by playback, 254/255 never
    // The first marker, 5, sits on record 7: 7 × 2 ms = 0.014 s.
    EXPECT_DOUBLE_EQ(marker.at(0).at(1).toDouble(), 0.014);
    marker.clear();
    codes.clear();
    reader.goToSecond(0, 0); // reads to the end: eof
    for (const QList<QVariant> &m : marker)
        codes << m.at(0).toInt();
    // A seek over the whole file also emits the -2 of record 11.
    EXPECT_EQ(codes, (QList<int>{5, 300, -2}));
}

TEST_F(ZvdfRecordsTest, PlaybackReadsRecordsInOrderAcrossOddSteps)
{
    FileReader r2;
    openRecording(r2, true, 1000);
    r2.setIsAccelerometerVisible(1);
    SignalSpy eeg2(&r2, &FileReader::newMultipleEEGData);
    r2.readMilliSecondsBinary(98); // 49 records: the next call starts off a field
    r2.readMilliSecondsBinary(100);
    const QVector<ChannelData> s = samplesOf(eeg2);
    // 98 ms gives 49 records and 100 ms gives 50, so 99 records, each matching the code of its own
    // index.
    ASSERT_EQ(s.size(), 99);
    for (int r = 0; r < 99; ++r)
        ASSERT_EQ(s[r].data[0], zvdf::eegCodeToNanovolts(zvdffixture::code(0, r))) << r;
}

TEST_F(ZvdfRecordsTest, TruncatedFilesPlayWhatIsCompleteAndStop)
{
    FileReader reader;
    // Record 100 carries the axes; records 101 and 102 are 28 bytes each, so cutting 5 bytes
    // leaves record 102 incomplete and records 0 to 101 whole.
    openRecording(reader, true, 103, 500, false, 5); // the last record is cut
    SignalSpy eeg(&reader, &FileReader::newMultipleEEGData);
    SignalSpy eof(&reader, &FileReader::eofReached);
    SignalSpy played(&reader, &FileReader::latestSampleRead);
    reader.readMilliSecondsBinary(100); // 50
    reader.readMilliSecondsBinary(100); // 50
    reader.readMilliSecondsBinary(100); // 2 complete, then the end
    // The end is reported once over the three reads, after the last two whole records are played.
    EXPECT_EQ(eof.count(), 1);
    // Every complete record is played, and the last position reported is the end's.
    EXPECT_EQ(samplesOf(eeg).size(), 102);
    EXPECT_EQ(samplesOf(eeg).last().data[0], zvdf::eegCodeToNanovolts(zvdffixture::code(0, 101)));
    ASSERT_EQ(played.count(), 3);
    // latestSampleRead comes once per read; the last gives 102, just past the last whole record.
    EXPECT_EQ(played.constLast().at(0).toInt(), 102);

    // A seek of a window longer than the recording shows it up to its last complete
    // record and says where it ended.
    SignalSpy whole(&reader, &FileReader::windowReadStarted);
    SignalSpy reached(&reader, &FileReader::latestSampleRead);
    eeg.clear();
    // A 5 s window is 2500 records, far beyond the 102 present; windowReadStarted comes once and
    // the read stops at record 102.
    reader.setDisplayedTime(5);
    reader.goToSecond(5, 0);
    EXPECT_EQ(whole.count(), 1);
    EXPECT_EQ(samplesOf(eeg).size(), 102);
    ASSERT_EQ(reached.count(), 1);
    EXPECT_EQ(reached.at(0).at(0).toInt(), 102);

    // A file that ends inside its header area: opens, plays nothing, ends cleanly.
    const QByteArray header = zvdffixture::flatHeader("1.2", 8, 100, 500, false, false);
    // The file ends well before the data start of 10240, so it holds no records.
    ASSERT_TRUE(zvdffixture::write(path("short.zvdf"), header + QByteArray(100, '\0')));
    FileReader r2;
    ASSERT_TRUE(r2.startOpening(path("short.zvdf")));
    SignalSpy eof2(&r2, &FileReader::eofReached);
    SignalSpy eeg2(&r2, &FileReader::newMultipleEEGData);
    r2.readMilliSecondsBinary(100);
    r2.goToSecond(10, 0);
    // Both the playback step and the seek report the end, hence two, and neither emits EEG.
    EXPECT_EQ(eof2.count(), 2);
    EXPECT_EQ(eeg2.count(), 0);
}

TEST_F(ZvdfRecordsTest, StimulationFieldsAndThousandSamplesPerSecond)
{
    FileReader reader;
    openRecording(reader, true, 3000, 1000, true);
    EXPECT_TRUE(reader.hasStimulation());
    SignalSpy eeg(&reader, &FileReader::newMultipleEEGData);
    reader.readMilliSecondsBinary(100); // 1 ms apart: 100 records
    QVector<ChannelData> s = samplesOf(eeg);
    ASSERT_EQ(s.size(), 100);
    // At 1000 samples per second record 99 is stamped 99 ms after the start.
    EXPECT_EQ(s[99].timeStamp, qint64(1600000000000 + 99));
    EXPECT_EQ(s[99].data[7], zvdf::eegCodeToNanovolts(zvdffixture::code(7, 99)));
    eeg.clear();
    reader.setDisplayedTime(1);
    reader.goToSecond(2, 0); // seconds 0..2
    s = samplesOf(eeg);
    // 2000 records for seconds 0 to 2; record 1500 is stamped 1500 ms after the start.
    ASSERT_EQ(s.size(), 2000);
    EXPECT_EQ(s[1500].data[2], zvdf::eegCodeToNanovolts(zvdffixture::code(2, 1500)));
    EXPECT_EQ(s[1500].timeStamp, qint64(1600000000000 + 1500));
}
