#pragma once

#include <QVector>

#include <vector>

// Figures from which the electrode contact quality of one EEG channel is judged:
// DC offset, drift, spread and shape statistics of the detrended signal, and the RMS
// amplitude in six bands of a 4096-point spectrum. Keeps the last 4096 samples of
// each of 32 channels in rings. A plain class: no event loop, no locking.
//
// The result fields describe the channel of the last `computeChannelFeatures` call.
class SignalQualityFeatures
{
public:
    static constexpr int Channels = 32;
    static constexpr int BufferLength = 4096;
    static constexpr int SpectrumBins = BufferLength / 2 + 1;
    static constexpr int SampleRate = 500;

    SignalQualityFeatures();

    // Appends a value (nanovolts) to channel 0..31; a full buffer drops its oldest value.
    // Other channel numbers are ignored.
    void addSample(double value, int channel);
    // The buffered values of a channel, oldest first.
    QVector<double> bufferedSamples(int channel) const;
    // Computes every result for one channel. A channel outside 0..31 counts as empty.
    void computeChannelFeatures(int channel);

    // Magnitudes (not scaled) of the first `bins` bins of the real FFT of n samples after
    // removing their least-squares line (rectangular window). Bins beyond n/2 + 1, and
    // all bins when n < 1, are written as 0. Returns false when no spectrum was computed.
    static bool magnitudeSpectrum(const float *samples, int n, int bins, float *out);
    // RMS of the band [low, high] Hz (both edges inclusive) from `bins` magnitudes of an
    // n-point transform at `sampleRate`: sqrt(sum / n / (n/2 - 1)) with the sum of
    // squared magnitudes in single precision. Bins beyond `bins` are never read; a
    // transform of fewer than 4 points gives 0.
    static float bandRms(const float *magnitudes, int bins, int n, int sampleRate, int low, int high);

    QVector<double> workCopy;   // the last computation's channel, microvolts, detrended

    double offset = 0;               // millivolts
    double drift = 0;                // microvolts per second
    double maximum = 0;              // detrended, microvolts
    double kurtosis = 0;             // excess kurtosis of the detrended values
    double skewness = 0;
    double standardDeviation = 0;    // detrended, microvolts
    double rawStandardDeviation = 0; // before detrending, microvolts
    double minimum = 0;
    double mean = 0;
    double intercept = 0;            // microvolts
    double slope = 0;                // microvolts per second
    float rms0_250 = 0;
    float rms0_1 = 0;
    float rms1_40 = 0;
    float rms5_49 = 0;
    float rms49_51 = 0;
    float rms59_61 = 0;

private:
    struct Ring
    {
        std::vector<double> values; // capacity BufferLength once the first value arrives
        int start = 0;              // index of the oldest value
        int count = 0;
    };
    Ring sampleBuffers[Channels];
    std::vector<float> detrended;   // float copy handed to the spectrum
    std::vector<float> magnitudes;
};
