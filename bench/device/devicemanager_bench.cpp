// Throughput of the device manager's receive path: a 32-channel stream at 1000 samples
// per second (two samples a frame), fed through the simulated Bluetooth stack as fast as
// the link drains, decoded by _receive and delivered as one queued newEEGData per sample
// to a receiver on another thread.
#include "devicemanager.h"
#include "quenlink_sim.h"
#include "simulator/devicesimulator.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>

class DeviceManagerTestAccess
{
public:
    static int receive(DeviceManager &m, int maxBytes) { return m._receive(maxBytes); }
};

namespace {

class Counter : public QObject
{
public:
    std::atomic<long long> samples {0};
    void onSample(ChannelData) { samples.fetch_add(1, std::memory_order_relaxed); }
};

std::vector<uint8_t> makeFrames(uint32_t &stamp, uint64_t &sampleIndex, int frames)
{
    devicesim::DeviceFrameEncoder::Settings s;
    s.multiSample = true;
    s.firmwareVersion = 1300;
    devicesim::DeviceFrameEncoder encoder(s);
    std::vector<uint8_t> out;
    for (int f = 0; f < frames; ++f) {
        devicesim::DeviceFrame frame;
        frame.status = 4 << 3;
        frame.hasEEGData = true;
        frame.eegMask = 0xFFFFFFFFu;
        for (int k = 0; k < 2; ++k) {
            std::array<uint32_t, 32> codes;
            for (int c = 0; c < 32; ++c)
                codes[size_t(c)] = uint32_t(devicesim::DeviceSimulator::waveform(c, sampleIndex)) & 0xFFFFFFu;
            ++sampleIndex;
            frame.eegSamples.push_back(codes);
        }
        frame.eegStamp = stamp;
        stamp += 2;
        const auto bytes = encoder.encode(frame);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

void ReceiveStream(benchmark::State &state)
{
    qlsim_reset();
    devicesim::DeviceSimulator::Config c;
    c.name = "ZV-KELORA32";
    c.channels = 32;
    c.firmwareVersion = 1300;
    c.is1000SPS = true;
    devicesim::DeviceSimulator sim(c);
    sim.attach();
    DeviceManager manager;
    manager.setTimeout(10000);
    const auto address = sim.hostAddress();
    if (!manager.openDevice(address.data(), false) || !manager.setMultisampleMode(1) || !manager.startEEG()) {
        state.SkipWithError("device did not open");
        return;
    }
    manager.closeDevice(true); // the benchmark reads itself
    sim.setSilent(true);
    qlsim_flush();
    manager.setTimeout(0);
    while (DeviceManagerTestAccess::receive(manager, 250) > 0) {
    }

    QThread thread;
    Counter counter;
    counter.moveToThread(&thread);
    QObject::connect(&manager, &DeviceManager::newEEGData, &counter, &Counter::onSample, Qt::QueuedConnection);
    // Samples emitted (the first frames of the feed are refused for their stamps until
    // the manager takes the new count as its reference).
    std::atomic<long long> emitted {0};
    QObject::connect(&manager, &DeviceManager::newEEGData, &manager,
                     [&emitted](ChannelData) { emitted.fetch_add(1, std::memory_order_relaxed); }, Qt::DirectConnection);
    thread.start();

    // Blocks that fit the connection's receive ring.
    uint32_t stamp = 1000000;
    uint64_t sampleIndex = 0;
    const int framesPerBlock = 150;
    long long samples = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> block = makeFrames(stamp, sampleIndex, framesPerBlock);
        qlsim_peer_send(c.address.data(), block.data(), unsigned(block.size()));
        qlsim_flush();
        while (DeviceManagerTestAccess::receive(manager, 250) > 0) {
        }
        samples += 2 * framesPerBlock;
    }
    // Every queued sample reaches the receiver.
    while (counter.samples.load() < emitted.load())
        QThread::yieldCurrentThread();
    thread.quit();
    thread.wait();
    if (emitted.load() < samples - 8)
        state.SkipWithError("samples lost");
    state.counters["samples_per_s"] = benchmark::Counter(double(samples), benchmark::Counter::kIsRate);
    state.counters["x_real_time"] = benchmark::Counter(double(samples) / 1000.0, benchmark::Counter::kIsRate);
    manager.closeDevice(false);
}

BENCHMARK(ReceiveStream)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
