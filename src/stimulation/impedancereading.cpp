/*
 * Splits one 32-bit word into a current from its low 16 bits and a voltage from its high 16 bits,
 * both scaled by 2.5/1024 per step, and derives an impedance from their ratio. A zero current
 * gives the maximum impedance and sets zeroCurrent.
 */
#include "impedancereading.h"

#include <cmath>

ImpedanceReading readImpedanceWord(quint32 word)
{
    const quint32 low = word & 0xFFFFu;
    const quint32 high = word >> 16;
    const float step = 2.5f / 1024; // 0.00244140625, exact in float
    ImpedanceReading r;
    r.current = float((low * step - 1.25) / 504);
    r.voltage = float(1.25 + 23 * (high * step - 1.25) - 1.49);
    // Set when the current times one million and the voltage are both small; the impedance is
    // still computed.
    r.discarded = std::fabs(r.current * 1000000) < 200 && std::fabs(r.voltage) < 3;
    // A low half of 512 gives 512 × step = 1.25, so the current is exactly zero.
    if (r.current == 0) {
        r.zeroCurrent = true;
        r.impedance = maximumImpedance;
        return r;
    }
    const float ratio = r.voltage / r.current;
    // Beyond the int range the value is clamped anyway.
    qint64 z = std::fabs(ratio) >= 2147483647.0f ? maximumImpedance : qint64(ratio);
    // qint64(ratio) truncates toward zero and keeps the sign of a negative ratio; negating keeps
    // only its magnitude.
    if (z < 0)
        z = -z;
    r.impedance = int(qMin<qint64>(z, maximumImpedance));
    return r;
}
