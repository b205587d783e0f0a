// FileReader: ZVDF recordings: opening (header), records (playback and seek), and the
// conversions between the ZVDF header and the session information file.

#include "filereader.h"

#include "easyformat.h"
#include "easyindex.h"
#include "sessioninfo.h"
#include "zvdfcodec.h"
#include "zvdfheader.h"

#include <QDebug>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <QTime>

#include <limits>

namespace {

// Maps a filter's text to 0–3 by finding it at the same position in any of the three parallel
// tables, so "2", "BANDPASS" and "BAND" all give 2, and "NONE" gives 0 through either name table.
// Any other text gives -1, which readFilter takes as leaving the current filter as it was.
int tRNSFilterCode(const QString &text, bool nested)
{
    // Flat headers written by the conversion hold a digit, the live recording's header a
    // name; version 1.3 uses short names. Every form is accepted.
    static const char *const digits[] = {"0", "1", "2", "3"};
    static const char *const names[] = {"NONE", "LOWPASS", "BANDPASS", "HIGHPASS"};
    static const char *const shortNames[] = {"NONE", "LOW", "BAND", "HIGH"};
    Q_UNUSED(nested)
    for (int k = 0; k < 4; ++k)
        if (text == QLatin1String(digits[k]) || text == QLatin1String(names[k]) || text == QLatin1String(shortNames[k]))
            return k;
    return -1;
}

// Trims before parsing; text that is not a number parses as 0, so a garbled time stamp reads as 0.
quint64 readU64(const QString &text)
{
    return text.trimmed().toULongLong();
}

// Trims before parsing; text that is not a number parses as 0, so a garbled channel count reads as
// 0 and is later replaced by the default of 8.
int readI(const QString &text)
{
    return text.trimmed().toInt();
}

} // namespace

// The offset of the first record depends only on the version string taken from the header. Each
// record layout also sets its `current` flag by comparing this offset with CurrentDataStart, so
// the version decides both where records start and how they are laid out.
qint64 FileReader::binaryDataStart() const
{
    return zvdfheader::dataStart(_ZVDFversion);
}

// Returns true only for a negative count or one above MaxChannels, after logging it and sending a
// level-5 message with the bare file name. Zero passes here and becomes 8 once the header has been
// read.
bool FileReader::refuseChannelCount(int channels)
{
    if (channels >= 0 && channels <= ChannelData::MaxChannels)
        return false;
    qDebug() << "FileReader: channel count" << channels << "refused for" << _fileName;
    emit newMessage(5, QStringLiteral("The file %1 cannot be opened: its header gives %2 channels.")
                           .arg(QFileInfo(_fileName).fileName())
                           .arg(channels));
    return true;
}

