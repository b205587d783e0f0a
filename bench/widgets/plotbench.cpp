// Cost of the plot buffers and the spectrogram store at the real-time rate.
// Reports the fraction of one core each needs (counter "core%").
#include "plot.h"
#include "rasterdata.h"
#include "spectrogram.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double SamplesPerSecond = 500.0;
constexpr double SpectraPerSecond = 10.0;

ChannelData makeSample(int n)
{
    ChannelData s;
    s.mask = 0xffffffffu;
    for (int c = 0; c < 32; ++c)
        s.data[c] = qint32(50000.0 * std::sin(0.05 * n + c));
    return s;
}

// 32 channels, 30 s window. Arguments: the point limit (500 is what the window
// uses; 15000 keeps every sample) and the replot cadence (every 27 processed samples).
void BM_PlotAddValue(benchmark::State &state)
{
    Plot plot;
    plot.setNumberOfChannels(32);
    plot.setTimeWindow(30, int(state.range(0)));
    plot.resetBuffers(0);
    plot.setReplotInterval(25);
    // The curves keep a copy of every buffer they are handed, as the window does.
    QVector<double> curves[32];
    QObject::connect(&plot, &Plot::plotReady,
                     [&](QVector<double> b, QVector<double>, int index, int, int) { curves[index] = b; });
    std::vector<ChannelData> samples;
    for (int i = 0; i < 1000; ++i)
        samples.push_back(makeSample(i));
    size_t i = 0;
    for (auto _ : state) {
        plot.addValue(samples[i]);
        if (++i == samples.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["core%"] = benchmark::Counter(SamplesPerSecond * 100.0 * state.iterations(),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlotAddValue)->Arg(500)->Arg(15000);

// Largest raster the window offers: 30 s at 0.25 Hz (4 s analysis window).
void BM_SpectrogramAddSpectrum(benchmark::State &state)
{
    Spectrogram s;
    const double resolution = 0.25;
    s.setParameters(30, resolution);
    QVector<double> spectrum(1001);
    for (int k = 0; k < spectrum.size(); ++k)
        spectrum[k] = 1.0 / (1 + k);
    std::unique_ptr<RasterData> item;
    for (auto _ : state) {
        s.addSpectrum(spectrum, resolution, 30);
        item.reset(s.rasterData()); // the plot item frees the previous raster
        item->setTimeRange(0, 300);
        item->applyValueRange();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["core%"] = benchmark::Counter(SpectraPerSecond * 100.0 * state.iterations(),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SpectrogramAddSpectrum);
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
