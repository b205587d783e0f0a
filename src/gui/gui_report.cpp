// Offline report generation: the copied span, the engine's run and the collected results.
#include "gui.h"

#include "openglscene.h"
#include "reportfolder.h"
#include "ui_gui.h"

#include <QDebug>
#include <QTime>
#include <QTimer>

namespace
{
// Bit mask of the five results the update slots below record: 1 average FFT, 2 band power, 4 raw
// EEG, 8 filtered EEG and 16 EOG-corrected EEG. The value 31 means all of them have arrived.
constexpr uint AllReportResults = 1 | 2 | 4 | 8 | 16;
// Milliseconds between re-requests while generateOfflineReport still lacks results.
constexpr int ReportPollMs = 200;
constexpr int ReportTickMs = 1000;

// Seconds since midnight. For example, 00:01:30 gives 90. A report cannot span midnight, because
// its To would then give the smaller number.
int secondsOfDay(const QTime &time) { return QTime(0, 0).secsTo(time); }
} // namespace

// Checks the form, asks for confirmation, then starts a chain of signals and slots:
// requestCreateTemporaryFile, then onReducedFileFinished, then requestOfflineProcessing, then
// onOfflineProcessingFinished, then generateOfflineReport, then writeReport. Each stage checks
// _reportAbortRequested before it starts the next one.
void GUI::on_btnGenerateReport_clicked()
{
    if (!requireRecording())
        return;
    const int start = secondsOfDay(ui->timeEditFrom->time());
    const int end = secondsOfDay(ui->timeEditTo->time());
    // Equal times are refused as well. From 10:00:00 to 10:00:00 gives 0, which is below 1.
    if (end - start < 1) {
        showMessage(5, QStringLiteral("The report cannot be generated: its start (From) must come before its end (To)."));
        return;
    }
    // The report goes beside the recording: when that cannot be written, the user
    // learns it now, not after the analysis.
    const QString unwritable = reportfolder::unwritableMessage(reportFolder());
    // Uses the same folder name that writeReport later creates, because both go through
    // reportFolder().
    if (!unwritable.isEmpty()) {
        showMessage(5, QStringLiteral("The report cannot be saved beside the recording.\n") + unwritable);
        return;
    }

    IOfflineProcessing::Parameterization parameters(_numChannels);
    parameters.startSecond = start;
    parameters.endSecond = end;
    parameters.reference = ui->comboRefChan->currentIndex();
    parameters.lowPass = ui->spinOfflineUp->value();
    parameters.highPass = ui->spinOfflineBottom->value();
    parameters.epochLength = ui->comboBoxFeatureWindow->currentText().toInt();
    parameters.rejectThreshold = ui->doubleSpinBoxEpochRejection->value();

    // The threshold is in microvolts, as the page's own label says.
    const QString text = QStringLiteral("Report will be generated using the following parameters:\n")
                         + QStringLiteral("Reference channel: ") + ui->comboRefChan_2->currentText()
                         + QStringLiteral("\n")
                         + QStringLiteral("Filtered signal range: [%1 - %2] Hz\n")
                               .arg(parameters.highPass)
                               .arg(parameters.lowPass)
                         + QStringLiteral("Window length: ") + ui->comboBoxFeatureWindow->currentText()
                         + QStringLiteral("\n")
                         + QStringLiteral("Epoch rejection threshold: %1 uV").arg(parameters.rejectThreshold);
    // Only answer 1 goes on. Any other answer leaves every piece of report state untouched.
    if (showMessage(6, text, QStringLiteral("Do you want to proceed?")) != 1)
        return;

    // Opening analysis tab 1 and the scalp page (3) makes on_tabMonitoring_currentChanged load the
    // scalp model, so writeReport can draw the scalp pictures. The slots are called directly
    // because setCurrentIndex emits no change signal when that index is already current.
    // writeReport reads _restoreTabsAfterReport and switches back.
    if (_openGLSceneScalp && !_openGLSceneScalp->m_model) {
        ui->tabWidget->setCurrentIndex(1);
        on_tabWidget_currentChanged(1);
        ui->tabMonitoring->setCurrentIndex(3);
        on_tabMonitoring_currentChanged(3);
        _restoreTabsAfterReport = true;
    }

    // Must come before the requests below. It also resets _reportAbortRequested, so a cancel from
    // an earlier run does not stop this one.
    clearOfflineReportData();
    _reportParameters = parameters;
    emit requestOfflineParametersUpdate(parameters);
    // restart() returns the time taken by the previous stage and starts timing this one. Every
    // stage logs it the same way.
    qDebug() << "GUI::on_btnGenerateReport_clicked" << _reportTimer.restart();

    _reportProgressDialog.show();
    _reportProgressDialog.setProgressValue(0);
    _reportProgressTimer.start(ReportTickMs);
    _reportProgressDialog.setProgressText(true, QStringLiteral("Generating intermediate files..."));

    // Cleared just before the copy is requested, so the only reason onReducedFileFinished can see
    // is one that onTemporaryFileFailed stored during this copy.
    _reportCopyFailure.clear();
    emit requestCreateTemporaryFile(start, end);
}

