// Time of one protocol validation for the usual two-second window, a 0.1 Hz tACS (ten-second
// window) and the longest window any input can ask for (the step count is bounded).
#include "protocolvalidation.h"

#include <benchmark/benchmark.h>

namespace {

ProtocolSessionConfiguration tacsConfiguration(double frequency)
{
    ProtocolSessionConfiguration c;
    c.stimulationDuration = 600;
    c.rampUpDuration = c.rampDownDuration = 30;
    for (int i = 0; i < 4; ++i) {
        c.electrodes[i].electrodeTypeAdv = ProtocolElectrode::AdvancedStimulation;
        c.electrodes[i].Atacs = 200;
        c.electrodes[i].Atdcs = 100;
        c.electrodes[i].Ftacs = frequency;
        c.electrodes[i].Ptacs = 90 * i;
    }
    c.electrodes[4].electrodeTypeAdv = ProtocolElectrode::AdvancedReturn;
    return c;
}

void validate(benchmark::State &state, double frequency)
{
    const ProtocolSessionConfiguration c = tacsConfiguration(frequency);
    for (auto _ : state) {
        ProtocolValidationResult r;
        benchmark::DoNotOptimize(validateProtocolConfiguration(c, 0, true, r));
    }
}

void BM_Validate10Hz(benchmark::State &state) { validate(state, 10.0); }
void BM_Validate0_1Hz(benchmark::State &state) { validate(state, 0.1); }
void BM_ValidateLongestWindow(benchmark::State &state) { validate(state, 1e-6); }

} // namespace

BENCHMARK(BM_Validate10Hz)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Validate0_1Hz)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValidateLongestWindow)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
