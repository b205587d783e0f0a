// FileWriter: the ZVDF record encoders (layout "1.2"). Records are built for a whole
// batch in memory and written with one call through the buffered file, then flushed.

#include "filewriter.h"
#include "zvdfcodec.h"

#include <QDebug>

namespace {

void appendInt24(QByteArray &out, qint32 value)
{
    uchar b[3];
    zvdf::writeInt24(b, value);
    out.append(reinterpret_cast<const char *>(b), 3);
}

void appendInt16(QByteArray &out, qint32 value)
{
    uchar b[2];
    zvdf::writeInt16(b, value);
    out.append(reinterpret_cast<const char *>(b), 2);
}

void appendInt32(QByteArray &out, qint32 value)
{
    uchar b[4];
    zvdf::writeInt32(b, value);
    out.append(reinterpret_cast<const char *>(b), 4);
}

void appendEmptySlots(QByteArray &out, int channels)
{
    out.append(3 * channels, char(0xFF));
}

void appendEegField(QByteArray &out, const ChannelData &sample, int channels)
{
    for (int i = 0; i < channels; ++i) {
        if (i < ChannelData::MaxChannels && (sample.mask & (1u << i)))
            appendInt24(out, zvdf::nanovoltsToEegCode(sample.data[i]));
        else
            out.append(3, char(0xFF));
    }
}

void appendStimField(QByteArray &out, const ChannelData &sample, int channels)
{
    for (int j = 0; j < channels; ++j) {
        if (j < ChannelData::MaxChannels && (sample.mask & (1u << j)))
            appendInt24(out, zvdf::stimulationCurrent(quint16(sample.data[j])));
        else
            out.append(3, char(0xFF));
    }
}

} // namespace

void FileWriter::appendAccelerometerField(QByteArray &record, qint64 recordTime, bool logHeld)
{
    if (!_isRecordingAccelerometer)
        return;
    if (_binaryAccelerometerCountdown != 1) {
        --_binaryAccelerometerCountdown;
        return;
    }
    _binaryAccelerometerCountdown = 5;

    // Window [T, T + 8 ms]: the first queued sample in it is written and held, the
    // others in it are dropped; older samples are dropped; later ones wait.
    const qint64 windowEnd = recordTime + 8;
    while (!_accelerometerBinaryQueue.isEmpty()
           && _accelerometerBinaryQueue.first().timeStamp < recordTime)
        _accelerometerBinaryQueue.removeFirst();
    bool written = false;
    while (!_accelerometerBinaryQueue.isEmpty()
           && _accelerometerBinaryQueue.first().timeStamp <= windowEnd) {
        if (!written) {
            _heldBinaryAccelerometerSample = _accelerometerBinaryQueue.first();
            written = true;
        }
        _accelerometerBinaryQueue.removeFirst();
    }
    // With nothing in the window the axes last written are repeated (three zero axes
    // before the first accelerometer sample of the recording).
    if (!written && logHeld)
        qDebug() << "\tauxNumber: " << _heldBinaryAccelerometerSample.data[0]
                 << _heldBinaryAccelerometerSample.data[1] << _heldBinaryAccelerometerSample.data[2] << "(2)";
    for (int k = 0; k < 3; ++k)
        appendInt16(record, _heldBinaryAccelerometerSample.data[k]);
}

void FileWriter::appendMarkerField(QByteArray &record, qint64 recordTime)
{
    if (!_binaryTriggers.isEmpty() && _binaryTriggers.first().timeStamp <= recordTime) {
        appendInt32(record, _binaryTriggers.first().code);
        _binaryTriggers.removeFirst();
        return;
    }
    if (!_binaryQueue.isEmpty() && _binaryQueue.first().isFiller) {
        appendInt32(record, 255);
        if (!_isRecordingEASY)
            ++_fillerSamples;
        return;
    }
    appendInt32(record, 0);
}

bool FileWriter::writeBinaryBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return true;
    if (!_binaryFile.isOpen() || _binaryFile.write(bytes) != bytes.size() || !_binaryFile.flush()) {
        reportWriteError(_binaryFile.fileName());
        return false;
    }
    return true;
}

