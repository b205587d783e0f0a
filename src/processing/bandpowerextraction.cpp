/*
 * Computes live spectra and band powers over one ring buffer per channel. onNewData writes each
 * sample, scaled by 1/1000, at ringPos. Every _windowShift samples, compute() copies each ring
 * newest first, gets its spectrum and peak from channelSpectrum, then the fixed and custom band
 * powers from bandPower, and emits everything. setCalculationWindow rebuilds the rings, spectra,
 * band vectors, FFT plan and taper together, and setNumOfChannels calls it, so a change of channel
 * count discards all buffered data.
 */
#include "bandpowerextraction.h"

#include "spectrum.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace {

struct BandEdges
{
    double lower;
    double upper;
};

// Delta, Theta, Alpha, Beta, Gamma, SMR.
constexpr BandEdges FixedBands[6] = {{0, 4}, {4, 8}, {8, 13}, {13, 30}, {30, 50}, {12, 15}};

// Prefixes the message with this file's path, the line and the function name, then logs it through
// qDebug.
void logWithLocation(int line, const char *function, const QString &message)
{
    qDebug().noquote() << QStringLiteral("src/processing/bandpowerextraction.cpp | %1 | %2 | %3")
                              .arg(line)
                              .arg(QLatin1String(function), message);
}

} // namespace

BandPowerExtraction::BandPowerExtraction(QObject *parent) : QObject(parent)
{
    setCalculationWindow(500);
}

void BandPowerExtraction::setNumOfChannels(int channels)
{
    if (channels < 0 || channels > MaxChannels) {
        qWarning().noquote() << QStringLiteral("BandPowerExtraction: channel count %1 outside 0..%2, using %3")
                                    .arg(channels)
                                    .arg(MaxChannels)
                                    .arg(qBound(0, channels, int(MaxChannels)));
        // For example, a count of -3 becomes 0, and then no channel is processed.
        channels = qBound(0, channels, int(MaxChannels));
    }
    numChannels = channels;
    // Rerunning with the current length resizes the per-channel band vectors and flags to the new
    // count and clears every buffer.
    setCalculationWindow(windowLength);
}

void BandPowerExtraction::setActive(bool on) { active = on; }

void BandPowerExtraction::setSpectrumChannel(int channel) { psdChannel = channel; }

QVector<double> BandPowerExtraction::spectrum(int channel) const
{
    if (channel < 0 || channel >= spectra.size())
        return QVector<double>(windowLength / 2 + 1, 0.0);
    return spectra[channel];
}

QVector<double> BandPowerExtraction::bandPower(int band) const
{
    if (band < 0 || band >= BandCount)
        return {};
    return bandPowers[band];
}

void BandPowerExtraction::setCalculationWindow(int sampleDuration)
{
    logWithLocation(__LINE__, "setCalculationWindow",
                    QStringLiteral("SampleDuration = %1 -> Recalculating parameters").arg(sampleDuration));
    if (sampleDuration < MinWindow || sampleDuration > MaxWindow) {
        // A window must hold at least one sample; keep the current one rather than
        // build a transform of nothing.
        qWarning().noquote() << QStringLiteral("BandPowerExtraction: window of %1 samples refused, keeping %2")
                                    .arg(sampleDuration)
                                    .arg(windowLength);
        return;
    }
    sampleCounter = 0;
    windowLength = sampleDuration;
    // Bins lie SampleRate / windowLength Hz apart. The division is done in double and then
    // narrowed to float.
    binResolution = float(SampleRate / windowLength);
    for (QVector<double> &powers : bandPowers)
        powers.fill(0.0, numChannels);
    highAmpArtefacts.fill(false, numChannels);
    // Rings and spectra are sized for MaxChannels whatever numChannels is, so PSDAllChannels
    // always carries MaxChannels spectra.
    rings.fill(QVector<float>(windowLength, 0.0f), MaxChannels);
    ringPos = 0;
    spectra.fill(QVector<double>(windowLength / 2 + 1, 0.0), MaxChannels);
    // The plan is rebuilt only when the length changes.
    if (fft.size() != windowLength)
        fft = RealFft(windowLength);
    taper = Spectrum::window(windowLength, Spectrum::Hamming);
    ordered.resize(windowLength);
}

