#pragma once

#include "iofflineprocessing.h"

#include <QFile>
#include <QMap>
#include <QVector>

#include <memory>
#include <vector>

class ChannelPool;
class QTimer;

// The offline engine's worker: lives on the engine's thread, analyses one epoch of the
// input ".easy" recording per tick of a 0 ms timer, so requests queued from other
// threads (abort, clear, results) are handled between epochs.
//
// Implementation split by concern: requests and results (offlineprocessingworker.cpp),
// input, seek table, filter design and EOG training (offlineprocessingworker_input.cpp),
// epochs and statistics (offlineprocessingworker_epochs.cpp).
class OfflineProcessingWorker : public IOfflineProcessing
{
    Q_OBJECT
public:
    // Total stored trace samples (channels x samples) above which the traces are kept
    // at a reduced rate: one block mean per `decimation factor` samples.
    static constexpr qint64 TraceSampleBudget = 16000000;
    static constexpr int SamplesPerSecond = 500;

    OfflineProcessingWorker();
    ~OfflineProcessingWorker() override;

    // Reads the seconds from..to of `file` (one vector of (to - from) * rate values per
    // channel, µV) starting at the seek table's entry `from`; returns the lines read.
    static int getTimeEpoch(QFile &file, const QVector<qint64> &seekTable, int samplesPerSecond, int from,
                            int to, QVector<QVector<double> > &out, int channels);
    // Fills `table` with the byte offset of every `linesPerEntry`-th line (entry 0 is 0);
    // returns the number of lines of the file.
    static qint64 buildSecondIndex(QFile &file, QVector<qint64> &table, int linesPerEntry);

    // State, for tests and diagnostics.
    const Parameterization &parameterization() const { return params; }
    const QVector<double> &firCoefficients() const { return fir; }
    const QVector<qint64> &seekTable() const { return secondIndex; }
    const QVector<QVector<double> > &eogCoefficients() const { return eogCoeffs; }
    double epochCount() const { return epochs; }
    int decimationFactor() const { return decimation; }
    bool isRunning() const;

    // Threads a run uses for the channels of each epoch (ChannelPool); 0, the default,
    // follows the machine. Results are the same for every count. Takes effect at the
    // next run.
    void setThreadCount(int threads) { threadCount = qMax(0, threads); }

public slots:
    void onUpdateParameterization(IOfflineProcessing::Parameterization parameterization) override;
    void onDataRequest(uint request) override;
    void onAvgFFTRequest() override;
    void onOfflineParameterizationRequest() override;
    void onBandPowerRequest() override;
    void onArtifactsRequest() override;
    void onRawEEGRequest() override;
    void onFilteredEEGRequest() override;
    void onEOGCorrectedEEGRequest() override;
    void abortProcess() override;
    void onOfflineProcessingRequest(QString filename, int channels, bool accel) override;
    void onClearData() override;

    // Stops the timer on the engine's thread; the facade calls it as the thread ends.
    void stopTimer();

private slots:
    void process();

private:
    bool initializeDataStructures(const QString &filename);
    bool checkParameters() const;
    bool trainEogCorrection();
    void designBandFilter();
    void processCurrentEpoch();
    void advanceEpoch();
    void generateStatistics();
    void finishProcessing(bool aborted);
    void clearResults();
    void appendTrace(QVector<double> &trace, const double *lastSecond) const;

    // One second of the input as the epochs use it. Consecutive epochs share seconds,
    // and a second's referenced and filtered values do not depend on the epoch (the
    // reference works sample by sample; a 500-tap output depends only on the 500
    // samples up to it), so each second is read, referenced and filtered once.
    struct CachedSecond
    {
        bool complete = false;
        QVector<QVector<double> > raw;        // per channel, µV as read
        QVector<QVector<double> > referenced; // after the reference step
        QVector<QVector<double> > filtered;   // FIR output over the second before and this one
        std::vector<char> filteredReady;      // per channel: `filtered` holds its output
    };
    CachedSecond &cachedSecond(int second);
    // The cache entry of `second`, made (empty) when missing; fillSecond then reads it.
    // The two are apart so that the next epoch's new second can be read by one of the
    // pool's threads while the others work on the channels of this one.
    CachedSecond &secondSlot(int second, bool *isNew);
    void fillSecond(int second, CachedSecond &s);
    // Reads one second into `s.raw` through a kept buffer; the same values as
    // getTimeEpoch. False when the second is not complete in the file.
    bool readSecond(int second, CachedSecond &s);
    // FIR output of `channel` over the seconds `before` and `s`, into s.filtered.
    void filterSecond(const CachedSecond &before, CachedSecond &s, int channel) const;

    // Per-channel scratch of an epoch.
    struct ChannelScratch
    {
        QVector<double> y, d, power, bandPowers, frequencies;
        QVector<float> amplitude, frequency;
        bool accepted = false;
    };

    bool abortFlag = false;
    QTimer *timer = nullptr;
    QVector<qint64> secondIndex;
    QVector<QVector<double> > eogCoeffs;
    int runIn = 1;
    int currentSecond = 0;
    QVector<double> fir;
    Parameterization params;
    QFile inputFile;
    int duration = 0;
    double epochs = 0;
    int decimation = 1;
    QVector<QVector<double> > rawTraces;
    QVector<QVector<double> > filteredTraces;
    QVector<QVector<double> > eogTraces;
    QVector<QVector<double> > bandMean;
    QVector<QVector<double> > bandDeviation;
    QVector<QVector<double> > bandStandardError;
    QVector<QVector<double> > averageSpectrum;
    QVector<double> binFrequencies;
    QVector<double> artifacts;
    QMap<int, CachedSecond> seconds;
    // Seconds no longer needed, kept with their buffers for the next ones: a long run
    // then does not allocate and release the same memory once per second.
    QVector<CachedSecond> spareSeconds;
    std::vector<char> readBuffer;
    int threadCount = 0;
    std::unique_ptr<ChannelPool> pool;
    QVector<ChannelScratch> scratch;
};
