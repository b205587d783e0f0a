// The report chain on the window's side: confirmation, the copy and the analysis
// requests, progress, collecting results over several answers, cancel at each
// step, a failed copy and a report folder that cannot be made. The engine's
// answers are given by calling the window's slots as the queued signals would.
#include "guitestprobe.h"
#include "window_report_fixture.h"
#include "windowtesthelpers.h"

#include "../widgets/modalanswer.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include "signalspy.h"
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimeEdit>
#include <QtTest/QTest>

using windowtest::makeWindow;
using windowtest::widget;

namespace
{
// A window as an opened 8-channel recording leaves it, with the report range set.
std::unique_ptr<GUI> reportWindow(const QString &recording, int from, int to)
{
    // The recording-loaded state is built by hand: the probe sets 8 channels and their labels, and
    // the fields below get the path, the loaded indicator and the range.
    auto window = makeWindow();
    GUITestProbe probe(*window);
    probe.setChannels(8);
    const QStringList labels = timeplotfixture::labels(8);
    for (int i = 0; i < 8; ++i)
        probe.setLabel(i, labels.at(i));
    // Both reference lists get None, the 8 labels and Average, 10 items in all: index 0 is None, 1
    // to 8 are the channels and 9 is Average.
    for (const char *name : {"comboRefChan", "comboRefChan_2"}) {
        auto *combo = widget<QComboBox>(*window, name);
        combo->clear();
        combo->addItem(QStringLiteral("None"));
        combo->addItems(labels);
        combo->addItem(QStringLiteral("Average"));
    }
    widget<QTextEdit>(*window, "lEInputFile")->setPlainText(recording);
    widget<QLabel>(*window, "ledBluetooth")->setEnabled(true); // the recording-loaded indicator
    widget<QTimeEdit>(*window, "timeEditTo")->setMaximumTime(QTime(23, 0));
    // From and To are seconds after midnight: from 2 and to 10 give 00:00:02 and 00:00:10, which
    // the report folder's name later shows as _00_00_02-00_00_10.
    widget<QTimeEdit>(*window, "timeEditFrom")->setTime(QTime(0, 0).addSecs(from));
    widget<QTimeEdit>(*window, "timeEditTo")->setTime(QTime(0, 0).addSecs(to));
    return window;
}

// Each cell is base + 1.5 per row + 0.25 per column, so each cell's place can be read back from a
// written file: table(3, 2, 1.0) holds the rows 1, 1.25 / 2.5, 2.75 / 4, 4.25.
QVector<QVector<double> > table(int rows, int columns, double base)
{
    QVector<QVector<double> > t(rows, QVector<double>(columns));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            t[r][c] = base + r * 1.5 + c * 0.25;
    return t;
}

// Gives the window four of the engine's result answers for 8 channels (the spectrum and the raw,
// filtered and EOG-corrected signals) but not the band power, so a report waiting on all of them
// stays incomplete.
void feedAllButBandPower(GUI &window)
{
    window.updateOfflineReportAverageFFT(table(8, 40, 1.0), QVector<double>(40, 0.5), QVector<double>(8, 3.0));
    window.updateOfflineReportRawEEG(table(8, 100, 0.0), 5);
    window.updateOfflineReportFilteredEEG(table(8, 100, 0.0), 5);
    window.updateOfflineReportEOGCorrEEG(table(8, 100, 0.0), 5);
}

// Each visible Dialog becomes its content, a bar and its question with the whitespace simplified;
// a box without a question ends in the bar, as the range message expected below does.
QStringList shownMessages(GUI &window)
{
    QStringList texts;
    for (Dialog *d : window.findChildren<Dialog *>())
        if (d->isVisible())
            texts << d->contentText() + QStringLiteral("|") + d->questionText().simplified();
    return texts;
}
} // namespace

