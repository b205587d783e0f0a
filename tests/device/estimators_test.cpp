// Clock-offset estimator, sample-rate estimator and sample-rate corrector on
// synthetic clocks; fits checked against scipy's linregress and the closed form.
#include "clockoffsetestimator.h"
#include "logcapture.h"
#include "sampleratecorrector.h"
#include "samplerateestimator.h"
#include "testutil.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// slope and intercept of scipy.stats.linregress over the pairs; false when scipy is not at hand.
enum class Fit { Done, NoScipy, Failed };

// scipy's least-squares line through (x, y). NoScipy only when the interpreter or
// scipy is missing; a slow interpreter (a loaded machine) is waited for, and one that
// never answers is a failure, not a skip.
Fit scipyFit(const std::vector<double> &x, const std::vector<double> &y, double &slope, double &intercept)
{
    QByteArray input;
    for (size_t i = 0; i < x.size(); ++i)
        input += QByteArray::number(x[i], 'g', 17) + ' ' + QByteArray::number(y[i], 'g', 17) + '\n';
    QProcess py;
    py.start(testutil::debianPython(),
             {QStringLiteral("-c"),
              QStringLiteral("import sys\n"
                             "try:\n"
                             "    from scipy.stats import linregress\n"
                             "except ImportError:\n"
                             "    sys.exit(3)\n"
                             "d=[l.split() for l in sys.stdin if l.strip()]\n"
                             "r=linregress([float(a) for a,b in d],[float(b) for a,b in d])\n"
                             "print(repr(float(r.slope)), repr(float(r.intercept)))\n")});
    if (!py.waitForStarted(testutil::WorkTimeoutMs))
        return py.error() == QProcess::FailedToStart ? Fit::NoScipy : Fit::Failed;
    py.write(input);
    py.closeWriteChannel();
    // Ends when the interpreter exits; the bound only keeps a hung one from stalling the run.
    if (!py.waitForFinished(300000)) {
        py.kill();
        py.waitForFinished(5000);
        return Fit::Failed;
    }
    if (py.exitStatus() == QProcess::NormalExit && py.exitCode() == 3)
        return Fit::NoScipy;
    if (py.exitStatus() != QProcess::NormalExit || py.exitCode() != 0)
        return Fit::Failed;
    const QList<QByteArray> parts = py.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 2)
        return Fit::Failed;
    slope = parts[0].toDouble();
    intercept = parts[1].toDouble();
    return Fit::Done;
}

} // namespace

TEST(ClockOffsetEstimator, MeasurementOffsetAndTheSwitchToTheFittedLine)
{
    ClockOffsetEstimator e;
    EXPECT_EQ(e.getOffset(123.0), 0.0);
    EXPECT_DOUBLE_EQ(e.addMeasurement(1000, 400, 402, 1004), 601.0);
    e.reset();
    EXPECT_EQ(e.getOffset(1.0), 0.0);

    // 199 measurements: the mean, whatever the time asked; no drift yet.
    double sum = 0;
    for (int i = 0; i < 199; ++i) {
        const double t0 = 1.0e6 + i * 100.0;
        const double offset = 50.0 + 0.01 * i;
        sum += e.addMeasurement(t0, t0 - offset, t0 - offset + 1, t0 + 1);
    }
    EXPECT_NEAR(e.getOffset(0.0), sum / 199, 1e-9);
    EXPECT_NEAR(e.getOffset(5000.0), sum / 199, 1e-9);
    int span = -1;
    EXPECT_EQ(e.getDrift(span), 0.0f);
    EXPECT_EQ(span, 19); // (1e6 + 19800 - 1e6) / 1000, truncated
    // The 200th switches both to the line: offset = 50 + 1e-4 * (t - 1e6).
    e.addMeasurement(1.0e6 + 19900.0, 1.0e6 + 19900.0 - 51.99, 1.0e6 + 19900.0 - 51.99 + 1, 1.0e6 + 19900.0 + 1);
    EXPECT_NEAR(e.getOffset(1000.0 + 10.0), 50.0 + 0.01 * 100, 1e-9);
    EXPECT_NEAR(e.getDrift(span), 1e-4, 1e-10);
}

