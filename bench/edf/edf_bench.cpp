// EDF export throughput: a generated 1-hour, 32-channel, 500 samples/s text recording
// (about 29 G multiply-adds in the pre-filter), exported to EDF+. Reported as
// recording-seconds exported per second of wall time ("x real time"). Each run is made
// on one thread (/1) and on the machine's threads (/0, idealThreadCount); "threads"
// reports the count used.
//
// The recording is generated once into VEYRA_BENCH_DIR (default: the system temp folder)
// and reused; set VEYRA_BENCH_SECONDS to change its length.

#include "edftestdata.h"
#include "edffilter.h"
#include "edfwriter.h"
#include "channelpool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

namespace {

int benchSeconds()
{
    const int s = qEnvironmentVariableIntValue("VEYRA_BENCH_SECONDS");
    return s > 0 ? s : 3600;
}

QString benchDir()
{
    const QString d = qEnvironmentVariable("VEYRA_BENCH_DIR");
    return d.isEmpty() ? QDir::tempPath() : d;
}

// Writes the recording in pieces (it is about half a gigabyte for an hour).
QString recording()
{
    const int seconds = benchSeconds();
    const QString path = benchDir() + QStringLiteral("/veyra_edf_bench_%1s.easy").arg(seconds);
    if (QFileInfo::exists(path))
        return path;
    QFile f(path + ".part");
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    edftest::EasySpec recipe;
    recipe.channels = 32;
    recipe.triggers = {};
    const int chunk = 500 * 60;
    for (int done = 0; done < seconds * 500; done += chunk) {
        recipe.lines = qMin(chunk, seconds * 500 - done);
        const int offset = done;
        recipe.firstTimeStamp = 1700000000000 + qint64(done) * 2;
        recipe.eeg = [offset](int line, int ch) { return edftest::defaultEeg(line + offset, ch); };
        recipe.triggers.clear();
        for (int t = 0; t < recipe.lines; t += 5000)
            recipe.triggers[t] = 1 + (offset + t) / 5000 % 200;
        f.write(edftest::makeEasy(recipe));
    }
    f.close();
    QFile::rename(path + ".part", path);
    return path;
}

void BM_EdfExport(benchmark::State &state)
{
    const QString in = recording();
    if (in.isEmpty()) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    const QString out = benchDir() + "/veyra_edf_bench.edf";
    EDFWriter w;
    w.setThreadCount(int(state.range(0)));
    QStringList labels;
    for (int i = 1; i <= 32; ++i)
        labels << QStringLiteral("E%1").arg(i);
    for (auto _ : state) {
        w.setParameters(in, QDateTime::fromMSecsSinceEpoch(1700000000000), 32, 33, 500, "nV", labels,
                        out, false, false);
        w.run();
        if (!w.succeeded()) {
            state.SkipWithError(w.errorString().toLocal8Bit().constData());
            return;
        }
    }
    QFile::remove(out);
    state.counters["x_real_time"] =
        benchmark::Counter(double(benchSeconds()) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["threads"] = state.range(0) > 0 ? double(state.range(0)) : ChannelPool::defaultThreadCount();
}

void BM_EdfFilterOnly(benchmark::State &state)
{
    const QString in = recording();
    const QString out = benchDir() + "/veyra_edf_bench_filtered.easy";
    edffilter f;
    f.setThreadCount(int(state.range(0)));
    std::vector<int> flags(32);
    for (auto _ : state) {
        f.setParameters(in, 32, false, false, out);
        if (!f.filter(flags.data())) {
            state.SkipWithError(f.errorString().toLocal8Bit().constData());
            return;
        }
    }
    QFile::remove(out);
    state.counters["x_real_time"] =
        benchmark::Counter(double(benchSeconds()) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["threads"] = state.range(0) > 0 ? double(state.range(0)) : ChannelPool::defaultThreadCount();
}

} // namespace

BENCHMARK(BM_EdfExport)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_EdfFilterOnly)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