// Parses the XML header found in a fixed window at the start of the file. It resets the
// per-recording state and fills fields from tags in either the nested 1.3 layout or the flat
// layout of other versions. It then checks the channel count and rate, counts records from the
// file size when the header gives none, and finally seeks to the first record. Each failure after
// the open closes the file and emits the opening failure.
bool FileReader::openBinaryFile()
{
    qDebug() << "openBinaryFile";
    _binaryFile.close();
    _binaryFile.setFileName(_fileName);
    if (!_binaryFile.open(QIODevice::ReadOnly)) {
        qDebug() << "Error opening zvdf file" << _fileName;
        emitOpeningFailed();
        return false;
    }
    _isBinaryFile = true;
    _isSDCardFile = false;
    // Without a ZVDFversion tag the file is read as 1.1, which also selects the flat tag layout
    // and that version's data start.
    _ZVDFversion = QStringLiteral("1.1");

    // Only this many bytes are handed to the XML parser, so a header longer than the window fails
    // to parse.
    const QByteArray window = _binaryFile.read(zvdfheader::OpeningWindow);
    const QString text = zvdfheader::normalise(zvdfheader::textOfWindow(window));

    // Closes the file before signalling so that no later read uses a half-opened file; it returns
    // false so that each failure can be written as `return fail()`.
    auto fail = [this]() {
        _binaryFile.close();
        emitOpeningFailed();
        return false;
    };

    QDomDocument doc;
    QString error;
    int line = 0, column = 0;
    if (!doc.setContent(text, false, &error, &line, &column)) {
        qDebug() << "openBinaryFile --> error loading XML" << error << line << column;
        emit newMessage(5, QStringLiteral("The file cannot be opened because it has not been generated correctly."));
        return fail();
    }
    _hasAccelerometer = false;
    _hasStimulation = false;
    // A header without a rate gives the default one, not the last recording's; so does
    // one without a channel count, and one without a record count gives the records the
    // file holds.
    _samplingRate = 500;
    _numOfChannels = 0;
    // Nor does a header without a start date start where the last recording did.
    _firstTimeStamp = _currentTimeStamp = 0;
    _firstStimTimeStamp = 0;
    // Set by any record-count tag, even one whose value is 0; only when no such tag was seen is
    // the count derived from the file size.
    bool recordsGiven = false;

    // Once a channel count is refused, the tag loops stop, and no tag after it changes any state.
    bool refused = false;
    // On refusal, _numOfChannels keeps its earlier value; the flag alone makes the open fail.
    auto setChannels = [&](const QString &t) {
        const int n = readI(t);
        if (refuseChannelCount(n))
            refused = true;
        else
            _numOfChannels = n;
    };
    // Names exactly _numOfChannels channels, so it relies on the channel count having been read
    // earlier in document order. A montage read before the count names nothing, and channels with
    // no matching child get an empty name.
    auto readMontage = [&](const QDomElement &montage) {
        const QDomNodeList children = montage.childNodes();
        for (int j = 0; j < _numOfChannels; ++j)
            nameChannel(j, j < children.size() ? children.at(j).toElement().text() : QString());
    };
    // Always emits nine entries, filling missing children with empty strings and ignoring any past
    // the ninth. It also records that the header supplied the markers.
    auto readMarkers = [&](const QDomElement &info) {
        const QDomNodeList children = info.childNodes();
        QVector<QString> markers(9);
        for (int k = 0; k < 9 && k < children.size(); ++k)
            markers[k] = children.at(k).toElement().text();
        _headerGaveMarkers = true;
        emit setMarkers(markers);
    };
    // Rebuilds one entry per channel with amplitudes and frequency zeroed, so channels absent from
    // the element keep zeros. Like the montage, it depends on the channel count already being
    // known. Type text that matches no known role leaves the role as newly constructed.
    auto readStimulation = [&](const QDomElement &params) {
        _stimulationParameters.clear();
        _stimulationParameters.resize(qMax(0, _numOfChannels));
        const QDomNodeList channels = params.childNodes();
        for (int i = 0; i < _numOfChannels; ++i) {
            StimulationChannelParameters &p = _stimulationParameters[i];
            p.tAtdcs = p.tAtacs = p.tPtacs = p.tAtrns = 0;
            p.tFtacs = 0.0;
            if (i >= channels.size())
                continue;
            for (QDomElement e = channels.at(i).firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
                const QString tag = e.tagName();
                if (tag == QLatin1String("Position")) {
                    p.position = 0;
                    // A Position element both resets the position field and names the channel with
                    // its text.
                    nameChannel(i, e.text());
                } else if (tag == QLatin1String("Type")) {
                    const QString t = e.text();
                    if (t == QLatin1String("Stimulation"))
                        p.role = 2;
                    else if (t == QLatin1String("Return"))
                        p.role = 3;
                    else if (t == QLatin1String("EEG Recording"))
                        p.role = 1;
                    else if (t == QLatin1String("Not used"))
                        p.role = 0;
                } else if (tag == QLatin1String("tAtdcs")) {
                    p.tAtdcs = readI(e.text());
                } else if (tag == QLatin1String("tAtacs")) {
                    p.tAtacs = readI(e.text());
                } else if (tag == QLatin1String("tFtacs")) {
                    p.tFtacs = e.text().trimmed().toDouble();
                } else if (tag == QLatin1String("tPtacs")) {
                    p.tPtacs = readI(e.text());
                } else if (tag == QLatin1String("tAtrns")) {
                    p.tAtrns = readI(e.text());
                }
            }
        }
    };
    // Text that matches no known filter form leaves _tRNSFilter unchanged.
    auto readFilter = [&](const QString &t, bool nested) {
        const int code = tRNSFilterCode(t, nested);
        if (code >= 0)
            _tRNSFilter = code;
    };

    const QDomElement root = doc.documentElement();
    // Tags are handled in document order. The version must come before the other tags, because
    // until it is read the default 1.1 sends every tag to the flat branch.
    for (QDomElement e = root.firstChildElement(); !e.isNull() && !refused; e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        const QString t = e.text();
        if (tag == QLatin1String("ZVDFversion")) {
            _ZVDFversion = t;
            qDebug() << "\t_ZVDFversion " << t;
            continue;
        }
        if (_ZVDFversion != QLatin1String("1.3")) {
            if (tag == QLatin1String("StartDateEEG")) {
                _firstTimeStamp = _currentTimeStamp = readU64(t);
            } else if (tag == QLatin1String("TotalNumberOfChannels")) {
                setChannels(t);
            } else if (tag == QLatin1String("StartDateStimulation")) {
                _hasStimulation = true;
                _firstStimTimeStamp = readU64(t);
                qDebug() << "\t_firstStimTimeStamp" << _firstStimTimeStamp;
            } else if (tag == QLatin1String("NumberOfRecordsOfEEG")) {
                _numOfSamples = qMax(0, readI(t));
                recordsGiven = true;
            } else if (tag == QLatin1String("EEGSamplingRate")) {
                _samplingRate = readI(t);
            } else if (tag == QLatin1String("EEGMontage")) {
                readMontage(e);
            } else if (tag == QLatin1String("TriggerInformation")) {
                readMarkers(e);
            } else if (tag == QLatin1String("NumberOfChannelsOfAccelerometer")) {
                _hasAccelerometer = true;
            } else if (tag == QLatin1String("RampUpDuration")) {
                _rampUpDuration = readI(t);
            } else if (tag == QLatin1String("RampDownDuration")) {
                _rampDownDuration = readI(t);
            } else if (tag == QLatin1String("StimulationDuration")) {
                _stimulationDuration = readI(t);
            } else if (tag == QLatin1String("tRNSFilter")) {
                readFilter(t, false);
            } else if (tag == QLatin1String("Fc1tRNSFiltering")) {
                // The cut-off is stored only if a non-zero filter was read earlier. With no
                // filter, or NONE, the previous recording's cut-off stays.
                if (_tRNSFilter != 0)
                    _fc1tRNSFiltering = readI(t);
            } else if (tag == QLatin1String("Fc2tRNSFiltering")) {
                if (_tRNSFilter != 0)
                    _fc2tRNSFiltering = readI(t);
            } else if (tag == QLatin1String("StimulationParameters")) {
                readStimulation(e);
            }
        } else {
            if (tag == QLatin1String("StepDetails")) {
                for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
                    if (c.tagName() == QLatin1String("StepName")) {
                        _stepName = c.text();
                    } else if (c.tagName() == QLatin1String("StartDate_firstEEGTimestamp")) {
                        _firstTimeStamp = _currentTimeStamp = readU64(c.text());
                    } else if (c.tagName() == QLatin1String("StartDate_firstSTIMTimestamp")) {
                        _hasStimulation = true;
                        _firstStimTimeStamp = readU64(c.text());
                    }
                }
            } else if (tag == QLatin1String("EEGSettings")) {
                for (QDomElement c = e.firstChildElement(); !c.isNull() && !refused; c = c.nextSiblingElement()) {
                    if (c.tagName() == QLatin1String("TotalNumberOfChannels")) {
                        setChannels(c.text());
                    } else if (c.tagName() == QLatin1String("NumberOfRecordsOfEEG")) {
                        _numOfSamples = qMax(0, readI(c.text()));
                        recordsGiven = true;
                    } else if (c.tagName() == QLatin1String("EEGSamplingRate")) {
                        _samplingRate = readI(c.text());
                    } else if (c.tagName() == QLatin1String("EEGMontage")) {
                        readMontage(c);
                    }
                }
            } else if (tag == QLatin1String("AccelerometerData")) {
                // In 1.3 the accelerometer is on unless the text is exactly "OFF"; in the flat
                // layout the mere presence of the channel-count tag turns it on.
                _hasAccelerometer = t != QLatin1String("OFF");
            } else if (tag == QLatin1String("STIMSettings")) {
                for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
                    const QString ct = c.tagName();
                    if (ct == QLatin1String("RampUpDuration"))
                        _rampUpDuration = readI(c.text());
                    else if (ct == QLatin1String("RampDownDuration"))
                        _rampDownDuration = readI(c.text());
                    else if (ct == QLatin1String("StimulationDuration"))
                        _stimulationDuration = readI(c.text());
                    else if (ct == QLatin1String("tRNSFilter"))
                        readFilter(c.text(), true);
                    else if (ct == QLatin1String("tRNSLowFrequency")) {
                        if (_tRNSFilter != 0)
                            _fc1tRNSFiltering = readI(c.text());
                    } else if (ct == QLatin1String("tRNSHighFrequency")) {
                        if (_tRNSFilter != 0)
                            _fc2tRNSFiltering = readI(c.text());
                    } else if (ct == QLatin1String("StimulationParameters"))
                        readStimulation(c);
                }
            } else if (tag == QLatin1String("TriggerInformation")) {
                readMarkers(e);
            }
        }
    }
    if (refused)
        return fail();
    // A header with no channel count, or a count of 0, is read as eight channels.
    if (_numOfChannels == 0)
        _numOfChannels = 8;
    if (refuseBadRate(_fileName) || refuseRateNotShown(_fileName))
        return fail();

    // Counts the whole records in the bytes after the data start, so a cut trailing record is not
    // counted. The result is capped at the int maximum because _numOfSamples is an int.
    if (!recordsGiven) {
        zvdf::RecordLayout layout;
        layout.current = binaryDataStart() == zvdfheader::CurrentDataStart;
        layout.channels = _numOfChannels;
        layout.accelerometer = _hasAccelerometer;
        layout.stimulation = _hasStimulation;
        _numOfSamples = int(qMin<qint64>(layout.wholeRecords(_binaryFile.size() - binaryDataStart()),
                                          std::numeric_limits<int>::max()));
    }

    // Record number 0 matters: record size and the presence of the accelerometer field are decided
    // by the record's number.
    _binaryFile.seek(binaryDataStart());
    _binaryRecordNumber = 0;
    _latestSample = 0;
    // Records without an accelerometer field repeat the last held axes, so playback starts from
    // zero rather than from the previous file's values.
    _heldBinaryAxes[0] = _heldBinaryAxes[1] = _heldBinaryAxes[2] = 0;
    // Its records hold EEG codes, read as nanovolts: no unit of the last recording stays.
    _eegUnits.clear();
    announceWhatTheHeaderLeftOut();
    emit openingFinished(_fileName, _numOfChannels, _numOfSamples, _samplingRate, _hasAccelerometer, _isSDCardFile);
    return true;
}

