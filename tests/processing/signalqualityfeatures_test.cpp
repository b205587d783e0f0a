#include "signalqualityfeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;

void fill(SignalQualityFeatures &q, int channel, int count, const std::function<double(int)> &nanovolts)
{
    for (int i = 0; i < count; ++i)
        q.addSample(nanovolts(i), channel);
}

} // namespace

TEST(SignalQualityFeatures, BufferKeepsTheLast4096AndIgnoresUnknownChannels)
{
    SignalQualityFeatures q;
    fill(q, 3, 4096 + 10, [](int i) { return double(i); });
    const QVector<double> kept = q.bufferedSamples(3);
    ASSERT_EQ(kept.size(), 4096);
    EXPECT_EQ(kept.first(), 10.0);
    EXPECT_EQ(kept.last(), 4105.0);
    q.addSample(1.0, -1);
    q.addSample(1.0, 32);
    EXPECT_TRUE(q.bufferedSamples(32).isEmpty());
    EXPECT_TRUE(q.bufferedSamples(0).isEmpty());
}

TEST(SignalQualityFeatures, WorkedValues)
{
    SignalQualityFeatures q;
    // Constant 50 000 nV: offset 0.05 mV, no drift, no spread.
    fill(q, 0, 4096, [](int) { return 50000.0; });
    q.computeChannelFeatures(0);
    EXPECT_NEAR(q.offset, 0.05, 1e-9);
    EXPECT_NEAR(q.drift, 0.0, 1e-9);
    EXPECT_NEAR(q.standardDeviation, 0.0, 1e-9);
    EXPECT_NEAR(q.rawStandardDeviation, 0.0, 1e-9);
    EXPECT_TRUE(std::isnan(q.kurtosis)) << q.kurtosis; // 0 / 0
    EXPECT_TRUE(std::isnan(q.skewness)) << q.skewness;

    // A line of 10 uV/s (t = (i + 1) / 500 s): drift 10, detrended values 0.
    fill(q, 1, 4096, [](int i) { return 1000.0 * (3.0 + 10.0 * (i + 1) / 500.0); });
    q.computeChannelFeatures(1);
    EXPECT_NEAR(q.drift, 10.0, 1e-9);
    EXPECT_NEAR(q.slope, 10.0, 1e-9);
    EXPECT_NEAR(q.intercept, 3.0, 1e-9);
    EXPECT_NEAR(q.maximum, 0.0, 1e-9);
    EXPECT_NEAR(q.minimum, 0.0, 1e-9);
    EXPECT_NEAR(q.rms0_250, 0.0, 1e-3);

    // A sine of A uV exactly on bin 410 (50.048828125 Hz): the mains band and the whole
    // band carry A * 2048 / sqrt(4096 * 2047) = 0.7073 A, 1-40 Hz nearly nothing.
    const double a = 37.0;
    const double mainsRms = a * 2048.0 / std::sqrt(4096.0 * 2047.0);
    EXPECT_NEAR(mainsRms / a, 0.7073, 1e-4);
    fill(q, 2, 4096, [&](int i) { return 1000.0 * a * std::sin(2 * Pi * 410.0 * i / 4096.0); });
    q.computeChannelFeatures(2);
    EXPECT_NEAR(q.rms49_51, mainsRms, 1e-4 * mainsRms);
    EXPECT_NEAR(q.rms0_250, mainsRms, 1e-4 * mainsRms);
    EXPECT_LT(q.rms1_40, 1e-3 * a);
    EXPECT_LT(q.rms59_61, 1e-3 * a);
    EXPECT_NEAR(q.offset, 0.0, 1e-5);

    // A sine on the bin nearest 10 Hz (bin 82) shows in 1-40, 5-49 and 0-250 alike.
    fill(q, 4, 4096, [&](int i) { return 1000.0 * a * std::sin(2 * Pi * 82.0 * i / 4096.0); });
    q.computeChannelFeatures(4);
    EXPECT_NEAR(q.rms1_40, mainsRms, 1e-4 * mainsRms);
    EXPECT_NEAR(q.rms5_49, mainsRms, 1e-4 * mainsRms);
    EXPECT_NEAR(q.rms0_250, mainsRms, 1e-4 * mainsRms);
    EXPECT_LT(q.rms49_51, 1e-3 * a);
}

