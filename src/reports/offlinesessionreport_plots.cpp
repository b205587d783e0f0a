// Plot rendering of the offline report: traces, spectra and band powers as PNG files.
#include "offlinesessionreport.h"

#include "offlinereporthtml.h"
#include "offlinereportplots.h"
#include "reportfiles.h"

#include <QDebug>
#include <QPen>
#include <QScopedPointer>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_histogram.h>
#include <qwt_plot_intervalcurve.h>
#include <qwt_samples.h>
#include <qwt_text_label.h>

#include <memory>
#include <vector>

using namespace offlinereportplots;

// Renders every image the page refers to, all sized to the analysed channels. The trace plots
// share one time-axis step. The spectra are cut to the selected bins once and plotted twice: first
// as FFT values, then converted in place to PSD values, so the FFT plot has to be rendered before
// the conversion.
void OfflineSessionReport::generateAllPlots(QWebElement &document)
{
    const QStringList names = analysedChannelNames();
    const int n = names.size();
    const double step = timeStep(_parameterization.startSecond, _parameterization.endSecond,
                                 _parameterization.epochLength);

    // Each trace plot is 3200 by 1200 pixels, with channels spaced 25 apart on the channel axis
    // and in the envelopes.
    generateSignalPlot(QStringLiteral("Raw EEG Data All Channels"), _rawEEG, step, QStringLiteral("Time (seconds)"),
                       25.0, names, channelAxisTitle(), 3200, 1200, reportfiles::rawEEG());
    generateSignalPlot(QStringLiteral("Filtered EEG All Channels"), _filteredEEG, step,
                       QStringLiteral("Time (seconds)"), 25.0, names, channelAxisTitle(), 3200, 1200,
                       reportfiles::filteredEEG());
    // Without EOG correction no image is drawn, and its section is removed so the page does not
    // point at a file that was never written.
    if (_parameterization.eogCorrection)
        generateSignalPlot(QStringLiteral("EOG Corrected EEG All Channels"), _eogCorrectedEEG, step,
                           QStringLiteral("Time (seconds)"), 25.0, names, channelAxisTitle(), 3200, 1200,
                           reportfiles::eogCorrectedEEG());
    else
        offlinereporthtml::removeEOGCorrectedPlot(document);

    const SpectrumSelection selection =
        selectSpectrumBins(_fftBins, _parameterization.highPass, _parameterization.lowPass);
    // A channel with no spectrum, or a selected bin past the end of its spectrum, plots as 0.
    QVector<QVector<double> > spectra(n);
    for (int c = 0; c < n; ++c) {
        const QVector<double> spectrum = _averageFFT.value(c);
        spectra[c].reserve(selection.bins.size());
        for (int d : selection.bins)
            spectra[c] << spectrum.value(d, 0.0);
    }
    // This file pattern matches reportfiles::fft, so channel 0 is written to plot/fft0.png; the
    // psd and band power patterns below have to stay in step with reportfiles in the same way.
    generateSpectrumPlot(QStringLiteral("FFT Channel %1 %2"), spectra, selection.frequencyStep,
                         QStringLiteral("uV2/sqrt(Hz)"), selection.labels, QStringLiteral("Frequency (Hz)"), 800, 800,
                         QStringLiteral("plot/fft%1.png"), selection.ticks);
    for (QVector<double> &spectrum : spectra) {
        // k is the number of selected bins, which is the same for every channel because each
        // spectrum was built from the same selection.
        const int k = spectrum.size();
        for (double &v : spectrum)
            v = psdValue(v, k);
    }
    generateSpectrumPlot(QStringLiteral("PSD Channel %1 %2"), spectra, selection.frequencyStep, psdAxisTitle(),
                         selection.labels, QStringLiteral("Frequency (Hz)"), 800, 800,
                         QStringLiteral("plot/psd%1.png"), selection.ticks);

    // The band power channel labels run in reverse: Fp1, Fp2, Cz become Cz, Fp2, Fp1.
    QStringList reversed;
    for (const QString &name : names)
        reversed.prepend(name);
    generateBandPowerPlot(QStringLiteral("%1 Power"), _bandPowerMean, _bandPowerSte, 1.0, QStringLiteral("Power"),
                          reversed, QStringLiteral("Channels"), 800, 800, QStringLiteral("plot/bandpower%1_avg.png"));
}

void OfflineSessionReport::generateSignalPlot(const QString &title, const QVector<QVector<double> > &traces,
                                              double timeStep, const QString &timeAxisTitle, double spacing,
                                              const QStringList &channelNames, const QString &channelAxisTitle,
                                              int width, int height, const QString &fileName)
{
    QwtPlot plot;
    setupPlotCanvas(&plot, width, height);
    setPlotTitle(&plot, title);
    // With startSecond 0, epochLength 2 and endSecond 60, the time axis runs from 2 to 60.5.
    const double xMin = _parameterization.startSecond + _parameterization.epochLength;
    const double xMax = _parameterization.endSecond + 0.5;
    // A step of 0 leaves the tick spacing to Qwt.
    plot.setAxisScale(QwtPlot::xBottom, xMin, xMax, timeStep > 0.0 ? timeStep : 0.0);
    setAxisTitleText(&plot, QwtPlot::xBottom, timeAxisTitle);
    setupChannelAxis(&plot, QwtPlot::yLeft, channelAxisTitle, channelNames, spacing, spacing);

    // The axes are set up first, but with no traces nothing is saved and no failure is recorded.
    if (traces.isEmpty()) {
        qDebug() << "generateSignalPlot" << "No data to plot in" << fileName;
        return;
    }

    const int n = channelNames.size();
    std::vector<std::unique_ptr<QwtPlotCurve> > curves;
    curves.reserve(n);
    // One curve per channel name; a name that has no trace passes an empty vector to
    // traceEnvelope.
    for (int m = 0; m < n; ++m) {
        const QVector<QPointF> points =
            traceEnvelope(traces.value(m), _parameterization.startSecond, _parameterization.epochLength, _decimation,
                          spacing, n, m, xMin, xMax, width);
        auto curve = std::make_unique<QwtPlotCurve>(channelNames.at(m));
        curve->setSamples(points);
        // Colour channels cycle with the index: for m = 3 the pen is (128, 0, 96), and for m = 0
        // it is black.
        curve->setPen(QPen(QColor((m % 2) * 128, (m % 3) * 64, (m % 5) * 32, 255), 1, Qt::SolidLine));
        curve->attach(&plot);
        curves.push_back(std::move(curve));
    }
    const QString path = _reportDirectory + QLatin1Char('/') + fileName;
    if (!savePlotImage(&plot, path))
        addFailure(path);
    // Each curve is detached while the plot still exists; the unique_ptrs, not the plot, free the
    // curves.
    for (auto &curve : curves)
        curve->detach();
}

