// Encode-then-parse round trips over every section combination and wire mode, the
// encoder against hand-written frames, and fuzzing of the parser with random bytes
// and damaged frames.
#include "devicerandomframes.h"
#include "devicetestutil.h"
#include "logcapture.h"
#include "tessarinprotocol.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>

using devicesim::DeviceFrame;
using devicesim::DeviceFrameEncoder;
using devicetest::decodedMatches;
using devicetest::deviceFrame;
using devicetest::randomFrame;
using devicetest::toBytes;
using devicetest::WireMode;

namespace {

std::vector<WireMode> allModes()
{
    std::vector<WireMode> modes;
    for (bool multi : {false, true})
        for (int compression : {0, 1, 2})
            for (int firmware : {0, 1300})
                for (bool twoByte : {false, true})
                    modes.push_back({multi, compression, firmware, twoByte});
    return modes;
}

std::string describe(const WireMode &m)
{
    return "multi " + std::to_string(m.multiSample) + " compression " + std::to_string(m.compression) + " firmware "
           + std::to_string(m.firmware) + " two-byte length " + std::to_string(m.twoByteLength);
}

// Good frames completed by one byte: parseByte's, then those the parser still had
// waiting behind a damaged frame.
int completions(TessarinProtocol &p, uchar b)
{
    int n = 0;
    for (bool done = p.parseByte(b); done; done = p.parsePending())
        ++n;
    return n;
}

// Feeds a frame; true when exactly one good frame completed, on its last byte.
bool parseWhole(TessarinProtocol &p, const QByteArray &bytes)
{
    for (int i = 0; i < bytes.size(); ++i)
        if (completions(p, uchar(bytes[i])) != (i == bytes.size() - 1 ? 1 : 0))
            return false;
    return true;
}

} // namespace

TEST(TessarinRoundTrip, EncoderWritesTheDocumentedLayout)
{
    // Compression 2, multi-sample, mask 0b0111, two samples, one-byte stamp.
    DeviceFrame f;
    f.status = 0x80;
    f.hasEEGData = true;
    f.eegMask = 0x7;
    std::array<uint32_t, 32> first = {}, second = {};
    first[0] = 1, first[1] = 2, first[2] = 3;
    second[0] = 0xABC, second[1] = 0x123, second[2] = 0x7FF, second[3] = 0x800;
    f.eegSamples = {first, second};
    f.eegStamp = 9;
    f.hasBattery = true;
    f.batteryBytes = {0x11, 0x22, 0x33, 0x44};
    f.hasFirmware = true;
    f.firmwareWord = 0x84DA;
    f.clockStamp1 = 0x01020304;
    f.clockStamp2 = 0x0A0B0C0D;
    DeviceFrameEncoder::Settings s;
    s.multiSample = true;
    s.compression = 2;
    DeviceFrameEncoder encoder(s);
    const QByteArray expected = deviceFrame({3 + 1 + 2 + 1 + 4 + 9 + 6 + 1 + 4 + 2 + 8 + 4, 0x80, 0xC2, 2, 0xFF, 0xFF,
                                             0xFF, 0xF8, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0xAB, 0xC1, 0x23, 0x7F, 0xF8, 0x00, 9,
                                             0x11, 0x22, 0x33, 0x44, 0x84, 0xDA, 1, 2, 3, 4, 0x0A, 0x0B, 0x0C, 0x0D});
    EXPECT_TRUE(testutil::bytesEqual(toBytes(encoder.encode(f)), expected));

    // Two-byte length: big-endian, counted with both bytes.
    s = DeviceFrameEncoder::Settings();
    s.twoByteLength = true;
    encoder.setSettings(s);
    EXPECT_TRUE(testutil::bytesEqual(toBytes(encoder.encode(DeviceFrame())), deviceFrame({0, 11, 0, 0})));

    // What cannot travel is refused.
    DeviceFrame bad;
    bad.hasEEGData = true;
    bad.eegMask = 1;
    bad.eegSamples.resize(2);
    EXPECT_TRUE(DeviceFrameEncoder().encode(bad).empty());
    bad.eegSamples.resize(1);
    bad.hasStimRegisters = true;
    bad.stimRegisters.resize(250);
    EXPECT_TRUE(DeviceFrameEncoder().encode(bad).empty()); // beyond a one-byte length
}

