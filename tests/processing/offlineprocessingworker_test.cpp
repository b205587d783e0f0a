/*
 * Runs the offline EEG worker end to end on this thread and checks what it produces. Fixture
 * recordings are written to temporary files, and the run is started through runToEnd. The five
 * signals that answer onDataRequest are caught by Results and compared with a Python reference,
 * with expected counts, or with invariants, using tableOf, tracesOf and compareTable. Further
 * tests cover the per-second seek table and reader, the choice of filter design, refused starts,
 * clear and abort during a run, and EOG regression. The last test covers the threaded
 * OfflineProcessing facade, including its destruction in the middle of a run.
 */
#include "firfilter.h"
#include "offlinefixture.h"
#include "offlineprocessing.h"
#include "offlineprocessingworker.h"
#include "pythonreference.h"
#include "testutil.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include "signalspy.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using Params = IOfflineProcessing::Parameterization;
using Table = QVector<QVector<double> >;

namespace {

// Everything the worker answers to onDataRequest, in arrival order.
struct Results
{
    // Each handler appends a tag, so a test can check the sequence in which the five signals
    // arrived.
    QStringList order;
    Table avgFFT, bandMean, bandSte, raw, filtered, eog;
    QVector<double> freqs, artifacts;
    // Stays -1 unless rawEEG has been received.
    int decimation = -1;