void OfflineSessionReport::generateSpectrumPlot(const QString &titlePattern, const QVector<QVector<double> > &spectra,
                                                double frequencyStep, const QString &valueAxisTitle,
                                                const QStringList &binLabels, const QString &frequencyAxisTitle,
                                                int width, int height, const QString &fileNamePattern,
                                                const QVector<double> &binTicks)
{
    // Nothing is drawn and no failure is recorded when there are no spectra or no bin labels.
    if (spectra.isEmpty() || binLabels.isEmpty())
        return;
    QwtPlot plot;
    setupPlotCanvas(&plot, width, height);
    plot.setAxisAutoScale(QwtPlot::yLeft);
    setAxisTitleText(&plot, QwtPlot::yLeft, valueAxisTitle);
    setupChannelAxis(&plot, QwtPlot::xBottom, frequencyAxisTitle, binLabels, 1.0, frequencyStep, binTicks);

    // One plot and one curve serve every channel: each pass retitles the plot, swaps the samples
    // and saves a new file.
    QwtPlotCurve curve(QStringLiteral("FFT"));
    curve.attach(&plot);
    const QStringList names = analysedChannelNames();
    // Stops at whichever list is shorter, the analysed names or the spectra.
    for (int i = 0; i < names.size() && i < spectra.size(); ++i) {
        const QString name = boundedLabels({names.at(i)}, plot.titleLabel()->font(), width / 2).constFirst();
        // Titles count from 1 while files count from 0: channel 0 named Fz gets "FFT Channel 1 Fz"
        // and is saved as plot/fft0.png.
        setPlotTitle(&plot, offlinereporthtml::fillPlaceMarkers(titlePattern, {QString::number(i + 1), name}));
        QVector<QPointF> points;
        points.reserve(binLabels.size());
        // The x value is the bin's position 0, 1, 2 and so on; a value missing at that position
        // plots as 0.
        for (int j = 0; j < binLabels.size(); ++j)
            points << QPointF(j, spectra.at(i).value(j, 0.0));
        curve.setSamples(points);
        curve.setPen(QPen(Qt::red, 0, Qt::SolidLine));
        const QString path = _reportDirectory + QLatin1Char('/') + fileNamePattern.arg(i);
        if (!savePlotImage(&plot, path))
            addFailure(path);
    }
    curve.detach();
}

void OfflineSessionReport::generateBandPowerPlot(const QString &titlePattern, const QVector<QVector<double> > &means,
                                                 const QVector<QVector<double> > &ste, double channelStep,
                                                 const QString &valueAxisTitle, const QStringList &channelLabels,
                                                 const QString &channelAxisTitle, int width, int height,
                                                 const QString &fileNamePattern)
{
    // Nothing is drawn and no failure is recorded when there are no means or no channel labels.
    if (means.isEmpty() || channelLabels.isEmpty())
        return;
    QwtPlot plot;
    setupPlotCanvas(&plot, width, height);
    QwtPlotHistogram histogram(QStringLiteral("avg"));
    setupHistogramStyle(&histogram);
    histogram.attach(&plot);
    plot.setAxisAutoScale(QwtPlot::yLeft);
    setAxisTitleText(&plot, QwtPlot::yLeft, valueAxisTitle);
    setupChannelAxis(&plot, QwtPlot::xBottom, channelAxisTitle, channelLabels, 1.0, channelStep);
    QwtPlotIntervalCurve errors(QStringLiteral("Band Power"));
    setupIntervalCurveStyle(&errors);
    errors.attach(&plot);

    // Every band is drawn with the analysed channel count, whatever sizes means and ste have.
    const int n = analysedChannelCount();
    for (int b = 0; b < _parameterization.bands.size(); ++b) {
        const QString name =
            boundedLabels({_parameterization.bands.at(b).name}, plot.titleLabel()->font(), width / 2).constFirst();
        // For band 0 named alpha, the title is "alpha Power" and the file is
        // plot/bandpower0_avg.png.
        setPlotTitle(&plot, offlinereporthtml::fillPlaceMarkers(titlePattern, {name}));
        QVector<QwtIntervalSample> barSamples;
        QVector<QwtIntervalSample> errorSamples;
        fillBandPowerSamples(means, ste, barSamples, errorSamples, n, b);
        histogram.setSamples(barSamples);
        errors.setSamples(errorSamples);
        errors.setPen(QPen(Qt::red, 0, Qt::SolidLine));
        const QString path = _reportDirectory + QLatin1Char('/') + fileNamePattern.arg(b);
        if (!savePlotImage(&plot, path))
            addFailure(path);
    }
    // Both items live on the stack, so they are detached from the plot before they and the plot go
    // out of scope.
    histogram.detach();
    errors.detach();
}
