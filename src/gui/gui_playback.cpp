// Playback and navigation: start, stop, file sliders, paging and the keys.
#include "gui.h"

#include "ui_gui.h"

#include "timeplotmath.h"
#include "widgets/plot.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QKeySequence>

bool GUI::recordingLoaded() const
{
    return ui->ledBluetooth->isEnabled();
}

// Play, export and the report need an open recording: without one they tell the
// user so (a folder batch between its files asks nobody).
bool GUI::requireRecording()
{
    if (recordingLoaded())
        return true;
    if (!_batchRunning)
        emit newMessage(5, QStringLiteral("No recording is open.\nPlease open a recording first."));
    return false;
}

void GUI::on_btnStart_clicked()
{
    if (!requireRecording() || _isPlaying)
        return;
    _isPlaying = true;
    _sliderDragging = true;
    _eegPlotData->setRunning(true);
    _spectrogramPlotData->setRunning(true);
    _spectrumPlotData->setRunning(true);
    emit startReadingLoop();
    _eegPlotData->setReplotInterval(
        TimePlotMath::replotInterval(int(_eegPlotData->samplingFrequency()), _displayDuration, 0.05));
    for (QWidget *w : {static_cast<QWidget *>(ui->btnPgDown), static_cast<QWidget *>(ui->btnPgUp),
                       static_cast<QWidget *>(ui->btnRight), static_cast<QWidget *>(ui->btnLeft),
                       static_cast<QWidget *>(ui->sliderFile), static_cast<QWidget *>(ui->sliderFile_2)})
        w->setEnabled(false);
}

void GUI::on_btnStop_clicked()
{
    if (!recordingLoaded() || !_isPlaying)
        return;
    _isPlaying = false;
    _sliderDragging = false;
    emit stopReadingLoop();
    _eegPlotData->setReplotInterval(
        TimePlotMath::replotInterval(int(_eegPlotData->samplingFrequency()), _displayDuration, 0.25));
    _eegPlotData->setRunning(false);
    _spectrogramPlotData->setRunning(false);
    _spectrumPlotData->setRunning(false);
    for (QWidget *w : {static_cast<QWidget *>(ui->btnPgDown), static_cast<QWidget *>(ui->btnPgUp),
                       static_cast<QWidget *>(ui->btnRight), static_cast<QWidget *>(ui->btnLeft),
                       static_cast<QWidget *>(ui->sliderFile), static_cast<QWidget *>(ui->sliderFile_2)})
        w->setEnabled(true);
    // While playing, the plots are redrawn every few samples: the picture left standing
    // shows every sample they took, the recording's last ones among them when playback
    // ran to its end.
    publishTimePlots();
}

void GUI::latestSampleRead(int sample)
{
    _latestSample = sample;
    // Every sample read before this report has reached the plots by now (the reader's
    // blocks and its reports arrive in the order it sent them, and the chain after the
    // reader runs on this thread): the plots' clock stands exactly here.
    _plotClock = sample;
    const int seconds = _samplingRate > 0 ? sample / _samplingRate : 0;
    setElapsedSeconds(seconds);
    if (!_isPlaying) {
        _seekPending = false;
        // The spectrum shown is the one of the window read: the automatic range takes it
        // at once, rather than in a later round.
        fitSpectrumRangeToShown();
        // A seek (a move, a page, a new window length) has been read to its end:
        // the buffers show all of it, not only what their last replot took.
        publishTimePlots();
        return;
    }
    on_sliderFile_valueChanged(seconds);
}

void GUI::onWindowReadStarted(int firstSample)
{
    // Whatever the plots hold belongs to the window shown before; a recording shorter
    // than the window would otherwise be drawn once for every read of it.
    for (Plot *buffer : {_eegPlotData, _spectrumPlotData, _spectrogramPlotData, _additionalPlotData})
        buffer->resetBuffers(0);
    // So do the markers: the read reports those of the window again, and one of the
    // window before (after a move back) would be left standing beside the plot.
    dropPlotMarkers();
    _plotClock = qMax(0, firstSample);
    endDisplayRunOut();
}

void GUI::publishTimePlots()
{
    _eegPlotData->publishEEG();
    const int channel = ui->comboChanSP->currentIndex();
    if (channel < 0)
        return;
    _spectrumPlotData->publishSpectrumChan(channel);
    _spectrogramPlotData->publishSpectrogramChan(channel);
}

void GUI::setElapsedSeconds(int seconds)
{
    ui->lblElapsedTime->setText(TimePlotMath::timeText(seconds));
}

void GUI::setRemainingSeconds(int seconds)
{
    qDebug() << "GUI::setRemainingSeconds" << seconds;
    ui->lblRemainingTime->setText(TimePlotMath::timeText(seconds));
}

// Both time labels follow the handle of sliderFile.
void GUI::placeSliderLabels(int value)
{
    QSlider *slider = ui->sliderFile;
    QLabel *label = ui->labelSlider;
    const int x = TimePlotMath::sliderLabelX(value, slider->minimum(), slider->maximum(), slider->width(),
                                             label->width(), ui->wdgVisFilters->x(), slider->x());
    const QRect box(x, ui->wdgVisFilters->y() - 7, label->width(), label->height());
    const QString text = TimePlotMath::timeText(value);
    for (QLabel *l : {ui->labelSlider, ui->labelSlider_2}) {
        l->setGeometry(box);
        l->setText(text);
    }
    qDebug() << value << "max:" << slider->maximum() << "inc" << box.x() << "max pos" << slider->width();
    qDebug() << "\t-------------->" << text << (label->isHidden() ? "true" : "false");
}

