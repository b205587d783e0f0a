/*
 * Checks the text-recording format helpers end to end. It covers the table of accepted column
 * counts and the playback masks, and parsing of lines whose optional columns are found by counting
 * from the end. It also covers the marker rules, the integer limits, and the round trip from
 * appendEasyLine through parseEasyLine into ChannelData. The nanovolt rewrite of channel fields is
 * tested, and so is takeEasyLine, which turns queued samples, triggers and side values into lines
 * while keeping its state in EasyLineState.
 */
#include "easyformat.h"

#include <gtest/gtest.h>

namespace {

// Builds a main sample with channel i set to base+i and the mask easyPlaybackMask(channels). For
// example, sample(1000, 10) gives channels 10..17.
ChannelData sample(qint64 ts, qint32 base, int channels = 8, bool filler = false)
{
    ChannelData d;
    d.timeStamp = ts;
    d.mask = easyPlaybackMask(channels);
    for (int i = 0; i < channels; ++i)
        d.data[i] = base + i;
    d.isFiller = filler;
    return d;
}

// Side samples (accelerometer or additional) fill only data[0..2] and the timestamp.
ChannelData sideSample(qint64 ts, qint32 x, qint32 y = 0, qint32 z = 0)
{
    ChannelData d;
    d.timeStamp = ts;
    d.data[0] = x;
    d.data[1] = y;
    d.data[2] = z;
    return d;
}

} // namespace

TEST(EasyFormat, ColumnTableHasExactlyTheAcceptedCounts)
{
    struct Row { int columns, channels; bool acc, add, trig; };
    // The columns are channels, then 3 accelerometer columns if present, then 1 additional column,
    // then a trigger and a timestamp. For example, 8+3+1+1+1 = 14. Only 21 (20 channels plus a
    // timestamp) has no trigger column.
    const Row rows[] = {
        {10, 8, false, false, true},  {11, 8, false, true, true},   {13, 8, true, false, true},
        {14, 8, true, true, true},    {21, 20, false, false, false}, {22, 20, false, false, true},
        {23, 20, false, true, true},  {25, 20, true, false, true},  {26, 20, true, true, true},
        {34, 32, false, false, true}, {35, 32, false, true, true},  {37, 32, true, false, true},
        {38, 32, true, true, true},
    };
    int accepted = 0;
    // Scanning 0..59 and counting the valid results shows that no column count outside the table
    // is accepted.
    for (int n = 0; n < 60; ++n) {
        const EasyLayout l = easyLayoutForColumns(n);
        if (l.isValid())
            ++accepted;
    }
    EXPECT_EQ(accepted, 13);
    for (const Row &r : rows) {
        const EasyLayout l = easyLayoutForColumns(r.columns);
        SCOPED_TRACE(r.columns);
        ASSERT_TRUE(l.isValid());
        EXPECT_EQ(l.channels, r.channels);
        EXPECT_EQ(l.hasAccelerometer, r.acc);
        EXPECT_EQ(l.hasAdditional, r.add);
        EXPECT_EQ(l.hasTrigger, r.trig);
        // easyLayoutFor is compared only on trigger rows, because the 21-column form has no writer
        // counterpart in the table.
        if (r.trig) {
            const EasyLayout w = easyLayoutFor(r.channels, r.acc, r.add);
            EXPECT_EQ(w.columns, r.columns);
        }
    }
    EXPECT_FALSE(easyLayoutForColumns(12).isValid());
    EXPECT_FALSE(easyLayoutFor(16, false, false).isValid());
    // The playback mask sets the low `channels` bits. For example, 20 channels give 0xFFFFF.
    EXPECT_EQ(easyPlaybackMask(32), 0xFFFFFFFFu);
    EXPECT_EQ(easyPlaybackMask(20), 0xFFFFFu);
    EXPECT_EQ(easyPlaybackMask(8), 0xFFu);
}

