// Spectrum and spectrogram views.
#include "gui.h"

#include "ui_gui.h"

#include "widgets/plot.h"
#include "widgets/rasterdata.h"
#include "widgets/spectrogram.h"

#include <QDebug>

#include <qwt_color_map.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_spectrogram.h>
#include <qwt_scale_widget.h>

#include <cmath>
#include <utility>

namespace
{
// Upper end of the frequency axis of both the spectrum and the spectrogram.
constexpr double TopFrequency = 50.0;
// Power at or below this magnitude is shown as the floor of the dB scale.
constexpr double PowerFloor = 1e-7;
constexpr double DecibelFloor = -100.0;
// Spectrum rounds after which the automatic ranges are refreshed.
constexpr int RescaleRounds = 30;

// Shown by refuseTimeWindow when a typed window is not a whole number, is out of range, or is not
// a multiple of 5.
const QString SecondsMessage = QStringLiteral("Wrong Time Value.\nPlease introduce a valid value in seconds.");
const QString RangeMessage =
    QStringLiteral("Wrong Time Value.\nPlease introduce a valid value\nbetween 2 and 30 seconds.");
const QString MultipleMessage = QStringLiteral("Wrong Time Value.\nPlease introduce a valid value\nmultiple of 5 seconds.");
} // namespace

// Only spectra of the selected channel are used. Each one replaces the curve, adjusts the
// automatic range and adds a column to the spectrogram.
void GUI::PSDFinished(QVector<double> FFT, double resolution, int channel)
{
    if (channel != _spectrumChannel)
        return;
    if (!(resolution > 0.0) || FFT.isEmpty())
        return;
    const int d = _spectrogramPlotData->displayLength();

    // Bins 0 to 50 Hz inclusive, as far as the spectrum reaches.
    int n = int(TopFrequency / resolution) + 1;
    // With a resolution of 0.25 Hz, 50 Hz needs 201 bins. A shorter spectrum caps the count.
    if (n > FFT.size())
        n = FFT.size();
    QVector<double> x(n);
    QVector<double> y(n);
    const bool amplitude = ui->cbFFTPSD->currentIndex() == 0;
    for (int i = 0; i < n; ++i) {
        x[i] = i * resolution;
        const double power = FFT.at(i);
        // Index 0 shows amplitude as the square root of power. Otherwise the value is in dB, with
        // powers of magnitude up to 1e-7 shown as -100.
        if (amplitude)
            y[i] = std::sqrt(power);
        else
            y[i] = std::fabs(power) <= PowerFloor ? DecibelFloor : 10.0 * std::log10(power);
    }
    double minimum = y[0];
    double maximum = y[0];
    for (double v : y) {
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
    }
    // The lower limit stays at 0 unless some value is negative, as dB values can be.
    _spectrumLowerLimit = minimum < 0 ? minimum : 0.0;

    // The first spectrum of another channel sets the range by itself, not with the peak
    // of what was shown before.
    const bool follow = std::exchange(_spectrumRangeFollows, false);
    // After a channel change, the first spectrum's maximum becomes the limit, and the range is
    // fitted to it at once.
    if (follow)
        _spectrumLimit = maximum;
    // _bandPowerScaleCount is kept elsewhere. Once it passes 30, every spectrum refits.
    // fitSpectrumRange sets the limit to 0, so the check below restarts peak tracking from this
    // spectrum.
    if (follow || _bandPowerScaleCount > RescaleRounds)
        fitSpectrumRange();
    // Between fits, the limit holds the highest maximum seen.
    if (maximum >= _spectrumLimit)
        _spectrumLimit = maximum;

    _spectrumCurve->setSamples(x.constData(), y.constData(), n);
    ui->plotSpectrum->replot();

    // The raster takes the raw power values.
    _spectrogram->addSpectrum(FFT, resolution, d);
    RasterData *raster = _spectrogram->rasterData();
    _spectrogramItem->setData(raster);
    // Ten columns per second of the spectrogram window; the time axis spans the
    // same interval, so the newest column is always inside the plot.
    const double span = 10.0 * d;
    // For d = 10, the raster and the time axis both span 0 to 100.
    raster->setTimeRange(0, span);

    QwtPlot *plot = ui->plotSpectrogram;
    plot->setAxisScale(QwtPlot::yLeft, 0, TopFrequency);
    plot->setAxisScale(QwtPlot::xBottom, 0, span);
    plot->setAxisMaxMajor(QwtPlot::xBottom, d);

    if (_spectrogramAutoScale)
        raster->applyValueRange();
    else
        raster->setValueRange(_spectrogramLowLimit, _spectrogramHighLimit);

    QwtScaleWidget *colourBar = plot->axisWidget(QwtPlot::yRight);
    colourBar->setColorBarEnabled(true);
    colourBar->setColorMap(_spectrogramItem->data()->interval(Qt::ZAxis), _spectrogram->colorMap());
    plot->enableAxis(QwtPlot::yRight);

    if (_spectrogramAutoScale) {
        // Rounds the maximum up to half a unit, then truncates it. A maximum of 3.3 gives 3.5 and
        // then 3. A minimum of -1.2 gives -1.5 and then -1.
        const double twiceMax = std::ceil(2.0 * raster->maxValue());
        const double hi = twiceMax == 0.0 ? 0.0 : std::trunc(twiceMax / 2.0);
        const double lo = std::trunc(std::floor(2.0 * raster->minValue()) / 2.0);
        ui->spinSpecHighLimit->setValue(hi);
        ui->spinSpecLowLimit->setValue(lo);
        plot->setAxisScale(QwtPlot::yRight, lo, hi);
    } else {
        plot->setAxisScale(QwtPlot::yRight, _spectrogramLowLimit, _spectrogramHighLimit);
    }

    const double top = raster->maxValue();
    // Contours are drawn at 50%, 75% and 90% of the raster maximum.
    _spectrogramItem->setContourLevels(QList<double>{0.5 * top, 0.75 * top, 0.9 * top});
    plot->setAxisMaxMajor(QwtPlot::xBottom, 10);
    plot->replot();
}

