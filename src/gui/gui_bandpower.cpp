// Band-power features view.
#include "gui.h"

#include "ui_gui.h"

#include "processing/prefilter.h"
#include "scaledrawfeatures.h"
#include "widgets/plot.h"
#include "widgets/spectrogram.h"

#include <QDebug>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <cmath>

namespace
{
// The two bar plots are rescaled once this counter is exceeded. The counter restarts at 0 and is
// then incremented, so after the first rescale one happens on every 31st call.
constexpr int RescaleRounds = 30;
// The analysis views take the pre-filter's output rate.
constexpr double SampleRate = PreFilter::OutputRate;

// Value of a channel, 0 for a channel the vector does not hold.
double at(const QVector<double> &values, int channel)
{
    // Any channel outside the vector, including -1 from an emptied channel list, reads as 0. This
    // avoids calling QVector::at out of range.
    return (channel >= 0 && channel < values.size()) ? values.at(channel) : 0.0;
}

// The feature of one channel: band 1 over band 2, 0 unless band 2 is positive.
double feature(const QVector<double> &b1, const QVector<double> &b2, int channel)
{
    // A missing, zero or negative band-2 power gives 0 instead of a division. For example, b1 = 6
    // and b2 = 3 give 2, while b2 = 0 gives 0.
    const double denominator = at(b2, channel);
    return denominator > 0 ? at(b1, channel) / denominator : 0.0;
}

// A filled rectangle one unit wide centred on `centre`.
void setBar(QwtPlotCurve *curve, double centre, double value)
{
    // The outer points sit 0.001 beyond the top corners, so the sides are almost vertical. For
    // centre 4, the top runs from 3.5 to 4.5 and the foot from 3.499 to 4.501.
    const double x[4] = {centre - 0.501, centre - 0.5, centre + 0.5, centre + 0.501};
    const double y[4] = {0.0, value, value, 0.0};
    curve->setSamples(x, y, 4);
}

// Axis (0, k, k / 5) with k the maximum rounded up, (0, 1, 0.2) when that is 0.
// Kept in floating point: a saturated channel's power is far beyond the int range.
void setBarAxis(QwtPlot *plot, int axis, double maximum)
{
    // For example, a maximum of 12.3 gives k = 13 and a step of 2.6. A maximum between -1 and 0
    // also rounds to zero and takes the fallback axis.
    const double k = std::ceil(maximum);
    if (k == 0.0 || !std::isfinite(k))
        plot->setAxisScale(axis, 0, 1, 0.2);
    else
        plot->setAxisScale(axis, 0, k, k / 5);
}

// Shown by refuseTimeWindow when the typed text is not an integer.
const QString SecondsMessage = QStringLiteral("Wrong Time Value.\nPlease introduce a valid value in seconds.");
// Shown when the integer is 0 or not divisible by 5.
const QString MultipleMessage = QStringLiteral("Wrong Time Value.\nPlease introduce a valid value\nmultiple of 5 seconds.");
} // namespace

