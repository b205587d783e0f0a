/*
 * Turns a filter type and two cut-offs into the stimulator's quantised FIR filter, and builds the
 * register blocks that carry it. design runs the steps in order. cutOffsValid refuses bad cut-offs
 * before designKernel calls the FirFilter designers, quantise scales the kernel to signed 8-bit
 * integers, and normalisationFactor takes the peak of the quantised kernel's magnitude spectrum.
 * The block builders stand apart from design: coefficientBlock sends the first 51 quantised taps
 * and normalisationBlock the factor. maskBlock and offBlock write the same mask register, either
 * selecting electrodes or switching the filter off.
 */
#include "trnsfilter.h"

#include "processing/firfilter.h"
#include "processing/signalqualityfeatures.h"
#include "stimulation/protocolsessionconfiguration.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace TrnsFilter {

namespace {

bool cutOffInRange(int hertz)
{
    // The bounds are strict: 0 and 500 both fail, while 1 and 499 pass.
    return hertz > 0 && hertz < MaxCutOff;
}

bool fail(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
    return false;
}

} // namespace

bool cutOffsValid(int type, int fc1, int fc2, QString *reason)
{
    // Each type checks only the cut-off it uses, so the unused one may hold anything; HighPass
    // with fc1 = -5 and fc2 = 40 passes.
    switch (type) {
    case None:
        return true;
    case LowPass:
        if (!cutOffInRange(fc1))
            return fail(reason, QStringLiteral("Low-pass cut-off %1 Hz is outside 0 to 500 Hz.").arg(fc1));
        return true;
    case HighPass:
        if (!cutOffInRange(fc2))
            return fail(reason, QStringLiteral("High-pass cut-off %1 Hz is outside 0 to 500 Hz.").arg(fc2));
        return true;
    case BandPass:
        if (!cutOffInRange(fc1) || !cutOffInRange(fc2))
            return fail(reason, QStringLiteral("Band-pass cut-offs %1 Hz and %2 Hz must lie inside 0 to 500 Hz.")
                                    .arg(fc1)
                                    .arg(fc2));
        // Equal edges fail too: fc1 = 30 and fc2 = 30 get the lower-edge message.
        if (fc1 >= fc2)
            return fail(reason,
                        QStringLiteral("Band-pass lower edge %1 Hz is not below its upper edge %2 Hz.").arg(fc1).arg(fc2));
        return true;
    default:
        return fail(reason, QStringLiteral("Unknown tRNS filter type %1.").arg(type));
    }
}

QVector<double> designKernel(int type, int fc1, int fc2)
{
    switch (type) {
    case LowPass:
        // LowPass takes fc1 and HighPass takes fc2, matching the cut-off that cutOffsValid checked
        // for each.
        return FirFilter::lowPassCoeff(fc1, Taps, SampleRate);
    case BandPass:
        return FirFilter::bandPassCoeff(fc1, fc2, Taps, SampleRate);
    case HighPass:
        return FirFilter::highPassCoeff(fc2, Taps, SampleRate);
    default:
        return {};
    }
}

QVector<int> quantise(const QVector<double> &kernel)
{
    // m starts at -1, so an empty kernel, or one with no positive tap, leaves m non-positive and
    // yields an empty result.
    double m = -1.0;
    for (double h : kernel)
        if (h > m)
            m = h;
    if (!(m > 0.0) || !std::isfinite(m))
        return {};
    QVector<int> q;
    q.reserve(kernel.size());
    for (double h : kernel) {
        // With m = 0.2, a tap of 0.05 gives 31.75, which rounds to 32; a tap of -0.1 gives -63.5,
        // which rounds away from zero to -64.
        const double scaled = std::round(h / m * 127.0);
        if (!std::isfinite(scaled))
            return {};
        // No tap exceeds m, so only the lower clamp can act: a tap of -0.3 with m = 0.2 gives
        // -190.5, rounds to -191 and is clamped to -127.
        q.append(int(std::min(std::max(scaled, -double(QuantisedPeak)), double(QuantisedPeak))));
    }
    return q;
}

