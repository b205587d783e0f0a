#pragma once

// Codings of the binary recordings (ZVDF records and SD-card records): the 24-bit EEG
// code, stimulation currents, accelerometer axes, and the ZVDF record layout.
// Exact integer arithmetic, so every compiler gives the same values.

#include <QtGlobal>

#include <algorithm>

namespace zvdf {

constexpr qint32 EegCodeMax = 8388607;
constexpr qint32 EegCodeMin = -8388608;
// One code step is 400000000 / 8388607 nV (2.4e9 / 6 / 8388607).
constexpr qint64 EegFullScaleNanovolts = 400000000;

// nV = trunc(code x 400000000 / 8388607).
qint32 eegCodeToNanovolts(qint32 code);
// code = round half away from zero of nV x 8388607 / 400000000, clamped to the 24-bit range.
qint32 nanovoltsToEegCode(qint64 nanovolts);

// Signed 24-bit big-endian integers.
qint32 readInt24(const uchar *p);
void writeInt24(uchar *p, qint32 value); // low 24 bits
qint32 readInt32(const uchar *p);
void writeInt32(uchar *p, qint32 value);
qint16 readInt16(const uchar *p);
void writeInt16(uchar *p, qint32 value); // low 16 bits

// Stimulation current in uA from the raw 16-bit value of the stimulation stream:
// s x 2000 / 32768 truncated, s = r - 65536 for r >= 0x8001, else r.
qint32 stimulationCurrent(quint16 raw);

// SD-card accelerometer count (3.9 mg steps) to mm/s^2: trunc(trunc(c x 3.9) x 9.80665).
qint32 sdAccelerometerToMmPerS2(qint16 count);

// Record layout of a ZVDF file.
struct RecordLayout
{
    bool current = true;        // versions "1.2"/"1.3"; else the old layout
    int channels = 8;
    bool accelerometer = false; // accelerometer field every fifth record
    bool stimulation = false;   // two stimulation samples per record

    int accelerometerBytes() const { return accelerometer ? (current ? 6 : 9) : 0; }
    int eegBytes() const { return 3 * channels; }
    int stimulationBytes() const { return stimulation ? 6 * channels : 0; }
    int markerBytes() const { return current ? 4 : 1; }
    static bool hasAccelerometerField(qint64 recordNumber) { return recordNumber % 5 == 0; }
    int recordSize(qint64 recordNumber) const
    {
        return (hasAccelerometerField(recordNumber) ? accelerometerBytes() : 0) + eegBytes()
               + stimulationBytes() + markerBytes();
    }
    // Bytes of `records` consecutive records from record 0.
    qint64 bytesOfRecords(qint64 records) const
    {
        const qint64 accelerometerFields = records > 0 ? (records + 4) / 5 : 0;
        return records * (eegBytes() + stimulationBytes() + markerBytes())
               + accelerometerFields * accelerometerBytes();
    }
    // The number of whole records in `bytes` bytes of records.
    qint64 wholeRecords(qint64 bytes) const
    {
        qint64 low = 0;
        qint64 high = std::max<qint64>(0, bytes) / std::max(1, recordSize(1));
        while (low < high) {
            const qint64 middle = (low + high + 1) / 2;
            if (bytesOfRecords(middle) <= bytes)
                low = middle;
            else
                high = middle - 1;
        }
        return low;
    }
    // Bytes of one second of records at `rate` records a second (14600 for 8 channels,
    // accelerometer, current layout, 500 a second).
    qint64 bytesPerSecond(int rate) const { return bytesOfRecords(rate); }
};

} // namespace zvdf