void GUI::setTimeSP(int secs) { ui->txtTimeSP->setText(QString::number(secs)); }
void GUI::setTimeSpectrum(int secs) { ui->txtTimeSpectrum->setText(QString::number(secs)); }
void GUI::rePlotSpectrumChan(double) { ui->plotSpectrumCh->replot(); }
void GUI::rePlotSpectrogramChan(double) { ui->plotSpectrogramCh->replot(); }

void GUI::on_checkSpectrogramAuto_stateChanged(int) { _spectrogramAutoScale = ui->checkSpectrogramAuto->isChecked(); }

void GUI::on_comboChanSP_currentIndexChanged(int index)
{
    QString text = ui->comboChanSP->itemText(index);
    const int reference = ui->comboRefChan->currentIndex();
    // One reference channel or the average: the label names it.
    if (reference >= 1 && reference <= _numChannels + 1)
        text += QStringLiteral(" Vs ") + ui->comboRefChan->currentText();
    ui->lblChSP->setText(text);
    ui->lblChSpectrum->setText(text);
    ui->lblChBPF->setText(text);
    syncChannelCombos(index);
}

void GUI::on_comboCMapSP_currentIndexChanged(int index)
{
    // Combo entries 0 to 3 select map types 1 to 4. Any other index, such as -1 on a cleared
    // combo, selects 0.
    const int type = (index >= 0 && index <= 3) ? index + 1 : 0;
    _spectrogram->setColorMapType(type);
    _spectrogramItem->setColorMap(_spectrogram->colorMap());
}

void GUI::on_autoscaleChSP_clicked()
{
    const bool on = ui->autoscaleChSP->isChecked();
    _spectrogramPlotData->setAutoscale(on);
    ui->zoomInYChSP->setEnabled(!on);
    ui->zoomOutYChSP->setEnabled(!on);
}

