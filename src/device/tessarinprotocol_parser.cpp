// Device-to-host frames: "SOF", a one- or two-byte total length, status byte,
// content byte, the sections the content byte announces, "EOF\n".
//
// State numbers: 0 start-marker search; 1, 2 length; 3 status; 4 content;
// 5 sample count; 6-9 channel word; 10-12 24-bit value; 13-14 16-bit value;
// 15-17 12-bit pair; 19-22 stamp; 23-25 EEG registers; 26-28 stimulation data;
// 29-31 stimulation registers; 32-36 impedance; 37-40 battery; 41-46 accelerometer;
// 47-56 firmware word and clock stamps; 57-60 trailer.
#include "tessarinprotocol.h"

#include <QDebug>

#include <cstdlib>
#include <cstring>

namespace {

enum State {
    SearchStart = 0,
    LengthFirst = 1,
    LengthSecond = 2,
    Status = 3,
    Content = 4,
    SampleCount = 5,
    ChannelWord = 6,     // 6..9
    Value24 = 10,        // 10..12
    Value16 = 13,        // 13..14
    Pair12 = 15,         // 15..17
    Stamp4 = 19,         // 19..22; a one-byte stamp starts at 22
    Stamp1 = 22,
    EEGRegStart = 23,
    EEGRegCount = 24,
    EEGRegData = 25,
    StimChannels = 26,
    StimValue = 27,      // 27..28
    StimRegStart = 29,
    StimRegCount = 30,
    StimRegData = 31,
    ImpedanceChannels = 32,
    ImpedanceValue = 33, // 33..36
    BatteryBytes = 37,   // 37..40
    AccelBytes = 41,     // 41..46
    FirmwareWord = 47,   // 47..48
    ClockStamps = 49,    // 49..56
    Trailer = 57,        // 57..60
    LastState = 60
};

int lowestBitAbove(quint32 mask, int after)
{
    for (int c = after + 1; c < 32; ++c)
        if ((mask >> c) & 1u)
            return c;
    return -1;
}

} // namespace

TessarinProtocol::TessarinProtocol()
{
    _stimulating = false;
    _multisampleMode = 0;
    _compression = 0;
    _replay.reserve(2 * int(sizeof _history));
    reset();
}

void TessarinProtocol::reset()
{
    _state = SearchStart;
    for (bool &done : _sectionDone)
        done = false;
    _channel = 0;
    _sample = 0;
    _sampleCount = 0;
    _register = 0;
    _registerEnd = 0;
    _length = 0;
    _twoByteLength = false;
    _twoByteTrial = false;
    _previousAckBit = 0;
    _pendingAckBit = 0;
    std::memset(_startWindow, 'x', sizeof _startWindow);
    std::memset(_trailerWindow, 'x', sizeof _trailerWindow);
    _trailerBytes = 0;
    _searchCount = 0;
    _historyPos = 0;
    _byteCounter = 0;
    _accumulator = 0;
    _eegMask = 0;
    _firmwareVersion = 0;
    _replay.clear();
    _replayPos = 0;
    _filterLevel = -1;
    for (int &u : _previousUpper)
        u = 0;
    _accumulatedChange = 0;
    _channelSpan = 0;
    _previousDeviceStatus = 0;
}

void TessarinProtocol::_searchStart(uchar b)
{
    _startWindow[0] = _startWindow[1];
    _startWindow[1] = _startWindow[2];
    _startWindow[2] = char(b);
    ++_searchCount;
    if (std::memcmp(_startWindow, "SOF", 3) != 0)
        return;
    if (_searchCount > 3)
        qDebug() << "SOF not found in first byte, but in byte" << _searchCount;
    _searchCount = 0;
    for (bool &done : _sectionDone)
        done = false;
    _channel = 0;
    _sample = 0;
    _register = 0;
    _length = 0;
    _twoByteTrial = false;
    _accumulatedChange = 0;
    _data.reset();
    _byteCounter = 3;
    _state = LengthFirst;
}