// Each call draws three views from per-channel powers. The five standard bands of the selected
// channel become bars. The b1/b2 ratio of that channel becomes the custom bar. The ratio of every
// channel, up to 32, is added to the temporal history. The two unnamed parameters are not used.
void GUI::PSDBandPower(QVector<double> delta, QVector<double> theta, QVector<double> alpha, QVector<double> beta,
                       QVector<double> gamma, QVector<double>, QVector<double> b1, QVector<double> b2,
                       int windowShift, qlonglong)
{
    // Set by on_comboChanBPF. A value outside the vectors makes every bar 0.
    const int ch = _spectrumChannel;
    const double bars[5] = {at(delta, ch), at(theta, ch), at(alpha, ch), at(beta, ch), at(gamma, ch)};

    // Each axis is set from the largest value seen since the previous rescale, and then that
    // maximum restarts at 0. The scale therefore follows recent values, one cycle behind.
    if (_bandPowerScaleCount > RescaleRounds) {
        _bandPowerScaleCount = 0;
        setBarAxis(ui->plotBandPowerFeature, QwtPlot::yLeft, _bandPowerMax);
        _bandPowerMax = 0;
        setBarAxis(ui->plotBandPowerFeatureCustom, QwtPlot::yLeft, _customBandPowerMax);
        _customBandPowerMax = 0;
    }
    ++_bandPowerScaleCount;

    // The maximum restarts at 0, so negative powers never raise it.
    for (double v : bars) {
        if (v >= _bandPowerMax)
            _bandPowerMax = v;
    }
    // The bars for delta to gamma are centred at x = 2, 4, 6, 8 and 10. For example, alpha (i = 2)
    // is centred at 6.
    QwtPlotCurve *curves[5] = {_curveBandDelta, _curveBandTheta, _curveBandAlpha, _curveBandBeta, _curveBandGamma};
    for (int i = 0; i < 5; ++i)
        setBar(curves[i], 2.0 * (i + 1), bars[i]);
    ui->plotBandPowerFeature->replot();

    // The custom ratio keeps its own maximum, so its plot scales independently of the band bars.
    const double f = feature(b1, b2, ch);
    if (f >= _customBandPowerMax)
        _customBandPowerMax = f;
    setBar(_curveBandCustom, 2.0, f);
    ui->plotBandPowerFeatureCustom->replot();

    // A non-positive shift leaves the history unchanged, which also keeps the division below away
    // from zero.
    if (windowShift > 0) {
        // This is the number of updates that fit in the window. For example, a 10 s window with a
        // shift of a quarter second's samples gives n = 40.
        const int n = int(_bandPowerWindow * SampleRate / windowShift);
        // This matches the bound checked before _bandPowerSeries is indexed below.
        const int channels = std::min(_numChannels, 32);
        // The history grows through counts 0..n, giving n + 1 points with times from 0 to about
        // the window length. After that, each new value is appended and the oldest dropped. The
        // times stay as they are, so the curve scrolls over a fixed axis.
        if (_bandPowerSampleCount <= n) {
            for (int i = 0; i < channels; ++i)
                _bandPowerSeries[i].append(feature(b1, b2, i));
            _bandPowerTimes.append(windowShift * double(_bandPowerSampleCount) / SampleRate);
            ++_bandPowerSampleCount;
        } else {
            for (int i = 0; i < channels; ++i) {
                _bandPowerSeries[i].append(feature(b1, b2, i));
                _bandPowerSeries[i].removeFirst();
            }
        }
    }
    const QVector<double> empty;
    const QVector<double> &series = (ch >= 0 && ch < 32) ? _bandPowerSeries[ch] : empty;
    // The curve gets only as many points as both arrays hold.
    const int points = std::min(series.size(), _bandPowerTimes.size());
    _curveBandTemporal->setSamples(_bandPowerTimes.constData(), series.constData(), points);
    double m = 0;
    for (double v : series)
        m = std::max(m, v);
    // The top is rounded up to one decimal place. For example, a peak of 0.43 gives an axis from 0
    // to 0.5 in steps of 0.1.
    const double top = std::ceil(10.0 * m) / 10.0;
    ui->plotBPFTemporal->setAxisScale(QwtPlot::yLeft, 0, top, top / 5);
    ui->plotBPFTemporal->replot();

    // The scalp map receives the raw band-1 and band-2 vectors of all channels.
    updateScalpMap(b1, b2);
}

void GUI::on_comboBoxFeatureWindow_currentIndexChanged(QString secPerWindow)
{
    qDebug() << QStringLiteral("Feature Window (Number of secs per window) updated to %1 sec").arg(secPerWindow);
    // Seconds are converted to samples at the pre-filter output rate. Empty or non-numeric text
    // parses as 0 and is ignored.
    const int window = int(secPerWindow.toDouble() * SampleRate);
    if (window <= 0)
        return;
    emit onWindowChanged(window);
    // The spectrogram gets the rate divided by the window length. All three plot buffers are then
    // cleared, so data from the old window length is not mixed with the new.
    _spectrogram->setParameters(_spectrogramPlotData->displayLength(), SampleRate / window);
    _eegPlotData->resetBuffers(0);
    _spectrumPlotData->resetBuffers(0);
    _spectrogramPlotData->resetBuffers(0);
    // Mirroring to the twin sets off the twins' handlers. QComboBox signals only when the index
    // actually changes, so the chain stops once every list agrees.
    ui->comboBoxFeatureWindow_2->setCurrentIndex(ui->comboBoxFeatureWindow->currentIndex());
}

