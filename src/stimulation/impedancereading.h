#pragma once

#include <QtGlobal>

// One electrode measurement of the stimulator, decoded from its raw 32-bit word: bits 0-15 the
// test current sample L, bits 16-31 the electrode voltage sample H.
struct ImpedanceReading
{
    float current = 0;     // Is in amperes: (L x 2.5/1024 - 1.25) / 504
    float voltage = 0;     // Vl in volts: 1.25 + 23 x (H x 2.5/1024 - 1.25) - 1.49
    bool discarded = false;   // both |Is| below 200 uA and |Vl| below 3 V: no usable reading
    bool zeroCurrent = false; // Is exactly 0: the impedance cannot be computed and is clamped
    int impedance = 0;     // |Vl / Is| in ohms, truncated, at most 25000
};

// Decodes a measurement word; a word of 0 (no measurement) is the caller's to skip.
ImpedanceReading readImpedanceWord(quint32 word);

// The largest impedance reported, in ohms.
constexpr int maximumImpedance = 25000;
