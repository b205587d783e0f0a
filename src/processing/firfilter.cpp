#include "firfilter.h"

#include "sampleconversion.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr double Pi = 3.141592653589793;

template<typename TapFn>
QVector<double> design(int taps, TapFn tap)
{
    QVector<double> h;
    if (taps <= 0)
        return h;
    h.resize(taps);
    const double centre = (taps - 1) * 0.5;
    for (int i = 0; i < taps; ++i)
        h[i] = tap(double(i) - centre);
    return h;
}

double angular(double f, double samplingRate) { return f / (samplingRate * 0.5) * Pi; }
} // namespace

namespace fir {

double step(const double *h, double *line, int n, double x)
{
    double y = 0.0;
    const int last = n - 2;
    for (int k = 0; k < last; ++k) {
        y += line[k] * h[k];
        line[k] = line[k + 1];
    }
    y += line[last] * h[last];
    line[last] = x;
    y += x * h[n - 1];
    return y;
}

// The vector helpers never cross a translation unit, so the ABI note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {
typedef double V4 __attribute__((vector_size(32)));

inline __attribute__((always_inline)) V4 load4(const double *p)
{
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline __attribute__((always_inline)) void store4(double *p, V4 v) { std::memcpy(p, &v, sizeof v); }

// Sixteen outputs at a time in four vector accumulators. Every lane is one output whose
// products are added from the oldest tap up, exactly like `step` (multiplications and
// additions stay separate: no fused multiply-add), so the lanes are bit-identical to
// the scalar sums. Returns how many outputs it wrote (a multiple of 4).
inline __attribute__((always_inline)) int blockKernel(const double *h, int n, const double *work, int count,
                                                      double *out)
{
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        V4 a0 = {0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0;
        const double *w = work + i;
        for (int k = 0; k < n; ++k) {
            const double hk = h[k];
            const V4 hv = {hk, hk, hk, hk};
            const double *p = w + k;
            a0 += load4(p) * hv;
            a1 += load4(p + 4) * hv;
            a2 += load4(p + 8) * hv;
            a3 += load4(p + 12) * hv;
        }
        store4(out + i, a0);
        store4(out + i + 4, a1);
        store4(out + i + 8, a2);
        store4(out + i + 12, a3);
    }
    for (; i + 4 <= count; i += 4) {
        V4 a0 = {0, 0, 0, 0};
        const double *w = work + i;
        for (int k = 0; k < n; ++k) {
            const double hk = h[k];
            const V4 hv = {hk, hk, hk, hk};
            a0 += load4(w + k) * hv;
        }
        store4(out + i, a0);
    }
    return i;
}

// The same kernel built for AVX2 and for the base instruction set, chosen once at run
// time (a plain test rather than an ifunc, which sanitizer builds cannot resolve).
__attribute__((target("avx2"))) int blockAvx2(const double *h, int n, const double *work, int count, double *out)
{
    return blockKernel(h, n, work, count, out);
}

int blockBase(const double *h, int n, const double *work, int count, double *out)
{
    return blockKernel(h, n, work, count, out);
}

int blockWide(const double *h, int n, const double *work, int count, double *out)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? blockAvx2(h, n, work, count, out) : blockBase(h, n, work, count, out);
}
} // namespace

void block(const double *h, int n, const double *work, int count, double *out)
{
    int i = blockWide(h, n, work, count, out);
    for (; i < count; ++i) {
        double y = 0.0;
        const double *w = work + i;
        for (int k = 0; k < n; ++k)
            y += w[k] * h[k];
        out[i] = y;
    }
}

} // namespace fir

FirFilter::FirFilter() : QObject(nullptr) {}

FirFilter::FirFilter(const QVector<double> &coeffs) : QObject(nullptr)
{
    setCoefficients(coeffs);
}

void FirFilter::setNumOfChannels(int channels)
{
    numChannels = qBound(0, channels, int(ChannelData::MaxChannels));
}

void FirFilter::resetBuffer(int channel)
{
    if (channel < 0 || channel >= ChannelData::MaxChannels)
        return;
    std::fill(lines[channel].begin(), lines[channel].end(), 0.0);
}

void FirFilter::resetBuffers()
{
    for (int c = 0; c < ChannelData::MaxChannels; ++c)
        resetBuffer(c);
    holdsTail = false;
}

void FirFilter::setCoefficients(const QVector<double> &coeffs)
{
    const int n = coeffs.size();
    if (n != coefficients.size()) {
        coefficients.resize(n);
        for (QVector<double> &line : lines)
            line.resize(qMax(0, n - 1)); // QVector zero-fills what it adds
    }
    std::copy(coeffs.cbegin(), coeffs.cend(), coefficients.begin());
}

