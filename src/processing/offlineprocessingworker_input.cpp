// Offline worker: input recording, seek table, filter design, EOG training and the
// start of a run.
#include "offlineprocessingworker.h"

#include "firfilter.h"
#include "gmcturbo.h"
#include "recording/channeldata.h"
#include "recording/channelpool.h"
#include "recording/easyformat.h"

#include <QDebug>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr qint64 ChunkBytes = 1 << 20;

// One field of a line as a value in µV: the nanovolt integer the recorder writes, or any
// decimal number; anything else reads as 0.
double fieldValue(const char *text, int length)
{
    bool ok = false;
    const qint64 v = parseEasyInteger(text, length, &ok);
    if (ok)
        return double(v) / 1000.0;
    const double d = QByteArray::fromRawData(text, length).toDouble(&ok);
    return ok && std::isfinite(d) ? d / 1000.0 : 0.0;
}

// Splits a line (no terminator) at every tab, empty fields kept, and stores the first
// `channels` fields at sample k of their rows. Returns false when the line has fewer
// fields.
bool parseLine(const char *line, int length, int channels, int k, double *const *rows)
{
    int pos = 0;
    for (int c = 0; c < channels; ++c) {
        if (pos > length)
            return false; // no field c at all: it stays 0.0
        const char *tab = static_cast<const char *>(std::memchr(line + pos, '\t', size_t(length - pos)));
        const int end = tab ? int(tab - line) : length;
        rows[c][k] = fieldValue(line + pos, end - pos);
        pos = end + 1;
    }
    return true;
}

} // namespace

qint64 OfflineProcessingWorker::buildSecondIndex(QFile &file, QVector<qint64> &table, int linesPerEntry)
{
    table.clear();
    table.append(0);
    if (!file.isOpen() || !file.seek(0) || linesPerEntry < 1)
        return 0;
    // Offsets are the byte positions that follow each line's terminator, so a file whose
    // lines end in LF, CR LF or a mixture of both is indexed exactly, far beyond 2 GiB.
    qint64 lines = 0;
    qint64 offset = 0;
    bool pendingLine = false; // bytes after the last line feed
    QByteArray chunk;
    for (;;) {
        chunk = file.read(ChunkBytes);
        if (chunk.isEmpty())
            break;
        const char *p = chunk.constData();
        const int n = chunk.size();
        int start = 0;
        while (start < n) {
            const char *lf = static_cast<const char *>(std::memchr(p + start, '\n', size_t(n - start)));
            if (!lf) {
                pendingLine = true;
                break;
            }
            const int next = int(lf - p) + 1;
            ++lines;
            pendingLine = false;
            if (lines % linesPerEntry == 0)
                table.append(offset + next);
            start = next;
        }
        offset += n;
    }
    if (pendingLine) { // a last line without terminator still counts
        ++lines;
        if (lines % linesPerEntry == 0)
            table.append(offset);
    }
    return lines;
}

int OfflineProcessingWorker::getTimeEpoch(QFile &file, const QVector<qint64> &table, int samplesPerSecond,
                                          int from, int to, QVector<QVector<double> > &out, int channels)
{
    if (!file.isOpen()) {
        qDebug() << "OfflineProcessingWorker::getTimeEpoch: File must be open!";
        return 0;
    }
    if (from < 0 || from >= table.size())
        return 0;
    if (!file.seek(table[from]))
        return 0;
    const qint64 wanted = (qint64(to) - from) * samplesPerSecond;
    if (wanted > std::numeric_limits<int>::max())
        return 0; // more lines than one read can count
    const int n = int(qMax<qint64>(0, wanted));
    channels = qMax(0, channels);
    out.resize(channels);
    std::vector<double *> rows(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        out[c].fill(0.0, n);
        rows[size_t(c)] = out[c].data();
    }

    // Bytes up to the start of second `to` when the table knows it, else chunks.
    qint64 exact = to > from && to < table.size() ? table[to] - table[from] : -1;
    QByteArray buf;
    int start = 0;
    bool eof = false;
    auto more = [&]() {
        if (eof)
            return false;
        const QByteArray got = file.read(exact > 0 ? exact : ChunkBytes);
        exact = -1;
        if (got.isEmpty()) {
            eof = true;
            return false;
        }
        buf.remove(0, start);
        start = 0;
        buf.append(got);
        return true;
    };

    int counted = 0, missing = 0, shortLines = 0;
    for (int k = 0; k < n; ++k) {
        const char *lf = nullptr;
        for (;;) {
            lf = static_cast<const char *>(std::memchr(buf.constData() + start, '\n', size_t(buf.size() - start)));
            if (lf || !more())
                break;
        }
        int end;
        int next;
        if (lf) {
            end = int(lf - buf.constData());
            next = end + 1;
        } else if (start < buf.size()) {
            end = next = buf.size(); // last line without terminator
        } else {
            ++missing; // end of file: the sample stays 0.0 and is not counted
            continue;
        }
        int length = end - start;
        if (length > 0 && buf.at(start + length - 1) == '\r')
            --length;
        if (!parseLine(buf.constData() + start, length, channels, k, rows.data()))
            ++shortLines;
        ++counted;
        start = next;
    }
    if (missing > 0)
        qDebug() << "null line?" << missing << "lines missing after second" << from;
    if (shortLines > 0)
        qDebug() << "OfflineProcessingWorker::getTimeEpoch:" << shortLines
                 << "lines with fewer fields than channels; missing values read as 0";
    return counted;
}

