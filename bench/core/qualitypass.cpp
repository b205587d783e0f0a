// One signal-quality pass over 32 channels with full 4096-sample buffers, as the
// controller runs it inside its sample slot once per 1000 samples. Goal: under 1 % of
// one core at 1000 samples/s, that is under 10 ms per pass.
#include "signalqualityindex.h"

#include "processing/signalqualityfeatures.h"

#include <benchmark/benchmark.h>

#include <cmath>

static void BM_QualityPass32(benchmark::State &state)
{
    SignalQualityFeatures features;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < SignalQualityFeatures::BufferLength; ++i) {
        const double t = double(i) / 500.0;
        for (int ch = 0; ch < 32; ++ch) {
            // nanovolts: offset, alpha, mains and a little drift
            const double value = 20e6 + ch * 1e5 + 20e3 * std::sin(2 * pi * 10 * t + ch) +
                                 5e3 * std::sin(2 * pi * 50 * t) + 1e3 * t;
            features.addSample(value, ch);
        }
    }
    for (auto _ : state) {
        SignalQualityIndex::Pass pass = SignalQualityIndex::computePass(features, 32);
        benchmark::DoNotOptimize(pass.quality.data());
    }
}
BENCHMARK(BM_QualityPass32)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