// Only the second list writes back to the first. The third to fifth lists reach the first through
// it.
void GUI::on_comboBoxFeatureWindow_2_currentIndexChanged(int index)
{
    ui->comboBoxFeatureWindow->setCurrentIndex(index);
    ui->comboBoxFeatureWindow_3->setCurrentIndex(index);
    ui->comboBoxFeatureWindow_4->setCurrentIndex(index);
    ui->comboBoxFeatureWindow_5->setCurrentIndex(index);
}

void GUI::on_comboBoxFeatureWindow_3_currentIndexChanged(int index)
{
    ui->comboBoxFeatureWindow_2->setCurrentIndex(index);
    ui->comboBoxFeatureWindow_4->setCurrentIndex(index);
    ui->comboBoxFeatureWindow_5->setCurrentIndex(index);
}

void GUI::on_comboBoxFeatureWindow_4_currentIndexChanged(int index)
{
    ui->comboBoxFeatureWindow_2->setCurrentIndex(index);
    ui->comboBoxFeatureWindow_3->setCurrentIndex(index);
    ui->comboBoxFeatureWindow_5->setCurrentIndex(index);
}

void GUI::on_comboBoxFeatureWindow_5_currentIndexChanged(int index)
{
    ui->comboBoxFeatureWindow_2->setCurrentIndex(index);
    ui->comboBoxFeatureWindow_3->setCurrentIndex(index);
    ui->comboBoxFeatureWindow_4->setCurrentIndex(index);
}

void GUI::on_cbBPF1_currentIndexChanged(int index)
{
    // The combo index is sent plus one, so index 0 goes out as 1. Index 6 is the custom range and
    // shows the cut-off spin boxes.
    qDebug() << QStringLiteral("Changing selected Band1 to index %1").arg(index + 1);
    emit onBand1Idx(index + 1);
    updateFeatureTitles();
    const bool custom = index == 6;
    ui->wdgCustomRange->setVisible(custom);
    ui->wdgCustomRangeScalp->setVisible(custom);
    ui->cbBPF1_2->setCurrentIndex(index);
}

void GUI::on_cbBPF2_currentIndexChanged(int index)
{
    qDebug() << QStringLiteral("Changing selected Band2 to index %1").arg(index);
    // Index 0 appends no divisor in updateFeatureTitles.
    emit onBand2Idx(index);
    updateFeatureTitles();
    ui->cbBPF2_2->setCurrentIndex(index);
    // This runs after updateFeatureTitles, so this plain title replaces the one that call put on
    // the temporal plot. Only a band 2 of index 0 keeps a "uV2" unit.
    ui->plotBPFTemporal->setAxisTitle(QwtPlot::yLeft,
                                      QwtText(index < 1 ? QStringLiteral("uV2") : QString(), QwtText::PlainText));
}

// The twins mirror each other. The no-change rule of setCurrentIndex ends the exchange.
void GUI::on_cbBPF1_2_currentIndexChanged(int index) { ui->cbBPF1->setCurrentIndex(index); }
void GUI::on_cbBPF2_2_currentIndexChanged(int index) { ui->cbBPF2->setCurrentIndex(index); }

void GUI::on_spinB1fc1_valueChanged(double fc1)
{
    // The twin spin box writes back the same value. Since valueChanged fires only on a change,
    // this does not loop.
    ui->spinB1fc1_2->setValue(fc1);
    updateFeatureTitles();
    calculateBPFB1B2();
}

void GUI::on_spinB1fc2_valueChanged(double fc2)
{
    ui->spinB1fc2_2->setValue(fc2);
    updateFeatureTitles();
    calculateBPFB1B2();
}

void GUI::on_spinB1fc1_2_valueChanged(double arg1) { ui->spinB1fc1->setValue(arg1); }
void GUI::on_spinB1fc2_2_valueChanged(double arg1) { ui->spinB1fc2->setValue(arg1); }

void GUI::calculateBPFB1B2()
{
    // Lowering fc1 re-enters this method through on_spinB1fc1_valueChanged. For example, with fc1
    // = 12 and fc2 set to 8, (8, 8) is emitted by the nested call and again here.
    if (ui->spinB1fc2->value() < ui->spinB1fc1->value())
        ui->spinB1fc1->setValue(ui->spinB1fc2->value());
    const double fc1 = ui->spinB1fc1->value();
    const double fc2 = ui->spinB1fc2->value();
    // A cut-off of zero is treated as not yet set, and nothing is emitted.
    if (fc1 == 0 || fc2 == 0)
        return;
    emit setCustomB1fc(fc1, fc2);
    qDebug() << QStringLiteral("Band1 set to (%1 - %2)").arg(fc1).arg(fc2);
}

