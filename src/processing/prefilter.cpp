/*
 * Implements the pre-filter's array arithmetic and the PreFilter stage that drives it. Each
 * incoming sample first goes through select, which flips the keep/drop parity and, at 1000
 * samples/s, feeds the anti-alias line and gives kept samples its filtered values. Kept samples
 * then go through processData: EOG correction, then polarity inversion, then referencing. The
 * single-sample and block slots share the parity and the filter line, so mixing them keeps the
 * every-second-sample rhythm. The last input is remembered so that runOut can flush the filter's
 * delay at the end of a stream.
 */
#include "prefilter.h"

#include "sampleconversion.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace prefilter {

// Channels 0..18: P7, P4, CZ, PZ, P3, P8, O1, O2, T8, F8, C4, F4, FP2, FZ, C3, F3, FP1, T7, F7.
const int LongitudinalMontage[MontageOutputs][2] = {
    {16, 18}, {18, 17}, {17, 0}, {0, 6},   // FP1-F7, F7-T7, T7-P7, P7-O1
    {12, 9},  {9, 8},   {8, 5},  {5, 7},   // FP2-F8, F8-T8, T8-P8, P8-O2
    {16, 15}, {15, 14}, {14, 4}, {4, 6},   // FP1-F3, F3-C3, C3-P3, P3-O1
    {12, 11}, {11, 10}, {10, 1}, {1, 7},   // FP2-F4, F4-C4, C4-P4, P4-O2
    {13, 2},  {2, 3}};                     // FZ-CZ, CZ-PZ

const int TransversalMontage[MontageOutputs][2] = {
    {18, 16}, {16, 12}, {12, 9},           // F7-FP1, FP1-FP2, FP2-F8
    {18, 15}, {15, 13}, {13, 11}, {11, 9}, // F7-F3, F3-FZ, FZ-F4, F4-F8
    {17, 14}, {14, 2},  {2, 10},  {10, 8}, // T7-C3, C3-CZ, CZ-C4, C4-T8
    {0, 4},   {4, 3},   {3, 1},   {1, 5},  // P7-P3, P3-PZ, PZ-P4, P4-P8
    {0, 6},   {6, 7},   {7, 5}};           // P7-O1, O1-O2, O2-P8

namespace {
// An index past the end of a short coefficient vector reads as 0, so that channel passes through
// unchanged.
double coefficient(const QVector<double> &v, int i) { return i < v.size() ? v[i] : 0.0; }

// Subtracts e times channel i's coefficient from every channel except the EOG channel and its
// partner, truncating toward zero; for example x[i] = 1000, e = 200 and a coefficient of 0.5 give
// 900.
void eogPass(qint32 *x, int n, int eog, int other, const QVector<double> &k)
{
    if (eog < 0 || eog >= n)
        return;
    const double e = x[eog];
    for (int i = 0; i < n; ++i) {
        // Skipping the partner leaves it uncorrected, so the second pass reads the second EOG
        // channel as it came in.
        if (i == eog || i == other)
            continue;
        x[i] = sampleconversion::truncToSample(double(x[i]) - e * coefficient(k, i));
    }
}

// Works in 64 bits, so an out-of-range difference saturates instead of wrapping.
void subtract(qint32 *x, int from, int to, qint64 v)
{
    for (int i = from; i < to; ++i)
        x[i] = sampleconversion::saturate64(qint64(x[i]) - v);
}

void montage(qint32 *x, const int (*pairs)[2])
{
    // The first 19 channels are copied because outputs overwrite x[0..17] while later pairs still
    // read them; for example, longitudinal output 2 (T7-P7) reads channel 0, which output 0 has
    // already replaced. Channels 18 and above keep their values.
    qint32 before[19];
    for (int i = 0; i < 19; ++i)
        before[i] = x[i];
    for (int k = 0; k < MontageOutputs; ++k)
        x[k] = sampleconversion::saturate64(qint64(before[pairs[k][0]]) - before[pairs[k][1]]);
}
} // namespace

void applyEogCorrection(qint32 *x, int n, int eog1, int eog2, const QVector<double> &vkh,
                        const QVector<double> &vkv)
{
    if (n < 1)
        return;
    // The passes run in this order, and the second one sees the channels already corrected by the
    // first.
    eogPass(x, n, eog1, eog2, vkh);
    eogPass(x, n, eog2, eog1, vkv);
}

void invertPolarity(qint32 *x, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] = sampleconversion::saturate64(-qint64(x[i]));
}

