// FileReader: SD-card recordings (".sdeeg"): opening, playback, seeking, and the
// conversion to a text recording.

#include "filereader.h"

#include "easyformat.h"
#include "zvdfcodec.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>
#include <QTime>

namespace {

// The fixed head of a card file; its last three bytes (offsets 9 to 11) hold the channel count
// read below.
constexpr qint64 headerBytes = 12;
// Present only when the six bytes after the header read "CHINFO"; the four mask bytes follow, most
// significant first.
constexpr qint64 channelBlockBytes = 10; // "CHINFO" and the mask
// Bytes after the last whole record; they are taken off the file size before it is divided into
// records.
constexpr qint64 trailingBytes = 7;

// A code of -1 marks a channel with no value and becomes EasyAbsentValue instead of going through
// the voltage conversion.
qint32 decodeSdEeg(const uchar *p)
{
    const qint32 code = zvdf::readInt24(p);
    return code == -1 ? EasyAbsentValue : zvdf::eegCodeToNanovolts(code);
}

// The axis reading is a signed 16-bit value stored low byte first, sign-extended before
// conversion.
qint32 decodeSdAxis(const uchar *p)
{
    return zvdf::sdAccelerometerToMmPerS2(qint16(quint16(p[0]) | (quint16(p[1]) << 8)));
}

} // namespace

// Three bytes per stored channel plus six for the three accelerometer axes. With a channel block
// only present channels are stored: 8 channels with 2 absent give 3*6+6 = 24 bytes. Without one
// every channel counts: 32 channels give 102.
qint64 FileReader::sdCardRecordSize() const
{
    const int channels = _numOfPresentChannels >= 0 ? _numOfPresentChannels : _numOfChannels;
    return 3 * qint64(channels) + 6;
}

// The first record starts at byte 22 when a channel block is there, at byte 12 otherwise.
qint64 FileReader::sdCardDataStart() const
{
    return _numOfPresentChannels >= 0 ? headerBytes + channelBlockBytes : headerBytes;
}

// Resets playback to the start, refuses a session that gives no rate, checks the header's channel
// count, reads the optional channel block and counts the whole records. Every refusal closes the
// card file and emits the opening failure before returning false.
bool FileReader::openSDCardFile()
{
    qDebug() << "openSDCardFile" << _sdCardFileName;
    // A new recording starts at its beginning.
    _currentTimeStamp = _firstTimeStamp;
    // Playback and record counters restart so the first read takes the first record.
    _latestSample = 0;
    _binaryRecordNumber = 0;
    _sdCardFile.close();
    _sdCardFile.setFileName(_sdCardFileName);
    // The card's records carry no timestamps, so only the session information can give
    // their rate: a session that gives none is not opened at a guessed one. (A card file
    // opened by itself is read at the card's own 500 per second.)
    if (_fileName.endsWith(QLatin1String(".info")) && !_infoGivesRate) {
        qDebug() << "openSDCardFile refused: no sampling rate in" << _fileName;
        emit newMessage(5, QStringLiteral("Cannot open file %1: its session information gives no sampling rate, and "
                                          "the SD-card file %2 keeps no timestamps, so its sampling rate is not known.")
                               .arg(QFileInfo(_fileName).fileName(), QFileInfo(_sdCardFileName).fileName()));
        emitOpeningFailed();
        return false;
    }
    if (!_sdCardFile.open(QIODevice::ReadOnly)) {
        qDebug() << "Error opening sdcard file";
        emitOpeningFailed();
        return false;
    }
    // Each refusal after the file is open goes through here: message, close, failure signal, then
    // false.
    auto refuse = [this](const QString &why) {
        qDebug() << "openSDCardFile refused:" << why;
        emit newMessage(5, QStringLiteral("The SD-card file %1 cannot be opened: %2")
                               .arg(QFileInfo(_sdCardFileName).fileName(), why));
        _sdCardFile.close();
        emitOpeningFailed();
        return false;
    };

    const QByteArray header = _sdCardFile.read(headerBytes);
    // A header shorter than 12 bytes has no channel count to read.
    if (header.size() < headerBytes)
        return refuse(QStringLiteral("its header is incomplete."));
    // Trimming lets a padded count such as " 8" parse; text that is not a number gives 0, which
    // the check below refuses.
    const int channels = header.mid(9, 3).trimmed().toInt();
    qDebug() << "openSDCardFile header" << header << channels;
    if (channels != 8 && channels != 20 && channels != 32)
        return refuse(QStringLiteral("its header gives %1 channels.").arg(QString::fromLatin1(header.mid(9, 3))));
    // The header's count replaces any count the session information gave.
    _numOfChannels = channels;
    if (refuseBadRate(_sdCardFileName) || refuseRateNotShown(_sdCardFileName)) {
        _sdCardFile.close();
        emitOpeningFailed();
        return false;
    }

    const qint64 size = _sdCardFile.size();
    // When these six bytes are not "CHINFO" they belong to the first record, and the file is put
    // back to the header's end below.
    const QByteArray tag = _sdCardFile.read(6);
    qint64 records = 0;
    if (tag == "CHINFO") {
        const QByteArray maskBytes = _sdCardFile.read(4);
        if (maskBytes.size() < 4)
            return refuse(QStringLiteral("its channel block is incomplete."));
        // Bit i set means channel i+1 is absent from every record.
        _absentChannelMask = (quint32(uchar(maskBytes[0])) << 24) | (quint32(uchar(maskBytes[1])) << 16)
                             | (quint32(uchar(maskBytes[2])) << 8) | quint32(uchar(maskBytes[3]));
        int present = 0;
        // Only bits below the channel count are looked at; higher bits change nothing.
        for (int i = 0; i < channels; ++i) {
            if (!(_absentChannelMask & (1u << i))) {
                ++present;
                qDebug() << "Channel" << i + 1 << "present";
            }
        }
        _numOfPresentChannels = present;
        // Whole records only, any remainder is dropped. Example: 8 channels all present, size 929:
        // (929 - 12 - 10 - 7) / 30 = 30 records.
        records = (size - headerBytes - channelBlockBytes - trailingBytes) / sdCardRecordSize();
    } else {
        // -1 stands for no channel block: record size and data start then use the full channel
        // count and the 12-byte start.
        _numOfPresentChannels = -1;
        _absentChannelMask = 0;
        records = (size - headerBytes - trailingBytes) / sdCardRecordSize();
        _sdCardFile.seek(headerBytes);
    }
    // A file shorter than its head and trailer gives a negative count, clamped to 0; a huge one is
    // clamped to int's range.
    _numOfSamples = int(qBound<qint64>(0, records, std::numeric_limits<int>::max()));
    _isSDCardFile = true;
    _isBinaryFile = false;
    if (_fileName.endsWith(QLatin1String(".info")))
        announceWhatTheHeaderLeftOut();
    emit openingFinished(_fileName, _numOfChannels, _numOfSamples, _samplingRate, _hasAccelerometer, _isSDCardFile);
    return true;
}

