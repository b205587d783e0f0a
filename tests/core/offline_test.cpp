// EDF+ export control with the real window, controller, reader and exporter: the rate
// of the opened file, the refused ZVDF, the exporter's failure message, jobs waiting
// their turn, a finalised recording's ".easy", the close path and the output folder
// check; the offline report through the controller's wiring.
#include "offline_fixture.h"

#include "../gui/guitestprobe.h"
#include "../widgets/modalanswer.h"
#include "testutil.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest/QTest>

#include <edflib.h>
#include <gtest/gtest.h>

#include <atomic>

using namespace offlinefixture;

namespace {

// Facts read back from an exported EDF file; when EDFlib cannot open it, `opened` stays false and
// every count stays zero.
struct EdfFacts {
    bool opened = false;
    int signalCount = 0;
    int samplesPerSecond = 0;
    QStringList labels;
    long long records = 0;
};

// EDFlib is asked to read every annotation so that files with markers open too; on any open
// failure the empty facts are returned and no handle is left to close.
EdfFacts readEdf(const QString &path)
{
    EdfFacts facts;
    edf_hdr_struct hdr;
    if (edfopen_file_readonly(path.toLocal8Bit().constData(), &hdr, EDFLIB_READ_ALL_ANNOTATIONS) != 0)
        return facts;
    facts.opened = true;
    facts.signalCount = hdr.edfsignals;
    facts.records = hdr.datarecords_in_file;
    // The rate comes from the first signal only: samples per data record times
    // EDFLIB_TIME_DIMENSION over the record duration, which EDFlib gives in those units. For
    // example, 500 samples in a one-second record give 500. The guard avoids dividing by zero when
    // there are no signals or the duration is zero.
    if (hdr.edfsignals > 0 && hdr.datarecord_duration > 0)
        facts.samplesPerSecond =
            int(qRound64(double(hdr.signalparam[0].smp_in_datarecord) * EDFLIB_TIME_DIMENSION / hdr.datarecord_duration));
    for (int s = 0; s < hdr.edfsignals; ++s)
        facts.labels << QString::fromLatin1(hdr.signalparam[s].label).trimmed();
    // The handle is closed before returning, on every path that opened the file.
    edfclose_file(hdr.handle);
    return facts;
}

// Only plain files are listed, so the report test's output folder does not appear. The names are
// sorted, so tests compare against a sorted list regardless of directory order.
QStringList filesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// The .easy is copied together with its .info. The && stops after a failed first copy, and
// QFile::copy fails if the target already exists, so each call needs a fresh folder.
bool copySample(const QString &folder)
{
    return QFile::copy(samplePath(), folder + QStringLiteral("/sample-8ch.easy"))
           && QFile::copy(QStringLiteral(VEYRA_SOURCE_DIR "/samples/sample-8ch.info"),
                          folder + QStringLiteral("/sample-8ch.info"));
}

// The wait proceeds in 200 ms slices until the spy reaches `count` or the timeout passes. Success
// needs exactly `count` finishes, not more, and no job still running once the events have settled.
bool waitForConversions(CoreHarness &h, SignalSpy &finished, int count, int timeoutMs = testutil::WorkTimeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (finished.count() < count && timer.elapsed() < timeoutMs)
        finished.wait(200);
    settle(h);
    return finished.count() == count && !h.manager->isEDFJobRunning();
}

} // namespace

