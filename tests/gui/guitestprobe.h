#pragma once
// The one test-side friend of GUI (one definition for the whole test program: add
// accessors here rather than declaring another class of this name). Tests use it
// to set up the shared state a recording would bring and to read members that no
// widget shows.

#include "gui.h"

#include "model.h"
#include "openglscene.h"
#include "widgets/plot.h"
#include "widgets/spectrogram.h"

#include <QString>

#include <qwt_plot_curve.h>

class GUITestProbe
{
public:
    explicit GUITestProbe(GUI &window) : w(window) {}

    // Recording state normally brought by opening a recording.
    void setChannels(int n) { w._numChannels = n; }
    void setLabel(int channel, const QString &label) { w._channelLabels[channel] = label; }
    void setDisplayDuration(int seconds) { w._displayDuration = seconds; }
    void setPlotWidth(int pixels) { w._eegPlotWidth = pixels; }
    int plotWidth() const { return w._eegPlotWidth; }

    // Visualisation filter.
    double defaultLow() const { return w._defaultFilterLow; }
    double defaultHigh() const { return w._defaultFilterHigh; }

    // Spectrum and spectrogram.
    int spectrumChannel() const { return w._spectrumChannel; }
    double spectrumLimit() const { return w._spectrumLimit; }
    void setSpectrumLimit(double v) { w._spectrumLimit = v; }
    double spectrumLowerLimit() const { return w._spectrumLowerLimit; }
    QwtPlotCurve *spectrumCurve() const { return w._spectrumCurve; }
    Spectrogram *spectrogram() const { return w._spectrogram; }
    Plot *spectrogramPlotData() const { return w._spectrogramPlotData; }

    // Band power.
    int bandPowerScaleCount() const { return w._bandPowerScaleCount; }
    void setBandPowerScaleCount(int n) { w._bandPowerScaleCount = n; }
    QwtPlotCurve *bandCurve(int band) const
    {
        QwtPlotCurve *curves[5] = {w._curveBandDelta, w._curveBandTheta, w._curveBandAlpha, w._curveBandBeta,
                                   w._curveBandGamma};
        return curves[band];
    }
    QwtPlotCurve *customCurve() const { return w._curveBandCustom; }
    QwtPlotCurve *temporalCurve() const { return w._curveBandTemporal; }

    // Scalp map and EOG.
    OpenGLScene *scalpScene() const { return w._openGLSceneScalp; }
    Model *model() const { return w._openGLSceneScalp ? w._openGLSceneScalp->m_model : nullptr; }
    int scalpUpdateCount() const { return w._scalpUpdateCount; }
    void setScalpUpdateCount(int n) { w._scalpUpdateCount = n; }
    bool eogTrained() const { return w._eogTrained; }

    // Report, conversion and stimulation panel.
    bool additionalIsSecondary() const { return w._additionalIsSecondary; }
    void setAdditionalIsSecondary(bool v) { w._additionalIsSecondary = v; }
    Plot *eegPlotData() const { return w._eegPlotData; }
    QwtPlotCurve *eegCurve(int index) const { return w._eegCurves[index]; }
    bool batchRunning() const { return w._batchRunning; }
    int batchFileIndex() const { return w._batchFileIndex; }
    void startBatch(const QVector<QString> &files)
    {
        w._batchFiles = files;
        w._batchFileIndex = 0;
        w._batchRunning = true;
    }
    // The batch's current file as the reader has opened it.
    void batchFileOpened() { w._batchFileOpen = true; }
    Dialog &reportProgressDialog() { return w._reportProgressDialog; }
    OutputProgressDialog &progressDialog() { return w._progressDialog; }
    Dialog &modalStatusDialog() { return w._modalStatusDialog; }
    bool reportProgressTimerActive() const { return w._reportProgressTimer.isActive(); }
    bool reportAbortRequested() const { return w._reportAbortRequested; }
    uint reportReceivedResults() const { return w._reportReceivedResults; }
    const IOfflineProcessing::Parameterization &reportParameters() const { return w._reportParameters; }
    void setReportBandPowers(const QVector<QVector<double> > &bp) { w._reportBPAvg = bp; }
    void setReportChannelCount(int n) { w._reportChannelCount = n; }
    void setReportResults(const QVector<QVector<double> > &fft, const QVector<QVector<double> > &bp,
                          const QVector<QVector<double> > &ste, const QVector<double> &artifacts)
    {
        w._reportFFTAvg = fft;
        w._reportBPAvg = bp;
        w._reportBPStdErr = ste;
        w._reportArtifacts = artifacts;
    }
    OfflineSessionReport &offlineReport() { return w._offlineReport; }
    void writeOfflineResultFiles() { w.writeOfflineResultFiles(); }

private:
    GUI &w;
};
