/*
 * Tests the stimfile helpers. channelField turns a raw channel value into its text field, or -1
 * when the channel's mask bit is clear. line joins all channel fields and the timestamp with tabs.
 * ninthFieldTimeStamp reads the timestamp back, accepting CRLF endings and returning 0 for short
 * lines.
 */
#include "stimfile.h"

#include <gtest/gtest.h>

TEST(StimFile, ChannelFieldsFromRawValues)
{
    struct Case { quint16 raw; bool present; qint32 field; };
    const Case cases[] = {
        {32768, true, 2000},  {32769, true, -1999}, {16384, true, 1000}, {65535, true, 0},
        {0, true, 0},         {32767, true, 1999},  {65519, true, -1},   {65504, true, -1},
        {65503, true, -2},    {1000, false, -1},
    };
    for (const Case &c : cases) {
        ChannelData s;
        s.data[3] = c.raw;
        // 0xFFFFFFF7 sets every bit except bit 3, so the absent case turns on channel 3's own bit
        // alone.
        s.mask = c.present ? (1u << 3) : 0xFFFFFFF7u;
        EXPECT_EQ(stimfile::channelField(s, 3), c.field) << "raw " << c.raw;
    }
}

TEST(StimFile, LineLayoutAndNinthField)
{
    ChannelData s;
    s.mask = 0xFF;
    s.data[0] = 32768;
    s.timeStamp = 1000;
    const QByteArray line = stimfile::line(s, 8);
    // Channel 0's raw value 32768 becomes 2000, and the seven zero channels become 0, followed by
    // the timestamp and '\n'.
    EXPECT_EQ(line, QByteArray("2000\t0\t0\t0\t0\t0\t0\t0\t1000\n"));
    EXPECT_EQ(stimfile::ninthFieldTimeStamp(line.constData(), line.size()), 1000u);

    // 20 channels, channel 19 absent: the last channel field is followed by a TAB too.
    ChannelData t;
    // 0x7FFFF sets bits 0 through 18, so channel 19 is written as -1 and there is one tab after
    // each of the 20 channel fields.
    t.mask = 0x7FFFF;
    t.timeStamp = 1700000000123;
    const QByteArray twenty = stimfile::line(t, 20);
    EXPECT_TRUE(twenty.endsWith("\t-1\t1700000000123\n"));
    EXPECT_EQ(twenty.count('\t'), 20);

    const QByteArray crlf("1\t2\t3\t4\t5\t6\t7\t8\t99\r\n");
    EXPECT_EQ(stimfile::ninthFieldTimeStamp(crlf.constData(), crlf.size()), 99u);
    const QByteArray shortLine("1\t2\t3\n");
    // A line with fewer than nine fields yields 0 rather than a partial value.
    EXPECT_EQ(stimfile::ninthFieldTimeStamp(shortLine.constData(), shortLine.size()), 0u);
}