TEST(OfflineExport, EdfFromTheWindowHasTheRecordingsRate)
{
    struct Case {
        int rate;
        bool sample;
    };
    // Two cases: the committed sample recording at 500 Hz, and a 5-second recording written at
    // 1000 Hz, so the exported rate is seen to follow the file.
    for (const Case c : {Case{500, true}, Case{1000, false}}) {
        QTemporaryDir dir;
        QString easy;
        if (c.sample) {
            ASSERT_TRUE(copySample(dir.path()));
            easy = dir.filePath(QStringLiteral("sample-8ch.easy"));
        } else {
            easy = writeRecording(dir.filePath(QStringLiteral("fast")), c.rate, 5.0);
            ASSERT_FALSE(easy.isEmpty());
        }
        CoreHarness h;
        // The ".info" gives the rate, the electrode names and the markers; the window
        // exports its ".easy".
        const QString info = easy.left(easy.size() - 4) + QStringLiteral("info");
        const QList<QVariant> opened = openThroughWindow(h, info);
        ASSERT_EQ(opened.size(), 5) << c.rate;
        // The opening reports five values, and the fifth is the sampling rate read from the .info.
        ASSERT_EQ(opened.at(4).toInt(), c.rate);
        const QString edf = dir.filePath(QStringLiteral("out.edf"));
        ASSERT_TRUE(exportThroughWindow(h, edf)) << c.rate;
        EXPECT_TRUE(h.manager->edfWriter().succeeded()) << h.manager->edfWriter().errorString().toStdString();

        const EdfFacts facts = readEdf(edf);
        ASSERT_TRUE(facts.opened) << c.rate;
        EXPECT_EQ(facts.signalCount, 8) << c.rate;
        EXPECT_EQ(facts.samplesPerSecond, c.rate);
        EXPECT_EQ(facts.labels, eightLabels());
        // The bounds stay below the full length, since the export begins on the first whole second
        // of filtered data.
        EXPECT_GE(facts.records, c.sample ? 18 : 3) << c.rate;
        // The export's filtered copy is gone; the recording stays.
        const QString base = QFileInfo(easy).completeBaseName();
        // Only the recording's two files and the EDF may remain, so the exporter's filtered
        // temporary copy must have been removed.
        QStringList expected{base + ".easy", base + ".info", "out.edf"};
        expected.sort();
        EXPECT_EQ(filesIn(dir.path()), expected) << c.rate;
        // A successful export shows no message that mentions EDF.
        EXPECT_EQ(countContaining(shownMessages(h), QStringLiteral("EDF")), 0);
    }
}

// A recording whose clock starts before EDF's first year, 1985 (a device whose clock
// was never set starts in 1970), exported from the window: EDFlib reads the file, whose
// header holds the nearest date it can and gives the date as unknown, and which holds
// the markers of the same recording started in 1990, whose file gives its date exactly.
TEST(OfflineExport, ARecordingStartedBefore1985GivesAFileEdflibReads)
{
    struct Case
    {
        const char *name;
        qint64 first; // epoch ms of the first sample
    };
    const qint64 in1990 = QDateTime(QDate(1990, 6, 15), QTime(10, 20, 30), Qt::UTC).toMSecsSinceEpoch();
    // The 1970 case starts one second after the epoch. The 1990 case runs first, because its
    // marker onsets are the reference for the later one.
    const Case cases[] = {{"1990", in1990}, {"1970", 1000}};
    QVector<long long> onsets1990;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString easy = writeRecording(dir.filePath(QStringLiteral("rec")), 500, 5.0, quint64(c.first));
        ASSERT_FALSE(easy.isEmpty());
        CoreHarness h;
        // value(4) gives an invalid QVariant, hence 0, when fewer than five values came back, so
        // the assert fails instead of indexing out of range.
        ASSERT_EQ(openThroughWindow(h, dir.filePath(QStringLiteral("rec.info"))).value(4).toInt(), 500);
        const QString edf = dir.filePath(QStringLiteral("rec.edf"));
        ASSERT_TRUE(exportThroughWindow(h, edf));
        EXPECT_TRUE(h.manager->edfWriter().succeeded()) << h.manager->edfWriter().errorString().toStdString();

        QFile file(edf);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The fixed EDF header begins with 256 bytes. The local recording field sits at offset 88
        // and is 80 bytes long; the start date sits at offset 168 and is 8 bytes long.
        const QByteArray header = file.read(256);
        // The export starts on the first whole second of its filtered data.
        const QDate day = QDateTime::fromMSecsSinceEpoch(c.first + 1000).date();
        if (c.first == in1990) {
            // For the 1990 case the start date is written exactly, for example "15.06.90".
            EXPECT_EQ(header.mid(168, 8), day.toString(QStringLiteral("dd.MM.yy")).toLatin1());
            EXPECT_EQ(header.mid(88, 80).trimmed(),
                      "Startdate " + day.toString(QStringLiteral("dd")).toLatin1() + "-JUN-1990 X X X");
        } else {
            // A start before 1985 is clamped to EDF's earliest date. The "X" in the recording
            // field marks the start date as unknown.
            EXPECT_EQ(header.mid(168, 8), QByteArray("01.01.85"));
            EXPECT_EQ(header.mid(88, 80).trimmed(), QByteArray("Startdate X X X X"));
        }

        edf_hdr_struct hdr;
        ASSERT_EQ(edfopen_file_readonly(edf.toLocal8Bit().constData(), &hdr, EDFLIB_READ_ALL_ANNOTATIONS), 0)
            << "EDFlib error " << hdr.filetype;
        EXPECT_EQ(hdr.filetype, EDFLIB_FILETYPE_EDFPLUS);
        QVector<long long> onsets;
        for (long long a = 0; a < hdr.annotations_in_file; ++a) {
            edf_annotation_struct annotation;
            ASSERT_EQ(edf_get_annotation(hdr.handle, int(a), &annotation), 0);
            onsets << annotation.onset;
        }
        edfclose_file(hdr.handle);
        EXPECT_FALSE(onsets.isEmpty());
        // Marker onsets are relative to the start of the file, so the 1970 file must hold the same
        // onsets as the 1990 one.
        if (c.first == in1990)
            onsets1990 = onsets;
        else
            EXPECT_EQ(onsets, onsets1990);
    }
}