TEST(WindowReport, ConfirmationAndStart)
{
    // From and To both at 10 s: a range of zero length.
    auto window = reportWindow(QStringLiteral("/tmp/none.info"), 10, 10);
    SignalSpy copies(window.get(), SIGNAL(requestCreateTemporaryFile(int,int)));
    SignalSpy parameters(window.get(), SIGNAL(requestOfflineParametersUpdate(IOfflineProcessing::Parameterization)));

    // Less than a second: no question and no copy; the user is told why.
    window->on_btnGenerateReport_clicked();
    EXPECT_EQ(copies.count(), 0);
    EXPECT_TRUE(shownMessages(*window).contains(QStringLiteral(
        "The report cannot be generated: its start (From) must come before its end (To).|")))
        << shownMessages(*window).join(QStringLiteral(";")).toStdString();

    widget<QTimeEdit>(*window, "timeEditTo")->setTime(QTime(0, 0, 11));
    // Index 9 is Average in the list that reportWindow builds, and 9 is what the parameters carry
    // as the reference.
    widget<QComboBox>(*window, "comboRefChan")->setCurrentIndex(9);
    widget<QDoubleSpinBox>(*window, "doubleSpinBoxEpochRejection")->setValue(80);

    // No: nothing.
    modal::answer(QStringLiteral("buttonReject"));
    window->on_btnGenerateReport_clicked();
    EXPECT_EQ(copies.count(), 0);
    EXPECT_EQ(parameters.count(), 0);

    // The callback reads the question's text while the dialog is up, before the scripted answer
    // closes it.
    QString question;
    modal::answer(QStringLiteral("buttonAccept"), [&question](QWidget *dialog) {
        question = static_cast<Dialog *>(dialog)->contentText();
    });
    window->on_btnGenerateReport_clicked();
    ASSERT_EQ(copies.count(), 1);
    // The copy is asked for with the range in seconds, 10 to 11.
    EXPECT_EQ(copies.at(0).at(0).toInt(), 10);
    EXPECT_EQ(copies.at(0).at(1).toInt(), 11);
    EXPECT_TRUE(question.startsWith(QStringLiteral("Report will be generated using the following parameters:\n"
                                                   "Reference channel: ")))
        << question.toStdString();
    // The threshold is in microvolts.
    EXPECT_TRUE(question.endsWith(QStringLiteral("Epoch rejection threshold: 80 uV"))) << question.toStdString();
    EXPECT_FALSE(question.contains(QStringLiteral(" mV")));

    // One parameter update carries the range, the reference index, the channel count and the
    // threshold as it was set.
    ASSERT_EQ(parameters.count(), 1);
    GUITestProbe probe(*window);
    EXPECT_EQ(probe.reportParameters().startSecond, 10);
    EXPECT_EQ(probe.reportParameters().endSecond, 11);
    EXPECT_EQ(probe.reportParameters().reference, 9);
    EXPECT_EQ(probe.reportParameters().channels, 8);
    EXPECT_DOUBLE_EQ(probe.reportParameters().rejectThreshold, 80.0);
    // Once the report has started, the progress timer runs and its dialog is shown.
    EXPECT_TRUE(probe.reportProgressTimerActive());
    EXPECT_TRUE(probe.reportProgressDialog().isVisible());
    // Cancelling leaves the window without a running report when the test ends.
    window->cancelOfflineReport();
}

