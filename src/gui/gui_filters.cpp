// Visualisation filter panel: cut-off bars, band presets, on/off, default band and the sliding panels.
#include "gui.h"

#include "ui_gui.h"

#include "widgets/plot.h"
#include "widgets/spectrogram.h"

#include <QDebug>
#include <QTimer>

#include <cmath>

namespace
{
// Heights of the filter panel when fully open and fully closed. The slide moves its top edge by
// SlideStep pixels every SlideIntervalMs, so the 60 pixels between the two heights take 12 steps,
// about 600 ms.
constexpr int ExpandedHeight = 101;
constexpr int CollapsedHeight = 41;
constexpr int SlideStep = 5;
constexpr int SlideIntervalMs = 50;

// Grey marks a band button that is not lit and an OFF switch; dark marks the lit band and an ON
// switch.
const QString GreyButton = QStringLiteral("background: rgb(140,140,140);");
const QString DarkButton = QStringLiteral("background: rgb(70,70,70);");

QString hertz(double value)
{
    return QString::asprintf("%.1f Hz", value);
}

// A frequency in Hz as a position of a cut-off bar (0.5 Hz per step, truncated).
int barPosition(double frequency)
{
    // Example: 4.25 Hz gives trunc(8.5) = 8, which the handlers read back as 8 * 0.5 = 4.0 Hz; -1
    // Hz gives -2.
    return int(std::trunc(2.0 * frequency));
}

QString fadeStyle(int alpha)
{
    // Only the alpha changes and the colour keeps the grey of GreyButton, so alpha 0 leaves the
    // panel clear and 255 leaves it fully grey.
    return QStringLiteral("background: rgba(140,140,140,") + QString::number(alpha) + QStringLiteral(")");
}

int clampAlpha(double value)
{
    // Truncates toward zero, then clamps into the 0..255 range an rgba alpha takes: 280.5 becomes
    // 255 and -42.5 becomes 0.
    const int a = int(std::trunc(value));
    return a < 0 ? 0 : (a > 255 ? 255 : a);
}

void growBottom(QWidget *w, int pixels)
{
    // Only the bottom edge moves and the top stays put: a positive count makes the widget taller,
    // a negative one shorter.
    QRect g = w->geometry();
    g.setBottom(g.bottom() + pixels);
    w->setGeometry(g);
}

void moveDown(QWidget *w, int pixels)
{
    // Shifts the whole widget without resizing it; a negative count moves it up.
    w->move(w->x(), w->y() + pixels);
}

void shiftEdges(QWidget *w, int top, int bottom)
{
    // Moves the two edges independently; with (2, 4) the widget moves down 2 pixels and grows by
    // 2.
    QRect g = w->geometry();
    g.setTop(g.top() + top);
    g.setBottom(g.bottom() + bottom);
    w->setGeometry(g);
}
} // namespace

// Lower bar, upper bar, lower bar again: the second lower setting applies a value
// that the 3 Hz rule refused while the old upper cut-off was still in place.
static void applyPreset(Ui_GUI *ui, int lowerBar, int upperBar)
{
    ui->LowerFrecScrollBar->setValue(lowerBar);
    ui->UpperFrecScrollBar->setValue(upperBar);
    ui->LowerFrecScrollBar->setValue(lowerBar);
}

// Empties the time plot, both channel plots and the spectrogram raster.
static void resetDisplays(Plot *eeg, Plot *spectrum, Plot *spectrogramPlot, Spectrogram *spectrogram)
{
    eeg->resetBuffers(0);
    spectrum->resetBuffers(0);
    spectrogramPlot->resetBuffers(0);
    spectrogram->resetSpectrogram(spectrogramPlot->displayLength());
}

