/*
 * Tests GMCTurbo's regression helpers and its training run. The static detrend and the fitOneEOG
 * and fitTwoEOG fits are checked on synthetic noise with known leakage coefficients. Degenerate
 * inputs must leave every coefficient at 0 and a non-empty lastFitProblem. The run test sets the
 * training length, starts training and feeds samples through onNewData, then checks the order of
 * the emitted signals and the per-channel coefficient vectors they carry.
 */
#include "gmcturbo.h"

#include "signalspy.h"
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {
// Gaussian noise with standard deviation scale. The fixed seed makes every fit deterministic.
QVector<double> noise(int n, unsigned seed, double scale = 1.0)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> d(0, scale);
    QVector<double> v(n);
    for (double &x : v)
        x = d(rng);
    return v;
}
} // namespace

TEST(GMCTurboFit, DetrendExamples)
{
    // A straight line detrends to zeros. {0, 1, 0} has zero slope and mean 1/3, so only the mean
    // is removed.
    const QVector<double> a = GMCTurbo::detrend({1, 2, 3});
    for (double v : a)
        EXPECT_NEAR(v, 0.0, 1e-12);
    const QVector<double> b = GMCTurbo::detrend({0, 1, 0});
    EXPECT_NEAR(b[0], -1.0 / 3, 1e-12);
    EXPECT_NEAR(b[1], 2.0 / 3, 1e-12);
    EXPECT_NEAR(b[2], -1.0 / 3, 1e-12);
    EXPECT_EQ(GMCTurbo::detrend({5.0}), QVector<double>{0.0}); // one sample: no slope, no NaN
    EXPECT_TRUE(GMCTurbo::detrend({}).isEmpty());
}

TEST(GMCTurboFit, RecoversKnownCoefficients)
{
    const int n = 5000;
    const QVector<double> e1 = noise(n, 1, 300), e2 = noise(n, 2, 200), eeg = noise(n, 3, 1);
    QVector<double> x(n), single(n);
    for (int i = 0; i < n; ++i) {
        // Weights 3 and -0.5 are the known answer. The offset and ramp must be removed by the
        // fit's detrend for the coefficients to come back to within 1e-9.
        x[i] = 3 * e1[i] - 0.5 * e2[i] + 40 + 0.02 * i;     // plus a straight line
        single[i] = 2 * e1[i] - 7 + 0.3 * i;
    }
    GMCTurbo g;
    // Copies are passed because the fit detrends its arguments in place.
    QVector<double> a = x, b = e1, c = e2;
    EXPECT_TRUE(g.fitTwoEOG(a, b, c));
    EXPECT_NEAR(g.getEOG1Coefficient(), 3.0, 1e-9);
    EXPECT_NEAR(g.getEOG2Coefficient(), -0.5, 1e-9);
    // The fit leaves its arguments detrended.
    double mean = 0;
    for (double v : a)
        mean += v;
    EXPECT_NEAR(mean / n, 0.0, 1e-9);

    QVector<double> s = single, e = e1;
    EXPECT_TRUE(g.fitOneEOG(s, e));
    EXPECT_NEAR(g.getSingleEOGCoefficient(), 2.0, 1e-9);

    // With real EEG on top, the regression still finds the leak to good accuracy.
    for (int i = 0; i < n; ++i)
        x[i] += 20 * eeg[i];
    a = x, b = e1, c = e2;
    g.fitTwoEOG(a, b, c);
    // The added EEG is independent of both EOGs, so the estimates move only slightly, and 0.01
    // bounds that drift.
    EXPECT_NEAR(g.getEOG1Coefficient(), 3.0, 0.01);
    EXPECT_NEAR(g.getEOG2Coefficient(), -0.5, 0.01);

    const QVector<double> corrected = g.correct({10, 20}, {1, 2}, {4, 8});
    // correct subtracts each EOG sample times its coefficient: 10 - c1 * 1 - c2 * 4.
    EXPECT_DOUBLE_EQ(corrected[0], (10 - g.getEOG1Coefficient() * 1) - g.getEOG2Coefficient() * 4);
}

TEST(GMCTurboFit, DegenerateInputsGiveZeroAndAReason)
{
    const int n = 1000;
    const QVector<double> e = noise(n, 9, 100), x = noise(n, 10, 50);
    QVector<double> line(n), twice(n);
    for (int i = 0; i < n; ++i) {
        line[i] = 12.5 + 3 * i; // flat once detrended
        twice[i] = -2 * e[i] + 5;
    }
    // Each case has no unique regression answer: a regressor that is flat or zero after
    // detrending, too few samples, or two regressors where one is flat or they are proportional.
    // twice = -2e + 5 detrends to -2 times detrended e.
    struct Case { const char *name; QVector<double> x, e1, e2; bool two; };
    const Case cases[] = {
        {"flat single EOG", x, line, {}, false},
        {"zero single EOG", x, QVector<double>(n, 0.0), {}, false},
        {"one sample", {3.0}, {2.0}, {}, false},
        {"first EOG flat", x, line, e, true},
        {"second EOG constant", x, e, QVector<double>(n, 4.0), true},
        {"proportional EOGs", x, e, twice, true},
        {"empty", {}, {}, {}, true},
    };
    for (const Case &c : cases) {
        // A fresh object per case, so the zero checks cannot see values from an earlier case.
        GMCTurbo g;
        QVector<double> a = c.x, b = c.e1, d = c.e2;
        const bool ok = c.two ? g.fitTwoEOG(a, b, d) : g.fitOneEOG(a, b);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_FALSE(g.lastFitProblem().isEmpty()) << c.name;
        EXPECT_EQ(g.getSingleEOGCoefficient(), 0.0) << c.name;
        EXPECT_EQ(g.getEOG1Coefficient(), 0.0) << c.name;
        EXPECT_EQ(g.getEOG2Coefficient(), 0.0) << c.name;
    }
}