TEST(TessarinRoundTrip, EverySectionCombinationInEveryWireMode)
{
    std::mt19937 rng(20261214);
    LogCapture quiet; // the firmware words make the parser log nothing, but be safe
    quiet.setKeep(false);
    int frames = 0;
    for (const WireMode &mode : allModes()) {
        TessarinProtocol p;
        p.setMultisampleMode(mode.multiSample ? 1 : 0);
        p.setCompression(mode.compression);
        p.setFirmwareVersion(mode.firmware);
        DeviceFrameEncoder encoder(mode.settings());
        uint8_t previousAck = 0;
        if (mode.twoByteLength) {
            // The first two-byte frame must be short: its high byte of 0 switches the mode on.
            ASSERT_TRUE(parseWhole(p, toBytes(encoder.encode(DeviceFrame()))));
        }
        for (int content = 0; content < 256; ++content) {
            const DeviceFrame f = randomFrame(rng, uint8_t(content), mode, !mode.twoByteLength);
            const std::vector<uint8_t> wire = encoder.encode(f);
            ASSERT_FALSE(wire.empty()) << encoder.lastError() << " " << describe(mode);
            ASSERT_TRUE(parseWhole(p, toBytes(wire))) << "content " << content << ", " << describe(mode);
            const bool toggled = (f.status >> 7) != previousAck;
            previousAck = f.status >> 7;
            ASSERT_TRUE(decodedMatches(f, mode, *p.data(), toggled)) << "content " << content << ", " << describe(mode);
            ++frames;
        }
    }
    EXPECT_EQ(frames, 24 * 256);
}

TEST(TessarinRoundTrip, RandomBytesNeverHurtTheParser)
{
    // A million bytes: half uniform noise, half noise seeded with start markers and
    // plausible lengths so that the section states are reached too. After each
    // block, good frames must decode again.
    std::mt19937 rng(7);
    LogCapture quiet;
    quiet.setKeep(false);
    const std::vector<WireMode> modes = allModes();
    const int blockSize = 1000000 / int(modes.size());
    int good = 0;
    for (size_t m = 0; m < modes.size(); ++m) {
        const WireMode &mode = modes[m];
        TessarinProtocol p;
        p.setMultisampleMode(mode.multiSample ? 1 : 0);
        p.setCompression(mode.compression);
        p.setFirmwareVersion(mode.firmware);
        std::uniform_int_distribution<int> byte(0, 255);
        std::uniform_int_distribution<int> percent(0, 99);
        const bool seeded = m % 2 == 1;
        for (int i = 0; i < blockSize; ++i) {
            if (seeded && percent(rng) == 0) {
                for (uchar c : {uchar('S'), uchar('O'), uchar('F'), uchar(percent(rng) + 9)})
                    good += completions(p, c);
                i += 4;
                continue;
            }
            good += completions(p, uchar(byte(rng)));
        }
        // Whatever state the noise left, the parser comes back on good frames without
        // a reset. Two-byte lengths below 256 read the same in either length mode.
        WireMode probeMode = mode;
        probeMode.twoByteLength = true;
        DeviceFrameEncoder encoder(probeMode.settings());
        const DeviceFrame f = randomFrame(rng, 0xFF, probeMode, true);
        const QByteArray probe = toBytes(encoder.encode(f));
        const int reach = 65535 / probe.size() + 3;
        int copies = 0;
        while (copies < reach && !parseWhole(p, probe))
            ++copies;
        ASSERT_LT(copies, reach) << describe(mode);
        ASSERT_TRUE(parseWhole(p, probe));
        EXPECT_TRUE(decodedMatches(f, probeMode, *p.data(), false)) << describe(mode);
    }
    RecordProperty("accidental good frames", good);
}

TEST(TessarinRoundTrip, DamagedFramesAreRejectedAndTheStreamRecovers)
{
    // Valid frames (two-byte lengths, so that no damage can change the length mode
    // under the stream) are damaged: bytes replaced, flipped, inserted or removed.
    // After each damaged frame, copies of a good frame follow; the parser must come
    // back within the reach of the longest length it may have read, and then decode
    // the good frame exactly, every time.
    std::mt19937 rng(99);
    LogCapture quiet;
    quiet.setKeep(false);
    int damaged = 0, recoveredAtOnce = 0;
    for (int compression : {0, 1, 2}) {
        WireMode mode{true, compression, 1300, true};
        DeviceFrameEncoder encoder(mode.settings());
        TessarinProtocol p;
        p.setMultisampleMode(1);
        p.setCompression(compression);
        p.setFirmwareVersion(1300);
        ASSERT_TRUE(parseWhole(p, toBytes(encoder.encode(DeviceFrame()))));
        std::uniform_int_distribution<int> byte(0, 255);

        for (int round = 0; round < 1500; ++round) {
            const DeviceFrame source = randomFrame(rng, uint8_t(byte(rng)), mode, true);
            QByteArray bytes = toBytes(encoder.encode(source));
            const int edits = 1 + byte(rng) % 3;
            for (int e = 0; e < edits; ++e) {
                const int at = byte(rng) * 256 % bytes.size();
                switch (byte(rng) % 4) {
                case 0: bytes[at] = char(byte(rng)); break;
                case 1: bytes[at] = char(bytes[at] ^ (1 << (byte(rng) % 8))); break;
                case 2: bytes.insert(at, char(byte(rng))); break;
                default: bytes.remove(at, 1); break;
                }
            }
            ++damaged;
            for (char c : bytes)
                completions(p, uchar(c));

            DeviceFrame probe = randomFrame(rng, 0x02 | 0x40, mode, true);
            const QByteArray good = toBytes(encoder.encode(probe));
            const int reach = 65535 / good.size() + 3;
            int copies = 0;
            bool back = false;
            while (!back && copies < reach) {
                back = parseWhole(p, good);
                ++copies;
            }
            ASSERT_TRUE(back) << "no recovery after damaged frame " << round;
            recoveredAtOnce += copies == 1;
            // Once in step, every copy decodes exactly (the toggle compares with the copy before).
            ASSERT_TRUE(parseWhole(p, good));
            ASSERT_TRUE(decodedMatches(probe, mode, *p.data(), false)) << "round " << round;
        }
    }
    RecordProperty("damaged frames", damaged);
    RecordProperty("recovered on the first good frame", recoveredAtOnce);
    EXPECT_GT(recoveredAtOnce, damaged * 95 / 100);
}

