#pragma once

#include "prefilter.h"
#include "realfft.h"

#include "recording/channeldata.h"

#include <QObject>
#include <QVector>

// Live power spectra and EEG band powers over a sliding window of every channel.
//
// Each sample enters the window of each of the first n channels (in microvolts);
// every `_windowShift` samples each channel's window is detrended, tapered with a
// Hamming window and transformed, giving its power spectrum, its high-amplitude flag
// and the powers of the six classic bands and two custom bands. The window rings
// are written in place (no shifting), the FFT plan and the taper are made once per
// window length.
class BandPowerExtraction : public QObject
{
    Q_OBJECT
public:
    enum Band { Delta = 0, Theta, Alpha, Beta, Gamma, SMR, Custom1, Custom2, BandCount };

    static constexpr int MaxChannels = ChannelData::MaxChannels;
    // It takes the pre-filter's output.
    static constexpr double SampleRate = PreFilter::OutputRate;
    // Window lengths accepted by setCalculationWindow.
    static constexpr int MinWindow = 1;
    static constexpr int MaxWindow = 1 << 16;

    explicit BandPowerExtraction(QObject *parent = nullptr);

    void setNumOfChannels(int channels);
    void setActive(bool active);
    void setSpectrumChannel(int channel);

    int numOfChannels() const { return numChannels; }
    bool isActive() const { return active; }
    int calculationWindow() const { return windowLength; }
    int shift() const { return _windowShift; }
    float resolution() const { return binResolution; }
    double highAmpArtifactThreshold() const { return artefactThreshold; }
    int spectrumChannel() const { return psdChannel; }
    QVector<double> spectrum(int channel) const;
    QVector<double> bandPower(int band) const;
    QVector<bool> artefactFlags() const { return highAmpArtefacts; }

    // One channel's computation, free of object state. `window` holds n samples in
    // microvolts in the order they are analysed and is detrended and tapered in place;
    // `taper` holds n window values and `fft` is a plan of length n. Writes n/2 + 1
    // power values (single-precision results) to `power` and returns the largest
    // |detrended * taper| value.
    static float channelSpectrum(float *window, int n, const float *taper, RealFft &fft, double *power);
    // Power of the band [lower, upper] (both edges inclusive) of a spectrum of `bins`
    // values spaced `resolution` Hz: (upper - lower) * sum / (2 * (count - 1)), with
    // sum and count over the bins inside the band in single precision. A band of fewer
    // than two bins has power 0.
    static double bandPower(const double *power, int bins, float resolution, double lower, double upper);

public slots:
    void onNewData(ChannelData data);
    void onMultipleNewData(QVector<ChannelData> data, int unused);
    void setCalculationWindow(int sampleDuration);
    void setShift(int sampleDuration);
    void setHighAmpArtifactThreshold(double threshold);
    void setCustomB1fc(double fc1, double fc2);
    void setCustomB2fc(double fc1, double fc2);
    void onBand1Idx(int band1idx);
    void onBand2Idx(int band2idx);

signals:
    void PSDFinished(QVector<double> PSD, double resolution, int channel);
    void PSDAllChannels(QVector<QVector<double> > PSD, QVector<bool> HighAmpArt, double resolution);
    void PSDBandPower(QVector<double> Delta, QVector<double> Theta, QVector<double> Alpha,
                      QVector<double> Beta, QVector<double> Gamma, QVector<double> SMR,
                      QVector<double> B1, QVector<double> B2, int _windowShift, qlonglong timestamp);
    void userCustomBands(QVector<double> b1, QVector<double> b2, int Shift, qlonglong timestamp);

private:
    void compute(qint64 timeStamp);
    QVector<double> selectedBand(int selection, bool secondOutput, const QVector<double> &previous) const;

    int numChannels = 8;
    bool active = true;
    double artefactThreshold = 100.0;
    int psdChannel = 0;
    int windowLength = 500;
    int _windowShift = 50;
    float binResolution = 1.0f;
    int sampleCounter = 0;
    int band1Selection = 1;
    int band2Selection = 0;
    double custom1Lower = 0.0, custom1Upper = 1.0;
    double custom2Lower = 0.0, custom2Upper = 1.0;

    QVector<QVector<float> > rings;      // per channel, N samples written at ringPos
    int ringPos = 0;                     // slot of the oldest sample, next to be written
    QVector<QVector<double> > spectra;   // per channel, N/2 + 1 bins
    QVector<bool> highAmpArtefacts;
    QVector<double> bandPowers[BandCount];
    QVector<double> b1Output, b2Output;

    RealFft fft;
    QVector<float> taper;                // Hamming window of length N
    QVector<float> ordered;              // one channel's window, newest first
};
