// Zoom and time scale: held zoom buttons and the time-scale box.
#include "gui.h"

#include "ui_gui.h"

#include "timeplotmath.h"
#include "widgets/plot.h"

#include <QDebug>
#include <QLineEdit>
#include <QTimer>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

namespace
{
const int ZoomRepeatMs = 500;
} // namespace

int GUI::shownSeconds() const
{
    // A typed scale the open recording cannot fill is a refused entry: the scale in
    // use still holds.
    const int typed = TimePlotMath::shownSeconds(ui->txtTimeD->text(), _displayDuration);
    // Example: with a 10-second recording, a typed 20 gives boundedScale(_displayDuration) instead
    // of 20.
    return fitsRecording(typed) ? typed : TimePlotMath::boundedScale(_displayDuration);
}

// True when a window of that many seconds fits into the open recording (always,
// while no recording is open).
bool GUI::fitsRecording(int seconds) const
{
    return !recordingLoaded() || seconds <= _durationSeconds;
}

QString GUI::longerThanRecordingMessage() const
{
    // %1 is filled with the recording length, so a 12-second recording reads "The recording lasts
    // 12 seconds".
    return QStringLiteral("Wrong Time Value.\nThe recording lasts %1 seconds:\nplease introduce a shorter time.")
        .arg(_durationSeconds);
}

// The position sliders end the shown window: their least value is the window length,
// but never more than the recording's length, which is their greatest value.
void GUI::setSliderMinimum(int seconds)
{
    // Without a recording the length is used as given. With a 12-second recording, a 20-second
    // window gives a minimum of 12, so the minimum never passes the maximum.
    const int least = recordingLoaded() ? qMin(seconds, _durationSeconds) : seconds;
    ui->sliderFile->setMinimum(least);
    ui->sliderFile_2->setMinimum(least);
}

// One typed entry gets one answer. Return sends returnPressed and then
// editingFinished, and a message box taking the focus ends the editing once more;
// an entry is answered only when the user has changed the box since its last
// answer. Calls that do not come from the box itself always go through.
bool GUI::takeTypedEntry(QLineEdit *box)
{
    if (sender() != box)
        return true;
    if (!box->isModified())
        return false;
    // Clearing the flag makes the later editingFinished of the same entry, and the one a message
    // box causes, find an unmodified box and stop at the check above.
    box->setModified(false);
    return true;
}

// --- X zoom ------------------------------------------------------------------------

void GUI::on_zoomInXT_pressed()
{
    // Pressing takes one step at once, and whileZoomXPressed then repeats it every ZoomRepeatMs
    // while _zoomButtonHeld stays set; the matching released handler clears it. The same flag
    // serves every zoom button, X and Y alike.
    _zoomButtonHeld = true;
    _zoomXStep = -1;
    // The target starts from the buffer's current display length. The time and spectrum buttons
    // step by 1 s, and the spectrogram and band-power buttons step by 5 s.
    _zoomXTarget = _eegPlotData->displayLength();
    whileZoomXPressed();
}

void GUI::on_zoomInXT_released()
{
    _zoomButtonHeld = false;
}

void GUI::on_zoomOutXT_pressed()
{
    _zoomButtonHeld = true;
    _zoomXStep = 1;
    _zoomXTarget = _eegPlotData->displayLength();
    whileZoomXPressed();
}

void GUI::on_zoomOutXT_released()
{
    _zoomButtonHeld = false;
}

void GUI::on_zoomInXSpectrum_pressed()
{
    _zoomButtonHeld = true;
    _zoomXStep = -1;
    _zoomXTarget = _spectrumPlotData->displayLength();
    whileZoomXPressed();
}

void GUI::on_zoomInXSpectrum_released()
{
    _zoomButtonHeld = false;
}

void GUI::on_zoomOutXSpectrum_pressed()
{
    _zoomButtonHeld = true;
    _zoomXStep = 1;
    _zoomXTarget = _spectrumPlotData->displayLength();
    whileZoomXPressed();
}

void GUI::on_zoomOutXSpectrum_released()
{
    _zoomButtonHeld = false;
}

void GUI::on_zoomInXSP_pressed()
{
    _zoomButtonHeld = true;
    // Starting from a display length of 10, the first press gives 5 here and 15 for zoom out.
    _zoomXStep = -5;
    _zoomXTarget = _spectrogramPlotData->displayLength();
    whileZoomXPressed();
}

void GUI::on_zoomInXSP_released()
{
    _zoomButtonHeld = false;
}

void GUI::on_zoomOutXSP_pressed()
{
    _zoomButtonHeld = true;
    _zoomXStep = 5;
    _zoomXTarget = _spectrogramPlotData->displayLength();
    whileZoomXPressed();
}