bool OfflineProcessingWorker::readSecond(int second, CachedSecond &s)
{
    const int R = SamplesPerSecond;
    const int channels = qMax(0, params.channels);
    // The table knows where the second ends: its bytes hold exactly its R lines, read
    // in one piece into a kept buffer. Otherwise (the last second, a read that comes up
    // short) the plain reader does it.
    auto plain = [&] { return getTimeEpoch(inputFile, secondIndex, R, second, second + 1, s.raw, channels) >= R; };
    if (!inputFile.isOpen() || second < 0 || qint64(second) + 1 >= secondIndex.size())
        return plain();
    const qint64 bytes = secondIndex[second + 1] - secondIndex[second];
    if (bytes <= 0 || bytes > std::numeric_limits<int>::max() || !inputFile.seek(secondIndex[second]))
        return plain();
    readBuffer.resize(size_t(bytes));
    if (inputFile.read(readBuffer.data(), bytes) != bytes)
        return plain();
    const int size = int(bytes);
    std::vector<int> starts(size_t(R) + 1);
    const char *p = readBuffer.data();
    int at = 0;
    for (int k = 0; k < R; ++k) {
        starts[size_t(k)] = at;
        const char *lf = static_cast<const char *>(std::memchr(p + at, '\n', size_t(size - at)));
        if (!lf)
            return plain();
        at = int(lf - p) + 1;
    }
    starts[size_t(R)] = at;

    s.raw.resize(channels);
    std::vector<double *> rows(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        s.raw[c].fill(0.0, R);
        rows[size_t(c)] = s.raw[c].data();
    }
    // Parsed on this thread: a second is small, and a hand-over to the pool per second
    // costs more than it saves on a busy machine.
    const int parts = 1;
    std::vector<int> shortLines(size_t(parts), 0);
    auto parse = [&](int part) {
        const int begin = R * part / parts;
        const int end = R * (part + 1) / parts;
        for (int k = begin; k < end; ++k) {
            int length = starts[size_t(k) + 1] - 1 - starts[size_t(k)];
            if (length > 0 && p[starts[size_t(k)] + length - 1] == '\r')
                --length;
            if (!parseLine(p + starts[size_t(k)], length, channels, k, rows.data()))
                ++shortLines[size_t(part)];
        }
    };
    parse(0);
    int shortCount = 0;
    for (int v : shortLines)
        shortCount += v;
    if (shortCount > 0)
        qDebug() << "OfflineProcessingWorker::getTimeEpoch:" << shortCount
                 << "lines with fewer fields than channels; missing values read as 0";
    return true;
}

void OfflineProcessingWorker::designBandFilter()
{
    const double fc1 = params.highPass;
    const double fc2 = params.lowPass;
    fir = QVector<double>(500, 0.0);
    if (fc1 > 0 && fc2 > 0)
        fir = FirFilter::bandPassCoeff(fc1, fc2, 500, 500.0);
    else if (fc1 > 0 && fc2 <= 0)
        fir = FirFilter::highPassCoeff(fc1, 500, 500.0);
    else if (fc1 <= 0 && fc2 > 0)
        fir = FirFilter::lowPassCoeff(fc2, 500, 500.0);
}

