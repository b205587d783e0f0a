#include "easyindex.h"

#include "easylinereader.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QtEndian>

#include <cstring>

#include <limits>
#include <vector>

namespace {

// Counts the non-empty TAB-separated fields of a line: the bytes that are not a TAB
// and follow a TAB (or start the line). Eight bytes at a time.
inline int countFields(const char *p, int n)
{
    if (n <= 0)
        return 0;
    constexpr quint64 ones = 0x0101010101010101ull;
    constexpr quint64 low7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr quint64 high = 0x8080808080808080ull;
    int fields = 0;
    quint64 prevTab = 0x80; // the line start counts as a TAB before byte 0
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const quint64 w = qFromLittleEndian<quint64>(p + i);
        const quint64 x = w ^ (ones * quint64('\t'));
        const quint64 tabs = ~(((x & low7) + low7) | x | low7); // 0x80 in each TAB byte
        // TAB flags shifted one byte up (little-endian: byte k+1 sees byte k).
        const quint64 before = (tabs << 8) | prevTab;
        fields += qPopulationCount(~tabs & high & before);
        prevTab = tabs >> 56;
    }
    bool tabBefore = prevTab != 0;
    for (; i < n; ++i) {
        const bool isTab = p[i] == '\t';
        fields += !isTab & tabBefore;
        tabBefore = isTab;
    }
    return fields;
}

} // namespace

int easySampleStepMs(int samplingRate)
{
    if (samplingRate > 0 && samplingRate <= 1000 && 1000 % samplingRate == 0)
        return 1000 / samplingRate;
    return 2;
}

EasyIndexResult indexEasyRecording(QIODevice &device, int samplingRate, int sampleStepMs,
                                   const std::function<void(int)> &progress,
                                   const std::function<bool(const EasyIndexResult &)> &acceptFirstLine)
{
    EasyIndexResult r;
    auto report = [&](int v) {
        if (progress)
            progress(v);
    };
    if (samplingRate <= 0) {
        r.outcome = EasyIndexResult::BadRate;
        return r;
    }
    r.fileSize = device.size();
    if (r.fileSize <= 0) {
        r.outcome = EasyIndexResult::Empty;
        return r;
    }

    EasyLineReader reader(&device);
    if (!reader.seek(0)) {
        r.outcome = EasyIndexResult::ReadError;
        return r;
    }

    // First line: column count, line end kind, first timestamp.
    const char *line = nullptr;
    int len = 0;
    int endBytes = 1;
    if (!reader.readLine(&line, &len, &endBytes)) {
        r.outcome = EasyIndexResult::ReadError;
        return r;
    }
    r.lineEndBytes = endBytes == 2 ? 2 : 1;
    r.columns = countFields(line, len);
    r.layout = easyLayoutForColumns(r.columns);
    if (!r.layout.isValid()) {
        r.outcome = EasyIndexResult::BadColumns;
        return r;
    }
    {
        const EasyLine first = parseEasyLine(line, len, r.layout);
        r.firstTimeStamp = first.timeStamp;
    }
    if (acceptFirstLine && !acceptFirstLine(r)) {
        r.outcome = EasyIndexResult::Refused;
        return r;
    }

    // First pass: count lines, note the position of every second, sum the timestamp
    // deviations of each second.
    QElapsedTimer timer;
    timer.start();
    std::vector<qint64> deviation(1, 0);
    deviation.reserve(size_t(r.fileSize / (qint64(r.columns) * 2 * samplingRate) + 4));
    deviation.push_back(0); // second counter k starts at 1
    size_t k = 1;
    quint64 expected = r.firstTimeStamp;
    int lastPercent = 0;
    qint64 samples = 0;
    const int tsIndex = r.layout.timeStampIndex();
    r.lineIndex.clear();
    r.lineIndex.append(0);
    if (!reader.seek(0)) {
        r.outcome = EasyIndexResult::ReadError;
        return r;
    }
    while (reader.readLine(&line, &len, &endBytes)) {
        if (len == 0)
            continue; // an empty line counts for nothing
        const int fields = countFields(line, len);
        ++samples;
        quint64 t = expected;
        if (fields == r.columns) {
            // The timestamp is the last field: scan back to its TAB.
            int e = len;
            while (e > 0 && line[e - 1] == '\t')
                --e;
            int s = e;
            while (s > 0 && line[s - 1] != '\t')
                --s;
            t = parseEasyUnsigned(line + s, e - s);
        } else if (fields > r.columns) {
            int starts[40];
            int lengths[40];
            splitEasyFields(line, len, 40, starts, lengths);
            t = parseEasyUnsigned(line + starts[tsIndex], lengths[tsIndex]);
        } else {
            if (r.shortLines == 0)
                r.firstShortLine = samples - 1;
            ++r.shortLines;
        }
        if (t != expected)
            deviation[k] += qint64(t - expected);
        if (samples % samplingRate == 0) {
            r.lineIndex.append(reader.pos());
            ++k;
            deviation.push_back(0);
            const int percent = int(reader.pos() * 100 / r.fileSize);
            if (percent != lastPercent) {
                report(percent);
                lastPercent = percent;
            }
        }
        expected = t + quint64(sampleStepMs);
    }
    r.numOfSamples = int(qMin<qint64>(samples, std::numeric_limits<int>::max()));
    r.elapsedSeconds = timer.elapsed() / 1000.0;
    report(100);

    // Check pass: every index entry must fall on a complete line whose timestamp is the
    // expected one (first + 1000 ms per second + the forward jumps before it).
    quint64 gap = 0;
    lastPercent = 0;
    reader.setReadChunk(4096); // one line after each seek
    for (int i = 0; i < r.lineIndex.size(); ++i) {
        if (!reader.seek(r.lineIndex.at(i)) || !reader.readLine(&line, &len, &endBytes)) {
            if (i == r.lineIndex.size() - 1)
                r.lineIndex.removeLast();
            break;
        }
        const EasyLine l = parseEasyLine(line, len, r.layout);
        if (l.status != EasyLine::Ok) {
            r.wrongIndexing = true;
            r.wrongIndexingLine = qint64(i) * samplingRate;
            break;
        }
        if (size_t(i) < deviation.size() && deviation[size_t(i)] > 0)
            gap += quint64(deviation[size_t(i)]);
        const quint64 want = r.firstTimeStamp + quint64(i) * 1000u + gap;
        const int percent = int(qint64(i) * 100 / r.lineIndex.size());
        if (percent != lastPercent) {
            report(percent);
            lastPercent = percent;
        }
        if (l.timeStamp != want) {
            r.wrongTimestamps = true;
            r.timestampDifference = l.timeStamp - want;
            break;
        }
    }
    report(100);
    device.seek(0);
    r.outcome = EasyIndexResult::Ok;
    return r;
}
