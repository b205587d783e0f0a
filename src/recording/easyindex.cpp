#include "easyindex.h"

#include "channelpool.h"
#include "easylinereader.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <string.h>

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

// What the first pass needs of one line: where the next begins, and its timestamp.
struct LineFacts
{
    enum Kind : unsigned char { Empty, Short, Stamped };
    qint64 next;  // byte position after the line's end
    quint64 timeStamp;
    Kind kind;
};

// The facts of one line (`len` without its line end), as the line-by-line pass reads it.
inline void lineFacts(const char *line, int len, int columns, int tsIndex, LineFacts &f)
{
    if (len == 0) {
        f.kind = LineFacts::Empty;
        return;
    }
    const int fields = countFields(line, len);
    if (fields == columns) {
        // The timestamp is the last field: scan back to its TAB.
        int e = len;
        while (e > 0 && line[e - 1] == '\t')
            --e;
        int s = e;
        while (s > 0 && line[s - 1] != '\t')
            --s;
        f.timeStamp = parseEasyUnsigned(line + s, e - s);
        f.kind = LineFacts::Stamped;
    } else if (fields > columns) {
        int starts[40];
        int lengths[40];
        splitEasyFields(line, len, 40, starts, lengths);
        f.timeStamp = parseEasyUnsigned(line + starts[tsIndex], lengths[tsIndex]);
        f.kind = LineFacts::Stamped;
    } else {
        f.kind = LineFacts::Short;
    }
}

