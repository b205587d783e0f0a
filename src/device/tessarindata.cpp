/*
 * Holds one decoded device frame behind setters that clamp indexes: an out-of-range index writes
 * to the nearest valid slot rather than being dropped. The channel-info setters fill both a mask
 * and the per-channel presence flags from its bits. setEEGNumSamples sizes the EEG sample array
 * and setEEGData fills it, flagging saturated codes. toString writes the record as text, and
 * operator== compares it field by field.
 */
#include "tessarindata.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {
// Clamps into 0..size-1: -3 gives 0, and 8 with size 8 gives 7.
int clampIndex(int index, int size)
{
    if (index < 0)
        return 0;
    return index >= size ? size - 1 : index;
}
} // namespace

TessarinData::TessarinData()
{
    // Only construction empties the sample array; reset leaves the array and its count in place.
    _eegDataSample2.clear();
    reset();
}

void TessarinData::reset()
{
    _deviceStatus = 0;
    _deviceError = 0;
    _isCommandToggled = false;
    _statusBit3 = false;
    _isEEGDataPresent = false;
    _isEEGConfigPresent = false;
    _isStimDataPresent = false;
    _isStimImpedancePresent = false;
    _isStimConfigPresent = false;
    _isAccelerometerPresent = false;
    _isFirmwareVersionPresent = false;
    for (bool &b : _isEEGChPresent)
        b = false;
    for (int i = 0; i < StimChannelCount; ++i) {
        _isStimChPresent[i] = false;
        _isStimImpedanceChPresent[i] = false;
    }
    _eegChecksum = 0;
    _eegStamp = 0;
    _eegStartAddress = 0;
    _eegNumRegs = 0;
    std::fill(std::begin(_eegReg), std::end(_eegReg), uchar(0));
    _stimSample = ChannelData();
    _impedanceSample = ChannelData();
    _stimStartAddress = 0;
    _stimNumRegs = 0;
    std::fill(std::begin(_stimReg), std::end(_stimReg), uchar(0));
    _accelerometer = ChannelData();
    _firmwareVersion = 0;
    _is1000SPS = 0;
    _battery = 0;
    _deviceClockStamp1 = 0;
    _deviceClockStamp2 = 0;
}

void TessarinData::setIsEEGChPresent(int index, bool v)
{
    // An index past the end sets the last channel's flag instead of being ignored.
    _isEEGChPresent[clampIndex(index, ChannelData::MaxChannels)] = v;
}

void TessarinData::setIsStimChPresent(int index, bool v)
{
    _isStimChPresent[clampIndex(index, StimChannelCount)] = v;
}

void TessarinData::setIsStimImpedanceChPresent(int index, bool v)
{
    _isStimImpedanceChPresent[clampIndex(index, StimChannelCount)] = v;
}

void TessarinData::setEEGNumSamples(int n)
{
    // A negative count becomes 0. Every sample is replaced, so masks must be set again afterwards
    // through setEEGChInfo.
    if (n < 0)
        n = 0;
    _eegNumSamples = n;
    _eegDataSample2.resize(n);
    for (ChannelData &s : _eegDataSample2)
        s = ChannelData();
}

void TessarinData::setEEGChInfo(quint32 mask)
{
    // Only samples already in the array get the mask, so setEEGNumSamples has to come first.
    for (ChannelData &s : _eegDataSample2)
        s.mask = mask;
    // Bit i sets channel i: mask 0x05 marks channels 0 and 2.
    for (int i = 0; i < ChannelData::MaxChannels; ++i)
        _isEEGChPresent[i] = (mask >> i) & 1u;
}

quint32 TessarinData::eegChInfo() const
{
    // The first sample stands for all of them, since setEEGChInfo gives every sample the same
    // mask.
    return _eegDataSample2.isEmpty() ? 0u : _eegDataSample2.first().mask;
}

