#pragma once
// A live sample stream with known contents for the recording writer's tests, and the
// helpers that read its output files.

#include "channeldata.h"
#include "filewriter.h"
#include "trigger.h"
#include "zvdfcodec.h"

#include <QByteArray>
#include <QFile>
#include <QMap>
#include "signalspy.h"
#include <QString>
#include <QTemporaryDir>

struct LiveStream
{
    int channels = 8;
    int samples = 10000;
    qint64 t0 = 1700000000000;
    bool accelerometer = true;
    QMultiMap<int, int> triggers; // sample number -> code (sent after that sample)

    qint64 timeStamp(int i) const { return t0 + 2 * qint64(i); }
    // Values over most of the +-400 mV range, both signs, distinct per channel.
    static qint32 value(int c, int i)
    {
        return qint32((qint64(i) * 7919 + qint64(c) * 104729) % 600001 - 300000) * 997;
    }
    static bool isFiller(int i) { return i % 997 == 500; }
    static bool hasAccelerometerSample(int i) { return i % 10 == 3; }
    static qint32 axis(int k, int i) { return (i * (k + 3)) % 30000 - 15000 + k; }

    ChannelData sample(int i) const
    {
        ChannelData d;
        d.mask = channels == 32 ? 0xFFFFFFFFu : ((1u << channels) - 1);
        for (int c = 0; c < channels; ++c)
            d.data[c] = value(c, i);
        if (i % 1234 == 77)
            d.mask &= ~(1u << 2); // an absent channel now and then
        d.timeStamp = timeStamp(i);
        d.isFiller = isFiller(i);
        return d;
    }
    ChannelData accelerometerSample(int i) const
    {
        ChannelData a;
        a.mask = 7;
        for (int k = 0; k < 3; ++k)
            a.data[k] = axis(k, i);
        a.timeStamp = timeStamp(i);
        return a;
    }

    // Feeds samples [from, to) through the writer's slots, as the device link would.
    void feed(FileWriter &w, int from, int to) const
    {
        for (int i = from; i < to; ++i) {
            w.onNewData(sample(i));
            if (accelerometer && hasAccelerometerSample(i))
                w.onNewAccelerometerData(accelerometerSample(i));
            for (auto it = triggers.constFind(i); it != triggers.constEnd() && it.key() == i; ++it)
                w.onNewTrigger(Trigger(it.value(), timeStamp(i)));
        }
    }
    void feed(FileWriter &w) const { feed(w, 0, samples); }

    // The ".easy" file the writer must produce for the whole stream, built from the
    // line rules: held accelerometer values, one trigger per line in list order,
    // 255 for a filler without a trigger.
    QByteArray expectedEasy() const
    {
        QByteArray out;
        qint32 held[3] = {0, 0, 0};
        // Triggers due in list order: ascending time, equal times by descending code.
        QList<Trigger> pending;
        for (auto it = triggers.constBegin(); it != triggers.constEnd(); ++it) {
            const Trigger t(it.value(), timeStamp(it.key()));
            int pos = 0;
            while (pos < pending.size()
                   && (pending[pos].timeStamp < t.timeStamp
                       || (pending[pos].timeStamp == t.timeStamp && pending[pos].code >= t.code)))
                ++pos;
            pending.insert(pos, t);
        }
        for (int i = 0; i < samples; ++i) {
            const ChannelData d = sample(i);
            if (accelerometer && hasAccelerometerSample(i)) {
                for (int k = 0; k < 3; ++k)
                    held[k] = axis(k, i);
            }
            qint64 trigger = 0;
            if (!pending.isEmpty() && pending.first().timeStamp <= d.timeStamp)
                trigger = pending.takeFirst().code;
            else if (d.isFiller)
                trigger = 255;
            appendEasyLine(out, d.data, channels, d.mask, accelerometer ? held : nullptr, nullptr, trigger,
                           quint64(d.timeStamp));
        }
        return out;
    }
};

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}
