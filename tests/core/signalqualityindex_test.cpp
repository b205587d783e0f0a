/*
 * Tests the contact-quality figures. qualityIndex maps a channel's offset and its three band RMS
 * figures through tanh, and any NaN input scores 1.0, the worst. isPassDue decides which sample
 * counts trigger a pass. computePass reads the features gathered per channel and returns one entry
 * per channel in each of its vectors.
 */
#include "signalqualityindex.h"

#include "processing/signalqualityfeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace SignalQualityIndex;

TEST(SignalQualityIndex, IndexTable)
{
    // Quiet NaN for the float band figures; the offset case uses std::nan for its double.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        double offset;
        float mains49_51, mains59_61, rms1_40;
        double expected;
    };
    // Each scale alone scores tanh(1): an offset of 280 (either sign), 100 in the 49–51 Hz band or
    // 250 in the 1–40 Hz band. The row (168, 80) gives 168/280 = 0.6 and 80/100 = 0.8, so it also
    // lands on tanh(1).
    const Case cases[] = {
        {0, 0, 0, 0, 0.0},
        {280, 0, 0, 0, std::tanh(1.0)},             // 0.7616
        {-280, 0, 0, 0, std::tanh(1.0)},
        {0, 60, 40, 250, std::tanh(2.0)},           // 0.9640
        {0, 100, 0, 0, std::tanh(1.0)},
        {0, 0, 0, 250, std::tanh(1.0)},
        {168, 80, 0, 0, std::tanh(1.0)},            // sqrt(0.36 + 0.64)
        {std::nan(""), 0, 0, 0, 1.0},                // a channel that never carried data
        {0, nan, 0, 0, 1.0},
        {0, 0, 0, nan, 1.0},
    };
    // The failure message prints all four inputs, because the rows have no names.
    for (const Case &c : cases)
        EXPECT_NEAR(qualityIndex(c.offset, c.mains49_51, c.mains59_61, c.rms1_40), c.expected, 1e-6)
            << c.offset << " " << c.mains49_51 << " " << c.mains59_61 << " " << c.rms1_40;
    // The same results pinned as decimals, so a change of scale shows as a plain number.
    EXPECT_NEAR(qualityIndex(280, 0, 0, 0), 0.7616, 1e-4);
    EXPECT_NEAR(qualityIndex(0, 50, 50, 250), 0.9640, 1e-4);
}

TEST(SignalQualityIndex, PassEveryThousandSamples)
{
    // A pass is due only at nonzero multiples of 1000. A count of 0 is not due, even though 0 %
    // 1000 is 0.
    const std::pair<int, bool> cases[] = {{0, false}, {1, false},    {999, false}, {1000, true},
                                          {1001, false}, {1999, false}, {2000, true}, {5000, true}};
    for (const auto &c : cases)
        EXPECT_EQ(isPassDue(c.first), c.second) << c.first;
}

TEST(SignalQualityIndex, PassOverChannels)
{
    SignalQualityFeatures features;
    // Channel 0 sits at 280 mV (in nanovolts), channel 2 at 0; channel 1 never carries data.
    for (int i = 0; i < 1000; ++i) {
        features.addSample(280e6, 0);
        features.addSample(0.0, 2);
    }
    // Asked for three channels although channel 1 got no samples, so the empty case is computed
    // alongside the others.
    const Pass pass = computePass(features, 3);
    ASSERT_EQ(pass.quality.size(), 3);
    ASSERT_EQ(pass.offsets.size(), 3);
    ASSERT_EQ(pass.drifts.size(), 3);
    ASSERT_EQ(pass.rms49_51.size(), 3);
    ASSERT_EQ(pass.rms59_61.size(), 3);
    ASSERT_EQ(pass.rms1_40.size(), 3);

    // The offset comes back in millivolts, 280, from input given in nanovolts.
    EXPECT_NEAR(pass.offsets[0], 280.0, 1e-3);
    EXPECT_NEAR(pass.quality[0], std::tanh(1.0), 1e-5);
    EXPECT_NEAR(pass.quality[2], 0.0, 1e-9);

    // The empty channel keeps its undefined figures but reads as a poor contact, never
    // as a perfect one and never as NaN.
    EXPECT_TRUE(std::isnan(pass.offsets[1]));
    EXPECT_TRUE(std::isnan(pass.drifts[1]));
    EXPECT_EQ(pass.quality[1], 1.0);

    // No channels gives empty vectors rather than a failure.
    EXPECT_TRUE(computePass(features, 0).quality.isEmpty());
}
