#pragma once

#include "shimmersample.h"

#include <QByteArray>

// Earlier form of the Shimmer stream parser: packets 0x00, 16-bit tick stamp, ecg2,
// ecg3 (little-endian). Kept with its fixed command strings; the program uses
// ShimmerStreamProtocol. The parser is its own record.
class LegacySensorParser : public ShimmerSample
{
public:
    LegacySensorParser();

    void reset();
    void clear();
    void setState(int state) { _state = state; }
    int state() const { return _state; }
    const ShimmerSample &getSample() const { return *this; }

    bool processByte(quint8 b);

    static bool isStartByte(quint8 b) { return b == 0x00; }
    static bool isEndByte(quint8 b) { return b == 0xC1; }

    static QByteArray startStreamingCommand();
    static QByteArray stopStreamingCommand();
    static QByteArray samplingRateCommand();
    static QByteArray sensorsCommand();
    static QByteArray command34();

    // Diagnostics: position in the 200-byte trace and bytes of the current packet.
    int tracePosition() const { return _tracePos; }
    int packetByteCount() const { return _byteCount; }

private:
    void _endPacket(bool &reported);

    int _state = 0;
    bool _skipFirst = true;
    // Per object, so parsers on different threads never share it.
    quint8 _trace[200] = {};
    int _tracePos = 0;
    int _byteCount = 0;
};