void GUI::on_zoomOutXSP_released()
{
    _zoomButtonHeld = false;
}

void GUI::on_zoomInXBPF_pressed()
{
    _zoomButtonHeld = true;
    _zoomXStep = -5;
    _zoomXTarget = _spectrogramPlotData->displayLength();
    whileZoomXPressed();
}

void GUI::on_zoomInXBPF_released()
{
    _zoomButtonHeld = false;
    qDebug() << __FILE__ << "|" << __LINE__ << "|" << Q_FUNC_INFO << "|" << "ZoomInXBPF Released";
}

void GUI::on_zoomOutXBPF_pressed()
{
    _zoomButtonHeld = true;
    _zoomXStep = 5;
    _zoomXTarget = _spectrogramPlotData->displayLength();
    whileZoomXPressed();
}

void GUI::on_zoomOutXBPF_released()
{
    _zoomButtonHeld = false;
    qDebug() << __FILE__ << "|" << __LINE__ << "|" << Q_FUNC_INFO << "|" << "ZoomOutXBPF Released";
}

void GUI::whileZoomXPressed()
{
    qDebug() << __FILE__ << "|" << __LINE__ << "|" << Q_FUNC_INFO << "|"
             << QStringLiteral("Params:%1:%2").arg(_zoomXTarget).arg(_zoomXStep);
    // A release between two timer shots ends the chain here.
    if (!_zoomButtonHeld)
        return;
    // The step is added before the range check, so a press at a limit is refused at once. At 30 s,
    // zoom out gives 31 and the "out" message; at 5 s, a 5-second zoom in gives 0 and the "in"
    // message.
    _zoomXTarget += _zoomXStep;
    const int t = _zoomXTarget;
    if (t >= 3 && t <= 30) {
        // A target inside 3 to 30 but longer than the recording ends the hold without being
        // applied, and the target is parked at the recording length.
        if (t > _durationSeconds) {
            _zoomButtonHeld = false;
            _zoomXTarget = _durationSeconds;
            return;
        }
        updateEEGTimeScale(t);
        // Each applied step schedules the next one ZoomRepeatMs later on this object; the chain
        // ends when the flag is cleared or a limit is met.
        QTimer::singleShot(ZoomRepeatMs, this, SLOT(whileZoomXPressed()));
        return;
    }
    _zoomButtonHeld = false;
    // The direction in the message comes from the target: 15 or below reads as "in", anything
    // above as "out".
    emit newMessage(5, QStringLiteral("You cannot zoom %1 more.").arg(t <= 15 ? QStringLiteral("in")
                                                                               : QStringLiteral("out")));
}

// --- Y zoom ------------------------------------------------------------------------

#define VEYRA_Y_STEP(routine, label, buffer, compute, limitTest, refusal, logBefore, logAfter)          \
    void GUI::routine()                                                                                  \
    {                                                                                                    \
        if (!_zoomButtonHeld)                                                                            \
            return;                                                                                      \
        const int v = ui->label->text().toInt(nullptr, 10);                                              \
        if (logBefore)                                                                                   \
            qDebug() << #routine << v;                                                                   \
        const int w = compute(v);                                                                        \
        if (limitTest) {                                                                                 \
            _zoomButtonHeld = false;                                                                     \
            emit newMessage(5, QStringLiteral(refusal));                                                 \
            return;                                                                                      \
        }                                                                                                \
        buffer->setAmplitudeScale(w / 50.0);                                                             \
        ui->label->setText(QString::number(w));                                                          \
        if (logAfter)                                                                                    \
            qDebug() << #routine << w;                                                                   \
        QTimer::singleShot(ZoomRepeatMs, this, SLOT(routine()));                                         \
    }

// Each generated routine is one Y step of a held button. It reads the integer on its label (0 when
// the text is not a number) and passes it through the compute function; past the limit it clears
// the hold and sends the refusal. Otherwise the buffer's amplitude scale becomes the new value
// over 50, so a label of 100 gives 2.0. The label then shows the new value, and the routine calls
// itself again after ZoomRepeatMs. The last two arguments only choose whether the old or the new
// value is logged.
VEYRA_Y_STEP(whileZoomInYTPressed, uVMonitoring, _eegPlotData, TimePlotMath::zoomInTimePlot,
             w < TimePlotMath::MinZoomLabel, "You cannot zoom in more.", true, false)
VEYRA_Y_STEP(whileZoomOutYTPressed, uVMonitoring, _eegPlotData, TimePlotMath::zoomOutTimePlot,
             w > TimePlotMath::MaxZoomLabel, "You cannot zoom out more.", false, false)
