// Throughput of the live feature stages.
//
// BM_BandPowerUpdate: one band-power update of 32 channels at the 2000-sample window,
// i.e. 50 samples fed and one computation with its four signals. The live chain runs
// 10 updates a second; the "core_percent_at_live_rate" counter is the share of one
// core that takes, in percent (goal: below 2).
#include "bandpowerextraction.h"
#include "movementdetector.h"
#include "signalqualityfeatures.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QVector>

#include <chrono>
#include <cmath>

namespace {

QVector<ChannelData> makeBlock(int samples, int start)
{
    QVector<ChannelData> block(samples);
    for (int i = 0; i < samples; ++i) {
        ChannelData &d = block[i];
        d.timeStamp = start + i;
        d.mask = 0xffffffffu;
        for (int c = 0; c < 32; ++c)
            d.data[c] = qint32(20000.0 * std::sin(0.1257 * (start + i) + c) + 3000.0 * std::sin(0.77 * (start + i)));
    }
    return block;
}

void BM_BandPowerUpdate(benchmark::State &state)
{
    const int window = int(state.range(0));
    BandPowerExtraction bp;
    bp.setNumOfChannels(32);
    bp.setCalculationWindow(window);
    bp.setSpectrumChannel(3);
    bp.onBand1Idx(3);
    bp.onBand2Idx(7);
    // Receivers that keep copies, as the window does.
    QVector<double> kept;
    QObject::connect(&bp, &BandPowerExtraction::PSDFinished, [&](QVector<double> psd, double, int) { kept = psd; });
    const QVector<ChannelData> block = makeBlock(50, 0);
    for (int i = 0; i < window / 50 + 1; ++i)
        bp.onMultipleNewData(makeBlock(50, i * 50), 0);
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bp.onMultipleNewData(block, 0);
        benchmark::DoNotOptimize(kept.constData());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.SetItemsProcessed(state.iterations());
    // Percent of one core at 10 updates a second (500 samples/s, shift 50).
    state.counters["core_percent_at_live_rate"] = seconds / double(state.iterations()) * 10.0 * 100.0;
}
BENCHMARK(BM_BandPowerUpdate)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

// All 32 channels' signal-quality figures over full 4096-sample buffers.
void BM_SignalQuality32(benchmark::State &state)
{
    SignalQualityFeatures q;
    for (int i = 0; i < 4096; ++i)
        for (int c = 0; c < 32; ++c)
            q.addSample(20000.0 * std::sin(0.2 * i + c), c);
    for (auto _ : state) {
        for (int c = 0; c < 32; ++c)
            q.computeChannelFeatures(c);
        benchmark::DoNotOptimize(q.rms1_40);
    }
    state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(BM_SignalQuality32)->Unit(benchmark::kMillisecond);

void BM_MovementSample(benchmark::State &state)
{
    movementDetector m;
    const QVector<ChannelData> block = makeBlock(64, 0);
    int i = 0;
    for (auto _ : state) {
        m.onAccelData(block[i++ & 63]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MovementSample);

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
