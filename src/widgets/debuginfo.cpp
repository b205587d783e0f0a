/*
 * Turns burst statistics handed in by the owner into curves on four Qwt plots and text on labels.
 * The constructor gives every plot the same transparent palette and dotted grid and creates the
 * five curves once. After that, each update method only swaps a curve's samples and replots, so
 * the curves must exist before any update runs. The static point builders do the arithmetic:
 * histograms become whole percentages per bin, and event times become one point per millisecond of
 * a one-second window, with NoEvent marking empty milliseconds below the visible y ranges. The
 * Reset button only emits resetDebugInfo(); the clearing is left to whoever receives it.
 */
#include "debuginfo.h"

#include "ui_debuginfo.h"

#include <QPalette>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>

#include <algorithm>

namespace
{
// Length of the window drawn by burstPoints and instantPoints: one point per millisecond, so each
// such curve has 1000 points.
constexpr int WindowMs = 1000;
constexpr double NoEvent = -10.0; // below every visible range

// One palette for every plot: transparent backgrounds so the plots show the dialog behind them,
// and black text. The second loop then turns the disabled group's text grey, overriding the black
// set by the first loop.
QPalette plotPalette()
{
    QPalette p;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Window, Qt::transparent);
        p.setColor(g, QPalette::Base, Qt::transparent);
        p.setColor(g, QPalette::Button, Qt::transparent);
        p.setColor(g, QPalette::WindowText, Qt::black);
        p.setColor(g, QPalette::Text, Qt::black);
        p.setColor(g, QPalette::ButtonText, Qt::black);
        p.setColor(g, QPalette::Shadow, Qt::black);
        p.setColor(g, QPalette::Light, Qt::white);
        p.setColor(g, QPalette::Midlight, Qt::white);
        p.setColor(g, QPalette::BrightText, Qt::white);
        p.setColor(g, QPalette::AlternateBase, Qt::white);
        p.setColor(g, QPalette::Dark, QColor(127, 127, 127));
        p.setColor(g, QPalette::Mid, QColor(170, 170, 170));
        p.setColor(g, QPalette::ToolTipBase, QColor(255, 255, 220));
        p.setColor(g, QPalette::ToolTipText, Qt::black);
    }
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, r, QColor(127, 127, 127));
    return p;
}

// Pen width 0 is a cosmetic pen, so the dotted grid lines stay one pixel wide at any scale.
void addGrid(QwtPlot *plot)
{
    auto *grid = new QwtPlotGrid;
    grid->enableX(true);
    grid->enableY(true);
    QPen pen(Qt::gray, 0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin);
    grid->setPen(pen);
    grid->attach(plot);
}

// Creates an antialiased line curve attached to the plot and returns it, so the update methods can
// later replace its samples.
QwtPlotCurve *addCurve(QwtPlot *plot, const QString &title, const QColor &colour, int width)
{
    auto *curve = new QwtPlotCurve(title);
    curve->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    curve->setStyle(QwtPlotCurve::Lines);
    curve->setPen(QPen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    curve->attach(plot);
    return curve;
}

// Each count followed by one space, so {3, 0, 12} gives "3 0 12 "; an empty vector gives an empty
// string.
QString countsText(const QVector<int> &counts)
{
    QString text;
    for (int c : counts)
        text += QString::number(c) + QLatin1Char(' ');
    return text;
}
} // namespace