VEYRA_Y_STEP(whileZoomInYChSpectrumPressed, uVChSpectrum, _spectrumPlotData, TimePlotMath::zoomInChannelView,
             w < TimePlotMath::MinZoomLabel, "You cannot zoom in more.", false, true)
VEYRA_Y_STEP(whileZoomOutYChSpectrumPressed, uVChSpectrum, _spectrumPlotData, TimePlotMath::zoomOutChannelView,
             w > TimePlotMath::MaxZoomLabel, "You cannot zoom out more.", false, false)
VEYRA_Y_STEP(whileZoomInYChSPPressed, uVChSP, _spectrogramPlotData, TimePlotMath::zoomInChannelView,
             w < TimePlotMath::MinZoomLabel, "You cannot zoom in more.", false, true)
VEYRA_Y_STEP(whileZoomOutYChSPPressed, uVChSP, _spectrogramPlotData, TimePlotMath::zoomOutChannelView,
             w > TimePlotMath::MaxZoomLabel, "You cannot zoom out more.", false, false)

#undef VEYRA_Y_STEP

void GUI::on_zoomInYT_pressed()
{
    // Setting the flag before the first step lets the routine pass its hold check; from then on it
    // repeats itself until release.
    _zoomButtonHeld = true;
    whileZoomInYTPressed();
}

void GUI::on_zoomInYT_released()
{
    _zoomButtonHeld = false;
    // The buffer is rescaled once, when the button is let go, after the timed steps have ended.
    _eegPlotData->rescaleEEG();
}

void GUI::on_zoomOutYT_pressed()
{
    _zoomButtonHeld = true;
    whileZoomOutYTPressed();
}

void GUI::on_zoomOutYT_released()
{
    _zoomButtonHeld = false;
    _eegPlotData->rescaleEEG();
}

void GUI::on_zoomInYChSpectrum_pressed()
{
    _zoomButtonHeld = true;
    whileZoomInYChSpectrumPressed();
}

void GUI::on_zoomInYChSpectrum_released()
{
    _zoomButtonHeld = false;
    // The spectrum and spectrogram buttons rescale only the channel chosen in comboChanSP.
    _spectrumPlotData->rescaleSpectrumChan(ui->comboChanSP->currentIndex());
}

void GUI::on_zoomOutYChSpectrum_pressed()
{
    _zoomButtonHeld = true;
    whileZoomOutYChSpectrumPressed();
}

void GUI::on_zoomOutYChSpectrum_released()
{
    _zoomButtonHeld = false;
    _spectrumPlotData->rescaleSpectrumChan(ui->comboChanSP->currentIndex());
}

void GUI::on_zoomInYChSP_pressed()
{
    _zoomButtonHeld = true;
    whileZoomInYChSPPressed();
}

void GUI::on_zoomInYChSP_released()
{
    _zoomButtonHeld = false;
    _spectrogramPlotData->rescaleSpectrogramChan(ui->comboChanSP->currentIndex());
}

void GUI::on_zoomOutYChSP_pressed()
{
    _zoomButtonHeld = true;
    whileZoomOutYChSPPressed();
}

void GUI::on_zoomOutYChSP_released()
{
    _zoomButtonHeld = false;
    _spectrogramPlotData->rescaleSpectrogramChan(ui->comboChanSP->currentIndex());
}

// --- Time scale --------------------------------------------------------------------

void GUI::on_txtTimeD_editingFinished()
{
    // Repeated editingFinished signals from one typed entry stop here.
    if (!takeTypedEntry(ui->txtTimeD))
        return;
    bool ok = false;
    const int v = ui->txtTimeD->text().toInt(&ok, 10);
    // An unchanged number is not an entry, so it gets no refusal and no replot.
    if (ok && v == _displayDuration)
        return;
    // A refused entry puts back the scale in force, brought into range by boundedScale.
    const int inForce = TimePlotMath::boundedScale(_displayDuration);
    // Checks run in this order: not a whole number, outside 3 to 30 s, longer than the recording.
    // A typed 20 with a 12-second recording passes the second check and is refused by the third.
    if (!ok)
        refuseTimeWindow(ui->txtTimeD, QStringLiteral("Wrong Time Value.\nPlease introduce a valid value in seconds."),
                         inForce);
    else if (v < 3 || v > 30)
        refuseTimeWindow(ui->txtTimeD,
                         QStringLiteral("Wrong Time Value.\nPlease introduce a valid value\nbetween 3 and 30 seconds."),
                         inForce);
    else if (!fitsRecording(v))
        refuseTimeWindow(ui->txtTimeD, longerThanRecordingMessage(), inForce);
    else
        updateEEGTimeScale(v);
}

