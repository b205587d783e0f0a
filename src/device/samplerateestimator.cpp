/*
 * Under the mutex, records a (host time, sample count) point at every thousandth sample from the
 * 5000th on, and overwrites the oldest point once 2400 are held. The least-squares slope of time
 * against count, in milliseconds per sample, is inverted into samples per second.
 */
#include "samplerateestimator.h"

#include "lsl/lsl_c.h"

#include <QMutexLocker>

#include <limits>

SampleRateEstimator::SampleRateEstimator(Clock clockMs) : _clock(std::move(clockMs))
{
    if (!_clock)
        _clock = [] { return lsl_local_clock() * 1000.0; };
    reset();
}

void SampleRateEstimator::reset()
{
    QMutexLocker lock(&_mutex);
    _pointsHeld = 0;
    _nextIndex = 0;
    _sampleCount = 0;
}

int SampleRateEstimator::pointsHeld()
{
    QMutexLocker lock(&_mutex);
    return _pointsHeld;
}

void SampleRateEstimator::newSample()
{
    QMutexLocker lock(&_mutex);
    ++_sampleCount;
    if (_sampleCount >= 5000 && _sampleCount % 1000 == 0) {
        _pointTimes[_nextIndex] = _clock();
        _pointCounts[_nextIndex] = _sampleCount;
        _nextIndex = (_nextIndex + 1) % Capacity;
        if (_pointsHeld < Capacity)
            ++_pointsHeld;
    }
}

float SampleRateEstimator::regressionSlope(const double *x, const double *y, int n, int start)
{
    if (n < 2)
        return std::numeric_limits<float>::quiet_NaN();
    long double sx = 0.0L;
    for (int k = 0; k < n; ++k)
        sx += x[(start + k) % n];
    const long double mx = sx / n;
    long double sxy = 0.0L, sxx = 0.0L;
    for (int k = 0; k < n; ++k) {
        const int i = (start + k) % n;
        // Summing dx times y instead of dx times centred y gives the same slope, because the dx
        // sum to zero.
        const long double dx = x[i] - mx;
        sxy += dx * y[i];
        sxx += dx * dx;
    }
    if (sxx == 0.0L)
        return std::numeric_limits<float>::quiet_NaN();
    return float(sxy / sxx);
}

float SampleRateEstimator::getSampleRate(int *sampleCount)
{
    QMutexLocker lock(&_mutex);
    if (sampleCount)
        *sampleCount = _sampleCount;
    // Once the ring has wrapped, the oldest point sits at _nextIndex. Before that, the points fill
    // slots 0 to _pointsHeld-1.
    const int start = _nextIndex < _pointsHeld ? _nextIndex : 0;
    const float slope = regressionSlope(_pointCounts, _pointTimes, _pointsHeld, start);
    // One point per 1000 samples every 3906.25 ms gives a slope of 3.90625, which is 256 per
    // second. Before the 6000th sample there are fewer than two points, and the result is
    // not-a-number.
    return 1000.0f / slope;
}
