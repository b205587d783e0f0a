#include "pafcalculation.h"

#include "signalspy.h"
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A flat spectrum of 1 with one peak (0 peak value: no peak).
QVector<double> spectrumWithPeak(int length, double r, double peakHz, double peakValue)
{
    QVector<double> s(length, 1.0);
    if (peakValue > 0)
        s[int(std::lround(peakHz / r))] = peakValue;
    return s;
}

} // namespace

TEST(pafCalculation, PeakEstimatorCases)
{
    struct Case { const char *what; double r; QVector<double> spectrum; double paf; double ratio; };
    QVector<double> twoPeaks = spectrumWithPeak(30, 1.0, 9, 8);
    twoPeaks[12] = 8;
    QVector<double> halfHz(60, 1.0); // neighbours 2 bins away at 0.5 Hz resolution
    halfHz[21] = 10;
    halfHz[20] = halfHz[22] = 8;
    QVector<double> zeroNeighbours(30, 0.0);
    zeroNeighbours[11] = 5;
    const Case cases[] = {
        {"peak 10 over 1 at 10 Hz", 1.0, spectrumWithPeak(30, 1.0, 10, 10), 10.0, 10.0},
        {"peak 2 over 1: no candidate", 1.0, spectrumWithPeak(30, 1.0, 10, 2), -1, -1},
        {"peak outside 8..13 Hz", 1.0, spectrumWithPeak(30, 1.0, 14, 50), -1, -1},
        {"equal candidates: the lower wins", 1.0, twoPeaks, 9.0, 8.0},
        {"0.5 Hz: neighbours two bins away", 0.5, halfHz, 10.5, 10.0},
        {"a single nonzero bin", 1.0, zeroNeighbours, 11.0, std::numeric_limits<double>::infinity()},
        {"flat spectrum", 1.0, QVector<double>(30, 1.0), -1, -1},
        {"spectrum too short for 13 Hz and its neighbour", 1.0, spectrumWithPeak(12, 1.0, 10, 10), 10.0, 10.0},
        {"empty spectrum", 1.0, QVector<double>(), -1, -1},
        {"zero resolution", 0.0, spectrumWithPeak(30, 1.0, 10, 10), -1, -1},
        {"negative resolution", -1.0, spectrumWithPeak(30, 1.0, 10, 10), -1, -1},
    };
    for (const Case &c : cases) {
        const pafCalculation::Peak p = pafCalculation::estimatePeak(c.spectrum, c.r);
        EXPECT_DOUBLE_EQ(p.paf, c.paf) << c.what;
        EXPECT_DOUBLE_EQ(p.ratio, c.ratio) << c.what;
    }
    // The simpler estimator takes the highest alpha bin whatever its ratio.
    const pafCalculation::Peak simple = pafCalculation::simplePeak(spectrumWithPeak(30, 1.0, 10, 2), 1.0);
    EXPECT_DOUBLE_EQ(simple.paf, 10.0);
    EXPECT_DOUBLE_EQ(simple.ratio, 2.0);
    EXPECT_DOUBLE_EQ(pafCalculation::simplePeak(QVector<double>(30, 0.0), 1.0).paf, -1.0);
}

