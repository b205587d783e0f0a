/*
 * Implements the recording codings in integer arithmetic only: EEG codes to and from nanovolts,
 * big-endian fields, stimulation currents and accelerometer counts.
 */
#include "zvdfcodec.h"

namespace zvdf {

qint32 eegCodeToNanovolts(qint32 code)
{
    // The 64-bit product cannot overflow, and division truncates toward zero, so code 1 gives 47
    // nV.
    return qint32(qint64(code) * EegFullScaleNanovolts / EegCodeMax);
}

qint32 nanovoltsToEegCode(qint64 nanovolts)
{
    // |nV| beyond the coding's range is clamped first so the product cannot overflow.
    const qint64 limit = EegFullScaleNanovolts * 2;
    const qint64 nv = qBound(-limit, nanovolts, limit);
    const qint64 product = nv * EegCodeMax;
    const qint64 magnitude = product < 0 ? -product : product;
    // Adding half the divisor before dividing rounds half up. For 100 nV this gives (1677721400 +
    // 400000000) / 800000000 = 2.
    qint64 code = (2 * magnitude + EegFullScaleNanovolts) / (2 * EegFullScaleNanovolts);
    if (product < 0)
        code = -code;
    return qint32(qBound<qint64>(EegCodeMin, code, EegCodeMax));
}

qint32 readInt24(const uchar *p)
{
    qint32 v = (qint32(p[0]) << 16) | (qint32(p[1]) << 8) | qint32(p[2]);
    // Bytes FF FF FE give 0xFFFFFE, which becomes -2.
    if (v & 0x800000)
        v -= 0x1000000;
    return v;
}

void writeInt24(uchar *p, qint32 value)
{
    const quint32 u = quint32(value);
    p[0] = uchar(u >> 16);
    p[1] = uchar(u >> 8);
    p[2] = uchar(u);
}

qint32 readInt32(const uchar *p)
{
    // The bytes are assembled unsigned, and the final cast yields the two's-complement value.
    return qint32((quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]));
}

void writeInt32(uchar *p, qint32 value)
{
    const quint32 u = quint32(value);
    p[0] = uchar(u >> 24);
    p[1] = uchar(u >> 16);
    p[2] = uchar(u >> 8);
    p[3] = uchar(u);
}

qint16 readInt16(const uchar *p)
{
    return qint16(quint16((quint16(p[0]) << 8) | p[1]));
}

void writeInt16(uchar *p, qint32 value)
{
    const quint32 u = quint32(value);
    p[0] = uchar(u >> 8);
    p[1] = uchar(u);
}

qint32 stimulationCurrent(quint16 raw)
{
    const qint32 s = raw >= 0x8001 ? qint32(raw) - 65536 : qint32(raw);
    // Division truncates toward zero: raw 0x8001 is -32767 and gives -1999, and raw 0xFFFF gives
    // 0.
    return s * 2000 / 32768;
}

qint32 sdAccelerometerToMmPerS2(qint16 count)
{
    const qint64 milliG = qint64(count) * 39 / 10;  // trunc(c x 3.9)
    return qint32(milliG * 980665 / 100000);        // trunc(x 9.80665)
}

} // namespace zvdf
