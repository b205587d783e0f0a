// Time plot and auxiliary plot: samples into the plot buffers, curves, marker bars and the auxiliary switches.
#include "gui.h"

#include "ui_gui.h"

#include "guilayout.h"
#include "processing/prefilter.h"
#include "timeplotmath.h"
#include "widgets/plot.h"

#include <QDebug>
#include <QLabel>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_text.h>

#include <cmath>

namespace
{
const int AuxiliaryPlotHeight = 111;
const char *const MarkerLabelStyle = "background: transparent;\nfont: bold 12pt 'Arial';\ncolor: rgb(255, 255, 255);";

void setEmpty(QwtPlotCurve *curve)
{
    if (curve)
        curve->setSamples(QVector<QPointF>());
}
} // namespace

void GUI::initializeEEGGraphs(int time)
{
    updateEEGTimeScale(time);
}

void GUI::updateMicroVolts(int index, int microVolts)
{
    QLabel *label = nullptr;
    switch (index) {
    case 0:
        label = ui->uVMonitoring;
        break;
    case 1:
        label = ui->uVChSP;
        break;
    case 2:
        label = ui->uVChSpectrum;
        break;
    default:
        return;
    }
    label->setText(QString::number(microVolts));
}

void GUI::newAccelerometerData(ChannelData data)
{
    _additionalPlotData->setSyncTime(-1);
    _additionalPlotData->addValueAccelerometer(data, 1);
}

void GUI::newAdditionalData(ChannelData data)
{
    _additionalPlotData->setSyncTime(-1);
    _additionalPlotData->addValueAdditional(data);
}

void GUI::newMultipleAccelerometerData(QVector<ChannelData> data)
{
    for (const ChannelData &sample : qAsConst(data))
        newAccelerometerData(sample);
    _additionalPlotData->replotAccelerometer();
}

void GUI::newMultipleAdditionalData(QVector<ChannelData> data)
{
    for (const ChannelData &sample : qAsConst(data))
        newAdditionalData(sample);
    _additionalPlotData->replotAdditional();
}

void GUI::onNewData(ChannelData data)
{
    const int channel = ui->comboChanSP->currentIndex();
    if (_displayRunOut > 0.0)
        endDisplayRunOut();
    // Each sample here stands for the source's samples that the pre-filter took in for it.
    if (_samplingRate > 0)
        _plotClock += double(_samplingRate) / PreFilter::OutputRate;
    if (channel == -1)
        qDebug() << "ERROR ui->comboChanSP->currentIndex() = -1";
    addToPlots(data, channel);
}

void GUI::addToPlots(const ChannelData &sample, int channel)
{
    _eegPlotData->addValue(sample);
    if (channel < 0)
        return;
    _spectrumPlotData->addValueSpectrumChan(sample, channel);
    _spectrogramPlotData->addValueSpectrogramChan(sample, channel);
}

void GUI::onMultipleNewData(QVector<ChannelData> data, int)
{
    for (const ChannelData &sample : qAsConst(data))
        onNewData(sample);
}

void GUI::onNewAdditionalData(ChannelData) {}

void GUI::plotReady(QVector<double> eegBuffer, QVector<double> eegTime, int index, int samples, int graph)
{
    QwtPlotCurve *curve = nullptr;
    if (graph == 0 && index >= 0 && index < 32)
        curve = _eegCurves[index];
    else if (graph == 1)
        curve = _spectrumChCurve;
    else if (graph == 2)
        curve = _spectrogramChCurve;
    if (!curve)
        return;
    const int count = qBound(0, samples, qMin(eegBuffer.size(), eegTime.size()));
    curve->setSamples(eegTime.constData(), eegBuffer.constData(), count);
}

void GUI::plotAdditionalReady(QVector<double> eegBuffer, QVector<double> eegTime, int index, int samples)
{
    if (index < 0 || index >= 4)
        return;
    const int count = qBound(0, samples, qMin(eegBuffer.size(), eegTime.size()));
    _additionalCurves[index]->setSamples(eegTime.constData(), eegBuffer.constData(), count);
}

void GUI::rePlotEEG(double)
{
    if (!_markerTimes.isEmpty())
        drawPlotMarkers();
    ui->plotEEG->replot();
}

void GUI::rePlotAdditional(int, double)
{
    ui->plotAdditionalChannel->replot();
}

void GUI::setColor(int index, QColor color)
{
    if (index < 0 || index >= 32)
        return;
    _eegCurves[index]->setPen(QPen(QBrush(color), 0.75, Qt::SolidLine));
}

void GUI::resizePlotEEG(int heightChange)
{
    QWidget *plot = ui->plotEEG;
    plot->setGeometry(plot->x(), plot->y(), plot->width(), plot->height() + heightChange);
}

