// Seconds to analyse a generated 1-hour, 32-channel ".easy" recording with the default
// parameters, beside the numpy reference (tools/offline_reference.py) on the same file,
// and the memory the stored traces take. The engine runs on one thread (/1) and on the
// machine's threads (/0, idealThreadCount).
//
// The recording (about 430 MB) is written once to $VEYRA_BENCH_DIR (default
// /tmp/veyra-bench-offline) and reused by later runs.
#include "iofflineprocessing.h"
#include "offlineprocessingworker.h"
#include "recording/channelpool.h"
#include "recording/easyformat.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cmath>
#include <random>

namespace {

// 3600 s at 500 samples/s gives 1,800,000 lines of 32 values.
constexpr int Channels = 32;
constexpr int Seconds = 3600;

// The directory comes from VEYRA_BENCH_DIR or the /tmp default and is created if missing. The file
// name is fixed, so later runs find the same recording.
QString recordingPath()
{
    const QString dir = qEnvironmentVariable("VEYRA_BENCH_DIR", QStringLiteral("/tmp/veyra-bench-offline"));
    QDir().mkpath(dir);
    return dir + QStringLiteral("/hour32.easy");
}

// Reuses the file only when the .complete marker also exists. The marker is created last, after
// the final write and flush succeed, so an interrupted generation is redone instead of being read
// half-written.
bool ensureRecording(const QString &path)
{
    const QString done = path + QStringLiteral(".complete");
    if (QFileInfo::exists(path) && QFileInfo::exists(done))
        return true;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0.0, 3.0);
    QByteArray out;
    qint32 v[Channels];
    for (int k = 0; k < Seconds * 500; ++k) {
        const double t = k / 500.0;
        // Each channel mixes a 10 Hz term whose amplitude grows with the channel (8 on channel 0,
        // 32.8 on channel 31), a shared 6 Hz term, a 21 Hz term shifted by ch radians and noise of
        // sd 3.
        const double alpha = 8 * std::sin(2 * M_PI * 10 * t), theta = 5 * std::sin(2 * M_PI * 6 * t);
        for (int ch = 0; ch < Channels; ++ch) {
            double x = alpha * (1 + 0.1 * ch) + theta + 4 * std::sin(2 * M_PI * 21 * t + ch) + noise(rng);
            // The condition holds for t mod 97 below 0.2 s, which is 100 samples every 97 s, on
            // channel 5 only.
            if (ch == 5 && std::fmod(t, 97.0) < 0.2)
                x += 400; // an occasional artefact
            // Values are scaled by 1000 and rounded, so x = 12.3456 is stored as 12346.
            v[ch] = qint32(std::lround(x * 1000));
        }
        // Timestamps step by 2 ms per line from a fixed start, matching 500 samples/s.
        appendEasyLine(out, v, Channels, 0xFFFFFFFFu, nullptr, nullptr, 0, quint64(1700000000000LL + 2 * k));
        // The buffer goes to the file each time it passes 4 << 20 = 4194304 bytes, so the whole
        // recording never sits in memory at once.
        if (out.size() > (4 << 20)) {
            f.write(out);
            out.clear();
        }
    }
    if (f.write(out) != out.size() || !f.flush())
        return false;
    f.close();
    QFile marker(done);
    return marker.open(QIODevice::WriteOnly);
}

void BM_OfflineEngineHour32(benchmark::State &state)
{
    const QString path = recordingPath();
    if (!ensureRecording(path)) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    double traceBytes = 0;
    for (auto _ : state) {
        OfflineProcessingWorker worker;
        worker.setThreadCount(int(state.range(0)));
        IOfflineProcessing::Parameterization p(Channels);
        p.endSecond = Seconds;
        worker.onUpdateParameterization(p);
        QEventLoop loop;
        // Starts as true, so a run that never emits processingFinished counts as aborted.
        bool aborted = true;
        QObject::connect(&worker, &IOfflineProcessing::processingFinished, [&](bool a) {
            aborted = a;
            loop.quit();
        });
        QElapsedTimer clock;
        clock.start();
        worker.onOfflineProcessingRequest(path, Channels, false);
        // Enters the event loop only while the worker still runs. A quit issued before exec would
        // not end a loop started later, so a request that had already finished would leave exec
        // waiting.
        if (worker.isRunning())
            loop.exec();
        // Only the analysis is timed. The trace collection below falls outside the measured time.
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (aborted) {
            state.SkipWithError("the run was aborted");
            return;
        }
        // Connected after the run, so only traces emitted by the data request below are counted.
        // Each trace adds its length times sizeof(double).
        QObject::connect(&worker, &IOfflineProcessing::rawEEG, [&](QVector<QVector<double> > t, int) {
            for (const QVector<double> &v : t)
                traceBytes += double(v.size()) * sizeof(double);
        });
        QObject::connect(&worker, &IOfflineProcessing::filteredEEG, [&](QVector<QVector<double> > t, int d) {
            for (const QVector<double> &v : t)
                traceBytes += double(v.size()) * sizeof(double);
            state.counters["decimation"] = d;
        });
        worker.onDataRequest(31);
    }
    // Reports 1 for the one-thread run and the pool's default count for the run with argument 0.
    state.counters["threads"] = state.range(0) > 0 ? double(state.range(0)) : ChannelPool::defaultThreadCount();
    state.counters["trace_MB"] = traceBytes / 1e6;
    state.counters["recording_MB"] = QFileInfo(path).size() / 1e6;
}
BENCHMARK(BM_OfflineEngineHour32)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_NumpyReferenceHour32(benchmark::State &state)
{
    const QString path = recordingPath();
    if (!ensureRecording(path)) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    for (auto _ : state) {
        QProcess p;
        QElapsedTimer clock;
        clock.start();
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(VEYRA_SOURCE_DIR "/tools/offline_reference.py"), path, QStringLiteral("--channels"),
                 QString::number(Channels), QStringLiteral("--duration"), QString::number(Seconds),
                 QStringLiteral("--no-traces")});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError("the numpy reference failed");
            return;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_NumpyReferenceHour32)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    // The worker's signals and QEventLoop need an application object, so it is created before any
    // benchmark runs.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
