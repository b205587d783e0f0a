#pragma once

#include "channeldata.h"

#include <QString>
#include <QVector>
#include <QtGlobal>

// Everything one device-to-host frame carried: acknowledge and status bits, which
// sections were present, the EEG samples with their channel mask and stamp,
// register blocks, stimulation and impedance values, the accelerometer sample, the
// firmware word with its clock stamps and the battery word. The wire-protocol parser
// resets it at every start marker and fills it byte by byte; the device manager
// reads it when the parser reports a good frame. No locking: one thread at a time.
class TessarinData
{
public:
    static constexpr int EEGRegisterCount = 128;
    static constexpr int StimRegisterCount = 256;
    static constexpr int StimChannelCount = 8;

    TessarinData();

    // Clears every field except the EEG sample array, eegNumSamples and isBatteryPresent.
    void reset();

    // Status.
    int deviceStatus() const { return _deviceStatus; }
    void setDeviceStatus(int v) { _deviceStatus = v; }
    int deviceError() const { return _deviceError; }
    void setDeviceError(int v) { _deviceError = v; }
    bool isCommandToggled() const { return _isCommandToggled; }
    void setIsCommandToggled(bool v) { _isCommandToggled = v; }
    bool isStatusBit3() const { return _statusBit3; }
    void setIsStatusBit3(bool v) { _statusBit3 = v; }

    // Presence flags (set from the content byte).
    bool isEEGDataPresent() const { return _isEEGDataPresent; }
    void setIsEEGDataPresent(bool v) { _isEEGDataPresent = v; }
    bool isEEGConfigPresent() const { return _isEEGConfigPresent; }
    void setIsEEGConfigPresent(bool v) { _isEEGConfigPresent = v; }
    bool isStimDataPresent() const { return _isStimDataPresent; }
    void setIsStimDataPresent(bool v) { _isStimDataPresent = v; }
    bool isStimImpedancePresent() const { return _isStimImpedancePresent; }
    void setIsStimImpedancePresent(bool v) { _isStimImpedancePresent = v; }
    bool isStimConfigPresent() const { return _isStimConfigPresent; }
    void setIsStimConfigPresent(bool v) { _isStimConfigPresent = v; }
    bool isAccelerometerPresent() const { return _isAccelerometerPresent; }
    void setIsAccelerometerPresent(bool v) { _isAccelerometerPresent = v; }
    bool isFirmwareVersionPresent() const { return _isFirmwareVersionPresent; }
    void setIsFirmwareVersionPresent(bool v) { _isFirmwareVersionPresent = v; }
    bool isBatteryPresent() const { return _isBatteryPresent; }
    void setIsBatteryPresent(bool v) { _isBatteryPresent = v; }

    // Channel presence arrays.
    const bool *isEEGChPresent() const { return _isEEGChPresent; }
    const bool *isStimChPresent() const { return _isStimChPresent; }
    const bool *isStimImpedanceChPresent() const { return _isStimImpedanceChPresent; }
    void setIsEEGChPresent(int index, bool v);
    void setIsStimChPresent(int index, bool v);
    void setIsStimImpedanceChPresent(int index, bool v);

    // EEG samples.
    QVector<ChannelData> *eegDataSample2() { return &_eegDataSample2; }
    const QVector<ChannelData> *eegDataSample2() const { return &_eegDataSample2; }
    int eegNumSamples() const { return _eegNumSamples; }
    // Stores n, empties the sample array and appends n cleared samples.
    void setEEGNumSamples(int n);
    // Sets the mask of every sample and isEEGChPresent from the mask bits.
    void setEEGChInfo(quint32 mask);
    // The mask of the first sample (0 without samples).
    quint32 eegChInfo() const;
    // Stores one raw code; marks saturation for compression 1 (0x7FFF, 0x8000) and
    // 2 (2047, 2048). A sample index beyond the array is logged and dropped.
    void setEEGData(int channel, qint32 value, int sampleIndex, int compression);

    uchar eegChecksum() const { return _eegChecksum; }
    void setEEGChecksum(uchar v) { _eegChecksum = v; }
    qint32 eegStamp() const { return _eegStamp; }
    void setEEGStamp(qint32 v) { _eegStamp = v; }

