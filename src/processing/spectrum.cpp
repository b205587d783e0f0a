/*
 * Computes taper windows, least-squares lines and FFT magnitudes as static helpers with no shared
 * state. The transforms go through `RealFft::forThread`, which returns a plan for the requested
 * length. `magnitudes` also keeps its complex scratch buffer per thread, so repeated calls on one
 * thread reuse that storage.
 */
#include "spectrum.h"

#include "realfft.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr double Pi = 3.14159265358979323846;
}

float Spectrum::window(int n, int type, float *values)
{
    if (n < 1 || !values)
        return 0.0f;
    // Divisor of the Hann, Hamming and sine formulas. Each loop handles n = 1 in its own branch,
    // so the 1.0 only keeps this value from being zero.
    const double denominator = n > 1 ? double(n - 1) : 1.0;
    switch (type) {
    case Rectangular:
        std::fill(values, values + n, 1.0f);
        break;
    case Triangular: {
        // For n = 8, h = 4: the first half is 0, 0.25, 0.5, 0.75 and the second half is 1, 0.75,
        // 0.5, 0.25.
        const int h = n / 2;
        for (int t = 0; t < h; ++t) {
            values[t] = float(t) / float(h);
            values[h + t] = 1.0f - float(t) / float(h);
        }
        break;
    }
    case Hann:
        for (int i = 0; i < n; ++i)
            values[i] = n > 1 ? float(0.5 * (1.0 - std::cos(2.0 * Pi * i / denominator))) : 1.0f;
        break;
    case Hamming:
        for (int i = 0; i < n; ++i)
            values[i] = n > 1 ? float(0.54 - 0.46 * std::cos(2.0 * Pi * i / denominator)) : 1.0f;
        break;
    case Sine:
        for (int i = 0; i < n; ++i)
            values[i] = n > 1 ? float(std::sin(Pi * i / denominator)) : 1.0f;
        break;
    default:
        break;
    }
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += values[i];
    return sum;
}

QVector<float> Spectrum::window(int n, int type)
{
    // A negative length gives an empty vector, so the pointer overload sees n = 0 and returns at
    // once.
    QVector<float> values(std::max(0, n), 0.0f);
    window(values.size(), type, values.data());
    return values;
}

int Spectrum::lineFit(const float *x, const float *y, int n, float &slope, float &intercept)
{
    slope = 0.0f;
    intercept = 0.0f;
    if (n < 2 || !x || !y)
        return TooFewPoints;
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (int i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
        sxx += double(x[i]) * x[i];
        sxy += double(x[i]) * y[i];
    }
    // Sum of squared deviations of x from its mean; it is zero when every x is equal.
    const double spread = sxx - sx * sx / n;
    if (spread == 0.0)
        return NoSpread;
    const double s = (sxy - sy * sx / n) / spread;
    slope = float(s);
    // The intercept is mean(y) minus slope times mean(x).
    intercept = float((sy - sx * s) / n);
    return Fitted;
}

int Spectrum::lineFit(const float *y, int n, float &slope, float &intercept)
{
    slope = 0.0f;
    intercept = 0.0f;
    if (n < 2 || !y)
        return TooFewPoints;
    // Closed-form sums of t = 0 .. n-1.
    const double N = n;
    // For n = 4, st = 6 and stt = 14, so spread = 14 - 36/4 = 5. The spread is positive for every
    // n >= 2, so this overload needs no NoSpread branch.
    const double st = N * (N - 1.0) / 2.0;
    const double stt = (N - 1.0) * N * (2.0 * N - 1.0) / 6.0;
    double sy = 0.0, sty = 0.0;
    for (int t = 0; t < n; ++t) {
        sy += y[t];
        sty += double(t) * y[t];
    }
    const double spread = stt - st * st / N;
    const double s = (sty - sy * st / N) / spread;
    slope = float(s);
    intercept = float((sy - st * s) / N);
    return Fitted;
}

bool Spectrum::realForward(const float *samples, int count, int fftLength, std::complex<float> *out)
{
    if (fftLength < 1)
        return false;
    return RealFft::forThread(fftLength).forward(samples, count, out);
}

int Spectrum::magnitudes(const float *samples, int count, int fftLength, int bins, float *out)
{
    if (!out || bins < 1)
        return 0;
    // Zeroing first means every early return, and every bin past the transform's end, leaves 0 in
    // the output.
    std::fill(out, out + bins, 0.0f);
    if (fftLength < 1)
        return 0;
    RealFft &fft = RealFft::forThread(fftLength);
    // thread_local, so concurrent callers never share the scratch buffer. The resize reuses its
    // capacity from earlier calls on the same thread.
    thread_local std::vector<std::complex<float>> spectrum;
    spectrum.resize(size_t(fft.bins()));
    if (!fft.forward(samples, count, spectrum.data()))
        return 0;
    // With fftLength = 4096 the transform has 2049 bins. Asking for 3000 fills 2049 of them and
    // leaves the other 951 at 0.
    const int filled = std::min(bins, fft.bins());
    for (int k = 0; k < filled; ++k)
        out[k] = std::sqrt(spectrum[size_t(k)].real() * spectrum[size_t(k)].real()
                           + spectrum[size_t(k)].imag() * spectrum[size_t(k)].imag());
    return filled;
}