// Shows (on) or hides auxiliary curve `index` unless it already is in that state.
void GUI::enableAdditionalCurve(int index, bool on)
{
    if (_additionalPlotData->isChannelEnabled(index) != on)
        channelAddRemoveAdditional(index);
}

void GUI::on_additionalChannelSlider_valueChanged(int value)
{
    const int a = ui->additionalChannelSlider->value();
    const int c = ui->accelerometerSlider->value();
    const QwtText ecg = [this] {
        QwtText t(QStringLiteral("ECG"));
        t.setFont(arialFont(12, 75));
        return t;
    }();
    auto showAdditionalButton = [this] {
        enableAdditionalCurve(0, true);
        ui->LedCHADD->setStyleSheet(QStringLiteral("background: rgb(92,200,159)"));
        ui->btnChanADD->show();
        ui->LedCHADD->show();
    };
    if (a == 0 && c == 1) {
        ui->plotAdditionalChannel->show();
        resizePlotEEG(-AuxiliaryPlotHeight);
        ui->plotEEG->setAxisTitle(QwtPlot::xBottom, QwtText());
        ui->wdgEnableAdditionalChannels->show();
        for (int i = 1; i <= 3; ++i)
            enableAdditionalCurve(i, false);
        for (QWidget *w : {static_cast<QWidget *>(ui->btnChanACCX), static_cast<QWidget *>(ui->btnChanACCY),
                           static_cast<QWidget *>(ui->btnChanACCZ), static_cast<QWidget *>(ui->LedCHACCX),
                           static_cast<QWidget *>(ui->LedCHACCY), static_cast<QWidget *>(ui->LedCHACCZ)})
            w->hide();
        ui->plotAdditionalChannel->setAxisTitle(QwtPlot::yLeft, ecg);
        showAdditionalButton();
    } else if (a == 0 && c == 0) {
        QwtText both(QStringLiteral("GSR&ACC"));
        both.setFont(arialFont(7, 75));
        ui->plotAdditionalChannel->setAxisTitle(QwtPlot::yLeft, both);
        showAdditionalButton();
    } else if (a == 1 && c == 1) {
        ui->plotAdditionalChannel->hide();
        resizePlotEEG(AuxiliaryPlotHeight);
        QwtText time(QStringLiteral("Time (Seconds)"));
        time.setFont(arialFont(12, 75));
        ui->plotEEG->setAxisTitle(QwtPlot::xBottom, time);
        ui->wdgEnableAdditionalChannels->hide();
    } else if (a == 1 && c == 0) {
        enableAdditionalCurve(0, false);
        ui->btnChanADD->hide();
        ui->LedCHADD->hide();
        QwtText acc(QStringLiteral("ACC"));
        acc.setFont(arialFont(12, 75));
        ui->plotAdditionalChannel->setAxisTitle(QwtPlot::yLeft, acc);
    }
    _additionalPlotData->resetBuffers(0);
    setEmpty(_additionalCurves[0]);
    ui->plotAdditionalChannel->replot();
    emit additionalChannelSlider_valueChanged(value);
}

void GUI::on_accelerometerSlider_valueChanged(int value)
{
    const int a = ui->additionalChannelSlider->value();
    const int c = ui->accelerometerSlider->value();
    auto showAccelerometer = [this] {
        QwtText both(QStringLiteral("GSR&ACC"));
        both.setFont(arialFont(7, 75));
        ui->plotAdditionalChannel->setAxisTitle(QwtPlot::yLeft, both);
        for (int i = 1; i <= 3; ++i)
            enableAdditionalCurve(i, true);
        for (QLabel *led : {ui->LedCHACCX, ui->LedCHACCY, ui->LedCHACCZ})
            led->setStyleSheet(QStringLiteral("background: rgb(240,170,0)"));
        for (QWidget *w : {static_cast<QWidget *>(ui->btnChanACCX), static_cast<QWidget *>(ui->btnChanACCY),
                           static_cast<QWidget *>(ui->btnChanACCZ), static_cast<QWidget *>(ui->LedCHACCX),
                           static_cast<QWidget *>(ui->LedCHACCY), static_cast<QWidget *>(ui->LedCHACCZ)})
            w->show();
    };
    if (c == 0 && a == 1) {
        ui->plotAdditionalChannel->show();
        resizePlotEEG(-AuxiliaryPlotHeight);
        ui->plotEEG->setAxisTitle(QwtPlot::xBottom, QwtText());
        ui->wdgEnableAdditionalChannels->show();
        QwtText acc(QStringLiteral("ACC"));
        acc.setFont(arialFont(12, 75));
        ui->plotAdditionalChannel->setAxisTitle(QwtPlot::yLeft, acc);
        enableAdditionalCurve(0, false);
        ui->btnChanADD->hide();
        ui->LedCHADD->hide();
        showAccelerometer();
        // The title of the single accelerometer view stays "ACC".
        ui->plotAdditionalChannel->setAxisTitle(QwtPlot::yLeft, acc);
    } else if (c == 0 && a == 0) {
        showAccelerometer();
    } else if (c == 1 && a == 1) {
        ui->plotAdditionalChannel->hide();
        resizePlotEEG(AuxiliaryPlotHeight);
        QwtText time(QStringLiteral("Time (Seconds)"));
        time.setFont(arialFont(12, 75));
        ui->plotEEG->setAxisTitle(QwtPlot::xBottom, time);
        ui->wdgEnableAdditionalChannels->hide();
    } else if (c == 1 && a == 0) {
        for (int i = 1; i <= 3; ++i)
            enableAdditionalCurve(i, false);
        for (QWidget *w : {static_cast<QWidget *>(ui->btnChanACCX), static_cast<QWidget *>(ui->btnChanACCY),
                           static_cast<QWidget *>(ui->btnChanACCZ), static_cast<QWidget *>(ui->LedCHACCX),
                           static_cast<QWidget *>(ui->LedCHACCY), static_cast<QWidget *>(ui->LedCHACCZ)})
            w->hide();
        QwtText ecg(QStringLiteral("ECG"));
        ecg.setFont(arialFont(12, 75));
        ui->plotAdditionalChannel->setAxisTitle(QwtPlot::yLeft, ecg);
    }
    _additionalPlotData->resetBuffers(0);
    for (int i = 1; i <= 3; ++i)
        setEmpty(_additionalCurves[i]);
    ui->plotAdditionalChannel->replot();
    emit accelerometerSlider_valueChanged(value);
}

