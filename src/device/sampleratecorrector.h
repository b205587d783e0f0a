#pragma once

#include <QtGlobal>

#include <functional>

// Keeps the sample stream of old firmware at its nominal rate: compares the measured
// rate over a window of up to 599 nominal seconds with the nominal rate and says when
// a sample is to be sent twice (+1) or left out (-1). One caller (the poll task); no
// lock.
class SampleRateCorrector
{
public:
    static constexpr int RingSize = 600;
    using Clock = std::function<qint64()>; // wall-clock milliseconds since the epoch

    explicit SampleRateCorrector(double nominalRate, Clock clockMs = Clock());

    void reset();
    // Counts one sample: +1 to add a sample here, -1 to leave this one out, else 0.
    qint8 newSample();
    // Average rate since the first sample (0 before the first whole nominal second).
    double getMeasuredRate() const;

    int correctionPeriod() const { return _correctionPeriod; }
    int correctedCount() const { return _correctedCount; }

private:
    Clock _clock;
    int _nominalRate = 0;
    quint32 _sampleCount = 0;
    quint32 _windowCount = 0;
    int _correctedCount = 0;
    int _minSamples = 0;
    quint32 _windowSize = 0;
    qint64 _firstTime = 0;
    int _correctionPeriod = 0;
    int _samplesSinceCorrection = 0;
    int _oldestIndex = 0;
    int _nextIndex = 0;
    qint64 _pointTimes[RingSize] = {};
};