// Splits `data` (bytes from file position `base`) into its lines and finds their facts,
// the lines shared out between the pool's threads. Only whole lines are taken, unless
// `atEnd` (then a last line without line end counts too). Returns the bytes taken, or
// -1 when a line is as long as the line reader's limit (the caller then takes the
// line-by-line way, which cuts such lines).
qint64 scanLines(ChannelPool &pool, const char *data, qint64 size, qint64 base, bool atEnd, int columns,
                 int tsIndex, std::vector<std::vector<LineFacts>> &facts)
{
    qint64 taken = size;
    if (!atEnd) {
        const void *last = memrchr(data, '\n', size_t(size));
        taken = last ? static_cast<const char *>(last) - data + 1 : 0;
    }
    const int parts = int(facts.size());
    std::vector<qint64> bounds(size_t(parts) + 1);
    bounds[0] = 0;
    for (int p = 1; p < parts; ++p) {
        qint64 at = qMax(bounds[size_t(p) - 1], taken * p / parts);
        if (at > 0 && at < taken) {
            const void *lf = std::memchr(data + at - 1, '\n', size_t(taken - at + 1));
            at = lf ? static_cast<const char *>(lf) - data + 1 : taken;
        }
        bounds[size_t(p)] = at;
    }
    bounds[size_t(parts)] = taken;
    std::vector<char> overlong(size_t(parts), 0);
    pool.run(parts, [&](int p) {
        std::vector<LineFacts> &out = facts[size_t(p)];
        out.clear();
        qint64 at = bounds[size_t(p)];
        const qint64 end = bounds[size_t(p) + 1];
        while (at < end) {
            const char *line = data + at;
            const void *lf = std::memchr(line, '\n', size_t(end - at));
            qint64 len = lf ? static_cast<const char *>(lf) - line : end - at;
            const qint64 next = lf ? at + len + 1 : end;
            if (len >= EasyLineReader::MaxLineLength) {
                overlong[size_t(p)] = 1;
                return;
            }
            if (lf && len > 0 && line[len - 1] == '\r')
                --len;
            LineFacts f;
            f.next = base + next;
            lineFacts(line, int(len), columns, tsIndex, f);
            out.push_back(f);
            at = next;
        }
    });
    for (char o : overlong)
        if (o)
            return -1;
    return taken;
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
    // The steps between consecutive stamped lines: stepCounts[d] counts those of d ms (0 to
    // MaxStep), `backward` those that go back, `steps` all of them.
    constexpr int MaxStep = 16;
    qint64 stepCounts[MaxStep + 1] = {};
    qint64 backward = 0;
    qint64 steps = 0;
    quint64 lastStamp = 0;
    bool haveStamp = false;
    const int tsIndex = r.layout.timeStampIndex();
    r.lineIndex.clear();
    r.lineIndex.append(0);
    if (!reader.seek(0)) {
        r.outcome = EasyIndexResult::ReadError;
        return r;
    }
    // One line's part of the pass, in file order.
    auto take = [&](const LineFacts &f) {
        if (f.kind == LineFacts::Empty)
            return; // an empty line counts for nothing
        ++samples;
        quint64 t = expected;
        if (f.kind == LineFacts::Stamped) {
            t = f.timeStamp;
            if (haveStamp) {
                const qint64 step = qint64(t - lastStamp);
                ++steps;
                if (step < 0)
                    ++backward;
                else if (step <= MaxStep)
                    ++stepCounts[step];
            }
            lastStamp = t;
            haveStamp = true;
        } else {
            if (r.shortLines == 0)
                r.firstShortLine = samples - 1;
            ++r.shortLines;
        }
        if (t != expected)
            deviation[k] += qint64(t - expected);
        if (samples % samplingRate == 0) {
            r.lineIndex.append(f.next);
            ++k;
            deviation.push_back(0);
            const int percent = int(f.next * 100 / r.fileSize);
            if (percent != lastPercent) {
                report(percent);
                lastPercent = percent;
            }
        }
        expected = t + quint64(sampleStepMs);
    };
    auto restart = [&]() {
        deviation.assign(2, 0);
        k = 1;
        expected = r.firstTimeStamp;
        samples = 0;
        r.shortLines = 0;
        r.firstShortLine = -1;
        r.lineIndex.clear();
        r.lineIndex.append(0);
        std::fill(std::begin(stepCounts), std::end(stepCounts), 0);
        backward = 0;
        steps = 0;
        haveStamp = false;
    };

    // The file is read in large blocks, and the lines of a block are split and read by
    // all threads; their facts are then taken in file order.
    bool lineByLine = false;
    {
        ChannelPool pool;
        std::vector<std::vector<LineFacts>> facts(size_t(pool.threadCount() > 1 ? 4 * pool.threadCount() : 1));
        constexpr qint64 Window = 2 << 20;
        if (device.seek(0)) {
            // The unread tail of a block (part of a line) moves to the front; it is
            // shorter than the reader's line limit, or the pass goes line by line.
            std::vector<char> buffer(size_t(Window) + EasyLineReader::MaxLineLength);
            qint64 kept = 0;
            qint64 base = 0;
            bool atEnd = false;
            while (!atEnd) {
                const qint64 got = device.read(buffer.data() + kept, Window);
                atEnd = got <= 0;
                const qint64 size = kept + qMax<qint64>(0, got);
                if (size == 0)
                    break;
                const qint64 taken = scanLines(pool, buffer.data(), size, base, atEnd, r.columns, tsIndex, facts);
                if (taken < 0 || size - taken >= EasyLineReader::MaxLineLength) {
                    lineByLine = true;
                    break;
                }
                for (const std::vector<LineFacts> &part : facts)
                    for (const LineFacts &f : part)
                        take(f);
                kept = size - taken;
                std::memmove(buffer.data(), buffer.data() + taken, size_t(kept));
                base += taken;
            }
        } else {
            lineByLine = true;
        }
    }
    if (lineByLine) {
        // A line as long as the reader's limit: the reader cuts it, so the pass reads
        // line by line as the reader hands the lines out.
        restart();
        if (!reader.seek(0)) {
            r.outcome = EasyIndexResult::ReadError;
            return r;
        }
        while (reader.readLine(&line, &len, &endBytes)) {
            LineFacts f;
            f.next = reader.pos();
            lineFacts(line, len, r.columns, tsIndex, f);
            take(f);
        }
    }
    r.numOfSamples = int(qMin<qint64>(samples, std::numeric_limits<int>::max()));
    r.elapsedSeconds = timer.elapsed() / 1000.0;
    if (steps > 0) {
        int step = 0;
        for (int d = 1; d <= MaxStep; ++d)
            if (stepCounts[d] > stepCounts[step])
                step = d;
        qint64 shorter = backward;
        for (int d = 0; d < step; ++d)
            shorter += stepCounts[d];
        r.usualStepMs = step;
        if (step > 0 && stepCounts[step] * 10 >= steps * 9 && shorter * 1000 <= steps)
            r.steadyStepMs = step;
    }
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
            r.wrongSecond = i;
            r.foundTimeStamp = l.timeStamp;
            r.expectedTimeStamp = want;
            r.timestampDifference = qint64(l.timeStamp - want);
            break;
        }
    }
    report(100);
    device.seek(0);
    r.outcome = EasyIndexResult::Ok;
    return r;
}
