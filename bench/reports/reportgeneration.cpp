// Time to write the offline report (page, trace, spectrum and band-power plots) for the
// results of a 1-hour, 32-channel analysis, beside the time that analysis takes. Goal:
// the report takes no longer than the analysis (ratio <= 1).
//
// The recording (about 430 MB) is written once to $VEYRA_BENCH_DIR (default
// /tmp/veyra-bench-offline, shared with the engine's benchmark when it has written it).
#include "iofflineprocessing.h"
#include "offlineprocessingworker.h"
#include "offlinesessionreport.h"
#include "recording/easyformat.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <random>

namespace {

// 3600 s at 500 samples/s gives 1,800,000 lines of 32 values.
constexpr int Channels = 32;
constexpr int Seconds = 3600;
using Table = QVector<QVector<double> >;

// Uses the same directory rule and file name as the engine benchmark, so either program can reuse
// a recording the other wrote.
QString recordingPath()
{
    const QString dir = qEnvironmentVariable("VEYRA_BENCH_DIR", QStringLiteral("/tmp/veyra-bench-offline"));
    QDir().mkpath(dir);
    return dir + QStringLiteral("/hour32.easy");
}

// Writes the same deterministic recording as the engine benchmark, with the same seed and formula.
// The .complete marker is created only after the final write and flush succeed, and only then is
// the file reused.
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
        const double alpha = 8 * std::sin(2 * M_PI * 10 * t), theta = 5 * std::sin(2 * M_PI * 6 * t);
        for (int ch = 0; ch < Channels; ++ch) {
            double x = alpha * (1 + 0.1 * ch) + theta + 4 * std::sin(2 * M_PI * 21 * t + ch) + noise(rng);
            if (ch == 5 && std::fmod(t, 97.0) < 0.2)
                x += 400;
            v[ch] = qint32(std::lround(x * 1000));
        }
        appendEasyLine(out, v, Channels, 0xFFFFFFFFu, nullptr, nullptr, 0, quint64(1700000000000LL + 2 * k));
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

void BM_OfflineReportHour32(benchmark::State &state)
{
    const QString path = recordingPath();
    if (!ensureRecording(path)) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    // The analysis, timed once: its results are what the report is written from.
    IOfflineProcessing::Parameterization p(Channels);
    p.endSecond = Seconds;
    // These tables are filled by the signal handlers below and then copied into each report.
    Table fft, mean, ste, raw, filtered, eog;
    QVector<double> bins, artifacts;
    // Stays 1 if rawEEG is never emitted.
    int decimation = 1;
    double analysisSeconds = 0.0;
    {
        OfflineProcessingWorker worker;
        worker.onUpdateParameterization(p);
        QEventLoop loop;
        // Starts as true, so an analysis that never reports finishing counts as aborted.
        bool aborted = true;
        QObject::connect(&worker, &IOfflineProcessing::processingFinished, [&](bool a) {
            aborted = a;
            loop.quit();
        });
        QElapsedTimer clock;
        clock.start();
        worker.onOfflineProcessingRequest(path, Channels, false);
        // Enters the loop only while the worker still runs, because a quit issued before exec
        // would not end a loop started afterwards.
        if (worker.isRunning())
            loop.exec();
        analysisSeconds = clock.nsecsElapsed() / 1e9;
        if (aborted) {
            state.SkipWithError("the analysis was aborted");
            return;
        }
        // The handlers are connected after the analysis ended and capture locals by reference. The
        // worker and its connections end with this block, so only emissions made before it closes
        // reach the tables.
        QObject::connect(&worker, &IOfflineProcessing::calculatedAverageFFT,
                         [&](Table a, QVector<double> f, QVector<double> r) { fft = a, bins = f, artifacts = r; });
        QObject::connect(&worker, &IOfflineProcessing::calculatedBandPower,
                         [&](Table m, Table s, QVector<double>) { mean = m, ste = s; });
        QObject::connect(&worker, &IOfflineProcessing::rawEEG, [&](Table t, int d) { raw = t, decimation = d; });
        QObject::connect(&worker, &IOfflineProcessing::filteredEEG, [&](Table t, int) { filtered = t; });
        QObject::connect(&worker, &IOfflineProcessing::eogCorrectedEEG, [&](Table t, int) { eog = t; });
        worker.onDataRequest(31);
    }

    // One temporary directory serves every iteration. It and the report files in it are removed
    // when dir goes out of scope.
    QTemporaryDir dir;
    double reportSeconds = 0.0;
    for (auto _ : state) {
        OfflineSessionReport report;
        report.setParameterization(p);
        report.setAverageFFT(fft, bins);
        report.setBandPower(mean, ste);
        report.setArtifacts(artifacts);
        // Fresh copies go to the setters, so raw, filtered and eog stay as the analysis left them
        // for later iterations and for trace_points, whatever the setters do with their arguments.
        Table r = raw, f = filtered, e = eog;
        report.setRawEEG(r, decimation);
        report.setFilteredEEG(f, decimation);
        report.setEOGCorrectedEEG(e, decimation);
        report.setReportDirectory(dir.path());
        report.setDate(QDateTime::currentDateTime());
        // Only generateReport is timed. Handing the data to the report happens before the clock
        // starts.
        QElapsedTimer clock;
        clock.start();
        const bool ok = report.generateReport(false, false);
        const double s = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        reportSeconds = s;
        // A report counts as written only when generateReport returns true and no failure was
        // recorded.
        if (!ok || !report.failures().isEmpty()) {
            state.SkipWithError("the report was not written");
            return;
        }
    }
    state.counters["analysis_s"] = analysisSeconds;
    state.counters["report_s"] = reportSeconds;
    // For example, 40 s of report against 80 s of analysis gives 0.5.
    state.counters["ratio"] = reportSeconds / analysisSeconds;
    state.counters["decimation"] = decimation;
    // The first channel's length times the channel count, so every channel counts as long as the
    // first. It is 0 when raw is empty, since value(0) then returns an empty vector.
    state.counters["trace_points"] = double(raw.value(0).size()) * raw.size();
}
BENCHMARK(BM_OfflineReportHour32)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    // Keeps any platform the caller set and otherwise uses offscreen, so QApplication can start
    // without a display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