TEST(TessarinRoundTrip, RandomDamageLosesNoMoreThanTheDamagedFrames)
{
    // A live stream with one-byte lengths: EEG frames numbered by their stamp, with
    // idle status frames between them. One frame in eight loses a byte (its length
    // byte among others) or has a bit flipped. Every frame that arrived whole must
    // decode, exactly, in order.
    std::mt19937 rng(4811);
    LogCapture quiet;
    quiet.setKeep(false);
    std::uniform_int_distribution<int> pick(0, 1 << 20);
    DeviceFrameEncoder::Settings settings;
    settings.firmwareVersion = 1300;
    DeviceFrameEncoder encoder(settings);
    TessarinProtocol p;
    p.setFirmwareVersion(1300);

    QByteArray stream;
    std::vector<uint32_t> whole;
    int damaged = 0, lengthBytesLost = 0;
    const uint32_t frames = 6000;
    for (uint32_t k = 0; k < frames; ++k) {
        DeviceFrame f;
        const bool idle = k % 5 == 4;
        f.status = idle ? uint8_t(pick(rng) % 2 * 0x80) : uint8_t(0x20 | (pick(rng) % 2 * 0x80));
        if (!idle) {
            f.hasEEGData = true;
            f.eegMask = 0xFF;
            f.eegSamples.resize(1);
            for (int c = 0; c < 8; ++c)
                f.eegSamples[0][size_t(c)] = (k * 8 + uint32_t(c)) & 0xFFFFFF;
            f.eegStamp = k;
        }
        QByteArray bytes = toBytes(encoder.encode(f));
        if (pick(rng) % 8 == 0) {
            ++damaged;
            switch (pick(rng) % 3) {
            case 0: // the length byte
                bytes.remove(3, 1);
                ++lengthBytesLost;
                break;
            case 1:
                bytes.remove(pick(rng) % bytes.size(), 1);
                break;
            default: {
                const int at = pick(rng) % bytes.size();
                bytes[at] = char(bytes[at] ^ (1 << (pick(rng) % 8)));
                break;
            }
            }
        } else if (!idle) {
            whole.push_back(k);
        }
        stream += bytes;
    }

    std::vector<uint32_t> decoded;
    for (char c : stream) {
        for (bool done = p.parseByte(uchar(c)); done; done = p.parsePending()) {
            if (!p.data()->isEEGDataPresent())
                continue;
            const uint32_t k = p.data()->eegStamp();
            const ChannelData &s = p.data()->eegDataSample2()->at(0);
            bool exact = s.mask == 0xFFu && k < frames;
            for (int ch = 0; ch < 8; ++ch)
                exact = exact && s.data[ch] == int((k * 8 + uint32_t(ch)) & 0xFFFFFF);
            if (exact) // a damaged frame may still pass with a flipped value; it is not counted
                decoded.push_back(k);
        }
    }
    // Every whole frame decoded, in order; a damaged one that slipped through exactly is harmless.
    std::vector<uint32_t> missing;
    std::set_difference(whole.begin(), whole.end(), decoded.begin(), decoded.end(), std::back_inserter(missing));
    EXPECT_TRUE(missing.empty()) << missing.size() << " whole frames lost, first stamp " << missing.front();
    EXPECT_TRUE(std::is_sorted(decoded.begin(), decoded.end()));
    EXPECT_FALSE(p.isTwoByteLength());
    EXPECT_GT(lengthBytesLost, 100);
    RecordProperty("damaged frames", damaged);
}
