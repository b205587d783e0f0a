#pragma once

#include "shimmersample.h"

#include <QByteArray>

// Byte-at-a-time parser of the framed Shimmer ECG packet: 0xC0, sensor id, data type,
// sequence number, 16-bit stamp, length 12, x, y, z, ecg2, ecg3, battery, crc (16-bit,
// little-endian, crc stored but not checked), 0xC1. The parser is its own record.
class ShimmerFramedProtocol : public ShimmerSample
{
public:
    ShimmerFramedProtocol();

    void reset();
    void clear();
    void setState(int state) { _state = state; }
    int state() const { return _state; }
    const ShimmerSample &getSample() const { return *this; }

    bool processByte(quint8 b);

    static bool isStartByte(quint8 b) { return b == 0xC0; }
    static bool isEndByte(quint8 b) { return b == 0xC1; }
    static QByteArray startStreamingCommand() { return QByteArray(1, char(0x07)); }
    static QByteArray stopStreamingCommand() { return QByteArray(1, char(0x20)); }

    // Position in the trace of received bytes (diagnostics).
    int tracePosition() const { return _tracePos; }

private:
    int _state = 0;
    bool _skipFirst = true;
    quint8 _low = 0;
    // Trace of the bytes received since the last complete frame or error report. It
    // belongs to the object, so parsers on different threads never share it.
    quint8 _trace[200] = {};
    int _tracePos = 0;
};
