#pragma once

// Plot rendering helpers of the offline report and the pure rules behind them: which
// spectrum bins a report shows and how they are labelled, the power spectral density
// value, where a trace sample lies.

#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>

class QFont;
class QwtPlot;
class QwtPlotHistogram;
class QwtPlotIntervalCurve;
class QwtIntervalSample;

namespace offlinereportplots {

struct SpectrumSelection
{
    QVector<int> bins;     // selected bin indices, ascending
    QStringList labels;    // "(previous-this]" per selected bin, highest bin first
    double frequencyStep = 1.0;
    // Where the frequency axis has its ticks: positions j of selected bins (bin j is drawn
    // at x = j), each the bin whose range (previous-this] holds a whole multiple of
    // tickFrequency. A tick thus stands on the bin its label names.
    QVector<double> ticks;
    double tickFrequency = 1.0; // Hz: frequencyStep rounded up to 1, 2, 2.5 or 5 times a power of ten
};

// Bins from the first at or above highPass up to (not including) the first at or above
// lowPass; when the very first bin is already at or above lowPass the selection runs up
// to the second-to-last bin.
SpectrumSelection selectSpectrumBins(const QVector<double> &frequencies, double highPass, double lowPass);

// Power spectral density of one selected amplitude: |v|^2 / (selected * 500).
double psdValue(double amplitude, int selectedCount);

// Trace sample k of channel m of n: time and vertical position in the time plots.
double traceTime(int startSecond, int epochLength, int k, double decimation);
double traceLevel(double value, double spacing, int n, int m);
// Major step of the time axis: (end - start - epoch length) / 10.
double timeStep(int startSecond, int endSecond, int epochLength);

// The points of one trace as a plot of `columns` pixel columns over [xMin, xMax] shows
// them: where a column holds many samples only its lowest and highest (in sample order)
// are kept, which draws the same vertical strokes as the full line. Short traces are
// returned whole.
QVector<QPointF> traceEnvelope(const QVector<double> &trace, int startSecond, int epochLength, double decimation,
                               double spacing, int n, int m, double xMin, double xMax, int columns);

// Texts of the plots.
QString channelAxisTitle();    // "Channels"
QString psdAxisTitle();        // "uV2/Hz"

void setupPlotCanvas(QwtPlot *plot, int width, int height);
// Widest a channel or bin label is drawn along an axis of a plot of that size, in pixels.
int axisLabelWidth(int width, int height);
// The labels, each cut with an ellipsis where it would be wider than maxWidth in font.
QStringList boundedLabels(const QStringList &labels, const QFont &font, int maxWidth);
// The plot's title, drawn as plain text.
void setPlotTitle(QwtPlot *plot, const QString &title);
// Label k of `labels` (counted from the end) at axis value k * spacing, major ticks every
// `step`, or exactly at `ticks` when those are given.
void setupChannelAxis(QwtPlot *plot, int axis, const QString &title, const QStringList &labels, double spacing,
                      double step, const QVector<double> &ticks = QVector<double>());
// Axis title in the plot's axis font, bold.
void setAxisTitleText(QwtPlot *plot, int axis, const QString &title);
void setupHistogramStyle(QwtPlotHistogram *histogram);
void setupIntervalCurveStyle(QwtPlotIntervalCurve *curve);
void fillBandPowerSamples(const QVector<QVector<double> > &means, const QVector<QVector<double> > &ste,
                          QVector<QwtIntervalSample> &bars, QVector<QwtIntervalSample> &errors, int channels,
                          int band);
// Renders the plot and writes it as PNG; false when the file could not be written.
bool savePlotImage(QwtPlot *plot, const QString &path);

} // namespace offlinereportplots