void GUI::on_autoscaleChSpectrum_clicked()
{
    const bool on = ui->autoscaleChSpectrum->isChecked();
    _spectrumPlotData->setAutoscale(on);
    ui->zoomInYChSpectrum->setEnabled(!on);
    ui->zoomOutYChSpectrum->setEnabled(!on);
}

void GUI::on_comboChanSpectrum_currentIndexChanged(int index)
{
    const int previous = _spectrumChannel;
    // Buffers are emptied before the channel changes, so no sample of the old channel is drawn
    // under the new one.
    _spectrumPlotData->resetBuffers(0);
    _spectrogramPlotData->resetBuffers(0);
    _spectrumChannel = index;
    syncChannelCombos(index);
    // Nothing of the last channel stays under the new channel's name: its trace, its
    // spectrum and its spectrogram go at once. The new channel's spectrum sets the
    // automatic range as soon as it comes.
    _spectrumPlotData->publishSpectrumChan(index);
    _spectrogramPlotData->publishSpectrogramChan(index);
    // Also sets _spectrumRangeFollows, so the next spectrum of the new channel sets the range by
    // itself.
    forgetSpectrum();
    // Stopped, the shown window is read again for the new channel, as a seek reads it;
    // playing, its samples fill the views from the right as playback goes on. (A list
    // filled while a recording opens changes from no channel: the opening reads.)
    if (previous >= 0 && index >= 0 && index != previous && recordingLoaded() && !_isPlaying)
        emit goToSecond(ui->sliderFile->value(), 0);
}

void GUI::fitSpectrumRange()
{
    if (!ui->checkSpectrumAuto->isChecked())
        return;
    const double top = _spectrumLimit < 0.5 ? 0.5 : std::ceil(2.0 * _spectrumLimit) / 2.0;
    ui->plotSpectrum->setAxisScale(QwtPlot::yLeft, _spectrumLowerLimit, top);
    ui->spinSpectrumLimit->setValue(top);
    _spectrumLimit = 0.0;
}

// Fits the range to the curve as it is shown now, rather than waiting for the next spectrum.
void GUI::fitSpectrumRangeToShown()
{
    if (_spectrumCurve->dataSize() == 0)
        return;
    _spectrumLimit = _spectrumCurve->maxYValue();
    fitSpectrumRange();
    ui->plotSpectrum->replot();
}

void GUI::forgetSpectrum()
{
    _spectrumCurve->setSamples(QVector<QPointF>());
    ui->plotSpectrum->replot();
    _spectrogram->clearSpectrogram();
    _spectrogramItem->setData(nullptr);
    ui->plotSpectrogram->replot();
    _spectrumRangeFollows = true;
}

// Accepts whole numbers from 2 to 30 that also fit the recording. Each refusal hands
// refuseTimeWindow the window currently shown.
void GUI::on_txtTimeSpectrum_returnPressed()
{
    if (!takeTypedEntry(ui->txtTimeSpectrum))
        return;
    bool ok = false;
    const int value = ui->txtTimeSpectrum->text().toInt(&ok, 10);
    if (!ok) {
        refuseTimeWindow(ui->txtTimeSpectrum, SecondsMessage, _spectrumPlotData->displayLength());
        return;
    }
    if (value < 2 || value > 30) {
        refuseTimeWindow(ui->txtTimeSpectrum, RangeMessage, _spectrumPlotData->displayLength());
        return;
    }
    if (!fitsRecording(value)) {
        refuseTimeWindow(ui->txtTimeSpectrum, longerThanRecordingMessage(), _spectrumPlotData->displayLength());
        return;
    }
    updateEEGTimeScale(value);
}

// Qt also emits editingFinished when Return is pressed, so this handler can run right after
// returnPressed. takeTypedEntry is the first check in both.
void GUI::on_txtTimeSpectrum_editingFinished() { on_txtTimeSpectrum_returnPressed(); }

