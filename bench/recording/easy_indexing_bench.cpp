// Indexing and parsing throughput of a generated 1-hour, 32-channel ".easy" recording
// (about 0.5 GB), beside the time `wc -l` takes on the same file. Indexing runs on one
// thread (/1) and on the machine's threads (/0, idealThreadCount).
//
// The file is written once to $VEYRA_BENCH_DIR (default: the system's temp folder) as
// "bench_1h_32ch.easy" and reused by later runs.

#include "channelpool.h"
#include "easyformat.h"
#include "easyindex.h"
#include "easylinereader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Generates the file only when it is missing or empty. Any non-empty file at that path is reused
// as it stands. Returns an empty string when the file cannot be created.
QString benchFile()
{
    const QByteArray dir = qgetenv("VEYRA_BENCH_DIR");
    const QString folder = dir.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(dir);
    const QString name = folder + QStringLiteral("/bench_1h_32ch.easy");
    // 3600 s at 500 samples/s gives 1,800,000 lines.
    const qint64 samples = 3600LL * 500;
    if (QFileInfo(name).size() > 0)
        return name;
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    QByteArray chunk;
    qint32 v[32];
    const qint32 acc[3] = {120, -9810, 33};
    for (qint64 n = 0; n < samples; ++n) {
        for (int c = 0; c < 32; ++c)
            v[c] = qint32(((n * 7919 + c * 104729) % 400000) - 200000) * 3; // microvolt-scale nV
        // Every line carries the same acc triple. The seventh argument is 3 on every 5000th line
        // (once per 10 s of data) and 0 otherwise, and timestamps step by 2 ms.
        appendEasyLine(chunk, v, 32, 0xFFFFFFFFu, acc, nullptr, n % 5000 == 0 ? 3 : 0,
                       1600000000000ULL + quint64(n) * 2);
        if (chunk.size() > (4 << 20)) {
            f.write(chunk);
            chunk.clear();
        }
    }
    // Writes the last partial chunk, which the loop's 4 MiB check leaves behind.
    f.write(chunk);
    return name;
}

void BM_IndexEasy(benchmark::State &state)
{
    const QString name = benchFile();
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) {
        state.SkipWithError("cannot open the benchmark file");
        return;
    }
    int samples = 0;
    // The forced count governs the indexing calls in the loop. It is read into the threads counter
    // and then set back to 0 before the function returns.
    ChannelPool::setForcedThreadCount(int(state.range(0)));
    for (auto _ : state) {
        // Each iteration indexes the whole open file again. samples keeps the count from the last
        // run.
        const EasyIndexResult r = indexEasyRecording(f, 500, 2);
        samples = r.numOfSamples;
        benchmark::DoNotOptimize(r.lineIndex.size());
    }
    state.counters["threads"] = ChannelPool::defaultThreadCount();
    ChannelPool::setForcedThreadCount(0);
    state.SetBytesProcessed(state.iterations() * f.size());
    state.counters["samples"] = samples;
}

void BM_ParseEasyLines(benchmark::State &state)
{
    const QString name = benchFile();
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) {
        state.SkipWithError("cannot open the benchmark file");
        return;
    }
    // The layout is built once for 37 columns and used for every line.
    const EasyLayout layout = easyLayoutForColumns(37);
    qint64 lines = 0;
    for (auto _ : state) {
        EasyLineReader reader(&f);
        // A new reader sought to the start each iteration, so every iteration parses the whole
        // file.
        reader.seek(0);
        const char *data;
        int len;
        qint64 sum = 0;
        lines = 0;
        while (reader.readLine(&data, &len)) {
            const EasyLine l = parseEasyLine(data, len, layout);
            // Summing channel 31 and passing the sum to DoNotOptimize keeps the parsing from being
            // optimised away.
            sum += l.channels[31];
            ++lines;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * f.size());
    state.SetItemsProcessed(state.iterations() * lines);
}

void BM_WcL(benchmark::State &state)
{
    const QString name = benchFile();
    // The path is single-quoted for the shell and the output discarded, so the command time is
    // mostly the counting itself.
    const QByteArray cmd = "wc -l '" + QFile::encodeName(name) + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(cmd.constData()) != 0)
            state.SkipWithError("wc -l failed");
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(name).size());
}

} // namespace

// Real time is used because the work runs in a child process or in pool threads, which the main
// thread's CPU time would not show.
BENCHMARK(BM_WcL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IndexEasy)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseEasyLines)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
