/*
 * Parses the Shimmer GSR byte stream one byte at a time with a small state machine that writes
 * straight into its inherited ShimmerSample fields, converts each reading to ohms, and supplies
 * the fixed command strings. A caller feeds every received byte to processByte() and reads
 * getSample() only when it returns true, since until then the record holds a packet in progress.
 * reset() also re-arms suppression of the next completed packet, while clear() only drops a
 * partial packet.
 */
#include "shimmerstreamprotocol.h"

namespace {
// Both tables are indexed by the packet's 2-bit range, so the masking in gsrToOhms keeps every
// index inside them.
const float kGain[4] = {0.0363f, 0.0051f, 0.0015f, 0.00044513f};
const float kOffset[4] = {-24.8614f, -3.8357f, -1.0067f, -0.3193f};
const quint32 kMaxOhms = 90000000u;
} // namespace

ShimmerStreamProtocol::ShimmerStreamProtocol()
{
    // Clears the framed-packet fields through the base record; gsr and gsrRange keep their
    // initializer 0.
    ShimmerSample::reset();
    _state = 0;
    _skipFirst = true;
}

void ShimmerStreamProtocol::reset()
{
    _state = 0;
    _skipFirst = true;
}

// Unlike reset(), the skip flag is left as it is, so a packet completed after a clear() is still
// reported once the first one has gone.
void ShimmerStreamProtocol::clear()
{
    _state = 0;
}

quint32 ShimmerStreamProtocol::gsrToOhms(int range, int raw)
{
    // Ranges outside 0..3 keep only their low two bits: 5 is read as 1.
    range &= 3;
    const float scaled = kGain[range] * float(raw);
    // Every offset is negative, so a small raw value gives a negative denominator and a negative
    // result, which the next check replaces with the cap.
    const long double denominator = static_cast<long double>(scaled) + static_cast<long double>(kOffset[range]);
    const long double ohms = 1000000.0L / denominator;
    // The negated comparison also catches NaN; a zero denominator gives infinity, which fails the
    // upper bound and also returns the cap.
    if (!(ohms >= 0.0L) || ohms > static_cast<long double>(kMaxOhms))
        return kMaxOhms;
    return quint32(ohms);
}

bool ShimmerStreamProtocol::processByte(quint8 b)
{
    // States 0, 4, 5, 19 and 20 follow the five packet bytes in order; any other value set through
    // setState() consumes every byte without reaching a packet.
    switch (_state) {
    case 0:
        // Bytes other than 0x00 are skipped while waiting, so after a lost byte the parser
        // resynchronises on the next zero byte it sees.
        if (b == 0x00) {
            ShimmerSample::reset();
            _state = 4;
        }
        return false;
    case 4:
        setTimeStamp(b);
        _state = 5;
        return false;
    case 5:
        setTimeStamp(quint16(timeStamp() + b * 256));
        _state = 19;
        return false;
    case 19:
        _gsrLow = b;
        _state = 20;
        return false;
    case 20: {
        const int range = b >> 6;
        // The top two bits give the range and the low six bits the high part of the reading: 0x34
        // then 0x81 gives range 2 and raw 0x34 + 1 * 256 = 308.
        const int raw = _gsrLow + (b & 0x3F) * 256;
        setGsrRange(quint16(range));
        setGsr(gsrToOhms(range, raw));
        _state = 0;
        // The first packet after construction or reset() is parsed in full but not reported, and
        // the flag then stays clear until the next reset().
        if (_skipFirst) {
            _skipFirst = false;
            return false;
        }
        return true;
    }
    default:
        return false;
    }
}

QByteArray ShimmerStreamProtocol::startStreamingCommand()
{
    return QByteArray(1, char(0x07));
}

QByteArray ShimmerStreamProtocol::stopStreamingCommand()
{
    return QByteArray(1, char(0x20));
}

QByteArray ShimmerStreamProtocol::samplingRateCommand()
{
    return QByteArray("\x05\x80\x0C", 3);
}

QByteArray ShimmerStreamProtocol::sensorsCommand()
{
    return QByteArray("\x08\x04\x00\x00", 4);
}

QByteArray ShimmerStreamProtocol::gsrRangeCommand()
{
    return QByteArray("\x21\x04", 2);
}

QByteArray ShimmerStreamProtocol::emptyCommand()
{
    return QByteArray();
}
