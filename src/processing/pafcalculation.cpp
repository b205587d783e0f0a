/*
 * Receives per-channel power spectra, artifact flags and a bin resolution, finds an alpha peak
 * between 8 and 13 Hz in each channel, and stores peak frequency and peak ratio in a ring history
 * per channel. When a history first overflows after a reset of the spectral buffering, the mode,
 * mean and deviation of its well-defined peaks are emitted once. In parallel, spectra are summed
 * over one buffering period, and the averaged spectrum and its highest alpha bin are emitted once
 * per reset. Changes of channel count, durations or spectrum length restart both the histories and
 * the sums.
 */
#include "pafcalculation.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

// Upper bound for setNumOfChannels; larger or negative counts are refused and the old count is
// kept.
constexpr int MaxChannels = 1024;
// Upper bound on both buffering durations: 24 × 3600 = 86400 s.
constexpr int MaxDuration = 24 * 3600; // seconds

// Rejects NaN, infinity, zero and negative values, since the bin helpers divide by the resolution.
bool usableResolution(double r) { return std::isfinite(r) && r > 0.0; }

// floor(x / r) as a bin index, kept within int range.
int binOf(double hz, double r)
{
    // For example, 8 Hz at r = 0.5 gives bin 16, and at r = 0.3 gives floor(26.67) = 26. A very
    // small r is clamped so the int conversion cannot overflow.
    const double b = std::floor(hz / r);
    return b > 1e9 ? 1000000000 : int(b);
}

} // namespace

pafCalculation::pafCalculation() : QObject(nullptr)
{
    spectralDuration = 60;
    pafDuration = 60;
    spectrumSize = 250;
    setNumOfChannels(8);
    // Disarmed until the next reset of the spectral buffering.
    averagePending = false;
    statisticsPending = false;
    pafAverage.fill(-1.0, 8);
    pafStd.fill(-1.0, 8);
    pafMode.fill(-1.0, 8);
}

pafCalculation::~pafCalculation() = default;

// w is the number of bins in 1 Hz. A bin qualifies when it is over three times the larger of its
// two neighbours 1 Hz away, and the highest qualifying bin wins. For example, r = 0.5 gives w = 2
// and scans bins 16 to 26, but never within w bins of the spectrum's end.
pafCalculation::Peak pafCalculation::estimatePeak(const QVector<double> &s, double r)
{
    Peak best;
    if (!usableResolution(r))
        return best;
    const int w = binOf(1.0, r);
    const int lo = std::max(binOf(8.0, r), w);
    const int hi = std::min(binOf(13.0, r), s.size() - 1 - w);
    bool found = false;
    double bestValue = 0.0;
    for (int b = lo; b <= hi; ++b) {
        if (s[b] == 0.0)
            continue;
        const double ratio = s[b] / std::max(s[b - w], s[b + w]);
        // Written as a negated comparison so that a NaN ratio is dropped too.
        if (!(ratio > 3.0))
            continue;
        if (!found || s[b] > bestValue) {
            found = true;
            bestValue = s[b];
            best.paf = b * r;
            best.ratio = ratio;
        }
    }
    return best;
}

// Takes the largest bin in the same range whatever its ratio. On ties it keeps the lowest bin, and
// an all-zero range gives the default Peak.
pafCalculation::Peak pafCalculation::simplePeak(const QVector<double> &s, double r)
{
    Peak result;
    if (!usableResolution(r))
        return result;
    const int w = binOf(1.0, r);
    const int lo = std::max(binOf(8.0, r), w);
    const int hi = std::min(binOf(13.0, r), s.size() - 1 - w);
    if (lo > hi)
        return result;
    int bestBin = lo;
    for (int b = lo + 1; b <= hi; ++b) {
        if (s[b] > s[bestBin])
            bestBin = b;
    }
    if (s[bestBin] == 0.0)
        return result;
    result.paf = bestBin * r;
    result.ratio = s[bestBin] / std::max(s[bestBin - w], s[bestBin + w]);
    return result;
}

// Unrolls the ring oldest first, starting at start for count entries.
QVector<double> pafCalculation::pafHistory(int channel) const
{
    QVector<double> out;
    if (channel < 0 || channel >= int(histories.size()))
        return out;
    const History &h = histories[size_t(channel)];
    for (int i = 0; i < h.count; ++i)
        out.append(h.paf[size_t((h.start + i) % int(h.paf.size()))]);
    return out;
}