debugInfo::debugInfo(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_debugInfo)
{
    ui->setupUi(this);
    const QColor teal(92, 169, 159);
    const QColor purple(174, 104, 159);
    for (QwtPlot *plot : {ui->plotDebug, ui->plotDebug2, ui->plotDebug3, ui->plotDebug4}) {
        plot->setPalette(plotPalette());
        addGrid(plot);
    }

    _curveDebug = addCurve(ui->plotDebug, QStringLiteral("Plot Debug"), teal, 4);
    // histogramPoints is called with xStep 10 for this plot, placing bin i at 10*i, so bins 0 to
    // 50 span this 0 to 500 ms axis.
    ui->plotDebug->setAxisScale(QwtPlot::xBottom, 0, 500, 20);
    ui->plotDebug->setAxisTitle(QwtPlot::xBottom, QStringLiteral("Time (MSec.)"));
    ui->plotDebug->setAxisAutoScale(QwtPlot::yLeft, true);
    // Setting a fixed scale after enabling autoscale turns autoscaling off again, so the y range
    // stays 0 to 100 percent.
    ui->plotDebug->setAxisScale(QwtPlot::yLeft, 0, 100, 10);

    _curveDebug2 = addCurve(ui->plotDebug2, QStringLiteral("Plot Debug2"), teal, 4);
    ui->plotDebug2->setAxisScale(QwtPlot::xBottom, 0, 50, 2);
    ui->plotDebug2->setAxisTitle(QwtPlot::xBottom, QStringLiteral("Samples per Burst"));
    ui->plotDebug2->setAxisAutoScale(QwtPlot::yLeft, true);
    ui->plotDebug2->setAxisScale(QwtPlot::yLeft, 0, 100, 10);

    _curveDebug3 = addCurve(ui->plotDebug3, QStringLiteral("Plot Debug3"), teal, 2);
    ui->plotDebug3->setAxisScale(QwtPlot::yLeft, 0, 80, 10);
    ui->plotDebug3->setAxisTitle(QwtPlot::xBottom, QStringLiteral("Size and time of bursts"));

    // Both curves share the fourth plot; instantPoints draws processed instants at height 10 and
    // plotted ones at 15, so the two series never sit on the same line.
    _curveProcessed = addCurve(ui->plotDebug4, QStringLiteral("Plot Debug3"), teal, 2);
    _curvePlotted = addCurve(ui->plotDebug4, QStringLiteral("Plot Debug3"), purple, 2);
    ui->plotDebug4->setAxisTitle(QwtPlot::xBottom,
                                 QStringLiteral("Green when we process Data - Purple when we plot data"));
    ui->plotDebug4->setAxisScale(QwtPlot::yLeft, 0, 80, 10);

    for (QwtPlot *plot : {ui->plotDebug, ui->plotDebug2, ui->plotDebug3, ui->plotDebug4})
        plot->replot();
}

debugInfo::~debugInfo()
{
    delete ui;
}

void debugInfo::setLabelText(const QString &text) { ui->label->setText(text); }
void debugInfo::setLabel2Text(const QString &text) { ui->label_2->setText(text); }
void debugInfo::setLabel2v2Text(const QString &text) { ui->label_2v2->setText(text); }
void debugInfo::setLabel3Text(const QString &text) { ui->label_3->setText(text); }

void debugInfo::on_pushButton_clicked()
{
    // Only asks the owner to reset; the dialog itself clears nothing.
    emit resetDebugInfo();
}

// Percentages of the total; with no counts at all every bin is 0 %.
QVector<QPointF> debugInfo::histogramPoints(const QVector<int> &counts, int xStep, bool leadingOrigin)
{
    // Summed in 64 bits so that many large counts cannot overflow before the division.
    qint64 sum = 0;
    for (int c : counts)
        sum += c;
    QVector<QPointF> points;
    points.reserve(counts.size() + 1);
    // With leadingOrigin an extra (0, 0) comes first, so the curve rises from the origin even
    // though bin 0 also sits at x 0.
    if (leadingOrigin)
        points.append(QPointF(0, 0));
    for (int i = 0; i < counts.size(); ++i) {
        // Integer percent, rounded down: counts {1, 2} give sum 3 and heights 33 and 66, so the
        // heights need not add up to 100.
        const qint64 percent = sum != 0 ? qint64(counts.at(i)) * 100 / sum : 0;
        points.append(QPointF(double(xStep) * i, double(percent)));
    }
    return points;
}

