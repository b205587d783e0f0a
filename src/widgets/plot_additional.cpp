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
        for (int i = 1; i <= 3; ++i) {
            SampleRing &raw = _plotBufferRaw[i];
            QVector<double> &display = _plotBuffer[i];
            if (display.size() < std::max(_filled, _size))
                display.resize(std::max(_filled, _size));
            double *out = display.data();
            for (int b = 0; b < _filled; ++b) {
                if (b < raw.count()) {
                    out[b] = raw.at(b) / StandardGravity;
                } else {
                    qDebug() << "ERROR Plot::addValueAccelerometer k" << b << "_plotBufferRaw[].size()"
                             << raw.count() << "_size" << _size;
                    raw.resize(_size, 0.0);
                    if (b >= raw.count())
                        break;
                }
            }
            emit plotAdditionalReady(display, _time, i, _filled);
        }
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
        float lowest = 1000000.0f;
        float highest = -1000000.0f;
        if (_filledAdditional > 1) {
            const int scan = std::min(_filledAdditional - 1, raw.count());
            for (int j = 0; j < scan; ++j) {
                const double x = raw.newest(j);
                if (x == EmptySample)
                    continue;
                lowest = std::min(lowest, float(x));
                highest = std::max(highest, float(x));
            }
        }
        const double span = double(highest) - double(lowest);
        QVector<double> &display = _plotBufferAdditional;
        if (display.size() < std::max(_filledAdditional, _sizeAdditional))
            display.resize(std::max(_filledAdditional, _sizeAdditional));
        double *out = display.data();
        for (int i = 0; i < _filledAdditional; ++i) {
            if (i < raw.count()) {
                // A flat stretch has no range to spread over: it sits mid-height.
                out[i] = span == 0.0 ? 0.5 : (raw.at(i) - double(lowest)) / span;
            } else {
                qDebug() << "ERROR k" << i << "_plotBufferRaw[0].size()" << raw.count() << "_size"
                         << _sizeAdditional;
                raw.resize(_sizeAdditional, 0.0);
                if (i >= raw.count())
                    break;
            }
        }
        emit plotAdditionalReady(display, _timeAdditional, 0, _filledAdditional);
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
    for (int i = 1; i <= 3; ++i)
        emit plotAdditionalReady(_plotBuffer[i], _time, i, _filled);
}

void Plot::replotAdditional()
{
    emit plotAdditionalReady(_plotBufferAdditional, _time, 0, _filledAdditional);
}