void OfflineProcessingWorker::onOfflineProcessingRequest(QString filename, int channels, bool accel)
{
    Q_UNUSED(accel);
    abortFlag = false;
    params.channels = channels;
    if (!initializeDataStructures(filename)) {
        finishProcessing(true);
        return;
    }
    qDebug() << "Offline processing input at byte" << inputFile.pos();
    const int threads = threadCount > 0 ? threadCount : ChannelPool::defaultThreadCount();
    if (!pool || pool->threadCount() != threads)
        pool.reset(new ChannelPool(threads));
    if (!timer) {
        timer = new QTimer();
        connect(timer, &QTimer::timeout, this, &OfflineProcessingWorker::process);
    }
    timer->setInterval(0);
    timer->start();
}

bool OfflineProcessingWorker::checkParameters() const
{
    const Parameterization &p = params;
    QString problem;
    const qint64 stretch = qint64(p.endSecond) - p.startSecond;
    if (p.channels > ChannelData::MaxChannels)
        problem = QStringLiteral("%1 channels, more than a recording holds (%2)").arg(p.channels).arg(int(ChannelData::MaxChannels));
    else if (p.epochLength < 1)
        problem = QStringLiteral("epoch length %1 s is below 1 s").arg(p.epochLength);
    else if (stretch < 1 + qint64(p.epochLength))
        problem = QStringLiteral("the %1 s analysed are too short for one epoch of %2 s after its 1 s run-in")
                      .arg(stretch)
                      .arg(p.epochLength);
    else if (qint64(p.epochLength + 1) * SamplesPerSecond > std::numeric_limits<int>::max())
        problem = QStringLiteral("epoch length %1 s is too long").arg(p.epochLength);
    else if (stretch > std::numeric_limits<int>::max())
        problem = QStringLiteral("the stretch of %1 s is too long").arg(stretch);
    else if (p.epochOverlap < 1)
        problem = QStringLiteral("epoch step %1 s is below 1 s").arg(p.epochOverlap);
    else if (p.eogCorrection) {
        if (p.eogChannels.size() < 1 || p.eogChannels.size() > 2)
            problem = QStringLiteral("EOG correction needs one or two EOG channels, not %1").arg(p.eogChannels.size());
        for (int e : p.eogChannels)
            if (problem.isEmpty() && (e < 0 || e >= p.channels))
                problem = QStringLiteral("EOG channel position %1 is outside the %2 channels").arg(e).arg(p.channels);
        if (problem.isEmpty() && p.eogChannels.size() == 2 && p.eogChannels[0] == p.eogChannels[1])
            problem = QStringLiteral("the two EOG channel positions are the same");
    }
    if (problem.isEmpty())
        return true;
    qWarning().noquote() << "Offline processing not started:" << problem;
    return false;
}

