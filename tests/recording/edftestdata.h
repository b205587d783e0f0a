/*
 * Builds tab-separated text recordings in memory for the EDF export tests. An EasySpec describes
 * the layout and content, and defaultEeg supplies a repeatable value per line and channel whenever
 * the spec has no eeg function. makeEasy writes one line per sample: the EEG columns, then the
 * optional accelerometer, additional and trigger columns, and a millisecond timestamp last.
 * writeFile and readFile move those bytes to and from disk.
 */
#pragma once
// Generated text recordings for the EDF export tests and benchmark.

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>

#include <cmath>
#include <functional>

namespace edftest {

// Recipe for makeEasy. The defaults give 8 EEG columns, a trigger column and a timestamp column
// that steps by 2 ms, which is 500 lines a second.
struct EasySpec
{
    int channels = 8;
    bool accelerometer = false;
    bool additional = false;
    bool triggerColumn = true;
    // With zero lines, makeEasy returns an empty recording.
    int lines = 0;
    qint64 firstTimeStamp = 1700000000346; // epoch ms
    int periodMs = 2;
    // Lines without an entry get trigger 0. The map is only read when triggerColumn is set.
    QMap<int, int> triggers; // line -> code
    // EEG value of a line and channel; the default is a mix of slow drift, alpha-band
    // sine and deterministic noise, a few hundred microvolts in size.
    std::function<qint64(int line, int channel)> eeg;
};

inline qint64 defaultEeg(int line, int channel)
{
    // Integer mixing of line and channel. The same pair always gives the same x, so the noise
    // repeats exactly between runs.
    quint32 x = quint32(line) * 2654435761u ^ quint32(channel + 1) * 40503u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    // Seconds at 500 lines a second, whatever EasySpec::periodMs is.
    const double t = line / 500.0;
    const double v = 40000.0 * std::sin(2 * M_PI * 10.0 * t + channel) +
                     300000.0 * std::sin(2 * M_PI * 0.05 * t + 0.3 * channel) + 50000.0 * channel +
                     double(int(x % 20001) - 10000);
    return qint64(std::lround(v));
}

inline QByteArray makeEasy(const EasySpec &recipe)
{
    QByteArray out;
    // Only a size estimate of 9 bytes per channel plus 40 for the other columns; appending grows
    // the buffer if it runs over.
    out.reserve(recipe.lines * (recipe.channels * 9 + 40));
    char buf[32];
    for (int i = 0; i < recipe.lines; ++i) {
        for (int c = 0; c < recipe.channels; ++c) {
            const qint64 v = recipe.eeg ? recipe.eeg(i, c) : defaultEeg(i, c);
            // snprintf returns the count of characters it wrote, and append uses that count as the
            // length. Each value is followed by a tab.
            out.append(buf, std::snprintf(buf, sizeof buf, "%lld\t", (long long)v));
        }
        if (recipe.accelerometer) {
            for (int a = 0; a < 3; ++a)
                out.append(buf, std::snprintf(buf, sizeof buf, "%d\t", (i / 10) % 97 * (a + 1) - 50));
        }
        if (recipe.additional)
            out.append(buf, std::snprintf(buf, sizeof buf, "%d\t", 7000 + i % 13));
        if (recipe.triggerColumn)
            out.append(buf, std::snprintf(buf, sizeof buf, "%d\t", recipe.triggers.value(i, 0)));
        out.append(buf, std::snprintf(buf, sizeof buf, "%lld\n",
                                      (long long)(recipe.firstTimeStamp + qint64(i) * recipe.periodMs)));
    }
    return out;
}

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // Succeeds only if the file opens and every byte is written.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened yields an empty array, which callers see as empty content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace edftest
