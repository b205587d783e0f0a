// Receive throughput of one bridge connection: the simulated device sends chunks that
// the stack's thread puts into the receive ring, the caller reads them back.
#include "quenlink.h"
#include "quenlink_sim.h"

#include <benchmark/benchmark.h>

#include <vector>

static void BM_ReceiveThroughRing(benchmark::State &state)
{
    const unsigned chunk = static_cast<unsigned>(state.range(0));
    const unsigned char device[6] = { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55 };
    const unsigned char caller[6] = { 0x55, 0x44, 0x33, 0x22, 0x11, 0x00 };
    const unsigned char cls[3] = { 0x00, 0x1F, 0x00 };
    qlsim_reset();
    iniBTSockets();
    qlsim_add_device(device, cls, "ZV-KELORA32-BENCH", QLSIM_IN_RANGE | QLSIM_BONDED);
    QuenlinkPort *handle = nullptr;
    openRFCOMM(caller, &handle);
    std::vector<unsigned char> data(chunk, 0x5A), out(40000);
    const int chunks = 32000 / static_cast<int>(chunk);
    for (auto _ : state) {
        for (int i = 0; i < chunks; ++i)
            qlsim_peer_send(device, data.data(), chunk);
        qlsim_flush();
        int got = 0;
        int n;
        while ((n = readRFCOMM(handle, out.data(), 250, 0)) > 0)
            got += n;
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(state.iterations() * chunks * chunk);
    closeRFCOMM(handle);
    closeBTSockets();
}
BENCHMARK(BM_ReceiveThroughRing)->Arg(64)->Arg(1000);

BENCHMARK_MAIN();
