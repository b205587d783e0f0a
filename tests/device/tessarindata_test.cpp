// The decoded device frame record on its own.
#include "logcapture.h"
#include "tessarindata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

TEST(TessarinData, SamplesMaskAndSaturation)
{
    TessarinData d;
    // The count is set before the mask, and each of the three samples is then checked to carry
    // 0x5, which is channels 0 and 2.
    d.setEEGNumSamples(3);
    d.setEEGChInfo(0x5);
    ASSERT_EQ(d.eegDataSample2()->size(), 3);
    for (const ChannelData &s : *d.eegDataSample2())
        EXPECT_EQ(s.mask, 0x5u);
    EXPECT_EQ(d.eegChInfo(), 0x5u);
    EXPECT_TRUE(d.isEEGChPresent()[0]);
    EXPECT_FALSE(d.isEEGChPresent()[1]);
    EXPECT_TRUE(d.isEEGChPresent()[2]);

    // Compression 1 marks 0x7FFF and 0x8000, compression 2 marks 2047 and 2048.
    d.setEEGData(4, 0x8000, 0, 1);
    // setEEGData takes (channel, value, sample, compression), as the isOverflow indexes show;
    // 0x7FFE sits one below the compression-1 marks, so it is stored unmarked.
    d.setEEGData(5, 0x7FFE, 0, 1);
    d.setEEGData(6, 2048, 1, 2);
    d.setEEGData(7, 0x7FFF, 1, 2);
    d.setEEGData(8, 0x8000, 2, 0);
    const QVector<ChannelData> &s = *d.eegDataSample2();
    EXPECT_TRUE(s[0].isOverflow[4]);
    EXPECT_FALSE(s[0].isOverflow[5]);
    EXPECT_EQ(s[0].data[5], 0x7FFE);
    EXPECT_TRUE(s[1].isOverflow[6]);
    // 0x7FFF is a compression-1 mark only; under compression 2 it is an ordinary value, and
    // compression 0 marks not even 0x8000.
    EXPECT_FALSE(s[1].isOverflow[7]);
    EXPECT_FALSE(s[2].isOverflow[8]);

    // A sample index beyond the array is logged and stores nothing; channels above 31 count as 31.
    LogCapture log;
    // A copy, so the refused write can be compared byte for byte.
    const QVector<ChannelData> before = s;
    // Sample index 3 is one past the last of three samples.
    d.setEEGData(0, 99, 3, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("TessarinData::eegData Error in _eegDataArray size()")));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0, memcmp(before[i].data, s[i].data, sizeof before[i].data));
    d.setEEGData(40, 77, 0, 0);
    EXPECT_EQ(s[0].data[31], 77);

    // Reset keeps the sample array and count; presence flags go.
    d.setIsEEGDataPresent(true);
    d.reset();
    EXPECT_FALSE(d.isEEGDataPresent());
    EXPECT_EQ(d.eegNumSamples(), 3);
    EXPECT_EQ(d.eegDataSample2()->size(), 3);
}

TEST(TessarinData, ChannelBytesAccelerometerAndClampedIndexes)
{
    TessarinData d;
    // 0x81 sets bits 0 and 7: only the first and last of the eight stimulation channels are
    // present.
    d.setStimChInfo(0x81);
    EXPECT_EQ(d.stimulationSample()->mask, 0x81u);
    EXPECT_EQ(d.stimChInfo(), 0x81);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(d.isStimChPresent()[i], i == 0 || i == 7) << i;
    d.setStimImpedanceChInfo(0x02);
    EXPECT_TRUE(d.isStimImpedanceChPresent()[1]);
    EXPECT_FALSE(d.isStimImpedanceChPresent()[0]);

    // Scaling is trunc(trunc(v * 3.9) * 9.80665): 7 gives 27, then 264.78, stored as 264; -1 gives
    // -3, then -29.4, stored as -29.
    d.setAccelerometer(0, 7);
    d.setAccelerometer(1, -1);
    d.setAccelerometer(2, -32768);
    EXPECT_EQ(d.accelerometer()->data[0], 264);
    EXPECT_EQ(d.accelerometer()->data[1], -29);
    EXPECT_EQ(d.accelerometer()->data[2], qint32(std::trunc(std::trunc(-32768 * 3.9) * 9.80665)));

    // Out-of-range indexes land in the last slot: EEG register 127, stimulation register 255,
    // sample slot 7.
    d.setEEGReg(500, 9);
    EXPECT_EQ(d.eegReg()[127], 9);
    d.setStimReg(1000, 8);
    EXPECT_EQ(d.stimReg()[255], 8);
    d.setStimData(9, 0xBEEF);
    EXPECT_EQ(d.stimulationSample()->data[7], 0xBEEF);
    d.setStimImpedance(12, 0xFFFFFFFFu);
    EXPECT_EQ(quint32(d.impedanceSample()->data[7]), 0xFFFFFFFFu);
}

TEST(TessarinData, EqualityAndDump)
{
    TessarinData a, b;
    EXPECT_TRUE(a == b);
    b.setStimReg(200, 1);
    EXPECT_FALSE(a == b);
    a.setStimReg(200, 1);
    EXPECT_TRUE(a == b);
    // The sample count takes part in equality too.
    a.setEEGNumSamples(1);
    EXPECT_FALSE(a == b);

    const QString dump = a.toString();
    EXPECT_TRUE(dump.startsWith(QStringLiteral("Status:\nisCommandToggled: 0\ndeviceStatus: 0\ndeviceError:0\nTessarinData:\n")));
    EXPECT_TRUE(dump.contains(QStringLiteral("\tisEEGChPresent[31]:0\n")));
    EXPECT_TRUE(dump.contains(QStringLiteral("\tstimReg[200]:1\n")));
    EXPECT_TRUE(dump.contains(QStringLiteral("\taccelerometer[3]:0\n")));
    EXPECT_TRUE(dump.endsWith(QStringLiteral("isFirmwareVersionPresent:0\nfirmwareVersion:0\nbattery:0\n")));
}