TEST(OfflineExport, ZvdfNeedsItsEasyAndOtherNamesGoToTheExporter)
{
    QTemporaryDir dir;
    const QString easy = writeRecording(dir.filePath(QStringLiteral("rec")), 500, 3.0);
    ASSERT_FALSE(easy.isEmpty());
    CoreHarness h;
    ASSERT_EQ(openThroughWindow(h, easy).size(), 5);
    Manager &m = *h.manager;
    SignalSpy finished(&m, &Manager::conversionFinished);

    // A ZVDF without its ".easy": the message, and no job.
    const QString lonely = dir.filePath(QStringLiteral("other.zvdf"));
    // Neither other.zvdf nor an other.easy exists here, so the request is refused before any job
    // is queued.
    m.onExportToEDF(dir.filePath(QStringLiteral("other.edf")), lonely, 1765699200000ull, false, false);
    EXPECT_FALSE(m.isEDFJobRunning());
    EXPECT_FALSE(m.edfWriterThread().isRunning());
    EXPECT_EQ(countContaining(shownMessages(h),
                              QStringLiteral(".zvdf files cannot be converted to EDF. Please convert to .easy first.")),
              1);
    // Events are processed first so that a queued conversionFinished would be counted before the
    // check.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 0);

    // With the ".easy" beside it, that file is converted; a ".info" names its ".easy".
    struct Case {
        const char *input;
        bool succeeds;
    };
    int expected = 0;
    // rec.zvdf and rec.info both resolve to rec.easy. The upper-case rec.ZVDF goes to the exporter
    // unchanged and fails, as does missing.info, whose missing.easy does not exist. Every case,
    // whether it fails or succeeds, finishes one conversion.
    for (const Case c : {Case{"rec.zvdf", true}, Case{"rec.info", true}, Case{"rec.easy", true},
                         Case{"rec.ZVDF", false}, Case{"missing.info", false}}) {
        const QString out = dir.filePath(QStringLiteral("x.edf"));
        // The output is removed first, so its existence afterwards reflects this case alone.
        QFile::remove(out);
        m.onExportToEDF(out, dir.filePath(QLatin1String(c.input)), 1765699200000ull, false, false);
        ASSERT_TRUE(waitForConversions(h, finished, ++expected)) << c.input;
        EXPECT_EQ(m.edfWriter().succeeded(), c.succeeds) << c.input;
        EXPECT_EQ(QFile::exists(out), c.succeeds) << c.input;
        // section(0, 0) keeps the text before the first dot, so "missing.info" is expected as
        // "missing.easy".
        const QString converted = QLatin1String(c.input) == QLatin1String("rec.ZVDF")
                                      ? QStringLiteral("rec.ZVDF")
                                      : QString::fromLatin1(c.input).section(QLatin1Char('.'), 0, 0) + ".easy";
        EXPECT_EQ(QFileInfo(m.edfWriter().getInputFileName()).fileName(), converted) << c.input;
    }
    EXPECT_TRUE(QFile::exists(easy));
}