QVector<double> pafCalculation::ratioHistory(int channel) const
{
    QVector<double> out;
    if (channel < 0 || channel >= int(histories.size()))
        return out;
    const History &h = histories[size_t(channel)];
    for (int i = 0; i < h.count; ++i)
        out.append(h.ratio[size_t((h.start + i) % int(h.ratio.size()))]);
    return out;
}

void pafCalculation::setNumOfChannels(int count)
{
    qDebug() << "***********************************";
    qDebug() << "  ENTERED SET NUM OF CHANNELS  ";
    qDebug() << "***********************************";
    // A refused count leaves every vector and buffer untouched.
    if (count < 0 || count > MaxChannels) {
        qWarning().noquote() << QStringLiteral("pafCalculation: channel count %1 refused, keeping %2")
                                    .arg(count)
                                    .arg(channels);
        return;
    }
    channels = count;
    pafAverage.resize(channels);
    pafStd.resize(channels);
    pafMode.resize(channels);
    spectralSums.resize(channels);
    resetPAFCalculation();
    resetSpectralBuffering();
}

void pafCalculation::resetPAFCalculation()
{
    histories.assign(size_t(channels), History());
    // The ring holds capacity + 1 entries, for example 60 s × SpectraPerSecond + 1.
    capacity = pafDuration * SpectraPerSecond;
}

void pafCalculation::newPAFBufferingDuration(int duration)
{
    if (duration < 1 || duration > MaxDuration) {
        qWarning().noquote() << QStringLiteral("pafCalculation: PAF duration %1 s refused, keeping %2 s")
                                    .arg(duration)
                                    .arg(pafDuration);
        return;
    }
    pafDuration = duration;
    resetPAFCalculation();
}

void pafCalculation::resetSpectralBuffering()
{
    // Number of spectra that make up one averaging period.
    slotCount = spectralDuration * SpectraPerSecond;
    spectralSums.fill(QVector<double>(spectrumSize, 0.0), channels);
    writeIndex = 0;
    bufferFull = false;
    receivedInPeriod = 0;
    averagePending = true;
    statisticsPending = true;
}

void pafCalculation::spectralBufferingDuration(int duration)
{
    if (duration < 1 || duration > MaxDuration) {
        qWarning().noquote() << QStringLiteral("pafCalculation: spectral duration %1 s refused, keeping %2 s")
                                    .arg(duration)
                                    .arg(spectralDuration);
        return;
    }
    spectralDuration = duration;
    resetSpectralBuffering();
}

// Entries are pushed until the history holds capacity + 1. After that, each new entry overwrites
// the oldest and start moves on, so count stays at capacity + 1.
void pafCalculation::appendHistory(History &h, double pafValue, double ratioValue, bool dropOldest)
{
    const int ringSize = capacity + 1;
    if (!dropOldest) {
        h.paf.push_back(pafValue);
        h.ratio.push_back(ratioValue);
        ++h.count;
        return;
    }
    // Full ring of capacity + 1 entries: the oldest slot takes the new entry.
    h.paf[size_t(h.start)] = pafValue;
    h.ratio[size_t(h.start)] = ratioValue;
    h.start = (h.start + 1) % ringSize;
}