void TessarinProtocol::_nextSection()
{
    static const struct
    {
        Section section;
        bool (TessarinData::*present)() const;
        int firstState;
    } order[SectionCount] = {
        {EEGData, &TessarinData::isEEGDataPresent, SampleCount},
        {EEGRegisters, &TessarinData::isEEGConfigPresent, EEGRegStart},
        {StimData, &TessarinData::isStimDataPresent, StimChannels},
        {StimRegisters, &TessarinData::isStimConfigPresent, StimRegStart},
        {Impedance, &TessarinData::isStimImpedancePresent, ImpedanceChannels},
        {Battery, &TessarinData::isBatteryPresent, BatteryBytes},
        {Accelerometer, &TessarinData::isAccelerometerPresent, AccelBytes},
        {Firmware, &TessarinData::isFirmwareVersionPresent, FirmwareWord},
    };
    _accumulator = 0;
    for (const auto &entry : order) {
        if (_sectionDone[entry.section] || !(_data.*entry.present)())
            continue;
        _sectionDone[entry.section] = true;
        _state = entry.firstState;
        if (entry.section == EEGData && !_multisampleMode) {
            // One sample per frame: no count byte on the wire.
            _sampleCount = 1;
            _data.setEEGNumSamples(1);
            _state = ChannelWord;
        }
        return;
    }
    _state = Trailer;
    _trailerBytes = 0;
}

void TessarinProtocol::_frameError(uchar b, const char *reason)
{
    if (reason)
        qDebug() << "Frame with errors:" << reason;
    qDebug() << "Frame with errors: byte" << b << "nBytes" << _byteCounter << "_dataLength" << _length << "_state"
             << _state;
    QString raw;
    raw.reserve(_historyPos * 4);
    for (int i = 0; i < _historyPos; ++i)
        raw += QLatin1Char(' ') + QString::number(_history[i]);
    qDebug().noquote() << raw;

    // The bytes after this frame's "S" may hold the start of the next frame (a frame
    // that lost a byte reaches into its neighbour): search them again. The history
    // holds the newest bytes of the frame; a longer frame is searched from there on.
    const int size = int(sizeof _history);
    const int n = qMin(_byteCounter - 1, size - 1);
    if (n > 0) {
        QByteArray again;
        again.reserve(n + _replay.size() - _replayPos);
        for (int i = n; i > 0; --i)
            again.append(char(_history[(_historyPos - i + size) % size]));
        again.append(_replay.constData() + _replayPos, _replay.size() - _replayPos);
        _replay = again;
        _replayPos = 0;
    }
    _historyPos = 0;
    _byteCounter = 0;
    // A zero length byte on trial led to a bad frame: it was a damaged one-byte
    // length, not a device that counts in two bytes.
    _twoByteTrial = false;
    _state = SearchStart;
}

int TessarinProtocol::_nextChannel(int after) const
{
    return lowestBitAbove(_eegMask, after);
}

void TessarinProtocol::_enterSampleEncoding()
{
    _accumulator = 0;
    if (_sample == 0 || (_compression != 1 && _compression != 2))
        _state = Value24;
    else if (_compression == 1)
        _state = Value16;
    else
        _state = Pair12;
}

void TessarinProtocol::_eegChannelWordDone()
{
    _eegMask = ~_accumulator;
    if (_eegMask == 0) {
        qDebug() << "_processEEGChannelInfo Error";
        _nextSection();
        return;
    }
    _data.setEEGChInfo(_eegMask);
    _sample = 0;
    _channel = _nextChannel(-1);
    _enterSampleEncoding();
}

void TessarinProtocol::_eegSampleDone(bool divideChange)
{
    if (divideChange && _channelSpan > 0)
        _accumulatedChange /= _channelSpan;
    ++_sample;
    if (_sample >= _sampleCount) {
        _accumulator = 0;
        _state = _firmwareVersion < 800 ? Stamp1 : Stamp4;
        return;
    }
    _channel = _nextChannel(-1);
    _enterSampleEncoding();
}

