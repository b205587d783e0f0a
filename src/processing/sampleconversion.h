#pragma once
// Conversions of filter results back into 32-bit sample values. Every stage that
// turns a double into a sample goes through these, so a result beyond the 32-bit
// range saturates instead of wrapping, and a result that is not a number
// (an unstable coefficient set, a degenerate fit) becomes 0.

#include <QtGlobal>
#include <cmath>
#include <limits>

namespace sampleconversion {

inline qint32 saturate(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (v <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return qint32(v);
}

// Truncation toward zero (FIR filter, pre-filter).
inline qint32 truncToSample(double v) { return saturate(std::trunc(v)); }

// Nearest integer with halves going upward: floor(v + 0.5) (power-line cleaner,
// anti-alias low-pass of the pre-filter).
inline qint32 roundHalfUpToSample(double v) { return saturate(std::floor(v + 0.5)); }

// A 64-bit intermediate (integer referencing) back into the sample range.
inline qint32 saturate64(qint64 v)
{
    if (v > std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    if (v < std::numeric_limits<qint32>::min())
        return std::numeric_limits<qint32>::min();
    return qint32(v);
}

} // namespace sampleconversion
