// The offline engine gives the same results, bit for bit, whatever the number of threads
// its epochs are spread over: every table and trace, the progress it reports, results
// requested in the middle of a run, and an abort in the middle.

#include "offlinefixture.h"
#include "offlineprocessingworker.h"
#include "testutil.h"

#include "signalspy.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using Params = IOfflineProcessing::Parameterization;
using Table = QVector<QVector<double> >;

namespace {

// The length prefix keeps differently split vectors from producing the same bytes. Raw bytes make
// the comparison bitwise, so even NaNs must match.
void appendDoubles(QByteArray &out, const QVector<double> &v)
{
    out += QByteArray::number(v.size()) + ':';
    out.append(reinterpret_cast<const char *>(v.constData()), int(v.size() * sizeof(double)));
}

// Each table is written as its name, its row count, then its rows in brackets.
void appendTable(QByteArray &out, const char *name, const Table &t)
{
    out += name;
    out += QByteArray::number(t.size()) + '[';
    for (const QVector<double> &row : t)
        appendDoubles(out, row);
    out += ']';
}

// Everything a run emits, as bytes: progress, the results asked for at `requestAt`
// (a second) in the middle of the run and after it, and how it ended. `abortAt` >= 0
// aborts the run when that second's epoch is reported.
QByteArray runBytes(const QString &file, const Params &p, int threads, int requestAt, int abortAt)
{
    // Every handler captures `out` by reference, so it accumulates all emissions in arrival order.
    QByteArray out;
    OfflineProcessingWorker w;
    // The thread count is the only setting that differs between the runs being compared.
    w.setThreadCount(threads);
    w.onUpdateParameterization(p);
    QObject::connect(&w, &IOfflineProcessing::processProgress, [&](int step, int total, const QString &text) {
        out += QByteArray::number(step) + '/' + QByteArray::number(total) + text.toUtf8() + ';';
        // Results requested mid-run are written between the progress entries, so the partial state
        // must be identical for every thread count.
        if (text.startsWith("Processing") && step == requestAt)
            w.onDataRequest(1);
        // The abort is issued from inside the progress handler, at the same reported second in
        // every run.
        if (text.startsWith("Processing") && step == abortAt)
            w.abortProcess();
    });
    QObject::connect(&w, &IOfflineProcessing::calculatedAverageFFT, [&](Table a, QVector<double> f, QVector<double> r) {
        appendTable(out, "fft", a);
        appendDoubles(out, f);
        appendDoubles(out, r);
    });
    QObject::connect(&w, &IOfflineProcessing::calculatedBandPower, [&](Table m, Table s, QVector<double> r) {
        appendTable(out, "mean", m);
        appendTable(out, "ste", s);
        appendDoubles(out, r);
    });
    QObject::connect(&w, &IOfflineProcessing::rawEEG, [&](Table t, int d) {
        appendTable(out, "raw", t);
        out += QByteArray::number(d);
    });
    QObject::connect(&w, &IOfflineProcessing::filteredEEG, [&](Table t, int d) {
        appendTable(out, "filtered", t);
        out += QByteArray::number(d);
    });
    QObject::connect(&w, &IOfflineProcessing::eogCorrectedEEG, [&](Table t, int d) {
        appendTable(out, "eog", t);
        out += QByteArray::number(d);
    });
    SignalSpy done(&w, &IOfflineProcessing::processingFinished);
    w.onOfflineProcessingRequest(file, p.channels, false);
    // The "timeout" marker replaces the output when the run does not finish in time.
    if (done.isEmpty() && !done.wait(testutil::WorkTimeoutMs))
        return "timeout";
    // After the ending, the final results and the epoch count are appended.
    out += done.first().first().toBool() ? "aborted" : "finished";
    w.onDataRequest(1);
    out += "epochs" + QByteArray::number(w.epochCount());
    return out;
}

struct Case
{
    const char *name;
    int channels;
    int seconds;
    int reference;
    int epochLength;
    int step;
    double lowPass;
    QVector<int> eog;
    // -1 means the run is not aborted.
    int abortAt;
};

} // namespace

TEST(OfflineThreads, EveryResultIsTheSameForAnyThreadCount)
{
    QTemporaryDir dir;
    const Case cases[] = {
        {"8 channels, average reference, two EOG channels", 8, 30, 9, 2, 1, 48.0, {0, 5}, -1},
        {"8 channels, aborted in the middle", 8, 30, 9, 2, 1, 48.0, {0, 5}, 20},
        {"32 channels, channel reference, long epochs", 32, 40, 3, 4, 2, 48.0, {}, -1},
        {"32 channels, unfiltered, aborted in the middle", 32, 40, 0, 2, 1, 0.0, {}, 16},
        {"32 channels, one EOG channel", 32, 40, 33, 3, 1, 30.0, {7}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        offlinefixture::EegSignal eeg(unsigned(c.channels));
        const QString file = dir.filePath(QStringLiteral("rec%1.easy").arg(c.channels));
        // There is one file per channel count, reused across cases. Each 8-channel case asks for
        // 30 s and each 32-channel case for 40 s, matching what the first case wrote.
        if (!QFile::exists(file)) {
            ASSERT_TRUE(offlinefixture::writeEasy(file, c.channels, c.seconds, [&](int ch, int k) {
                // Channel 1 gets a 0.3 Hz sine of amplitude 30. Channel 2 gets +300 for 60 out of
                // every 4000 samples.
                double v = eeg(ch, k) + (ch == 1 ? 30.0 * std::sin(2 * M_PI * 0.3 * k / 500.0) : 0.0);
                if (ch == 2 && k % 4000 < 60)
                    v += 300.0; // an artefact now and then
                return v;
            }));
        }
        Params p(c.channels);
        p.endSecond = c.seconds;
        p.reference = c.reference;
        p.epochLength = c.epochLength;
        p.epochOverlap = c.step;
        p.lowPass = c.lowPass;
        p.eogCorrection = !c.eog.isEmpty();
        p.eogChannels = c.eog;
        // Training ends at second 35 at most and 2 s before the stretch end: 30 s gives 28 and 40
        // s gives 35.
        p.eogTrainingEnd = qMin(35, c.seconds - 2);
        // The single-thread run is the baseline, with results also requested at second 10.
        const QByteArray single = runBytes(file, p, 1, 10, c.abortAt);
        // The size check makes sure both sides of the comparison carry real output, not just an
        // ending marker.
        ASSERT_GT(single.size(), 1000);
        EXPECT_TRUE(single.contains(c.abortAt >= 0 ? "aborted" : "finished"));
        // Two threads and seven threads must each reproduce the single-thread bytes exactly.
        for (int threads : {2, 7}) {
            const QByteArray many = runBytes(file, p, threads, 10, c.abortAt);
            EXPECT_TRUE(many == single) << threads << " threads differ from one";
        }
    }
}
