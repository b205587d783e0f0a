/*
 * Tests debugInfo's plots by looking up each QwtPlot by object name and reading back its curves'
 * samples. Two histograms are drawn as percentages of their total. Two traces cover the first
 * second, one point per millisecond, at -10 where nothing happened. The reset button is checked to
 * only emit resetDebugInfo.
 */
#include "debuginfo.h"

#include <QLabel>
#include <QPushButton>
#include "signalspy.h"
#include <gtest/gtest.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>

namespace
{
QVector<QPointF> curvePoints(debugInfo &d, const char *plot, int index = 0)
{
    auto *p = d.findChild<QwtPlot *>(QString::fromLatin1(plot));
    // Curves are taken in the order the plot holds them, so index 1 of plotDebug4 is its second
    // curve.
    const QwtPlotItemList items = p->itemList(QwtPlotItem::Rtti_PlotCurve);
    auto *curve = static_cast<QwtPlotCurve *>(items.at(index));
    QVector<QPointF> out;
    for (size_t i = 0; i < curve->dataSize(); ++i)
        out.append(curve->sample(int(i)));
    return out;
}

QwtScaleDiv axis(debugInfo &d, const char *plot, int id)
{
    return d.findChild<QwtPlot *>(QString::fromLatin1(plot))->axisScaleDiv(id);
}
} // namespace

TEST(DebugInfo, HistogramsInPercent)
{
    debugInfo d;
    d.updatePlotDebug({1, 1, 2});
    EXPECT_EQ(d.findChild<QLabel *>("labelHisto")->text(), "1 1 2 ");
    // Counts 1, 1, 2 total 4, giving 25, 25 and 50 percent at x steps of 10.
    EXPECT_EQ(curvePoints(d, "plotDebug"), (QVector<QPointF>{{0, 25}, {10, 25}, {20, 50}}));

    d.updatePlotDebug2({0, 4, 0, 4, 0});
    // Eight in all makes each 4 a 50, drawn after a leading point at the origin; the x axis ends
    // at 3, the last bin with a count.
    EXPECT_EQ(curvePoints(d, "plotDebug2"),
              (QVector<QPointF>{{0, 0}, {0, 0}, {1, 50}, {2, 0}, {3, 50}, {4, 0}}));
    EXPECT_EQ(axis(d, "plotDebug2", QwtPlot::xBottom).upperBound(), 3.0);
    EXPECT_EQ(d.findChild<QLabel *>("labelHisto2")->text(), "0 4 0 4 0 ");
}

TEST(DebugInfo, AllZeroAndEmptyCountsDrawZero)
{
    debugInfo d;
    d.updatePlotDebug({0, 0, 0});
    EXPECT_EQ(curvePoints(d, "plotDebug"), (QVector<QPointF>{{0, 0}, {10, 0}, {20, 0}}));
    d.updatePlotDebug2({0, 0});
    EXPECT_EQ(curvePoints(d, "plotDebug2"), (QVector<QPointF>{{0, 0}, {0, 0}, {1, 0}}));
    EXPECT_EQ(axis(d, "plotDebug2", QwtPlot::xBottom).upperBound(), 0.0);
    d.updatePlotDebug({});
    d.updatePlotDebug2({});
    EXPECT_EQ(curvePoints(d, "plotDebug").size(), 0);
    // Huge counts do not overflow the percentage.
    d.updatePlotDebug({2000000000, 2000000000});
    EXPECT_EQ(curvePoints(d, "plotDebug"), (QVector<QPointF>{{0, 50}, {10, 50}}));
}

TEST(DebugInfo, BurstTraceInTheFirstSecond)
{
    debugInfo d;
    d.updatePlotDebug3({8, 9, 7}, {100, 105, 2100});
    const auto points = curvePoints(d, "plotDebug3");
    // Times count from the first, so 100 and 105 land at x 0 and 5, while 2100 falls past the
    // second, leaving two marks.
    ASSERT_EQ(points.size(), 1000);
    EXPECT_EQ(points.at(0), QPointF(0, 8));
    EXPECT_EQ(points.at(5), QPointF(5, 9));
    int marks = 0;
    for (const QPointF &p : points)
        marks += p.y() != -10.0;
    EXPECT_EQ(marks, 2);
    EXPECT_EQ(axis(d, "plotDebug3", QwtPlot::yLeft).upperBound(), 19.0);

    // Fewer sizes than times: the burst without a size draws no mark.
    d.updatePlotDebug3({8}, {100, 105});
    const auto shortPoints = curvePoints(d, "plotDebug3");
    EXPECT_EQ(shortPoints.at(0).y(), 8.0);
    EXPECT_EQ(shortPoints.at(5).y(), -10.0);
    d.updatePlotDebug3({}, {});
    d.updatePlotDebug3({}, {5});
    EXPECT_EQ(curvePoints(d, "plotDebug3").at(0).y(), -10.0);
}

TEST(DebugInfo, ProcessedAndPlottedInstants)
{
    debugInfo d;
    d.updatePlotDebug4({1000, 1000, 1003, 1999, 2500}, {50, 60});
    const auto processed = curvePoints(d, "plotDebug4", 0);
    const auto plotted = curvePoints(d, "plotDebug4", 1);
    ASSERT_EQ(processed.size(), 1000);
    // Processed instants count from their first, 1000: 1000 and 1003 land at 0 and 3, 1999 at 999,
    // 2500 beyond the trace; plotted instants count from their own first, 50.
    EXPECT_EQ(processed.at(0).y(), 10.0); // two instants in one millisecond: one mark
    EXPECT_EQ(processed.at(3).y(), 10.0);
    EXPECT_EQ(processed.at(999).y(), 10.0);
    EXPECT_EQ(processed.at(1).y(), -10.0);
    EXPECT_EQ(plotted.at(0).y(), 15.0);
    EXPECT_EQ(plotted.at(10).y(), 15.0);
    EXPECT_EQ(axis(d, "plotDebug4", QwtPlot::yLeft).upperBound(), 20.0);
    // With no processed instants the curves are kept as they were.
    d.updatePlotDebug4({}, {1}); // nothing happens
    EXPECT_EQ(curvePoints(d, "plotDebug4", 0).size(), 1000);
}

TEST(DebugInfo, ResetOnlyAsks)
{
    debugInfo d;
    d.setLabelText("EEG samples per burst: 4");
    d.updatePlotDebug({1, 3});
    SignalSpy spy(&d, &debugInfo::resetDebugInfo);
    // The click only emits the signal; label and plot are left for the listener to reset.
    d.findChild<QPushButton *>("pushButton")->click();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(d.findChild<QLabel *>("label")->text(), "EEG samples per burst: 4");
    EXPECT_EQ(curvePoints(d, "plotDebug").size(), 2);
}
