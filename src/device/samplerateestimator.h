#pragma once

#include <QMutex>

#include <functional>

// Measures the rate at which a device really delivers samples: one point (host time,
// sample count) every 1000 samples from the 5000th on, the newest 2400 points kept,
// and the rate from a least-squares line through them. Fed by the poll task, read by
// the controller; every entry point takes the mutex.
class SampleRateEstimator
{
public:
    static constexpr int Capacity = 2400;
    using Clock = std::function<double()>; // host time in milliseconds

    // The default clock is the Lab Streaming Layer clock in milliseconds.
    explicit SampleRateEstimator(Clock clockMs = Clock());

    void reset();
    void newSample();
    // Samples per second; not-a-number with fewer than two points. Writes the sample
    // count through sampleCount when given.
    float getSampleRate(int *sampleCount = nullptr);

    // Least-squares slope of y on x over n ring entries from start (wrapping modulo n);
    // not-a-number with fewer than two points or all x equal.
    static float regressionSlope(const double *x, const double *y, int n, int start);

    int pointsHeld();

private:
    Clock _clock;
    int _pointsHeld = 0;
    int _nextIndex = 0;
    int _sampleCount = 0;
    double _pointTimes[Capacity] = {};
    double _pointCounts[Capacity] = {};
    QMutex _mutex;
};