// At n = 20, mode 21 is the common average over the first 19 channels, 22 the longitudinal montage
// and 23 the transversal one. Mode 5 subtracts channel 4 from channels 0..18, which leaves channel
// 4 at 0.
void applyReference(qint32 *x, int n, int mode, const bool *labelled)
{
    if (mode == 0)
        return;
    if (mode == n + 1) {
        // The sum is kept in 64 bits. Integer division truncates toward zero, so a sum of -7 over
        // 2 channels subtracts -3.
        qint64 sum = 0;
        int count = 0;
        int upTo = n;
        // At 20 and 32 channels the labels are ignored. At any other count only labelled channels
        // enter the mean, but it is still subtracted from all n channels.
        if (n == 32 || n == 20) {
            upTo = n == 20 ? 19 : 32;
            for (int i = 0; i < upTo; ++i)
                sum += x[i];
            count = upTo;
        } else {
            for (int i = 0; i < n; ++i) {
                if (labelled[i]) {
                    sum += x[i];
                    ++count;
                }
            }
        }
        // With no labelled channel, count stays 0 and nothing changes.
        if (count > 0)
            subtract(x, 0, upTo, sum / count);
        return;
    }
    if (mode == n + 2 || mode == n + 3) {
        // Below 19 channels a montage mode changes nothing.
        if (n >= 19)
            montage(x, mode == n + 2 ? LongitudinalMontage : TransversalMontage);
        return;
    }
    const int c = mode - 1;
    if (c < 0 || c >= n)
        return;
    // The value is copied first because subtracting it also overwrites channel c itself. At 20
    // channels, channel 19 is left out.
    const qint32 v = x[c];
    subtract(x, 0, n == 20 ? 19 : n, v);
}

const double *antiAliasTaps()
{
    // Computed once, on the first call, as a function-local static.
    static const std::array<double, AntiAliasTaps> taps = [] {
        constexpr double Pi = 3.141592653589793;
        std::array<double, AntiAliasTaps> h {};
        double sum = 0.0;
        for (int k = 0; k < AntiAliasTaps; ++k) {
            // t runs from 0 to 2 pi over the 31 taps, so the Blackman window is 0 at both ends and
            // 1 at the centre tap (k = 15).
            const double t = 2.0 * Pi * k / (AntiAliasTaps - 1);
            const double window = 0.42 - 0.5 * std::cos(t) + 0.08 * std::cos(2.0 * t);
            const int offset = k - AntiAliasDelay;
            // Half-band: sin(pi m / 2) / (pi m), zero at every even offset but the centre.
            const double ideal = offset == 0 ? 0.5 : std::sin(Pi * offset / 2.0) / (Pi * offset);
            h[size_t(k)] = ideal * window;
            sum += h[size_t(k)];
        }
        for (double &v : h)
            v /= sum; // unit gain at 0 Hz
        return h;
    }();
    return taps.data();
}

void AntiAliasLine::push(const qint32 *x, int n)
{
    n = qBound(0, n, int(ChannelData::MaxChannels));
    // The first sample after clear fills every position, so the filter output starts at that
    // value.
    if (!primed) {
        for (int c = 0; c < n; ++c)
            std::fill(line[c], line[c] + AntiAliasTaps, double(x[c]));
        newest = AntiAliasTaps - 1;
        primed = true;
        return;
    }
    // The ring advances by one, and the new sample overwrites the oldest.
    newest = newest + 1 == AntiAliasTaps ? 0 : newest + 1;
    for (int c = 0; c < n; ++c)
        line[c][newest] = x[c];
}

void AntiAliasLine::filtered(qint32 *x, int n) const
{
    n = qBound(0, n, int(ChannelData::MaxChannels));
    const double *h = antiAliasTaps();
    // Tap k weighs the sample k positions back from the newest; the taps are symmetric.
    for (int c = 0; c < n; ++c) {
        const double *v = line[c];
        double y = 0.0;
        // Walks backward from the newest position, wrapping from 0 to the end.
        int p = newest;
        for (int k = 0; k < AntiAliasTaps; ++k) {
            y += h[k] * v[p];
            p = p == 0 ? AntiAliasTaps - 1 : p - 1;
        }
        // To the nearest nanovolt: a constant or a straight line comes out exactly.
        x[c] = sampleconversion::roundHalfUpToSample(y);
    }
}

} // namespace prefilter

PreFilter::PreFilter() : QObject(nullptr), VKv(ChannelData::MaxChannels, 0.0), VKh(ChannelData::MaxChannels, 0.0)
{
}

