/*
 * Plain value record for one parsed Shimmer packet, with a getter and setter per field and no
 * range checks on the values. ShimmerStreamProtocol derives from it and fills it in place, so its
 * reset() at each packet start clears the framed-packet fields, while gsr and gsrRange keep their
 * last values until the packet's final byte overwrites them.
 */
#pragma once

#include <QString>
#include <QtGlobal>

// One parsed Shimmer packet: the stream packet fills timeStamp, gsr and gsrRange;
// the framed packet fills the rest.
class ShimmerSample
{
public:
    // reset() repeats the member initializers for the fields it covers; gsr and gsrRange get their
    // 0 only from the initializers.
    ShimmerSample() { reset(); }

    // Every field to 0 except gsr and gsrRange.
    void reset();

    quint8 sensorID() const { return _sensorID; }
    void setSensorID(quint8 v) { _sensorID = v; }
    quint8 dataType() const { return _dataType; }
    void setDataType(quint8 v) { _dataType = v; }
    quint8 seqNumber() const { return _seqNumber; }
    void setSeqNumber(quint8 v) { _seqNumber = v; }
    quint16 timeStamp() const { return _timeStamp; }
    void setTimeStamp(quint16 v) { _timeStamp = v; }
    quint8 dataLength() const { return _dataLength; }
    void setDataLength(quint8 v) { _dataLength = v; }
    quint16 x() const { return _x; }
    void setX(quint16 v) { _x = v; }
    quint16 y() const { return _y; }
    void setY(quint16 v) { _y = v; }
    quint16 z() const { return _z; }
    void setZ(quint16 v) { _z = v; }
    quint16 ecg2() const { return _ecg2; }
    void setEcg2(quint16 v) { _ecg2 = v; }
    quint16 ecg3() const { return _ecg3; }
    void setEcg3(quint16 v) { _ecg3 = v; }
    quint32 gsr() const { return _gsr; }
    void setGsr(quint32 v) { _gsr = v; }
    quint16 gsrRange() const { return _gsrRange; }
    void setGsrRange(quint16 v) { _gsrRange = v; }
    quint16 battery() const { return _battery; }
    void setBattery(quint16 v) { _battery = v; }
    quint16 crc() const { return _crc; }
    void setCrc(quint16 v) { _crc = v; }

    // Every field but gsr and gsrRange.
    bool operator==(const ShimmerSample &other) const;
    bool operator!=(const ShimmerSample &other) const { return !(*this == other); }

    // "battery: 0\ncrc: 0\ndataLength:0\n..." one field per line.
    QString toString() const;

private:
    quint8 _sensorID = 0;
    quint8 _dataType = 0;
    quint8 _seqNumber = 0;
    // The stream parser builds this from two bytes, low byte first: 0x34 then 0x12 gives 0x1234,
    // wrapping at 16 bits.
    quint16 _timeStamp = 0;
    quint8 _dataLength = 0;
    quint16 _x = 0, _y = 0, _z = 0;
    quint16 _ecg2 = 0, _ecg3 = 0;
    // The stream parser stores ohms from gsrToOhms here, never above 90 000 000, not the raw
    // 14-bit reading.
    quint32 _gsr = 0;
    // The 2-bit range taken from the packet's last byte, 0..3.
    quint16 _gsrRange = 0;
    quint16 _battery = 0;
    quint16 _crc = 0;
};