void BandPowerExtraction::setShift(int sampleDuration)
{
    if (sampleDuration < 1) {
        qWarning().noquote() << QStringLiteral("BandPowerExtraction: shift of %1 samples refused, keeping %2")
                                    .arg(sampleDuration)
                                    .arg(_windowShift);
        return;
    }
    // Resetting the counter makes the next computation come one full new shift after this call.
    sampleCounter = 0;
    _windowShift = sampleDuration;
}

void BandPowerExtraction::setHighAmpArtifactThreshold(double threshold)
{
    artefactThreshold = threshold;
    qDebug() << "New High Amplitude Threshold " << threshold << " uVs";
}

void BandPowerExtraction::setCustomB1fc(double fc1, double fc2)
{
    custom1Lower = fc1;
    custom1Upper = fc2;
}

void BandPowerExtraction::setCustomB2fc(double fc1, double fc2)
{
    custom2Lower = fc1;
    custom2Upper = fc2;
}

void BandPowerExtraction::onBand1Idx(int band1idx) { band1Selection = band1idx; }

void BandPowerExtraction::onBand2Idx(int band2idx) { band2Selection = band2idx; }

void BandPowerExtraction::onMultipleNewData(QVector<ChannelData> data, int)
{
    for (const ChannelData &sample : qAsConst(data))
        onNewData(sample);
}

void BandPowerExtraction::onNewData(ChannelData data)
{
    // Only the first numChannels values are read. Each overwrites the oldest slot, and ringPos
    // then wraps to 0 at windowLength.
    for (int i = 0; i < numChannels; ++i)
        rings[i][ringPos] = float(data.data[i]) / 1000.0f;
    ringPos = ringPos + 1 == windowLength ? 0 : ringPos + 1;

    ++sampleCounter;
    // The counter advances even while inactive, so with a shift of 50 a computation falls on every
    // 50th sample. Computation starts before the ring is full, with zeros in the unfilled slots.
    if (sampleCounter != _windowShift)
        return;
    sampleCounter = 0;
    if (!active)
        return;
    compute(data.timeStamp);
}

// Subtracts the line slope * t + intercept that Spectrum::lineFit gives, then applies the taper,
// and measures the peak after tapering. Each power[k] is |X_k|^2 / (n * SampleRate). When n is
// below 1 or the plan length differs, it writes nothing and returns 0.
float BandPowerExtraction::channelSpectrum(float *window, int n, const float *taper, RealFft &fft, double *power)
{
    if (n < 1 || fft.size() != n)
        return 0.0f;
    float slope = 0.0f, intercept = 0.0f;
    Spectrum::lineFit(window, n, slope, intercept);
    float peak = 0.0f;
    for (int t = 0; t < n; ++t) {
        window[t] = taper[t] * (window[t] - slope * float(t) - intercept);
        peak = std::max(peak, std::fabs(window[t]));
    }
    // Each thread gets its own scratch buffer, which is reused, so calls after the first do not
    // allocate unless the bin count grows.
    thread_local std::vector<std::complex<float> > bins;
    bins.resize(size_t(fft.bins()));
    fft.forward(window, n, bins.data());
    const float scale = float(n) * float(SampleRate);
    for (int k = 0; k < fft.bins(); ++k) {
        const float re = bins[size_t(k)].real(), im = bins[size_t(k)].imag();
        const float magnitude = std::sqrt(re * re + im * im);
        power[k] = double(magnitude * magnitude / scale);
    }
    return peak;
}