void GUI::updateFilterButtons(double fc1, double fc2)
{
    // Each row pairs a band's button on one copy of the panel with its twin on the other, in the
    // order the band checks below number them; the last row is the default band.
    QWidget *buttons[6][2] = {{ui->btnDelta, ui->btnDelta_3},   {ui->btnTheta, ui->btnTheta_2},
                              {ui->btnAlpha, ui->btnAlpha_2},   {ui->btnBeta, ui->btnBeta_2},
                              {ui->btnGamma, ui->btnGamma_2},   {ui->btnDefault, ui->btnDefault_2}};
    for (auto &pair : buttons) {
        pair[0]->setStyleSheet(GreyButton);
        pair[1]->setStyleSheet(GreyButton);
    }
    // The first match wins. For 4 to 8 Hz the delta check fails on 8 > 4.5 and theta is lit, even
    // when that band is also the default. If nothing matches, -1 leaves every button grey.
    int lit = -1;
    if (fc1 >= 0 && fc2 <= 4.5)
        lit = 0;
    else if (fc1 >= 4 && fc2 <= 8)
        lit = 1;
    else if (fc1 >= 7 && fc2 <= 13)
        lit = 2;
    else if (fc1 >= 13 && fc2 <= 25)
        lit = 3;
    else if (fc1 >= 25 && fc2 <= 50)
        lit = 4;
    else if (fc1 == _defaultFilterLow && fc2 == _defaultFilterHigh)
        lit = 5;
    if (lit >= 0) {
        buttons[lit][0]->setStyleSheet(DarkButton);
        buttons[lit][1]->setStyleSheet(DarkButton);
    }
}

void GUI::on_UpperFrecScrollBar_valueChanged(int value)
{
    // While an upper bar is dragged only the bar moves; its release applies the value.
    if (ui->UpperFrecScrollBar->isSliderDown() || ui->UpperFrecScrollBar_2->isSliderDown())
        return;
    qDebug() << "GUI::on_UpperFrecScrollBar_valueChanged" << value;
    // Setting the twin to the value it already shows emits nothing, so the two bars' handlers do
    // not bounce between each other.
    ui->UpperFrecScrollBar_2->setValue(value);
    // Bar positions count half hertz, and the cut-offs must stay at least 3 Hz apart.
    const double lower = ui->LowerFrecScrollBar->value() * 0.5;
    double upper = value * 0.5;
    // Example: the lower bar is at 20 (10 Hz) and the upper is moved to 22 (11 Hz). Since 13 > 11,
    // the upper bar is pushed to 26 (13 Hz).
    if (lower + 3 > upper) {
        upper = lower + 3;
        ui->UpperFrecScrollBar->setValue(barPosition(upper));
        // The bar keeps a value inside its range; carry on with what it shows.
        upper = ui->UpperFrecScrollBar->value() * 0.5;
    }
    ui->UpperFrecLabel->setText(hertz(upper));
    ui->UpperFrecLabel_3->setText(hertz(upper));
    emit FilterFreq_changed(lower, upper);
    updateFilterButtons(lower, upper);
    // The enabled state of the ON lamp is the on/off flag of the visualisation filter. Only while
    // it is on are the plots emptied and the display band recomputed.
    if (ui->ledOnEnableFilters->isEnabled()) {
        resetDisplays(_eegPlotData, _spectrumPlotData, _spectrogramPlotData, _spectrogram);
        updateVisualizationFilter();
    }
    // The offline upper spin box follows the upper bar in hertz.
    ui->spinOfflineUp->setValue(ui->UpperFrecScrollBar->value() * 0.5);
}

void GUI::on_LowerFrecScrollBar_valueChanged(int value)
{
    // Unlike the upper handler, this one also runs while its bar is being dragged.
    ui->LowerFrecScrollBar_2->setValue(value);
    double lower = value * 0.5;
    const double upper = ui->UpperFrecScrollBar->value() * 0.5;
    // Example: the upper cut-off is 8 Hz and the lower bar is moved to 12 (6 Hz). Since 9 > 8, the
    // lower cut-off becomes 5 Hz and the bar goes to 10.
    if (lower + 3 > upper) {
        lower = upper - 3;
        ui->LowerFrecScrollBar->setValue(barPosition(lower));
        // A negative cut-off is held at the bar's minimum.
        lower = ui->LowerFrecScrollBar->value() * 0.5;
    }
    ui->LowerFrecLabel->setText(hertz(lower));
    ui->LowerFrecLabel_2->setText(hertz(lower));
    emit FilterFreq_changed(lower, upper);
    updateFilterButtons(lower, upper);
    if (ui->ledOnEnableFilters->isEnabled()) {
        resetDisplays(_eegPlotData, _spectrumPlotData, _spectrogramPlotData, _spectrogram);
        updateVisualizationFilter();
    }
    // The offline lower spin box follows the lower bar in hertz.
    ui->spinOfflineBottom->setValue(ui->LowerFrecScrollBar->value() * 0.5);
}

