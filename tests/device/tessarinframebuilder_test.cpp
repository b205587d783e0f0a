// Host-to-device frames: golden bytes for every frame kind, and every limit refused
// with its error text and no bytes at all.
#include "devicetestutil.h"
#include "logcapture.h"
#include "tessarinprotocol.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <functional>

using devicetest::hostFrame;
using testutil::bytesEqual;
using P = TessarinProtocol;

// The cases show the command1 byte picking the bank: 0x01 write EEG, 0x02 write stimulation, 0x04
// read EEG, 0x08 read stimulation, 0x20 read accelerometer, 0x41 write accelerometer, 0x80
// real-time stimulation.
TEST(TessarinFrameBuilder, FixedAndCommandFramesHaveGoldenBytes)
{
    const uchar three[3] = {0xA1, 0xB2, 0xC3};
    const uchar two[2] = {0x11, 0x22};
    // For the sample form, mask 0x05 has two channels and count byte 0x83 has 3 time points in its
    // low nibble, so 2 x 3 x 2 = 12 value bytes and a length of 6 + 2 + 12 + 3 = 23 (0x17).
    const uchar values[12] = {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0xFF, 0xFE};
    const uchar one[1] = {0x5A};
    // Values travel as their low 16 bits, high byte first: -1 becomes 0xFF 0xFF, 0x1234 becomes
    // 0x12 0x34.
    const int b1[8] = {0x1234, -1, 0, 1, 2, 3, 4, 0x7FFF};
    const int b2[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    const int b3[8] = {0x100, 0x200, 0x300, 0x400, 0x500, 0x600, 0x700, 0x800};

    // The hand-built frame shows the length byte counting the whole frame: 3 for SOF, the length
    // byte and two zero command bytes, 48 bytes for 24 values and 3 for EOF, 57 in all; the 0x09
    // of the short frames is the same count with no data.
    QByteArray valueBlocks("SOF");
    valueBlocks.append(char(57)).append(char(0)).append(char(0));
    for (const int *block : {b1, b2, b3})
        for (int i = 0; i < 8; ++i)
            valueBlocks.append(char((block[i] >> 8) & 0xFF)).append(char(block[i] & 0xFF));
    valueBlocks.append("EOF");
    ASSERT_EQ(valueBlocks.size(), 57);

    // A write of zero EEG registers comes out header-only with length 11, shaped like a read; the
    // bootloader frame carries 0x01 and then the page count in three bytes, high first, so 300 is
    // 0x00 0x01 0x2C; text goes as UTF-8, so é becomes 0xC3 0xA9, and the second text form puts
    // one zero byte before it.
    const struct
    {
        const char *name;
        QByteArray actual;
        QByteArray expected;
    } cases[] = {
        {"start EEG", P::buildEEGStartFrame(), hostFrame({0x09, 0x01, 0x00})},
        {"stop EEG", P::buildEEGStopFrame(), hostFrame({0x09, 0x02, 0x00})},
        {"start stimulation", P::buildStimulationStartFrame(), hostFrame({0x09, 0x04, 0x00})},
        {"stop stimulation", P::buildStimulationStopFrame(), hostFrame({0x09, 0x08, 0x00})},
        {"start impedance", P::buildImpedanceStartFrame(), hostFrame({0x09, 0x10, 0x00})},
        {"stop impedance", P::buildImpedanceStopFrame(), hostFrame({0x09, 0x20, 0x00})},
        {"read battery", P::buildReadBatteryFrame(), hostFrame({0x09, 0x40, 0x00})},
        {"firmware version", P::buildFirmwareVersionFrame(), hostFrame({0x09, 0x00, 0x10})},
        {"firmware version battery", P::buildFirmwareVersionBatteryFrame(), hostFrame({0x09, 0x40, 0x10})},
        {"null request", P::buildNullRequestFrame(), hostFrame({0x09, 0x80, 0x00})},
        {"probe", P::buildProbeFrame(), hostFrame({0x09, 0x7F, 0x7F})},
        {"empty", P::buildEmptyFrame(), hostFrame({0x09, 0x00, 0x00})},
        {"write 3 EEG registers from 5", P::buildWriteEEGRegisterFrame(5, three, 3),
         hostFrame({0x0E, 0x00, 0x01, 0x05, 0x03, 0xA1, 0xB2, 0xC3})},
        {"read EEG registers 120+8", P::buildReadEEGRegisterFrame(120, 8), hostFrame({0x0B, 0x00, 0x04, 120, 8})},
        {"read stimulation registers 255+1", P::buildReadStimulationRegisterFrame(255, 1),
         hostFrame({0x0B, 0x00, 0x08, 255, 1})},
        {"read accelerometer registers 3+1", P::buildReadAccelerometerRegisterFrame(3, 1),
         hostFrame({0x0B, 0x00, 0x20, 3, 1})},
        {"write stimulation registers", P::buildWriteStimulationRegisterFrame(10, two, 2),
         hostFrame({0x0D, 0x00, 0x02, 10, 2, 0x11, 0x22})},
        {"write EEG registers, count 0", P::buildWriteEEGRegisterFrame(7, nullptr, 0),
         hostFrame({0x0B, 0x00, 0x01, 7, 0})},
        {"write accelerometer registers", P::buildWriteAccelerometerRegisterFrame(1, two, 2),
         hostFrame({0x0F, 0x00, 0x41, 0x00, 0x00, 1, 2, 0x11, 0x22})},
        {"real-time sample form", P::buildRealTimeStimulationFrame(uchar(0x05), uchar(0x83), values),
         hostFrame({0x17, 0x00, 0x80, 0x05, 0x83, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0xFF, 0xFE})},
        {"real-time register form 132+1", P::buildRealTimeStimulationFrame(132, one, 1),
         hostFrame({0x0C, 0x00, 0x80, 132, 1, 0x5A})},
        {"bootloader 300 pages", P::buildBootloaderFrame(300),
         hostFrame({0x0D, 0x00, 0x00, 0x01, 0x00, 0x01, 0x2C})},
        {"text, first form", P::buildTextFrame(QStringLiteral("Hi\u00e9"), false),
         hostFrame({0x0D, 0x00, 0x00, 'H', 'i', 0xC3, 0xA9})},
        {"text, second form", P::buildTextFrame(QStringLiteral("Hi"), true),
         hostFrame({0x0C, 0x00, 0x00, 0x00, 'H', 'i'})},
        {"value blocks", P::buildValueBlocksFrame(b1, b2, b3), valueBlocks},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(bytesEqual(c.actual, c.expected)) << c.name;
}

// The sections come out as EEG, stimulation, accelerometer, sample form and last the register
// form, whatever order the fields are filled in; the length 27 is 6 header bytes, 4 + 3 + 3 + 4 +
// 4 section bytes and 3 for EOF.
TEST(TessarinFrameBuilder, GeneralBuilderPutsSectionsInFixedOrder)
{
    const uchar eeg[2] = {1, 2};
    const uchar stim[1] = {3};
    const uchar accel[1] = {4};
    const uchar reg[2] = {5, 6};
    const uchar sample[2] = {7, 8};
    P::FrameRequest r;
    r.command0 = 0x41;
    r.command1 = 0x7F; // every register section; bit 7 comes from the two flags only
    r.realTimeRegisterForm = true;
    r.realTimeSampleForm = true;
    r.eegStart = 1, r.eegCount = 2, r.eegData = eeg;
    r.stimStart = 250, r.stimCount = 1, r.stimData = stim;
    r.accelStart = 3, r.accelCount = 1, r.accelData = accel;
    r.registerFormStart = 100, r.registerFormCount = 2, r.registerFormData = reg;
    r.sampleChannelMask = 0x80, r.sampleCountByte = 0x01, r.sampleData = sample;
    QByteArray out;
    // The returned count is the size of the frame written into out.
    const int n = P::buildFrame(out, r);
    const QByteArray expected = hostFrame({27, 0x41, 0xFF, 1, 2, 1, 2, 250, 1, 3, 3, 1, 4, 0x80, 0x01, 7, 8, 100, 2, 5, 6});
    EXPECT_EQ(n, expected.size());
    EXPECT_TRUE(bytesEqual(out, expected));
}

// A register block must end inside its bank: EEG start plus count up to 128 (120+8 passes, 120+9
// fails, and start 128 fails even with count 0), stimulation up to 256, accelerometer up to 4, and
// the real-time register form up to 133 with its start at most 132; a negative count fails too.
TEST(TessarinFrameBuilder, EveryLimitIsRefusedWithItsMessageAndNoBytes)
{
    // Static and larger than any case reads, so each refusal comes from the limits and not from
    // the data.
    static uchar data[300] = {};
    const struct
    {
        const char *name;
        std::function<QByteArray()> build;
        const char *message;
    } cases[] = {
        {"EEG read 120+9", [] { return P::buildReadEEGRegisterFrame(120, 9); }, "Error building read EEG register frame"},
        {"EEG read start 128", [] { return P::buildReadEEGRegisterFrame(128, 0); }, "Error building read EEG register frame"},
        {"EEG write 127+2", [] { return P::buildWriteEEGRegisterFrame(127, data, 2); }, "Error building write EEG register frame"},
        {"EEG negative count", [] { return P::buildReadEEGRegisterFrame(0, -1); }, "Error building read EEG register frame"},
        {"stimulation read 200+57", [] { return P::buildReadStimulationRegisterFrame(200, 57); },
         "Error building read stimulation register frame"},
        {"stimulation read start 256", [] { return P::buildReadStimulationRegisterFrame(256, 0); },
         "Error building read stimulation register frame"},
        {"accelerometer read start 4", [] { return P::buildReadAccelerometerRegisterFrame(4, 0); },
         "Error building read accelerometer register frame"},
        {"accelerometer write 3+2", [] { return P::buildWriteAccelerometerRegisterFrame(3, data, 2); },
         "Error building write accelerometer register frame"},
        {"sample form 16 time points", [] { return P::buildRealTimeStimulationFrame(uchar(0x01), uchar(0x10), data); },
         "Error building write real time stimulation frame"},
        {"sample form without values", [] { return P::buildRealTimeStimulationFrame(uchar(0x01), uchar(0x01), nullptr); },
         "Error building write real time stimulation frame"},
        {"register form start 133", [] { return P::buildRealTimeStimulationFrame(133, data, 0); },
         "Error building write real time stimulation frame"},
        {"register form 130+4", [] { return P::buildRealTimeStimulationFrame(130, data, 4); },
         "Error building write real time stimulation frame"},
        // 6 + 2 + 245 + 3 = 256 bytes: the one-byte length field cannot say it.
        {"stimulation write of 245 registers", [] { return P::buildWriteStimulationRegisterFrame(0, data, 245); },
         "Critical: buffer too short. Program may not work properly"},
        {"text too long", [] { return P::buildTextFrame(QString(247, QLatin1Char('a')), false); },
         "Critical: buffer too short. Program may not work properly"},
        {"bootloader page count beyond 24 bits", [] { return P::buildBootloaderFrame(0x1000000); }, "bootloader"},
        {"bootloader negative page count", [] { return P::buildBootloaderFrame(-1); }, "bootloader"},
    };
    for (const auto &c : cases) {
        // A fresh capture per case, so each message is checked against that build's log alone.
        LogCapture log;
        const QByteArray frame = c.build();
        EXPECT_TRUE(frame.isEmpty()) << c.name << ": " << frame.toHex().constData();
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.message))) << c.name;
    }

    // Just inside the limits.
    EXPECT_EQ(P::buildWriteStimulationRegisterFrame(0, data, 244).size(), 255);
    EXPECT_EQ(P::buildTextFrame(QString(246, QLatin1Char('a')), false).size(), 255);
    // Mask 0xFF with 15 time points is the largest sample form: 8 channels x 15 x 2 bytes = 240.
    EXPECT_EQ(P::buildRealTimeStimulationFrame(uchar(0xFF), uchar(0x8F), data).size(), 3 + 1 + 2 + 2 + 240 + 3);
    // 0xFFFFFF is the largest page count that fits the three bytes.
    EXPECT_EQ(P::buildBootloaderFrame(0xFFFFFF).size(), 13);

    // The general builder reports -1 and leaves nothing in the buffer.
    P::FrameRequest r;
    // EEG 120+9 runs past register 127, so the whole build fails.
    r.command1 = 0x04;
    r.eegStart = 120;
    r.eegCount = 9;
    // Preset with bytes, so the test shows that a failed build empties the buffer.
    QByteArray out("stale");
    LogCapture quiet;
    EXPECT_EQ(P::buildFrame(out, r), -1);
    EXPECT_TRUE(out.isEmpty());
    r.command1 = 0x02;
    r.stimStart = 0;
    // 250 stimulation bytes would make 6 + 2 + 250 + 3 = 261, more than the one-byte length can
    // hold.
    r.stimCount = 250;
    r.stimData = data;
    EXPECT_EQ(P::buildFrame(out, r), -1);
    EXPECT_TRUE(out.isEmpty());
}