void GUI::on_comboChanBPF_currentIndexChanged(int index)
{
    // PSDBandPower reads this on its next call.
    _spectrumChannel = index;
    syncChannelCombos(index);
}

void GUI::on_txtTimeBPF_returnPressed()
{
    // When takeTypedEntry refuses the entry, nothing is changed.
    if (!takeTypedEntry(ui->txtTimeBPF))
        return;
    bool ok = false;
    const int value = ui->txtTimeBPF->text().toInt(&ok, 10);
    if (!ok) {
        refuseTimeWindow(ui->txtTimeBPF, SecondsMessage, _bandPowerWindow);
        return;
    }
    // Negative multiples such as -5 pass this check. setBandPowerTimeWindow then raises them to 5.
    if (value == 0 || value % 5 != 0) {
        refuseTimeWindow(ui->txtTimeBPF, MultipleMessage, _bandPowerWindow);
        return;
    }
    // 5 s is the least window these views have, however short the recording.
    if (value > 5 && !fitsRecording(value)) {
        refuseTimeWindow(ui->txtTimeBPF, longerThanRecordingMessage(), _bandPowerWindow);
        return;
    }
    setBandPowerTimeWindow(value);
}

// Losing focus applies the same validation as pressing Return.
void GUI::on_txtTimeBPF_editingFinished() { on_txtTimeBPF_returnPressed(); }

void GUI::setBandPowerTimeWindow(int seconds)
{
    // The value is rounded down to a multiple of 5, with 5 as the floor. For example, 12 becomes
    // 10 and 3 becomes 5.
    int s = 5 * (seconds / 5);
    if (s < 5)
        s = 5;
    ui->txtTimeBPF->setText(QString::number(s));
    _bandPowerWindow = s;
    // Setting the count to zero makes PSDBandPower regrow the history from time 0 with the new
    // length.
    _bandPowerSampleCount = 0;
    // Every channel's history restarts, whatever the channel count was when it grew.
    for (QVector<double> &series : _bandPowerSeries)
        series.clear();
    _bandPowerTimes.clear();
    // The x axis spans the whole window in 1 s steps.
    ui->plotBPFTemporal->setAxisScale(QwtPlot::xBottom, 0, s, 1);
    ui->plotBPFTemporal->replot();
}

void GUI::updateFeatureTitles()
{
    static const char *const first[] = {"Delta", "Theta", "Alpha", "Beta", "Gamma", "SMR"};
    static const char *const second[] = {"", " / Delta", " / Theta", " / Alpha", " / Beta", " / Gamma", " / SMR"};
    QString name;
    const int band1 = ui->cbBPF1->currentIndex();
    // Any index outside 0..6 leaves the band-1 part of the name empty.
    if (band1 >= 0 && band1 <= 5)
        name = QString::fromLatin1(first[band1]);
    else if (band1 == 6)
        name = QStringLiteral("B[") + ui->spinB1fc1->text() + QStringLiteral("-") + ui->spinB1fc2->text()
               + QStringLiteral("]");
    const int band2 = ui->cbBPF2->currentIndex();
    // Index 0 of band 2 means no divisor, which is why second[0] is empty.
    if (band2 >= 1 && band2 <= 6)
        name += QString::fromLatin1(second[band2]);
    name += QStringLiteral(" (uV2)");

    QwtText title(name);
    title.setFont(arialFont(12, 75));
    title.setColor(QColor(255, 255, 255));
    ui->plotBPFTemporal->setAxisTitle(QwtPlot::yLeft, title);
    // A new scale draw is made on each call. Qwt takes ownership of it and deletes the one it
    // replaces.
    auto *names = new ScaleDrawFeatures;
    names->setIsCustom(true);
    names->setCustomBandName(name);
    ui->plotBandPowerFeatureCustom->setAxisScaleDraw(QwtPlot::xBottom, names);
    ui->plotBandPowerFeature->replot();
    ui->plotBandPowerFeatureCustom->replot();
}