TEST(ClockOffsetEstimator, FitEqualsScipyOnANoisyClock)
{
    std::mt19937 rng(5);
    std::normal_distribution<double> jitter(0.0, 0.7);
    ClockOffsetEstimator e;
    std::vector<double> x, y;
    const double base = 5.0e8; // a host clock some days after boot, in ms
    for (int i = 0; i < 3000; ++i) {
        const double t0 = base + i * 997.0 + jitter(rng);
        const double offset = 123.4 + 2.5e-5 * (t0 - base) + jitter(rng);
        const double rtt = 4.0 + std::abs(jitter(rng));
        const double d1 = t0 - offset + rtt / 2;
        y.push_back(e.addMeasurement(t0, d1, d1 + 0.5, t0 + rtt + 0.5));
        x.push_back(t0);
    }
    double slope = 0, intercept = 0;
    const Fit fit = scipyFit(x, y, slope, intercept);
    if (fit == Fit::NoScipy)
        GTEST_SKIP() << "scipy is not available";
    ASSERT_EQ(fit, Fit::Done) << "the scipy fit did not finish";
    int span = 0;
    EXPECT_NEAR(e.getDrift(span), slope, std::abs(slope) * 1e-6); // float result
    const double hostSeconds = (base + 1.5e6) / 1000.0;
    EXPECT_NEAR(e.getOffset(hostSeconds), slope * (hostSeconds * 1000.0) + intercept, 1e-9);
    double mySlope = 0, myIntercept = 0;
    EXPECT_EQ(ClockOffsetEstimator::leastSquares(x.data(), y.data(), unsigned(x.size()), mySlope, myIntercept), 0);
    EXPECT_NEAR(mySlope, slope, std::abs(slope) * 1e-9);
    EXPECT_NEAR(myIntercept, intercept, 1e-9 * std::abs(intercept) + 1e-9);
}

TEST(ClockOffsetEstimator, MillisecondEpochClocksKeepTheirPrecision)
{
    // Host times near 1.7e12 ms, 50 ms apart: uncentred sums of x^2 would lose the
    // slope and, through the intercept, the offset itself.
    const double x0 = 1.7e12;
    const double slope = 3.0e-6;
    std::vector<double> x(1000), y(1000);
    for (int i = 0; i < 1000; ++i) {
        x[i] = x0 + 50.0 * i;
        y[i] = 5.0 + slope * (50.0 * i);
    }
    double fitted = 0, intercept = 0;
    ASSERT_EQ(ClockOffsetEstimator::leastSquares(x.data(), y.data(), 1000, fitted, intercept), 0);
    EXPECT_NEAR(fitted, slope, slope * 1e-9);

    // Through the estimator: whole-millisecond host and device clocks (exact offsets),
    // one exchange a second, the device clock running slow by 3 ppm.
    ClockOffsetEstimator e;
    std::vector<double> hx, hy;
    for (int i = 0; i < 1000; ++i) {
        const double t0 = x0 + 1000.0 * i;
        const double device = 1.0e6 + std::floor(1000.0 * i * (1.0 - slope));
        hy.push_back(e.addMeasurement(t0, device, device + 1, t0 + 3));
        hx.push_back(t0);
    }
    int span = 0;
    e.getDrift(span);
    EXPECT_EQ(span, 999);
    double pySlope = 0, pyIntercept = 0;
    const Fit fit = scipyFit(hx, hy, pySlope, pyIntercept);
    if (fit == Fit::NoScipy)
        GTEST_SKIP() << "scipy is not available";
    ASSERT_EQ(fit, Fit::Done) << "the scipy fit did not finish";
    EXPECT_NEAR(e.getDrift(span), pySlope, std::abs(pySlope) * 1e-6);
    const double at = x0 + 500000.0;
    // The offset is near 1.7e12 ms, so 2e-3 ms is a relative 1e-15.
    EXPECT_NEAR(e.getOffset(at / 1000.0), pySlope * at + pyIntercept, 2e-3);
}

