// 32-channel float32 EEG through LSLManager to one inlet on loopback, and the cost of a
// push that nobody listens to. Discovery stays on this machine (unicast to 127.0.0.1).
#include "lslmanager.h"
#include "timebase.h"

#include <lsl_cpp.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Writes an LSL configuration that turns off IPv6, limits resolving to this machine and names
// loopback as the only known peer. LSLAPICFG is then pointed at it, overwriting any existing
// value.
void restrictToThisMachine()
{
    const char *path = "/tmp/veyra_lsl_bench.cfg";
    if (FILE *f = std::fopen(path, "w")) {
        std::fputs("[ports]\nIPv6 = disable\n[multicast]\nResolveScope = machine\nMachineAddresses = {}\n"
                   "[lab]\nKnownPeers = {127.0.0.1}\n",
                   f);
        std::fclose(f);
    }
    setenv("LSLAPICFG", path, 1);
}

// Each value k×32+c is distinct per channel and per sample index.
ChannelData sample(int k)
{
    ChannelData d;
    for (int c = 0; c < 32; c++)
        d.data[c] = k * 32 + c;
    d.timeStamp = getCurrentTimeStamp();
    return d;
}

// No inlet exists here, so this times the outlet push alone, repeating the same sample.
void BM_PushWithoutConsumer(benchmark::State &state)
{
    LSLManager manager;
    manager.setOutletName("VeyraBenchIdle");
    manager.configureEEGStream(32, 1000, "bench-idle", {});
    ChannelData d = sample(1);
    for (auto _ : state)
        manager.onNewEEGData(d);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PushWithoutConsumer);

void BM_EegToOneInlet(benchmark::State &state)
{
    LSLManager manager;
    manager.setOutletName("VeyraBenchEEG");
    // Putting the process id in the source id means the resolve matches only this run's outlet. It
    // waits up to 5 s for one stream.
    const std::string source = "bench-eeg-" + std::to_string(QCoreApplication::applicationPid());
    manager.configureEEGStream(32, 1000, QString::fromStdString(source), {});
    std::vector<lsl::stream_info> found = lsl::resolve_stream("source_id", source, 1, 5.0);
    if (found.empty()) {
        state.SkipWithError("stream not found");
        return;
    }
    lsl::stream_inlet inlet(found[0], 360, 0, false);
    inlet.open_stream(5.0);
    const int batch = static_cast<int>(state.range(0));
    std::vector<ChannelData> samples;
    for (int k = 0; k < batch; k++)
        samples.push_back(sample(k));
    std::vector<float> buffer(32);
    int64_t received = 0;
    // Each iteration pushes `batch` samples and then pulls the same number. A pull waits up to 5
    // s, and only pulls that return a sample are counted.
    for (auto _ : state) {
        for (const ChannelData &d : samples)
            manager.onNewEEGData(d);
        for (int k = 0; k < batch; k++)
            if (inlet.pull_sample(buffer.data(), 32, 5.0) > 0)
                received++;
    }
    state.SetItemsProcessed(received);
    state.counters["samples_per_s"] = benchmark::Counter(static_cast<double>(received), benchmark::Counter::kIsRate);
}
// Batches of 1 and 1000 samples. Wall time is used because the pulls wait on the network thread.
BENCHMARK(BM_EegToOneInlet)->Arg(1)->Arg(1000)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // This must run before any LSL call, so that the library reads the configuration.
    restrictToThisMachine();
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
