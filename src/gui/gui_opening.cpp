// Opening a recording: the Open button, drops and the set-up after the reader has opened a file.
#include "gui.h"

#include "montagerepair.h"

#include "ui_gui.h"

#include "model.h"
#include "openglscene.h"
#include "timeplotmath.h"
#include "widgets/plot.h"
#include "widgets/spectrogram.h"

#include <QComboBox>
#include <QDebug>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTime>
#include <QUrl>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_spectrogram.h>

namespace
{
const QString RecordingFilter = QStringLiteral("*.info *.zvdf *.easy *.sdeeg");
} // namespace

void GUI::setFileDialogs(const FileDialogs &dialogs)
{
    _fileDialogs = dialogs;
}

void GUI::on_btnOpen_clicked()
{
    _progressDialog.setTitleText(QStringLiteral("Opening file progress"));
    _progressDialog.setCancelVisible(false);
    const QString path = _fileDialogs.openFile ? _fileDialogs.openFile(this, QStringLiteral("Select recording file"),
                                                                       ui->lEInputFile->toPlainText(), RecordingFilter)
                                               : QString();
    if (!path.isNull()) {
        ui->lEInputFile->setPlainText(path);
        cleanAllPlots();
        QElapsedTimer elapsed;
        elapsed.start();
        emit btnBrowseOffline_clicked(path, false, false);
        qDebug() << "Elapsed time (ms.)" << elapsed.elapsed();
    }
    if (_additionalChannelEnabled) {
        ui->accelerometerSlider->setValue(0);
        ui->additionalChannelSlider->setValue(0);
    }
}

void GUI::dragEnterEvent(QDragEnterEvent *event)
{
    event->acceptProposedAction();
}

void GUI::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
}

void GUI::dropEvent(QDropEvent *event)
{
    _progressDialog.setTitleText(QStringLiteral("Opening file progress"));
    _progressDialog.setCancelVisible(false);
    const QMimeData *data = event->mimeData();
    const QList<QUrl> urls = data ? data->urls() : QList<QUrl>();
    if (urls.isEmpty())
        return;
    const QUrl url = urls.first();
    if (!url.isValid())
        return;
    const QString path = url.toLocalFile();
    // Only a local file can be opened; anything else would send an empty name.
    if (path.isEmpty())
        return;
    ui->lEInputFile->setPlainText(path);
    cleanAllPlots();
    QElapsedTimer elapsed;
    elapsed.start();
    emit btnBrowseOffline_clicked(path, false, false);
    qDebug() << "Elapsed time (ms.)" << elapsed.elapsed();
}

void GUI::openSDFileorEasyFile()
{
    _modalStatusDialog.setContentText(
        QStringLiteral("There is an SD file related to this session. Please select the file to open."));
    _modalStatusDialog.setRejectVisible(true);
    _modalStatusDialog.setAcceptText(QStringLiteral("SD file"));
    _modalStatusDialog.setRejectText(QStringLiteral("Easy file"));
    const int answer = _modalStatusDialog.exec();
    const QString path = ui->lEInputFile->toPlainText();
    if (answer == QDialog::Accepted) {
        qDebug() << "GUI::openSDFileorEasyFile() we want the SD file.";
        emit btnBrowseOffline_clicked(path, true, false);
    } else {
        qDebug() << "GUI::openSDFileorEasyFile() we want the easy file.";
        emit btnBrowseOffline_clicked(path, false, true);
    }
}

