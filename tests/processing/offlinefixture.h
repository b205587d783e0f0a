#pragma once
// Generated ".easy" recordings for the offline engine's tests and benchmark.

#include "recording/easyformat.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cmath>
#include <functional>
#include <random>

namespace offlinefixture {

// Writes `seconds` of `channels` channels at 500 samples/s; value(ch, k) in µV, written
// as integer nanovolts. Returns false when the file cannot be written.
inline bool writeEasy(const QString &path, int channels, int seconds,
                      const std::function<double(int ch, int k)> &value)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray out;
    qint32 v[32];
    const int lines = seconds * 500;
    for (int k = 0; k < lines; ++k) {
        for (int ch = 0; ch < channels; ++ch)
            v[ch] = qint32(std::lround(value(ch, k) * 1000.0));
        appendEasyLine(out, v, channels, 0xFFFFFFFFu, nullptr, nullptr, 0, quint64(1700000000000LL + k * 2));
        if (out.size() > (1 << 20)) {
            f.write(out);
            out.clear();
        }
    }
    return f.write(out) == out.size() && f.flush();
}

// EEG-like test signal: sines in every default band, modulated slowly so band powers
// vary from epoch to epoch, with white noise; about 40 µV peak.
struct EegSignal
{
    explicit EegSignal(unsigned seed) : rng(seed), noise(0.0, 3.0) {}
    double operator()(int ch, int k)
    {
        const double t = k / 500.0;
        const double mod = 1.0 + 0.6 * std::sin(2 * M_PI * t / (13.0 + ch) + ch);
        return mod * (6 * std::sin(2 * M_PI * 2.5 * t + ch) + 5 * std::sin(2 * M_PI * 6.25 * t)
                      + 8 * std::sin(2 * M_PI * (10 + 0.25 * ch) * t) + 4 * std::sin(2 * M_PI * 21.5 * t + 0.3 * ch)
                      + 2 * std::sin(2 * M_PI * 39 * t))
               + noise(rng) + 100.0 * ch; // offsets are removed by the detrend
    }
    std::mt19937 rng;
    std::normal_distribution<double> noise;
};

} // namespace offlinefixture
