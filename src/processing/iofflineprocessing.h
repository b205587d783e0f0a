#pragma once

#include "frequencyband.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVector>

// The offline analysis engine as its callers see it: requests go in as slots, results
// come back as signals (queued across the engine's thread).
class IOfflineProcessing : public QObject
{
    Q_OBJECT
public:
    // What one run analyses and how. Seconds are whole seconds; amplitudes in microvolts.
    struct Parameterization
    {
        int channels;              // leading columns of every line that are analysed
        int startSecond = 0;       // analysed stretch of the full recording
        int endSecond = 0;         // (exclusive); only endSecond - startSecond matters
        int epochLength = 2;       // s; one more second in front is filter run-in
        int epochOverlap = 1;      // s; step from one epoch start to the next
        double highPass = 1.0;     // Hz
        double lowPass = 48.0;     // Hz
        int reference;             // 0 none, 1..channels that channel, channels+1 average
        bool eogCorrection = false;
        QVector<int> eogChannels;  // positions among the analysed channels, from 0
        int eogTrainingStart = 5;  // s of the engine's input file
        int eogTrainingEnd = 35;   // s (exclusive)
        double rejectThreshold = 75.0; // µV
        QVector<FrequencyBand> bands;

        explicit Parameterization(int channels = 0);
        static QVector<FrequencyBand> defaultBands();
    };

    explicit IOfflineProcessing(QObject *parent = nullptr) : QObject(parent) {}
    ~IOfflineProcessing() override = default;

    // Registers the record, the band types and "QVector<QVector<double> >" for queued signals.
    static void registerMetaTypes();

signals:
    void processingFinished(bool aborted);
    void processProgress(int step, int total, QString msg);
    void currentOfflineParameterization(IOfflineProcessing::Parameterization parameterization);
    void calculatedAverageFFT(QVector<QVector<double> > avgFFT, QVector<double> freqBins, QVector<double> artifacts);
    void calculatedBandPower(QVector<QVector<double> > meanBandPower, QVector<QVector<double> > steBandPower,
                             QVector<double> artifacts);
    void calculatedArtifacts(QVector<double> artifacts);
    void rawEEG(QVector<QVector<double> > rawEEG, int decimationFactor);
    void filteredEEG(QVector<QVector<double> > filteredEEG, int decimationFactor);
    void eogCorrectedEEG(QVector<QVector<double> > eogEEG, int decimationFactor);

public slots:
    virtual void onUpdateParameterization(IOfflineProcessing::Parameterization parameterization) = 0;
    virtual void onDataRequest(uint request) = 0;
    virtual void onAvgFFTRequest() = 0;
    virtual void onOfflineParameterizationRequest() = 0;
    virtual void onBandPowerRequest() = 0;
    virtual void onArtifactsRequest() = 0;
    virtual void onRawEEGRequest() = 0;
    virtual void onFilteredEEGRequest() = 0;
    virtual void onEOGCorrectedEEGRequest() = 0;
    virtual void abortProcess() = 0;
    virtual void onOfflineProcessingRequest(QString filename, int channels, bool accel) = 0;
    virtual void onClearData() = 0;
};

Q_DECLARE_METATYPE(IOfflineProcessing::Parameterization)
