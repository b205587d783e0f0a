#pragma once
// Recordings the window tests write for themselves: EEG-like content, a tone, or flat
// channels with a pulse at every marker, at 500 or 1000 samples per second, as ".easy"
// with its ".info".

#include "recording/easyformat.h"
#include "recording/sessionfacts.h"
#include "recording/sessionwriters.h"

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cmath>
#include <functional>
#include <random>

namespace timeplotfixture
{
// 10-10 names of the generated recordings.
inline QStringList labels(int channels)
{
    static const QStringList eight{"Fp1", "Fp2", "C3", "C4", "P3", "P4", "O1", "O2"};
    static const QStringList twenty{"Fp1", "Fp2", "F7", "F3", "Fz", "F4", "F8", "T7", "C3", "Cz",
                                    "C4",  "T8",  "P7", "P3", "Pz", "P4", "P8", "O1", "O2", "Oz"};
    static const QStringList thirtyTwo{"P7",  "P4",  "Cz",  "Pz",  "P3",  "P8",  "O1",  "O2",
                                       "T8",  "F8",  "C4",  "F4",  "Fp2", "Fz",  "C3",  "F3",
                                       "Fp1", "T7",  "F7",  "Oz",  "PO4", "FC6", "FC2", "AF4",
                                       "CP6", "CP2", "CP1", "CP5", "FC1", "FC5", "AF3", "PO3"};
    if (channels == 8)
        return eight;
    if (channels == 20)
        return twenty;
    if (channels == 32)
        return thirtyTwo;
    QStringList names;
    for (int i = 1; i <= channels; ++i)
        names << QStringLiteral("E%1").arg(i);
    return names;
}

inline QStringList nineDescriptions()
{
    return {"Eyes open", "Eyes closed", "Task start", "Task end", "Blink", "Movement", "Noise", "Rest", "End"};
}

// EEG-like content: band sines with a slow modulation and noise, about 40 µV peak.
struct EegSignal
{
    explicit EegSignal(unsigned seed, int rate = 500) : rng(seed), noise(0.0, 3.0), rate(rate) {}
    double operator()(int ch, int k)
    {
        const double t = k / double(rate);
        const double mod = 1.0 + 0.6 * std::sin(2 * M_PI * t / (13.0 + ch) + ch);
        return mod * (6 * std::sin(2 * M_PI * 2.5 * t + ch) + 5 * std::sin(2 * M_PI * 6.25 * t)
                      + 8 * std::sin(2 * M_PI * (10 + 0.25 * ch) * t) + 4 * std::sin(2 * M_PI * 21.5 * t + 0.3 * ch))
               + noise(rng);
    }
    std::mt19937 rng;
    std::normal_distribution<double> noise;
    int rate;
};

struct Recording
{
    int channels = 8;
    int seconds = 5;
    int rate = 500;        // samples per second
    int extraSamples = 0;  // samples after the whole seconds
    bool accelerometer = true;
    QMap<int, int> triggers; // sample -> marker code
    QStringList descriptions = nineDescriptions();
    QStringList names;       // empty: labels(channels)
    quint64 firstTimeStamp = 1700000000000ull;
    QString sdCardFileName;  // the header names this SD-card file beside it
    // Instead of EEG-like content: every channel flat at 0 with a pulse of
    // `pulseMicroVolts` for `pulseSamples` samples starting at each trigger.
    bool pulsesAtTriggers = false;
    double pulseMicroVolts = 300.0;
    int pulseSamples = 20;
    // Instead of EEG-like content: channel c a sine of toneHz + c x toneStepHz with an
    // amplitude of toneMicroVolts x (c + 1).
    double toneHz = 0.0;
    double toneStepHz = 0.0;
    double toneMicroVolts = 50.0;
    // The tone grows `toneGain` times louder from `toneLouderFrom` seconds on.
    double toneLouderFrom = -1.0;
    double toneGain = 1.0;
    // Milliseconds the timestamp of sample k lies past its place (k / rate), as where a
    // device lost frames: the timestamps jump on while the lines of the lost samples
    // are missing. None when empty.
    std::function<qint64(int k)> lostMilliseconds;

    // Writes base + ".easy" and base + ".info"; returns the ".info" path (empty on failure).
    QString write(const QString &base) const
    {
        const int samples = seconds * rate + extraSamples;
        QFile easy(base + QStringLiteral(".easy"));
        if (!easy.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        EegSignal signal(unsigned(channels * 7 + seconds), rate);
        QByteArray out;
        qint32 v[32];
        int pulseLeft = 0;
        for (int k = 0; k < samples; ++k) {
            if (pulsesAtTriggers && triggers.contains(k))
                pulseLeft = pulseSamples;
            for (int c = 0; c < channels; ++c) {
                if (pulsesAtTriggers)
                    v[c] = pulseLeft > 0 ? qint32(std::lround(pulseMicroVolts * 1000.0)) : 0;
                else if (toneHz > 0)
                    v[c] = qint32(std::lround((toneLouderFrom >= 0 && k >= toneLouderFrom * rate ? toneGain : 1.0)
                                              * toneMicroVolts * (c + 1) * 1000.0
                                              * std::sin(2 * M_PI * (toneHz + c * toneStepHz) * k / rate)));
                else
                    v[c] = qint32(std::lround(signal(c, k) * 1000.0));
            }
            if (pulseLeft > 0)
                --pulseLeft;
            const qint32 acc[3] = {qint32(1000 * std::sin(k / 200.0)), qint32(500 + k % 100), -300};
            appendEasyLine(out, v, channels, 0xFFFFFFFFu, accelerometer ? acc : nullptr, nullptr,
                           triggers.value(k, 0),
                           firstTimeStamp + quint64(k) * 1000u / quint64(rate)
                               + quint64(lostMilliseconds ? lostMilliseconds(k) : 0));
        }
        if (easy.write(out) != out.size())
            return QString();
        easy.close();

        SessionFacts facts;
        facts.hasDeviceType = true;
        facts.deviceType = QStringLiteral("Kelora%1").arg(channels);
        facts.recordingFileName = base + QStringLiteral(".zvdf");
        facts.firstEEGTimeStamp = firstTimeStamp;
        facts.numberOfChannels = channels;
        facts.eegRecords = samples;
        facts.samplingRate = rate;
        facts.electrodeLabels = names.isEmpty() ? labels(channels) : names;
        facts.markerDescriptions = descriptions;
        facts.recordAccelerometer = accelerometer;
        facts.sdCardFileName = sdCardFileName;
        if (!writeInfoFile(base + QStringLiteral(".info"), facts))
            return QString();
        return base + QStringLiteral(".info");
    }
};

// A recording of tones: channel c a sine of hz + c x stepHz Hz, (c + 1) x microVolts.
inline Recording tones(int seconds, double hz, double microVolts, double stepHz = 0.0)
{
    Recording r;
    r.seconds = seconds;
    r.toneHz = hz;
    r.toneMicroVolts = microVolts;
    r.toneStepHz = stepHz;
    return r;
}

} // namespace timeplotfixture