TEST(ClockOffsetEstimator, RingKeepsTheNewestAndDegenerateFitsGiveZero)
{
    ClockOffsetEstimator e;
    // The first measurement is an outlier that must drop out after 100001.
    e.addMeasurement(0.0, -1.0e6, -1.0e6, 0.0);
    std::vector<double> x, y;
    for (unsigned i = 1; i <= ClockOffsetEstimator::Capacity; ++i) {
        const double t0 = 1000.0 + i * 10.0;
        const double offset = 7.0 + 1e-6 * i;
        e.addMeasurement(t0, t0 - offset, t0 - offset, t0);
        x.push_back(t0);
        y.push_back(offset);
    }
    EXPECT_EQ(e.measurementCount(), ClockOffsetEstimator::Capacity + 1);
    double slope = 0, intercept = 0;
    ASSERT_EQ(ClockOffsetEstimator::leastSquares(x.data(), y.data(), unsigned(x.size()), slope, intercept), 0);
    EXPECT_NEAR(e.getOffset(500.0), slope * 500000.0 + intercept, 1e-9);
    int span = 0;
    e.getDrift(span);
    EXPECT_EQ(span, int((qint64(x.back()) - qint64(x.front())) / 1000));

    // All at one host time: no line, offset and drift 0.
    ClockOffsetEstimator same;
    for (int i = 0; i < 300; ++i)
        same.addMeasurement(42.0, 10.0 + i, 10.0 + i, 42.0);
    EXPECT_EQ(same.getOffset(1.0), 0.0);
    EXPECT_EQ(same.getDrift(span), 0.0f);
    const double xs[3] = {1, 1, 1}, ys[3] = {1, 2, 3};
    EXPECT_EQ(ClockOffsetEstimator::leastSquares(xs, ys, 3, slope, intercept), 2);
    EXPECT_EQ(slope, 0.0);
    EXPECT_EQ(intercept, 0.0);
    EXPECT_EQ(ClockOffsetEstimator::leastSquares(xs, ys, 1, slope, intercept), 1);
}

TEST(SampleRateEstimator, PointsRateAndRing)
{
    double now = 1.0e7;
    SampleRateEstimator e([&now] { return now; });
    int count = -1;
    EXPECT_TRUE(std::isnan(e.getSampleRate(&count)));
    EXPECT_EQ(count, 0);
    for (int i = 0; i < 4999; ++i, now += 2.0)
        e.newSample();
    EXPECT_EQ(e.pointsHeld(), 0);
    e.newSample();
    now += 2.0;
    EXPECT_EQ(e.pointsHeld(), 1);
    EXPECT_TRUE(std::isnan(e.getSampleRate()));
    for (int i = 0; i < 1000; ++i, now += 2.0)
        e.newSample();
    EXPECT_EQ(e.pointsHeld(), 2);
    EXPECT_FLOAT_EQ(e.getSampleRate(&count), 500.0f);
    EXPECT_EQ(count, 6000);

    // 1000 more points at 500 per second, then a full ring at 1000 per second: the
    // older points have left the ring, so the rate is exactly the new one.
    for (int i = 0; i < 1000 * 1000; ++i, now += 2.0)
        e.newSample();
    for (int i = 0; i < 2400 * 1000; ++i, now += 1.0)
        e.newSample();
    EXPECT_EQ(e.pointsHeld(), 2400);
    EXPECT_FLOAT_EQ(e.getSampleRate(), 1000.0f);

    e.reset();
    EXPECT_EQ(e.pointsHeld(), 0);
    EXPECT_TRUE(std::isnan(e.getSampleRate()));
}

