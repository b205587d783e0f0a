#pragma once

#include "offlineprocessingworker.h"

#include <QThread>

// The offline engine's facade: owns the engine's thread and the worker living on it,
// forwards every request as a queued signal and re-emits the worker's results on the
// caller's thread. Destruction stops the thread after the epoch in progress.
class OfflineProcessing : public IOfflineProcessing
{
    Q_OBJECT
public:
    OfflineProcessing();
    ~OfflineProcessing() override;

public slots:
    void onUpdateParameterization(IOfflineProcessing::Parameterization parameterization) override
    {
        emit parameterizationUpdated(parameterization);
    }
    void onDataRequest(uint request) override { emit requestData(request); }
    void onAvgFFTRequest() override { emit requestAvgFFT(); }
    void onOfflineParameterizationRequest() override { emit requestParameterization(); }
    void onBandPowerRequest() override { emit requestBandPower(); }
    void onArtifactsRequest() override { emit requestArtifacts(); }
    void onRawEEGRequest() override { emit requestRawEEG(); }
    void onFilteredEEGRequest() override { emit requestFilteredEEG(); }
    void onEOGCorrectedEEGRequest() override { emit requestEOGCorrectedEEG(); }
    void abortProcess() override { emit requestAbort(); }
    void onOfflineProcessingRequest(QString filename, int channels, bool accel) override
    {
        emit requestOfflineProcessing(filename, channels, accel);
    }
    void onClearData() override { emit requestClearData(); }
    void handleResults(bool aborted) { emit processingFinished(aborted); }

signals:
    void parameterizationUpdated(IOfflineProcessing::Parameterization parameterization);
    void requestData(uint request);
    void requestAvgFFT();
    void requestParameterization();
    void requestBandPower();
    void requestArtifacts();
    void requestRawEEG();
    void requestFilteredEEG();
    void requestEOGCorrectedEEG();
    void requestOfflineProcessing(QString, int, bool);
    void requestAbort();
    void requestClearData();

private:
    OfflineProcessingWorker worker;
    QThread thread;
};