void GUI::onNewFileOpen(int channels, int totalSamples, bool, bool isSDCardFile, int samplingRate)
{
    qDebug() << "GUI::onNewFileOpen" << channels << "channels";
    _isPlaying = false;
    // A recording opened while the sliders only displayed (playback or a held
    // slider) must not leave them unable to seek.
    _sliderDragging = false;
    if (samplingRate == 0) {
        // Nothing is open, in a batch as after a single opening. A batch file the reader
        // could not open counts as done; the batch goes on.
        showNoRecording();
        if (_batchRunning)
            conversionFinished();
        return;
    }
    if (channels < 1 || channels > 32 || samplingRate < 0 || totalSamples < 0) {
        qDebug() << "GUI::onNewFileOpen refused" << channels << totalSamples << samplingRate;
        return;
    }

    for (QWidget *w : {static_cast<QWidget *>(ui->ledBluetooth), static_cast<QWidget *>(ui->btnStart),
                       static_cast<QWidget *>(ui->btnStop), static_cast<QWidget *>(ui->btnLeft),
                       static_cast<QWidget *>(ui->btnRight), static_cast<QWidget *>(ui->btnPgDown),
                       static_cast<QWidget *>(ui->btnPgUp), static_cast<QWidget *>(ui->wdgEEG)})
        w->setEnabled(true);
    _batchFileOpen = true;

    _samplingRate = samplingRate;
    _totalSamples = totalSamples;
    _numChannels = channels;
    // The EEG reaches these plots through the pre-filter, which gives every view 500
    // samples/s whatever the recording's rate. Their newest sample ends the window; the
    // marker bars stand on the time it was taken (see plotWindowEnd).
    for (Plot *buffer : {_eegPlotData, _spectrumPlotData, _spectrogramPlotData})
        buffer->setNumberOfChannels(channels);
    _plotClock = 0.0;
    endDisplayRunOut();
    // The accelerometer and the additional channel come from the reader as recorded.
    _additionalPlotData->setSamplingFrequency(samplingRate);
    _additionalPlotData->setNumberOfChannels(4);

    for (QwtPlotCurve *curve : _eegCurves)
        curve->detach();
    for (int i = 0; i < channels; ++i)
        _eegCurves[i]->attach(ui->plotEEG);
    ui->plotEEG->setAxisScale(QwtPlot::yLeft, 0, (channels + 1) * 50, 50);

    const QString path = ui->lEInputFile->toPlainText();
    const bool headerKind = path.endsWith(QLatin1String(".info")) || path.endsWith(QLatin1String(".zvdf"));
    if (!headerKind) {
        for (int i = 0; i < 32; ++i)
            _channelLabels[i] = QStringLiteral("Ch") + QString::number(i + 1);
        if (channels == 20) {
            clearPositionLabels();
            for (int i = 0; i < 20; ++i)
                _channelLabels[i] = TimePlotMath::defaultNames20().at(i);
            if (ui->eogCorrectionSlider->value() == 0) {
                _channelLabels[16] = QStringLiteral("EOG1");
                _channelLabels[12] = QStringLiteral("EOG2");
            }
            for (int k = 1; k <= 19; ++k)
                markChannelOnHead(k, _channelLabels[k - 1]);
        } else if (channels == 32) {
            clearPositionLabels();
            for (int i = 0; i < 32; ++i)
                _channelLabels[i] = TimePlotMath::defaultNames32().at(i);
            for (int k = 1; k <= 32; ++k)
                markChannelOnHead(k, _channelLabels[k - 1]);
        } else {
            clearPositionLabels();
        }
        for (int k = 1; k <= channels; ++k) {
            if (auto *button = ui->centralWidget->findChild<QPushButton *>(QStringLiteral("btnChanE%1").arg(k)))
                button->setText(_channelLabels[k - 1]);
        }
        // The pre-filter takes these names too (its average reference counts the named
        // channels), not those of the recording opened before.
        for (int i = 0; i < 32; ++i)
            emit updatedElectrodeLabel(i, _channelLabels[i]);
    } else {
        clearPositionLabels();
        for (int k = 1; k <= channels; ++k) {
            const QString &label = _channelLabels[k - 1];
            qDebug() << "setEElectrodeLabelEEG" << "\"" + label + "\""
                     << ui->cbxSChan1->findText(label, Qt::MatchExactly | Qt::MatchCaseSensitive) << k;
            markChannelOnHead(k, label);
        }
    }

    QStringList topDown;
    for (int i = 0; i < channels; ++i)
        topDown << _channelLabels[i];
    installChannelAxis(topDown, channels);
    ui->plotEEG->replot();

    if (channels == 8 || channels == 20 || channels == 32) {
        ui->wdgEnableChannel_E8->show();
        ui->wdgEnableChannel_E20->setVisible(channels >= 20);
        ui->wdgEnableChannel_E32->setVisible(channels == 32);
        ui->plotEEG->setAxisFont(QwtPlot::yLeft, arialFont(channels == 32 ? 8 : 12, 75));
    }

    for (int k = 1; k <= channels; ++k) {
        if (auto *button = ui->centralWidget->findChild<QPushButton *>(QStringLiteral("btnChanE%1").arg(k))) {
            button->show();
            button->setStyleSheet(QStringLiteral("QPushButton {\ncolor: white;\nborder: 3px solid #3b3c41;\n "
                                                 "border-radius: 8px;\nbackground-color: rgb(140,140,140);\n}"));
        }
        if (auto *led = ui->centralWidget->findChild<QLabel *>(QStringLiteral("LedCH%1").arg(k))) {
            led->show();
            led->setStyleSheet(QStringLiteral("background: rgb(240,170,0)"));
        }
    }

    for (QComboBox *combo : {ui->comboChanSP, ui->comboRefChan, ui->comboRefChan_2, ui->comboChanSpectrum,
                             ui->comboChanBPF})
        combo->clear();
    ui->comboRefChan->addItem(QStringLiteral("None"));
    ui->comboRefChan_2->addItem(QStringLiteral("None"));
    for (int i = 0; i < channels; ++i) {
        for (QComboBox *combo : {ui->comboChanSpectrum, ui->comboChanSP, ui->comboRefChan, ui->comboRefChan_2,
                                 ui->comboChanBPF})
            combo->addItem(_channelLabels[i]);
    }
    ui->comboRefChan->addItem(QStringLiteral("Average"));
    ui->comboRefChan_2->addItem(QStringLiteral("Average"));
    for (QComboBox *combo : {ui->comboRefChan, ui->comboRefChan_2, ui->comboChanSpectrum, ui->comboChanSP})
        combo->setCurrentIndex(0);

    for (Plot *buffer : {_eegPlotData, _spectrumPlotData, _spectrogramPlotData, _additionalPlotData})
        buffer->resetBuffers(0);
    _spectrogram->resetSpectrogram(_spectrogramPlotData->displayLength());

    if (ui->tableMarkers->rowCount() == 0)
        initMarkers();
    dropPlotMarkers();

    ui->plotEEG->replot();
    ui->plotSpectrogramCh->replot();
    ui->plotSpectrum->replot();
    ui->plotAdditionalChannel->replot();
    ui->tabWidget->setCurrentIndex(0);
    ui->tabMonitoring->setCurrentIndex(0);
    ui->tabSettingOptions->setCurrentIndex(0);

    if (_openGLSceneScalp && _openGLSceneScalp->m_model) {
        Model *model = _openGLSceneScalp->m_model;
        model->resetColors();
        // The range of the last map or report says nothing about this recording:
        // the model starts again without one, as when it was made, and the bar
        // stays empty until this recording's map sets its own range.
        model->minMagnitude = 0.0f;
        model->maxMagnitude = 0.0f;
        clearColorBarScalp();
    }

    for (QwtPlotCurve *curve : {_spectrumCurve, _curveBandTemporal, _curveBandDelta, _curveBandTheta,
                                _curveBandAlpha, _curveBandBeta, _curveBandGamma, _curveBandCustom}) {
        if (curve)
            curve->setSamples(QVector<QPointF>());
    }
    if (_spectrogramItem)
        _spectrogramItem->setData(nullptr);
    ui->plotSpectrum->replot();
    ui->plotSpectrogram->replot();
    ui->plotBPFTemporal->replot();
    ui->plotBandPowerFeature->replot();
    ui->plotBandPowerFeatureCustom->replot();

    // Time controls. The shown seconds fall back to the scale in use when the box
    // holds a refused entry.
    const int duration = totalSamples / samplingRate;
    setElapsedSeconds(0);
    setRemainingSeconds(duration);
    const int d = shownSeconds();
    ui->timeEditFrom->setTime(QTime(0, 0));
    ui->timeEditTo->setMaximumTime(QTime(0, 0).addSecs(duration));
    ui->timeEditTo->setTime(QTime(0, 0).addSecs(duration));
    emit setFileReaderDisplayedTime(d);
    for (QSlider *slider : {ui->sliderFile, ui->sliderFile_2}) {
        slider->setMinimum(d);
        slider->setMaximum(duration);
    }
    _durationSeconds = duration;
    const bool shortRecording = duration < d && duration > 2;
    if (shortRecording) {
        ui->sliderFile->setValue(duration);
        ui->sliderFile_2->setValue(duration);
        emit goToSecond(duration, 0);
        emit goToSecond(duration, 0);
        ui->txtTimeD->setText(QString::number(duration));
    } else {
        ui->sliderFile->setValue(d);
        ui->sliderFile_2->setValue(d);
        emit goToSecond(d, 0);
        emit goToSecond(d, 0);
    }
    const int tick = TimePlotMath::sliderTickInterval(duration);
    for (QSlider *slider : {ui->sliderFile, ui->sliderFile_2}) {
        slider->setSingleStep(1);
        slider->setPageStep(d);
        slider->setEnabled(true);
        slider->setTickInterval(tick);
    }

    ui->lblSDCardPresent->setVisible(isSDCardFile);
    ui->ledOnSDCard->setVisible(isSDCardFile);
    ui->ledOnSDCard->setEnabled(isSDCardFile);

    ui->tabWidget->insertTab(0, ui->tabEEGSetup, QStringLiteral("EEG SETUP"));
    ui->tabWidget->insertTab(1, ui->tabDisplay, QStringLiteral("EEG ANALYSIS"));
    ui->tabWidget->insertTab(2, ui->tabSettings, QStringLiteral("SETTINGS"));
    ui->tabWidget->removeTab(3);
    ui->tabWidget->removeTab(3);
    ui->tabWidget->setCurrentIndex(0);

    if (shortRecording) {
        ui->txtTimeD->setText(QString::number(duration));
        on_txtTimeD_editingFinished();
    }

    ui->cbExport->clear();
    ui->cbExport->addItems(TimePlotMath::exportItems(QFileInfo(path).suffix(), isSDCardFile, _eegUnits));

    // Folder batch: a 32-channel header with a wrong montage is repaired and opened
    // again, at most once per batch (a header still wrong after that, or one that
    // could not be repaired, is converted as it is); every file is then converted
    // to ZVDF and EDF+.
    if (_batchRunning) {
        if (channels == 32) {
            bool wrong = false;
            for (int i = 0; i < 32; ++i)
                wrong = wrong || _channelLabels[i] != TimePlotMath::defaultNames32().at(i);
            if (wrong) {
                qDebug() << "ERROR in Kelora32 file.";
                const QString file = _batchFiles.value(_batchFileIndex);
                if (!_batchRepairedFiles.contains(file)) {
                    _batchRepairedFiles.insert(file);
                    if (correctKelora32Info(file)) {
                        processNextFileInFolder();
                        return;
                    }
                } else {
                    qDebug() << "GUI::onNewFileOpen: montage still wrong after its repair, converted as it is" << file;
                    tellAboutBatchFile(QStringLiteral("The montage of %1 is still wrong after its repair; the file "
                                                      "is converted with its own labels.")
                                           .arg(QFileInfo(file).fileName()));
                }
            }
        }
        ui->cbExport->setCurrentText(QStringLiteral(".zvdf"));
        on_btnExport_clicked();
    }
}

