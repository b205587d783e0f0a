/*
 * Decodes the older packet layout one byte at a time into the sample fields the parser inherits,
 * and hands out fixed command byte strings. A zero byte opens a packet; a 16-bit stamp, ecg2 and
 * ecg3 follow, each low byte first, and the sixth byte after the opener completes it. processByte
 * returns true for each completed packet except the first one after construction or reset(), which
 * is dropped. No end byte is read.
 */
#include "legacysensorparser.h"

LegacySensorParser::LegacySensorParser()
{
    ShimmerSample::reset();
    _state = 0;
    _skipFirst = true;
}

void LegacySensorParser::reset()
{
    _state = 0;
    _skipFirst = true;
}

void LegacySensorParser::clear()
{
    _state = 0;
}

// Sends the parser back to waiting for an opener and restarts the trace; reported stays false only
// for the first packet after reset().
void LegacySensorParser::_endPacket(bool &reported)
{
    _state = 0;
    _tracePos = 0;
    if (_skipFirst) {
        _skipFirst = false;
        reported = false;
        return;
    }
    reported = true;
}

bool LegacySensorParser::processByte(quint8 b)
{
    _trace[_tracePos] = b;
    if (++_tracePos >= 200)
        _tracePos = 0;
    ++_byteCount;

    bool reported = false;
    switch (_state) {
    case 0:
        // Only a zero byte opens a packet; the sample is cleared and _byteCount restarts at 1 so
        // it counts this opener.
        if (b == 0x00) {
            ShimmerSample::reset();
            _byteCount = 1;
            _state = 4;
        }
        break;
    case 4:
        setTimeStamp(b);
        _state = 5;
        break;
    case 5:
        // Adds the high byte: low 0x34 then high 0x12 gives 0x1234.
        setTimeStamp(quint16(timeStamp() + b * 256));
        _state = 13;
        break;
    case 13:
        setEcg2(b);
        _state = 14;
        break;
    case 14:
        setEcg2(quint16(ecg2() + b * 256));
        _state = 15;
        break;
    case 15:
        setEcg3(b);
        _state = 16;
        break;
    case 16:
        setEcg3(quint16(ecg3() + b * 256));
        _endPacket(reported);
        break;
    // State 23 is reached only through setState, and ends a packet on whatever byte comes next.
    case 23:
        _endPacket(reported);
        break;
    default:
        break;
    }
    return reported;
}

QByteArray LegacySensorParser::startStreamingCommand()
{
    return QByteArray(1, char(0x07));
}

QByteArray LegacySensorParser::stopStreamingCommand()
{
    return QByteArray(1, char(0x20));
}

QByteArray LegacySensorParser::samplingRateCommand()
{
    return QByteArray("\x05\x14", 2);
}

QByteArray LegacySensorParser::sensorsCommand()
{
    return QByteArray("\x08\x10\x00", 3);
}

QByteArray LegacySensorParser::command34()
{
    return QByteArray("\x34\x01", 2);
}