TEST(GMCTurboRun, CollectsFitsAndEmitsInOrder)
{
    GMCTurbo g;
    g.setEOGTrainingDuration(20);
    // 20 s gives 10000 samples, that is 500 samples per second.
    EXPECT_EQ(g.trainingLength(), 10000);
    g.setEOGTrainingDuration(std::numeric_limits<int>::max()); // no overflow into a negative length
    EXPECT_EQ(g.trainingLength(), std::numeric_limits<int>::max());
    g.setEOGTrainingDuration(-3);
    // A negative duration clamps to a length of 0.
    EXPECT_EQ(g.trainingLength(), 0);
    g.setNumOfChannels(4);
    // Only EOG2 is set. EOG1 keeps -1, which EOGIndex reports as the first argument.
    g.setEOG2Channel(1);
    g.setEOGTrainingDuration(1); // 500 samples

    QStringList order;
    QObject::connect(&g, &GMCTurbo::stopEEGrecording, [&] { order << "stop"; });
    QObject::connect(&g, &GMCTurbo::EOGIndex, [&](int a, int b) { order << QString("index %1 %2").arg(a).arg(b); });
    QObject::connect(&g, &GMCTurbo::GMCCoefficients, [&](QVector<double>, QVector<double>) { order << "coeff"; });
    QObject::connect(&g, &GMCTurbo::EOGTrainingFinished, [&] { order << "finished"; });
    SignalSpy coeffs(&g, &GMCTurbo::GMCCoefficients);
    SignalSpy problems(&g, &GMCTurbo::trainingProblem);

    const QVector<double> eog = noise(600, 4, 1000), other = noise(600, 5, 100);
    g.onNewData(ChannelData()); // not training: ignored
    g.onStartEOGTraining();
    for (int k = 0; k < 100; ++k)
        g.onNewData(ChannelData());
    g.onStartEOGTraining(); // starts over
    // Training stays on through the 500th sample and is off after the 501st.
    for (int k = 0; k < 501; ++k) {
        ChannelData s;
        // Channel 0 carries 1.5 times the EOG on channel 1 plus independent noise. Channel 2
        // carries -0.25 times that EOG.
        s.data[0] = qint32(1.5 * eog[k] + other[k]);
        s.data[1] = qint32(eog[k]);
        s.data[2] = qint32(-0.25 * eog[k]);
        s.data[3] = 77; // flat channel: its coefficient is simply 0
        g.onNewData(s);
        EXPECT_EQ(g.isTraining(), k < 500) << k;
    }
    EXPECT_EQ(order, (QStringList{"stop", "index -1 1", "coeff", "finished"}));
    ASSERT_EQ(coeffs.size(), 1);
    const QVector<double> vkh = coeffs[0][0].value<QVector<double>>();
    const QVector<double> vkv = coeffs[0][1].value<QVector<double>>();
    // With EOG1 at -1, the first coefficient vector is all zeros.
    EXPECT_EQ(vkh, QVector<double>(4, 0.0));
    ASSERT_EQ(vkv.size(), 4);
    EXPECT_NEAR(vkv[0], 1.5, 0.02);
    EXPECT_EQ(vkv[1], 0.0); // the EOG channel itself
    EXPECT_NEAR(vkv[2], -0.25, 0.01);
    EXPECT_NEAR(vkv[3], 0.0, 1e-9);
    EXPECT_EQ(problems.size(), 0);

    // Both EOG channels -1: zeros; two identical EOG channels: zeros and a message.
    GMCTurbo none;
    none.setNumOfChannels(3);
    none.setEOGTrainingDuration(1);
    SignalSpy noneCoeffs(&none, &GMCTurbo::GMCCoefficients);
    none.onStartEOGTraining();
    for (int k = 0; k < 501; ++k)
        none.onNewData(ChannelData());
    ASSERT_EQ(noneCoeffs.size(), 1);
    EXPECT_EQ(noneCoeffs[0][0].value<QVector<double>>(), QVector<double>(3, 0.0));

    // Channels 1 and 2 receive identical values, so the two-EOG fit is degenerate: it must yield
    // zero coefficients and exactly one trainingProblem.
    GMCTurbo same;
    same.setNumOfChannels(3);
    same.setEOG1Channel(1);
    same.setEOG2Channel(2);
    same.setEOGTrainingDuration(1);
    SignalSpy sameCoeffs(&same, &GMCTurbo::GMCCoefficients);
    SignalSpy sameProblems(&same, &GMCTurbo::trainingProblem);
    same.onStartEOGTraining();
    for (int k = 0; k < 501; ++k) {
        ChannelData s;
        s.data[0] = qint32(eog[k] + other[k]);
        s.data[1] = s.data[2] = qint32(eog[k]);
        same.onNewData(s);
    }
    ASSERT_EQ(sameCoeffs.size(), 1);
    for (double v : sameCoeffs[0][0].value<QVector<double>>() + sameCoeffs[0][1].value<QVector<double>>())
        EXPECT_EQ(v, 0.0);
    EXPECT_EQ(sameProblems.size(), 1);
}