// The reader could not open the recording (its own message says why) and has
// closed the one before: the window shows no recording, rather than the last one's
// times beside the channel names and marker texts the failed header sent.
void GUI::showNoRecording()
{
    initMarkers();
    ui->cbExport->clear();
    setElapsedSeconds(0);
    setRemainingSeconds(0);
    _durationSeconds = 0;
    _totalSamples = 0;
    ui->timeEditFrom->setTime(QTime(0, 0));
    ui->timeEditTo->setMaximumTime(QTime(0, 0));
    ui->timeEditTo->setTime(QTime(0, 0));
    for (QComboBox *combo : {ui->comboChanSP, ui->comboRefChan, ui->comboRefChan_2, ui->comboChanSpectrum,
                             ui->comboChanBPF})
        combo->clear();
    for (int k = 1; k <= 32; ++k) {
        if (auto *button = ui->centralWidget->findChild<QPushButton *>(QStringLiteral("btnChanE%1").arg(k)))
            button->hide();
        if (auto *led = ui->centralWidget->findChild<QLabel *>(QStringLiteral("LedCH%1").arg(k)))
            led->hide();
    }
    clearPositionLabels();
    installChannelAxis(QStringList(), 0);
    ui->plotEEG->replot();
}

void GUI::onEEGUnits(QString EEGUnits)
{
    _eegUnits = EEGUnits;
}

// Repairing a 32-channel header belongs to the folder batch; true when the header
// has been rewritten.
bool GUI::correctKelora32Info(QString path)
{
    // The old header stays beside it under its path + "BAD"; a header that cannot
    // be repaired (that name taken, not writable) is left as it is, and the user
    // learns why its montage stays wrong.
    qDebug() << "GUI::correctKelora32Info" << path;
    const MontageRepair::Result result = MontageRepair::repair(path, TimePlotMath::defaultNames32());
    qDebug() << "GUI::correctKelora32Info:" << MontageRepair::describe(result);
    if (result == MontageRepair::Result::Repaired)
        return true;
    tellAboutBatchFile(QStringLiteral("The montage of %1 could not be repaired (%2); the file is converted with its own "
                                      "labels.")
                           .arg(QFileInfo(path).fileName(), MontageRepair::describe(result)));
    return false;
}
