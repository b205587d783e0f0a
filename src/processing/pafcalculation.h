#pragma once

#include <QObject>
#include <QVector>

#include <vector>

// Peak alpha frequency (PAF) of every channel, from a stream of per-channel power
// spectra: the per-spectrum PAF history gives the most frequent PAF, its mean and its
// deviation once per buffering period; the average of a period's spectra gives an
// averaged PAF once per period.
//
// The spectral "buffer" of a period is kept as per-bin running sums rather than as
// every slot: the average is taken once, over the spectra held in the slots at that
// moment, so the sums give the same result with memory of one spectrum per channel.
// The PAF histories are rings of fixed capacity.
class pafCalculation : public QObject
{
    Q_OBJECT
public:
    static constexpr int SpectraPerSecond = 10;

    // Result of the peak estimator: PAF in Hz and the peak's ratio; -1 and -1 when no
    // bin qualifies.
    struct Peak
    {
        double paf = -1.0;
        double ratio = -1.0;
    };

    pafCalculation();
    ~pafCalculation() override;

    // The estimator applied to every spectrum: among the bins floor(8/r) .. floor(13/r)
    // that are not 0 and whose value exceeds 3 times the larger of the values 1 Hz below
    // and above (floor(1/r) bins), the first highest wins. Bins whose neighbours lie
    // outside the spectrum are not considered; r must be positive.
    static Peak estimatePeak(const QVector<double> &spectrum, double resolution);
    // The simpler estimator (first highest bin of the alpha range, ratio over its
    // neighbours), offered for completeness; nothing in the chain uses it.
    static Peak simplePeak(const QVector<double> &spectrum, double resolution);

    int channelCount() const { return channels; }
    int spectrumLength() const { return spectrumSize; }
    double storedResolution() const { return resolution; }
    int spectralSlots() const { return slotCount; }
    int pafCapacity() const { return capacity; }
    // A channel's PAF history, oldest first.
    QVector<double> pafHistory(int channel) const;
    QVector<double> ratioHistory(int channel) const;
    QVector<double> paf() const { return pafMode; }
    QVector<double> pafMean() const { return pafAverage; }
    QVector<double> pafDeviation() const { return pafStd; }
    QVector<double> averagedPaf() const { return avgPaf; }

public slots:
    void onCalculatedPSD(QVector<QVector<double> > PSD, QVector<bool> HighAmpArtifacts, double resolution);
    void setNumOfChannels(int channels);
    void resetPAFCalculation();
    void newPAFBufferingDuration(int duration);
    void resetSpectralBuffering();
    void spectralBufferingDuration(int duration);

signals:
    void calculatedPAF(QVector<double> PAF, QVector<double> mean, QVector<double> std);
    void CalulatedAvgPAF(QVector<double> PAF);
    void bufferedPSD(QVector<QVector<double> > PSD, double resolution);

private:
    struct History
    {
        std::vector<double> paf, ratio; // rings of capacity + 1 entries
        int start = 0;
        int count = 0;
    };

    void appendHistory(History &h, double pafValue, double ratioValue, bool dropOldest);
    void computeStatistics();
    void computeAverages();

    QVector<QVector<double> > spectralSums; // per channel, per bin
    bool averagePending = false;
    bool statisticsPending = false;
    int spectralDuration = 60;
    int slotCount = 600;
    int spectrumSize = 250;
    int writeIndex = 0;
    bool bufferFull = false;
    int receivedInPeriod = 0;
    double resolution = 0.0;
    QVector<double> pafAverage;
    QVector<double> pafStd;
    QVector<double> pafMode;
    QVector<double> avgPaf;
    int channels = 8;
    int pafDuration = 60;
    int capacity = 600;
    std::vector<History> histories;
};