void TessarinData::setEEGData(int channel, qint32 value, int sampleIndex, int compression)
{
    // The channel is clamped, but a bad sample index drops the value, because the array is not
    // grown here.
    if (channel > ChannelData::MaxChannels - 1)
        channel = ChannelData::MaxChannels - 1;
    if (channel < 0)
        channel = 0;
    if (sampleIndex < 0 || sampleIndex >= _eegDataSample2.size()) {
        qDebug() << "TessarinData::eegData Error in _eegDataArray size()";
        return;
    }
    ChannelData &s = _eegDataSample2[sampleIndex];
    s.data[channel] = value;
    // Any other compression never flags; for example, 0x8000 with compression 2 is stored
    // unflagged.
    if ((compression == 1 && (value == 0x7FFF || value == 0x8000))
        || (compression == 2 && (value == 2047 || value == 2048)))
        s.isOverflow[channel] = true;
}

void TessarinData::setEEGReg(int index, uchar v)
{
    _eegReg[clampIndex(index, EEGRegisterCount)] = v;
}

void TessarinData::setStimChInfo(uchar channels)
{
    _stimSample.mask = channels;
    // Only the low 8 bits count: 0x81 marks channels 0 and 7.
    for (int i = 0; i < StimChannelCount; ++i)
        _isStimChPresent[i] = (channels >> i) & 1;
}

void TessarinData::setStimData(int index, quint16 v)
{
    _stimSample.data[clampIndex(index, StimChannelCount)] = v;
}

void TessarinData::setStimReg(int index, uchar v)
{
    _stimReg[clampIndex(index, StimRegisterCount)] = v;
}

void TessarinData::setStimImpedanceChInfo(uchar channels)
{
    _impedanceSample.mask = channels;
    for (int i = 0; i < StimChannelCount; ++i)
        _isStimImpedanceChPresent[i] = (channels >> i) & 1;
}

void TessarinData::setStimImpedance(int index, quint32 v)
{
    // Stored as qint32 bits, so values above 0x7FFFFFFF read as negative from data. toString casts
    // them back to quint32 to print them.
    _impedanceSample.data[clampIndex(index, StimChannelCount)] = qint32(v);
}

void TessarinData::setAccelerometer(int axis, qint16 raw)
{
    // Both truncations go toward zero: raw 100 gives 390, then 3824; raw -100 gives -3824.
    const double scaled = std::trunc(double(raw) * 3.9);
    _accelerometer.data[clampIndex(axis, 3)] = qint32(std::trunc(scaled * 9.80665));
}

QString TessarinData::toString() const
{
    QString s;
    // Flags pass through the qint64 parameter and print as 0 or 1.
    auto line = [&s](const char *label, qint64 value) {
        s += QLatin1String(label) + QString::number(value) + QLatin1Char('\n');
    };
    auto indexed = [&s](const char *label, int index, qint64 value) {
        s += QLatin1String(label) + QString::number(index) + QLatin1String("]:") + QString::number(value)
             + QLatin1Char('\n');
    };
    s += QLatin1String("Status:\n");
    line("isCommandToggled: ", _isCommandToggled);
    line("deviceStatus: ", _deviceStatus);
    line("deviceError:", _deviceError);
    s += QLatin1String("TessarinData:\n");
    line("isEEGDataPresent:", _isEEGDataPresent);
    line("eegChInfo:", eegChInfo());
    for (int i = 0; i < ChannelData::MaxChannels; ++i)
        indexed("\tisEEGChPresent[", i, _isEEGChPresent[i]);
    // Each sample prints channels 0 to 7 labelled only by channel, so the labels repeat from one
    // sample to the next.
    for (const ChannelData &sample : _eegDataSample2)
        for (int c = 0; c < 8; ++c)
            indexed("\teegDataSample2[", c, sample.data[c]);
    line("eegChecksum:", _eegChecksum);
    line("eegStamp:", _eegStamp);
    line("isEEGConfigPresent:", _isEEGConfigPresent);
    line("\teegStartAddress:", _eegStartAddress);
    line("\teegNumRegs:", _eegNumRegs);
    for (int i = 0; i < EEGRegisterCount; ++i)
        indexed("\teegReg[", i, _eegReg[i]);
    line("isStimDataPresent:", _isStimDataPresent);
    line("stimChInfo:", stimChInfo());
    for (int i = 0; i < StimChannelCount; ++i)
        indexed("\tisStimChPresent[", i, _isStimChPresent[i]);
    for (int i = 0; i < StimChannelCount; ++i)
        indexed("\tstimData[", i, _stimSample.data[i]);
    line("isStimConfigPresent:", _isStimConfigPresent);
    line("\tstimStartAddress:", _stimStartAddress);
    line("\tstimNumRegs:", _stimNumRegs);
    for (int i = 0; i < StimRegisterCount; ++i)
        indexed("\tstimReg[", i, _stimReg[i]);
    line("isStimImpedancePresent:", _isStimImpedancePresent);
    line("stimImpedanceChInfo:", stimImpedanceChInfo());
    for (int i = 0; i < StimChannelCount; ++i)
        indexed("\tisStimImpedanceChPresent[", i, _isStimImpedanceChPresent[i]);
    for (int i = 0; i < StimChannelCount; ++i)
        indexed("\tstimImpedance[", i, quint32(_impedanceSample.data[i]));
    line("isAccelerometerPresent:", _isAccelerometerPresent);
    for (int axis = 0; axis < 3; ++axis)
        indexed("\taccelerometer[", axis + 1, _accelerometer.data[axis]);
    line("isFirmwareVersionPresent:", _isFirmwareVersionPresent);
    line("firmwareVersion:", _firmwareVersion);
    line("battery:", _battery);
    return s;
}