void pafCalculation::onCalculatedPSD(QVector<QVector<double> > PSD, QVector<bool> HighAmpArtifacts, double r)
{
    if (PSD.isEmpty())
        return; // nothing to measure the length of
    // A new spectrum length adopts the new resolution and restarts histories and sums. The
    // spectrum that shows the change is itself discarded.
    if (PSD.first().size() != spectrumSize) {
        spectrumSize = PSD.first().size();
        resolution = r;
        resetPAFCalculation();
        resetSpectralBuffering();
        return;
    }
    if (!usableResolution(resolution))
        resolution = r; // no length change has set it yet

    for (int c = 0; c < channels; ++c) {
        Peak peak;
        const bool artefact = c < HighAmpArtifacts.size() && HighAmpArtifacts[c];
        if (!artefact && c < PSD.size())
            peak = estimatePeak(PSD[c], r);
        History &h = histories[size_t(c)];
        // Artifact channels, and channels beyond the PSD list, still get an entry carrying the
        // default Peak.
        if (h.count <= capacity) {
            appendHistory(h, peak.paf, peak.ratio, false);
        } else {
            appendHistory(h, peak.paf, peak.ratio, true);
            // Runs over all channels as soon as the first channel overflows. Channels later in
            // this loop have not yet received this call's entry.
            if (statisticsPending) {
                computeStatistics();
                statisticsPending = false;
            }
        }
    }

    // With slotCount = 120, calls 1 to 120 raise writeIndex to 120, and call 121 finds it full.
    // Calls 2 to 121 have then been summed, which is exactly 120 spectra.
    if (writeIndex == slotCount) {
        writeIndex = 0;
        bufferFull = true;
    }
    // The first spectrum of a period sits in slot 0 until the (slots + 1)-th replaces it,
    // which is when the one average of the period is taken: it never counts.
    if (receivedInPeriod > 0 && averagePending) {
        for (int c = 0; c < channels; ++c) {
            double *sums = spectralSums[c].data();
            if (c >= PSD.size())
                continue;
            const QVector<double> &s = PSD[c];
            const int n = std::min(spectrumSize, s.size());
            for (int j = 0; j < n; ++j)
                sums[j] += s[j];
        }
    }
    ++receivedInPeriod;
    ++writeIndex;
    // Only the first full period after a reset is averaged; later spectra are neither summed nor
    // averaged.
    if (bufferFull && averagePending) {
        computeAverages();
        averagePending = false;
    }
}

void pafCalculation::computeStatistics()
{
    // −1 stays for a channel whose history has no ratio above 3.
    QVector<double> modes(channels, -1.0), means(channels, -1.0), deviations(channels, -1.0);
    for (int c = 0; c < channels; ++c) {
        const QVector<double> pafs = pafHistory(c);
        const QVector<double> ratios = ratioHistory(c);
        double sum = 0.0;
        int count = 0;
        QVector<double> values;
        QVector<int> occurrences;
        for (int k = 0; k < pafs.size(); ++k) {
            // The same 3.0 threshold as estimatePeak, so only well-defined peaks count.
            if (!(ratios[k] > 3.0))
                continue;
            sum += pafs[k];
            ++count;
            // Matching uses exact equality; peaks are bin × resolution, so the same bin gives the
            // same value.
            const int at = values.indexOf(pafs[k]);
            if (at < 0) {
                values.append(pafs[k]);
                occurrences.append(1);
            } else {
                ++occurrences[at];
            }
        }
        if (count == 0)
            continue;
        const double mean = sum / count;
        double squares = 0.0;
        for (int k = 0; k < pafs.size(); ++k) {
            if (ratios[k] > 3.0)
                squares += (pafs[k] - mean) * (pafs[k] - mean);
        }
        int best = 0;
        // Strict comparison: among equally frequent values, the one seen first (the oldest) is the
        // mode.
        for (int i = 1; i < values.size(); ++i) {
            if (occurrences[i] > occurrences[best])
                best = i;
        }
        modes[c] = values[best];
        means[c] = mean;
        // Population deviation, divided by count rather than count − 1.
        deviations[c] = std::sqrt(squares / count);
    }
    pafMode = modes;
    pafAverage = means;
    pafStd = deviations;
    emit calculatedPAF(pafMode, pafAverage, pafStd);
}

void pafCalculation::computeAverages()
{
    QVector<QVector<double> > averages(channels);
    for (int c = 0; c < channels; ++c) {
        averages[c] = spectralSums[c];
        // slotCount equals the number of spectra summed, as traced in onCalculatedPSD.
        for (double &v : averages[c])
            v /= slotCount;
    }
    emit bufferedPSD(averages, resolution);

    QVector<double> result(channels, -1.0);
    if (usableResolution(resolution)) {
        for (int c = 0; c < channels; ++c) {
            const QVector<double> &avg = averages[c];
            const int lo = binOf(8.0, resolution);
            // Unlike estimatePeak there is no 1 Hz margin here, and no ratio test.
            const int hi = std::min(binOf(13.0, resolution), avg.size() - 1);
            double maximum = 0.0;
            int bin = -1;
            for (int b = lo; b <= hi; ++b) {
                if (avg[b] > maximum) {
                    maximum = avg[b];
                    bin = b;
                }
            }
            // Bin stays −1 only while the maximum is 0, and that case is excluded here, so an
            // all-zero band leaves −1.
            if (maximum > 0.0)
                result[c] = bin * resolution;
        }
    }
    avgPaf = result;
    emit CalulatedAvgPAF(avgPaf);
}
