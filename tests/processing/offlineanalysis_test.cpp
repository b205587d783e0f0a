/*
 * Tests the free offline-analysis helpers and the default IOfflineProcessing::Parameterization.
 * amplitudeSpectrum, linearDetrend, computeBandPowers, squared and bandStatistics are checked on
 * small inputs with hand-worked results, including one-sample, empty and single-bin cases. The
 * Parameterization test fixes the defaults, checks that a copy shares no band or EOG-channel data,
 * and checks that registerMetaTypes makes the types known to QMetaType.
 */
#include "offlineanalysis.h"
#include "iofflineprocessing.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(OfflineAnalysis, AmplitudeSpectrumOfSineAndConstant)
{
    QVector<double> x(1000);
    // With 1000 samples at fs 500 the bins are 0.5 Hz apart, so the 10 Hz sine falls exactly on
    // bin 20 and the peak reads its amplitude of 10.
    for (int k = 0; k < 1000; ++k)
        x[k] = 10 * std::sin(2 * M_PI * 10 * k / 500.0);
    QVector<float> a, f;
    amplitudeSpectrum(x, 500, a, f);
    // 1000 samples give 1000 / 2 + 1 = 501 bins, from 0 to 250 Hz.
    ASSERT_EQ(a.size(), 501);
    ASSERT_EQ(f.size(), 501);
    EXPECT_NEAR(a[20], 10.0, 1e-4);
    EXPECT_FLOAT_EQ(f[20], 10.0f);
    EXPECT_FLOAT_EQ(f[1], 0.5f);
    EXPECT_FLOAT_EQ(f[500], 250.0f);
    amplitudeSpectrum(QVector<double>(1000, 3.0), 500, a, f);
    // A constant 3 reads 6 in the DC bin.
    EXPECT_NEAR(a[0], 6.0, 1e-5);
    // A single sample gives an empty spectrum.
    amplitudeSpectrum({1.0}, 500, a, f);
    EXPECT_TRUE(a.isEmpty());
}

TEST(OfflineAnalysis, LinearDetrend)
{
    QVector<double> x(100), out;
    for (int t = 0; t < 100; ++t)
        x[t] = 2 * t + 5;
    linearDetrend(x, out);
    for (double v : out)
        EXPECT_NEAR(v, 0.0, 1e-10);
    for (int t = 0; t < 100; ++t)
        x[t] = t % 2 ? -1 : 1;
    linearDetrend(x, out);
    EXPECT_NEAR(out[0], 1.0, 0.05);
    EXPECT_NEAR(out[99], -1.0, 0.05);
    linearDetrend({4.0}, out);
    EXPECT_EQ(out, QVector<double>{0.0});
}

TEST(OfflineAnalysis, BandPowersEdgesAndDegenerateBands)
{
    // Bins are 0.5 Hz apart and bin i holds power i, so band sums are easy to trace.
    QVector<double> f(501), p(501);
    for (int i = 0; i < 501; ++i) {
        f[i] = 0.5 * i;
        p[i] = i;
    }
    double s = 0;
    for (int i = 16; i <= 26; ++i) // 8.0 .. 13.0 Hz: 11 bins
        s += i;
    QVector<double> out;
    computeBandPowers(p, {{"Alpha", 8, 13}, {"Theta", 4, 8}, {"one bin", 10.0, 10.2},
                          {"no bin", 10.1, 10.2}, {"point", 10.0, 10.0}},
                      f, out);
    ASSERT_EQ(out.size(), 5);
    // Each band power works out to the sum of its bins times the 0.5 Hz spacing. Here 5 / 10 is
    // 0.5, and so is 4 / 8 below.
    EXPECT_DOUBLE_EQ(out[0], 5 * s / 10);
    double theta = 0;
    for (int i = 8; i <= 16; ++i) // the 8 Hz bin counts in both bands
        theta += i;
    EXPECT_DOUBLE_EQ(out[1], 4 * theta / 8);
    EXPECT_DOUBLE_EQ(out[2], 20 * 0.5); // one bin: its power times the bin spacing
    // 10.1 to 10.2 Hz contains no bin, which gives 0.
    EXPECT_EQ(out[3], 0.0);
    // A zero-width band at 10.0 Hz still picks bin 20 and counts it as one bin.
    EXPECT_DOUBLE_EQ(out[4], 20 * 0.5);
    for (double v : out)
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(squared({2, -3}), (QVector<double>{4, 9}));
}