TEST(EasyFormat, ParsesOptionalColumnsFromTheEnd)
{
    // 8 channels, accelerometer and additional: 14 columns.
    const QByteArray line = "1\t-1\t3\t4\t5\t6\t7\t8\t100\t200\t300\t42\t7\t1600000000000\r\n";
    const EasyLine p = parseEasyLine(line, easyLayoutForColumns(14));
    ASSERT_EQ(p.status, EasyLine::Ok);
    EXPECT_EQ(p.fieldCount, 14);
    EXPECT_EQ(p.badFields, 0);
    EXPECT_EQ(p.channels[0], 1);
    EXPECT_EQ(p.channels[1], -1);
    // Channel 1 holds -1, so its bit is cleared: 0xFF & ~0x02 = 0xFD.
    EXPECT_EQ(p.presentMask, 0xFDu);
    EXPECT_EQ(p.accelerometer[0], 100);
    EXPECT_EQ(p.accelerometer[2], 300);
    EXPECT_EQ(p.additional, 42);
    EXPECT_EQ(p.trigger, 7);
    EXPECT_EQ(p.timeStamp, 1600000000000ull);
    EXPECT_TRUE(p.isPlaybackMarker());

    // 13 columns: accelerometer without additional.
    const EasyLine q = parseEasyLine(QByteArray("1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t255\t99\n"),
                                     easyLayoutForColumns(13));
    ASSERT_EQ(q.status, EasyLine::Ok);
    EXPECT_EQ(q.accelerometer[0], 9);
    EXPECT_EQ(q.accelerometer[2], 11);
    EXPECT_EQ(q.additional, 0);
    // Trigger 255 marks a filler line, and per the marker test below 255 is neither a playback nor
    // a seek marker.
    EXPECT_TRUE(q.isFiller());
    EXPECT_FALSE(q.isPlaybackMarker());
    EXPECT_FALSE(q.isSeekMarker());

    // 21 columns: 20 channels and the timestamp, no trigger column.
    QByteArray l21;
    for (int i = 0; i < 20; ++i)
        l21 += QByteArray::number(i * 10) + '\t';
    l21 += "5000";
    // With no trigger column, the trigger reads as 0 and the last field is the timestamp.
    const EasyLine r = parseEasyLine(l21, easyLayoutForColumns(21));
    ASSERT_EQ(r.status, EasyLine::Ok);
    EXPECT_EQ(r.channels[19], 190);
    EXPECT_EQ(r.trigger, 0);
    EXPECT_EQ(r.timeStamp, 5000u);
}

TEST(EasyFormat, MarkerRulesOfPlaybackAndSeekDiffer)
{
    struct Case { qint64 code; bool playback, seek; };
    // Codes 1 and 253 count for both rules, 254, 255 and 0 count for neither, and 300 counts only
    // as a seek marker.
    const Case cases[] = {{0, false, false}, {1, true, true},     {253, true, true},
                          {254, false, false}, {255, false, false}, {300, false, true}};
    for (const Case &c : cases) {
        EasyLine l;
        l.trigger = c.code;
        EXPECT_EQ(l.isPlaybackMarker(), c.playback) << c.code;
        EXPECT_EQ(l.isSeekMarker(), c.seek) << c.code;
    }
}