// Example: with 1 Hz resolution and band [8, 13], the estimate is floor(8) - 1 = 7 and
// frequency(7) is below 8, so the scan starts at 7. Bins 8 to 13 are inside, giving count 6, and
// the result is 5 * sum / (2 * 5) = sum / 2.
double BandPowerExtraction::bandPower(const double *power, int bins, float resolution, double lower, double upper)
{
    float sum = 0.0f;
    float count = 0.0f;
    auto frequency = [resolution](int k) { return double(float(k) * resolution); };
    if (!(lower <= upper) || !power || bins < 1)
        return 0.0; // no bin can lie in the band (also NaN edges)
    int first = 0;
    if (resolution > 0.0f && std::isfinite(resolution)) {
        // Bin frequencies grow with k, so the band is one run of bins: start just below
        // its lower edge and walk.
        const double estimate = std::floor(lower / double(resolution)) - 1.0;
        first = estimate <= 0.0 ? 0 : (estimate >= double(bins) ? bins : int(estimate));
        while (first > 0 && frequency(first) >= lower)
            --first;
    }
    for (int k = first; k < bins; ++k) {
        const double f = frequency(k);
        if (lower <= f && f <= upper) {
            sum += float(power[k]);
            count += 1.0f;
        } else if (f > upper && resolution > 0.0f) {
            break;
        }
    }
    // One bin or none: (count - 1) would be 0 or negative.
    if (count <= 1.0f)
        return 0.0;
    return (upper - lower) * double(sum) / (2.0 * double(count - 1.0f));
}

void BandPowerExtraction::compute(qint64 timeStamp)
{
    const int n = windowLength;
    const int bins = n / 2 + 1;
    for (int j = 0; j < numChannels; ++j) {
        // Newest first: y[0] is the sample just added.
        const float *ring = rings[j].constData();
        float *y = ordered.data();
        int t = 0;
        // ringPos points at the oldest slot, so reading down from ringPos - 1 and then down from n
        // - 1 gives newest first. For n = 4 and ringPos = 1, the order is slots 0, 3, 2, 1.
        for (int i = ringPos - 1; i >= 0; --i)
            y[t++] = ring[i];
        for (int i = n - 1; i >= ringPos; --i)
            y[t++] = ring[i];

        double *power = spectra[j].data();
        const float peak = channelSpectrum(y, n, taper.constData(), fft, power);
        // The flag compares the detrended, tapered peak against the threshold, not the raw sample
        // values.
        highAmpArtefacts[j] = peak > artefactThreshold;
        for (int b = 0; b < 6; ++b)
            bandPowers[b][j] = bandPower(power, bins, binResolution, FixedBands[b].lower, FixedBands[b].upper);
        bandPowers[Custom1][j] = bandPower(power, bins, binResolution, custom1Lower, custom1Upper);
        bandPowers[Custom2][j] = bandPower(power, bins, binResolution, custom2Lower, custom2Upper);
    }

    // An out-of-range channel still gets a zero spectrum emitted, so listeners receive one
    // spectrum per computation.
    if (psdChannel >= 0 && psdChannel < spectra.size())
        emit PSDFinished(spectra[psdChannel], double(binResolution), psdChannel);
    else
        emit PSDFinished(QVector<double>(bins, 0.0), double(binResolution), psdChannel);

    // b1Output and b2Output persist between computations, because selection 0 on the first output
    // and unknown selections return the previous vector, which starts empty.
    b1Output = selectedBand(band1Selection, false, b1Output);
    b2Output = selectedBand(band2Selection, true, b2Output);

    emit PSDAllChannels(spectra, highAmpArtefacts, double(binResolution));
    emit PSDBandPower(bandPowers[Delta], bandPowers[Theta], bandPowers[Alpha], bandPowers[Beta],
                      bandPowers[Gamma], bandPowers[SMR], b1Output, b2Output, _windowShift, timeStamp);
    emit userCustomBands(b1Output, b2Output, _windowShift, timeStamp);
}

// Selection 0 keeps the previous vector on the first output and gives all ones on the second.
// Selections 1 to 6 map to Delta through SMR, so 3 gives Alpha. Selection 7 gives the custom band
// that belongs to this output. Any other value keeps the previous vector.
QVector<double> BandPowerExtraction::selectedBand(int selection, bool secondOutput,
                                                  const QVector<double> &previous) const
{
    if (selection == 0)
        return secondOutput ? QVector<double>(numChannels, 1.0) : previous;
    if (selection >= 1 && selection <= 6)
        return bandPowers[selection - 1];
    if (selection == 7)
        return secondOutput ? bandPowers[Custom2] : bandPowers[Custom1];
    return previous;
}