void PreFilter::setNumOfChannels(int channels)
{
    // Clearing the line keeps history from a different channel layout out of the filter; the
    // coefficients go back to zero for the new count.
    numChannels = qBound(0, channels, int(ChannelData::MaxChannels));
    antiAlias.clear();
    VKv.fill(0.0, numChannels);
    VKh.fill(0.0, numChannels);
}

bool PreFilter::isEOGCorrectionActive() const
{
    if (!eogCorrection)
        return false;
    // Active only when correction is on and some channel within both vectors has two non-zero
    // coefficients; a NaN counts as non-zero here.
    const int n = qMin(numChannels, qMin(VKv.size(), VKh.size()));
    for (int i = 0; i < n; ++i)
        if (!(VKv[i] == 0.0) && !(VKh[i] == 0.0))
            return true;
    return false;
}

QString PreFilter::label(int channel) const
{
    return channel >= 0 && channel < ChannelData::MaxChannels ? labels[channel] : QString();
}

void PreFilter::onUpdatedElectrodeLabel(int channel, QString label)
{
    if (channel < 0 || channel >= ChannelData::MaxChannels)
        return;
    // The default label "Ch1" of channel 0 (and likewise for the others) counts as no label, so
    // that channel stays out of the labelled common average.
    if (label == QStringLiteral("Ch") + QString::number(channel + 1))
        label.clear();
    labels[channel] = label;
    labelled[channel] = !label.isEmpty();
}

void PreFilter::onGMCCoefficients(QVector<double> newVKh, QVector<double> newVKv)
{
    VKh = newVKh;
    VKv = newVKv;
}

void PreFilter::onEOGIndex(int EOG1_Index, int EOG2_Index)
{
    eog1 = EOG1_Index;
    eog2 = EOG2_Index;
}

void PreFilter::setIs1000SPS(int value)
{
    // A change of rate clears the filter line so the two rates' samples are not mixed; the parity
    // is kept.
    if (value != is1000SPS)
        antiAlias.clear();
    is1000SPS = value;
}

bool PreFilter::keepNext()
{
    // The parity flips on every call. At 1000 samples/s the first call after construction drops
    // its sample and the calls alternate from there; at any other rate every sample is kept.
    parity = !parity;
    return !(is1000SPS == 1 && parity);
}

bool PreFilter::select(ChannelData &data)
{
    const bool keep = keepNext();
    if (is1000SPS != 1)
        return keep;
    // Every sample of the source goes through the low-pass; only the kept ones need
    // its output.
    antiAlias.push(data.data, numChannels);
    if (keep)
        antiAlias.filtered(data.data, numChannels);
    return keep;
}

ChannelData PreFilter::processData(ChannelData data) const
{
    const int n = numChannels;
    if (eogCorrection)
        prefilter::applyEogCorrection(data.data, n, eog1, eog2, VKh, VKv);
    if (invert)
        prefilter::invertPolarity(data.data, n);
    prefilter::applyReference(data.data, n, reference, labelled);
    return data;
}

void PreFilter::onNewData(ChannelData data)
{
    // Stored before selection, so a dropped sample can still be the one that runOut repeats.
    lastInput = data;
    holdsTail = true;
    if (select(data))
        emit newProcessedData(processData(data));
}

void PreFilter::onMultipleNewData(QVector<ChannelData> data)
{
    if (!data.isEmpty()) {
        lastInput = data.constLast();
        holdsTail = true;
    }
    if (is1000SPS != 1) {
        // Every sample is kept: process the block's own copy in place.
        for (ChannelData &sample : data) {
            // keepNext is still called so the parity stays in step with the single-sample path.
            keepNext();
            sample = processData(sample);
        }
        emit newMultipleProcessedData(data, data.size());
        return;
    }
    QVector<ChannelData> out;
    out.reserve(data.size() / 2 + 1);
    for (ChannelData sample : qAsConst(data))
        if (select(sample))
            out.append(processData(sample));
    emit newMultipleProcessedData(out, out.size());
}

QVector<ChannelData> PreFilter::runOut()
{
    QVector<ChannelData> out;
    if (!holdsTail)
        return out;
    // Cleared at 500 samples/s too, so a second call without new input returns nothing.
    holdsTail = false;
    if (is1000SPS != 1)
        return out;
    // The newest sample reaches the filter's middle after as many more as its delay.
    for (int k = 0; k < prefilter::AntiAliasDelay; ++k) {
        ChannelData sample = lastInput;
        if (select(sample))
            out.append(processData(sample));
    }
    return out;
}