// The deviation is the sample standard deviation; two epochs or a tight spread, where
// subtracting the squared sum/(n-1) goes negative, stay finite.
TEST(OfflineAnalysis, BandStatisticsSampleDeviation)
{
    struct Case { QVector<double> values; };
    // Covers n - 1 = 1, a tight spread prone to cancellation, zero spread, one value and no
    // values. The last two must report 0.
    const Case cases[] = {{{1, 3}}, {{100, 101, 102}}, {{5, 5, 5, 5}}, {{2.5}}, {{}}};
    for (const Case &c : cases) {
        double s = 0, q = 0;
        for (double v : c.values) {
            s += v;
            q += v * v;
        }
        const double n = c.values.size();
        // bandStatistics takes the sum, the sum of squares and the count.
        const BandStatistics st = bandStatistics(s, q, n);
        double mean = n > 0 ? s / n : 0, var = 0;
        for (double v : c.values)
            var += (v - mean) * (v - mean);
        const double sd = n > 1 ? std::sqrt(var / (n - 1)) : 0.0;
        EXPECT_NEAR(st.mean, mean, 1e-12);
        EXPECT_NEAR(st.deviation, sd, 1e-9) << "n = " << n;
        EXPECT_NEAR(st.standardError, n > 1 ? sd / std::sqrt(n) : 0.0, 1e-9);
        EXPECT_TRUE(std::isfinite(st.deviation));
    }
    // Values 1 and 3 give sum 4, squares 10 and n 2. The variance is (10 - 16 / 2) / 1 = 2, so the
    // deviation is sqrt 2 and the standard error is sqrt 2 / sqrt 2 = 1.
    EXPECT_NEAR(bandStatistics(4, 10, 2).deviation, std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(bandStatistics(4, 10, 2).standardError, 1.0, 1e-12);
}

TEST(OfflineParameterization, DefaultsAndCopies)
{
    IOfflineProcessing::Parameterization p(8);
    // The default reference is the channel count plus 1: 9 for 8 channels, 1 for 0.
    EXPECT_EQ(p.reference, 9);
    EXPECT_EQ(IOfflineProcessing::Parameterization(0).reference, 1);
    EXPECT_EQ(p.epochLength, 2);
    EXPECT_EQ(p.epochOverlap, 1);
    EXPECT_EQ(p.highPass, 1.0);
    EXPECT_EQ(p.lowPass, 48.0);
    EXPECT_EQ(p.eogChannels, (QVector<int>{1, 2}));
    EXPECT_EQ(p.eogTrainingStart, 5);
    EXPECT_EQ(p.eogTrainingEnd, 35);
    EXPECT_EQ(p.rejectThreshold, 75.0);
    ASSERT_EQ(p.bands.size(), 5);
    EXPECT_EQ(p.bands[2], FrequencyBand("Alpha", 8, 13));
    EXPECT_EQ(p.bands[4], FrequencyBand("Gamma", 30, 50));

    // Changing the copy's bands and EOG channels must leave p untouched.
    IOfflineProcessing::Parameterization q = p;
    q.bands[0].name = "changed";
    q.eogChannels.append(5);
    EXPECT_EQ(p.bands[0].name, "Delta");
    EXPECT_EQ(p.eogChannels.size(), 2);

    IOfflineProcessing::registerMetaTypes();
    EXPECT_NE(QMetaType::type("IOfflineProcessing::Parameterization"), QMetaType::UnknownType);
    EXPECT_NE(QMetaType::type("QVector<QVector<double> >"), QMetaType::UnknownType);
}
