/*
 * Resets, compares and prints a ShimmerSample; gsr and gsrRange take part in none of the three, so
 * a converted GSR value survives reset(), has no effect on equality and is missing from the text.
 */
#include "shimmersample.h"

void ShimmerSample::reset()
{
    _sensorID = 0;
    _dataType = 0;
    _seqNumber = 0;
    _timeStamp = 0;
    _dataLength = 0;
    _x = _y = _z = 0;
    _ecg2 = _ecg3 = 0;
    _battery = 0;
    _crc = 0;
}

bool ShimmerSample::operator==(const ShimmerSample &o) const
{
    return _sensorID == o._sensorID && _dataType == o._dataType && _seqNumber == o._seqNumber
           && _timeStamp == o._timeStamp && _dataLength == o._dataLength && _x == o._x && _y == o._y
           && _z == o._z && _ecg2 == o._ecg2 && _ecg3 == o._ecg3 && _battery == o._battery && _crc == o._crc;
}

QString ShimmerSample::toString() const
{
    QString s;
    // Each value is widened to uint before printing; the first two labels carry a space after the
    // colon and the rest don't, and lines come out in label order, not declaration order.
    auto line = [&s](const char *label, uint value) {
        s += QLatin1String(label) + QString::number(value) + QLatin1Char('\n');
    };
    line("battery: ", _battery);
    line("crc: ", _crc);
    line("dataLength:", _dataLength);
    line("dataType:", _dataType);
    line("ecg2:", _ecg2);
    line("ecg3:", _ecg3);
    line("sensorID:", _sensorID);
    line("seqNumber:", _seqNumber);
    line("timeStamp:", _timeStamp);
    line("x:", _x);
    line("y:", _y);
    line("z:", _z);
    return s;
}