void FirFilter::filterSample(ChannelData &sample, int channel)
{
    const int n = coefficients.size();
    if (n < 2 || channel < 0 || channel >= ChannelData::MaxChannels)
        return;
    const double y = fir::step(coefficients.constData(), lines[channel].data(), n,
                               double(sample.data[channel]));
    sample.data[channel] = sampleconversion::truncToSample(y);
}

void FirFilter::onNewData(ChannelData data)
{
    takeLast(data);
    if (canFilter()) {
        for (int c = 0; c < numChannels; ++c)
            if (data.mask & (1u << c))
                filterSample(data, c);
    }
    emit newProcessedData(data);
}

void FirFilter::onMultipleNewData(QVector<ChannelData> data, int count)
{
    if (!data.isEmpty())
        takeLast(data.constLast());
    filterBlock(data);
    emit newMultipleProcessedData(data, count);
}

QVector<ChannelData> FirFilter::runOut(QVector<ChannelData> lead)
{
    if (!lead.isEmpty())
        takeLast(lead.constLast());
    if (!holdsTail)
        return lead;
    holdsTail = false;
    if (!canFilter())
        return lead;
    // A kernel of n taps (symmetric) centres its output (n - 1) / 2 samples back: as
    // many edge samples as that, rounded up, bring the last one to the output.
    const int edge = int(coefficients.size() / 2);
    QVector<ChannelData> out = lead;
    out.reserve(lead.size() + edge);
    for (int k = 0; k < edge; ++k)
        out.append(lastInput);
    filterBlock(out);
    return out;
}

void FirFilter::filterBlock(QVector<ChannelData> &data)
{
    if (canFilter() && !data.isEmpty()) {
        // Channel by channel over the whole block: the result equals running
        // filterSample sample by sample, since the channels do not interact.
        const int n = coefficients.size();
        const double *h = coefficients.constData();
        ChannelData *samples = data.data();
        const int m = data.size();
        for (int c = 0; c < numChannels; ++c) {
            rows.clear();
            for (int r = 0; r < m; ++r)
                if (samples[r].mask & (1u << c))
                    rows.push_back(r);
            const int taken = int(rows.size());
            if (taken == 0)
                continue;
            double *line = lines[c].data();
            work.resize(size_t(n - 1 + taken));
            std::copy(line, line + n - 1, work.begin());
            for (int k = 0; k < taken; ++k)
                work[size_t(n - 1 + k)] = double(samples[rows[size_t(k)]].data[c]);
            results.resize(size_t(taken));
            fir::block(h, n, work.data(), taken, results.data());
            for (int k = 0; k < taken; ++k)
                samples[rows[size_t(k)]].data[c] = sampleconversion::truncToSample(results[size_t(k)]);
            std::copy(work.end() - (n - 1), work.end(), line);
        }
    }
}

QVector<double> FirFilter::lowPassCoeff(double cutOff, int taps, double samplingRate)
{
    const double wc = angular(cutOff, samplingRate);
    return design(taps, [wc](double d) { return d != 0.0 ? std::sin(wc * d) / (Pi * d) : wc / Pi; });
}

QVector<double> FirFilter::highPassCoeff(double cutOff, int taps, double samplingRate)
{
    const double wc = angular(cutOff, samplingRate);
    return design(taps, [wc](double d) {
        return d != 0.0 ? (std::sin(Pi * d) - std::sin(wc * d)) / (Pi * d) : 1.0 - wc / Pi;
    });
}

QVector<double> FirFilter::bandPassCoeff(double lowerCutOff, double upperCutOff, int taps,
                                         double samplingRate)
{
    const double w1 = angular(lowerCutOff, samplingRate);
    const double w2 = angular(upperCutOff, samplingRate);
    return design(taps, [w1, w2](double d) {
        return d != 0.0 ? (std::sin(w2 * d) - std::sin(w1 * d)) / (Pi * d) : (w2 - w1) / Pi;
    });
}

void FirFilter::convolve(const QVector<double> &signal, const QVector<double> &coeffs,
                         QVector<double> &output)
{
    const int L = signal.size();
    const int N = coeffs.size();
    if (L >= N)
        output.resize(L - N);
    std::fill(output.begin(), output.end(), 0.0);
    if (L <= N || N == 0)
        return;
    // output[i] = sum_k h[k] * signal[i+N-k]: with the kernel reversed this is the
    // block form over signal[i+1 ... i+N].
    std::vector<double> reversed(coeffs.crbegin(), coeffs.crend());
    fir::block(reversed.data(), N, signal.constData() + 1, L - N, output.data());
}