// A refused window length gets its message, and its box shows the length in force
// again rather than the refused one.
void GUI::refuseTimeWindow(QLineEdit *box, const QString &message, int inForce)
{
    box->setText(QString::number(inForce));
    emit newMessage(5, message);
}

void GUI::updateEEGTimeScale(int seconds)
{
    // Callers accept 2 to 30 s; a stored or computed value outside that is brought into it,
    // since the scale divides the replot interval and the marker placement.
    seconds = TimePlotMath::boundedScale(seconds);
    qDebug() << __FILE__ << "|" << __LINE__ << "|" << Q_FUNC_INFO << "|"
             << QStringLiteral("TimeScale is moved to %1:").arg(seconds);
    // Listeners hear of the new scale before the plots change. The box is rewritten with the
    // bounded value, so it shows what is applied rather than what was passed in.
    emit EEGTimeScale_valueChanged(seconds);
    ui->txtTimeD->setText(QString::number(seconds));

    // The same steps run for the EEG, additional-channel and spectrum plots. Each gets its display
    // length, an x axis from 0 to seconds with 1-second ticks, its time window for the EEG plot
    // width, emptied buffers and a replot.
    auto applyTo = [this, seconds](Plot *buffer, QwtPlot *plot) {
        buffer->setDisplayLength(seconds);
        plot->setAxisScale(QwtPlot::xBottom, 0, seconds, 1);
        buffer->setTimeWindow(seconds, _eegPlotWidth);
        buffer->resetBuffers(0);
        plot->replot();
    };
    applyTo(_eegPlotData, ui->plotEEG);
    applyTo(_additionalPlotData, ui->plotAdditionalChannel);
    ui->txtTimeSpectrum->setText(QString::number(seconds));
    applyTo(_spectrumPlotData, ui->plotSpectrumCh);
    // Spectrogram and band-power windows use a multiple of 5 s rounded down, never under 5: 13 s
    // gives 10, and 4 s gives 5.
    setSpectrogramTimeWindow(qMax(5, seconds / 5 * 5));
    setBandPowerTimeWindow(qMax(5, seconds / 5 * 5));
    // Stored before shownSeconds below, which falls back to _displayDuration when the typed value
    // cannot be used.
    _displayDuration = seconds;
    updateVisualizationFilter();

    const int d = shownSeconds();
    emit setFileReaderDisplayedTime(d);
    // The slider minimum is left alone while playing.
    if (!_isPlaying)
        setSliderMinimum(d);
    refreshTimeWindow();
}

void GUI::refreshTimeWindow()
{
    // Only the EEG buffer is emptied and replotted here. The additional-channel and spectrum plots
    // also get their length, axis and window from shownSeconds.
    int d = shownSeconds();
    _eegPlotData->resetBuffers(0);
    ui->plotEEG->replot();
    auto reload = [this, &d](Plot *buffer, QwtPlot *plot) {
        buffer->setDisplayLength(d);
        plot->setAxisScale(QwtPlot::xBottom, 0, d, 1);
        buffer->setTimeWindow(d, _eegPlotWidth);
        buffer->resetBuffers(0);
        plot->replot();
    };
    reload(_additionalPlotData, ui->plotAdditionalChannel);
    reload(_spectrumPlotData, ui->plotSpectrumCh);
    // Read again after the plots are reloaded; this value goes to the file reader and the sliders.
    d = shownSeconds();
    emit setFileReaderDisplayedTime(d);
    if (!_isPlaying)
        setSliderMinimum(d);
    dropPlotMarkers();
    if (_isPlaying) {
        // The emptied window is read again where playback stands, as a seek reads it;
        // playback goes on from there.
        if (_samplingRate > 0)
            emit goToSecond(_latestSample / _samplingRate, 0);
        return;
    }
    const int p = ui->sliderFile->value();
    // When stopped, the slider marks the window's end, so it cannot sit below the window length.
    // With a 10-second window and the slider at 4, it moves to 10, or to the recording length if
    // that is shorter, and reading starts there. Otherwise reading restarts at the slider's
    // second.
    if (d > p) {
        const int q = qMin(d, _durationSeconds);
        ui->sliderFile->setValue(q);
        emit goToSecond(q, 0);
    } else {
        emit goToSecond(p, 0);
    }
}

int GUI::getDisplayDuration()
{
    return _displayDuration;
}

void GUI::setDisplayDuration(int seconds)
{
    // Only stores the value; unlike updateEEGTimeScale it changes no plot, box or slider.
    _displayDuration = seconds;
}