int normalisationFactor(const QVector<int> &taps)
{
    if (taps.isEmpty())
        return 0;
    std::vector<float> buffer(SpectrumLength, 0.0f);
    // Taps beyond the 1000th are dropped, and the rest of the buffer stays zero.
    const int n = std::min<int>(taps.size(), SpectrumLength);
    for (int i = 0; i < n; ++i)
        buffer[size_t(i)] = float(taps[i]);
    std::vector<float> magnitudes(SpectrumBins, 0.0f);
    SignalQualityFeatures::magnitudeSpectrum(buffer.data(), SpectrumLength, SpectrumBins, magnitudes.data());
    // Keeps the largest truncated bin, starting from 0: bins of 812.9 and 640.2 give 812.
    int factor = 0;
    for (float v : magnitudes) {
        const int truncated = int(v);
        if (truncated > factor)
            factor = truncated;
    }
    return factor;
}

Design design(int type, int fc1, int fc2)
{
    Design d;
    if (type == None)
        return d;
    if (!cutOffsValid(type, fc1, fc2, &d.error))
        return d;
    d.kernel = designKernel(type, fc1, fc2);
    d.taps = quantise(d.kernel);
    // quantise returns one value per kernel tap or nothing, so any other size, including an empty
    // kernel from designKernel, is refused here and the partial taps are discarded.
    if (d.taps.size() != Taps) {
        d.error = QStringLiteral("The tRNS filter kernel has no positive tap.");
        d.taps.clear();
        return d;
    }
    d.normalisation = normalisationFactor(d.taps);
    d.ok = true;
    return d;
}

bool hasDeviceTaps(const QVector<int> &coefficients)
{
    return coefficients.size() >= DeviceTaps;
}

StimulationRegisters::RegisterBlock coefficientBlock(const QVector<int> &coefficients)
{
    StimulationRegisters::RegisterBlock b;
    b.address = StimulationRegisters::TrnsFilterCoefficients;
    if (!hasDeviceTaps(coefficients))
        return b;
    b.bytes.resize(DeviceTaps);
    for (int i = 0; i < DeviceTaps; ++i)
        b.bytes[i] = char(static_cast<unsigned char>(coefficients[i] & 0xFF));
    return b;
}

StimulationRegisters::RegisterBlock normalisationBlock(int normalisation)
{
    StimulationRegisters::RegisterBlock b;
    b.address = StimulationRegisters::TrnsFilterNormalisation;
    b.bytes.resize(2);
    b.bytes[0] = char(static_cast<unsigned char>(normalisation & 0xFF));
    // The factor is split little-endian: 300 gives 0x2C, then 0x01; bits above the sixteenth are
    // lost.
    b.bytes[1] = char(static_cast<unsigned char>((normalisation >> 8) & 0xFF));
    return b;
}

unsigned char channelMask(const ProtocolSessionConfiguration &session)
{
    unsigned char mask = 0;
    // With electrodes 0 and 2 non-zero the mask is 0b101 = 5; bits for indices of 8 or more fall
    // outside the unsigned char.
    for (int i = 0; i < StimulationRegisters::ChannelCount; ++i)
        if (session.electrodes[i].Atrns != 0)
            mask |= static_cast<unsigned char>(1u << i);
    return mask;
}

StimulationRegisters::RegisterBlock maskBlock(const ProtocolSessionConfiguration &session)
{
    StimulationRegisters::RegisterBlock b;
    b.address = StimulationRegisters::TrnsFilterMask;
    b.bytes = QByteArray(1, char(channelMask(session)));
    return b;
}

StimulationRegisters::RegisterBlock offBlock()
{
    StimulationRegisters::RegisterBlock b;
    b.address = StimulationRegisters::TrnsFilterMask;
    // A zero mask goes to the same register maskBlock writes, so no electrode is selected.
    b.bytes = QByteArray(1, '\0');
    return b;
}

} // namespace TrnsFilter
