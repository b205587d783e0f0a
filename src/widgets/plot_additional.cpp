// Plot: accelerometer axes (main buffers 1-3) and the additional channel.
#include "plot.h"

#include <QDebug>
#include <algorithm>
#include <cmath>

namespace
{
constexpr double StandardGravity = 9806.65; // mm/s² per g
}

void Plot::storeAccelerometer(const double *axis, bool inPlace)
{
    static const char *names[] = {"", "_plotBufferRaw[1].size()", "_plotBufferRaw[2].size()",
                                  "_plotBufferRaw[3].size()"};
    for (int i = 1; i <= 3; ++i) {
        SampleRing &raw = _plotBufferRaw[i];
        if (raw.count() > _index) {
            if (inPlace)
                raw.set(_index, axis[i - 1]);
            else
                raw.push(axis[i - 1], _size);
        } else {
            qDebug() << "ERROR _index" << _index << names[i] << raw.count() << "_size" << _size;
            raw.resize(_size, 0.0);
        }
    }
}

void Plot::addValueAccelerometer(ChannelData sample, int)
{
    if (!passGate(_decimationCounter, _decimation))
        return;
    if (_index >= _size)
        _index = 0;
    const double axis[3] = {double(sample.data[0]), double(sample.data[1]), double(sample.data[2])};
    auto pushAxes = [&] {
        for (int i = 1; i <= 3; ++i)
            _plotBufferRaw[i].push(axis[i - 1], _size);
    };

    // Alignment to the sync time needs a time axis with a step.
    if (_syncTime != -1.0f && _time.size() >= 2 && _index < _time.size()) {
        const double t = _time.at(_index);
        const double step = float(_time.at(1));
        const double half = 0.5 * _displayLength;
        const double d = t - double(_syncTime);
        if (std::fabs(d) <= step) {
            // in step
        } else if (d > half) {
            while (_index < _size) {
                pushAxes();
                ++_index;
            }
            _index = 0;
        } else if (d > step) {
            while (_index > 0) {
                --_index;
                if (_time.at(_index) <= double(_syncTime))
                    break;
            }
        } else if (-d > half) {
            _index = 0;
        } else {
            while (_index < _size && _time.at(_index) < double(_syncTime) - step) {
                pushAxes();
                ++_index;
            }
        }
    }

    if (_filled < _size)
        ++_filled;
    if (_index > _filled)
        _filled = _index;
    storeAccelerometer(axis, false);

    if (_samplingFrequencyAdditional != 0.0f && _indexAdditional > 1) {
        while (_index + 1 < _size) {
            const double gap = timeAdditionalAt(_indexAdditional - 1) - timeAt(_index + 1);
            if (!(gap > 0.03 && gap < 1.0))
                break;
            ++_index;
            if (_filled < _size)
                ++_filled;
            storeAccelerometer(axis, true);
        }
    }

    if (_replotCounter++ > _replotInterval) {
        emitAccelerometer();
        if (_samplingFrequencyAdditional == 0.0f && _index < _size)
            emit rePlotAdditional(_index, timeAt(_index));
        _replotCounter = 0;
    }
    ++_index;
}

void Plot::addValueAdditional(ChannelData sample)
{
    if (!passGate(_decimationCounterAdditional, _decimationAdditional))
        return;
    if (_indexAdditional >= _sizeAdditional)
        _indexAdditional = 0;
    if (_filledAdditional < _sizeAdditional)
        ++_filledAdditional;
    if (_indexAdditional > _filledAdditional)
        _filledAdditional = _indexAdditional;

    SampleRing &raw = _plotBufferRawAdditional;
    if (raw.count() > _indexAdditional) {
        raw.push(double(sample.data[0]), _sizeAdditional);
    } else {
        qDebug() << "ERROR _index" << _indexAdditional << "_plotBufferRawAdditional.size()" << raw.count()
                 << "_size" << _sizeAdditional;
        raw.resize(_sizeAdditional, 0.0);
    }

    if (_replotCounterAdditional++ > _replotIntervalAdditional) {
        emitAdditional();
        emit rePlotAdditional(_indexAdditional, timeAdditionalAt(_indexAdditional));
        _replotCounterAdditional = 0;
    }
    ++_indexAdditional;

    if (_indexAdditional > 0 && _index > 0
        && timeAdditionalAt(_indexAdditional - 1) - timeAt(_index - 1) > 1.0)
        resetBuffers(0);
}

void Plot::replotAccelerometer()
{
    emitAccelerometer();
}

// The three axes in g, as many of their newest points as hold samples (after a reset
// the older ones are still markers), at the end of the window where the newest belongs.
void Plot::emitAccelerometer()
{
    for (int i = 1; i <= 3; ++i) {
        const SampleRing &raw = _plotBufferRaw[i];
        const int held = raw.count();
        const int k = pointsWithSamples(held, _filled, _time.size());
        QVector<double> &display = _plotBuffer[i];
        if (display.size() < std::max(k, _size))
            display.resize(std::max(k, _size));
        double *out = display.data();
        for (int j = 0; j < k; ++j)
            out[j] = raw.at(held - k + j) / StandardGravity;
        emit plotAdditionalReady(display.mid(0, k), _time.mid(_time.size() - k, k), i, k);
    }
}

void Plot::replotAdditional()
{
    emitAdditional();
}

// The additional channel spread over 0 to 1 between its lowest and highest sample in
// the window, as many of its newest points as hold samples (after a reset the older
// ones are still markers), at the end of the window where the newest belongs.
void Plot::emitAdditional()
{
    const SampleRing &raw = _plotBufferRawAdditional;
    const int held = raw.count();
    const int k = pointsWithSamples(held, _filledAdditional, _timeAdditional.size());
    float lowest = 1000000.0f;
    float highest = -1000000.0f;
    for (int j = 0; j < k; ++j) {
        const double x = raw.newest(j);
        if (x == EmptySample)
            continue;
        lowest = std::min(lowest, float(x));
        highest = std::max(highest, float(x));
    }
    const double span = double(highest) - double(lowest);
    QVector<double> &display = _plotBufferAdditional;
    if (display.size() < std::max(k, _sizeAdditional))
        display.resize(std::max(k, _sizeAdditional));
    double *out = display.data();
    for (int j = 0; j < k; ++j) {
        // A flat stretch has no range to spread over: it sits mid-height.
        out[j] = span == 0.0 ? 0.5 : (raw.at(held - k + j) - double(lowest)) / span;
    }
    emit plotAdditionalReady(display.mid(0, k), _timeAdditional.mid(_timeAdditional.size() - k, k), 0, k);
}
