// Plot: the EEG time plot path and the amplitude-scale estimation.
#include "plot.h"
#include "plotscale.h"

#include <algorithm>
#include <cmath>

// Puts one sample into the raw ring buffers and returns false when passGate drops it.
// atLeastOneChannel turns a zero channel count into one, so the EEG path buffers at least one
// channel.
bool Plot::takeEegSample(const ChannelData &sample, bool atLeastOneChannel)
{
    if (!passGate(_decimationCounter, _decimation))
        return false;
    if (atLeastOneChannel && _numberOfChannels <= 0)
        _numberOfChannels = 1;
    double v[MaxChannels];
    // Values are divided by 1000, so 2500 becomes 2.5, and a channel whose mask bit is clear gets
    // 0. _numberOfChannels must not exceed MaxChannels, the size of v.
    for (int c = 0; c < _numberOfChannels; ++c)
        v[c] = (sample.mask & (1u << c)) ? sample.data[c] / 1000.0 : 0.0;
    if (_filled < _size)
        ++_filled;
    // When the sweep reaches the end, the offsets are frozen before writing restarts at position
    // 0.
    if (_index >= _size) {
        freezeOffsets();
        _index = 0;
    }
    for (int c = 0; c < _numberOfChannels; ++c) {
        // This is a slow running mean: each sample moves it one hundredth of the way.
        _dcMean[c] = float(0.99 * _dcMean[c] + 0.01 * v[c]);
        _plotBufferRaw[c].push(v[c], _size);
    }
    return true;
}

void Plot::estimateScale(int updateIndex, bool channelPlot, int onlyChannel)
{
    bool marker = false;
    double excursion = 0.0;
    // A channel plot measures only its own channel against ChannelLimits; the EEG plot takes the
    // largest excursion over the enabled channels against EegLimits.
    if (channelPlot) {
        if (onlyChannel >= 0 && onlyChannel < MaxChannels)
            excursion = PlotScale::blockExcursion(_plotBufferRaw[onlyChannel], _index, &marker);
    } else {
        for (int c = 0; c < _numberOfChannels; ++c) {
            if (_channelEnabled[c])
                excursion = std::max(excursion, PlotScale::blockExcursion(_plotBufferRaw[c], _index, &marker));
        }
    }
    const double scale = PlotScale::scaleForExcursion(
        excursion, channelPlot ? PlotScale::ChannelLimits : PlotScale::EegLimits);
    _amplitudeScale = float(scale);
    emit updateMicroVolts(updateIndex, PlotScale::microVoltsForScale(scale));
    // A missing-point marker in any measured block also freezes the offsets, after the new scale
    // has been sent.
    if (marker)
        freezeOffsets();
}

void Plot::convertChannel(int c, double baseLine)
{
    const SampleRing &raw = _plotBufferRaw[c];
    QVector<double> &display = _plotBuffer[c];
    const int n = raw.count();
    // The display buffer grows to hold the whole window but never shrinks.
    const int wanted = std::max(n, _size);
    if (display.size() < wanted)
        display.resize(wanted);
    const double offset = _dcOffset[c];
    const double inverse = 1.0 / displayScale();
    double *out = display.data();
    const double *first, *second;
    int firstCount, secondCount;
    raw.segments(&first, &firstCount, &second, &secondCount);
    // The ring's two segments are written one after the other. For example, raw 12 with offset 2,
    // displayScale 0.5 and baseline 50 gives 70.
    for (int i = 0; i < firstCount; ++i)
        out[i] = (first[i] - offset) * inverse + baseLine;
    out += firstCount;
    for (int i = 0; i < secondCount; ++i)
        out[i] = (second[i] - offset) * inverse + baseLine;
}

void Plot::addValue(ChannelData sample)
{
    if (!takeEegSample(sample, true))
        return;
    if (_replotCounter++ > _replotInterval)
        replotEEG(timeAt(_index));
    ++_index;
}

void Plot::replotEEG(double sweepTime)
{
    if (!_autoscale) {
        if (_filled < _size)
            freezeOffsets();
    } else {
        estimateScale(0, false, -1);
    }
    for (int c = 0; c < _numberOfChannels; ++c) {
        convertChannel(c, _channelPosition[c]);
        emitReady(c, 0);
    }
    emit rePlotEEG(sweepTime);
    _replotCounter = 0;
}

void Plot::publishEEG()
{
    // The latest processed sample is the one before the sweep position.
    replotEEG(timeAt(_index - 1));
}

void Plot::rescaleEEG()
{
    if (_autoscale) {
        if (_numberOfChannels == 0) {
            // Nothing to measure: put the current scale back on its step grid.
            const long long k = (long long)std::floor(5.0 * double(_amplitudeScale) + 1e-4);
            const double scale = PlotScale::scaleForSteps(k, PlotScale::EegLimits);
            _amplitudeScale = float(scale);
            emit updateMicroVolts(0, PlotScale::microVoltsForScale(scale));
        } else {
            estimateScale(0, false, -1);
        }
    } else if (_filled < _size) {
        freezeOffsets();
    }
    for (int c = 0; c < _numberOfChannels; ++c) {
        convertChannel(c, _channelPosition[c]);
        emitReady(c, 0);
    }
    // Before the first sample there is no latest point: the window start stands in.
    emit rePlotEEG(timeAt(_index - 1));
}