void TessarinProtocol::_eegValueDone(qint32 value, bool uncompressed, int upper16)
{
    _data.setEEGData(_channel, value, _sample, _compression);
    if (uncompressed) {
        if (_filterLevel != -1)
            _accumulatedChange += std::abs(upper16 - _previousUpper[_channel]);
        _previousUpper[_channel] = upper16;
        _channelSpan = _channel + 1;
    }
    const int next = _nextChannel(_channel);
    if (next < 0) {
        _eegSampleDone(true);
        return;
    }
    _channel = next;
    _accumulator = 0;
    _state = uncompressed ? Value24 : Value16;
}

void TessarinProtocol::_eegPairDone(qint32 first, qint32 second)
{
    _data.setEEGData(_channel, first, _sample, _compression);
    // The second value of a pair belongs to the next channel number. Channel 31 has
    // no next channel: its pair partner is padding and must not overwrite it.
    if (_channel < 31)
        _data.setEEGData(_channel + 1, second, _sample, _compression);
    const int next = _nextChannel(_channel + 1);
    if (next < 0) {
        _eegSampleDone(false);
        return;
    }
    _channel = next;
    _accumulator = 0;
    _state = Pair12;
}

bool TessarinProtocol::_applySpikeFilter()
{
    const int status = _data.deviceStatus();
    if (_firmwareVersion <= 592 && !_stimulating) {
        if (_filterLevel != -1 && _accumulatedChange > 1000) {
            _filterLevel = -1;
            return false;
        }
        if (status & 2) {
            bool anyNonZero = false;
            for (int u : _previousUpper)
                anyNonZero = anyNonZero || u != 0;
            if (anyNonZero)
                _filterLevel = _accumulatedChange;
        } else if (_previousDeviceStatus & 2) {
            _filterLevel = -1;
            for (int &u : _previousUpper)
                u = 0;
        }
    }
    _previousDeviceStatus = status;
    return true;
}

bool TessarinProtocol::_frameEnd(uchar b)
{
    _state = SearchStart;
    if (std::memcmp(_trailerWindow, "EOF\n", 4) != 0 || _byteCounter != _length) {
        _frameError(b, nullptr);
        return false;
    }
    _historyPos = 0;
    if (_twoByteTrial) {
        // The first frame read with a two-byte length ended well: the device counts
        // in two bytes from now on.
        _twoByteTrial = false;
        _twoByteLength = true;
    }
    if (!_applySpikeFilter())
        return false;
    // The acknowledge toggle counts from the last good frame, so a damaged frame
    // neither fakes nor swallows an acknowledge.
    _previousAckBit = _pendingAckBit;
    return true;
}

bool TessarinProtocol::parseByte(uchar b)
{
    // While bytes of a failed frame wait to be searched again, a new byte takes its
    // turn behind them.
    if (_replayPos < _replay.size()) {
        _replay.append(char(b));
        return parsePending();
    }
    if (_consume(b))
        return true;
    return parsePending();
}

bool TessarinProtocol::parsePending()
{
    // The bytes of a failed frame are searched again for a start marker, in order. A
    // good frame among them ends the call so that its record is read before the next
    // start marker clears it; the rest waits for the next call.
    while (_replayPos < _replay.size()) {
        const uchar r = uchar(_replay.at(_replayPos++));
        if (_consume(r))
            return true;
    }
    _replay.clear();
    _replayPos = 0;
    return false;
}