    // EEG register block.
    uchar eegStartAddress() const { return _eegStartAddress; }
    void setEEGStartAddress(uchar v) { _eegStartAddress = v; }
    uchar eegNumRegs() const { return _eegNumRegs; }
    void setEEGNumRegs(uchar v) { _eegNumRegs = v; }
    const uchar *eegReg() const { return _eegReg; }
    void setEEGReg(int index, uchar v);

    // Stimulation data (mask = stimChInfo, values 0..7 = stimData).
    ChannelData *stimulationSample() { return &_stimSample; }
    const ChannelData *stimulationSample() const { return &_stimSample; }
    uchar stimChInfo() const { return uchar(_stimSample.mask); }
    void setStimChInfo(uchar channels);
    void setStimData(int index, quint16 v);

    // Stimulation register block.
    uchar stimStartAddress() const { return _stimStartAddress; }
    void setStimStartAddress(uchar v) { _stimStartAddress = v; }
    uchar stimNumRegs() const { return _stimNumRegs; }
    void setStimNumRegs(uchar v) { _stimNumRegs = v; }
    const uchar *stimReg() const { return _stimReg; }
    void setStimReg(int index, uchar v);

    // Impedance (mask = stimImpedanceChInfo, values 0..7 = stimImpedance).
    ChannelData *impedanceSample() { return &_impedanceSample; }
    const ChannelData *impedanceSample() const { return &_impedanceSample; }
    uchar stimImpedanceChInfo() const { return uchar(_impedanceSample.mask); }
    void setStimImpedanceChInfo(uchar channels);
    void setStimImpedance(int index, quint32 v);

    // Accelerometer: values 0..2 = x, y, z in mm/s^2.
    ChannelData *accelerometer() { return &_accelerometer; }
    const ChannelData *accelerometer() const { return &_accelerometer; }
    // Stores trunc(trunc(raw * 3.9) * 9.80665) for axis 0..2.
    void setAccelerometer(int axis, qint16 raw);

    int firmwareVersion() const { return _firmwareVersion; }
    void setFirmwareVersion(int v) { _firmwareVersion = v; }
    int is1000SPS() const { return _is1000SPS; }
    void setIs1000SPS(int v) { _is1000SPS = v; }
    int battery() const { return _battery; }
    void setBattery(int v) { _battery = v; }
    quint32 deviceClockStamp1() const { return _deviceClockStamp1; }
    void setDeviceClockStamp1(quint32 v) { _deviceClockStamp1 = v; }
    quint32 deviceClockStamp2() const { return _deviceClockStamp2; }
    void setDeviceClockStamp2(quint32 v) { _deviceClockStamp2 = v; }

    // Text dump of the record, one "label value" per line.
    QString toString() const;

    bool operator==(const TessarinData &other) const;
    bool operator!=(const TessarinData &other) const { return !(*this == other); }

private:
    qint32 _deviceStatus = 0;
    qint32 _deviceError = 0;
    bool _isCommandToggled = false;
    bool _statusBit3 = false;
    bool _isEEGDataPresent = false;
    bool _isEEGConfigPresent = false;
    bool _isStimDataPresent = false;
    bool _isStimImpedancePresent = false;
    bool _isStimConfigPresent = false;
    bool _isAccelerometerPresent = false;
    bool _isFirmwareVersionPresent = false;
    bool _isBatteryPresent = false;
    bool _isEEGChPresent[ChannelData::MaxChannels] = {};
    bool _isStimChPresent[StimChannelCount] = {};
    bool _isStimImpedanceChPresent[StimChannelCount] = {};
    QVector<ChannelData> _eegDataSample2;
    uchar _eegChecksum = 0;
    qint32 _eegStamp = 0;
    uchar _eegStartAddress = 0;
    uchar _eegNumRegs = 0;
    uchar _eegReg[EEGRegisterCount] = {};
    ChannelData _stimSample;
    ChannelData _impedanceSample;
    uchar _stimStartAddress = 0;
    uchar _stimNumRegs = 0;
    uchar _stimReg[StimRegisterCount] = {};
    ChannelData _accelerometer;
    qint32 _firmwareVersion = 0;
    qint32 _is1000SPS = 0;
    qint32 _eegNumSamples = 0;
    qint32 _battery = 0;
    quint32 _deviceClockStamp1 = 0;
    quint32 _deviceClockStamp2 = 0;
};