// Reads up to `count` records from where the file stands, sending them in blocks of `blockSize`.
// Returns false once the counted records are used up or a read comes up short, after sending what
// was read.
bool FileReader::readSDCardRecords(qint64 count, int blockSize, bool isSeek)
{
    const qint64 recordSize = sdCardRecordSize();
    // The playback mask covers every channel, absent ones included; their values are
    // EasyAbsentValue.
    const quint32 mask = easyPlaybackMask(_numOfChannels);
    const bool emitAccelerometer = _hasAccelerometer && _isAccelerometerVisible;
    const quint64 step = quint64(sampleStepMs());
    const bool hasChannelBlock = _numOfPresentChannels >= 0;

    QVector<ChannelData> eeg, acc, add;
    eeg.reserve(blockSize);
    QByteArray record(int(recordSize), '\0');
    for (qint64 n = 0; n < count; ++n) {
        // The trailing bytes after the last whole record are not a record.
        if (_binaryRecordNumber >= _numOfSamples
            || _sdCardFile.read(record.data(), recordSize) != recordSize) {
            // The recording ends here: what was read before is shown all the same (the
            // caller tells the end once the position is reported).
            if (!eeg.isEmpty())
                emitBlocks(eeg, acc, add);
            return false;
        }
        const uchar *p = reinterpret_cast<const uchar *>(record.constData());
        ChannelData d;
        d.mask = mask;
        for (int i = 0; i < _numOfChannels; ++i) {
            qint32 v = EasyAbsentValue;
            // An absent channel takes no bytes in the record, so `p` moves on only for stored
            // channels, and the accelerometer bytes follow the last stored one.
            if (!(hasChannelBlock && (_absentChannelMask & (1u << i)))) {
                v = decodeSdEeg(p);
                p += 3;
            }
            // Channels past ChannelData's capacity are still stepped over but not kept.
            if (i < ChannelData::MaxChannels)
                d.data[i] = v;
        }
        // Every record carries the accelerometer bytes; they are decoded only when the
        // accelerometer is shown.
        if (emitAccelerometer) {
            ChannelData a;
            a.mask = 0x7;
            for (int k = 0; k < 3; ++k)
                a.data[k] = decodeSdAxis(p + 2 * k);
            a.timeStamp = qint64(_currentTimeStamp);
            acc.append(a);
        }
        d.timeStamp = qint64(_currentTimeStamp);
        eeg.append(d);
        // Records hold no timestamps, so each one is the previous plus one sample step.
        _currentTimeStamp += step;
        ++_binaryRecordNumber;
        if (eeg.size() == blockSize)
            emitBlocks(eeg, acc, add);
        // Only playback reads move _latestSample on.
        if (!isSeek)
            ++_latestSample;
    }
    if (!eeg.isEmpty())
        emitBlocks(eeg, acc, add);
    return true;
}

