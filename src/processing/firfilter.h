#pragma once

#include "recording/channeldata.h"

#include <QObject>
#include <QVector>

#include <vector>

// Array arithmetic of the FIR stage, free of any object state.
namespace fir {

// One streaming step: y = line[0]*h[0] + ... + line[n-2]*h[n-2] + x*h[n-1], the line
// (n-1 values, oldest first) moving down by one and taking x at its back. n >= 2.
double step(const double *h, double *line, int n, double x);

// Block form of `step`: `work` holds the n-1 line values followed by `count` new
// inputs; out[i] = work[i]*h[0] + ... + work[i+n-1]*h[n-1] for i < count, each sum in
// the same order as `step`, so both give bit-identical results. The caller takes the
// last n-1 values of `work` as the new line. n >= 2.
void block(const double *h, int n, const double *work, int count, double *out);

} // namespace fir

// Streaming finite-impulse-response stage and the FIR designs of the system.
//
// Up to 32 channels, one delay line each. Results return into the integer samples by
// truncation toward zero (saturating at the 32-bit range). A stage that is enabled
// while it holds fewer than two taps passes its samples through unchanged.
class FirFilter : public QObject
{
    Q_OBJECT
public:
    FirFilter();
    explicit FirFilter(const QVector<double> &coefficients);

    void setNumOfChannels(int channels);
    int numOfChannels() const { return numChannels; }
    void enable() { enabled = true; }
    void disable() { enabled = false; }
    bool isEnabled() const { return enabled; }
    void resetBuffer(int channel);
    void resetBuffers();
    void setCoefficients(const QVector<double> &coefficients);
    const QVector<double> &getCoefficients() const { return coefficients; }
    const QVector<double> &delayLine(int channel) const { return lines[channel]; }

    // How late what passes leaves this stage, in samples: half the kernel's length less
    // one, as the kernels designed here are symmetric (linear phase); none while it is
    // off or has no kernel to filter with.
    double delaySamples() const { return enabled && coefficients.size() >= 2 ? (coefficients.size() - 1) / 2.0 : 0.0; }

    // Filters channel `channel` of `sample` in place (no mask or enable test).
    void filterSample(ChannelData &sample, int channel);

    // Runs the filter out at the end of a stream: `lead` (what the stage before still
    // had to give) is filtered, then the stream's last sample again for the filter's
    // delay, as its edge, so that the output reaches the stream's last sample. Returns
    // the outputs; nothing is emitted. Off, it returns `lead` as it is. Empty when no
    // sample came since the last run-out or reset.
    QVector<ChannelData> runOut(QVector<ChannelData> lead);

    static QVector<double> lowPassCoeff(double cutOff, int taps, double samplingRate);
    static QVector<double> highPassCoeff(double cutOff, int taps, double samplingRate);
    static QVector<double> bandPassCoeff(double lowerCutOff, double upperCutOff, int taps,
                                         double samplingRate);
    // output[i] = h[0]*signal[i+N] + ... + h[N-1]*signal[i+1] for i < L-N (L the signal
    // length, N the kernel length). When L < N the output keeps its length, all zeros.
    static void convolve(const QVector<double> &signal, const QVector<double> &coefficients,
                         QVector<double> &output);

public slots:
    void onNewData(ChannelData data);
    void onMultipleNewData(QVector<ChannelData> data, int count);

signals:
    void newProcessedData(ChannelData data);
    void newMultipleProcessedData(QVector<ChannelData> data, int count);

private:
    bool canFilter() const { return enabled && coefficients.size() >= 2 && numChannels > 0; }
    // Filters a block in place, channel by channel.
    void filterBlock(QVector<ChannelData> &data);
    void takeLast(const ChannelData &sample)
    {
        lastInput = sample;
        holdsTail = true;
    }

    QVector<double> coefficients;
    QVector<double> lines[ChannelData::MaxChannels];
    int numChannels = 0;
    bool enabled = false;
    std::vector<double> work;    // block scratch: line + new inputs
    std::vector<double> results; // block scratch: outputs
    std::vector<int> rows;       // block scratch: samples carrying the channel
    // The newest sample taken in, and whether any came since the last run-out or reset.
    ChannelData lastInput;
    bool holdsTail = false;
};
