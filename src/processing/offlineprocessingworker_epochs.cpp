// Offline worker: one epoch per timer tick, the statistics at the end of a run.
#include "offlineprocessingworker.h"

#include "firfilter.h"
#include "offlineanalysis.h"
#include "recording/channelpool.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

void OfflineProcessingWorker::process()
{
    // In 64 bits: a large epoch step must not wrap the next epoch's end around.
    const qint64 epochEnd = qint64(currentSecond) + runIn + params.epochLength;
    if (duration < epochEnd) {
        generateStatistics();
        return;
    }
    // Every later epoch would end past the recording's last full second and be skipped
    // as a short read: the run is exhausted as well.
    const int fullSeconds = secondIndex.size() - 1;
    if (epochEnd > fullSeconds) {
        qDebug() << "OfflineProcessingWorker: the recording ends at second" << fullSeconds << "of" << duration;
        currentSecond = duration;
        generateStatistics();
        return;
    }
    if (abortFlag) {
        finishProcessing(true);
        return;
    }
    processCurrentEpoch();
}

void OfflineProcessingWorker::appendTrace(QVector<double> &trace, const double *lastSecond) const
{
    if (decimation <= 1) {
        const int at = trace.size();
        trace.resize(at + SamplesPerSecond);
        std::copy(lastSecond, lastSecond + SamplesPerSecond, trace.begin() + at);
        return;
    }
    // Block means: a moving-average low-pass and the thinning in one step.
    for (int i = 0; i + decimation <= SamplesPerSecond; i += decimation) {
        double s = 0.0;
        for (int j = 0; j < decimation; ++j)
            s += lastSecond[i + j];
        trace.append(s / decimation);
    }
}

OfflineProcessingWorker::CachedSecond &OfflineProcessingWorker::secondSlot(int second, bool *isNew)
{
    auto it = seconds.find(second);
    *isNew = it == seconds.end();
    if (!*isNew)
        return *it;
    CachedSecond &s = seconds[second];
    if (!spareSeconds.isEmpty()) {
        s = std::move(spareSeconds.last());
        spareSeconds.removeLast();
    }
    s.complete = false;
    return s;
}

OfflineProcessingWorker::CachedSecond &OfflineProcessingWorker::cachedSecond(int second)
{
    bool isNew = false;
    CachedSecond &s = secondSlot(second, &isNew);
    if (isNew)
        fillSecond(second, s);
    return s;
}

void OfflineProcessingWorker::fillSecond(int second, CachedSecond &s)
{
    const int N = params.channels;
    const int R = SamplesPerSecond;
    s.filteredReady.assign(size_t(qMax(0, N)), 0);
    s.complete = readSecond(second, s);
    if (!s.complete)
        return;
    s.referenced.resize(s.raw.size());
    for (int ch = 0; ch < s.raw.size(); ++ch) {
        const QVector<double> &from = s.raw.at(ch);
        QVector<double> &to = s.referenced[ch];
        to.resize(from.size());
        std::copy(from.cbegin(), from.cend(), to.begin());
    }
    const int ref = params.reference;
    if (ref != 0) {
        QVector<double *> rows(N);
        for (int ch = 0; ch < N; ++ch)
            rows[ch] = s.referenced[ch].data();
        for (int k = 0; k < R; ++k) {
            double r = 0.0;
            if (ref >= 1 && ref <= N) {
                r = rows[ref - 1][k];
            } else if (ref == N + 1) {
                for (int ch = 0; ch < N; ++ch)
                    r += rows[ch][k];
                r /= N;
            }
            for (int ch = 0; ch < N; ++ch)
                rows[ch][k] -= r;
        }
    }
    s.filtered.resize(N);
    // Detached here, on one thread, so the channels' threads only touch their own rows.
    s.raw.data();
    s.referenced.data();
    s.filtered.data();
}

void OfflineProcessingWorker::filterSecond(const CachedSecond &before, CachedSecond &s, int channel) const
{
    if (s.filteredReady[size_t(channel)])
        return;
    s.filteredReady[size_t(channel)] = 1;
    QVector<double> &out = s.filtered.data()[channel];
    // The second before is the run-in: FirFilter::convolve of the two seconds gives
    // exactly the 500 outputs that line up with this one.
    const QVector<double> &previous = before.referenced.at(channel);
    const QVector<double> &current = s.referenced.at(channel);
    QVector<double> both;
    both.reserve(previous.size() + current.size());
    both += previous;
    both += current;
    FirFilter::convolve(both, fir, out);
}