TEST(OfflineExport, AFailingExportShowsTheExportersMessageOnce)
{
    QTemporaryDir dir;
    const QString easy = writeRecording(dir.filePath(QStringLiteral("rec")), 500, 3.0);
    ASSERT_FALSE(easy.isEmpty());
    CoreHarness h;
    ASSERT_EQ(openThroughWindow(h, easy).size(), 5);
    // The window's own export of the opened ".info" whose ".easy" has gone.
    QFile::remove(easy);
    h.gui->findChild<QObject *>(QStringLiteral("lEInputFile"))
        ->setProperty("plainText", dir.filePath(QStringLiteral("rec.info")));
    ASSERT_TRUE(exportThroughWindow(h, dir.filePath(QStringLiteral("rec.edf"))));
    EXPECT_FALSE(h.manager->edfWriter().succeeded());
    const QString error = h.manager->edfWriter().errorString();
    ASSERT_FALSE(error.isEmpty());
    // The short wait lets any second, queued message arrive before the count is taken.
    QTest::qWait(50);
    const QStringList shown = shownMessages(h);
    EXPECT_EQ(shown.count(error), 1) << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(countContaining(shown, QStringLiteral("EDF")), 1) << shown.join(QStringLiteral(" | ")).toStdString();
    // A failed export leaves neither a partial EDF nor a temporary copy, only the .info.
    EXPECT_EQ(filesIn(dir.path()), QStringList{"rec.info"});
}

TEST(OfflineExport, JobsWaitTheirTurnAndAWindowExportKeepsItsInput)
{
    QTemporaryDir dir;
    const QString a = writeRecording(dir.filePath(QStringLiteral("a")), 500, 6.0);
    const QString b = writeRecording(dir.filePath(QStringLiteral("b")), 500, 3.0);
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    CoreHarness h;
    ASSERT_EQ(openThroughWindow(h, a).size(), 5);
    Manager &m = *h.manager;
    m.easySlider_valueChanged(1); // the EASY output off: still no window export removes its input
    SignalSpy finished(&m, &Manager::conversionFinished);
    // The second request arrives while the first job runs, so it waits in the queue: one job
    // pending.
    m.onExportToEDF(dir.filePath(QStringLiteral("a.edf")), a, 1765699200000ull, false, false);
    m.onExportToEDF(dir.filePath(QStringLiteral("b.edf")), b, 1765699200000ull, false, false);
    EXPECT_TRUE(m.isEDFJobRunning());
    EXPECT_EQ(m.pendingEDFJobs(), 1);
    ASSERT_TRUE(waitForConversions(h, finished, 2));
    EXPECT_EQ(m.pendingEDFJobs(), 0);
    const EdfFacts first = readEdf(dir.filePath(QStringLiteral("a.edf")));
    const EdfFacts second = readEdf(dir.filePath(QStringLiteral("b.edf")));
    ASSERT_TRUE(first.opened);
    ASSERT_TRUE(second.opened);
    // a is 6 s long and b is 3 s long, so more records in a.edf show that each job read its own
    // input and not the opened file or the last one queued.
    EXPECT_GT(first.records, second.records) << "each job kept its own input";
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(b));
}

TEST(OfflineExport, AFinalisedRecordingsEasyGoesOnlyAfterASuccessfulConversion)
{
    QTemporaryDir dir;
    CoreHarness h;
    Manager &m = *h.manager;
    SignalSpy finished(&m, &Manager::conversionFinished);
    // Each job is marked as coming from a recording, and its output replaces "easy" with "edf"
    // beside the input.
    auto job = [&](const QString &easy, double rate) {
        Manager::EDFJob j;
        j.input = easy;
        j.startMs = 1765699200000LL;
        j.channels = 8;
        j.numberOfSignals = 8;
        j.samplingRate = rate;
        j.labels = eightLabels();
        j.output = easy.left(easy.size() - 4) + QStringLiteral("edf");
        j.fromRecording = true;
        return j;
    };
    struct Case {
        const char *name;
        int rate;
        double seconds;
        bool easyOutput;
        bool kept;
    };
    int expected = 0;
    // In "ok" the .easy goes once the conversion succeeds with the EASY output off. In "short" a
    // half-second recording keeps its .easy. In "wanted" the EASY output is on, so the .easy
    // stays.
    for (const Case c : {Case{"ok", 1000, 3.0, false, false}, Case{"short", 500, 0.5, false, true},
                         Case{"wanted", 500, 3.0, true, true}}) {
        const QString easy = writeRecording(dir.filePath(QLatin1String(c.name)), c.rate, c.seconds);
        ASSERT_FALSE(easy.isEmpty());
        // Slider value 0 keeps the EASY output on and 1 turns it off, so only a successful
        // conversion with value 1 may remove the .easy.
        m.easySlider_valueChanged(c.easyOutput ? 0 : 1);
        m._enqueueEDFJob(job(easy, c.rate));
        ASSERT_TRUE(waitForConversions(h, finished, ++expected)) << c.name;
        EXPECT_EQ(QFile::exists(easy), c.kept) << c.name;
        const QStringList shown = shownMessages(h);
        // A kept .easy that was not wanted is named once in a message, in native separators; a
        // removed or wanted one is never named.
        if (c.kept && !c.easyOutput)
            EXPECT_EQ(countContaining(shown, QDir::toNativeSeparators(easy)), 1) << c.name;
        else
            EXPECT_EQ(countContaining(shown, QDir::toNativeSeparators(easy)), 0) << c.name;
        if (!c.kept)
            EXPECT_EQ(readEdf(easy.left(easy.size() - 4) + QStringLiteral("edf")).samplesPerSecond, c.rate);
    }

    // A cancelled conversion keeps the recording too.
    const QString easy = writeRecording(dir.filePath(QStringLiteral("cancelled")), 500, 20.0);
    // The EASY output is off, so only the cancel can keep this recording.
    m.easySlider_valueChanged(1);
    // The flag is atomic because the exporter's thread sets it through the direct connection while
    // the main thread reads it.
    std::atomic<bool> cancelled{false};
    QObject::connect(
        m.edfWriter().getEdfFilter(), QOverload<int>::of(&edffilter::progress), &m,
        [&](int) {
            // The user's Cancel, pressed in the window while the export runs: the
            // exporter goes on only once the window has passed it on, so the cancel
            // reaches it during the export however slowly the window's thread runs.
            if (!cancelled.exchange(true))
                QMetaObject::invokeMethod(h.gui.get(), [&] { emit h.gui->outputCancelled(); },
                                          Qt::BlockingQueuedConnection);
        },
        Qt::DirectConnection);
    m._enqueueEDFJob(job(easy, 500));
    ASSERT_TRUE(waitForConversions(h, finished, ++expected));
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(m.edfWriter().succeeded());
    EXPECT_TRUE(QFile::exists(easy));
    // A cancelled export leaves no EDF behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("cancelled.edf"))));
}

