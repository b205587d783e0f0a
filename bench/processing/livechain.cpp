// Samples per second through the live chain for 32 channels:
// power-line cleaner -> pre-filter -> two 500-tap FIR filters, fed with playback blocks
// and, separately, with single samples as a device stream delivers them, from a source
// at 500 and at 1000 samples/s (which the pre-filter halves behind its anti-alias filter).
#include "firfilter.h"
#include "powerlinecleaner.h"
#include "prefilter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

// Owns one stage of each kind and wires them so that the cleaner feeds pre, and pre feeds both FIR
// filters. Block signals go to block slots and single-sample signals to single-sample slots, so
// each input path keeps its own form through the chain.
struct Chain
{
    PowerLineCleaner cleaner;
    PreFilter pre;
    FirFilter analysis, display;
    // Counts the samples leaving display only. The analysis filter's output is computed but never
    // counted.
    long long out = 0;

    explicit Chain(int rate)
    {
        cleaner.setSampleRate(rate);
        cleaner.enable(50);
        pre.setNumOfChannels(32);
        pre.setSourceRate(rate);
        pre.onNewReferenceChannel(33); // common average
        for (FirFilter *f : {&analysis, &display}) {
            f->setNumOfChannels(32);
            // Both filters get coefficients built from the same arguments, whatever the source
            // rate passed to Chain.
            f->setCoefficients(FirFilter::bandPassCoeff(1, 48, 500, 500));
            f->enable();
        }
        QObject::connect(&cleaner, &PowerLineCleaner::newMultipleProcessedData, &pre, &PreFilter::onMultipleNewData);
        QObject::connect(&cleaner, &PowerLineCleaner::newProcessedData, &pre, &PreFilter::onNewData);
        for (FirFilter *f : {&analysis, &display}) {
            QObject::connect(&pre, &PreFilter::newMultipleProcessedData, f, &FirFilter::onMultipleNewData);
            QObject::connect(&pre, &PreFilter::newProcessedData, f, &FirFilter::onNewData);
        }
        QObject::connect(&display, &FirFilter::newMultipleProcessedData,
                         [this](QVector<ChannelData> d, int) { out += d.size(); });
        QObject::connect(&display, &FirFilter::newProcessedData, [this](ChannelData) { ++out; });
    }
};

// Builds n samples of 32 channels: Gaussian noise (sd 20000) plus a sine of amplitude 50000 that
// repeats every 10 samples. That is 50 Hz at a 500 samples/s source and 100 Hz at 1000. The same
// seed gives the same block.
QVector<ChannelData> makeBlock(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, 20000);
    QVector<ChannelData> block(n);
    for (int k = 0; k < n; ++k) {
        block[k].mask = 0xFFFFFFFFu;
        for (int c = 0; c < 32; ++c)
            block[k].data[c] = qint32(noise(rng) + 50000 * std::sin(2 * M_PI * 50 * k / 500.0));
    }
    return block;
}

void BM_LiveChainBlocks(benchmark::State &state)
{
    // range(0) is the block length and range(1) the source rate. The same block goes in on every
    // iteration.
    Chain chain(int(state.range(1)));
    const QVector<ChannelData> block = makeBlock(int(state.range(0)), 1);
    for (auto _ : state)
        chain.cleaner.onMultipleNewData(block);
    state.SetItemsProcessed(state.iterations() * block.size());
    // Divided by 1000, so after the rate division the counter reads thousands of samples per
    // second.
    state.counters["x_live_rate"] = benchmark::Counter(double(state.iterations() * block.size()) / 1000.0,
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LiveChainBlocks)
    ->Args({50, 500})
    ->Args({250, 500})
    ->Args({250, 1000})
    ->Unit(benchmark::kMicrosecond);

void BM_LiveChainSingleSamples(benchmark::State &state)
{
    Chain chain(int(state.range(0)));
    const QVector<ChannelData> block = makeBlock(500, 2);
    int i = 0;
    for (auto _ : state) {
        chain.cleaner.onNewData(block[i]);
        // Wraps around the 500 prepared samples so single samples keep arriving in order.
        i = (i + 1) % block.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["x_live_rate"] = benchmark::Counter(double(state.iterations()) / 1000.0,
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LiveChainSingleSamples)->Arg(500)->Arg(1000);

} // namespace

BENCHMARK_MAIN();
