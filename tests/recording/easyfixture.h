/*
 * Builds the text of a recording with known contents for the reader's tests. The public fields
 * choose the layout (channel count, optional accelerometer and additional columns, CR LF line
 * ends), the number of samples and the timing. They can also mark per-sample trigger codes and one
 * channel per sample written as -1. line() turns one sample into text through appendEasyLine,
 * bytes() joins every sample's line, and write() stores the result in a file.
 */
#pragma once
// Writes ".easy" text recordings with known contents for the reader's tests.

#include "easyformat.h"

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>

struct EasyFixture
{
    int channels = 8;
    bool accelerometer = false;
    bool additional = false;
    bool crlf = false;
    int samples = 5000;
    int stepMs = 2;
    quint64 firstTimeStamp = 1600000000000ull;
    QMap<int, int> triggers;   // sample number -> trigger column value
    QMap<int, int> absent;     // sample number -> channel written as -1

    // The known waveform: a ramp per channel, distinct across channels and samples.
    static qint32 value(int channel, int sample)
    {
        // Each channel keeps to its own band of width 20000 around (channel+1)*100000, so no two
        // channels share a value. For example, channel 0 at sample 0 gives 100000+0-10000 = 90000,
        // and channel 1 at sample 1 gives 200000+37-10000 = 190037.
        return (channel + 1) * 100000 + (sample * 37) % 20000 - 10000;
    }
    static qint32 accelerometerValue(int axis, int sample) { return (axis + 1) * 1000 + sample / 50; }
    static qint32 additionalValue(int sample) { return 7000 - sample; }

    quint64 timeStamp(int sample) const { return firstTimeStamp + quint64(sample) * quint64(stepMs); }

    QByteArray line(int n) const
    {
        // Sized for the widest layout, so channels must stay at 32 or fewer.
        qint32 v[32];
        for (int c = 0; c < channels; ++c)
            v[c] = value(c, n);
        quint32 mask = 0xFFFFFFFFu;
        if (absent.contains(n))
            mask &= ~(1u << absent.value(n));
        const qint32 acc[3] = {accelerometerValue(0, n), accelerometerValue(1, n), accelerometerValue(2, n)};
        const qint32 add = additionalValue(n);
        QByteArray out;
        // A null pointer drops the accelerometer or additional columns from the line. A sample
        // without a trigger entry gets code 0.
        appendEasyLine(out, v, channels, mask, accelerometer ? acc : nullptr, additional ? &add : nullptr,
                       triggers.value(n, 0), timeStamp(n));
        if (crlf)
            out.insert(out.size() - 1, '\r');
        return out;
    }

    QByteArray bytes() const
    {
        QByteArray all;
        for (int n = 0; n < samples; ++n)
            all += line(n);
        return all;
    }

    bool write(const QString &path) const { return writeBytes(path, bytes()); }

    static bool writeBytes(const QString &path, const QByteArray &data)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        // A partial write counts as failure, just like a failed open.
        return f.write(data) == data.size();
    }
};
