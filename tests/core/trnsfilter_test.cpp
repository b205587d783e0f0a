/*
 * Tests the tRNS filter helpers: designing a named filter type from its cut-offs, rounding the
 * kernel to integer taps with a normalisation factor, checking the cut-offs, and packing the
 * results into register blocks. design() runs the cut-off check and quantisation itself, so each
 * test also asks design() for the same case and compares its taps, factor and error with the
 * lower-level calls.
 */
#include "trnsfilter.h"

#include "stimulation/protocolsessionconfiguration.h"

#include <gtest/gtest.h>

using namespace TrnsFilter;

namespace {

// Taps 0 to 50 and factors from an independent numpy/scipy reference: the windowless
// sinc kernels (matching scipy.signal.firwin with a boxcar window, unscaled), rounded
// half away from zero, and the largest |rfft| of the linearly detrended, zero-padded
// 1000-sample buffer.
const QVector<int> LowPass100 = {0,   -2,  -4,  -4,  -3,  0,   3,  4,  5,  3,  0,  -3,  -5,  -5,  -3,  0,   3,
                                 6,   6,   4,   0,   -4,  -7,  -7, -5, 0,  5,  8,  9,   6,   0,   -6,  -11, -11,
                                 -7,  0,   8,   15,  16,  11,  0,  -13, -24, -27, -20, 0, 30, 64,  96,  119, 127};
const QVector<int> BandPass8To30 = {-11, -8,  -6,  -3,  -1,  1,   2,   3,   3,   2,   1,   -1,  -4,
                                    -8,  -13, -18, -23, -29, -36, -42, -49, -55, -60, -65, -69, -72,
                                    -73, -74, -73, -70, -66, -60, -53, -44, -34, -23, -11, 2,   16,
                                    29,  43,  57,  70,  82,  93,  103, 111, 118, 123, 126, 127};
const QVector<int> HighPass10 = {0,  0,  0,  0,  0,  0,  0,  0,  0,  -1, -1, -1, -1, -1, -1, -1, -1,
                                 -1, -1, -1, -1, -1, -1, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2,
                                 -2, -2, -2, -2, -2, -2, -2, -2, -2, -3, -3, -3, -3, -3, -3, -3, 127};

} // namespace

TEST(TrnsFilter, DesignsMatchTheReference)
{
    struct Case
    {
        int type, fc1, fc2;
        // The unrounded centre tap is the passband width over 500: low-pass 100/500 = 0.2,
        // band-pass (30 − 8)/500 = 0.044, and high-pass 1 − 10/500 = 0.98.
        double centre;
        // Only taps 0 to 50 are listed, since the kernel mirrors about tap 50.
        const QVector<int> *firstHalf;
        // Must also equal normalisationFactor() over the integer taps alone.
        int factor;
    };
    const Case cases[] = {
        {LowPass, 100, 500, 0.2, &LowPass100, 694},
        {BandPass, 8, 30, 0.044, &BandPass8To30, 3368},
        {HighPass, 0, 10, 0.98, &HighPass10, 139},
    };
    for (const Case &c : cases) {
        const Design d = design(c.type, c.fc1, c.fc2);
        ASSERT_TRUE(d.ok) << c.type << ": " << d.error.toStdString();
        ASSERT_EQ(d.kernel.size(), Taps);
        ASSERT_EQ(d.taps.size(), Taps);
        EXPECT_NEAR(d.kernel[50], c.centre, 1e-12) << c.type;
        EXPECT_EQ(d.taps.mid(0, DeviceTaps), *c.firstHalf) << c.type;
        // Checking i below 50 against 100 − i covers every tap past the centre.
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(d.taps[100 - i], d.taps[i]) << c.type << " tap " << i;  // only half reaches the device
        EXPECT_EQ(d.normalisation, c.factor) << c.type;
        EXPECT_EQ(normalisationFactor(d.taps), c.factor);
    }
    // The named taps: low-pass 100 Hz 127, 119 beside it, 0 five from the centre;
    // high-pass 10 Hz 127 with -3 beside it.
    const Design low = design(LowPass, 100, 500);
    EXPECT_EQ(low.taps[50], 127);
    EXPECT_EQ(low.taps[49], 119);
    EXPECT_EQ(low.taps[51], 119);
    EXPECT_EQ(low.taps[45], 0);
    EXPECT_EQ(low.taps[55], 0);
    const Design high = design(HighPass, 0, 10);
    EXPECT_EQ(high.taps[50], 127);
    EXPECT_EQ(high.taps[49], -3);
}