TEST(EasyFormat, ShortEmptyAndMalformedLinesNeverReadPastTheLine)
{
    const EasyLayout l10 = easyLayoutForColumns(10);
    EXPECT_EQ(parseEasyLine(QByteArray(""), l10).status, EasyLine::Empty);
    // Separators and a line end alone make no field, so the line is Empty rather than Short.
    EXPECT_EQ(parseEasyLine(QByteArray("\t\t\r\n"), l10).status, EasyLine::Empty);

    const EasyLine s = parseEasyLine(QByteArray("1\t2\t3\n"), l10);
    EXPECT_EQ(s.status, EasyLine::Short);
    EXPECT_EQ(s.fieldCount, 3);
    // A Short line leaves the trailing fields at their defaults, so the timestamp stays 0.
    EXPECT_EQ(s.timeStamp, 0u);

    // Extra TABs make no columns.
    const EasyLine t = parseEasyLine(QByteArray("1\t\t2\t3\t4\t5\t6\t7\t8\t0\t\t77\t"), l10);
    ASSERT_EQ(t.status, EasyLine::Ok);
    EXPECT_EQ(t.timeStamp, 77u);

    // Fields that are not numbers read as 0 and are counted.
    const EasyLine m = parseEasyLine(QByteArray("x\t2\t3\t4\t5\t6\t7\t8\t1e3\t99999999999999999999999\n"), l10);
    ASSERT_EQ(m.status, EasyLine::Ok);
    EXPECT_EQ(m.channels[0], 0);
    EXPECT_EQ(m.trigger, 0);
    EXPECT_EQ(m.timeStamp, 0u);
    EXPECT_EQ(m.badFields, 3);

    // A value beyond 32 bits is refused, not wrapped.
    const EasyLine big = parseEasyLine(QByteArray("4294967297\t2\t3\t4\t5\t6\t7\t8\t0\t1\n"), l10);
    EXPECT_EQ(big.channels[0], 0);
    EXPECT_EQ(big.badFields, 1);

    // The parser looks only at the bytes it is given: a buffer cut mid-line.
    const QByteArray whole = "1\t2\t3\t4\t5\t6\t7\t8\t0\t123456";
    // The first 17 bytes end after the "0", giving 9 fields, which is Short. At 19 bytes "\t1"
    // adds a tenth field, so the timestamp is 1 and not 123456.
    EXPECT_EQ(parseEasyLine(whole.constData(), 17, l10).status, EasyLine::Short);
    const EasyLine cut = parseEasyLine(whole.constData(), 19, l10);
    ASSERT_EQ(cut.status, EasyLine::Ok);
    EXPECT_EQ(cut.timeStamp, 1u);
}