    // The connections have no context object, so they last as long as the worker. Every Results
    // attached earlier keeps receiving later emissions, and it must still exist whenever the
    // worker emits.
    void attach(IOfflineProcessing *w)
    {
        QObject::connect(w, &IOfflineProcessing::calculatedAverageFFT, [this](Table a, QVector<double> f, QVector<double> r) {
            order << "fft";
            // The comma operator makes this one statement that stores all three arguments.
            avgFFT = a, freqs = f, artifacts = r;
        });
        QObject::connect(w, &IOfflineProcessing::calculatedBandPower, [this](Table m, Table s, QVector<double>) {
            order << "band";
            bandMean = m, bandSte = s;
        });
        QObject::connect(w, &IOfflineProcessing::rawEEG, [this](Table t, int d) { order << "raw"; raw = t, decimation = d; });
        QObject::connect(w, &IOfflineProcessing::filteredEEG, [this](Table t, int) { order << "filtered"; filtered = t; });
        QObject::connect(w, &IOfflineProcessing::eogCorrectedEEG, [this](Table t, int) { order << "eog"; eog = t; });
    }
};

// Runs the worker on this thread until it finishes; returns the `aborted` flag.
bool runToEnd(OfflineProcessingWorker &w, const QString &file, int channels, int timeoutMs = testutil::WorkTimeoutMs)
{
    // The spy exists before the request, so a finish signalled inside the request call itself is
    // caught. That is why isEmpty is checked before waiting.
    SignalSpy done(&w, &IOfflineProcessing::processingFinished);
    w.onOfflineProcessingRequest(file, channels, false);
    // A timeout is reported as aborted, so tests expecting a finished run fail instead of hanging.
    if (done.isEmpty() && !done.wait(timeoutMs))
        return true;
    // The first argument of the first processingFinished emission is the aborted flag.
    return done.first().first().toBool();
}

// The value callback is called with a channel and a sample index. A failed write is only an EXPECT
// failure, so the path is returned either way.
QString writeFixture(const QTemporaryDir &dir, const char *name, int channels, int seconds,
                     const std::function<double(int, int)> &value)
{
    const QString path = dir.filePath(QLatin1String(name));
    EXPECT_TRUE(offlinefixture::writeEasy(path, channels, seconds, value));
    return path;
}

::testing::AssertionResult near(double a, double b, double tol, const char *what, int ch, int i)
{
    // The bound is inclusive, so a tolerance of exactly the difference passes.
    if (std::abs(a - b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " channel " << ch << " index " << i << ": " << a << " vs "
                                         << b << " (tolerance " << tol << ")";
}

Table tableOf(const QJsonValue &rows)
{
    Table t;
    for (const QJsonValue &row : rows.toArray())
        t.append(pyref::toDoubles(row));
    return t;
}

// `count` traces of `length` float64 values each, from the reference's traces file.
Table tracesOf(const QByteArray &bytes, int first, int count, int length)
{
    // A file shorter than the requested traces gives an empty table, which compareTable then
    // rejects on its size check.
    Table t(count, QVector<double>(length));
    // There are 8 bytes per float64, and the products are qint64. In the first reference run, 8
    // raw plus 8 filtered traces of 29000 values need 16 × 232000 = 3712000 bytes.
    const qint64 bytesPerTrace = qint64(length) * 8;
    if (bytes.size() < (first + count) * bytesPerTrace)
        return {};
    for (int i = 0; i < count; ++i)
        std::memcpy(t[i].data(), bytes.constData() + (first + i) * bytesPerTrace, size_t(bytesPerTrace));
    return t;
}

// The tolerance is relative either to each expected value or to the largest magnitude in its row.
// The row form keeps values near zero from getting an almost-zero tolerance. The 1e-12 floor lets
// exact zeros match.
void compareTable(const Table &got, const Table &expected, double relative, const char *what,
                  bool scaleByRowMax = false)
{
    // A fatal assertion in this helper leaves only compareTable, not the calling test, but the
    // failure is still recorded.
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (int ch = 0; ch < got.size(); ++ch) {
        const QVector<double> &row = expected[ch];
        ASSERT_EQ(got[ch].size(), row.size()) << what << " channel " << ch;
        double scale = 0;
        for (double v : row)
            scale = qMax(scale, std::abs(v));
        for (int i = 0; i < row.size(); ++i) {
            const double e = row[i];
            // For example, with relative 1e-6 and a row maximum of 200, every value in that row
            // gets a tolerance of 2e-4 + 1e-12.
            const double tol = relative * (scaleByRowMax ? scale : std::abs(e)) + 1e-12;
            ASSERT_TRUE(near(got[ch][i], e, tol, what, ch, i));
        }
    }
}

} // namespace

// A generated 8-channel minute, analysed twice, equals the numpy reference.
TEST(OfflineWorker, MatchesNumpyReference)
{
    // The reference needs a particular Python interpreter. Without it the whole comparison is
    // skipped.
    if (!pyref::available())
        GTEST_SKIP() << "no Debian python";
    QTemporaryDir dir;
    offlinefixture::EegSignal eeg(11);
    const QString file = writeFixture(dir, "minute.easy", 8, 60, [&](int ch, int k) {
        // There are 500 samples per second, so t is in seconds.
        const double t = k / 500.0;
        double v = eeg(ch, k);
        // Each window is 0.2 s, or 100 samples, of +300 on channel 3.
        if (ch == 3 && ((t >= 10.3 && t < 10.5) || (t >= 40.7 && t < 40.9)))
            v += 300; // two artefacts
        if (ch == 7)
            v = std::fmod(t, 2.0) < 1.0 ? 250 : -250; // every epoch an artefact
        return v;
    });

    struct Run { int channels; int reference; int step; int epochs; int traceLength; };
    // The expected counts fit epochs that start at 0, step, 2·step… while start plus 2 s stays
    // below 60. Step 1 gives 58 epochs, step 2 gives 29, and each trace is epochs × 500 samples.
    const Run runs[] = {{8, 0, 1, 58, 29000}, {7, 8, 2, 29, 14500}};
    // Both references run in the background while the engine works; their traces come
    // back as raw float64, which is exact and much faster to pass than JSON text.
    std::unique_ptr<QProcess> references[2];
    // Both reference processes start before either engine run, so they work in parallel with the
    // engine.
    for (int i = 0; i < 2; ++i) {
        const Run &run = runs[i];
        references[i] = std::make_unique<QProcess>();
        // The arguments mirror the Params set below. Each run gets its own traces file so the two
        // do not collide.
        references[i]->start(testutil::debianPython(),
                             {pyref::script("offline_reference.py"), file, "--channels", QString::number(run.channels),
                              "--duration", "60", "--reference", QString::number(run.reference), "--epoch-step",
                              QString::number(run.step), "--traces-file", dir.filePath(QString("traces%1").arg(i))});
    }
    for (int i = 0; i < 2; ++i) {
        const Run &run = runs[i];
        // A fresh worker for each run means no results or parameters carry over from the previous
        // run.
        OfflineProcessingWorker w;
        Params p(run.channels);
        p.endSecond = 60;
        p.reference = run.reference;
        // epochOverlap is the distance in seconds between epoch starts, as the progress text
        // checked below shows.
        p.epochOverlap = run.step;
        w.onUpdateParameterization(p);
        QStringList progress;
        QObject::connect(&w, &IOfflineProcessing::processProgress,
                         [&](int, int, QString msg) { progress << msg; });
        ASSERT_FALSE(runToEnd(w, file, run.channels));
        EXPECT_EQ(w.epochCount(), run.epochs);
        // There is one progress message per epoch and five more after them, the last being
        // "Generating statistics".
        ASSERT_EQ(progress.size(), run.epochs + 5);
        EXPECT_EQ(progress.first(), "Processing second 0 of 60");
        // For the second run this is epoch 28, reported at second 56.
        EXPECT_EQ(progress[run.epochs - 1], QString("Processing second %1 of 60").arg((run.epochs - 1) * run.step));
        EXPECT_EQ(progress.last(), "Generating statistics");

        Results r;
        r.attach(&w);
        // The worker lives on this thread, so all five answers have arrived by the time the call
        // returns.
        w.onDataRequest(31);
        EXPECT_EQ(r.order, (QStringList{"fft", "band", "raw", "filtered", "eog"}));

        QProcess &python = *references[i];
        // It may have ended already while the engine's run turned the event loop.
        if (python.state() != QProcess::NotRunning)
            ASSERT_TRUE(python.waitForFinished(testutil::WorkTimeoutMs));
        ASSERT_EQ(python.exitStatus(), QProcess::NormalExit);
        // The reference's stderr is printed when it exits with an error.
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        const QJsonObject ref = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
        ASSERT_FALSE(ref.isEmpty());
        EXPECT_EQ(ref["epochs"].toInt(), run.epochs);
        QFile tracesFile(dir.filePath(QString("traces%1").arg(i)));
        ASSERT_TRUE(tracesFile.open(QIODevice::ReadOnly));
        const QByteArray traces = tracesFile.readAll();
        // Every trace the reference wrote has the expected length, so the offsets used by tracesOf
        // hold.
        for (const QJsonValue &length : ref["traceLengths"].toArray())
            ASSERT_EQ(length.toInt(), run.traceLength);

        ASSERT_EQ(r.freqs.size(), 501);
        // The bin frequencies must match exactly, not within a tolerance.
        EXPECT_EQ(r.freqs, pyref::toDoubles(ref["freqs"]));
        compareTable(r.bandMean, tableOf(ref["bandMean"]), 1e-6, "band mean");
        compareTable(r.bandSte, tableOf(ref["bandSte"]), 1e-6, "band standard error");
        // The spectrum is scaled by its row maximum, since many bins are tiny next to the peak.
        compareTable(r.avgFFT, tableOf(ref["avgFFT"]), 1e-6, "average spectrum", true);
        const QVector<double> artifacts = pyref::toDoubles(ref["artifacts"]);
        ASSERT_EQ(r.artifacts.size(), run.channels);
        for (int ch = 0; ch < run.channels; ++ch)
            EXPECT_NEAR(r.artifacts[ch], artifacts[ch], 1e-9) << "channel " << ch;
        // In the traces file, the raw traces of all channels come first and the filtered traces
        // follow them.
        compareTable(r.raw, tracesOf(traces, 0, run.channels, run.traceLength), 1e-9, "raw trace", true);
        compareTable(r.filtered, tracesOf(traces, run.channels, run.channels, run.traceLength), 1e-9,
                     "filtered trace", true);
        EXPECT_EQ(r.decimation, 1);
        for (const QVector<double> &t : r.raw)
            EXPECT_EQ(t.size(), run.traceLength);
        // Without EOG correction there is one row per channel, and each row is empty.
        EXPECT_EQ(r.eog, Table(run.channels)); // no EOG correction: empty traces
        if (run.channels == 8) {
            // Channel 3's two short artefacts give a small nonzero share. Channel 7, an artefact
            // in every epoch, gives 100, and with no epoch left its band statistics are 0.
            EXPECT_GT(r.artifacts[3], 0.0);
            EXPECT_LT(r.artifacts[3], 20.0);
            EXPECT_EQ(r.artifacts[7], 100.0);
            EXPECT_EQ(r.bandMean[7], QVector<double>(5, 0.0)); // defined, not a division by zero
            EXPECT_EQ(r.bandSte[7], QVector<double>(5, 0.0));
        }
        // Concatenating the three tables lets one loop check every value for NaN and infinity.
        for (const QVector<double> &row : r.bandMean + r.bandSte + r.avgFFT)
            for (double v : row)
                ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(OfflineWorker, SeekTableAndReader)
{
    QTemporaryDir dir;
    // `expected` holds the byte offsets at which each block of 500 lines begins.
    struct Case { const char *name; int lines; const char *end; QVector<qint64> expected; };
    // 20-character lines: entry 1 lies at 500 * 22 with CR LF and 500 * 21 with LF.
    const QByteArray body = "1234567\t-20500\t99999";
    ASSERT_EQ(body.size(), 20);
    const Case cases[] = {{"crlf.easy", 1000, "\r\n", {0, 11000, 22000}},
                          {"lf.easy", 1000, "\n", {0, 10500, 21000}},
                          {"short.easy", 999, "\n", {0, 10500}}};
    for (const Case &c : cases) {
        QFile f(dir.filePath(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < c.lines; ++i)
            f.write(body + c.end);
        f.close();
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QVector<qint64> table;
        // The return value is the number of lines counted, and the table is filled in place.
        EXPECT_EQ(OfflineProcessingWorker::buildSecondIndex(f, table, 500), c.lines);
        EXPECT_EQ(table, c.expected) << c.name;
    }

    // Seconds 3 to 6 of a longer file: 1500 values per channel in µV.
    const QString path = writeFixture(dir, "ten.easy", 2, 10, [](int ch, int k) { return ch == 0 ? k : -20.5; });
    QFile f(path);
    QVector<qint64> table;
    QVector<QVector<double> > out;
    // A file that is not open yields 0 and leaves the table untouched.
    EXPECT_EQ(OfflineProcessingWorker::getTimeEpoch(f, table, 500, 0, 1, out, 2), 0) << "file not open";
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    OfflineProcessingWorker::buildSecondIndex(f, table, 500);
    // The 11 entries are seconds 0 to 9 plus the end of the file.
    ASSERT_EQ(table.size(), 11);
    // The end second is exclusive: seconds 3 to 6 give 1500 values, starting at sample 1500.
    EXPECT_EQ(OfflineProcessingWorker::getTimeEpoch(f, table, 500, 3, 6, out, 2), 1500);
    ASSERT_EQ(out.size(), 2);
    ASSERT_EQ(out[0].size(), 1500);
    EXPECT_EQ(out[0][0], 1500.0);
    EXPECT_EQ(out[0][1499], 2999.0);
    EXPECT_EQ(out[1][700], -20.5);
    // More lines than one read can count: nothing read, output untouched.
    EXPECT_EQ(OfflineProcessingWorker::getTimeEpoch(f, table, 500, 0, std::numeric_limits<int>::max(), out, 2), 0);
    EXPECT_EQ(out[0].size(), 1500);
    // From the last entry or beyond: nothing read, output untouched.
    EXPECT_EQ(OfflineProcessingWorker::getTimeEpoch(f, table, 500, 11, 12, out, 2), 0);
    EXPECT_EQ(out[0].size(), 1500);
    // Past the end: the missing lines stay 0 and are not counted.
    EXPECT_EQ(OfflineProcessingWorker::getTimeEpoch(f, table, 500, 9, 11, out, 2), 500);
    EXPECT_EQ(out[0][499], 4999.0);
    EXPECT_EQ(out[0][500], 0.0);
}

// Offsets beyond 2 GiB: a sparse file whose second 1 starts past 2^31.
TEST(OfflineWorker, SeekTableBeyondTwoGibibytes)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("large.easy"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The offset lies just beyond the signed 32-bit range.
    const qint64 far = (qint64(1) << 31) + 12345;
    if (!f.seek(far) || f.write("7000\t-3000\t\n") != 12) // holes read as zero bytes
        GTEST_SKIP() << "no sparse file here";
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The table is built by hand with one line per second, and second 1 begins at `far`. Asking
    // for seconds 1 to 2 reads that single line.
    const QVector<qint64> table{0, far};
    QVector<QVector<double> > out;
    EXPECT_EQ(OfflineProcessingWorker::getTimeEpoch(f, table, 1, 1, 2, out, 2), 1);
    // Stored values are read divided by 1000, so 7000 becomes 7.0.
    EXPECT_EQ(out[0][0], 7.0);
    EXPECT_EQ(out[1][0], -3.0);
}

TEST(OfflineWorker, FilterDesignFollowsTheCutOffs)
{
    OfflineProcessingWorker w;
    // A default-constructed worker already holds band-pass coefficients for 1 and 48.
    EXPECT_EQ(w.firCoefficients(), FirFilter::bandPassCoeff(1, 48, 500, 500.0));
    struct Case { double hp, lp; QVector<double> expected; };
    // A zero high pass gives the low-pass design, and a zero low pass gives the high-pass design.
    // Both zero gives 500 zero coefficients, and both set gives a band pass.
    const Case cases[] = {{0, 40, FirFilter::lowPassCoeff(40, 500, 500.0)},
                          {1, 0, FirFilter::highPassCoeff(1, 500, 500.0)},
                          {0, 0, QVector<double>(500, 0.0)},
                          {2, 30, FirFilter::bandPassCoeff(2, 30, 500, 500.0)}};
    for (const Case &c : cases) {
        Params p(4);
        p.highPass = c.hp;
        p.lowPass = c.lp;
        w.onUpdateParameterization(p);
        EXPECT_EQ(w.firCoefficients(), c.expected) << c.hp << " " << c.lp;
    }
}

// Stretches too short, bad requests and bad parameters end at once as aborted, with
// empty results; the shortest useful stretch gives one epoch.
TEST(OfflineWorker, ShortStretchesAndRefusedStarts)
{
    QTemporaryDir dir;
    offlinefixture::EegSignal eeg(5);
    const QString file = writeFixture(dir, "ten.easy", 4, 10, [&](int ch, int k) { return eeg(ch, k); });
    struct Case { const char *name; int channels; int seconds; QString path; int length; int step; bool eog;
                  QVector<int> eogChannels; bool aborted; double epochs; };
    // Epoch counts follow starts at 0, step, … while start plus length stays below the stretch
    // end. So 3 s gives one epoch, 2 s gives none (aborted), and 10 s gives 8.
    const Case cases[] = {
        {"3 s: one epoch", 4, 3, file, 2, 1, false, {}, false, 1},
        {"2 s: no epoch", 4, 2, file, 2, 1, false, {}, true, 0},
        {"0 channels", 0, 10, file, 2, 1, false, {}, true, 0},
        {"more channels than a recording holds", 33, 10, file, 2, 1, false, {}, true, 0},
        {"missing file", 4, 10, dir.filePath("nothing.easy"), 2, 1, false, {}, true, 0},
        {"epoch length 0", 4, 10, file, 0, 1, false, {}, true, 0},
        {"epoch step 0", 4, 10, file, 2, 0, false, {}, true, 0},
        {"three EOG channels", 4, 10, file, 2, 1, true, {0, 1, 2}, true, 0},
        {"EOG channel outside", 4, 10, file, 2, 1, true, {4}, true, 0},
        {"EOG window past the end", 4, 10, file, 2, 1, true, {1}, true, 0},
        {"stretch longer than the file", 4, 30, file, 2, 1, false, {}, false, 8},
        // Trace room and thinning follow what the file holds, not the stretch asked for.
        {"stretch far longer than the file", 4, 2000000000, file, 2, 1, false, {}, false, 8},
        // Values far out of range end the run at once instead of overflowing its second count.
        {"epoch step of the int range", 4, 10, file, 2, std::numeric_limits<int>::max(), false, {}, false, 1},
        {"epoch length of the int range", 4, 10, file, std::numeric_limits<int>::max(), 1, false, {}, true, 0},
        {"epoch longer than the stretch", 4, 10, file, 20, 1, false, {}, true, 0},
        {"epoch longer than the file", 4, 5000000, file, 4000000, 1, false, {}, true, 0},
    };
    // Each case gets a fresh worker, so no result from an earlier case can satisfy a later one.
    for (const Case &c : cases) {
        OfflineProcessingWorker w;
        Params p(c.channels);
        p.endSecond = c.seconds;
        p.epochLength = c.length;
        p.epochOverlap = c.step;
        p.eogCorrection = c.eog;
        p.eogChannels = c.eogChannels;
        w.onUpdateParameterization(p);
        EXPECT_EQ(runToEnd(w, c.path, c.channels), c.aborted) << c.name;
        EXPECT_FALSE(w.isRunning()) << c.name;
        Results r;
        r.attach(&w);
        w.onDataRequest(1);
        // Aborted runs must leave nothing behind for a data request to report.
        if (c.aborted) {
            EXPECT_TRUE(r.raw.isEmpty() && r.bandMean.isEmpty() && r.artifacts.isEmpty()) << c.name;
        } else {
            EXPECT_EQ(w.epochCount(), c.epochs) << c.name;
            ASSERT_EQ(r.raw.size(), 4);
            // Every epoch adds 500 samples to each raw trace.
            EXPECT_EQ(r.raw[0].size(), 500 * int(c.epochs)) << c.name;
            for (const QVector<double> &row : r.bandSte)
                for (double v : row)
                    EXPECT_TRUE(std::isfinite(v)) << c.name;
        }
    }
}

TEST(OfflineWorker, AbortClearAndRequests)
{
    QTemporaryDir dir;
    offlinefixture::EegSignal eeg(8);
    const QString file = writeFixture(dir, "twenty.easy", 4, 20, [&](int ch, int k) { return eeg(ch, k); });
    OfflineProcessingWorker w;
    Results before;
    before.attach(&w);
    // A request with 0 emits nothing. The request with 1 below emits all five signals even before
    // any run, with empty tables and decimation 1.
    w.onDataRequest(0);
    EXPECT_TRUE(before.order.isEmpty());
    w.onClearData(); // before any run: nothing happens
    w.onDataRequest(1);
    EXPECT_EQ(before.order.size(), 5);
    EXPECT_EQ(before.decimation, 1);
    EXPECT_TRUE(before.avgFFT.isEmpty());

    Params p(4);
    p.endSecond = 20;
    w.onUpdateParameterization(p);
    SignalSpy done(&w, &IOfflineProcessing::processingFinished);
    SignalSpy progress(&w, &IOfflineProcessing::processProgress);
    w.onOfflineProcessingRequest(file, 4, false);
    // The request returns while the run goes on, so the steps below happen in the middle of it.
    ASSERT_TRUE(w.isRunning());
    // Three progress messages mean some epochs are done before clear, parameter change and the
    // data request are tried.
    while (progress.size() < 3)
        ASSERT_TRUE(progress.wait(testutil::WorkTimeoutMs));
    w.onClearData(); // during a run: ignored
    Params changed(9);
    changed.bands.clear();
    w.onUpdateParameterization(changed); // during a run: ignored, no table overrun
    // The parameters stay those the run started with.
    EXPECT_EQ(w.parameterization().channels, 4);
    EXPECT_EQ(w.parameterization().bands.size(), 5);
    Results partial;
    partial.attach(&w);
    w.onDataRequest(31);
    ASSERT_EQ(partial.raw.size(), 4);
    // At least three epochs' worth of samples, 3 × 500, must be there by now.
    EXPECT_GE(partial.raw[0].size(), 1500); // sums of the epochs so far
    w.abortProcess();
    ASSERT_TRUE(done.wait(testutil::WorkTimeoutMs));
    // An abort finishes with the aborted flag set.
    EXPECT_TRUE(done.first().first().toBool());
    Results after;
    after.attach(&w);
    w.onDataRequest(31);
    // After an abort every table is empty.
    EXPECT_TRUE(after.raw.isEmpty());
    EXPECT_TRUE(after.bandMean.isEmpty());
    EXPECT_TRUE(after.avgFFT.isEmpty());
    EXPECT_TRUE(after.artifacts.isEmpty());

    // A complete run, then clear: per-channel tables go, the bin frequencies stay.
    ASSERT_FALSE(runToEnd(w, file, 4));
    Results full;
    full.attach(&w);
    w.onDataRequest(31);
    ASSERT_EQ(full.bandMean.size(), 4);
    EXPECT_EQ(full.bandMean[0].size(), 5);
    EXPECT_EQ(full.avgFFT[0].size(), 501);
    // 20 seconds give 18 epochs of 500 samples.
    EXPECT_EQ(full.raw[0].size(), 18 * 500);
    w.onClearData();
    Results cleared;
    cleared.attach(&w);
    w.onDataRequest(31);
    EXPECT_TRUE(cleared.avgFFT.isEmpty());
    EXPECT_EQ(cleared.freqs.size(), 501);
    SignalSpy params(&w, &IOfflineProcessing::currentOfflineParameterization);
    // The current parameters are emitted once, synchronously, and they still carry the last run's
    // settings.
    w.onOfflineParameterizationRequest();
    ASSERT_EQ(params.size(), 1);
    EXPECT_EQ(params[0][0].value<Params>().endSecond, 20);
    EXPECT_EQ(params[0][0].value<Params>().channels, 4);
}

TEST(OfflineWorker, EogTrainingAndCorrection)
{
    QTemporaryDir dir;
    offlinefixture::EegSignal eeg(21);
    std::mt19937 rng(4);
    std::normal_distribution<double> blink(0, 1);
    // This is 40 s of 500 samples each, a slowly decaying random walk that stands in for eye
    // movement.
    QVector<double> eogSignal(40 * 500);
    double level = 0;
    for (double &v : eogSignal) { // slow eye movements, well inside the 1-48 Hz band
        level = 0.995 * level + blink(rng);
        v = level * 4;
    }
    // Channel 1 is the pure EOG. Channel 0 carries +0.4 of it, channel 2 carries −0.25 and channel
    // 3 none, which are the coefficients expected below.
    const QString file = writeFixture(dir, "eog.easy", 4, 40, [&](int ch, int k) {
        if (ch == 1)
            return eogSignal[k];
        const double base = eeg(ch, k) * 0.2;
        return ch == 0 ? base + 0.4 * eogSignal[k] : ch == 2 ? base - 0.25 * eogSignal[k] : base;
    });
    OfflineProcessingWorker w;
    Params p(4);
    p.endSecond = 40;
    p.reference = 0;
    p.eogCorrection = true;
    p.eogChannels = {1};
    // A huge threshold keeps every epoch in the training, whatever the EOG amplitude.
    p.rejectThreshold = 1e9;
    w.onUpdateParameterization(p);
    ASSERT_FALSE(runToEnd(w, file, 4));
    // There is one row per EOG channel and one coefficient per channel. The EOG channel's own
    // coefficient is exactly 0.
    ASSERT_EQ(w.eogCoefficients().size(), 1);
    const QVector<double> row = w.eogCoefficients()[0];
    ASSERT_EQ(row.size(), 4);
    EXPECT_EQ(row[1], 0.0);
    EXPECT_NEAR(row[0], 0.4, 0.02);
    EXPECT_NEAR(row[2], -0.25, 0.02);
    EXPECT_NEAR(row[3], 0.0, 0.02);
    Results r;
    r.attach(&w);
    w.onDataRequest(31);
    ASSERT_EQ(r.eog.size(), 4);
    // 40 seconds give 38 epochs of 500 samples.
    EXPECT_EQ(r.eog[0].size(), 38 * 500);
    // The corrected trace of channel 0 has lost most of the EOG leak.
    double leak = 0, corrected = 0;
    // This compares the energy of the filtered trace before correction with its corrected version.
    for (int i = 0; i < r.eog[0].size(); ++i) {
        leak += r.filtered[0][i] * r.filtered[0][i];
        corrected += r.eog[0][i] * r.eog[0][i];
    }
    EXPECT_LT(corrected, 0.5 * leak);
}

// The facade: requests reach the worker on the engine's thread, results come back here.
TEST(OfflineFacade, RunsOnItsThreadAndStopsCleanly)
{
    QTemporaryDir dir;
    offlinefixture::EegSignal eeg(2);
    const QString file = writeFixture(dir, "facade.easy", 8, 12, [&](int ch, int k) { return eeg(ch, k); });
    {
        // The engine is scoped so its destructor runs before the long-run part begins.
        OfflineProcessing engine;
        Params p(8);
        p.endSecond = 12;
        // The extra band makes six bands, as the band table checks below.
        p.bands.append(FrequencyBand("SMR", 12, 15));
        Results r;
        r.attach(&engine);
        SignalSpy done(&engine, &IOfflineProcessing::processingFinished);
        SignalSpy params(&engine, &IOfflineProcessing::currentOfflineParameterization);
        engine.onUpdateParameterization(p);
        engine.onOfflineParameterizationRequest();
        engine.onOfflineProcessingRequest(file, 8, false);
        // The run happens on another thread, so the test has to wait for the queued finish.
        ASSERT_TRUE(done.wait(testutil::WorkTimeoutMs));
        EXPECT_FALSE(done.first().first().toBool());
        ASSERT_EQ(params.size(), 1);
        EXPECT_EQ(params[0][0].value<Params>().bands.last().name, "SMR");
        SignalSpy eogSpy(&engine, &IOfflineProcessing::eogCorrectedEEG);
        engine.onDataRequest(31);
        // eogCorrectedEEG comes last, so waiting for it means all five results are in.
        ASSERT_TRUE(eogSpy.wait(testutil::WorkTimeoutMs));
        EXPECT_EQ(r.order, (QStringList{"fft", "band", "raw", "filtered", "eog"}));
        ASSERT_EQ(r.bandMean.size(), 8);
        EXPECT_EQ(r.bandMean[0].size(), 6);
        // 12 seconds give 10 epochs of 500 samples.
        EXPECT_EQ(r.raw[0].size(), 10 * 500);

        SignalSpy finished(&engine, &IOfflineProcessing::processingFinished);
        // handleResults emits processingFinished synchronously with the flag it is given.
        engine.handleResults(true);
        ASSERT_EQ(finished.size(), 1);
        EXPECT_TRUE(finished[0][0].toBool());
    }

    // Destroyed in the middle of a long run: the thread ends after the epoch in progress.
    const QString longFile = writeFixture(dir, "long.easy", 8, 200, [&](int ch, int k) { return eeg(ch, k); });
    auto engine = std::make_unique<OfflineProcessing>();
    Params p(8);
    p.endSecond = 200;
    SignalSpy progress(engine.get(), &IOfflineProcessing::processProgress);
    bool finishedAfter = false;
    engine->onUpdateParameterization(p);
    engine->onOfflineProcessingRequest(longFile, 8, false);
    ASSERT_TRUE(progress.wait(testutil::WorkTimeoutMs));
    // This is connected only after the run has started. It must never fire, even when events are
    // processed after the engine is gone.
    QObject::connect(engine.get(), &IOfflineProcessing::processingFinished, [&] { finishedAfter = true; });
    QElapsedTimer clock;
    clock.start();
    engine.reset();
    // Destruction waits only for the epoch in progress, well under five seconds.
    EXPECT_LT(clock.elapsed(), 5000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(finishedAfter);
}