void GUI::onTemporaryFileFailed(QString reason)
{
    qDebug() << "GUI::onTemporaryFileFailed" << reason;
    // Only stored here. It is shown later, and only if the copy then finishes aborted.
    _reportCopyFailure = reason;
}

void GUI::onReducedFileFinished(QString filename, int channels, bool accel, bool aborted)
{
    _reportProgressTimer.stop();
    _reportProgressDialog.hide();
    // Taken and cleared before any branch, so the reason cannot carry over to the next run
    // whichever way this returns.
    const QString copyFailure = _reportCopyFailure;
    _reportCopyFailure.clear();

    if (aborted) {
        // From here on, every way out of the report chain asks for the temporary copy to be
        // deleted.
        emit requestDeleteTemporaryFile();
        // The reader's reason for this copy's failure, when it gave one, is the one box;
        // other messages that came up meanwhile are not this copy's and stand on their own.
        if (!copyFailure.isEmpty())
            showMessage(5, copyFailure);
        else
            showMessage(5, QStringLiteral("Report generation aborted"),
                        QStringLiteral("Check integrity of required input files (.easy, .info)"));
        return;
    }
    // The user cancelled while the copy was being made: the analysis is not started
    // (the engine would forget the earlier abort request when a new run begins).
    if (_reportAbortRequested) {
        qDebug() << "GUI::onReducedFileFinished: report cancelled";
        emit requestDeleteTemporaryFile();
        return;
    }

    _reportProgressDialog.show();
    _reportProgressDialog.setProgress(0);
    _reportProgressDialog.setProgressText(true, QStringLiteral("Processing data..."));
    qDebug() << "GUI::onReducedFileFinished" << _reportTimer.restart();
    qDebug() << "fileName" << filename;
    qDebug() << "numChannels" << channels;
    qDebug() << "accelerometer" << (accel ? "true" : "false");
    emit requestOfflineProcessing(filename, channels, accel);
    // writeOfflineResultFiles sizes its files by this channel count.
    _reportChannelCount = channels;
}

void GUI::onOfflineProcessingFinished(bool aborted)
{
    if (aborted) {
        _reportProgressTimer.stop();
        _reportProgressDialog.hide();
        showMessage(5, QStringLiteral("Report generation aborted"), QString());
        emit requestDeleteTemporaryFile();
        return;
    }
    // The engine reports success even when the cancel arrived too late to stop it, so the flag is
    // checked again here.
    if (_reportAbortRequested) {
        // Cancelled after the engine had already finished: no report.
        _reportProgressTimer.stop();
        _reportProgressDialog.hide();
        emit requestDeleteTemporaryFile();
        return;
    }

    _reportProgressDialog.show();
    _reportProgressDialog.setProgress(0);
    _reportProgressDialog.setProgressText(true, QStringLiteral("Generating report..."));
    qDebug() << "GUI::onOfflineProcessingFinished" << _reportTimer.restart();
    _reportProgressTimer.start(ReportTickMs);
    // Expected results are set to all five and received results cleared before the first poll, so
    // results left from an earlier run are not counted.
    _reportExpectedResults = AllReportResults;
    _reportReceivedResults = 0;
    generateOfflineReport();
}

