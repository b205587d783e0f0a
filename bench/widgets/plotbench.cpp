// Cost of the plot buffers and the spectrogram store at the real-time rate.
// Reports the percentage of one core each needs at the real-time rate (counter
// "core%": 500 samples/s, ten spectra/s).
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
    plot.setAutoscale(state.range(2) != 0);
    // The curves keep a copy of every buffer they are handed, as the window does.
    QVector<double> curves[32];
    if (state.range(1))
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
    state.counters["core%"] = benchmark::Counter(double(state.iterations()) / (SamplesPerSecond * 100.0),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Second argument: 1 when a receiver keeps a copy of each buffer (as the curves do);
// third: autoscale on (the window's default) or off. 571 points is the time
// plot's width, which the window passes; 15000 keeps every sample of 30 s.
BENCHMARK(BM_PlotAddValue)->Args({571, 1, 1})->Args({15000, 1, 1})->Args({15000, 0, 1})->Args({15000, 1, 0});

// 27 incoming samples and then one full data preparation of every channel
// (amplitude estimation and display conversion), whatever the decimation.
void BM_PlotAddValueAndReplot(benchmark::State &state)
{
    Plot plot;
    plot.setNumberOfChannels(32);
    plot.setTimeWindow(30, int(state.range(0)));
    plot.resetBuffers(0);
    QVector<double> curves[32];
    QObject::connect(&plot, &Plot::plotReady,
                     [&](QVector<double> b, QVector<double>, int index, int, int) { curves[index] = b; });
    std::vector<ChannelData> samples;
    for (int i = 0; i < 27 * 40; ++i)
        samples.push_back(makeSample(i));
    // Fill the window first, so every replot works on a full one.
    for (int i = 0; i < 15000 * 2; ++i)
        plot.addValue(samples[size_t(i) % samples.size()]);
    size_t i = 0;
    for (auto _ : state) {
        for (int k = 0; k < 27; ++k) {
            plot.addValue(samples[i]);
            if (++i == samples.size())
                i = 0;
        }
        plot.rescaleEEG();
    }
    state.SetItemsProcessed(state.iterations() * 27);
    state.counters["core%"] = benchmark::Counter(double(state.iterations()) / (SamplesPerSecond / 27.0 * 100.0),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlotAddValueAndReplot)->Arg(571)->Arg(15000);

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
    state.counters["core%"] = benchmark::Counter(double(state.iterations()) / (SpectraPerSecond * 100.0),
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