// Index of the last positive count, used as the x axis end; 0 when no count is positive or the
// vector is empty.
int debugInfo::lastNonZero(const QVector<int> &counts)
{
    for (int i = counts.size() - 1; i >= 0; --i)
        if (counts.at(i) > 0)
            return i;
    return 0;
}

// One point per millisecond of the first second: the burst size where a burst
// arrived, NoEvent elsewhere. A burst without a size draws no mark.
QVector<QPointF> debugInfo::burstPoints(const QVector<int> &sizes, const QVector<qint64> &times)
{
    QVector<QPointF> points;
    if (times.isEmpty())
        return points;
    points.reserve(WindowMs);
    // Times are measured from the first burst, so only bursts within 1000 ms of it can be drawn.
    const qint64 t0 = times.first();
    int k = 0;
    for (int t = 0; t < WindowMs; ++t) {
        double y = NoEvent;
        // Each millisecond is compared only with the next unused burst time. k moves on after a
        // match and stops at the last index, whose time cannot match again because t keeps
        // growing.
        if (times.at(k) - t0 == qint64(t)) {
            // A burst time with no matching entry in sizes leaves the point at NoEvent.
            if (k < sizes.size())
                y = sizes.at(k);
            if (k < times.size() - 1)
                ++k;
        }
        points.append(QPointF(t, y));
    }
    return points;
}

QVector<QPointF> debugInfo::instantPoints(const QVector<qint64> &instants, double mark)
{
    QVector<QPointF> points;
    if (instants.isEmpty())
        return points;
    points.reserve(WindowMs);
    const qint64 t0 = instants.first();
    int k = 0;
    for (int t = 0; t < WindowMs; ++t) {
        double y = NoEvent;
        if (instants.at(k) - t0 == qint64(t)) {
            y = mark;
            // All instants that fall on the same millisecond are consumed together, so several
            // events in one millisecond still draw a single mark.
            while (k < instants.size() - 1 && instants.at(k) - t0 == qint64(t))
                ++k;
        }
        points.append(QPointF(t, y));
    }
    return points;
}

void debugInfo::updatePlotDebug(QVector<int> counts)
{
    // The label shows the raw counts, while the curve shows them as percentages.
    ui->labelHisto->setText(countsText(counts));
    _curveDebug->setSamples(histogramPoints(counts, 10, false));
    ui->plotDebug->replot();
}

void debugInfo::updatePlotDebug2(QVector<int> counts)
{
    ui->labelHisto2->setText(countsText(counts));
    // The x range ends at the last nonzero bin, which cuts off trailing empty bins; here each bin
    // is one x unit apart.
    ui->plotDebug2->setAxisScale(QwtPlot::xBottom, 0, lastNonZero(counts), 2);
    _curveDebug2->setSamples(histogramPoints(counts, 1, true));
    ui->plotDebug2->replot();
}

void debugInfo::updatePlotDebug3(QVector<int> sizes, QVector<qint64> times)
{
    // With no bursts, the previous curve and axis are left as they were.
    if (times.isEmpty())
        return;
    int largest = 0;
    for (int s : sizes)
        largest = std::max(largest, s);
    // Ten units of headroom over the largest burst; with no sizes the range is 0 to 10.
    ui->plotDebug3->setAxisScale(QwtPlot::yLeft, 0, largest + 10, 10);
    _curveDebug3->setSamples(burstPoints(sizes, times));
    ui->plotDebug3->replot();
}

void debugInfo::updatePlotDebug4(QVector<qint64> processed, QVector<qint64> plotted)
{
    // Both lists are needed; if either is empty, the plot keeps its last state.
    if (processed.isEmpty() || plotted.isEmpty())
        return;
    // The range 0 to 20 keeps both mark heights (10 and 15) visible and leaves NoEvent (-10) off
    // the plot.
    ui->plotDebug4->setAxisScale(QwtPlot::yLeft, 0, 20, 10);
    _curveProcessed->setSamples(instantPoints(processed, 10.0));
    _curvePlotted->setSamples(instantPoints(plotted, 15.0));
    ui->plotDebug4->replot();
}