// Releasing either upper bar applies the value that the drag held back; releasing a lower bar
// re-applies its current value.
void GUI::on_UpperFrecScrollBar_sliderReleased() { on_UpperFrecScrollBar_valueChanged(ui->UpperFrecScrollBar->value()); }
void GUI::on_UpperFrecScrollBar_2_sliderReleased() { on_UpperFrecScrollBar_valueChanged(ui->UpperFrecScrollBar->value()); }
void GUI::on_LowerFrecScrollBar_sliderReleased() { on_LowerFrecScrollBar_valueChanged(ui->LowerFrecScrollBar->value()); }
void GUI::on_LowerFrecScrollBar_2_sliderReleased() { on_LowerFrecScrollBar_valueChanged(ui->LowerFrecScrollBar->value()); }
// Moving a twin bar only moves the main bar; that bar's handler does the rest.
void GUI::on_UpperFrecScrollBar_2_valueChanged(int value) { ui->UpperFrecScrollBar->setValue(value); }
void GUI::on_LowerFrecScrollBar_2_valueChanged(int value) { ui->LowerFrecScrollBar->setValue(value); }

// Bar pairs in half hertz: delta 0–4 Hz, theta 4–8, alpha 8–13, beta 13–25, gamma 26–50.
void GUI::on_btnDelta_clicked() { applyPreset(ui, 0, 8); }
void GUI::on_btnDelta_3_clicked() { on_btnDelta_clicked(); }
void GUI::on_btnTheta_clicked() { applyPreset(ui, 8, 16); }
void GUI::on_btnTheta_2_clicked() { on_btnTheta_clicked(); }
void GUI::on_btnAlpha_clicked() { applyPreset(ui, 16, 26); }
void GUI::on_btnAlpha_2_clicked() { on_btnAlpha_clicked(); }
void GUI::on_btnBeta_clicked() { applyPreset(ui, 26, 50); }
void GUI::on_btnBeta_2_clicked() { on_btnBeta_clicked(); }
void GUI::on_btnGamma_clicked() { applyPreset(ui, 52, 100); }
void GUI::on_btnGamma_2_clicked() { on_btnGamma_clicked(); }
// The default band is kept in hertz and truncated here to half-hertz bar steps.
void GUI::on_btnDefault_clicked() { applyPreset(ui, barPosition(_defaultFilterLow), barPosition(_defaultFilterHigh)); }
void GUI::on_btnDefault_2_clicked() { on_btnDefault_clicked(); }

void GUI::on_btnFilterEnable_clicked()
{
    // Filtering is refused on the EEG ANALYSIS page when its monitoring tab shows page 2 or 3. The
    // page is matched by its tab's title text.
    const int monitoringPage = ui->tabMonitoring->currentIndex();
    if (ui->tabWidget->tabText(ui->tabWidget->currentIndex()) == QLatin1String("EEG ANALYSIS")
        && (monitoringPage == 2 || monitoringPage == 3)) {
        emit newMessage(5, QStringLiteral("Filters are not available when visualizing the features or the scalp map."));
        return;
    }
    // Toggles the filter; the lamp's enabled state says whether it is on now.
    if (!ui->ledOnEnableFilters->isEnabled()) {
        qDebug() << "Enable Vis Filters";
        updateVisFiltersE(true);
    } else {
        qDebug() << "Disable Vis Filters";
        updateVisFiltersE(false);
    }
    // Runs in both directions, because even with the filter off the display band is limited to
    // what the time plot can show.
    updateVisualizationFilter();
    refreshTimeWindow();
}

void GUI::on_btnFilterEnable_2_clicked() { on_btnFilterEnable_clicked(); }