TEST(EasyFormat, IntegerParsingEdges)
{
    bool ok = false;
    // The signed range is asymmetric: the minimum with its sign is accepted, while its magnitude
    // without a sign is one above the maximum and is refused.
    EXPECT_EQ(parseEasyInteger("-9223372036854775808", 20, &ok), std::numeric_limits<qint64>::min());
    EXPECT_TRUE(ok);
    EXPECT_EQ(parseEasyInteger("9223372036854775808", 19, &ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(parseEasyInteger("-", 1, &ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(parseEasyUnsigned("18446744073709551615", 20, &ok), std::numeric_limits<quint64>::max());
    EXPECT_TRUE(ok);
    EXPECT_EQ(parseEasyUnsigned("18446744073709551616", 20, &ok), 0u);
    EXPECT_FALSE(ok);
    // A sign is refused by the unsigned parser, just as a lone "-" is refused by the signed one.
    EXPECT_EQ(parseEasyUnsigned("-5", 2, &ok), 0u);
    EXPECT_FALSE(ok);
}

TEST(EasyFormat, AppendedLineRoundTripsThroughTheParser)
{
    qint32 values[32];
    for (int i = 0; i < 32; ++i)
        values[i] = (i - 16) * 123457;
    const qint32 acc[3] = {-5, 0, 2147483647};
    const qint32 add = -2147483647 - 1;
    QByteArray line;
    // The mask 0xFFFFFFF7 clears bit 3, so channel 3 goes out as -1. The extreme accelerometer and
    // additional values test the full qint32 range.
    appendEasyLine(line, values, 32, 0xFFFFFFF7u, acc, &add, 300, 1700000000123ull);
    EXPECT_TRUE(line.endsWith("\t300\t1700000000123\n"));
    EXPECT_FALSE(line.contains('\r'));
    // 38 columns means 32 channels, accelerometer, additional, trigger and timestamp.
    const EasyLine p = parseEasyLine(line, easyLayoutForColumns(38));
    ASSERT_EQ(p.status, EasyLine::Ok);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(p.channels[i], i == 3 ? -1 : values[i]) << i;
    EXPECT_EQ(p.accelerometer[0], -5);
    EXPECT_EQ(p.accelerometer[2], 2147483647);
    EXPECT_EQ(p.additional, add);
    EXPECT_EQ(p.trigger, 300);
    EXPECT_EQ(p.timeStamp, 1700000000123ull);

    const ChannelData d = easyLineToChannelData(p, 32);
    // The ChannelData mask is full even though channel 3 carries -1 in its data.
    EXPECT_EQ(d.mask, 0xFFFFFFFFu);
    EXPECT_EQ(d.data[3], -1);
    EXPECT_EQ(d.timeStamp, 1700000000123ll);
    // Trigger 300 is not the filler code, so the sample is not a filler.
    EXPECT_FALSE(d.isFiller);
}

// A line of a microvolt recording taken to nanovolts: only its channel fields change;
// the absent mark, a field that is no number, the separators and everything after the
// channels (accelerometer, trigger, timestamp, a line without a trigger column) stay.
TEST(EasyFormat, MicrovoltLineInNanovoltsChangesOnlyItsChannelValues)
{
    struct Case
    {
        QByteArray line;
        int channels;
        QByteArray nanovolts;
    };
    // 2147484*1000 exceeds the qint32 range and is clamped to 2147483647 or -2147483648. Only an
    // exact "-1" is kept, while "-2" becomes -2000 and "+7" loses its sign. A bare '\r' is kept,
    // and every output line gets '\n'.
    const Case cases[] = {
        {"1\t-1\t-2\t0\t2147484\t-2147484\tx\t+7\t5\t6\t-7\t3\t1700000000002", 8,
         "1000\t-1\t-2000\t0\t2147483647\t-2147483648\tx\t7000\t5\t6\t-7\t3\t1700000000002\n"},
        {"\t4\t\t5\t6\t7\t8\t9\t10\t11\t0\t12\r", 8, "\t4000\t\t5000\t6000\t7000\t8000\t9000\t10000\t11000\t0\t12\r\n"},
        {"1\t2\t3", 8, "1000\t2000\t3000\n"},
        {"", 8, "\n"},
    };
    for (const Case &c : cases) {
        QByteArray out;
        appendEasyLineInNanovolts(out, c.line.constData(), c.line.size(), c.channels, 1000);
        EXPECT_EQ(out, c.nanovolts) << c.line.constData();
    }
    // Twenty channels without a trigger column: the timestamp stays the last field.
    QByteArray twenty;
    for (int i = 0; i < 20; ++i)
        twenty += QByteArray::number(i - 10) + '\t';
    twenty += "1700000000000";
    QByteArray out;
    appendEasyLineInNanovolts(out, twenty.constData(), twenty.size(), 20, 1000);
    const EasyLine p = parseEasyLine(out, easyLayoutForColumns(21));
    ASSERT_EQ(p.status, EasyLine::Ok);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(p.channels[i], i == 9 ? -1 : (i - 10) * 1000) << i;
    EXPECT_EQ(p.timeStamp, 1700000000000ull);

    EXPECT_EQ(easyNanovoltsPerUnit(QStringLiteral("uV")), 1000);
    // Only the exact text "uV" scales. Other case, a trailing space or an empty unit all give a
    // factor of 1.
    for (const char *units : {"nV", "", "UV", "uV "})
        EXPECT_EQ(easyNanovoltsPerUnit(QString::fromLatin1(units)), 1) << units;
}

TEST(EasyFormat, LineMakerClearedMaskBitWritesMinusOne)
{
    QList<ChannelData> q{sample(1000, 10)};
    q[0].mask &= ~(1u << 3);
    QList<Trigger> trig;
    QList<ChannelData> acc, add;
    EasyLineState st;
    // With no side flags set and no side values queued, the line has only channels, trigger 0 and
    // the timestamp. The sample is taken off the queue.
    EXPECT_EQ(takeEasyLine(q, trig, acc, add, st), QByteArray("10\t11\t12\t-1\t14\t15\t16\t17\t0\t1000\n"));
    EXPECT_TRUE(q.isEmpty());
    // An empty sample queue yields an empty line.
    EXPECT_TRUE(takeEasyLine(q, trig, acc, add, st).isEmpty());
}

TEST(EasyFormat, LineMakerHoldsSideValuesAndSpreadsTriggers)
{
    QList<ChannelData> q{sample(1000, 0), sample(1002, 0), sample(1004, 0, 8, true),
                         sample(1006, 0, 8, true), sample(1008, 0)};
    for (ChannelData &d : q)
        for (int i = 0; i < 8; ++i)
            d.data[i] = 1;
    // Triggers due together: higher code first (the writer keeps them in that order).
    QList<Trigger> trig{Trigger(9, 1004), Trigger(4, 1004)};
    QList<ChannelData> acc{sideSample(1002, 7, 8, 9), sideSample(1003, 70, 80, 90)};
    QList<ChannelData> add;
    EasyLineState st;
    // The accelerometer columns are written from the first line, as zeros, until a side value
    // becomes due.
    st.recordingAccelerometer = true;

    QList<QByteArray> lines;
    while (!q.isEmpty())
        lines << takeEasyLine(q, trig, acc, add, st);
    const QByteArray ones = "1\t1\t1\t1\t1\t1\t1\t1\t";
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], ones + "0\t0\t0\t0\t1000\n");       // nothing held yet: 13 columns of zeros
    EXPECT_EQ(lines[1], ones + "7\t8\t9\t0\t1002\n");
    // The value from 1003 is the latest one due by 1004 and is then held. A filler that carries a
    // trigger takes its code instead of 255.
    EXPECT_EQ(lines[2], ones + "70\t80\t90\t9\t1004\n");    // filler with a due trigger: the code
    EXPECT_EQ(lines[3], ones + "70\t80\t90\t4\t1006\n");    // second trigger lands one line later
    EXPECT_EQ(lines[4], ones + "70\t80\t90\t0\t1008\n");
    // Fillers that carried a trigger code are not counted as filler samples.
    EXPECT_EQ(st.fillerSamples, 0);

    // A plain filler sample gets 255 and is counted.
    QList<ChannelData> f{sample(2000, 0, 8, true)};
    const QByteArray fl = takeEasyLine(f, trig, acc, add, st);
    EXPECT_TRUE(fl.endsWith("\t255\t2000\n"));
    EXPECT_EQ(st.fillerSamples, 1);
    EXPECT_EQ(parseEasyLine(fl, easyLayoutForColumns(13)).isFiller(), true);
}

TEST(EasyFormat, LineMakerAdditionalColumnAndDueValueWithFlagClear)
{
    EasyLineState st;
    st.recordingAdditional = true;
    // The additional value at 11 is not yet due for the sample at 10, which writes 0, and it
    // appears on the line for 12.
    QList<ChannelData> q{sample(10, 0), sample(12, 0)};
    QList<Trigger> trig;
    QList<ChannelData> acc, add{sideSample(11, 55)};
    const QByteArray a = takeEasyLine(q, trig, acc, add, st);
    const QByteArray b = takeEasyLine(q, trig, acc, add, st);
    EXPECT_TRUE(a.endsWith("\t7\t0\t0\t10\n")) << a.constData();
    EXPECT_TRUE(b.endsWith("\t7\t55\t0\t12\n")) << b.constData();
    EXPECT_EQ(parseEasyLine(b, easyLayoutForColumns(11)).additional, 55);

    // Flag clear, but a due value is written all the same.
    EasyLineState plain;
    QList<ChannelData> q2{sample(10, 0)};
    // This accelerometer value is due at the sample's own timestamp, so it is written even though
    // recordingAccelerometer is clear.
    QList<ChannelData> acc2{sideSample(10, 1, 2, 3)};
    const QByteArray c = takeEasyLine(q2, trig, acc2, add, plain);
    EXPECT_TRUE(c.endsWith("\t1\t2\t3\t0\t10\n")) << c.constData();
}