bool TessarinData::operator==(const TessarinData &o) const
{
    // isStatusBit3, isFirmwareVersionPresent, is1000SPS, the clock stamps and the overflow flags
    // are left out of the comparison. The EEG masks are compared only through the first sample.
    if (_isCommandToggled != o._isCommandToggled || _deviceStatus != o._deviceStatus
        || _deviceError != o._deviceError || _isEEGDataPresent != o._isEEGDataPresent
        || _isEEGConfigPresent != o._isEEGConfigPresent || _isStimDataPresent != o._isStimDataPresent
        || _isStimConfigPresent != o._isStimConfigPresent
        || _isStimImpedancePresent != o._isStimImpedancePresent
        || _isAccelerometerPresent != o._isAccelerometerPresent || _isBatteryPresent != o._isBatteryPresent
        || eegChInfo() != o.eegChInfo())
        return false;
    // Only the first 8 EEG presence flags are compared.
    for (int i = 0; i < 8; ++i)
        if (_isEEGChPresent[i] != o._isEEGChPresent[i])
            return false;
    // Comparing both the count and the array size catches a record whose array was changed through
    // the non-const accessor.
    if (_eegNumSamples != o._eegNumSamples || _eegDataSample2.size() != o._eegDataSample2.size())
        return false;
    // Sample values are compared for channels 0 to 7 only.
    for (int s = 0; s < _eegDataSample2.size(); ++s)
        for (int c = 0; c < 8; ++c)
            if (_eegDataSample2[s].data[c] != o._eegDataSample2[s].data[c])
                return false;
    if (_eegChecksum != o._eegChecksum || _eegStamp != o._eegStamp || _eegStartAddress != o._eegStartAddress
        || _eegNumRegs != o._eegNumRegs || !std::equal(std::begin(_eegReg), std::end(_eegReg), o._eegReg))
        return false;
    if (stimChInfo() != o.stimChInfo() || _stimStartAddress != o._stimStartAddress
        || _stimNumRegs != o._stimNumRegs || !std::equal(std::begin(_stimReg), std::end(_stimReg), o._stimReg))
        return false;
    // For each of the 8 stimulation channels, one pass compares its presence, stimulation value,
    // impedance presence and impedance value.
    for (int i = 0; i < StimChannelCount; ++i)
        if (_isStimChPresent[i] != o._isStimChPresent[i] || _stimSample.data[i] != o._stimSample.data[i]
            || _isStimImpedanceChPresent[i] != o._isStimImpedanceChPresent[i]
            || _impedanceSample.data[i] != o._impedanceSample.data[i])
            return false;
    for (int axis = 0; axis < 3; ++axis)
        if (_accelerometer.data[axis] != o._accelerometer.data[axis])
            return false;
    return _firmwareVersion == o._firmwareVersion && _battery == o._battery;
}