void GUI::on_btnDelta_2_clicked()
{
    // Only a panel resting at one of its two heights reacts; a click mid-slide, at any other
    // height, does nothing.
    const int h = ui->wdgVisFilters->height();
    if (h == ExpandedHeight) {
        // The band in use is written to both info labels as the panel starts closing; opening
        // clears them.
        if (ui->ledOnEnableFilters->isEnabled()) {
            const QString info = QString::asprintf("Filtering between %.1f Hz. and %.1f Hz.",
                                                   ui->LowerFrecScrollBar->value() * 0.5,
                                                   ui->UpperFrecScrollBar->value() * 0.5);
            ui->lblFiltersInfo->setText(info);
            ui->lblFiltersInfo_2->setText(info);
            qDebug() << ui->lblFiltersInfo->text() << ui->lblFiltersInfo_2->text();
        }
        moveVisualizationFiltersTabDownwards();
    } else if (h == CollapsedHeight) {
        ui->lblFiltersInfo->setText(QString());
        ui->lblFiltersInfo_2->setText(QString());
        moveVisualizationFiltersTabUpwards();
    }
}

void GUI::on_btnDelta_4_clicked() { on_btnDelta_2_clicked(); }

void GUI::moveVisualizationFiltersTabDownwards()
{
    // Each call moves one step and schedules the next. The chain ends once the height is
    // CollapsedHeight or less, and there the band buttons are hidden.
    const int h = ui->wdgVisFilters->height();
    if (h <= CollapsedHeight) {
        for (QWidget *w : {static_cast<QWidget *>(ui->btnDelta), static_cast<QWidget *>(ui->btnDelta_3),
                           static_cast<QWidget *>(ui->btnTheta), static_cast<QWidget *>(ui->btnTheta_2),
                           static_cast<QWidget *>(ui->btnAlpha), static_cast<QWidget *>(ui->btnAlpha_2)})
            w->hide();
        return;
    }
    QRect g = ui->wdgVisFilters->geometry();
    // Moving the top edge down by SlideStep shrinks the panel by 5 pixels; both copies of the
    // panel get the same box.
    g.setTop(g.top() + SlideStep);
    ui->wdgVisFilters->setGeometry(g);
    ui->wdgVisFilters_2->setGeometry(g);

    // The background fades with the height: 101 gives 212, and 51 or less gives 0. The separator
    // lines stay clear until alpha passes 160.
    const int alpha = clampAlpha((h - 51) / 60.0 * 255);
    const QString style = fadeStyle(alpha);
    ui->wdgVisualizationFilters->setStyleSheet(style);
    ui->wdgVisualizationFilters_2->setStyleSheet(style);
    qDebug() << "backgroundColor" << style << h;
    const QString lineStyle = fadeStyle(std::max(0, alpha - 160));
    ui->line_12->setStyleSheet(lineStyle);
    ui->line->setStyleSheet(lineStyle);

    // On each step the plots grow by the 5 pixels the panel gave up, and the widgets listed next
    // move down by the same amount.
    for (QWidget *w : {static_cast<QWidget *>(ui->plotEEG), static_cast<QWidget *>(ui->tabMonitoring_2),
                       static_cast<QWidget *>(ui->tabMonitoring), static_cast<QWidget *>(ui->plotSpectrum),
                       static_cast<QWidget *>(ui->plotSpectrogram)})
        growBottom(w, SlideStep);
    for (QWidget *w : {static_cast<QWidget *>(ui->plotAdditionalChannel),
                       static_cast<QWidget *>(ui->wdgEnableAdditionalChannels),
                       static_cast<QWidget *>(ui->widgetSPSignal), static_cast<QWidget *>(ui->widgetSpecSignal),
                       static_cast<QWidget *>(ui->uVChSP_2)})
        moveDown(w, SlideStep);
    // These band plots take smaller shares: one grows by 2 pixels, the other two move down 2 and
    // grow by 2.
    growBottom(ui->plotBPFTemporal, 2);
    shiftEdges(ui->plotBandPowerFeature, 2, 4);
    shiftEdges(ui->plotBandPowerFeatureCustom, 2, 4);

    // Re-entered through the named slot after SlideIntervalMs; the height check at the top ends
    // the chain.
    QTimer::singleShot(SlideIntervalMs, this, SLOT(moveVisualizationFiltersTabDownwards()));
}

