/*
 * Keeps a ring of clock-offset measurements, each paired with its host send time, and answers
 * offset and drift queries from it. addMeasurement writes slot count modulo Capacity. getOffset
 * and getDrift read the first min(count, Capacity) slots, which are exactly the filled ones. _fit
 * does not depend on slot order, so wrap-around needs no reordering. Each public instance member
 * locks _mutex; the static fit helpers take no lock.
 */
#include "clockoffsetestimator.h"

#include <QMutexLocker>

#include <cmath>

ClockOffsetEstimator::ClockOffsetEstimator()
{
    _sendTimes = new double[Capacity];
    _offsets = new double[Capacity];
    reset();
}

ClockOffsetEstimator::~ClockOffsetEstimator()
{
    delete[] _sendTimes;
    delete[] _offsets;
}

void ClockOffsetEstimator::reset()
{
    QMutexLocker lock(&_mutex);
    // Only the count is cleared; stale values stay in the arrays but fall outside the slots that
    // are read.
    _measurementCount = 0;
}

unsigned ClockOffsetEstimator::measurementCount()
{
    QMutexLocker lock(&_mutex);
    return _measurementCount;
}

double ClockOffsetEstimator::addMeasurement(double t0, double t1, double t2, double t3)
{
    QMutexLocker lock(&_mutex);
    // At count 100000 the index wraps to 0 and overwrites the oldest entry.
    const unsigned i = _measurementCount % Capacity;
    // With t0 = 1000, t1 = 1500, t2 = 1502 and t3 = 1010, this gives -((500) + (492)) / 2 = -496.
    const double offset = -((t1 - t0) + (t2 - t3)) / 2.0;
    _offsets[i] = offset;
    _sendTimes[i] = t0;
    ++_measurementCount;
    return offset;
}

int ClockOffsetEstimator::_fit(const double *x, const double *y, unsigned n, double &slope, double &meanX,
                               double &meanY)
{
    slope = meanX = meanY = 0.0;
    if (n < 2)
        return 1;
    long double sx = 0.0L, sy = 0.0L;
    double minX = x[0], maxX = x[0];
    for (unsigned i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
        minX = std::min(minX, x[i]);
        maxX = std::max(maxX, x[i]);
    }
    // Equal x values are caught here, before the sums, so they never reach the division.
    if (minX == maxX)
        return 2;
    const long double mx = sx / n;
    const long double my = sy / n;
    long double sxx = 0.0L, sxy = 0.0L;
    for (unsigned i = 0; i < n; ++i) {
        const long double dx = x[i] - mx;
        sxx += dx * dx;
        sxy += dx * (y[i] - my);
    }
    if (sxx == 0.0L)
        return 2;
    slope = double(sxy / sxx);
    meanX = double(mx);
    meanY = double(my);
    return 0;
}

int ClockOffsetEstimator::leastSquares(const double *x, const double *y, unsigned n, double &slope,
                                       double &intercept)
{
    double meanX = 0.0, meanY = 0.0;
    const int result = _fit(x, y, n, slope, meanX, meanY);
    intercept = result == 0 ? meanY - slope * meanX : 0.0;
    if (result != 0)
        slope = 0.0;
    return result;
}

double ClockOffsetEstimator::getOffset(double hostSeconds)
{
    QMutexLocker lock(&_mutex);
    // Sends are stored in milliseconds, so the query's seconds are scaled by 1000 below before the
    // line is evaluated.
    const unsigned n = std::min<quint32>(_measurementCount, Capacity);
    if (n == 0)
        return 0.0;
    if (n < MinFitCount) {
        long double sum = 0.0L;
        for (unsigned i = 0; i < n; ++i)
            sum += _offsets[i];
        // Below 200 measurements this is a plain mean: offsets of -496, -498 and -500 give -498.
        return double(sum / n);
    }
    double slope = 0.0, meanX = 0.0, meanY = 0.0;
    if (_fit(_sendTimes, _offsets, n, slope, meanX, meanY) != 0)
        return 0.0;
    // The line through the means: no large intercept to cancel against.
    return meanY + slope * (1000.0 * hostSeconds - meanX);
}

float ClockOffsetEstimator::getDrift(int &span)
{
    QMutexLocker lock(&_mutex);
    const unsigned n = std::min<quint32>(_measurementCount, Capacity);
    if (n == 0) {
        span = 0;
        return 0.0f;
    }
    const double newest = _sendTimes[(_measurementCount - 1) % Capacity];
    // With count 100005 and n 100000, newest is slot 4 and oldest is slot 5.
    const double oldest = _sendTimes[(_measurementCount - n) % Capacity];
    // Times are truncated before subtracting: 2500.7 and 500.2 give 2000 ms, so span is 2.
    span = int((qint64(std::trunc(newest)) - qint64(std::trunc(oldest))) / 1000);
    if (n < MinFitCount)
        return 0.0f;
    double slope = 0.0, meanX = 0.0, meanY = 0.0;
    if (_fit(_sendTimes, _offsets, n, slope, meanX, meanY) != 0)
        return 0.0f;
    return float(slope);
}
