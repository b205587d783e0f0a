/*
 * Handles the worker's requests and results. Parameter updates and data clears are refused while a
 * run's timer is active, result requests emit the tables as they currently stand, and abort only
 * sets a flag that the run reads later.
 */
#include "offlineprocessingworker.h"

#include "recording/channelpool.h"

#include <QDebug>
#include <QTimer>

OfflineProcessingWorker::OfflineProcessingWorker() : IOfflineProcessing(nullptr), params(0)
{
    registerMetaTypes();
    // Designed once here so that fir exists before any parameters arrive.
    designBandFilter();
}

OfflineProcessingWorker::~OfflineProcessingWorker()
{
    clearResults();
    delete timer; // stopped on the engine's thread before it ended
}

// Before the first run no timer exists, which counts as not running.
bool OfflineProcessingWorker::isRunning() const { return timer && timer->isActive(); }

void OfflineProcessingWorker::stopTimer()
{
    if (timer)
        timer->stop();
    // Closing the input here releases the run's file on the engine thread as well.
    inputFile.close();
}

void OfflineProcessingWorker::onUpdateParameterization(IOfflineProcessing::Parameterization parameterization)
{
    // The run's tables are sized by the record it started with; a new channel count or
    // band list in the middle of it would index past them.
    if (isRunning()) {
        qDebug() << "Offline Processing parameter update ignored: Processing in progress";
        return;
    }
    params = parameterization;
    designBandFilter();
}

void OfflineProcessingWorker::onOfflineParameterizationRequest()
{
    emit currentOfflineParameterization(params);
}

void OfflineProcessingWorker::onRawEEGRequest() { emit rawEEG(rawTraces, decimation); }

void OfflineProcessingWorker::onFilteredEEGRequest() { emit filteredEEG(filteredTraces, decimation); }

void OfflineProcessingWorker::onEOGCorrectedEEGRequest() { emit eogCorrectedEEG(eogTraces, decimation); }

void OfflineProcessingWorker::onArtifactsRequest() { emit calculatedArtifacts(artifacts); }

void OfflineProcessingWorker::onAvgFFTRequest()
{
    emit calculatedAverageFFT(averageSpectrum, binFrequencies, artifacts);
}

void OfflineProcessingWorker::onBandPowerRequest()
{
    emit calculatedBandPower(bandMean, bandStandardError, artifacts);
}

void OfflineProcessingWorker::onDataRequest(uint request)
{
    // Any nonzero value sends all five results; the value is not examined further.
    if (request == 0)
        return;
    onAvgFFTRequest();
    onBandPowerRequest();
    onRawEEGRequest();
    onFilteredEEGRequest();
    onEOGCorrectedEEGRequest();
}

// Only a flag: process and generateStatistics test it, so the abort takes effect at the next tick
// or statistics stage.
void OfflineProcessingWorker::abortProcess() { abortFlag = true; }

void OfflineProcessingWorker::onClearData()
{
    // Before the first run there is no timer, and the request is dropped.
    if (!timer)
        return;
    if (timer->isActive()) {
        qDebug() << "Offline Processing data clear request ignored: Processing in progress";
        return;
    }
    clearResults();
}

// Empties every result table, the seek table and the EOG coefficients.
void OfflineProcessingWorker::clearResults()
{
    rawTraces.clear();
    filteredTraces.clear();
    eogTraces.clear();
    averageSpectrum.clear();
    bandMean.clear();
    bandDeviation.clear();
    bandStandardError.clear();
    artifacts.clear();
    secondIndex.clear();
    eogCoeffs.clear();
}
