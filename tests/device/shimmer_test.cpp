// Shimmer stream and framed packet parsers, the legacy sensor parser and the record.
#include "legacysensorparser.h"
#include "logcapture.h"
#include "shimmerframedprotocol.h"
#include "shimmerstreamprotocol.h"
#include "testutil.h"

#include <gtest/gtest.h>

namespace {
// Feeds the bytes one at a time and returns the index of each byte on which the parser reported a
// finished sample, so a test checks both how many samples completed and where each ended.
template <typename Parser>
std::vector<int> feed(Parser &p, const QByteArray &bytes)
{
    std::vector<int> done;
    for (int i = 0; i < bytes.size(); ++i)
        if (p.processByte(quint8(bytes[i])))
            done.push_back(i);
    return done;
}
} // namespace

TEST(ShimmerStreamProtocol, PacketsSkipFirstAndGsrInOhms)
{
    ShimmerStreamProtocol p;
    // Five bytes per packet: the assertions read bytes 1-2 little-endian as time stamp 0x2710 =
    // 10000, and bytes 3-4 as 0x0FA0 = 4000 on range 0, which the table maps to 8309 ohms.
    const QByteArray packet("\x00\x10\x27\xA0\x0F", 5);
    EXPECT_TRUE(feed(p, QByteArray("\x55\x66", 2) + packet).empty()); // junk skipped, first packet dropped
    EXPECT_EQ(p.getSample().timeStamp(), 10000);
    EXPECT_EQ(p.getSample().gsrRange(), 0);
    EXPECT_EQ(p.getSample().gsr(), 8309u);
    // Past the first packet, each later one is reported on its last byte, index 4.
    EXPECT_EQ(feed(p, packet), std::vector<int>{4});
    // A 0x00 inside a packet is data.
    EXPECT_EQ(feed(p, QByteArray("\x00\x00\x00\x00\xC0", 5)), std::vector<int>{4});
    EXPECT_EQ(p.getSample().timeStamp(), 0);
    // 0xC0 in the top byte of the GSR field gives range 3 with raw value 0.
    EXPECT_EQ(p.getSample().gsrRange(), 3);
    EXPECT_EQ(p.getSample().gsr(), 90000000u); // range 3, raw 0: negative, capped
    p.reset();
    // A reset makes the next packet count as the first again, so it is not reported.
    EXPECT_TRUE(feed(p, packet).empty());

    // Raw 685 and raw 0 on range 0 both land on the 90000000 cap.
    const struct
    {
        int range, raw;
        quint32 ohms;
    } table[] = {
        {0, 4000, 8309}, {3, 16383, 143404}, {0, 685, 90000000}, {0, 0, 90000000}, {1, 1000, 790951},
    };
    for (const auto &t : table)
        EXPECT_EQ(ShimmerStreamProtocol::gsrToOhms(t.range, t.raw), t.ohms) << t.range << " " << t.raw;

    EXPECT_TRUE(testutil::bytesEqual(ShimmerStreamProtocol::startStreamingCommand(), QByteArray("\x07", 1)));
    EXPECT_TRUE(testutil::bytesEqual(ShimmerStreamProtocol::stopStreamingCommand(), QByteArray("\x20", 1)));
    EXPECT_TRUE(testutil::bytesEqual(ShimmerStreamProtocol::samplingRateCommand(), QByteArray("\x05\x80\x0C", 3)));
    EXPECT_TRUE(testutil::bytesEqual(ShimmerStreamProtocol::sensorsCommand(), QByteArray("\x08\x04\x00\x00", 4)));
    EXPECT_TRUE(testutil::bytesEqual(ShimmerStreamProtocol::gsrRangeCommand(), QByteArray("\x21\x04", 2)));
    EXPECT_TRUE(ShimmerStreamProtocol::emptyCommand().isEmpty());
}