void GUI::on_recordAdditionalChannelSlider_valueChanged(int value)
{
    emit recordAdditionalChannelSlider_valueChanged(value);
}

void GUI::on_lblMACAdditional_textChanged() {}

void GUI::on_recordAccelerometerSlider_valueChanged(int value)
{
    emit recordAccelerometerSlider_valueChanged(value);
}

void GUI::setAdditionalChannel(bool on)
{
    ui->plotAdditionalChannel->hide();
    resizePlotEEG(AuxiliaryPlotHeight);
    QwtText time(QStringLiteral("Time (Seconds)"));
    time.setFont(arialFont(12, 75));
    ui->plotEEG->setAxisTitle(QwtPlot::xBottom, time);
    ui->wdgEnableAdditionalChannels->hide();
    if (on) {
        ui->additionalChannelSlider->setValue(0);
        _additionalChannelEnabled = true;
    } else {
        ui->additionalChannelSlider->setValue(1);
    }
}

void GUI::setAccelerometer(bool on)
{
    qDebug() << "GUI::setAccelerometer" << (on ? "true" : "false");
    ui->accelerometerSlider->setValue(on ? 0 : 1);
}

void GUI::hideAdditionalChannelSettings()
{
    ui->widgetAdditionalChannel->hide();
}

void GUI::hideAccelerometerSettings()
{
    ui->widgetAccelerometer->hide();
}

void GUI::hideNotchFilterSettings()
{
    ui->widgetNotchFilter->hide();
}

QString GUI::getMACAdditionalChannel()
{
    return QStringLiteral("VeyraOffline");
}

double GUI::plotWindowEnd() const
{
    if (_samplingRate <= 0)
        return 0.0;
    // Run out at the recording's end, the plots reach the last sample read.
    return _plotClock / _samplingRate - std::max(0.0, _displayDelay - _displayRunOut);
}

void GUI::showDisplayTail(QVector<ChannelData> tail)
{
    if (tail.isEmpty() || !recordingLoaded())
        return;
    const int channel = ui->comboChanSP->currentIndex();
    for (const ChannelData &sample : qAsConst(tail)) {
        // Each sample given out brings the plots one sample of theirs nearer the end
        // (a replot on the way draws the bars where the traces stand then).
        _displayRunOut += 1.0 / PreFilter::OutputRate;
        addToPlots(sample, channel);
    }
    // The accelerometer, drawn ahead of the filtered EEG by the filters' delay, has
    // reached the end already: its newest point now ends the window as well.
    _additionalPlotData->setCaughtUp(true);
    _additionalPlotData->replotAccelerometer();
    ui->plotAdditionalChannel->replot();
    publishTimePlots();
}

void GUI::endDisplayRunOut()
{
    _displayRunOut = 0.0;
    _additionalPlotData->setCaughtUp(false);
}

void GUI::setDisplayDelay(double seconds)
{
    _displayDelay = std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
    // The accelerometer and the additional channel come straight from the reader: they
    // are ahead of the filtered EEG by the filters' delay, and drawn on its clock.
    _additionalPlotData->setLatency(-_displayDelay);
}

