#pragma once

#include "shimmersample.h"

#include <QByteArray>

// Byte-at-a-time parser of a Shimmer GSR sensor's plain data stream (5-byte packets:
// 0x00, 16-bit tick stamp, 14-bit GSR reading with a 2-bit range, little-endian), and
// the command byte strings the Shimmer manager writes. The parser is its own record:
// getSample() is the packet being built.
class ShimmerStreamProtocol : public ShimmerSample
{
public:
    ShimmerStreamProtocol();

    void reset();   // state 0, the next completed packet is not reported
    void clear();   // state 0
    void setState(int state) { _state = state; }
    int state() const { return _state; }
    const ShimmerSample &getSample() const { return *this; }

    // True when b completed a packet that is reported.
    bool processByte(quint8 b);

    static bool isStartByte(quint8 b) { return b == 0x00; }
    static bool isEndByte(quint8 b) { return b == 0xC1; }

    // Skin resistance in ohms for a raw 14-bit reading in the given range (0..3),
    // capped at 90 000 000 (also for readings too small for their range).
    static quint32 gsrToOhms(int range, int raw);

    static QByteArray startStreamingCommand();
    static QByteArray stopStreamingCommand();
    static QByteArray samplingRateCommand();
    static QByteArray sensorsCommand();
    static QByteArray gsrRangeCommand();
    static QByteArray emptyCommand();

private:
    int _state = 0;
    bool _skipFirst = true;
    quint8 _gsrLow = 0;
};