TEST(SignalQualityFeatures, ShapeStatisticsOfASquareWave)
{
    // +-5 uV alternating around 20 uV: the line fit removes 20 uV, leaving +-5 (to a tiny
    // slope). Population deviation 5; skewness 0; kurtosis N/(N-1) - 3.
    SignalQualityFeatures q;
    const int n = 1000; // not full: band values stay 0
    fill(q, 5, n, [](int i) { return 1000.0 * (20.0 + (i % 2 ? 5.0 : -5.0)); });
    q.computeChannelFeatures(5);
    EXPECT_NEAR(q.rawStandardDeviation, 5.0, 1e-4);
    EXPECT_NEAR(q.standardDeviation, 5.0, 1e-3);
    EXPECT_NEAR(q.mean, 0.0, 1e-9);
    EXPECT_NEAR(q.skewness, 0.0, 1e-3);
    EXPECT_NEAR(q.kurtosis, double(n) / (n - 1) - 3.0, 1e-3);
    EXPECT_NEAR(q.maximum, 5.0, 2e-2);
    EXPECT_NEAR(q.minimum, -5.0, 2e-2);
    EXPECT_NEAR(q.offset, 0.02, 1e-7);
    for (float v : {q.rms0_250, q.rms0_1, q.rms1_40, q.rms5_49, q.rms49_51, q.rms59_61})
        EXPECT_EQ(v, 0.0f);
}

TEST(SignalQualityFeatures, ShortAndEmptyBuffers)
{
    SignalQualityFeatures q;
    // 4095 samples: statistics valid, bands 0.
    fill(q, 0, 4095, [](int i) { return 1000.0 * std::sin(2 * Pi * 50.0 * i / 500.0) + 7000.0; });
    q.computeChannelFeatures(0);
    EXPECT_TRUE(std::isfinite(q.standardDeviation));
    EXPECT_NEAR(q.offset, 0.007, 1e-5);
    EXPECT_EQ(q.rms49_51, 0.0f);
    EXPECT_EQ(q.rms0_250, 0.0f);
    // Empty buffer (and a channel that does not exist): not-a-number figures, bands 0.
    for (int channel : {7, 40}) {
        q.computeChannelFeatures(channel);
        EXPECT_TRUE(std::isnan(q.offset)) << channel;
        EXPECT_TRUE(std::isnan(q.drift)) << channel;
        EXPECT_TRUE(std::isnan(q.standardDeviation)) << channel;
        EXPECT_EQ(q.rms0_250, 0.0f);
        EXPECT_EQ(q.rms1_40, 0.0f);
    }
}

TEST(SignalQualityFeatures, MagnitudeSpectrumAndBandRmsGuards)
{
    // The filter-design use: 1000 samples into 501 bins; the line is removed first.
    std::vector<float> x(1000);
    for (int i = 0; i < 1000; ++i)
        x[size_t(i)] = float(4.0 * std::cos(2 * Pi * 25 * i / 1000.0) + 0.01 * i + 3.0);
    std::vector<float> m(501);
    ASSERT_TRUE(SignalQualityFeatures::magnitudeSpectrum(x.data(), 1000, 501, m.data()));
    EXPECT_NEAR(m[25], 2000.0, 0.05);
    EXPECT_NEAR(m[0], 0.0, 0.05);
    // More bins than the transform has: the extra ones are 0; nothing for n < 1.
    std::vector<float> wide(10, -1.0f);
    ASSERT_TRUE(SignalQualityFeatures::magnitudeSpectrum(x.data(), 8, 10, wide.data()));
    EXPECT_EQ(wide[5], 0.0f);
    EXPECT_EQ(wide[9], 0.0f);
    EXPECT_FALSE(SignalQualityFeatures::magnitudeSpectrum(x.data(), 0, 10, wide.data()));
    EXPECT_EQ(wide[0], 0.0f);
    // Odd lengths work too.
    ASSERT_TRUE(SignalQualityFeatures::magnitudeSpectrum(x.data(), 999, 500, m.data()));

    // Band RMS never reads past the bins it was given, even for a band beyond fs/2,
    // and a transform too short for n/2 - 1 > 0 gives 0.
    std::vector<float> ones(9, 1.0f); // 16-point transform at 500/s: 9 bins up to 250 Hz
    EXPECT_FLOAT_EQ(SignalQualityFeatures::bandRms(ones.data(), 9, 16, 500, 0, 1000),
                    std::sqrt(9.0f / 16.0f / 7.0f));
    EXPECT_FLOAT_EQ(SignalQualityFeatures::bandRms(ones.data(), 9, 16, 500, 0, 31),
                    std::sqrt(1.0f / 16.0f / 7.0f)); // bins at 0 and 31.25 Hz: only 0
    EXPECT_EQ(SignalQualityFeatures::bandRms(ones.data(), 2, 2, 500, 0, 250), 0.0f);
    EXPECT_EQ(SignalQualityFeatures::bandRms(nullptr, 9, 16, 500, 0, 250), 0.0f);
}