TEST(TrnsFilter, CutOffChecksUseOnlyWhatTheTypeNeeds)
{
    struct Case
    {
        int type, fc1, fc2;
        bool valid;
    };
    // Low-pass reads only fc1 and high-pass only fc2; each must be positive and below 500.
    // Band-pass needs 0 < fc1 < fc2 < 500. Types outside the known ones fail.
    const Case cases[] = {
        {None, 0, 0, true},
        {LowPass, 100, 500, true},   // fc2 is not used by a low-pass
        {LowPass, 0, 500, false},
        {LowPass, 500, 100, false},
        {LowPass, -5, 100, false},
        {LowPass, 499, 0, true},
        {HighPass, 0, 10, true},     // fc1 is not used by a high-pass
        {HighPass, 10, 500, false},
        {HighPass, 10, 0, false},
        {BandPass, 8, 30, true},
        {BandPass, 30, 8, false},
        {BandPass, 20, 20, false},
        {BandPass, 0, 30, false},
        {BandPass, 8, 500, false},
        {4, 8, 30, false},
        {-1, 8, 30, false},
    };
    for (const Case &c : cases) {
        QString reason;
        EXPECT_EQ(cutOffsValid(c.type, c.fc1, c.fc2, &reason), c.valid) << c.type << " " << c.fc1 << " " << c.fc2;
        // A reason is written exactly when the check fails.
        EXPECT_EQ(reason.isEmpty(), c.valid) << c.type << " " << c.fc1 << " " << c.fc2;
        const Design d = design(c.type, c.fc1, c.fc2);
        // None passes the check yet designs nothing: not ok, no taps and no error text.
        if (c.type == None || !c.valid) {
            EXPECT_FALSE(d.ok);
            EXPECT_TRUE(d.taps.isEmpty());
            EXPECT_EQ(d.error.isEmpty(), c.type == None);
        } else {
            EXPECT_TRUE(d.ok);
            EXPECT_GT(d.normalisation, 0);
        }
    }
}

TEST(TrnsFilter, QuantisationRoundsHalvesAwayAndRefusesKernelsWithoutPositiveTap)
{
    // The largest positive value is already 127, so nothing is rescaled: 63.5 rounds to 64, −63.5
    // to −64, and −190.5 is held at −127.
    EXPECT_EQ(quantise({127.0, 63.5, -63.5, -190.5, 0.0}), (QVector<int>{127, 64, -64, -127, 0}));
    EXPECT_TRUE(quantise({}).isEmpty());
    // All zeros, or only negatives, leave no positive tap and give no taps at all.
    EXPECT_TRUE(quantise({0.0, 0.0, 0.0}).isEmpty());
    EXPECT_TRUE(quantise({-0.5, -0.2}).isEmpty());
    EXPECT_EQ(normalisationFactor({}), 0);
}

TEST(TrnsFilter, RegisterBlocks)
{
    const StimulationRegisters::RegisterBlock factor = normalisationBlock(300);
    EXPECT_EQ(factor.address, 253);
    // 300 is 0x012C, written low byte first.
    EXPECT_EQ(factor.bytes, QByteArray::fromHex("2C01"));

    const Design high = design(HighPass, 0, 10);
    const StimulationRegisters::RegisterBlock taps = coefficientBlock(high.taps);
    EXPECT_EQ(taps.address, 200);
    ASSERT_EQ(taps.size(), DeviceTaps);
    // Tap 49 is −3, sent as the two's-complement byte 0xFD. Tap 50 is 127, sent as 0x7F.
    EXPECT_EQ(static_cast<unsigned char>(taps.bytes[49]), 0xFD);
    EXPECT_EQ(static_cast<unsigned char>(taps.bytes[50]), 0x7F);
    // The device block needs at least taps 0 to 50. With 50 taps there is no block.
    EXPECT_FALSE(hasDeviceTaps(QVector<int>(50, 1)));
    EXPECT_TRUE(coefficientBlock(QVector<int>(50, 1)).isEmpty());
    EXPECT_TRUE(hasDeviceTaps(QVector<int>(51, 1)));

    ProtocolSessionConfiguration s;
    EXPECT_EQ(maskBlock(s).address, 251);
    EXPECT_EQ(maskBlock(s).bytes, QByteArray(1, '\0'));  // no tRNS: the filter stays off
    s.electrodes[0].Atrns = 100;
    s.electrodes[2].Atrns = -50;
    s.electrodes[7].Atrns = 1;
    // Electrodes 0, 2 and 7 have nonzero Atrns, and the negative value counts too: bits 1 + 4 +
    // 128 = 0x85.
    EXPECT_EQ(int(channelMask(s)), 0x85);
    // Writes the same zero byte at the same address as a mask with no tRNS channel.
    EXPECT_EQ(offBlock().address, 251);
    EXPECT_EQ(offBlock().bytes, QByteArray(1, '\0'));
}
