// Plot: construction, configuration, reset and accessors.
#include "plot.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Longest window the buffers accept, in points (a sanity bound on the product of
// window length and sampling rate when no point limit thins it out).
constexpr int MaxWindowPoints = 1 << 20;

int truncToInt(double x)
{
    if (!(x == x))
        return 0;
    if (x >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (x <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(x);
}

int clampWindow(int points)
{
    return std::min(std::max(points, 0), MaxWindowPoints);
}
} // namespace

Plot::Plot(QWidget *parent)
    : QWidget(parent)
{
}

Plot::~Plot() = default;

Plot::Geometry Plot::computeGeometry()
{
    // Samples that come ahead of the window's clock are drawn past its end: the window
    // holds that much more, so that it is full from its start all the same.
    const double L = _displayLength + std::max(0.0, -_latency);
    const double fs = _samplingFrequency;
    int d = _maxPoints > 0 ? truncToInt(L * fs / _maxPoints) : 0;
    if (d <= 0) {
        _maxPoints = _maxPoints / 2;
        d = _maxPoints > 0 ? truncToInt(L * fs / _maxPoints) : 0;
    }
    // A window shorter than its point limit keeps every sample.
    if (d <= 0)
        d = 1;
    _decimation = d;
    _size = clampWindow(truncToInt(L * (fs / d)));
    _time.resize(_size);
    if (_filled > _size)
        _filled = _size;
    return {d, _size};
}

// The points of a window are `_decimation` samples apart and the newest one ends
// it: point i lies (size - i) x decimation samples before the window's end. A
// window of L seconds seldom holds a whole number of points, so spreading the
// points over L instead would draw the older samples up to several points away
// from the time they were recorded (and from their markers).
void Plot::fillTimeAxis()
{
    const double fs = _samplingFrequency;
    const double samples = _displayLength * fs;
    const double drawn = _caughtUp ? std::max(0.0, _latency) : _latency;
    for (int i = 0; i < _size; ++i)
        _time[i] = (samples - double(qint64(_size - i) * _decimation)) / fs - drawn;
}

void Plot::setCaughtUp(bool caughtUp)
{
    if (caughtUp == _caughtUp)
        return;
    _caughtUp = caughtUp;
    fillTimeAxis();
}

void Plot::setLatency(double seconds)
{
    const double advance = std::max(0.0, -_latency);
    _latency = std::isfinite(seconds) ? seconds : 0.0;
    if (std::max(0.0, -_latency) != advance) {
        // The window holds another length: it starts again from empty.
        setTimeWindow(int(_displayLength), _maxPoints);
        return;
    }
    fillTimeAxis();
}

// A window holds samples only in its newest `_filled` points: after a configuration
// it fills from empty, after a reset its older points are empty-sample markers until
// new samples have pushed them out. Those points go to the curve, at the end of the
// window where they belong, so a refilling plot grows from its right edge instead of
// lying at the left (or far off the canvas) for a window's length.
int Plot::pointsWithSamples(int held, int filled, int axisSize)
{
    return std::max(0, std::min({held, filled, axisSize}));
}

void Plot::emitReady(int c, int graph)
{
    const int held = _plotBufferRaw[c].count();
    const int k = pointsWithSamples(held, _filled, _time.size());
    emit plotReady(_plotBuffer[c].mid(held - k, k), _time.mid(_time.size() - k, k), c, k, graph);
}

void Plot::setTimeWindow(int seconds, int maxPoints)
{
    _replotCounter = 0;
    _decimationCounter = 0;
    _displayLength = seconds;
    _maxPoints = maxPoints;
    const Geometry g = computeGeometry();
    const double fs = _samplingFrequency;
    _replotInterval = std::max(1, truncToInt(0.25 * fs / g.decimation));
    _replotIntervalAdditional = std::max(0, truncToInt(0.25 * fs / g.decimation));
    _sizeAdditional = clampWindow(truncToInt(fs / g.decimation * _displayLength));
    fillTimeAxis();
    for (int c = 0; c < _numberOfChannels; ++c) {
        _plotBufferRaw[c].reset(_size);
        _plotBuffer[c].fill(0.0, _size);
    }
    if (_samplingFrequencyAdditional > 0)
        setSamplingFrequencyADD(_samplingFrequencyAdditional);
    else
        ensureAdditionalGeometry();
}

// The additional channel's window follows the main geometry while it has no
// rate of its own: its raw window, display buffer and time axis all take the
// new length together, so the additional path never reaches past any of them.
void Plot::ensureAdditionalGeometry()
{
    const double fs = _samplingFrequency;
    // Its decimation follows too: the time axis below assumes the main one.
    _decimationAdditional = _decimation;
    _plotBufferRawAdditional.reset(_sizeAdditional);
    _plotBufferAdditional.fill(0.0, _sizeAdditional);
    _timeAdditional.resize(_sizeAdditional);
    for (int i = 0; i < _sizeAdditional; ++i)
        _timeAdditional[i] = double(qint64(_decimation) * i) / fs;
    if (_filledAdditional > _sizeAdditional)
        _filledAdditional = _sizeAdditional;
}

void Plot::setSamplingFrequency(float fs)
{
    qDebug() << "Plot::setSamplingFrequency" << fs;
    _samplingFrequency = fs;
    _replotCounter = 0;
    _decimationCounter = 0;
    const Geometry g = computeGeometry();
    _replotInterval = std::max(1, truncToInt(0.25 * double(fs) / g.decimation));
    fillTimeAxis();
    for (int c = 0; c < _numberOfChannels; ++c) {
        _plotBufferRaw[c].reset(_size);
        _plotBuffer[c].fill(EmptySample, _size);
        _channelEnabled[c] = true;
        _dcMean[c] = 0.0f;
        _dcOffset[c] = 0.0f;
        _channelPosition[c] = 50.0f * (c + 1);
    }
}

void Plot::setNumberOfChannels(int channels)
{
    // Channel counts come from recording headers: keep them to what the buffers hold.
    const int n = std::min(std::max(channels, 1), int(MaxChannels));
    _amplitudeScale = 1.0f;
    _replotCounter = 0;
    _decimationCounter = 0;
    _numberOfChannels = n;
    const Geometry g = computeGeometry();
    const double fs = _samplingFrequency;
    _replotInterval = std::max(1, truncToInt(0.05 * fs / g.decimation));
    _decimationAdditional = g.decimation;
    _replotIntervalAdditional = std::max(0, truncToInt(0.25 * fs / g.decimation));
    _sizeAdditional = clampWindow(truncToInt(fs / g.decimation * _displayLength));
    _timeAdditional.resize(_sizeAdditional);
    fillTimeAxis();
    for (int c = 0; c < n; ++c) {
        _plotBufferRaw[c].reset(_size);
        _plotBuffer[c].fill(0.0, _size);
        _channelEnabled[c] = true;
        _dcMean[c] = 0.0f;
        _dcOffset[c] = 0.0f;
        _channelPosition[c] = 50.0f * (n - c);
    }
    for (int c = n; c < MaxChannels; ++c)
        _channelEnabled[c] = false;
    _enabledChannels = n;
    _plotBufferRawAdditional.reset(_sizeAdditional);
    _plotBufferAdditional.fill(0.0, _sizeAdditional);
    for (int i = 0; i < _sizeAdditional; ++i)
        _timeAdditional[i] = double(qint64(g.decimation) * i) / fs;
    if (_filledAdditional > _sizeAdditional)
        _filledAdditional = _sizeAdditional;
}

void Plot::resetBuffers(int skip)
{
    _index = 0;
    _indexAdditional = 0;
    _replotCounter = 0;
    _replotCounterAdditional = 0;
    _filled = 0;
    _filledAdditional = 0;
    _decimationCounter = 0;
    _decimationCounterAdditional = 0;
    for (int c = 0; c < _numberOfChannels; ++c) {
        _plotBuffer[c].fill(EmptySample);
        _plotBufferRaw[c].fill(EmptySample);
    }
    _plotBufferAdditional.fill(EmptySample);
    _plotBufferRawAdditional.fill(EmptySample);
    _skipCount = std::max(0, skip);
}

void Plot::setSamplingFrequencyADD(float fs)
{
    qDebug() << "Plot::setSamplingFrequencyADD" << fs;
    _filledAdditional = 0;
    _replotCounterAdditional = 0;
    _decimationCounterAdditional = 0;
    _samplingFrequencyAdditional = fs;
    _maxPointsAdditional = _maxPoints;
    const double total = double(fs) * _displayLength;
    int dec = 0;
    if (_maxPointsAdditional > 1) {
        // The largest point count not above the samples in the window.
        if (total >= 2.0) {
            const int m = int(std::min<double>(_maxPointsAdditional, std::floor(total)));
            _maxPointsAdditional = m;
            dec = truncToInt(total / m);
        } else {
            _maxPointsAdditional = 1;
        }
    } else {
        dec = truncToInt(total / std::max(1, _maxPointsAdditional));
    }
    _decimationAdditional = std::max(1, dec);
    _sizeAdditional = fs > 0 ? clampWindow(truncToInt(double(fs) / _decimationAdditional * _displayLength)) : 0;
    _timeAdditional.resize(_sizeAdditional);
    _replotIntervalAdditional = std::max(1, truncToInt(0.05 * double(fs) / _decimationAdditional));
    for (int i = 0; i < _sizeAdditional; ++i)
        _timeAdditional[i] = i * _displayLength / _sizeAdditional;
    _plotBufferRawAdditional.reset(_sizeAdditional);
    _plotBufferRawAdditional.resize(_sizeAdditional, EmptySample);
    _plotBufferAdditional.fill(EmptySample, _sizeAdditional);
    _channelEnabled[0] = true;
}

bool Plot::passGate(int &counter, int factor)
{
    if (_skipCount > 0)
        --_skipCount;
    else
        ++counter;
    if (counter < std::max(1, factor))
        return false;
    counter = 0;
    return true;
}

double Plot::timeAt(int i) const
{
    return (i >= 0 && i < _time.size()) ? _time.at(i) : 0.0;
}

double Plot::timeAdditionalAt(int i) const
{
    return (i >= 0 && i < _timeAdditional.size()) ? _timeAdditional.at(i) : 0.0;
}

double Plot::displayScale() const
{
    return _amplitudeScale > 0.0f ? double(_amplitudeScale) : 1.0;
}

void Plot::freezeOffsets()
{
    for (int c = 0; c < _numberOfChannels; ++c)
        _dcOffset[c] = _dcMean[c];
}

void Plot::setAmplitudeScale(double scale) { _amplitudeScale = float(scale); }
float Plot::amplitudeScale() const { return _amplitudeScale; }

void Plot::enableChannel(int index)
{
    if (index < 0 || index >= MaxChannels)
        return;
    if (!_channelEnabled[index])
        ++_enabledChannels;
    _channelEnabled[index] = true;
}

void Plot::disableChannel(int index)
{
    if (index < 0 || index >= MaxChannels)
        return;
    if (_channelEnabled[index])
        --_enabledChannels;
    _channelEnabled[index] = false;
}

bool Plot::isChannelEnabled(int index) const
{
    return index >= 0 && index < MaxChannels && _channelEnabled[index];
}

int Plot::enabledChannelCount() const { return _enabledChannels; }
void Plot::setDisplayLength(int seconds) { _displayLength = seconds; }
int Plot::displayLength() const { return int(_displayLength); }
void Plot::setAutoscale(bool on) { _autoscale = on; }
int Plot::windowSize() const { return _size; }
int Plot::decimation() const { return _decimation; }
float Plot::samplingFrequency() const { return _samplingFrequency; }

float Plot::currentTime() const
{
    return _index < _time.size() ? float(_time.at(_index)) : 0.0f;
}

void Plot::setSyncTime(float time) { _syncTime = time; }
void Plot::setReplotInterval(int interval) { _replotInterval = interval; }

void Plot::setChannelPosition(float position, int index)
{
    if (index >= 0 && index < MaxChannels)
        _channelPosition[index] = position;
}

void Plot::setRunning(bool running) { _running = running; }

float Plot::channelPosition(int index) const
{
    return (index >= 0 && index < MaxChannels) ? _channelPosition[index] : 0.0f;
}

float Plot::dcOffset(int index) const
{
    return (index >= 0 && index < MaxChannels) ? _dcOffset[index] : 0.0f;
}

float Plot::dcMean(int index) const
{
    return (index >= 0 && index < MaxChannels) ? _dcMean[index] : 0.0f;
}

QVector<double> Plot::rawBuffer(int channel) const
{
    return (channel >= 0 && channel < MaxChannels) ? _plotBufferRaw[channel].toVector() : QVector<double>();
}

const QVector<double> &Plot::displayBuffer(int channel) const
{
    static const QVector<double> none;
    return (channel >= 0 && channel < MaxChannels) ? _plotBuffer[channel] : none;
}