void OfflineProcessingWorker::processCurrentEpoch()
{
    const int c = currentSecond;
    const int L = params.epochLength;
    const int N = params.channels;
    const int R = SamplesPerSecond;
    emit processProgress(c, duration, QStringLiteral("Processing second %1 of %2").arg(c).arg(duration));

    // Seconds before this epoch are no longer needed.
    while (!seconds.isEmpty() && seconds.firstKey() < c) {
        spareSeconds.append(std::move(*seconds.begin()));
        seconds.erase(seconds.begin());
    }
    bool complete = true;
    for (int s = c; s < c + runIn + L && complete; ++s)
        complete = cachedSecond(s).complete;
    if (!complete) {
        qDebug() << "OfflineProcessingWorker::processCurrentEpoch We have less samples than requested";
        advanceEpoch();
        return;
    }

    // The epoch's seconds c .. c+runIn+L-1, looked up once on this thread; the channels
    // are then worked on by all threads, each channel by one thread in the order of a
    // single-threaded pass, so every sum keeps its order.
    QVector<CachedSecond *> span(runIn + L);
    for (int i = 0; i < span.size(); ++i)
        span[i] = &seconds[c + i];
    const CachedSecond &last = *span.last();

    const bool filtering = params.highPass >= 0 && params.lowPass > 0;
    QVector<bool> needsFilter(N, filtering);
    if (params.eogCorrection)
        for (int e : qAsConst(params.eogChannels))
            needsFilter[e] = true;

    // The result tables and their rows are detached here (a copy handed out with a result
    // signal may share them), so the threads below only touch their own channel's rows.
    QVector<double> *raw = rawTraces.data();
    QVector<double> *filteredRows = filteredTraces.data();
    QVector<double> *eogRows = eogTraces.data();
    QVector<double> *spectrumRows = averageSpectrum.data();
    QVector<double> *meanRows = bandMean.data();
    QVector<double> *deviationRows = bandDeviation.data();
    double *artefactCounts = artifacts.data();
    // Rows may share their data too (the spectra start as copies of one zero row).
    for (int ch = 0; ch < N; ++ch) {
        raw[ch].detach();
        filteredRows[ch].detach();
        eogRows[ch].detach();
        spectrumRows[ch].detach();
        meanRows[ch].detach();
        deviationRows[ch].detach();
    }
    if (scratch.size() != N)
        scratch.resize(N);
    ChannelScratch *work = scratch.data();

    auto runChannels = [&](const std::function<void(int)> &task) {
        if (pool)
            pool->run(N, task);
        else
            for (int ch = 0; ch < N; ++ch)
                task(ch);
    };
    // The second the next epoch adds, when this one does not hold it yet: with several
    // threads it is read by one of them while the others analyse this epoch's channels
    // (it touches only its own cache entry, the file and the read buffer).
    const int nextNew = int(qMin<qint64>(qint64(c) + params.epochOverlap + runIn + L - 1,
                                         std::numeric_limits<int>::max()));
    CachedSecond *prefetch = nullptr;
    if (pool && nextNew >= c + runIn + L && qint64(nextNew) + 1 < secondIndex.size()) {
        bool isNew = false;
        CachedSecond &slot = secondSlot(nextNew, &isNew);
        if (isNew)
            prefetch = &slot;
    }
    // The channels, and the prefetch as the first task handed out.
    auto runChannelsAndPrefetch = [&](const std::function<void(int)> &task) {
        if (!prefetch) {
            runChannels(task);
            return;
        }
        pool->run(N + 1, [&](int index) {
            if (index == 0)
                fillSecond(nextNew, *prefetch);
            else
                task(index - 1);
        });
    };

    // Seconds c+1 .. c+L of a channel: filtered, or only referenced.
    auto analysedPart = [&](int ch, bool filtered, QVector<double> &out) {
        out.resize(L * R);
        double *dst = out.data();
        for (int i = runIn; i < runIn + L; ++i) {
            const CachedSecond &second = *span[i];
            const QVector<double> &part = filtered ? second.filtered.at(ch) : second.referenced.at(ch);
            std::copy(part.cbegin(), part.cend(), dst);
            dst += R;
        }
    };

    auto prepare = [&](int ch) {
        appendTrace(raw[ch], last.raw.at(ch).constData());
        if (!needsFilter[ch])
            return;
        for (int i = runIn; i < runIn + L; ++i)
            filterSecond(*span[i - 1], *span[i], ch);
    };
    // The EOG correction needs the EOG channels filtered before any channel is analysed;
    // without it each channel is prepared and analysed in one go.
    if (params.eogCorrection)
        runChannels(prepare);

    QVector<QVector<double> > eogSignals;
    if (params.eogCorrection) {
        for (int e : qAsConst(params.eogChannels)) {
            QVector<double> filtered;
            analysedPart(e, true, filtered);
            eogSignals.append(filtered);
        }
    }

    const int analysed = L * R;
    const QVector<double> &frequenciesBefore = binFrequencies;
    runChannelsAndPrefetch([&](int ch) {
        if (!params.eogCorrection)
            prepare(ch);
        ChannelScratch &w = work[ch];
        w.accepted = false;
        QVector<double> &y = w.y;
        QVector<double> &d = w.d;
        analysedPart(ch, filtering, y);
        appendTrace(filteredRows[ch], y.constData() + analysed - R);
        linearDetrend(y, d);
        if (params.eogCorrection) {
            for (int k = 0; k < analysed; ++k) {
                double correction = 0.0;
                for (int j = 0; j < eogCoeffs.size() && j < eogSignals.size(); ++j)
                    correction += eogCoeffs.at(j).at(ch) * eogSignals.at(j).at(k);
                d[k] -= correction;
            }
            appendTrace(eogRows[ch], d.constData() + analysed - R);
        }
        bool artefact = false;
        for (double v : qAsConst(d)) {
            if (std::abs(v) > params.rejectThreshold) {
                artefact = true;
                break;
            }
        }
        if (artefact) {
            artefactCounts[ch] += 1.0;
            return;
        }
        w.accepted = true;
        amplitudeSpectrum(d, R, w.amplitude, w.frequency);
        double *sum = spectrumRows[ch].data();
        const int bins = qMin(w.amplitude.size(), spectrumRows[ch].size());
        // The bin frequencies as this channel's pass leaves them.
        w.frequencies.resize(frequenciesBefore.size());
        std::copy(frequenciesBefore.cbegin(), frequenciesBefore.cend(), w.frequencies.begin());
        w.power.resize(bins);
        for (int i = 0; i < bins; ++i) {
            sum[i] += w.amplitude[i];
            w.frequencies[i] = w.frequency[i];
            w.power[i] = double(w.amplitude[i]) * double(w.amplitude[i]);
        }
        computeBandPowers(w.power, params.bands, w.frequencies, w.bandPowers);
        double *mean = meanRows[ch].data();
        double *deviation = deviationRows[ch].data();
        for (int b = 0; b < w.bandPowers.size() && b < meanRows[ch].size(); ++b) {
            mean[b] += w.bandPowers[b];
            deviation[b] += w.bandPowers[b] * w.bandPowers[b];
        }
    });
    // The last accepted channel sets the bin frequencies, as in a single pass.
    for (int ch = N - 1; ch >= 0; --ch) {
        if (work[ch].accepted) {
            binFrequencies = work[ch].frequencies;
            break;
        }
    }
    advanceEpoch();
    epochs += 1;
}