void FileReader::readMilliSecondsSDCard(int numOfMilliseconds)
{
    // The shared record reader does the timing; this gives it the card file and the card's record
    // decoder.
    readRecordMilliSeconds(_sdCardFile, numOfMilliseconds, &FileReader::readSDCardRecords);
}

void FileReader::goToSecondSDCard(int second, int millisecond)
{
    qDebug() << "FileReader::goToSecondSDCard" << second << millisecond;
    // One second spans _samplingRate records: 500 * 30 = 15000 bytes for 8 channels, counted from
    // the data start.
    goToRecordSecond(_sdCardFile, sdCardDataStart(), qint64(_samplingRate) * sdCardRecordSize(), second,
                     &FileReader::readSDCardRecords);
}

// Rewrites the whole card file as text lines. QSaveFile replaces the output only on commit, so any
// failure cancels and leaves no partial file.
bool FileReader::convertToEasyFromSDCard(QString outputName)
{
    qDebug() << "FileReader::convertToEasyFromSDCard" << _sdCardFileName;
    QFile in(_sdCardFileName);
    if (!in.open(QIODevice::ReadOnly)) {
        qDebug() << "Error opening sdCardFile" << _sdCardFileName;
        return false;
    }
    // Only a count a card header allows means a card recording was opened.
    if (_numOfChannels != 8 && _numOfChannels != 20 && _numOfChannels != 32) {
        qDebug() << "FileReader::convertToEasyFromSDCard no SD-card recording is open";
        return false;
    }
    const qint64 size = in.size();
    qDebug() << "File size" << size << "bytes";
    const bool hasChannelBlock = _numOfPresentChannels >= 0;
    const qint64 recordSize = sdCardRecordSize();
    const qint64 payload = size - sdCardDataStart() - trailingBytes;
    // A file shorter than its head and trailer gives a negative payload; the count is then clamped
    // to 0.
    const qint64 records = qMax<qint64>(0, payload / recordSize);
    qDebug() << "\tExpected number of records" << records << "bytes" << (payload > 0 ? payload % recordSize : 0);

    QSaveFile out(outputName);
    if (!out.open(QIODevice::WriteOnly)) {
        qDebug() << "Error opening out file" << outputName;
        return false;
    }
    if (!in.seek(sdCardDataStart())) {
        out.cancelWriting();
        return false;
    }

    quint64 timeStamp = _firstTimeStamp;
    const quint64 step = quint64(sampleStepMs());
    QByteArray record(int(recordSize), '\0');
    QByteArray lines;
    lines.reserve(1 << 20);
    qint32 values[ChannelData::MaxChannels];
    qint32 axes[3];
    // At least 1, so the percentage never divides by zero.
    const int total = qMax(1, _numOfSamples);
    for (qint64 k = 0; k < records; ++k) {
        if (in.read(record.data(), recordSize) != recordSize) {
            qDebug() << "FileReader::convertToEasyFromSDCard short read at record" << k;
            out.cancelWriting();
            return false;
        }
        const uchar *p = reinterpret_cast<const uchar *>(record.constData());
        quint32 mask = 0;
        for (int i = 0; i < _numOfChannels; ++i) {
            qint32 v = EasyAbsentValue;
            if (!(hasChannelBlock && (_absentChannelMask & (1u << i)))) {
                v = decodeSdEeg(p);
                p += 3;
            }
            values[i] = v;
            // Unlike playback, where the mask is derived from the channel count, every channel's
            // bit is set here, absent ones included, carrying EasyAbsentValue.
            mask |= 1u << i;
        }
        for (int a = 0; a < 3; ++a)
            axes[a] = decodeSdAxis(p + 2 * a);
        // Axes are always decoded but written only when the recording has an accelerometer.
        appendEasyLine(lines, values, _numOfChannels, mask, _hasAccelerometer ? axes : nullptr, nullptr, 0, timeStamp);
        timeStamp += step;
        // Progress is reported every 1000 records, from record 0 on.
        if (k % 1000 == 0) {
            const int percent = int(k * 100 / total);
            emit progress(percent);
            qDebug() << "progress" << k << _numOfSamples << percent;
        }
        // Lines are buffered and written once past 1 MiB, so memory stays bounded for long
        // recordings.
        if (lines.size() > (1 << 20)) {
            if (out.write(lines) != lines.size()) {
                out.cancelWriting();
                return false;
            }
            lines.clear();
        }
    }
    // Writes whatever is left after the last full buffer.
    if (out.write(lines) != lines.size()) {
        out.cancelWriting();
        return false;
    }
    emit progress(100);
    emit progress(100);
    // Only a successful commit puts the converted file in place.
    if (!out.commit()) {
        qDebug() << "FileReader::convertToEasyFromSDCard write failed" << outputName;
        return false;
    }
    return true;
}
