#pragma once

#include <QVector>

#include <complex>

// Spectral building blocks shared by the processing stages: taper windows, the
// least-squares line, and magnitude and power spectra over `RealFft` (plans cached
// per length and thread). Stateless and callable from any thread.
class Spectrum
{
public:
    enum WindowType {
        Rectangular = 1,
        Triangular = 2, // two halves: w[t] = t/h, w[h + t] = 1 - t/h, h = n/2; odd n leaves the last value
        Hann = 3,       // 0.5 * (1 - cos(2 pi i / (n - 1)))
        Hamming = 4,    // 0.54 - 0.46 * cos(2 pi i / (n - 1))
        Sine = 5        // sin(pi i / (n - 1))
    };

    // Fills values[0 .. n-1] with a window of `type` and returns the sum of the n values,
    // accumulated in single precision. An unknown type leaves the values untouched (the
    // sum is then that of what was there). A length-1 window is 1 for every type but
    // triangular, whose single value is left untouched.
    static float window(int n, int type, float *values);
    static QVector<float> window(int n, int type);

    // Least-squares line y = slope * x + intercept, sums in double precision.
    // Returns 0 when fitted, 1 when n < 2, 2 when the x values have no spread;
    // slope and intercept are 0 for 1 and 2.
    enum LineFitStatus { Fitted = 0, TooFewPoints = 1, NoSpread = 2 };
    static int lineFit(const float *x, const float *y, int n, float &slope, float &intercept);
    // The same with x = 0, 1, ..., n - 1.
    static int lineFit(const float *y, int n, float &slope, float &intercept);

    // Real forward FFT of `count` samples zero-padded to `fftLength`, through the calling
    // thread's cached plan; `out` holds fftLength/2 + 1 values. False for fftLength < 1.
    static bool realForward(const float *samples, int count, int fftLength, std::complex<float> *out);

    // Magnitudes sqrt(re^2 + im^2) of the first `bins` bins of the real FFT of `count`
    // samples zero-padded to `fftLength` (not scaled). Bins beyond fftLength/2 + 1, or all
    // of them when the transform cannot be made, are written as 0. Returns the number of
    // bins that carry a computed value.
    static int magnitudes(const float *samples, int count, int fftLength, int bins, float *out);
};