TEST(OfflineExport, ClosingTheWindowDuringAnExportLeavesNoPartialOrTemporaryFile)
{
    // The exporter is held at a progress report until the window has closed: while it
    // filters into its temporary copy, and while it writes the EDF+ file.
    for (const bool writing : {false, true}) {
        QTemporaryDir dir;
        const QString easy = writeRecording(dir.filePath(QStringLiteral("rec")), 500, 30.0);
        ASSERT_FALSE(easy.isEmpty());
        // The harness lives on the heap so it can be destroyed while the exporter is still held.
        auto h = std::make_unique<CoreHarness>();
        Manager &m = *h->manager;
        ASSERT_EQ(openThroughWindow(*h, easy).size(), 5);

        std::atomic<bool> held{false}, closed{false};
        auto hold = [&](int value) {
            // While writing, only a report in [50, 100) holds. exchange lets only the first
            // qualifying report hold, and the hold spins on the exporter's own thread until the
            // window has closed or the timeout passes.
            if ((writing && (value < 50 || value >= 100)) || held.exchange(true))
                return;
            QElapsedTimer t;
            t.start();
            while (!closed && t.elapsed() < testutil::WorkTimeoutMs)
                QThread::msleep(2);
        };
        // The writing case holds on the EDF writer's progress; the other case holds on the
        // filter's progress, during the temporary copy.
        if (writing)
            QObject::connect(&m.edfWriter(), QOverload<int>::of(&EDFWriter::progress), &m, hold,
                             Qt::DirectConnection);
        else
            QObject::connect(m.edfWriter().getEdfFilter(), QOverload<int>::of(&edffilter::progress), &m, hold,
                             Qt::DirectConnection);
        m.onExportToEDF(dir.filePath(QStringLiteral("rec.edf")), easy, 1765699200000ull, false, false);
        QElapsedTimer t;
        t.start();
        // The close is issued only once the exporter is held, so it always arrives mid-export.
        while (!held && t.elapsed() < testutil::WorkTimeoutMs)
            QThread::msleep(2);
        // The close is queued to run inside exec, which must return 0 once the window has closed.
        QTimer::singleShot(0, h->gui.get(), [&] { h->gui->close(); });
        EXPECT_EQ(qApp->exec(), 0);
        // The exporter is released only after exec has returned, and before the harness is
        // destroyed, so the teardown does not wait on the hold.
        closed = true;
        h.reset();
        EXPECT_TRUE(held) << writing;
        // Neither the partial EDF nor the temporary copy may survive the close.
        EXPECT_EQ(filesIn(dir.path()), (QStringList{"rec.easy", "rec.info"}))
            << writing << ": " << filesIn(dir.path()).join(" ").toStdString();
    }
}