TEST(pafCalculation, StatisticsAndAveragesOncePerPeriod)
{
    pafCalculation p;
    p.setNumOfChannels(2);
    p.newPAFBufferingDuration(1);   // capacity 10: statistics at the 12th spectrum
    p.spectralBufferingDuration(1); // 10 slots: averages at the 11th spectrum
    SignalSpy stats(&p, &pafCalculation::calculatedPAF);
    SignalSpy avg(&p, &pafCalculation::CalulatedAvgPAF);
    SignalSpy buffered(&p, &pafCalculation::bufferedPSD);
    QStringList order;
    QObject::connect(&p, &pafCalculation::bufferedPSD, [&] { order << "bufferedPSD"; });
    QObject::connect(&p, &pafCalculation::CalulatedAvgPAF, [&] { order << "CalulatedAvgPAF"; });

    const int length = 60;
    const double r = 0.5;
    // A spectrum of a new length starts the period and is not used.
    p.onCalculatedPSD({spectrumWithPeak(length, r, 10, 10), spectrumWithPeak(length, r, 10, 10)}, {false, false}, r);
    EXPECT_EQ(p.spectrumLength(), length);
    EXPECT_DOUBLE_EQ(p.storedResolution(), r);
    EXPECT_TRUE(p.pafHistory(0).isEmpty());

    // Channel 0: the first entry is dropped before the statistics; then 9.5, 10, 10, 9.5,
    // 10, an artefact, and spectra without a peak. Channel 1: 9.5, 9.5, 10, 10 and no
    // peak; its 12th entry (10) comes after the statistics and does not count.
    const double ch0[12] = {10, 9.5, 10, 10, 9.5, 10, -2, 0, 0, 0, 0, 0};
    const double ch1[12] = {9.5, 9.5, 10, 10, 0, 0, 0, 0, 0, 0, 0, 10};
    for (int call = 0; call < 12; ++call) {
        const bool artefact = ch0[call] < -1;
        QVector<double> s0 = spectrumWithPeak(length, r, artefact ? 10.0 : ch0[call], artefact || ch0[call] > 0 ? 10 : 0);
        QVector<double> s1 = spectrumWithPeak(length, r, ch1[call], ch1[call] > 0 ? 10 : 0);
        if (call == 0)
            s0[24] = 1000; // 12 Hz in channel 0's first spectrum only: must not reach the average
        p.onCalculatedPSD({s0, s1}, {artefact, false}, r);
        if (call < 10) {
            EXPECT_EQ(avg.count(), 0) << call;
        }
        if (call < 11) {
            EXPECT_EQ(stats.count(), 0) << call;
        }
    }
    ASSERT_EQ(stats.count(), 1);
    const QVector<double> mode = stats.at(0).at(0).value<QVector<double>>();
    const QVector<double> mean = stats.at(0).at(1).value<QVector<double>>();
    const QVector<double> dev = stats.at(0).at(2).value<QVector<double>>();
    EXPECT_DOUBLE_EQ(mode[0], 10.0);
    EXPECT_NEAR(mean[0], 9.8, 1e-12);
    EXPECT_NEAR(dev[0], std::sqrt(0.06), 1e-12);
    EXPECT_DOUBLE_EQ(mode[1], 9.5); // tie of 2 and 2: the earlier value keeps the place
    EXPECT_NEAR(mean[1], 9.75, 1e-12);
    EXPECT_NEAR(dev[1], 0.25, 1e-12);
    EXPECT_EQ(p.pafHistory(0).size(), 11);
    EXPECT_DOUBLE_EQ(p.pafHistory(0)[5], -1.0); // the artefact entry
    EXPECT_DOUBLE_EQ(p.ratioHistory(0)[5], -1.0);

    // Averages at the 11th spectrum, over spectra 2..11: the first one's 12 Hz bin is gone.
    ASSERT_EQ(avg.count(), 1);
    EXPECT_EQ(order, (QStringList{"bufferedPSD", "CalulatedAvgPAF"}));
    const QVector<QVector<double>> averaged = buffered.at(0).at(0).value<QVector<QVector<double>>>();
    EXPECT_DOUBLE_EQ(buffered.at(0).at(1).toDouble(), r);
    ASSERT_EQ(averaged.size(), 2);
    EXPECT_NEAR(averaged[0][24], 1.0, 1e-12);
    // Channel 0, spectra 2..11: 10 Hz peaks (10) in spectra 3, 4, 6, and the artefact
    // spectrum 7, 9.5 Hz in 2 and 5: bin 20 averages (4 * 10 + 6) / 10.
    EXPECT_NEAR(averaged[0][20], 4.6, 1e-12);
    EXPECT_NEAR(averaged[0][19], 2.8, 1e-12);
    const QVector<double> avgPaf = avg.at(0).at(0).value<QVector<double>>();
    EXPECT_DOUBLE_EQ(avgPaf[0], 10.0);
    EXPECT_DOUBLE_EQ(avgPaf[1], 10.0); // bin 20 averages 2.8, bin 19 only 1.9

    // The period's one-shot results do not come again while the buffers roll on.
    for (int call = 0; call < 30; ++call)
        p.onCalculatedPSD({spectrumWithPeak(length, r, 11, 10), spectrumWithPeak(length, r, 11, 10)}, {false, false}, r);
    EXPECT_EQ(stats.count(), 1);
    EXPECT_EQ(avg.count(), 1);
    EXPECT_EQ(p.pafHistory(1).size(), 11);
}

TEST(pafCalculation, DisarmedAfterConstructionAndDefensiveInputs)
{
    pafCalculation p;
    EXPECT_EQ(p.paf(), QVector<double>(8, -1.0));
    SignalSpy stats(&p, &pafCalculation::calculatedPAF);
    SignalSpy avg(&p, &pafCalculation::CalulatedAvgPAF);
    QVector<QVector<double>> psd(8, spectrumWithPeak(250, 1.0, 10, 10));
    for (int i = 0; i < 700; ++i)
        p.onCalculatedPSD(psd, QVector<bool>(8, false), 1.0);
    EXPECT_EQ(stats.count(), 0);
    EXPECT_EQ(avg.count(), 0);
    EXPECT_EQ(p.pafHistory(0).size(), 601);

    // Fewer spectra or flags than channels, an empty call, refused settings: no crash.
    p.onCalculatedPSD({}, {}, 1.0);
    p.onCalculatedPSD({spectrumWithPeak(250, 1.0, 10, 10)}, {}, 1.0);
    EXPECT_DOUBLE_EQ(p.pafHistory(0).last(), 10.0);
    EXPECT_DOUBLE_EQ(p.pafHistory(7).last(), -1.0);
    p.spectralBufferingDuration(0);
    p.newPAFBufferingDuration(-5);
    p.setNumOfChannels(-1);
    EXPECT_EQ(p.spectralSlots(), 600);
    EXPECT_EQ(p.pafCapacity(), 600);
    EXPECT_EQ(p.channelCount(), 8);
}