void GUI::on_txtTimeSP_returnPressed()
{
    if (!takeTypedEntry(ui->txtTimeSP))
        return;
    bool ok = false;
    const int value = ui->txtTimeSP->text().toInt(&ok, 10);
    if (!ok) {
        refuseTimeWindow(ui->txtTimeSP, SecondsMessage, _spectrogramPlotData->displayLength());
        return;
    }
    // 0 and non-multiples of 5 are refused. A negative multiple such as -5 passes here and is
    // raised to 5 in setSpectrogramTimeWindow.
    if (value == 0 || value % 5 != 0) {
        refuseTimeWindow(ui->txtTimeSP, MultipleMessage, _spectrogramPlotData->displayLength());
        return;
    }
    // 5 s is the least window these views have, however short the recording.
    if (value > 5 && !fitsRecording(value)) {
        refuseTimeWindow(ui->txtTimeSP, longerThanRecordingMessage(), _spectrogramPlotData->displayLength());
        return;
    }
    setSpectrogramTimeWindow(value);
}

void GUI::on_txtTimeSP_editingFinished() { on_txtTimeSP_returnPressed(); }

void GUI::on_spinSpecHighLimit_valueChanged(double) { _spectrogramHighLimit = ui->spinSpecHighLimit->value(); }
void GUI::on_spinSpecLowLimit_valueChanged(double) { _spectrogramLowLimit = ui->spinSpecLowLimit->value(); }

void GUI::on_spinSpectrumLimit_valueChanged(double arg1)
{
    _spectrumLimit = arg1;
    if (!ui->checkSpectrumAuto->isChecked()) {
        // In manual mode the new limit is applied at once, with a lower bound of 0.1. In automatic
        // mode it only feeds the next fit.
        ui->plotSpectrum->setAxisScale(QwtPlot::yLeft, 0.1, arg1);
        ui->plotSpectrum->replot();
    }
}

void GUI::on_checkSpectrumAuto_stateChanged(int arg1)
{
    // The partial state of a tristate box is ignored. Both checked and unchecked reset the axis to
    // 0.01 up to the spin box value.
    if (arg1 == Qt::PartiallyChecked)
        return;
    ui->plotSpectrum->setAxisScale(QwtPlot::yLeft, 0.01, ui->spinSpectrumLimit->value());
    ui->plotSpectrum->replot();
}

void GUI::on_checkSpectrumAuto_clicked() {}

void GUI::on_cbFFTPSD_currentIndexChanged(int index)
{
    const QFont font = arialFont(12, 75);
    QwtText xTitle(QStringLiteral("Frequency (Hz)"));
    xTitle.setFont(font);
    // Index 0 matches the square-root branch of PSDFinished. Any other index matches the dB
    // branch.
    QwtText yTitle(index == 0 ? QStringLiteral("uV/sqrt(Hz)") : QStringLiteral("dB/Hz"));
    yTitle.setFont(font);
    ui->plotSpectrum->setAxisTitle(QwtPlot::xBottom, xTitle);
    ui->plotSpectrum->setAxisTitle(QwtPlot::yLeft, yTitle);
}

void GUI::setSpectrogramTimeWindow(int seconds)
{
    // Rounds down to a multiple of 5, with 5 as the least: 17 becomes 15, and 3 becomes 5.
    int s = 5 * (seconds / 5);
    if (s < 5)
        s = 5;
    ui->txtTimeSP->setText(QString::number(s));
    _spectrogramPlotData->setDisplayLength(s);
    ui->plotSpectrogramCh->setAxisScale(QwtPlot::xBottom, 0, s, 1);
    _spectrogramPlotData->setTimeWindow(s, _eegPlotWidth);
    _spectrogramPlotData->resetBuffers(0);
    ui->plotSpectrogramCh->replot();
    _spectrogram->resetSpectrogram(s);
}

// Qt emits currentIndexChanged only when an index actually changes. The channel slots that come
// back here therefore stop once all three combos agree. comboChanSpectrumIndexChanged can still be
// emitted more than once for a single user change.
void GUI::syncChannelCombos(int index)
{
    ui->comboChanSP->setCurrentIndex(index);
    ui->comboChanSpectrum->setCurrentIndex(index);
    ui->comboChanBPF->setCurrentIndex(index);
    emit comboChanSpectrumIndexChanged(index);
}
