#pragma once
// Reading the time plots as a user sees them: the curves the window draws, where its
// pulses start and where its marker bars stand.

#include <QVector>
#include <QWidget>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_item.h>

#include <algorithm>
#include <cmath>

namespace timeplotprobe
{
inline QwtPlotCurve *curveTitled(const QWidget &window, const char *title, int nth = 0, const char *plot = "plotEEG")
{
    auto *on = window.findChild<QwtPlot *>(QString::fromLatin1(plot));
    if (!on)
        return nullptr;
    for (QwtPlotItem *item : on->itemList(QwtPlotItem::Rtti_PlotCurve)) {
        if (item->title().text() == QLatin1String(title) && nth-- == 0)
            return static_cast<QwtPlotCurve *>(item);
    }
    return nullptr;
}

// Where the drawn trace rises through half the pulse height (the first point
// counts when the window starts inside a pulse).
inline QVector<double> pulseStarts(const QwtPlotCurve &curve, double *step)
{
    QVector<double> x, y;
    for (size_t i = 0; i < curve.dataSize(); ++i) {
        x << curve.sample(int(i)).x();
        y << curve.sample(int(i)).y();
    }
    QVector<double> starts;
    if (x.size() < 2)
        return starts;
    *step = x.at(1) - x.at(0);
    const auto range = std::minmax_element(y.cbegin(), y.cend());
    const double half = (*range.first + *range.second) / 2;
    for (int i = 0; i < y.size(); ++i) {
        if (y.at(i) > half && (i == 0 || y.at(i - 1) <= half))
            starts << x.at(i);
    }
    return starts;
}

// The x of every marker bar (three points per marker).
inline QVector<double> markerBars(const QWidget &window)
{
    QVector<double> bars;
    QwtPlotCurve *curve = curveTitled(window, "Marker Index");
    for (size_t i = 0; curve && i < curve->dataSize(); i += 3)
        bars << curve->sample(int(i)).x();
    return bars;
}

inline double nearest(const QVector<double> &values, double x)
{
    double best = 1e9;
    for (double v : values)
        best = std::abs(v - x) < std::abs(best - x) ? v : best;
    return best;
}
} // namespace timeplotprobe