TEST(OfflineExport, OutputFolderCheck)
{
    // Backslashes become forward slashes and a trailing slash is added.
    EXPECT_EQ(Manager::outputFolderText(QStringLiteral("C:\\data")), QStringLiteral("C:/data/"));
    // An existing trailing slash is not doubled.
    EXPECT_EQ(Manager::outputFolderText(QStringLiteral("/tmp/x/")), QStringLiteral("/tmp/x/"));

    // The window's recording panel names no folder in this edition: nothing is stored.
    CoreHarness h;
    Manager &m = *h.manager;
    const QString before = m.settings().value(QStringLiteral("defaultOutDir")).toString();
    ASSERT_TRUE(h.gui->getOutputDirectory().isEmpty());
    emit h.gui->btnBrowse_clicked();
    EXPECT_EQ(m.settings().value(QStringLiteral("defaultOutDir")).toString(), before);
    // The stored folder must not be the filesystem root.
    EXPECT_NE(before, QStringLiteral("/"));
    EXPECT_EQ(countContaining(shownMessages(h),
                              QStringLiteral("The directory specified does not exist.\nPlease, select an existing directory.")),
              1);
}

TEST(OfflineReport, SampleRecordingGivesAReportFolderWithFiveScalpPictures)
{
    // The scalp pictures are drawn only on the xcb platform; any other platform skips the test.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "the scalp pictures need the xcb platform";
    QTemporaryDir dir;
    ASSERT_TRUE(copySample(dir.path()));
    CoreHarness h([](QSettings &s) { s.setValue(QStringLiteral("noiseFilter"), 2); });
    h.gui->resize(1032, 788);
    h.gui->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.gui.get(), testutil::WorkTimeoutMs));
    ASSERT_EQ(openThroughWindow(h, dir.filePath(QStringLiteral("sample-8ch.info"))).size(), 5);

    // The browser collects the URLs the report opens; exactly one, the report page, is expected.
    Browser browser;

    h.gui->findChild<QTimeEdit *>(QStringLiteral("timeEditFrom"))->setTime(QTime(0, 0, 2));
    h.gui->findChild<QTimeEdit *>(QStringLiteral("timeEditTo"))->setTime(QTime(0, 0, 18));
    SignalSpy reduced(&h.manager->fileReader(), &FileReader::reducedFileFinished);
    SignalSpy cleared(h.gui.get(), SIGNAL(offlineProcessingClearData()));
    // The answer for the dialog the report button opens is set up before the click.
    modal::answer(QStringLiteral("buttonAccept"));
    h.gui->findChild<QPushButton *>(QStringLiteral("btnGenerateReport"))->click();
    // offlineProcessingClearData marks the end of the report run; the wait is bounded by
    // WorkTimeoutMs.
    ASSERT_TRUE(cleared.wait(testutil::WorkTimeoutMs));
    settle(h);

    // The folder name joins the base name with the chosen span, from 00:00:02 to 00:00:18.
    const QString folder = dir.filePath(QStringLiteral("sample-8ch_00_00_02-00_00_18"));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/report.html")).isFile());
    ASSERT_EQ(browser.urls.size(), 1);
    EXPECT_EQ(browser.urls.first(), QUrl::fromLocalFile(folder + QStringLiteral("/report.html")));
    const QString keep = qEnvironmentVariable("VEYRA_PICTURES_DIR");
    // Five scalp pictures, scalp0_avg to scalp4_avg, must load. They are also saved to
    // VEYRA_PICTURES_DIR when it is set.
    for (int b = 0; b < 5; ++b) {
        const QImage picture(folder + QStringLiteral("/plot/scalp%1_avg.png").arg(b));
        EXPECT_FALSE(picture.isNull()) << b;
        if (!keep.isEmpty())
            picture.save(keep + QStringLiteral("/sample-8ch-report-scalp%1.png").arg(b));
    }
    ASSERT_EQ(reduced.count(), 1);
    // The reduced file's path is the first argument of the one emission, and that file must be
    // gone once the report is done.
    EXPECT_FALSE(QFile::exists(reduced.at(0).at(0).toString())) << "temporary copy left behind";
    // filesIn ignores folders, so only the recording's two files are expected next to the report
    // folder.
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"sample-8ch.easy", "sample-8ch.info"}));
}