// The next epoch starts a step later; a step past the int range ends the run instead
// of wrapping around to an earlier second.
void OfflineProcessingWorker::advanceEpoch()
{
    currentSecond = int(qMin<qint64>(qint64(currentSecond) + params.epochOverlap, std::numeric_limits<int>::max()));
}

void OfflineProcessingWorker::generateStatistics()
{
    const QString text = QStringLiteral("Generating statistics");
    const int N = bandMean.size();
    const double E = epochs;

    emit processProgress(0, 5, text);
    for (int ch = 0; ch < averageSpectrum.size(); ++ch) {
        const double n = E - artifacts.value(ch);
        for (double &v : averageSpectrum[ch])
            v = n > 0 ? v / n : 0.0;
    }
    if (abortFlag) {
        finishProcessing(true);
        return;
    }

    emit processProgress(1, 5, text);
    for (int ch = 0; ch < N; ++ch) {
        const double n = E - artifacts.value(ch);
        if (E > 0 && n <= 0)
            qWarning().noquote() << QStringLiteral("Offline processing: every epoch of channel %1 was rejected as an "
                                                   "artefact; its spectrum and band powers are 0").arg(ch);
        else if (n == 1)
            qWarning().noquote() << QStringLiteral("Offline processing: channel %1 has a single accepted epoch; "
                                                   "its band-power deviation is 0").arg(ch);
        for (int b = 0; b < bandMean[ch].size(); ++b) {
            const BandStatistics s = bandStatistics(bandMean[ch][b], bandDeviation[ch][b], n);
            bandMean[ch][b] = s.mean;
            bandDeviation[ch][b] = s.deviation;
            bandStandardError[ch][b] = s.standardError;
        }
    }
    if (abortFlag) {
        finishProcessing(true);
        return;
    }

    emit processProgress(2, 5, text);
    for (double &a : artifacts)
        a = E > 0 ? a / E * 100.0 : 0.0;

    emit processProgress(3, 5, text);
    // The traces start at their mean over the first 2 s (or over all of a shorter trace).
    const int head = 2 * SamplesPerSecond / decimation;
    for (QVector<QVector<double> > *table : {&rawTraces, &filteredTraces, &eogTraces}) {
        if (table == &eogTraces && !params.eogCorrection)
            continue;
        for (QVector<double> &trace : *table) {
            const int m = qMin(head, trace.size());
            if (m == 0)
                continue;
            double mean = 0.0;
            for (int i = 0; i < m; ++i)
                mean += trace[i];
            mean /= m;
            for (double &v : trace)
                v -= mean;
        }
    }

    emit processProgress(4, 5, text);
    if (E <= 0) {
        qWarning().noquote() << QStringLiteral("Offline processing: the %1 s analysed are too short for one epoch of "
                                               "%2 s after its %3 s run-in; nothing to report")
                                    .arg(duration)
                                    .arg(params.epochLength)
                                    .arg(runIn);
        finishProcessing(true);
        return;
    }
    finishProcessing(false);
}

void OfflineProcessingWorker::finishProcessing(bool aborted)
{
    if (timer)
        timer->stop();
    if (inputFile.isOpen())
        inputFile.close();
    seconds.clear();
    spareSeconds.clear();
    emit processingFinished(aborted);
    // The timer is stopped, so this releases the results, also after a first start that
    // failed before any timer existed.
    if (aborted)
        clearResults();
}