void GUI::drawPlotMarkers()
{
    _markerDisplayX.clear();
    _markerDisplayY.clear();
    // The labels of the previous redraw are reused for this one (a label with its
    // style sheet is costly to make twenty times a second); those left over go.
    QVector<QLabel *> spare = _markerLabels;
    _markerLabels.clear();

    // The box may hold a refused entry: the scale in use counts then.
    const int w = shownSeconds();
    // The window ends at the time its newest sample was taken: the bars stand on the
    // clock of the traces, whatever the reader has read beyond them.
    const double p = plotWindowEnd();
    // A marker is met as its sample is read, before the sample reaches the plots; it
    // is dropped for good only when it lies more than a second past what was read.
    double read = _samplingRate > 0 ? double(_latestSample) / _samplingRate : 0.0;
    if (!_isPlaying)
        read = std::max(read, double(ui->sliderFile->value()));
    const double ahead = std::max(p, read);
    QwtPlot *plot = ui->plotEEG;
    QWidget *canvas = plot->canvas();
    const int canvasWidth = canvas->width();
    const int pixelsPerSecond = canvasWidth / w;
    const double height = 51.0 * (_numChannels + 1);
    // The labels stay inside the canvas: one that would reach past its right edge
    // stands on the left of its bar instead, off the channel buttons.
    const int canvasLeft = canvas->mapTo(ui->tab_13, QPoint(0, 0)).x();
    const int canvasRight = canvasLeft + canvasWidth;

    QStringList descriptions;
    for (int row = 0; row < ui->tableMarkers->rowCount(); ++row) {
        const QTableWidgetItem *item = ui->tableMarkers->item(row, 1);
        descriptions << (item ? item->text() : QString());
    }

    int i = 0;
    while (i < _markerTimes.size()) {
        const double t = _markerTimes.at(i);
        if (t < p - w || t > ahead + 1) {
            _markerTimes.remove(i);
            if (i < _markerIds.size())
                _markerIds.remove(i);
            if (i < _markerLabelOffsets.size())
                _markerLabelOffsets.remove(i);
            continue;
        }
        const double x = t - (p - w);
        if (x > w) {
            // Read, but its sample is not on the plots yet: kept for a later redraw.
            ++i;
            continue;
        }
        const bool first = _markerDisplayX.isEmpty();
        _markerDisplayX << x << x << x;
        if (first)
            _markerDisplayY << 0.0 << 0.0 << height;
        else
            _markerDisplayY << height << 0.0 << height;

        QLabel *label = nullptr;
        if (!spare.isEmpty()) {
            label = spare.takeFirst();
        } else {
            label = new QLabel(ui->tab_13);
            // Marker descriptions come from the recording's header: shown as plain text.
            label->setTextFormat(Qt::PlainText);
            label->setStyleSheet(QLatin1String(MarkerLabelStyle));
        }
        const int code = i < _markerIds.size() ? _markerIds.at(i) : 0;
        label->setText(TimePlotMath::markerText(code, descriptions));
        label->ensurePolished();
        const int width = std::min(200, label->sizeHint().width());
        int left = GuiLayout::markerLabelLeft(pixelsPerSecond, x, plot->x(), plot->width(), canvasWidth);
        if (left + width > canvasRight)
            left = std::max(canvasLeft, canvasLeft + int(std::trunc(pixelsPerSecond * x)) - 10 - width);
        const int top = i < _markerLabelOffsets.size() ? _markerLabelOffsets.at(i) : 70;
        label->setGeometry(left, top, width, 20);
        label->show();
        _markerLabels.append(label);
        ++i;
    }
    qDeleteAll(spare);
    _markerCurve->setSamples(_markerDisplayX.constData(), _markerDisplayY.constData(), _markerDisplayX.size());
}

void GUI::cleanAllPlots()
{
    qDebug() << "cleanAllPlots";
    ui->ledBluetooth->setEnabled(false);
    _batchFileOpen = false;
    ui->sliderFile->setMaximum(0);
    ui->sliderFile->setMinimum(0);
    ui->sliderFile->setValue(0);
    qDebug() << "sliderFile value" << ui->sliderFile->value();
    // Its twin on the set-up page shows no position either.
    ui->sliderFile_2->setRange(0, 0);

    for (QwtPlotCurve *curve : _eegCurves)
        setEmpty(curve);
    for (QwtPlotCurve *curve : _additionalCurves)
        setEmpty(curve);
    setEmpty(_spectrumChCurve);
    setEmpty(_spectrogramChCurve);

    dropPlotMarkers();

    _eegPlotData->resetBuffers(0);
    rePlotEEG(0.0);
    ui->plotEEG->replot();
    _additionalPlotData->resetBuffers(0);
    ui->plotAdditionalChannel->replot();
    _spectrumPlotData->resetBuffers(0);
    ui->plotSpectrumCh->replot();
}
