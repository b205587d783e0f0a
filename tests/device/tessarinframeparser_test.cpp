// Device-to-host frames through the byte parser: the documented examples, the
// mended faults and the spike filter of old firmware.
#include "devicetestutil.h"
#include "logcapture.h"
#include "tessarinprotocol.h"

#include <gtest/gtest.h>

#include <cmath>

using devicesim::DeviceFrame;
using devicesim::DeviceFrameEncoder;
using devicetest::deviceFrame;
using devicetest::toBytes;

namespace {

// Feeds the bytes and returns the positions (0-based) at which parseByte said true.
std::vector<int> feed(TessarinProtocol &p, const QByteArray &bytes)
{
    std::vector<int> good;
    for (int i = 0; i < bytes.size(); ++i)
        for (bool done = p.parseByte(uchar(bytes[i])); done; done = p.parsePending())
            good.push_back(i);
    return good;
}

bool parsesOnLastByte(TessarinProtocol &p, const QByteArray &bytes)
{
    const std::vector<int> good = feed(p, bytes);
    return good.size() == 1 && good[0] == bytes.size() - 1;
}

} // namespace

TEST(TessarinFrameParser, EmptyFrameTogglesAndLengthErrorsResynchronise)
{
    TessarinProtocol p;
    const QByteArray f80 = deviceFrame({10, 0x80, 0x00});
    EXPECT_TRUE(parsesOnLastByte(p, f80));
    EXPECT_TRUE(p.data()->isCommandToggled()); // previous bit starts at 0
    EXPECT_TRUE(parsesOnLastByte(p, f80));
    EXPECT_FALSE(p.data()->isCommandToggled());
    EXPECT_TRUE(parsesOnLastByte(p, deviceFrame({10, 0x00, 0x00})));
    EXPECT_TRUE(p.data()->isCommandToggled());

    LogCapture log;
    EXPECT_TRUE(feed(p, deviceFrame({11, 0x00, 0x00})).empty());
    EXPECT_TRUE(log.contains(QStringLiteral("Frame with errors: byte 10 nBytes 10 _dataLength 11 _state 0")));
    EXPECT_TRUE(parsesOnLastByte(p, f80));
    EXPECT_TRUE(p.data()->isCommandToggled());

    // A wrong trailer is a frame error too.
    EXPECT_TRUE(feed(p, QByteArray("SOF\x0a\x80\x00" "EOFX", 10)).empty());
    EXPECT_TRUE(parsesOnLastByte(p, f80));
}

TEST(TessarinFrameParser, DamagedFrameNeitherFakesNorSwallowsAnAcknowledge)
{
    TessarinProtocol p;
    LogCapture log;
    EXPECT_TRUE(parsesOnLastByte(p, deviceFrame({10, 0x80, 0x00})));
    // A damaged frame whose status lost bit 7 must not count as a toggle of its own...
    EXPECT_TRUE(feed(p, deviceFrame({11, 0x00, 0x00})).empty());
    // ...so the next good frame with bit 7 still set is no acknowledge.
    EXPECT_TRUE(parsesOnLastByte(p, deviceFrame({10, 0x80, 0x00})));
    EXPECT_FALSE(p.data()->isCommandToggled());
}

TEST(TessarinFrameParser, TwoByteLengthIsStickyUntilReset)
{
    TessarinProtocol p;
    LogCapture log;
    EXPECT_TRUE(parsesOnLastByte(p, deviceFrame({0, 11, 0x00, 0x00})));
    EXPECT_TRUE(p.isTwoByteLength());
    EXPECT_EQ(log.count(QStringLiteral("Length field is 2 bytes")), 1);
    // Still two bytes: a high byte of 0 no longer switches anything, it is read as such.
    EXPECT_TRUE(parsesOnLastByte(p, deviceFrame({0, 11, 0x80, 0x00})));
    EXPECT_EQ(log.count(QStringLiteral("Length field is 2 bytes")), 1);
    EXPECT_TRUE(feed(p, deviceFrame({10, 0x00, 0x00})).empty());
    p.reset();
    EXPECT_FALSE(p.isTwoByteLength());
    EXPECT_TRUE(parsesOnLastByte(p, deviceFrame({10, 0x00, 0x00})));
}