// ---------------------------------------------------------------------------------------
// Records

bool FileReader::readBinaryRecords(qint64 count, int blockSize, bool isSeek)
{
    // Reads up to count records from the current file position into ChannelData, emitting them in
    // blocks of blockSize. It returns false at a short read, after flushing what was read. A seek
    // changes the marker rule and does not advance _latestSample.
    zvdf::RecordLayout layout;
    layout.current = binaryDataStart() == zvdfheader::CurrentDataStart;
    layout.channels = _numOfChannels;
    layout.accelerometer = _hasAccelerometer;
    layout.stimulation = _hasStimulation;
    const quint32 mask = easyPlaybackMask(_numOfChannels);
    const bool emitAccelerometer = _hasAccelerometer && _isAccelerometerVisible;
    // Each record advances the time stamp by one sample step, so the stamps run from the header's
    // start date in equal steps.
    const quint64 step = quint64(sampleStepMs());

    QVector<ChannelData> eeg, acc, add;
    eeg.reserve(blockSize);
    QByteArray record;
    for (qint64 n = 0; n < count; ++n) {
        // Record size depends on the record number, because only some records carry the
        // accelerometer field, so the buffer is resized for each record.
        const int size = layout.recordSize(_binaryRecordNumber);
        record.resize(size);
        // A cut final record is the end of the data, not a record of garbage.
        if (_binaryFile.read(record.data(), size) != size) {
            // The recording ends here: what was read before is shown all the same (the
            // caller tells the end once the position is reported).
            if (!eeg.isEmpty())
                emitBlocks(eeg, acc, add);
            return false;
        }
        const uchar *p = reinterpret_cast<const uchar *>(record.constData());
        // The current layout stores each axis in 2 bytes and older layouts in 3; the values are
        // held for the records that follow without the field.
        if (layout.accelerometer && zvdf::RecordLayout::hasAccelerometerField(_binaryRecordNumber)) {
            for (int k = 0; k < 3; ++k)
                _heldBinaryAxes[k] = layout.current ? zvdf::readInt16(p + 2 * k) : zvdf::readInt24(p + 3 * k);
            p += layout.accelerometerBytes();
        }
        ChannelData d;
        d.mask = mask;
        // Each EEG channel takes 3 bytes and is converted from its code to nanovolts.
        for (int c = 0; c < _numOfChannels; ++c, p += 3)
            if (c < ChannelData::MaxChannels)
                d.data[c] = zvdf::eegCodeToNanovolts(zvdf::readInt24(p));
        // Stimulation bytes are skipped without being decoded, leaving p on the marker.
        p += layout.stimulationBytes();
        // The current layout holds a 32-bit marker; older ones a single byte, so their markers
        // range from 0 to 255.
        const qint32 marker = layout.current ? zvdf::readInt32(p) : qint32(*p);
        if (emitAccelerometer) {
            ChannelData a;
            a.mask = 0x7;
            for (int k = 0; k < 3; ++k)
                a.data[k] = _heldBinaryAxes[k];
            a.timeStamp = qint64(_currentTimeStamp);
            acc.append(a);
        }
        // 254 and 255 are never reported. During a seek negative markers are reported as well, so
        // -3 is reported only when seeking.
        const bool report = isSeek ? (marker != 0 && marker != 254 && marker != 255)
                                   : (marker > 0 && marker != 254 && marker != 255);
        if (report) {
            // On the clock of the traces: the record's place in the recording.
            const double seconds = double(_binaryRecordNumber) / qMax(1, _samplingRate);
            qDebug() << "Marker found at record" << _binaryRecordNumber << marker << "second" << seconds;
            emit newMarker(marker, seconds);
        }
        d.timeStamp = qint64(_currentTimeStamp);
        eeg.append(d);
        _currentTimeStamp += step;
        ++_binaryRecordNumber;
        // Flushes each time the block reaches blockSize records; whatever remains goes out after
        // the loop.
        if (eeg.size() == blockSize)
            emitBlocks(eeg, acc, add);
        // Only records that are played, not seeked past, count toward the latest sample.
        if (!isSeek)
            ++_latestSample;
    }
    if (!eeg.isEmpty())
        emitBlocks(eeg, acc, add);
    return true;
}

// The shared millisecond reader does the timing and calls back into readBinaryRecords for the
// records themselves.
void FileReader::readMilliSecondsBinary(int numOfMilliseconds)
{
    readRecordMilliSeconds(_binaryFile, numOfMilliseconds, &FileReader::readBinaryRecords);
}

// Builds the same record layout as playback, so that its bytes per second match the records
// actually read. A rate below 1 is treated as 1, and the shared helper uses this figure and the
// data start to seek.
void FileReader::goToSecondBinary(int second, int millisecond)
{
    qDebug() << "FileReader::goToSecondBinary" << second << millisecond;
    zvdf::RecordLayout layout;
    layout.current = binaryDataStart() == zvdfheader::CurrentDataStart;
    layout.channels = _numOfChannels;
    layout.accelerometer = _hasAccelerometer;
    layout.stimulation = _hasStimulation;
    goToRecordSecond(_binaryFile, binaryDataStart(), layout.bytesPerSecond(qMax(1, _samplingRate)), second,
                     &FileReader::readBinaryRecords);
}
