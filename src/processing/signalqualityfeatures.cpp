/*
 * Keeps a ring of the latest samples for each channel and computes signal-quality features of one
 * channel on request. computeChannelFeatures copies the ring oldest first and scales it by 1/1000.
 * It then takes the offset and the raw spread, removes a least-squares line, and computes moments
 * of the residual. Only when the ring is full does it also take band RMS values from the
 * residual's magnitude spectrum. Results go into members, and the work buffers are reused between
 * calls.
 */
#include "signalqualityfeatures.h"

#include "spectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>

SignalQualityFeatures::SignalQualityFeatures() = default;

void SignalQualityFeatures::addSample(double value, int channel)
{
    // Out-of-range channels are ignored; a channel's storage is allocated on its first sample.
    if (channel < 0 || channel >= Channels)
        return;
    Ring &ring = sampleBuffers[channel];
    if (ring.values.empty())
        ring.values.resize(BufferLength);
    if (ring.count < BufferLength) {
        ring.values[size_t((ring.start + ring.count) % BufferLength)] = value;
        ++ring.count;
    } else {
        // Once the ring is full, the new value overwrites the oldest and start moves on, so the
        // ring stays in oldest-first order.
        ring.values[size_t(ring.start)] = value; // the oldest gives way
        ring.start = (ring.start + 1) % BufferLength;
    }
}

QVector<double> SignalQualityFeatures::bufferedSamples(int channel) const
{
    QVector<double> out;
    if (channel < 0 || channel >= Channels)
        return out;
    const Ring &ring = sampleBuffers[channel];
    out.reserve(ring.count);
    for (int i = 0; i < ring.count; ++i)
        out.append(ring.values[size_t((ring.start + i) % BufferLength)]);
    return out;
}

void SignalQualityFeatures::computeChannelFeatures(int channel)
{
    workCopy = bufferedSamples(channel);
    const int n = workCopy.size();
    double *x = workCopy.data();

    for (int i = 0; i < n; ++i)
        x[i] /= 1000.0;

    float floatSum = 0.0f;
    for (int i = 0; i < n; ++i)
        floatSum += float(x[i]);
    offset = double(floatSum) / n / 1000.0;

    const float rawMean = floatSum / float(n);
    float squares = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float d = float(x[i]) - rawMean;
        squares += d * d;
    }
    // Population standard deviation about the raw mean, taken before detrending.
    rawStandardDeviation = std::sqrt(double(squares) / n);

    // Least-squares line against t = (i + 1) / 500 s. The sums run over the values less
    // their mean, which is the same line but leaves a constant signal exactly flat
    // instead of tilted by rounding.
    double level = 0;
    for (int i = 0; i < n; ++i)
        level += x[i];
    level /= n;
    double st = 0, sy = 0, sty = 0, stt = 0;
    for (int i = 0; i < n; ++i) {
        const double t = double(i + 1) / SampleRate;
        const double y = x[i] - level;
        st += t;
        sy += y;
        sty += t * y;
        stt += t * t;
    }
    // Least-squares slope per second. Scaled values rising by 1 per sample give a slope of 500.
    slope = (n * sty - st * sy) / (n * stt - st * st);
    // The fit ran on values less their mean, so that mean is added back into the intercept.
    intercept = level + (sy - slope * st) / n;
    drift = slope;

    // Leaves the residual about the fitted line at the same times t.
    for (int i = 0; i < n; ++i)
        x[i] -= slope * double(i + 1) / SampleRate + intercept;

    // Starting both extremes at 0 keeps the maximum at 0 or above and the minimum at 0 or below.
    maximum = 0;
    minimum = 0;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        maximum = std::max(maximum, x[i]);
        minimum = std::min(minimum, x[i]);
        sum += x[i];
    }
    mean = sum / n;
    double m2 = 0, m3 = 0, m4 = 0;
    for (int i = 0; i < n; ++i) {
        const double d = x[i] - mean;
        m2 += d * d;
        m3 += d * d * d;
        m4 += d * d * d * d;
    }
    standardDeviation = std::sqrt(m2 / n);
    const double sd2 = standardDeviation * standardDeviation;
    // Kurtosis and skewness divide the moment sums by n - 1, and kurtosis has 3 subtracted from
    // it.
    kurtosis = m4 / (sd2 * sd2) / (n - 1) - 3.0;
    skewness = m3 / (sd2 * standardDeviation) / (n - 1);

    // A partly filled ring zeroes the band values and skips the spectrum.
    if (n != BufferLength) {
        rms0_1 = rms1_40 = rms5_49 = rms49_51 = rms59_61 = rms0_250 = 0.0f;
        return;
    }
    detrended.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        detrended[size_t(i)] = float(x[i]);
    magnitudes.resize(size_t(SpectrumBins));
    magnitudeSpectrum(detrended.data(), n, SpectrumBins, magnitudes.data());
    const float *m = magnitudes.data();
    rms0_1 = bandRms(m, SpectrumBins, n, SampleRate, 0, 1);
    rms1_40 = bandRms(m, SpectrumBins, n, SampleRate, 1, 40);
    rms5_49 = bandRms(m, SpectrumBins, n, SampleRate, 5, 49);
    rms49_51 = bandRms(m, SpectrumBins, n, SampleRate, 49, 51);
    rms59_61 = bandRms(m, SpectrumBins, n, SampleRate, 59, 61);
    rms0_250 = bandRms(m, SpectrumBins, n, SampleRate, 0, 250);
}

bool SignalQualityFeatures::magnitudeSpectrum(const float *samples, int n, int bins, float *out)
{
    // With no samples the output is zeroed and false is returned.
    if (!out || bins < 1)
        return false;
    if (n < 1 || !samples) {
        std::fill(out, out + bins, 0.0f);
        return false;
    }
    thread_local std::vector<float> residual;
    thread_local std::vector<float> window;
    residual.resize(size_t(n));
    // The rectangular window is cached for each thread and rebuilt only when n changes.
    if (int(window.size()) != n) {
        window.resize(size_t(n));
        Spectrum::window(n, Spectrum::Rectangular, window.data());
    }
    float lineSlope = 0.0f, lineIntercept = 0.0f;
    // A second line is fitted, this time against the sample index, and removed before the
    // transform.
    Spectrum::lineFit(samples, n, lineSlope, lineIntercept);
    for (int i = 0; i < n; ++i)
        residual[size_t(i)] = (samples[i] - lineSlope * float(i) - lineIntercept) * window[size_t(i)];
    return Spectrum::magnitudes(residual.data(), n, n, bins, out) > 0;
}

// Bin i is at i * sampleRate / n Hz, and both band ends are inclusive: n = 1000 at 500 samples/s
// puts 49..51 Hz on bins 98..102.
float SignalQualityFeatures::bandRms(const float *magnitudes, int bins, int n, int sampleRate, int low, int high)
{
    const int half = n / 2;
    if (!magnitudes || n < 4 || half - 1 <= 0)
        return 0.0f;
    // Reads no more than n magnitudes, whatever the bin count.
    const int last = std::min(bins, n);
    float sum = 0.0f;
    for (int i = 0; i < last; ++i) {
        const float f = float(i) * float(sampleRate) / float(n);
        if (float(low) <= f && f <= float(high))
            sum += magnitudes[i] * magnitudes[i];
    }
    // The summed squares are divided by n and by n/2 - 1 before the root; n below 4 returns 0.
    return std::sqrt(sum / float(n) / float(half - 1));
}
