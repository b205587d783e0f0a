/*
 * Stateless spectral and statistics helpers for the offline engine: a one-sided amplitude spectrum
 * through a per-thread real FFT, least-squares detrending, band-power integration over spectrum
 * bins, squaring, and epoch statistics from running sums. Apart from the thread-local FFT buffers,
 * the functions share no state.
 */
#include "offlineanalysis.h"

#include "realfft.h"

#include <cmath>
#include <complex>
#include <vector>

void amplitudeSpectrum(const QVector<double> &signal, int samplingRate, QVector<float> &amplitude,
                       QVector<float> &frequency)
{
    const int n = signal.size();
    if (n < 2) {
        amplitude.clear();
        frequency.clear();
        return;
    }
    const int m = n / 2;
    // thread_local buffers keep their capacity between calls on one thread, so epochs of the same
    // length do not reallocate, and concurrent threads never share them.
    thread_local std::vector<float> in;
    thread_local std::vector<std::complex<float>> out;
    in.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        in[size_t(i)] = float(signal[i]);
    RealFft &fft = RealFft::forThread(n);
    out.resize(size_t(fft.bins()));
    amplitude.resize(m + 1);
    frequency.resize(m + 1);
    // On a failed transform the outputs keep their n/2 + 1 size but hold zeros, unlike the empty
    // result for n < 2.
    if (!fft.forward(in.data(), n, out.data())) {
        amplitude.fill(0.0f);
        frequency.fill(0.0f);
        return;
    }
    // For fs = 500 and n = 5000: m = 2500 and w = 250 / 2500 = 0.1 Hz, so bin 2500 lies at 250 Hz.
    const float w = float(samplingRate / 2) / float(m);
    for (int i = 0; i <= m; ++i) {
        const double re = double(out[size_t(i)].real()) / n;
        const double im = double(out[size_t(i)].imag()) / n;
        amplitude[i] = float(2.0 * std::sqrt(re * re + im * im));
        frequency[i] = float(i) * w;
    }
}

void linearDetrend(const QVector<double> &signal, QVector<double> &output)
{
    const int n = signal.size();
    output.resize(n);
    if (n == 0)
        return;
    double st = 0.0, sx = 0.0, stx = 0.0, stt = 0.0;
    for (int t = 0; t < n; ++t) {
        const double x = signal[t];
        st += t;
        sx += x;
        stx += t * x;
        stt += double(t) * t;
    }
    // den is 0 only for n = 1; the slope is then 0 and the single output is 0.
    const double den = n * stt - st * st;
    const double slope = den != 0.0 ? (n * stx - st * sx) / den : 0.0;
    const double intercept = (sx - slope * st) / n;
    double mean = 0.0;
    for (int t = 0; t < n; ++t) {
        output[t] = signal[t] - (slope * t + intercept);
        mean += output[t];
    }
    // Least-squares residuals already have zero mean in exact arithmetic, so this pass removes
    // only rounding leftovers.
    mean /= n;
    for (double &v : output)
        v -= mean;
}

void computeBandPowers(const QVector<double> &power, const QVector<FrequencyBand> &bands,
                       const QVector<double> &frequency, QVector<double> &output)
{
    const int bins = qMin(power.size(), frequency.size());
    // The spacing is taken from the first two bins. Example: with bins 0.1 Hz apart, a band of
    // 8..12 Hz holds 41 bins and gives 4 * S / 40 = 0.1 S.
    const double spacing = bins >= 2 ? frequency[1] - frequency[0] : 0.0;
    output.resize(bands.size());
    for (int b = 0; b < bands.size(); ++b) {
        const FrequencyBand &band = bands[b];
        double s = 0.0;
        int c = 0;
        for (int i = 0; i < bins; ++i) {
            // Both ends are inclusive, so a bin on the shared edge of two adjacent bands counts in
            // both.
            if (band.low <= frequency[i] && frequency[i] <= band.high) {
                s += power[i];
                ++c;
            }
        }
        if (c >= 2)
            output[b] = (band.high - band.low) * s / (c - 1);
        else if (c == 1)
            output[b] = s * spacing;
        else
            output[b] = 0.0;
    }
}

QVector<double> squared(const QVector<double> &values)
{
    QVector<double> out(values.size());
    for (int i = 0; i < values.size(); ++i)
        out[i] = values[i] * values[i];
    return out;
}

BandStatistics bandStatistics(double sum, double sumOfSquares, double n)
{
    BandStatistics s;
    if (n <= 0.0)
        return s;
    s.mean = sum / n;
    // A count between 0 and 2 (such as 1) yields the mean only.
    if (n < 2.0)
        return s;
    // Example: the values 1, 2, 3 give S = 6, Q = 14, n = 3: (14 - 12) / 2 = 1, so the deviation
    // is 1 and the error is 1 / sqrt(3) ≈ 0.577.
    const double radicand = (sumOfSquares - sum * sum / n) / (n - 1.0);
    s.deviation = radicand > 0.0 ? std::sqrt(radicand) : 0.0; // rounding can leave -0 or -eps
    s.standardError = s.deviation / std::sqrt(n);
    return s;
}