bool TessarinProtocol::_consume(uchar b)
{
    _history[_historyPos] = b;
    if (++_historyPos >= int(sizeof _history))
        _historyPos = 0;
    ++_byteCounter;

    // A frame never runs past its own length: stop at once, so the bytes that follow
    // are searched for the next start marker instead of being read as sections.
    if (_state >= Status && _state <= LastState && _byteCounter > _length) {
        _frameError(b, "more bytes than the length field announced");
        return false;
    }

    switch (_state) {
    case SearchStart:
        _searchStart(b);
        return false;

    case LengthFirst:
        // A zero first byte reads this frame's length in two bytes. The mode holds for
        // later frames only once this frame ends well (trailer and byte count right), so
        // a frame that merely lost its length byte cannot switch the link for good.
        if (_twoByteLength) {
            _length = int(b) << 8;
            _state = LengthSecond;
        } else if (b != 0) {
            _length = b;
            _state = Status;
        } else {
            _twoByteTrial = true;
            qDebug() << Q_FUNC_INFO << "Length field is 2 bytes ";
            _length = 0;
            _state = LengthSecond;
        }
        return false;

    case LengthSecond:
        _length += b;
        _state = Status;
        return false;

    case Status: {
        const uchar ack = b >> 7;
        _data.setIsCommandToggled(ack != _previousAckBit);
        _pendingAckBit = ack;
        _data.setDeviceStatus((b >> 3) & 0x0F);
        _data.setDeviceError(b & 0x0F);
        _data.setIsStatusBit3(b & 0x08);
        _state = Content;
        return false;
    }

    case Content:
        _data.setIsEEGConfigPresent(b & 0x01);
        _data.setIsEEGDataPresent(b & 0x02);
        _data.setIsStimConfigPresent(b & 0x04);
        _data.setIsStimDataPresent(b & 0x08);
        _data.setIsStimImpedancePresent(b & 0x10);
        _data.setIsAccelerometerPresent(b & 0x20);
        _data.setIsBatteryPresent(b & 0x40);
        _data.setIsFirmwareVersionPresent(b & 0x80);
        _nextSection();
        return false;

    case SampleCount:
        if (b == 0) {
            _frameError(b, "EEG sample count 0");
            return false;
        }
        _sampleCount = b;
        _data.setEEGNumSamples(b);
        _accumulator = 0;
        _state = ChannelWord;
        return false;

    case 6: case 7: case 8: case 9:
        _accumulator = (_accumulator << 8) | b;
        if (_state == 9)
            _eegChannelWordDone();
        else
            ++_state;
        return false;

    case 10: case 11: case 12:
        _accumulator = (_accumulator << 8) | b;
        if (_state == 12)
            _eegValueDone(qint32(_accumulator & 0xFFFFFF), true, int((_accumulator >> 8) & 0xFFFF));
        else
            ++_state;
        return false;

    case 13: case 14:
        _accumulator = (_accumulator << 8) | b;
        if (_state == 14)
            _eegValueDone(qint32(_accumulator & 0xFFFF), false, 0);
        else
            ++_state;
        return false;

    case 15: case 16: case 17:
        _accumulator = (_accumulator << 8) | b;
        if (_state == 17) {
            const quint32 v = _accumulator & 0xFFFFFF;
            _eegPairDone(qint32(v >> 12), qint32(v & 0xFFF));
        } else {
            ++_state;
        }
        return false;

    case 19: case 20: case 21: case 22:
        _accumulator = (_accumulator << 8) | b;
        if (_state == 22) {
            _data.setEEGStamp(qint32(_accumulator));
            _nextSection();
        } else {
            ++_state;
        }
        return false;

    case EEGRegStart:
        _data.setEEGStartAddress(b);
        _state = EEGRegCount;
        return false;
    case EEGRegCount:
        _data.setEEGNumRegs(b);
        if (int(_data.eegStartAddress()) + b > TessarinData::EEGRegisterCount) {
            _frameError(b, "EEG register block beyond the register bank");
            return false;
        }
        _register = _data.eegStartAddress();
        _registerEnd = _register + b;
        if (b == 0)
            _nextSection();
        else
            _state = EEGRegData;
        return false;
    case EEGRegData:
        _data.setEEGReg(_register++, b);
        if (_register >= _registerEnd)
            _nextSection();
        return false;

    case StimChannels:
        _data.setStimChInfo(b);
        _channel = lowestBitAbove(b, -1);
        if (_channel < 0)
            _nextSection();
        else
            _state = StimValue;
        return false;
    case 27:
        _accumulator = b;
        _state = 28;
        return false;
    case 28:
        _data.setStimData(_channel, quint16((_accumulator << 8) | b));
        _channel = lowestBitAbove(_data.stimChInfo(), _channel);
        if (_channel < 0)
            _nextSection();
        else
            _state = StimValue;
        return false;

    case StimRegStart:
        _data.setStimStartAddress(b);
        _state = StimRegCount;
        return false;
    case StimRegCount:
        _data.setStimNumRegs(b);
        if (int(_data.stimStartAddress()) + b > TessarinData::StimRegisterCount) {
            _frameError(b, "stimulation register block beyond the register bank");
            return false;
        }
        _register = _data.stimStartAddress();
        _registerEnd = _register + b;
        if (b == 0)
            _nextSection();
        else
            _state = StimRegData;
        return false;
    case StimRegData:
        _data.setStimReg(_register++, b);
        if (_register >= _registerEnd)
            _nextSection();
        return false;

    case ImpedanceChannels:
        _data.setStimImpedanceChInfo(b);
        _channel = lowestBitAbove(b, -1);
        _accumulator = 0;
        if (_channel < 0)
            _nextSection();
        else
            _state = ImpedanceValue;
        return false;
    case 33: case 34: case 35: case 36:
        _accumulator = (_accumulator << 8) | b;
        if (_state < 36) {
            ++_state;
            return false;
        }
        _data.setStimImpedance(_channel, _accumulator);
        _accumulator = 0;
        _channel = lowestBitAbove(_data.stimImpedanceChInfo(), _channel);
        if (_channel < 0)
            _nextSection();
        else
            _state = ImpedanceValue;
        return false;

    case 37: case 38: case 39: case 40: {
        // Wire order b0 b1 b2 b3, word b0 + b1 * 2^24 + b2 * 2^16 + b3 * 2^8.
        static const int shifts[4] = {0, 24, 16, 8};
        const int shift = shifts[_state - 37];
        _accumulator |= quint32(b) << shift;
        if (_state == 40) {
            _data.setBattery(qint32(_accumulator));
            _nextSection();
        } else {
            ++_state;
        }
        return false;
    }

    case 41: case 42: case 43: case 44: case 45: case 46:
        if ((_state - 41) % 2 == 0) {
            _accumulator = b;
            ++_state;
            return false;
        }
        _data.setAccelerometer((_state - 41) / 2, qint16(quint16((_accumulator << 8) | b)));
        if (_state == 46)
            _nextSection();
        else
            ++_state;
        return false;

    case 47:
        _accumulator = b;
        _state = 48;
        return false;
    case 48: {
        const quint32 word = (_accumulator << 8) | b;
        _data.setFirmwareVersion(int(word & 0x7FFF));
        _data.setIs1000SPS(int((word >> 15) & 1));
        _accumulator = 0;
        if (_data.firmwareVersion() >= 1242)
            _state = ClockStamps;
        else
            _nextSection();
        return false;
    }
    case 49: case 50: case 51: case 52: case 53: case 54: case 55: case 56:
        _accumulator = (_accumulator << 8) | b;
        if (_state == 52) {
            _data.setDeviceClockStamp1(_accumulator);
            _accumulator = 0;
        }
        if (_state == 56) {
            _data.setDeviceClockStamp2(_accumulator);
            _nextSection();
        } else {
            ++_state;
        }
        return false;

    case 57: case 58: case 59: case 60:
        _trailerWindow[0] = _trailerWindow[1];
        _trailerWindow[1] = _trailerWindow[2];
        _trailerWindow[2] = _trailerWindow[3];
        _trailerWindow[3] = char(b);
        if (_state < 60) {
            ++_state;
            return false;
        }
        return _frameEnd(b);

    default:
        return false;
    }
}