TEST(WindowReport, Progress)
{
    auto window = makeWindow();
    GUITestProbe probe(*window);
    // 3 of 7 shows as 42: the percentage 42.86 is cut down, not rounded up.
    window->updateOfflineReportProgress(3, 7, QStringLiteral("x"));
    EXPECT_EQ(probe.reportProgressDialog().progressValue(), 42);
    auto *line = probe.reportProgressDialog().findChild<QLabel *>(QStringLiteral("questionLabel"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("x"));
    // The call without arguments moves the bar one step, from 42 to 43, and empties the line of
    // text.
    window->updateOfflineReportProgress();
    EXPECT_EQ(probe.reportProgressDialog().progressValue(), 43);
    EXPECT_TRUE(line->text().isEmpty());
    // A total of zero moves nothing.
    window->updateOfflineReportProgress(3, 0, QString());
    EXPECT_EQ(probe.reportProgressDialog().progressValue(), 43);
}

TEST(WindowReport, ResultsOverTwoAnswersCompleteTheReportAtTheNextCheck)
{
    // A real 12-second recording, beside which the report folder is written; the range is 2 to 10
    // s.
    QTemporaryDir dir;
    timeplotfixture::Recording recording;
    recording.seconds = 12;
    const QString info = recording.write(dir.path() + QStringLiteral("/s01"));
    ASSERT_FALSE(info.isEmpty());
    auto window = reportWindow(info, 2, 10);
    reportfixture::Browser browser;
    SignalSpy polls(window.get(), SIGNAL(requestOfflineProcessingData(uint)));
    SignalSpy deletes(window.get(), SIGNAL(requestDeleteTemporaryFile()));
    SignalSpy cleared(window.get(), SIGNAL(offlineProcessingClearData()));

    // A successful analysis makes the window poll for results at once, asking with the mask 31.
    window->onOfflineProcessingFinished(false);
    ASSERT_EQ(polls.count(), 1);
    EXPECT_EQ(polls.at(0).at(0).toUInt(), 31u);
    feedAllButBandPower(*window);
    // With the band power still missing, the window polls again on its own and the report is not
    // finished, so nothing is cleared.
    ASSERT_TRUE(polls.wait(testutil::WorkTimeoutMs));
    EXPECT_EQ(polls.last().at(0).toUInt(), 31u); // always the full mask
    EXPECT_EQ(cleared.count(), 0);

    // The last missing answer completes the results; the next check writes the report, deletes the
    // temporary copy once, clears the engine's data and opens the page in the browser.
    window->updateOfflineReportAverageBP(table(8, 5, 10.0), table(8, 5, 0.1), QVector<double>(8, 7.0));
    ASSERT_TRUE(cleared.wait(testutil::WorkTimeoutMs));
    EXPECT_EQ(deletes.count(), 1);
    // The folder is the recording's base name followed by From and To as hh_mm_ss: s01 +
    // _00_00_02-00_00_10.
    const QString folder = dir.path() + QStringLiteral("/s01_00_00_02-00_00_10");
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/report.html")));
    ASSERT_EQ(browser.urls.size(), 1);
    EXPECT_EQ(browser.urls.first(), QUrl::fromLocalFile(folder + QStringLiteral("/report.html")));
    GUITestProbe probe(*window);
    const QString done = QStringLiteral("Report successfully generated and stored in directory\ns01_00_00_02-00_00_10");
    // Without an OpenGL viewport the scalp view has no head model: the page lacks its
    // five scalp pictures, and the user is told which.
    if (probe.model())
        EXPECT_EQ(probe.modalStatusDialog().contentText(), done);
    else
        EXPECT_EQ(probe.modalStatusDialog().contentText(),
                  done + QStringLiteral("\n\nThese scalp pictures could not be made: plot/scalp0_avg.png, "
                                        "plot/scalp1_avg.png, plot/scalp2_avg.png, plot/scalp3_avg.png, "
                                        "plot/scalp4_avg.png"));
    // The first artefact vector delivered is the one kept.
    EXPECT_EQ(probe.offlineReport().analysedChannelCount(), 8);

    // A late extra copy of the results does not count for the next report.
    feedAllButBandPower(*window);
    // A full second set of results arrives after the report was written.
    window->updateOfflineReportAverageBP(table(8, 5, 10.0), table(8, 5, 0.1), QVector<double>(8, 7.0));
    const int pollsBefore = polls.count();
    // A new finished analysis polls again, yet the cleared count stays at 1: the late results did
    // not complete a report.
    window->onOfflineProcessingFinished(false);
    EXPECT_EQ(polls.count(), pollsBefore + 1);
    EXPECT_EQ(cleared.count(), 1);
    window->cancelOfflineReport();
    // Cancel deletes the temporary copy, and the browser still has only the first report's page.
    ASSERT_TRUE(deletes.wait(testutil::WorkTimeoutMs));
    EXPECT_EQ(browser.urls.size(), 1);
}

TEST(WindowReport, CancelDuringCollectionWritesNothing)
{
    auto window = reportWindow(QStringLiteral("/tmp/none.info"), 2, 10);
    reportfixture::Browser browser;
    SignalSpy polls(window.get(), SIGNAL(requestOfflineProcessingData(uint)));
    SignalSpy deletes(window.get(), SIGNAL(requestDeleteTemporaryFile()));
    SignalSpy cancels(window.get(), SIGNAL(requestCancelOfflineProcessing()));
    // Collection starts, then is cancelled before any result arrives.
    window->onOfflineProcessingFinished(false);
    window->cancelOfflineReport();
    EXPECT_EQ(cancels.count(), 1);
    ASSERT_TRUE(deletes.wait(testutil::WorkTimeoutMs));
    const int pollCount = polls.count();
    // Waits 450 ms so that any poll still scheduled would show in the count.
    QTest::qWait(450);
    EXPECT_EQ(polls.count(), pollCount); // no further poll
    EXPECT_TRUE(browser.urls.isEmpty());
    GUITestProbe probe(*window);
    EXPECT_FALSE(probe.reportProgressTimerActive());
}

TEST(WindowReport, CancelDuringTheCopyStopsTheChain)
{
    auto window = reportWindow(QStringLiteral("/tmp/none.info"), 2, 10);
    GUITestProbe probe(*window);
    SignalSpy analyses(window.get(), SIGNAL(requestOfflineProcessing(QString,int,bool)));
    SignalSpy deletes(window.get(), SIGNAL(requestDeleteTemporaryFile()));
    modal::answer(QStringLiteral("buttonAccept"));
    window->on_btnGenerateReport_clicked();
    probe.reportProgressDialog().hide(); // the dialog's own confirmation hides it
    // Cancel comes while the copy is still being made: the copy's successful answer below (fourth
    // argument false, no failure) must not start the analysis and must only delete the copy.
    window->cancelOfflineReport();
    window->onReducedFileFinished(QStringLiteral("/tmp/copy.easy"), 8, true, false);
    EXPECT_EQ(analyses.count(), 0);
    EXPECT_EQ(deletes.count(), 1);
    EXPECT_FALSE(probe.reportProgressDialog().isVisible());
    EXPECT_FALSE(probe.reportProgressTimerActive());

    // The next report starts afresh.
    modal::answer(QStringLiteral("buttonAccept"));
    // A newly confirmed start clears the abort request, so the same copy answer now starts one
    // analysis.
    window->on_btnGenerateReport_clicked();
    EXPECT_FALSE(probe.reportAbortRequested());
    window->onReducedFileFinished(QStringLiteral("/tmp/copy.easy"), 8, true, false);
    EXPECT_EQ(analyses.count(), 1);
    window->cancelOfflineReport();
}

TEST(WindowReport, FailedCopyAndFailedAnalysis)
{
    auto window = reportWindow(QStringLiteral("/tmp/none.info"), 2, 10);
    SignalSpy deletes(window.get(), SIGNAL(requestDeleteTemporaryFile()));
    SignalSpy analyses(window.get(), SIGNAL(requestOfflineProcessing(QString,int,bool)));
    // A copy that failed (fourth argument true, empty path): the copy is deleted, no analysis is
    // asked for, and the user is asked to check the input files.
    window->onReducedFileFinished(QString(), 0, false, true);
    EXPECT_EQ(deletes.count(), 1);
    EXPECT_EQ(analyses.count(), 0);
    EXPECT_TRUE(shownMessages(*window).contains(
        QStringLiteral("Report generation aborted|Check integrity of required input files (.easy, .info)")))
        << shownMessages(*window).join(QStringLiteral(";")).toStdString();

    // A failed analysis deletes the copy a second time and shows its own aborted box beside the
    // first one still on screen, so two boxes start with the same title.
    window->onOfflineProcessingFinished(true);
    EXPECT_EQ(deletes.count(), 2);
    const QStringList shown = shownMessages(*window);
    EXPECT_EQ(shown.filter(QRegularExpression(QStringLiteral("^Report generation aborted\\|"))).size(), 2)
        << shown.join(QStringLiteral(";")).toStdString();
}

TEST(WindowReport, AFileWhereTheFolderGoesIsAnError)
{
    QTemporaryDir dir;
    // The recording file need not exist: the folder name comes from its path and the range, here
    // s01_00_00_05-00_01_00.
    const QString recording = dir.path() + QStringLiteral("/s01.info");
    auto window = reportWindow(recording, 5, 60);
    // An empty file takes the folder's name, so the folder cannot be made.
    QFile blocker(dir.path() + QStringLiteral("/s01_00_00_05-00_01_00"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    reportfixture::Browser browser;
    GUITestProbe probe(*window);
    window->writeReport(probe.offlineReport());
    // The message names the blocking file with the platform's separators; no page is opened and
    // the progress timer is stopped.
    EXPECT_EQ(probe.modalStatusDialog().contentText().toStdString(),
              QStringLiteral("Error saving report to file\nThe file %1 stands where the report's folder must go.")
                  .arg(QDir::toNativeSeparators(blocker.fileName())).toStdString());
    EXPECT_TRUE(browser.urls.isEmpty());
    EXPECT_FALSE(probe.reportProgressTimerActive());
    // Hidden so that the status dialog does not stay up after the test.
    probe.modalStatusDialog().hide();
}

TEST(WindowReport, ResultFilesAsTabSeparatedText)
{
    QTemporaryDir dir;
    auto window = reportWindow(dir.path() + QStringLiteral("/s01.info"), 5, 60);
    GUITestProbe probe(*window);
    // Three channels, with the results set directly and no analysis run.
    probe.setReportChannelCount(3);
    probe.setReportResults(table(3, 2, 1.0), table(3, 5, 2.0), table(3, 5, 0.5), {1.5, 2.5, 0});
    probe.writeOfflineResultFiles();
    // A missing file reads as "missing", which none of the expectations below equals.
    auto read = [&dir](const char *name) {
        QFile f(dir.path() + QLatin1Char('/') + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QStringLiteral("missing");
    };
    // The spectrum file holds one line per column of the table, with its rows across: table(3, 2,
    // 1.0) gives 1, 2.5, 4 and then 1.25, 2.75, 4.25, each value followed by a tab.
    EXPECT_EQ(read("FFT.txt"), QStringLiteral("1\t2.5\t4\t\n1.25\t2.75\t4.25\t\n"));
    // The band power means keep the table's orientation: three lines, one per channel, the first
    // going from 2 to 3 in steps of 0.25.
    EXPECT_EQ(read("BandPowerMean.txt").count(QLatin1Char('\n')), 3);
    EXPECT_EQ(read("BandPowerMean.txt").section(QLatin1Char('\n'), 0, 0), QStringLiteral("2\t2.25\t2.5\t2.75\t3\t"));
    EXPECT_EQ(read("BandPowerStd.txt"), QStringLiteral("\n\n\n"));
    // The info file gives the channel count, an empty percentage line, and one line per channel
    // with its artefact value.
    EXPECT_EQ(read("OfflineAnalysisInfo.txt"),
              QStringLiteral("Number of Channels: 3\nArtifacts Percentage: \nChannel 0: 1.5\nChannel 1: 2.5\nChannel 2: 0\n"));
}
