// Plot: the single-channel time curves of the spectrum and spectrogram views.
#include "plot.h"

namespace
{
// Which signals each twin uses.
constexpr int SpectrumMicroVoltsIndex = 2;
// The two twins share the channel code below and differ only in these numbers: which
// updateMicroVolts index they report and which graph number goes to emitReady and picks the sweep
// signal.
constexpr int SpectrumGraph = 1;
constexpr int SpectrogramMicroVoltsIndex = 1;
constexpr int SpectrogramGraph = 2;
} // namespace

void Plot::addValueSpectrumChan(ChannelData sample, int channel)
{
    addValueChannel(sample, channel, SpectrumMicroVoltsIndex, SpectrumGraph);
}

void Plot::addValueSpectrogramChan(ChannelData sample, int channel)
{
    addValueChannel(sample, channel, SpectrogramMicroVoltsIndex, SpectrogramGraph);
}

void Plot::rescaleSpectrumChan(int channel)
{
    rescaleChannel(channel, SpectrumGraph);
}

void Plot::rescaleSpectrogramChan(int channel)
{
    rescaleChannel(channel, SpectrogramGraph);
}

void Plot::emitChannelSweep(int graph, double time)
{
    // Any graph other than SpectrumGraph, not only SpectrogramGraph, gets the spectrogram sweep
    // signal.
    if (graph == SpectrumGraph)
        emit rePlotSpectrumChan(time);
    else
        emit rePlotSpectrogramChan(time);
}

void Plot::addValueChannel(const ChannelData &sample, int channel, int microVoltsIndex, int graph)
{
    if (!takeEegSample(sample, false))
        return;
    // The counter is post-incremented: after a replot resets it, an interval of 3 lets the fifth
    // accepted sample through. The sweep time is taken before _index advances.
    if (_replotCounter++ > _replotInterval)
        replotChannel(channel, microVoltsIndex, graph, timeAt(_index));
    ++_index;
}

void Plot::replotChannel(int channel, int microVoltsIndex, int graph, double sweepTime)
{
    // A channel the buffers do not hold has nothing to show.
    if (channel >= 0 && channel < _numberOfChannels) {
        if (!_autoscale) {
            if (_filled < _size)
                freezeOffsets();
        } else {
            estimateScale(microVoltsIndex, true, channel);
        }
        // The single-channel curve is drawn around display value 50 rather than around a
        // per-channel position.
        convertChannel(channel, 50.0);
        emitReady(channel, graph);
        emitChannelSweep(graph, sweepTime);
    }
    // The counter restarts even for a channel outside the buffers.
    _replotCounter = 0;
}

void Plot::publishSpectrumChan(int channel)
{
    replotChannel(channel, SpectrumMicroVoltsIndex, SpectrumGraph, timeAt(_index - 1));
}

void Plot::publishSpectrogramChan(int channel)
{
    replotChannel(channel, SpectrogramMicroVoltsIndex, SpectrogramGraph, timeAt(_index - 1));
}

void Plot::rescaleChannel(int channel, int graph)
{
    // With autoscale on, rescaling is left to the replot path.
    if (_autoscale)
        return;
    if (channel < 0 || channel >= _numberOfChannels)
        return;
    convertChannel(channel, 50.0);
    emitReady(channel, graph);
    emitChannelSweep(graph, timeAt(_index - 1));
}