void FileWriter::_writeBinaryData(int count)
{
    count = qMin(count, _binaryQueue.size());
    if (count <= 0)
        return;
    const int n = _numberOfChannels;
    QByteArray batch;
    batch.reserve(count * (3 * n + 4) + (count / 5 + 1) * 6);
    for (int r = 0; r < count; ++r) {
        const qint64 t = _binaryQueue.first().timeStamp;
        appendAccelerometerField(batch, t, true);
        appendEegField(batch, _binaryQueue.first(), n);
        appendMarkerField(batch, t);
        _binaryQueue.removeFirst();
    }
    writeBinaryBytes(batch);
}

void FileWriter::_writeBinaryStimData(int count, bool atStop)
{
    if (atStop)
        qDebug() << "Size: " << _stimBinaryQueue.size();
    if (count <= 0)
        return;
    const int n = _numberOfChannels;

    // At the stop every queued EEG sample is written, however many records that takes;
    // each record consumes at least one sample, so the loop is bounded by the queues.
    int records = atStop ? _binaryQueue.size() + _stimBinaryQueue.size() + 1 : count;

    QByteArray batch;
    batch.reserve(records * (9 * n + 4) + (records / 5 + 1) * 6);
    for (int r = 0; r < records; ++r) {
        if (_binaryQueue.isEmpty())
            break;
        const ChannelData &eeg = _binaryQueue.first();
        const qint64 t = eeg.timeStamp;

        // A stimulation head older than the EEG head by more than 1 ms pairs with no EEG
        // sample queued or to come. When it already went into a record, or when it is the
        // only one queued, it is dropped: a record of its own would put an empty EEG
        // sample into the recording and shift every later record's time.
        while (!_stimBinaryQueue.isEmpty() && _stimBinaryQueue.first().timeStamp + 1 < t
               && (_stimHeadWritten || _stimBinaryQueue.size() == 1)) {
            _stimBinaryQueue.removeFirst();
            _stimHeadWritten = false;
        }

        // Pairing of the two streams.
        if (!_stimBinaryQueue.isEmpty() && !(_binaryEEGStarted && _binaryStimStarted)) {
            const qint64 e = t;
            const qint64 s = _stimBinaryQueue.first().timeStamp;
            if (e == s) {
                _binaryEEGStarted = true;
                _binaryStimStarted = true;
            } else if (e < s) {
                _binaryEEGStarted = true;
                _binaryStimStarted = (s == e + 1);
            } else {
                _binaryStimStarted = true;
                _binaryEEGStarted = (e == s + 1);
            }
        }
        // With no stimulation sample to pair with, the EEG goes on being written; the
        // next stimulation sample to come is paired afresh by its timestamp.
        if (_stimBinaryQueue.isEmpty()) {
            _binaryEEGStarted = true;
            _binaryStimStarted = false;
        }

        appendAccelerometerField(batch, t, false);

        if (_binaryEEGStarted)
            appendEegField(batch, eeg, n);
        else
            appendEmptySlots(batch, n);

        const bool stimHeadInRecord = _binaryStimStarted && !_stimBinaryQueue.isEmpty();
        if (stimHeadInRecord)
            appendStimField(batch, _stimBinaryQueue.at(0), n);
        else
            appendEmptySlots(batch, n);

        if (_stimBinaryQueue.size() == 1)
            _binaryStimStarted = false;

        if (_binaryStimStarted && _stimBinaryQueue.size() > 1)
            appendStimField(batch, _stimBinaryQueue.at(1), n);
        else
            appendEmptySlots(batch, n);

        appendMarkerField(batch, t);

        if (_binaryStimStarted) {
            for (int k = 0; k < 2 && !_stimBinaryQueue.isEmpty(); ++k)
                _stimBinaryQueue.removeFirst();
            _stimHeadWritten = false;
        } else if (stimHeadInRecord) {
            _stimHeadWritten = true;
        }
        if (_binaryEEGStarted)
            _binaryQueue.removeFirst();
    }
    writeBinaryBytes(batch);
}