void GUI::on_sliderFile_valueChanged(int value)
{
    if (!recordingLoaded()) {
        qDebug() << "\t Error, no file has been loaded.";
        return;
    }
    if (value > _durationSeconds)
        return;
    if (!_sliderDragging) {
        QElapsedTimer elapsed;
        elapsed.start();
        emit goToSecond(value, 0);
        if (ui->accelerometerSlider->value() == 0 && ui->additionalChannelSlider->value() == 0) {
            emit goToSecond(value, 0);
            emit goToSecond(value, 0);
        }
        qDebug() << "goToSecond Elapsed time (ms.)" << elapsed.elapsed();
    } else {
        placeSliderLabels(value);
    }
    ui->sliderFile_2->setValue(value);
}

void GUI::on_sliderFile_2_valueChanged(int value)
{
    qDebug() << "on_sliderFile_2_valueChanged" << value << ui->sliderFile->value();
    if (value != ui->sliderFile->value()) {
        qDebug() << "\t----------------------------->" << value << ui->sliderFile->value();
        ui->sliderFile->setValue(value);
    }
}

void GUI::on_sliderFile_sliderPressed()
{
    qDebug() << "GUI::on_sliderFile_sliderPressed()";
    _sliderDragging = true;
    placeSliderLabels(ui->sliderFile->value());
    ui->labelSlider->show();
}

void GUI::on_sliderFile_2_sliderPressed()
{
    qDebug() << "GUI::on_sliderFile2_sliderPressed()";
    _sliderDragging = true;
    ui->labelSlider_2->show();
    QSlider *slider = ui->sliderFile_2;
    QLabel *label = ui->labelSlider_2;
    const int x = TimePlotMath::sliderLabelX(slider->value(), slider->minimum(), slider->maximum(), slider->width(),
                                             label->width(), ui->wdgVisFilters_2->x(), slider->x());
    label->setGeometry(x, ui->wdgVisFilters_2->y() - 7, label->width(), label->height());
    label->setText(TimePlotMath::timeText(slider->value()));
}

void GUI::on_sliderFile_sliderReleased()
{
    qDebug() << "GUI::on_sliderFile_sliderReleased";
    _sliderDragging = false;
    on_sliderFile_valueChanged(ui->sliderFile->value());
    ui->labelSlider->hide();
}

void GUI::on_sliderFile_2_sliderReleased()
{
    qDebug() << "GUI::on_sliderFile_2_sliderReleased";
    _sliderDragging = false;
    const int value = ui->sliderFile_2->value();
    ui->sliderFile->setValue(value);
    on_sliderFile_valueChanged(value);
    ui->labelSlider_2->hide();
}

void GUI::on_btnPgUp_clicked()
{
    if (!recordingLoaded())
        return;
    const int d = shownSeconds();
    const int v = ui->sliderFile->value();
    qDebug() << "GUI::on_btnPgUp_clicked() current time" << v << v % d;
    qDebug() << "\t we should read" << d - v % d;
    ui->sliderFile->setValue(TimePlotMath::pageUpTarget(v, d, ui->sliderFile->maximum()));
}

void GUI::on_btnPgDown_clicked()
{
    if (!recordingLoaded())
        return;
    const int v = ui->sliderFile->value();
    const int target = qMax(ui->sliderFile->minimum(), TimePlotMath::pageDownTarget(v, shownSeconds()));
    // Markers are dropped only when the view really moves back: the seek reports them again.
    if (target == v)
        return;
    dropPlotMarkers();
    ui->sliderFile->setValue(target);
}

void GUI::on_btnRight_clicked()
{
    if (!recordingLoaded())
        return;
    const int v = ui->sliderFile->value();
    if (v + 1 > 0 && v + 1 <= ui->sliderFile->maximum())
        ui->sliderFile->setValue(v + 1);
}

void GUI::on_btnLeft_clicked()
{
    if (!recordingLoaded())
        return;
    const int v = ui->sliderFile->value();
    if (v - 1 > 0 && v - 1 < ui->sliderFile->maximum() && v - 1 >= ui->sliderFile->minimum()) {
        dropPlotMarkers();
        ui->sliderFile->setValue(v - 1);
    }
}

void GUI::keyPressEvent(QKeyEvent *event)
{
    const QString key = QKeySequence(int(event->modifiers()) + event->key()).toString(QKeySequence::PortableText);
    if (key == QLatin1String("PgDown"))
        on_btnPgDown_clicked();
    else if (key == QLatin1String("PgUp"))
        on_btnPgUp_clicked();
    else if (key == QLatin1String("Space"))
        togglePlayback();
}

void GUI::togglePlayback()
{
    if (_isPlaying)
        on_btnStop_clicked();
    else
        on_btnStart_clicked();
}