TEST(TessarinFrameParser, IdleFrameThatLostItsLengthByteDoesNotSwitchTheLengthMode)
{
    // An idle status frame whose length byte was lost on the link: "SOF", status 0,
    // content 0, "EOF\n". Its zero reads like the high byte of a two-byte length.
    const QByteArray damaged = QByteArray::fromHex("534F46000045 4F460A");
    for (bool immediate : {true, false}) {
        SCOPED_TRACE(immediate ? "next frame right behind" : "junk between");
        TessarinProtocol p;
        LogCapture log;
        DeviceFrameEncoder encoder;
        auto eegFrame = [&encoder](uint32_t stamp) {
            DeviceFrame f;
            f.status = 0x20;
            f.hasEEGData = true;
            f.eegMask = 0xFF;
            f.eegSamples.resize(1);
            for (int c = 0; c < 8; ++c)
                f.eegSamples[0][size_t(c)] = stamp * 8 + uint32_t(c);
            f.eegStamp = stamp;
            return toBytes(encoder.encode(f));
        };
        QByteArray stream;
        for (uint32_t k = 0; k < 5; ++k)
            stream += eegFrame(k);
        stream += damaged;
        if (!immediate)
            stream += "xy";
        for (uint32_t k = 5; k < 10; ++k)
            stream += eegFrame(k);

        std::vector<uint32_t> stamps;
        for (char c : stream)
            for (bool done = p.parseByte(uchar(c)); done; done = p.parsePending()) {
                ASSERT_TRUE(p.data()->isEEGDataPresent());
                EXPECT_EQ(p.data()->eegDataSample2()->at(0).data[7], int(p.data()->eegStamp() * 8 + 7));
                stamps.push_back(p.data()->eegStamp());
            }
        EXPECT_EQ(stamps, (std::vector<uint32_t> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        EXPECT_FALSE(p.isTwoByteLength());
        EXPECT_EQ(log.count(QStringLiteral("Frame with errors: byte")), 1);
    }
}

TEST(TessarinFrameParser, TwoByteLengthHoldsOnlyAfterAGoodFrame)
{
    TessarinProtocol p;
    LogCapture log;
    // A zero length byte whose frame then fails: one-byte lengths stay.
    EXPECT_TRUE(feed(p, deviceFrame({0, 12, 0x00, 0x00})).empty());
    EXPECT_FALSE(p.isTwoByteLength());
    EXPECT_TRUE(parsesOnLastByte(p, deviceFrame({10, 0x80, 0x00})));
    // A zero length byte whose frame ends well: two-byte lengths from then on, even
    // after a damaged two-byte frame.
    EXPECT_TRUE(parsesOnLastByte(p, deviceFrame({0, 11, 0x00, 0x00})));
    EXPECT_TRUE(p.isTwoByteLength());
    EXPECT_TRUE(feed(p, deviceFrame({0, 12, 0x80, 0x00})).empty());
    EXPECT_TRUE(p.isTwoByteLength());
    EXPECT_TRUE(parsesOnLastByte(p, deviceFrame({0, 11, 0x80, 0x00})));
    EXPECT_TRUE(feed(p, deviceFrame({10, 0x00, 0x00})).empty());
}

TEST(TessarinFrameParser, JunkBeforeStartMarkerIsCountedAndSkipped)
{
    TessarinProtocol p;
    LogCapture log;
    QByteArray bytes("abcde");
    bytes.append(deviceFrame({10, 0xA5, 0x00}));
    const std::vector<int> good = feed(p, bytes);
    ASSERT_EQ(good.size(), 1u);
    EXPECT_EQ(good[0], bytes.size() - 1);
    EXPECT_TRUE(log.contains(QStringLiteral("SOF not found in first byte, but in byte 8")));
    EXPECT_EQ(p.data()->deviceStatus(), 4);
    EXPECT_EQ(p.data()->deviceError(), 5);
}

TEST(TessarinFrameParser, ChannelWordExamples)
{
    TessarinProtocol p;
    // Channels 0 and 1, one-byte stamp (firmware below 800).
    QByteArray f = deviceFrame({3 + 1 + 2 + 4 + 6 + 1 + 4, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFC, 0x12, 0x34, 0x56, 0xFF,
                                0xFF, 0xFF, 0x77});
    EXPECT_TRUE(parsesOnLastByte(p, f));
    const ChannelData &s = p.data()->eegDataSample2()->at(0);
    EXPECT_EQ(s.mask, 0x3u);
    EXPECT_EQ(s.data[0], 0x123456);
    EXPECT_EQ(s.data[1], 0xFFFFFF); // unsigned: sign extension belongs to the consumer
    EXPECT_EQ(p.data()->eegStamp(), 0x77);

    // An all-ones word means no channel: the section stops right after the word.
    LogCapture log;
    f = deviceFrame({3 + 1 + 2 + 4 + 4, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_TRUE(parsesOnLastByte(p, f));
    EXPECT_TRUE(log.contains(QStringLiteral("_processEEGChannelInfo Error")));
}

TEST(TessarinFrameParser, CompressionTwoPairsFollowChannelNumbers)
{
    TessarinProtocol p;
    p.setMultisampleMode(1);
    p.setCompression(2);
    // Mask 0b0111, two samples: 9 bytes of 24-bit values, then two 3-byte pairs.
    const QByteArray f = deviceFrame({3 + 1 + 2 + 1 + 4 + 9 + 6 + 1 + 4, 0x00, 0x02, 2, 0xFF, 0xFF, 0xFF, 0xF8,
                                      0, 0, 1, 0, 0, 2, 0, 0, 3,          // 1, 2, 3
                                      0xAB, 0xC1, 0x23, 0x7F, 0xF8, 0x00, // (0xABC, 0x123), (0x7FF, 0x800)
                                      0x09});
    EXPECT_TRUE(parsesOnLastByte(p, f));
    const QVector<ChannelData> &s = *p.data()->eegDataSample2();
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[0].data[0], 1);
    EXPECT_EQ(s[0].data[2], 3);
    EXPECT_EQ(s[1].data[0], 0xABC);
    EXPECT_EQ(s[1].data[1], 0x123);
    EXPECT_EQ(s[1].data[2], 0x7FF);
    EXPECT_EQ(s[1].data[3], 0x800); // the pair partner, outside the mask
    EXPECT_TRUE(s[1].isOverflow[2]);
    EXPECT_TRUE(s[1].isOverflow[3]);
    EXPECT_EQ(p.data()->eegStamp(), 9);
}

TEST(TessarinFrameParser, ChannelThirtyOnePairPaddingDoesNotOverwriteIt)
{
    TessarinProtocol p;
    p.setMultisampleMode(1);
    p.setCompression(2);
    // Only channel 31: the second sample is one pair whose partner is padding.
    const QByteArray f = deviceFrame({3 + 1 + 2 + 1 + 4 + 3 + 3 + 1 + 4, 0x00, 0x02, 2, 0x7F, 0xFF, 0xFF, 0xFF,
                                      0, 0, 5, 0x12, 0x3F, 0xFF, 0x01});
    EXPECT_TRUE(parsesOnLastByte(p, f));
    EXPECT_EQ(p.data()->eegDataSample2()->at(1).data[31], 0x123);
}

TEST(TessarinFrameParser, FirmwareBatteryAccelerometerAndStampWidth)
{
    TessarinProtocol p;
    p.setFirmwareVersion(799);
    QByteArray oneByteStamp = deviceFrame({3 + 1 + 2 + 4 + 3 + 1 + 4, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFE, 1, 2, 3, 0x42});
    EXPECT_TRUE(parsesOnLastByte(p, oneByteStamp));
    EXPECT_EQ(p.data()->eegStamp(), 0x42);
    p.setFirmwareVersion(800);
    QByteArray fourByteStamp =
        deviceFrame({3 + 1 + 2 + 4 + 3 + 4 + 4, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFE, 1, 2, 3, 0x01, 0x02, 0x03, 0x04});
    EXPECT_TRUE(parsesOnLastByte(p, fourByteStamp));
    EXPECT_EQ(p.data()->eegStamp(), 0x01020304);

    // Content bits 7 and 1: the EEG section is read before the firmware word.
    p.setFirmwareVersion(0);
    const QByteArray f = deviceFrame({3 + 1 + 2 + 4 + 3 + 1 + 2 + 8 + 4, 0x00, 0x82, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 7, 5,
                                      0x84, 0xDA, 0, 0, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_TRUE(parsesOnLastByte(p, f));
    EXPECT_EQ(p.data()->eegDataSample2()->at(0).data[0], 7);
    EXPECT_EQ(p.data()->firmwareVersion(), 1242);
    EXPECT_EQ(p.data()->is1000SPS(), 1);
    EXPECT_EQ(p.data()->deviceClockStamp1(), 256u);
    EXPECT_EQ(p.data()->deviceClockStamp2(), 0xFFFFFFFFu);

    const QByteArray g = deviceFrame({3 + 1 + 2 + 4 + 6 + 4, 0x00, 0x60, 0x11, 0x22, 0x33, 0x44, 0xFF, 0xFF, 0x00, 0x07,
                                      0x80, 0x00});
    EXPECT_TRUE(parsesOnLastByte(p, g));
    EXPECT_EQ(quint32(p.data()->battery()), 0x22334411u);
    EXPECT_EQ(p.data()->accelerometer()->data[0], -29);
    EXPECT_EQ(p.data()->accelerometer()->data[1], 264);
    EXPECT_EQ(p.data()->accelerometer()->data[2], qint32(std::trunc(std::trunc(-32768 * 3.9) * 9.80665)));
}

TEST(TessarinFrameParser, ImpossibleSectionsAreFrameErrorsNotStrayReads)
{
    const struct
    {
        const char *name;
        int multisample;
        QByteArray bad;
    } cases[] = {
        {"multi-sample count 0", 1, deviceFrame({3 + 1 + 2 + 1 + 4 + 4, 0x00, 0x02, 0, 0xFF, 0xFF, 0xFF, 0xFE})},
        {"EEG registers 120+9", 0, deviceFrame({3 + 1 + 2 + 2 + 9 + 4, 0x00, 0x01, 120, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {"EEG registers start 200", 0, deviceFrame({3 + 1 + 2 + 2 + 1 + 4, 0x00, 0x01, 200, 1, 1})},
        {"stimulation registers 250+10", 0,
         deviceFrame({3 + 1 + 2 + 2 + 10 + 4, 0x00, 0x04, 250, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
    };
    for (const auto &c : cases) {
        TessarinProtocol p;
        p.setMultisampleMode(c.multisample);
        LogCapture log;
        EXPECT_TRUE(feed(p, c.bad).empty()) << c.name;
        EXPECT_TRUE(log.contains(QStringLiteral("Frame with errors"))) << c.name;
        // The next good frame decodes.
        EXPECT_TRUE(parsesOnLastByte(p, deviceFrame({10, 0x80, 0x00}))) << c.name;
    }

    // Blocks that end exactly at the end of their bank are fine.
    TessarinProtocol p;
    QByteArray f = deviceFrame({3 + 1 + 2 + 2 + 2 + 2 + 1 + 4, 0x00, 0x05, 126, 2, 0xAA, 0xBB, 255, 1, 0xCC});
    EXPECT_TRUE(parsesOnLastByte(p, f));
    EXPECT_EQ(p.data()->eegReg()[127], 0xBB);
    EXPECT_EQ(p.data()->stimReg()[255], 0xCC);
    EXPECT_EQ(p.data()->stimStartAddress(), 255);
}

TEST(TessarinFrameParser, OverlongFrameStopsAtItsLengthAndKeepsTheNextFrame)
{
    TessarinProtocol p;
    LogCapture log;
    // Announces 7 bytes but its stimulation section wants two more: it runs past its
    // length at the "S" of the next frame, which must still be found.
    QByteArray bytes("SOF\x07\x00\x08\x01", 7);
    const QByteArray next = deviceFrame({10, 0x80, 0x00});
    bytes.append(next);
    const std::vector<int> good = feed(p, bytes);
    ASSERT_EQ(good.size(), 1u);
    EXPECT_EQ(good[0], bytes.size() - 1);
}

namespace {
QByteArray impedanceFrame(quint32 mask, int upper16, int status = 0x10)
{
    DeviceFrame f;
    f.status = uint8_t(status);
    f.hasEEGData = true;
    f.eegMask = mask;
    std::array<uint32_t, 32> values = {};
    for (int c = 0; c < 32; ++c)
        values[c] = uint32_t(upper16) << 8;
    f.eegSamples.push_back(values);
    return toBytes(DeviceFrameEncoder().encode(f));
}
} // namespace

TEST(TessarinFrameParser, SpikeFilterDropsJumpsDuringImpedanceOnOldFirmware)
{
    TessarinProtocol p; // firmware 0 after reset: the filter runs
    EXPECT_TRUE(parsesOnLastByte(p, impedanceFrame(0x1, 100)));  // arms
    EXPECT_TRUE(parsesOnLastByte(p, impedanceFrame(0x1, 600)));  // change 500: kept
    EXPECT_TRUE(feed(p, impedanceFrame(0x1, 2000)).empty());     // change 1400: dropped, disarms
    EXPECT_TRUE(parsesOnLastByte(p, impedanceFrame(0x1, 5000))); // disarmed: kept, re-arms
    EXPECT_TRUE(parsesOnLastByte(p, impedanceFrame(0x1, 5100)));

    // The change is divided by the channel span: channel 3 alone spans 4 channels.
    EXPECT_TRUE(parsesOnLastByte(p, impedanceFrame(0x8, 100)));
    EXPECT_TRUE(parsesOnLastByte(p, impedanceFrame(0x8, 3000))); // 2900 / 4 = 725
    EXPECT_TRUE(feed(p, impedanceFrame(0x8, 8000)).empty());     // 5000 / 4 = 1250

    // Leaving the impedance measurement disarms the filter and forgets the values.
    EXPECT_TRUE(parsesOnLastByte(p, impedanceFrame(0x1, 100, 0x00)));
    EXPECT_TRUE(parsesOnLastByte(p, impedanceFrame(0x1, 9000, 0x10)));

    // Newer firmware and a running stimulation are never filtered.
    TessarinProtocol newer;
    newer.setFirmwareVersion(593);
    EXPECT_TRUE(parsesOnLastByte(newer, impedanceFrame(0x1, 100)));
    EXPECT_TRUE(parsesOnLastByte(newer, impedanceFrame(0x1, 100)));
    EXPECT_TRUE(parsesOnLastByte(newer, impedanceFrame(0x1, 9000)));
    TessarinProtocol stimulating;
    stimulating.setStimulating(true);
    EXPECT_TRUE(parsesOnLastByte(stimulating, impedanceFrame(0x1, 100)));
    EXPECT_TRUE(parsesOnLastByte(stimulating, impedanceFrame(0x1, 100)));
    EXPECT_TRUE(parsesOnLastByte(stimulating, impedanceFrame(0x1, 9000)));
}