void GUI::generateOfflineReport()
{
    qDebug() << "GUI::generateOfflineReport";
    // Checked on every poll. When it is set, no new single shot is scheduled, so the polling loop
    // ends here.
    if (_reportAbortRequested) {
        _reportProgressTimer.stop();
        _reportProgressDialog.hide();
        emit requestDeleteTemporaryFile();
        return;
    }
    // Asks again for all results every ReportPollMs until the mask is complete. For example, with
    // FFT, band power and raw EEG in, the mask is 7, not 31, so the request repeats 200 ms later.
    // The loop has no count limit: only completion or a cancel stops it.
    if (_reportReceivedResults != _reportExpectedResults) {
        emit requestOfflineProcessingData(_reportExpectedResults);
        QTimer::singleShot(ReportPollMs, this, &GUI::generateOfflineReport);
        return;
    }

    // All results are now held in memory, so the temporary copy is no longer needed.
    emit requestDeleteTemporaryFile();
    _offlineReport.readSessionInfo(ui->lEInputFile->toPlainText());
    _offlineReport.setParameterization(_reportParameters);
    _offlineReport.setAverageFFT(_reportFFTAvg, _reportFFTBins);
    _offlineReport.setBandPower(_reportBPAvg, _reportBPStdErr);
    _offlineReport.setArtifacts(_reportArtifacts);
    // The traces move into the report; the band powers are copied and stay here for
    // the scalp pictures of writeReport.
    _offlineReport.setRawEEG(_reportRawEEG, _reportDecimation);
    _offlineReport.setFilteredEEG(_reportFilteredEEG, _reportDecimation);
    _offlineReport.setEOGCorrectedEEG(_reportEOGCorrEEG, _reportDecimation);
    // writeReport colours the scalp pictures from _reportBPAvg, so clearOfflineReportData must run
    // only after it.
    writeReport(_offlineReport);
    emit offlineProcessingClearData();
    clearOfflineReportData();
    // Results that arrive after this point do not complete a later report.
    _reportExpectedResults = AllReportResults;
    _reportReceivedResults = 0;
}

// A total of 100 means current is a step that increase() adds to the bar. Any other non-zero total
// is turned into a percentage: 3 of 12 gives 25. A total of 0 changes only the text.
void GUI::updateOfflineReportProgress(int current, int total, QString msg)
{
    if (total == 100)
        _reportProgressDialog.increase(current);
    else if (total != 0)
        _reportProgressDialog.setProgress(current * 100 / total);
    _reportProgressDialog.setProgressText(true, msg);
}

// Only raises the flag and asks the engine to stop. The dialog stays up showing "Cancelling..."
// until one of the stages above sees the flag and hides it.
void GUI::cancelOfflineReport()
{
    _reportAbortRequested = true;
    _reportProgressTimer.stop();
    _reportProgressDialog.setProgressText(true, QStringLiteral("Cancelling..."));
    emit requestCancelOfflineProcessing();
}

// Artifacts are kept from whichever of this slot or updateOfflineReportAverageBP arrives first.
// Later values do not replace them until clearOfflineReportData empties the vector.
void GUI::updateOfflineReportAverageFFT(QVector<QVector<double> > fftPerChannelAvg, QVector<double> fftBins,
                                        QVector<double> artif)
{
    _reportFFTAvg = fftPerChannelAvg;
    _reportFFTBins = fftBins;
    if (_reportArtifacts.isEmpty())
        _reportArtifacts = artif;
    // Setting a bit twice does nothing more. A repeated result only replaces the stored data.
    _reportReceivedResults |= 1;
}

void GUI::updateOfflineReportAverageBP(QVector<QVector<double> > bpPerChannelAvg,
                                       QVector<QVector<double> > bpPerChannelStdErr, QVector<double> artif)
{
    _reportBPAvg = bpPerChannelAvg;
    _reportBPStdErr = bpPerChannelStdErr;
    if (_reportArtifacts.isEmpty())
        _reportArtifacts = artif;
    _reportReceivedResults |= 2;
}

void GUI::updateOfflineReportRawEEG(QVector<QVector<double> > rawEEGPerChannel, int decimation)
{
    _reportRawEEG = rawEEGPerChannel;
    // All three trace slots write the same decimation, so the one that arrives last decides the
    // value passed to the report for every trace.
    _reportDecimation = decimation;
    _reportReceivedResults |= 4;
}

void GUI::updateOfflineReportFilteredEEG(QVector<QVector<double> > filtEEGPerChannel, int decimation)
{
    _reportFilteredEEG = filtEEGPerChannel;
    _reportDecimation = decimation;
    _reportReceivedResults |= 8;
}

void GUI::updateOfflineReportEOGCorrEEG(QVector<QVector<double> > eogEEGPerChannel, int decimation)
{
    _reportEOGCorrEEG = eogEEGPerChannel;
    _reportDecimation = decimation;
    _reportReceivedResults |= 16;
}

// Leaves the result mask and the decimation alone. generateOfflineReport and
// onOfflineProcessingFinished reset the mask themselves.
void GUI::clearOfflineReportData()
{
    _reportRawEEG.clear();
    _reportFilteredEEG.clear();
    _reportEOGCorrEEG.clear();
    _reportFFTAvg.clear();
    _reportFFTBins.clear();
    _reportBPAvg.clear();
    _reportBPStdErr.clear();
    _reportArtifacts.clear();
    _reportAbortRequested = false;
}
