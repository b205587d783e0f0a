// Live recording throughput: samples fed through FileWriter's slots as the device link
// does, written as ".easy" text, ZVDF records, or both, then the recording stopped.

#include "filewriter.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Each iteration builds a new FileWriter in the same temporary directory, feeds it one minute of
// data and stops it. The whole start-feed-stop cycle is timed, and the writer is destroyed at the
// end of the iteration.
void feed(benchmark::State &state, bool easy, bool zvdf)
{
    const int channels = int(state.range(0));
    const int samples = 60 * 500; // one minute at 500 samples a second
    QTemporaryDir dir;
    for (auto _ : state) {
        FileWriter w(false, QStringLiteral("Bench"), QString());
        w.setNumberOfChannels(channels);
        w.setOutputDirectory(dir.path());
        w.setIsRecordingEASY(easy);
        w.setIsRecordingZVDF(zvdf);
        w.setIsRecordingAccelerometer(true);
        if (!w.startWriting()) {
            state.SkipWithError("cannot open the recording files");
            return;
        }
        ChannelData d;
        // Sets the low channels bits, for example 0xFF for 8 channels. 32 is handled apart because
        // shifting 1u by 32 is undefined.
        d.mask = channels == 32 ? 0xFFFFFFFFu : ((1u << channels) - 1);
        ChannelData a;
        // Mask 7 sets three bits, but only data[0] is filled in here.
        a.mask = 7;
        for (int i = 0; i < samples; ++i) {
            d.timeStamp = 1700000000000 + 2 * i;
            for (int c = 0; c < channels; ++c)
                d.data[c] = (i * 131 + c * 977) % 2000000 - 1000000;
            w.onNewData(d);
            // One accelerometer sample goes in every fifth data sample, which is 100 per second at
            // 500 samples/s. It carries the same timestamp as that data sample.
            if (i % 5 == 0) {
                a.timeStamp = d.timeStamp;
                a.data[0] = i % 4000;
                w.onNewAccelerometerData(a);
            }
        }
        w.stopWriting();
        // A nonzero status after stopping marks the benchmark as errored. The iteration still
        // counts toward the totals below.
        if (w.getStatus() != 0)
            state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations() * samples);
    state.counters["samples/s"] = benchmark::Counter(double(state.iterations()) * samples, benchmark::Counter::kIsRate);
}

void BM_Easy(benchmark::State &state) { feed(state, true, false); }
void BM_Zvdf(benchmark::State &state) { feed(state, false, true); }
void BM_EasyAndZvdf(benchmark::State &state) { feed(state, true, true); }

// The argument is the channel count. Both 8 and 32 exercise the two mask cases above.
BENCHMARK(BM_Easy)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zvdf)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EasyAndZvdf)->Arg(32)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The application object is created before the benchmarks and lives through all of them.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
