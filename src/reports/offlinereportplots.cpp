#include "offlinereportplots.h"

#include "offlinereportscaledrawchan.h"

#include <QBrush>
#include <QFont>
#include <QFontMetrics>
#include <QPalette>
#include <QPen>
#include <QPixmap>

#include <qwt_interval_symbol.h>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_histogram.h>
#include <qwt_plot_intervalcurve.h>
#include <qwt_samples.h>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>
#include <qwt_text_label.h>

#include <cmath>

namespace offlinereportplots {

SpectrumSelection selectSpectrumBins(const QVector<double> &frequencies, double highPass, double lowPass)
{
    SpectrumSelection selection;
    const int count = frequencies.size();
    int start = 0;
    while (start < count && highPass > frequencies.at(start))
        ++start;
    int end = -1;
    if (count > 0) {
        end = 0;
        while (end < count && lowPass > frequencies.at(end))
            ++end;
        if (end == 0)
            end = count - 1;
    }
    double previous = 0.0;
    for (int d = start; d < end; ++d) {
        selection.bins << d;
        selection.labels.prepend(QStringLiteral("(%1-%2]").arg(previous).arg(frequencies.at(d)));
        previous = frequencies.at(d);
    }
    if (selection.bins.isEmpty())
        return selection;
    selection.frequencyStep = qMax(1.0, (frequencies.at(selection.bins.last()) - frequencies.at(0)) / 10.0);

    // Ticks at round frequencies, each on the bin whose label range holds it: the step in
    // Hz is the frequency step rounded up to 1, 2, 2.5 or 5 times a power of ten. (The
    // bins are drawn one axis unit apart, so a step in Hz is no step along the axis.)
    const double magnitude = std::pow(10.0, std::floor(std::log10(selection.frequencyStep)));
    double tick = 10.0 * magnitude;
    for (double m : {1.0, 2.0, 2.5, 5.0}) {
        if (m * magnitude >= selection.frequencyStep * (1.0 - 1e-9)) {
            tick = m * magnitude;
            break;
        }
    }
    selection.tickFrequency = tick;
    // Bin frequencies come in single precision: a multiple within a millionth of the step
    // counts as reached.
    const double tolerance = tick * 1e-6;
    previous = 0.0;
    for (int j = 0; j < selection.bins.size(); ++j) {
        const double f = frequencies.at(selection.bins.at(j));
        const double multiple = std::floor((f + tolerance) / tick) * tick;
        if (multiple > previous + tolerance)
            selection.ticks << j;
        previous = f;
    }
    return selection;
}

double psdValue(double amplitude, int selectedCount)
{
    return amplitude * amplitude / (selectedCount * 500.0);
}

double traceTime(int startSecond, int epochLength, int k, double decimation)
{
    return startSecond + epochLength + k * (decimation / 500.0);
}

double traceLevel(double value, double spacing, int n, int m)
{
    return value / spacing + spacing * (n - 1 - m);
}

QVector<QPointF> traceEnvelope(const QVector<double> &trace, int startSecond, int epochLength, double decimation,
                               double spacing, int n, int m, double xMin, double xMax, int columns)
{
    QVector<QPointF> points;
    const int count = trace.size();
    auto pointAt = [&](int k) {
        return QPointF(traceTime(startSecond, epochLength, k, decimation), traceLevel(trace.at(k), spacing, n, m));
    };
    if (columns <= 0 || xMax <= xMin || count <= 4 * columns) {
        points.reserve(count);
        for (int k = 0; k < count; ++k)
            points << pointAt(k);
        return points;
    }
    points.reserve(4 * columns + 4);
    const double perColumn = columns / (xMax - xMin);
    int k = 0;
    while (k < count) {
        const double column = std::floor((traceTime(startSecond, epochLength, k, decimation) - xMin) * perColumn);
        int first = k, low = k, high = k, last = k;
        for (++k; k < count; ++k) {
            if (std::floor((traceTime(startSecond, epochLength, k, decimation) - xMin) * perColumn) != column)
                break;
            if (trace.at(k) < trace.at(low))
                low = k;
            if (trace.at(k) > trace.at(high))
                high = k;
            last = k;
        }
        // Entry, extremes in sample order, exit: the strokes between columns stay as drawn.
        points << pointAt(first);
        if (low != first && high != first) {
            points << pointAt(qMin(low, high));
            if (low != high)
                points << pointAt(qMax(low, high));
        } else if (low != first) {
            points << pointAt(low);
        } else if (high != first) {
            points << pointAt(high);
        }
        if (last != low && last != high && last != first)
            points << pointAt(last);
    }
    return points;
}

double timeStep(int startSecond, int endSecond, int epochLength)
{
    return (qint64(endSecond) - startSecond - epochLength) / 10.0;
}

QString channelAxisTitle()
{
    return QStringLiteral("Channels");
}

QString psdAxisTitle()
{
    return QStringLiteral("uV2/Hz");
}

void setupPlotCanvas(QwtPlot *plot, int width, int height)
{
    plot->setCanvasBackground(QBrush(QColor(255, 255, 255, 255)));
    QPalette palette = plot->axisWidget(QwtPlot::yLeft)->palette();
    palette.setBrush(QPalette::Base, QBrush(Qt::white));
    palette.setBrush(QPalette::WindowText, QBrush(Qt::black));
    palette.setBrush(QPalette::Text, QBrush(Qt::black));
    plot->axisWidget(QwtPlot::yLeft)->setPalette(palette);
    plot->axisWidget(QwtPlot::xBottom)->setPalette(palette);
    QPalette page = plot->palette();
    page.setBrush(QPalette::Window, QBrush(Qt::white));
    page.setBrush(QPalette::WindowText, QBrush(Qt::black));
    plot->setPalette(page);
    plot->setAutoFillBackground(true);
    // The images are shown at a fraction of their size: texts large enough to stay legible.
    QFont font = plot->font();
    font.setPixelSize(qMax(20, width / 100));
    for (int axis : {int(QwtPlot::yLeft), int(QwtPlot::xBottom)}) {
        plot->setAxisFont(axis, font);
        plot->axisWidget(axis)->setFont(font);
    }
    QFont titleFont = font;
    titleFont.setBold(true);
    titleFont.setPixelSize(font.pixelSize() + 4);
    plot->titleLabel()->setFont(titleFont);
    plot->setGeometry(0, 0, width, height);
}

int axisLabelWidth(int width, int height)
{
    return qMin(width, height) / 4;
}

QStringList boundedLabels(const QStringList &labels, const QFont &font, int maxWidth)
{
    const QFontMetrics metrics(font);
    QStringList out;
    out.reserve(labels.size());
    for (const QString &label : labels)
        out << metrics.elidedText(label, Qt::ElideRight, maxWidth);
    return out;
}

void setPlotTitle(QwtPlot *plot, const QString &title)
{
    plot->setTitle(QwtText(title, QwtText::PlainText));
}

void setupChannelAxis(QwtPlot *plot, int axis, const QString &title, const QStringList &labels, double spacing,
                      double step, const QVector<double> &ticks)
{
    // However long a name is, the axis leaves the plot its room: the label is cut with
    // an ellipsis at a quarter of the plot's smaller side.
    const QStringList shown = boundedLabels(labels, plot->axisWidget(axis)->font(),
                                            axisLabelWidth(plot->width(), plot->height()));
    auto *draw = new OfflineReportScaleDrawChan(shown, spacing);
    if (axis == QwtPlot::xBottom) {
        // Bin ranges and channel names along the bottom stand slanted so they do not overlap.
        draw->setLabelRotation(-60.0);
        draw->setLabelAlignment(Qt::AlignLeft | Qt::AlignBottom);
    }
    plot->setAxisScaleDraw(axis, draw);
    if (ticks.isEmpty()) {
        plot->setAxisScale(axis, -spacing, labels.size() * spacing + 1.0, step);
    } else {
        QwtScaleDiv division(-spacing, labels.size() * spacing + 1.0);
        division.setTicks(QwtScaleDiv::MajorTick, ticks.toList());
        plot->setAxisScaleDiv(axis, division);
    }
    if (axis == QwtPlot::xBottom) {
        // A slanted label reaches left of its tick: the axis keeps room for the widest
        // one before its start, so that none is cut at the plot's left.
        const QFont font = plot->axisWidget(axis)->font();
        double reach = 0.0;
        for (int k = 0; k < shown.size(); ++k)
            reach = qMax(reach, -draw->labelRect(font, k * spacing).left());
        plot->axisWidget(axis)->setMinBorderDist(int(std::ceil(reach)), 0);
    }
    setAxisTitleText(plot, axis, title);
}

void setAxisTitleText(QwtPlot *plot, int axis, const QString &title)
{
    QwtText text(title);
    QFont font = plot->axisWidget(axis)->font();
    font.setBold(true);
    text.setFont(font);
    plot->setAxisTitle(axis, text);
}

void setupHistogramStyle(QwtPlotHistogram *histogram)
{
    histogram->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    histogram->setPen(QPen(QBrush(QColor(QStringLiteral("#b7b5b6"))), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    histogram->setBrush(QBrush(QColor(QStringLiteral("#f9a718"))));
    histogram->setStyle(QwtPlotHistogram::Columns);
    histogram->setZ(0.0);
}

void setupIntervalCurveStyle(QwtPlotIntervalCurve *curve)
{
    curve->setStyle(QwtPlotIntervalCurve::NoCurve);
    auto *symbol = new QwtIntervalSymbol(QwtIntervalSymbol::Bar);
    symbol->setWidth(14);
    symbol->setPen(QPen(Qt::red, 0, Qt::SolidLine));
    curve->setSymbol(symbol);
    curve->setZ(1.0);
}

void fillBandPowerSamples(const QVector<QVector<double> > &means, const QVector<QVector<double> > &ste,
                          QVector<QwtIntervalSample> &bars, QVector<QwtIntervalSample> &errors, int channels,
                          int band)
{
    bars.resize(channels);
    errors.resize(channels);
    for (int i = 0; i < channels; ++i) {
        // A channel or band without a value shows no bar rather than reading past the data.
        const double mean = means.value(i).value(band, 0.0);
        const double error = ste.value(i).value(band, 0.0);
        bars[i] = QwtIntervalSample(mean, QwtInterval(i - 0.4, i + 0.4));
        errors[i] = QwtIntervalSample(i, QwtInterval(mean - error, mean + error));
    }
}

bool savePlotImage(QwtPlot *plot, const QString &path)
{
    plot->replot();
    const QPixmap picture = plot->grab(QRect(0, 0, -1, -1));
    return picture.save(path, "PNG", -1);
}

} // namespace offlinereportplots
