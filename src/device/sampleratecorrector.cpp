/*
 * Counts incoming samples and stamps the wall clock once per nominal second into a 600-slot ring.
 * From the samples counted across the ring's span it derives a signed period: how many samples
 * pass between corrections. newSample does both the bookkeeping and the decision, so each received
 * sample needs exactly one call. getMeasuredRate reads the same ring.
 */
#include "sampleratecorrector.h"

#include <QDateTime>
#include <QDebug>

#include <cmath>
#include <cstdlib>

SampleRateCorrector::SampleRateCorrector(double nominalRate, Clock clockMs) : _clock(std::move(clockMs))
{
    if (!_clock)
        _clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // The rate is truncated, so 256.9 counts as 256. At 256 per second, corrections wait for 7680
    // samples and the window counts at most 153344.
    _nominalRate = int(nominalRate);
    _minSamples = int(nominalRate * 30);
    _windowSize = quint32(_nominalRate) * 599u;
}

void SampleRateCorrector::reset()
{
    _sampleCount = 0;
    _windowCount = 0;
    _correctedCount = 0;
    _correctionPeriod = 0;
    _samplesSinceCorrection = 0;
    _oldestIndex = 0;
    _nextIndex = 0;
    _windowSize = quint32(_nominalRate) * 599u;
}

qint8 SampleRateCorrector::newSample()
{
    if (_sampleCount == 0) {
        _oldestIndex = 0;
        _nextIndex = 1;
        _firstTime = _clock();
        _pointTimes[0] = _firstTime;
    }
    ++_correctedCount;
    ++_sampleCount;
    if (_windowCount < _windowSize)
        ++_windowCount;

    if (_nominalRate > 0 && _sampleCount % quint32(_nominalRate) == 0) {
        const qint64 now = _clock();
        _pointTimes[_nextIndex] = now;
        const qint64 elapsed = now - _pointTimes[_oldestIndex];
        const double b = _nominalRate;
        double c;
        if (elapsed <= 0) {
            // No time passed on the wall clock: no rate to compare, no correction.
            c = b * 1e10;
        } else {
            // u is the measured rate and c the signed period. With b at 256, 256 samples over 1010
            // ms give u of 253.47 and c of about 101: the device runs slow, so one sample is added
            // every 101. A fast device gives a negative c, and a sample is left out instead.
            const double u = double(_windowCount) * 1000.0 / double(elapsed);
            if (u != b) {
                c = b / (b - u);
            } else {
                qDebug() << "SampleRateCorrector::newSample 0-division avoided";
                c = b * 1e10;
            }
        }
        const double rounded = std::floor(c + 0.5);
        // The value is clamped to the int range. The 1e10 fallback lands on 2147483647, which puts
        // any correction beyond two billion samples.
        _correctionPeriod = rounded > 2147483647.0 ? 2147483647 : rounded < -2147483647.0 ? -2147483647 : int(rounded);

        // Once the ring is full, the oldest point moves ahead of each overwrite. The span
        // therefore covers at most 599 seconds, which matches the cap on _windowCount.
        if (_nextIndex == RingSize - 1) {
            _nextIndex = 0;
            if (_oldestIndex == 0)
                _oldestIndex = 1;
        } else {
            ++_nextIndex;
            if (_nextIndex == _oldestIndex)
                _oldestIndex = (_oldestIndex + 1) % RingSize;
        }
    }

    ++_samplesSinceCorrection;
    if (_samplesSinceCorrection < std::abs(_correctionPeriod))
        return 0;
    _samplesSinceCorrection = 0;
    // The count still restarts at each period. During the first 30 nominal seconds, corrections
    // that fall due are lost rather than delayed.
    if (_correctionPeriod == 0 || int(_sampleCount) < _minSamples)
        return 0;
    if (_correctionPeriod > 0) {
        ++_correctedCount;
        return 1;
    }
    --_correctedCount;
    return -1;
}

double SampleRateCorrector::getMeasuredRate() const
{
    if (_sampleCount == 0 || _nominalRate <= 0)
        return 0.0;
    const int newest = _nextIndex == 0 ? RingSize - 1 : _nextIndex - 1;
    const qint64 span = _pointTimes[newest] - _firstTime;
    if (_sampleCount < quint32(_nominalRate) || span <= 0)
        return 0.0;
    // The newest point was stamped at the last whole multiple of the rate, so count and span end
    // at the same sample. For example, 1000 samples at 256 per second use 768.
    const quint32 whole = _sampleCount - _sampleCount % quint32(_nominalRate);
    return double(whole) * 1000.0 / double(span);
}