TEST(SampleRateEstimator, SlopeEqualsTheClosedFormOnAJitteredClock)
{
    std::mt19937 rng(11);
    std::normal_distribution<double> jitter(0.0, 3.0);
    std::vector<double> x, y;
    for (int i = 0; i < 700; ++i) {
        x.push_back(5000.0 + 1000.0 * i);
        y.push_back(2.0e8 + 1000.0 * i * 1.996 + jitter(rng));
    }
    long double mx = 0, my = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= x.size();
    my /= x.size();
    long double sxy = 0, sxx = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
    }
    const double closed = double(sxy / sxx);
    // The ring start does not change a least-squares slope.
    EXPECT_NEAR(SampleRateEstimator::regressionSlope(x.data(), y.data(), 700, 0), closed, closed * 1e-6);
    EXPECT_NEAR(SampleRateEstimator::regressionSlope(x.data(), y.data(), 700, 333), closed, closed * 1e-6);
    EXPECT_TRUE(std::isnan(SampleRateEstimator::regressionSlope(x.data(), y.data(), 1, 0)));
}

namespace {

// Drives a corrector with a device that delivers one sample every `period` ms: the
// clock reads the start time at the first sample and the end of sample N at the Nth.
struct CorrectorRun
{
    double period;
    qint64 now = 1700000000000;
    qint64 start = 1700000000000;
    long calls = 0;
    SampleRateCorrector corrector;

    explicit CorrectorRun(double msPerSample)
        : period(msPerSample), corrector(500.0, [this] { return now; })
    {
    }
    qint8 next()
    {
        now = calls == 0 ? start : start + qint64(std::llround((calls + 1) * period));
        ++calls;
        return corrector.newSample();
    }
};

} // namespace

TEST(SampleRateCorrector, AddsOrLeavesOutSamplesAtTheMeasuredPeriod)
{
    const struct
    {
        double msPerSample;
        int period;
        int sign;
    } cases[] = {
        {2.5, 5, +1},             // 400 per second: 500 / (500 - 400)
        {1.6, -4, -1},            // 625 per second
        {1000.0 / 498, 250, +1},  // 498 per second
        {1000.0 / 502, -250, -1}, // 502 per second
    };
    for (const auto &c : cases) {
        CorrectorRun run(c.msPerSample);
        long lastCorrection = -1;
        int corrections = 0;
        for (long n = 1; n <= 40000; ++n) {
            const qint8 k = run.next();
            if (n < 15000) {
                ASSERT_EQ(k, 0) << "sample " << n;
                continue;
            }
            if (k != 0) {
                EXPECT_EQ(k, c.sign);
                // Once the measurement has settled, corrections come |period| samples apart.
                if (n > 35000 && lastCorrection > 0)
                    EXPECT_EQ(n - lastCorrection, std::abs(c.period)) << "sample " << n;
                lastCorrection = n;
                ++corrections;
            }
        }
        EXPECT_EQ(run.corrector.correctionPeriod(), c.period) << c.msPerSample;
        EXPECT_NEAR(corrections, 25000 / std::abs(c.period), 25000 / std::abs(c.period) / 50 + 2);
        EXPECT_EQ(run.corrector.correctedCount(), 40000 + c.sign * corrections);
    }

    CorrectorRun at400(2.5);
    for (int n = 0; n < 1000; ++n)
        at400.next();
    EXPECT_DOUBLE_EQ(at400.corrector.getMeasuredRate(), 400.0);
}

TEST(SampleRateCorrector, ExactRateLogsAndNeverCorrects)
{
    LogCapture log;
    CorrectorRun run(2.0);
    for (int n = 0; n < 20000; ++n)
        ASSERT_EQ(run.next(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("SampleRateCorrector::newSample 0-division avoided")));
    run.corrector.reset();
    run.calls = 0;
    run.start = run.now;
    EXPECT_EQ(run.corrector.correctedCount(), 0);
    EXPECT_EQ(run.next(), 0);
}
