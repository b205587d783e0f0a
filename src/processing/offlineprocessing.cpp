/*
 * The constructor moves the worker onto the owned thread, connects each request signal to a worker
 * slot and each worker result back to this object's signal, then starts the thread; the destructor
 * quits and joins it. Sender and receiver then live on different threads, so both directions of
 * every connection are queued.
 */
#include "offlineprocessing.h"

OfflineProcessing::OfflineProcessing() : IOfflineProcessing(nullptr)
{
    registerMetaTypes();
    // The move happens before start, so the worker's slots run on the engine thread from its first
    // event.
    worker.moveToThread(&thread);
    using W = OfflineProcessingWorker;
    using F = OfflineProcessing;
    using I = IOfflineProcessing;
    connect(this, &F::parameterizationUpdated, &worker, &W::onUpdateParameterization);
    connect(this, &F::requestOfflineProcessing, &worker, &W::onOfflineProcessingRequest);
    connect(this, &F::requestAbort, &worker, &W::abortProcess);
    connect(this, &F::requestClearData, &worker, &W::onClearData);
    // This object stays on the constructing thread, so listeners receive the results there.
    connect(&worker, &I::processingFinished, this, &I::processingFinished);
    connect(this, &F::requestData, &worker, &W::onDataRequest);
    connect(this, &F::requestAvgFFT, &worker, &W::onAvgFFTRequest);
    connect(this, &F::requestParameterization, &worker, &W::onOfflineParameterizationRequest);
    connect(this, &F::requestBandPower, &worker, &W::onBandPowerRequest);
    connect(this, &F::requestArtifacts, &worker, &W::onArtifactsRequest);
    connect(this, &F::requestRawEEG, &worker, &W::onRawEEGRequest);
    connect(this, &F::requestFilteredEEG, &worker, &W::onFilteredEEGRequest);
    connect(this, &F::requestEOGCorrectedEEG, &worker, &W::onEOGCorrectedEEGRequest);
    connect(&worker, &I::currentOfflineParameterization, this, &I::currentOfflineParameterization);
    connect(&worker, &I::calculatedAverageFFT, this, &I::calculatedAverageFFT);
    connect(&worker, &I::calculatedBandPower, this, &I::calculatedBandPower);
    connect(&worker, &I::calculatedArtifacts, this, &I::calculatedArtifacts);
    connect(&worker, &I::rawEEG, this, &I::rawEEG);
    connect(&worker, &I::filteredEEG, this, &I::filteredEEG);
    connect(&worker, &I::eogCorrectedEEG, this, &I::eogCorrectedEEG);
    connect(&worker, &I::processProgress, this, &I::processProgress);
    // As the thread ends, its timer is stopped on it, so the worker can be destroyed here.
    connect(&thread, &QThread::finished, &worker, &W::stopTimer, Qt::DirectConnection);
    thread.start(QThread::InheritPriority);
}

OfflineProcessing::~OfflineProcessing()
{
    // quit ends the event loop after the event in progress, and wait blocks until stopTimer has
    // run. Only then are the members destroyed, the thread before the worker.
    thread.quit();
    thread.wait();
}