void GUI::moveVisualizationFiltersTabUpwards()
{
    const int h = ui->wdgVisFilters->height();
    // Stops once the height reaches 101 or more; the band buttons are shown again on the first
    // step.
    if (h - 1 > 99)
        return;
    if (!ui->btnDelta->isVisible()) {
        for (QWidget *w : {static_cast<QWidget *>(ui->btnDelta), static_cast<QWidget *>(ui->btnDelta_3),
                           static_cast<QWidget *>(ui->btnTheta), static_cast<QWidget *>(ui->btnTheta_2),
                           static_cast<QWidget *>(ui->btnAlpha), static_cast<QWidget *>(ui->btnAlpha_2)})
            w->show();
    }
    QRect g = ui->wdgVisFilters->geometry();
    g.setTop(g.top() - SlideStep);
    ui->wdgVisFilters->setGeometry(g);
    ui->wdgVisFilters_2->setGeometry(g);

    // Fades the other way on a different scale: 41 gives 80, and 96 gives 280.5, which is clamped
    // to 255.
    const int alpha = clampAlpha((h - 19) / 70.0 * 255);
    const QString style = fadeStyle(alpha);
    ui->wdgVisualizationFilters->setStyleSheet(style);
    ui->wdgVisualizationFilters_2->setStyleSheet(style);
    qDebug() << "backgroundColor" << style << h;
    const QString lineStyle = fadeStyle(std::max(0, alpha - 160));
    ui->line_12->setStyleSheet(lineStyle);
    ui->line->setStyleSheet(lineStyle);

    // Every offset exactly reverses the downward step, so a full close followed by a full open
    // returns each widget to where it was.
    for (QWidget *w : {static_cast<QWidget *>(ui->plotEEG), static_cast<QWidget *>(ui->tabMonitoring_2),
                       static_cast<QWidget *>(ui->tabMonitoring), static_cast<QWidget *>(ui->plotSpectrum),
                       static_cast<QWidget *>(ui->plotSpectrogram)})
        growBottom(w, -SlideStep);
    for (QWidget *w : {static_cast<QWidget *>(ui->plotAdditionalChannel),
                       static_cast<QWidget *>(ui->wdgEnableAdditionalChannels),
                       static_cast<QWidget *>(ui->widgetSPSignal), static_cast<QWidget *>(ui->widgetSpecSignal),
                       static_cast<QWidget *>(ui->uVChSP_2)})
        moveDown(w, -SlideStep);
    growBottom(ui->plotBPFTemporal, -2);
    shiftEdges(ui->plotBandPowerFeature, -2, -4);
    shiftEdges(ui->plotBandPowerFeatureCustom, -2, -4);

    QTimer::singleShot(SlideIntervalMs, this, SLOT(moveVisualizationFiltersTabUpwards()));
}

void GUI::on_doubleSpinBoxDefFilterLow_valueChanged(double arg1)
{
    // The value is announced first, then stored, then the default band is applied to the bars at
    // once.
    emit spinBoxDefFilterLow_valueChanged(arg1);
    _defaultFilterLow = arg1;
    on_btnDefault_clicked();
}

void GUI::on_doubleSpinBoxDefFilterUp_valueChanged(double arg1)
{
    emit spinBoxDefFilterUp_valueChanged(arg1);
    _defaultFilterHigh = arg1;
    on_btnDefault_clicked();
}

void GUI::on_noiseFilterSlider_valueChanged(int value) { emit noiseFilterSlider_valueChanged(value); }

void GUI::setVisFilterFc1(double fc1)
{
    const QString text = hertz(fc1);
    // Setting the bar can run its handler, which may clamp the bar; the label is written
    // afterwards with the requested value to one decimal.
    ui->LowerFrecScrollBar->setValue(barPosition(fc1));
    ui->LowerFrecLabel->setText(text);
}

