/*
 * Decodes the framed packet one byte at a time into the inherited sample fields, and keeps a
 * 200-byte trace of received bytes for error reports. processByte returns true only when the end
 * byte is correct, and not for the first complete frame after construction or reset(). A wrong
 * length byte or a wrong end byte drops the frame, and the parser waits for the next start byte.
 */
#include "shimmerframedprotocol.h"

#include <QDebug>

ShimmerFramedProtocol::ShimmerFramedProtocol()
{
    ShimmerSample::reset();
    _state = 0;
    _skipFirst = true;
}

void ShimmerFramedProtocol::reset()
{
    _state = 0;
    _skipFirst = true;
}

void ShimmerFramedProtocol::clear()
{
    _state = 0;
}

bool ShimmerFramedProtocol::processByte(quint8 b)
{
    _trace[_tracePos] = b;
    if (++_tracePos >= 200)
        _tracePos = 0;

    switch (_state) {
    case 0:
        if (b == 0xC0) {
            ShimmerSample::reset();
            _state = 1;
        }
        return false;
    case 1:
        setSensorID(b);
        _state = 2;
        return false;
    case 2:
        setDataType(b);
        _state = 3;
        return false;
    case 3:
        setSeqNumber(b);
        _state = 4;
        return false;
    case 4:
        _low = b;
        _state = 5;
        return false;
    case 5:
        setTimeStamp(quint16(_low | (b << 8)));
        _state = 6;
        return false;
    case 6:
        // The length is fixed at 12. Any other value abandons the frame without printing the
        // trace.
        if (b != 12) {
            qDebug() << "wrong length" << b;
            _state = 0;
            return false;
        }
        setDataLength(12);
        _state = 7;
        return false;
    default:
        break;
    }

    if (_state >= 7 && _state <= 20) {
        // States 7 to 20 carry seven 16-bit words. An even offset stores the low byte, and the odd
        // offset after it completes the word, which goes to field offset/2; for example, state 10
        // completes y.
        if ((_state - 7) % 2 == 0) {
            _low = b;
            ++_state;
            return false;
        }
        const quint16 v = quint16(_low | (b << 8));
        switch ((_state - 7) / 2) {
        case 0: setX(v); break;
        case 1: setY(v); break;
        case 2: setZ(v); break;
        case 3: setEcg2(v); break;
        case 4: setEcg3(v); break;
        case 5: setBattery(v); break;
        case 6: setCrc(v); break;
        }
        ++_state;
        return false;
    }

    if (_state == 21) {
        _state = 0;
        if (b == 0xC1) {
            _tracePos = 0;
            if (_skipFirst) {
                _skipFirst = false;
                return false;
            }
            return true;
        }
        // The trace holds every byte since its position was last reset, including bytes skipped
        // while hunting for the start byte. They are printed in decimal.
        QString raw;
        for (int i = 0; i < _tracePos; ++i)
            raw += QLatin1Char(' ') + QString::number(_trace[i]);
        qDebug() << "Frame with errors" << raw;
        _tracePos = 0;
    }
    return false;
}