TEST(ShimmerFramedProtocol, FramesLengthAndEndChecks)
{
    ShimmerFramedProtocol p;
    // Seven header bytes (0xC0, sensor id, data type, sequence number, little-endian time stamp
    // 0x1234, length 12), seven two-byte values and the 0xC1 end byte: 22 in all.
    QByteArray frame("\xC0\x01\x02\x03\x34\x12\x0C", 7);
    for (int v = 1; v <= 7; ++v)
        frame.append(char(v)).append(char(0x10 * v));
    frame.append(char(0xC1));
    ASSERT_EQ(frame.size(), 22);
    EXPECT_TRUE(feed(p, frame).empty()); // the first frame after a reset is not reported
    EXPECT_EQ(feed(p, frame), std::vector<int>{21});
    const ShimmerSample &s = p.getSample();
    EXPECT_EQ(s.sensorID(), 1);
    EXPECT_EQ(s.dataType(), 2);
    EXPECT_EQ(s.seqNumber(), 3);
    EXPECT_EQ(s.timeStamp(), 0x1234);
    EXPECT_EQ(s.dataLength(), 12);
    EXPECT_EQ(s.x(), 0x1001);
    EXPECT_EQ(s.z(), 0x3003);
    EXPECT_EQ(s.ecg3(), 0x5005);
    EXPECT_EQ(s.battery(), 0x6006);
    EXPECT_EQ(s.crc(), 0x7007);
    EXPECT_EQ(p.tracePosition(), 0);

    LogCapture log;
    QByteArray wrongLength = frame;
    // With length 11 the frame is rejected and logged; the good frame right after is reported, so
    // the parser has found its way back.
    wrongLength[6] = 11;
    EXPECT_TRUE(feed(p, wrongLength).empty());
    EXPECT_TRUE(log.contains(QStringLiteral("wrong length 11")));
    EXPECT_EQ(feed(p, frame), std::vector<int>{21});

    QByteArray wrongEnd = frame;
    wrongEnd[21] = char(0xC2);
    log.clear();
    EXPECT_TRUE(feed(p, wrongEnd).empty());
    ASSERT_TRUE(log.contains(QStringLiteral("Frame with errors")));
    // The error line lists the frame bytes in decimal: 192 1 2 3 52 18 12 is the header C0 01 02
    // 03 34 12 0C, and 194 is the altered end byte 0xC2.
    EXPECT_TRUE(log.lines().last().contains(QStringLiteral(" 192 1 2 3 52 18 12 ")));
    EXPECT_TRUE(log.lines().last().contains(QStringLiteral(" 194")));
    EXPECT_EQ(p.tracePosition(), 0);
    EXPECT_EQ(feed(p, frame), std::vector<int>{21});
}

TEST(LegacySensorParser, PacketsCommandsAndTrace)
{
    LegacySensorParser p;
    // Time stamp 0x5678 from bytes 1-2, then the values 1 and 2 from bytes 3-4 and 5-6, all
    // little-endian; the first packet after the junk byte is not reported.
    const QByteArray packet("\x00\x78\x56\x01\x00\x02\x00", 7);
    EXPECT_TRUE(feed(p, QByteArray("\x55", 1) + packet).empty());
    EXPECT_EQ(p.getSample().timeStamp(), 0x5678);
    EXPECT_EQ(p.getSample().ecg2(), 1);
    EXPECT_EQ(p.getSample().ecg3(), 2);
    EXPECT_EQ(feed(p, packet), std::vector<int>{6});

    // 200 bytes without a packet end bring the trace position back to 0.
    LegacySensorParser q;
    EXPECT_TRUE(feed(q, QByteArray(200, char(0x55))).empty());
    EXPECT_EQ(q.tracePosition(), 0);

    EXPECT_TRUE(testutil::bytesEqual(LegacySensorParser::startStreamingCommand(), QByteArray("\x07", 1)));
    EXPECT_TRUE(testutil::bytesEqual(LegacySensorParser::stopStreamingCommand(), QByteArray("\x20", 1)));
    EXPECT_TRUE(testutil::bytesEqual(LegacySensorParser::samplingRateCommand(), QByteArray("\x05\x14", 2)));
    EXPECT_TRUE(testutil::bytesEqual(LegacySensorParser::sensorsCommand(), QByteArray("\x08\x10\x00", 3)));
    EXPECT_TRUE(testutil::bytesEqual(LegacySensorParser::command34(), QByteArray("\x34\x01", 2)));
}

TEST(ShimmerSample, ResetEqualityAndText)
{
    ShimmerSample a;
    // The fields appear in alphabetical order, and gsr and its range are left out.
    EXPECT_EQ(a.toString(), QStringLiteral("battery: 0\ncrc: 0\ndataLength:0\ndataType:0\necg2:0\necg3:0\n"
                                           "sensorID:0\nseqNumber:0\ntimeStamp:0\nx:0\ny:0\nz:0\n"));
    ShimmerSample b;
    b.setGsr(5);
    b.setGsrRange(2);
    EXPECT_TRUE(a == b); // gsr and range are not compared
    b.setCrc(1);
    EXPECT_FALSE(a == b);
    b.reset();
    EXPECT_TRUE(a == b);
    EXPECT_EQ(b.gsr(), 5u); // reset keeps gsr and its range
    EXPECT_EQ(b.gsrRange(), 2);
}