void GUI::setVisFilterFc2(double fc2)
{
    const QString text = hertz(fc2);
    ui->UpperFrecScrollBar->setValue(barPosition(fc2));
    ui->UpperFrecLabel->setText(text);
}

void GUI::updateVisFiltersE(bool enable)
{
    qDebug() << "GUI::updateVisFiltersE";
    if (enable) {
        // Both lamps and both switches change together so the twin panels agree.
        ui->ledOnEnableFilters->setEnabled(true);
        ui->ledOnEnableFilters_2->setEnabled(true);
        for (QPushButton *b : {ui->btnFilterEnable, ui->btnFilterEnable_2}) {
            b->setStyleSheet(DarkButton);
            b->setText(QStringLiteral("ON"));
        }
        // Turning the filter on publishes the bars' band both as the display band and as the
        // filter band, then empties the plots.
        const double lower = ui->LowerFrecScrollBar->value() * 0.5;
        const double upper = ui->UpperFrecScrollBar->value() * 0.5;
        ui->spinOfflineUp->setValue(upper);
        ui->spinOfflineBottom->setValue(lower);
        emit FilterVisFreq_changed(lower, upper);
        emit FilterFreq_changed(lower, upper);
        emit visualizationFiltersEnable(true);
        resetDisplays(_eegPlotData, _spectrumPlotData, _spectrogramPlotData, _spectrogram);
    } else {
        ui->ledOnEnableFilters->setEnabled(false);
        ui->ledOnEnableFilters_2->setEnabled(false);
        for (QPushButton *b : {ui->btnFilterEnable, ui->btnFilterEnable_2}) {
            b->setStyleSheet(GreyButton);
            b->setText(QStringLiteral("OFF"));
        }
        emit visualizationFiltersEnable(false);
        resetDisplays(_eegPlotData, _spectrumPlotData, _spectrogramPlotData, _spectrogram);
        // When the filter is off, the offline spin boxes show 0 to 50 Hz.
        ui->spinOfflineUp->setValue(50);
        ui->spinOfflineBottom->setValue(0);
    }
}

void GUI::setDefaultFilter(double lower, double upper)
{
    // Each member is stored before the other spin box changes. That way, a spin-box handler run by
    // setValue applies a default built from both new edges. The closing call applies the default
    // even if neither spin box changed.
    _defaultFilterLow = lower;
    ui->doubleSpinBoxDefFilterUp->setValue(upper);
    _defaultFilterHigh = upper;
    ui->doubleSpinBoxDefFilterLow->setValue(lower);
    on_btnDefault_clicked();
}

void GUI::setInvertPolarity(bool invert)
{
    // invert maps to slider position 0, otherwise to 1; the same value is emitted.
    const int value = invert ? 0 : 1;
    ui->invertPolaritySlider->setValue(value);
    emit invertPolaritySliderChanged(value);
}

void GUI::setNoiseFilter(int value) { ui->noiseFilterSlider->setValue(value); }
void GUI::setNoiseFilterRecording(bool) {}
void GUI::setMarkersOnTCP(bool) {}
void GUI::setTimestampsOnTCP(bool) {}

void GUI::updateVisualizationFilter()
{
    qDebug() << "GUI::updateVisualizationFilter()";
    // The highest frequency the time plot can show with its width and time span.
    const double limit = _displayDuration > 0 ? _eegPlotWidth / (2.0 * _displayDuration) : 200.0;
    // With the filter off the band starts as 0 to 200 Hz, so only the display limit narrows it.
    double hi = 200.0;
    double lo = 0.0;
    if (ui->ledOnEnableFilters->isEnabled()) {
        hi = ui->UpperFrecScrollBar->value() * 0.5;
        lo = ui->LowerFrecScrollBar->value() * 0.5;
    }
    if (hi > limit)
        hi = limit;
    // Keeps the 3 Hz width under a lowered top. With hi capped at 2 Hz, lo becomes -1 and is then
    // raised to 0.
    if (lo + 3 > hi)
        lo = hi - 3;
    // A negative lower edge would ask for a band-pass below 0 Hz.
    if (lo < 0)
        lo = 0;
    emit FilterVisFreq_changed(lo, hi);
    refreshTimeWindow();
}