bool OfflineProcessingWorker::initializeDataStructures(const QString &filename)
{
    const int n = params.channels;
    if (n <= 0) {
        qDebug() << "initializeDataStructures";
        qDebug() << "0 channels defined in Offline Parameterization";
        return false;
    }
    if (!checkParameters())
        return false;
    // A run starts from empty tables, also when the previous results were not cleared.
    clearResults();
    rawTraces.resize(n);
    filteredTraces.resize(n);
    eogTraces.resize(n);
    bandMean.resize(n);
    bandDeviation.resize(n);
    bandStandardError.resize(n);
    artifacts.fill(0.0, n);
    for (int c = 0; c < n; ++c) {
        bandMean[c].fill(0.0, params.bands.size());
        bandDeviation[c].fill(0.0, params.bands.size());
        bandStandardError[c].fill(0.0, params.bands.size());
    }

    inputFile.close();
    secondIndex.clear();
    seconds.clear();
    inputFile.setFileName(filename);
    if (!inputFile.open(QIODevice::ReadOnly)) {
        qDebug() << "Error Opening File" << filename;
        return false;
    }
    buildSecondIndex(inputFile, secondIndex, SamplesPerSecond);
    duration = params.endSecond - params.startSecond;

    // Seconds that can be analysed: the stretch asked for, as far as the file holds it.
    // The room and thinning of the traces follow them, so a stretch far beyond the end
    // of a short file asks for no memory it will never fill.
    const int analysable = qMax(0, qMin(duration, secondIndex.size() - 1));
    if (analysable < runIn + params.epochLength) {
        // Also keeps an epoch length the file cannot hold from sizing the spectra.
        qWarning().noquote() << QStringLiteral("Offline processing not started: the file holds %1 s of the %2 s "
                                               "asked for, too short for one epoch of %3 s after its %4 s run-in")
                                    .arg(analysable)
                                    .arg(duration)
                                    .arg(params.epochLength)
                                    .arg(runIn);
        return false;
    }

    // Long recordings keep their traces at a reduced rate, so the traces never hold more
    // than the budget: the smallest divisor of 500 that brings them within it.
    decimation = 1;
    const qint64 total = qint64(n) * analysable * SamplesPerSecond;
    if (total > TraceSampleBudget) {
        for (int d : {2, 4, 5, 10, 20, 25, 50, 100, 125, 250, 500}) {
            decimation = d;
            if (total / d <= TraceSampleBudget)
                break;
        }
        qDebug() << "Offline processing keeps the traces at one sample in" << decimation;
    }

    // Room for every epoch's second of trace from the start: no regrowth during the run.
    if (params.epochOverlap > 0 && analysable >= runIn + params.epochLength) {
        const int count = (analysable - runIn - params.epochLength) / params.epochOverlap + 1;
        const int perChannel = count * (SamplesPerSecond / decimation);
        for (int c = 0; c < n; ++c) {
            rawTraces[c].reserve(perChannel);
            filteredTraces[c].reserve(perChannel);
            if (params.eogCorrection)
                eogTraces[c].reserve(perChannel);
        }
    }

    if (params.eogCorrection && !trainEogCorrection())
        return false;
    currentSecond = 0;
    epochs = 0;
    const int bins = (params.epochLength * SamplesPerSecond) / 2 + 1;
    averageSpectrum.fill(QVector<double>(bins, 0.0), n);
    binFrequencies.resize(bins);
    return true;
}

bool OfflineProcessingWorker::trainEogCorrection()
{
    const qint64 span = (qint64(params.eogTrainingEnd) - params.eogTrainingStart) * SamplesPerSecond;
    // A window the file does not hold in full cannot be read in full either.
    const bool inFile = params.eogTrainingEnd <= secondIndex.size() - 1;
    const int n = !inFile || span > std::numeric_limits<int>::max() ? 0 : int(span);
    QVector<QVector<double> > data;
    const int read = n > 0 ? getTimeEpoch(inputFile, secondIndex, SamplesPerSecond, params.eogTrainingStart,
                                          params.eogTrainingEnd, data, params.channels)
                           : 0;
    if (n <= 0 || read < n) {
        qDebug() << "EOG correction aborted due to incorrect parameters";
        return false;
    }
    for (QVector<double> &channel : data) {
        QVector<double> filtered;
        FirFilter::convolve(channel, fir, filtered);
        channel = filtered;
    }
    const int channels = params.channels;
    eogCoeffs = QVector<QVector<double> >(params.eogChannels.size(), QVector<double>(channels, 0.0));
    GMCTurbo gmc;
    const int e1 = params.eogChannels.value(0, -1);
    const int e2 = params.eogChannels.value(1, -1);
    for (int i = 0; i < channels; ++i) {
        if (i == e1 || i == e2)
            continue;
        QVector<double> x = data[i];
        bool ok;
        if (params.eogChannels.size() == 1) {
            QVector<double> e = data[e1];
            ok = gmc.fitOneEOG(x, e);
            eogCoeffs[0][i] = gmc.getSingleEOGCoefficient();
        } else {
            QVector<double> a = data[e1], b = data[e2];
            ok = gmc.fitTwoEOG(x, a, b);
            eogCoeffs[0][i] = gmc.getEOG1Coefficient();
            eogCoeffs[1][i] = gmc.getEOG2Coefficient();
        }
        if (!ok)
            qWarning().noquote() << QStringLiteral("EOG fit of channel %1 gives no correction: %2")
                                        .arg(i)
                                        .arg(gmc.lastFitProblem());
    }
    return true;
}
