/*
 * Queues the live EEG, trigger, accelerometer and additional streams under _mutex and writes them
 * in batches to the ".easy" text file and the binary record writer. startWriting resets counters
 * and queues, builds a time-stamped name and opens each enabled file. Each sample slot fills a
 * queue only while that queue's file is open, and writes a batch once the queue passes a
 * threshold. stopWriting drains what is left, then flushes and closes every file. Open and write
 * failures reach the controller through statusChanged, and write failures are reported once per
 * recording.
 */
#include "filewriter.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

const char *const FileWriter::openErrorMessage =
    "Error opening the recording file. Check that the file is not already in use and that the "
    "output directory exists.";
const char *const FileWriter::writeErrorMessage =
    "Error writing to the recording file. Check that you have enough space in the disk.";

namespace {
// Year-to-second stamp ending in an underscore, so the base name follows it directly.
const char *const TimeFormat = "yyyyMMddHHmmss_";

// Adds the extension only when it is missing, so "run" becomes "run.easy" and "run.easy" stays as
// it is.
QString withExtension(const QString &name, const QString &extension)
{
    return name.endsWith(extension) ? name : name + extension;
}
} // namespace

// Any status other than OpenError or WriteError, NoError included, gives an empty string.
QString FileWriter::messageForStatus(int status)
{
    switch (status) {
    case OpenError:
        return QString::fromLatin1(openErrorMessage);
    case WriteError:
        return QString::fromLatin1(writeErrorMessage);
    default:
        return QString();
    }
}

FileWriter::FileWriter(bool startNow, QString name, QString directory)
    : QObject(nullptr)
{
    // Registering the enum lets statusChanged carry it through queued connections.
    qRegisterMetaType<FileWriter::FileWriterStatus>("FileWriter::FileWriterStatus");
    _baseFileName = plainFileName(name);
    _outputDirectory = directory;
    // The directory is joined exactly as given, with no slash added, and all four files start with
    // this same name until a recording renames them.
    const QString initialName = directory + _baseFileName;
    _easyFile.setFileName(initialName);
    _stimFile.setFileName(initialName);
    _binaryFile.setFileName(initialName);
    _impedanceFile.setFileName(initialName);
    if (startNow)
        startWriting();
    // _status is set after startWriting, so an open failure during construction leaves getStatus
    // at NoError and only the statusChanged already emitted reports it.
    _status = NoError;
    // The stimulation file has no name until startWritingStimData gives it one.
    _stimFile.setFileName(QString());
}

FileWriter::~FileWriter()
{
    // Whatever is still queued is written before the files close.
    if (_easyFile.isOpen() || _binaryFile.isOpen() || _stimFile.isOpen() || _impedanceFile.isOpen())
        stopWriting();
}

// ---------------------------------------------------------------------------------------
// Options

void FileWriter::setNumberOfChannels(int channels)
{
    // Lines and records hold 8, 20 or 32 channels; anything else cannot be read back.
    if (channels != 8 && channels != 20 && channels != 32) {
        // A refused count keeps the previous value, which starts at 8.
        qWarning() << "FileWriter::setNumberOfChannels refused" << channels;
        return;
    }
    _numberOfChannels = channels;
}

bool FileWriter::setOutputDirectory(QString path)
{
    // Only the text file is renamed here; the other names are built when a recording starts.
    _outputDirectory = QDir(path).absolutePath();
    ensureDirectorySlash();
    _easyFile.setFileName(_outputDirectory + _baseFileName);
    return true;
}

// Turns backslashes into slashes, keeps what follows the last slash, and drops control characters
// and colons. For example, "C:\data\..\run:1" becomes "C:/data/../run:1", then "run:1", then
// "run1".
QString FileWriter::plainFileName(const QString &name)
{
    QString plain = name;
    plain.replace(QLatin1Char('\\'), QLatin1Char('/'));
    plain = plain.mid(plain.lastIndexOf(QLatin1Char('/')) + 1);
    QString cleaned;
    cleaned.reserve(plain.size());
    for (const QChar c : plain) {
        if (c.unicode() >= 0x20 && c != QLatin1Char(':'))
            cleaned.append(c);
    }
    // "." and ".." would name a folder, so they give an empty name.
    if (cleaned == QLatin1String(".") || cleaned == QLatin1String(".."))
        return QString();
    return cleaned;
}

bool FileWriter::setBaseFileName(QString name)
{
    // Only the text file is checked, so a binary-only recording still allows renaming.
    if (_easyFile.isOpen())
        return false;
    const QString plain = plainFileName(name);
    // An empty input clears the base name, but a non-empty one that cleans to nothing, such as
    // "data/", is refused and the old name is kept.
    if (plain.isEmpty() && !name.isEmpty()) {
        qWarning() << "FileWriter::setBaseFileName refused" << name;
        return false;
    }
    _baseFileName = plain;
    _easyFile.setFileName(_outputDirectory + plain);
    return true;
}

int FileWriter::getNumberOfEEGSamples() const
{
    qDebug() << "FileWriter::getNumberOfEEGSamples()" << _numberOfEEGSamples;
    return _numberOfEEGSamples;
}

QString FileWriter::getEasyFileShortName() const
{
    return QFileInfo(_easyFile.fileName()).fileName();
}

void FileWriter::setStimulating(bool isStimulating)
{
    qDebug() << "FileWriter::setStimulating" << (isStimulating ? "true" : "false");
    _isStimulating = isStimulating;
}

// The slots append to the queues from queued signals, so each count is read under the lock.
int FileWriter::queuedEasySamples()
{
    QMutexLocker lock(&_mutex);
    return _easyQueue.size();
}

int FileWriter::queuedBinarySamples()
{
    QMutexLocker lock(&_mutex);
    return _binaryQueue.size();
}

int FileWriter::queuedStimBinarySamples()
{
    QMutexLocker lock(&_mutex);
    return _stimBinaryQueue.size();
}

int FileWriter::queuedStimSamples()
{
    QMutexLocker lock(&_mutex);
    return _stimQueue.size();
}

void FileWriter::ensureDirectorySlash()
{
    if (!_outputDirectory.endsWith(QLatin1Char('/')))
        _outputDirectory += QLatin1Char('/');
}

// Only non-zero statuses emit, so the return to NoError after a successful open is silent.
void FileWriter::setStatus(FileWriterStatus status)
{
    _status = status;
    if (status != NoError)
        emit statusChanged(status);
}

// _writeErrorReported is cleared when a file opens, so each recording emits at most one
// WriteError.
void FileWriter::reportWriteError(const QString &what)
{
    if (_writeErrorReported)
        return;
    qWarning() << "FileWriter: write failed:" << what;
    _writeErrorReported = true;
    setStatus(WriteError);
}

// ---------------------------------------------------------------------------------------
// Recording control

bool FileWriter::startWriting()
{
    // A running recording, text or binary only, is never restarted over its own files.
    if (_easyFile.isOpen() || _binaryFile.isOpen())
        return true;

    // A countdown of 1 makes the first binary record carry the accelerometer axes; after that,
    // every fifth record does.
    _firstEEGTimeStamp = 0;
    _lastEEGTimeStamp = 0;
    _firstAccelerometerTimeStamp = 0;
    _numberOfEEGSamples = 0;
    _fillerSamples = 0;
    _binaryAccelerometerCountdown = 1;
    _binaryEEGStarted = false;
    {
        // The stimulation queues are left alone here; startWritingStimData and stopWriting clear
        // them.
        QMutexLocker lock(&_mutex);
        _easyQueue.clear();
        _easyTriggers.clear();
        _accelerometerEasyQueue.clear();
        _additionalQueue.clear();
        _binaryTriggers.clear();
        _binaryQueue.clear();
        _accelerometerBinaryQueue.clear();
    }
    // Fresh line and accelerometer state keeps held values from the last recording out of the new
    // one.
    _easyLineState = EasyLineState();
    _heldBinaryAccelerometerSample = ChannelData();
    _writeErrorReported = false;
    _easyOpened = false;
    _binaryOpened = false;

    // Name: folder, start time, "PostEEG_", "PreEEG_", base name.
    ensureDirectorySlash();
    // The start time comes from the settable clock, so tests can fix the names.
    _startDateTime = _now();
    const QString stamp = _startDateTime.toString(QLatin1String(TimeFormat));
    QString prefixes;
    if (_isPostEEG)
        prefixes += QLatin1String("PostEEG_");
    if (_isPreEEG)
        prefixes += QLatin1String("PreEEG_");
    // With both flags set the name reads folder, stamp, "PostEEG_PreEEG_", base. _recordingName
    // keeps only the stamp and the base.
    const QString name = _outputDirectory + stamp + prefixes + _baseFileName;
    _recordingName = stamp + _baseFileName;
    _easyFile.setFileName(withExtension(name, QStringLiteral(".easy")));

    // The impedance file needs both flags. If it fails to open, a warning is logged but the status
    // is not touched.
    if (_isRecordingImpedances && _isStimulating) {
        _impedanceFile.setFileName(name + QStringLiteral("impedances.txt"));
        if (!_impedanceFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            qWarning() << "FileWriter::startWriting cannot open the impedance file"
                       << _impedanceFile.fileName();
    }

    if (_isRecordingEASY) {
        qDebug() << "FileWriter::startWriting _isRecordingEASY" << true << _easyFile.fileName();
        // Truncate empties an existing file of the same name. Returning here skips the binary
        // file, which keeps its earlier name.
        if (!_easyFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            qWarning() << "Error opening file" << _easyFile.fileName() << _easyFile.errorString();
            setStatus(OpenError);
            return false;
        }
        _easyOpened = true;
        // Set directly, so an earlier error status is cleared without a signal.
        _status = NoError;
    }

    // The binary name is updated even when ZVDF is off, so getBinaryFileName follows the current
    // recording.
    _binaryFile.setFileName(withExtension(name, QStringLiteral(".zvdf")));
    if (_isRecordingZVDF) {
        // Seeking to BinaryDataStart leaves the first 10240 bytes for the header; the records
        // begin there.
        if (!_binaryFile.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || !_binaryFile.seek(BinaryDataStart)) {
            qWarning() << "Error opening binary file" << _binaryFile.fileName()
                       << _binaryFile.errorString();
            // Closing drops the half-opened file; a text file opened above stays open.
            _binaryFile.close();
            setStatus(OpenError);
            return false;
        }
        _binaryOpened = true;
        _status = NoError;
        qDebug() << "ZVDF open correctly";
    }
    return true;
}

// An open stimulation file is kept as it is and counts as success.
bool FileWriter::startWritingStimData()
{
    if (_stimFile.isOpen())
        return true;

    {
        QMutexLocker lock(&_mutex);
        _stimQueue.clear();
        _stimBinaryQueue.clear();
    }
    _firstStimTimeStamp = 0;
    qDebug() << "_firstStimTimeStamp" << 0;
    _binaryStimStarted = false;
    _stimHeadWritten = false;
    _numberOfStimSamples = 0;
    _stimOpened = false;

    ensureDirectorySlash();
    // The stamp is taken again, so it can differ from the EEG files' stamp; no PreEEG or PostEEG
    // prefix is used.
    const QString stamp = _now().toString(QLatin1String(TimeFormat));
    _stimFile.setFileName(_outputDirectory + stamp + _baseFileName + QStringLiteral(".stim"));

    // With STIM recording off, the name is set, no file opens and the result is still true.
    if (_isRecordingSTIM) {
        if (!_stimFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            qWarning() << "Error opening file" << _stimFile.fileName() << _stimFile.errorString();
            setStatus(OpenError);
            return false;
        }
        _stimOpened = true;
        _writeErrorReported = false;
        _status = NoError;
    }
    qDebug() << "FileWriter::startWritingStimData" << _stimFile.fileName();
    return true;
}

void FileWriter::stopWriting()
{
    // The lock is held for the whole drain, so no slot can append while the files close.
    QMutexLocker lock(&_mutex);

    // The queue sizes are read first, and every queued text line is written.
    const int dataToWrite = _easyQueue.size();
    const int binaryToWrite = _binaryQueue.size();
    qDebug() << "FileWriter::stopWriting dataToWrite" << dataToWrite;
    qDebug() << "FileWriter::stopWriting EEGbinaryDataToWrite" << binaryToWrite;
    qDebug() << "FileWriter::stopWriting StimbinaryDataToWrite" << _stimBinaryQueue.size();
    qDebug() << "FileWriter::stopWriting stimDataToWrite" << _stimQueue.size();

    writeEasyLines(dataToWrite);

    if (_stimFile.isOpen()) {
        qDebug() << "FileWriter::stopWriting stimDataToWrite" << _stimQueue.size();
        writeStimLines(_stimQueue.size());
        if (!_stimFile.flush())
            reportWriteError(_stimFile.fileName());
        _stimFile.close();
    } else {
        qDebug() << "\tWe were not recording STIM info";
    }

    if (_binaryFile.isOpen()) {
        // While stimulating, the stop flag makes the writer go through every queued EEG sample.
        // The stimulation writer returns at once when nothing is queued, and so does the plain
        // writer.
        if (_isStimulating)
            _writeBinaryStimData(binaryToWrite, true);
        else if (binaryToWrite > 0)
            _writeBinaryData(binaryToWrite);
    }

    _binaryEEGStarted = false;
    _binaryStimStarted = false;
    _stimHeadWritten = false;
    // Stimulation samples left without an EEG partner cannot join a later recording.
    _stimQueue.clear();
    _stimBinaryQueue.clear();

    // The first EEG timestamp survives when a file was open, so getFileName after the stop still
    // names that recording's file.
    if (!_easyFile.isOpen() && !_binaryFile.isOpen()) {
        qDebug() << "\tWe were not recording EEG";
        _firstEEGTimeStamp = 0;
    }
    if (_easyFile.isOpen()) {
        if (!_easyFile.flush())
            reportWriteError(_easyFile.fileName());
        _easyFile.close();
    }
    if (_binaryFile.isOpen()) {
        if (!_binaryFile.flush())
            reportWriteError(_binaryFile.fileName());
        _binaryFile.close();
    }

    // Impedance lines go out only at the stop; lines kept while no file was open are discarded.
    if (_impedanceFile.isOpen()) {
        writeImpedanceLines();
        _impedanceFile.close();
    }
    _impedanceLines.clear();
}

// The order of preference is text file, then binary, then stimulation. Each needs its first
// timestamp, meaning a sample actually reached its queue. Otherwise a new ".info" name is stamped
// with the current time.
QString FileWriter::getFileName()
{
    qDebug() << "FileWriter::getFileName _isRecordingEASY" << _isRecordingEASY << "_isRecordingZVDF"
             << _isRecordingZVDF << "_isRecordingSTIM" << _isRecordingSTIM << "_firstEEGTimeStamp"
             << _firstEEGTimeStamp << "_firstStimTimeStamp" << _firstStimTimeStamp;
    qDebug() << "\t isWriting()" << isWriting() << "isWritingStimData()" << isWritingStimData()
             << "isWritingBinaryData()" << isWritingBinaryData();

    // The name of a file this recording really opened: a flag switched on after the
    // start must not name a file that does not exist.
    if (_easyOpened && _firstEEGTimeStamp != 0)
        return _easyFile.fileName();
    if (_binaryOpened && _firstEEGTimeStamp != 0)
        return _binaryFile.fileName();
    if (_stimOpened && _firstStimTimeStamp != 0)
        return _stimFile.fileName();
    ensureDirectorySlash();
    return _outputDirectory + _now().toString(QLatin1String(TimeFormat))
           + _baseFileName + QStringLiteral(".info");
}

// ---------------------------------------------------------------------------------------
// Slots

void FileWriter::onNewData(ChannelData data)
{
    QMutexLocker lock(&_mutex);

    if (_lastEEGTimeStamp != 0) {
        // Unsigned subtraction makes a timestamp that goes backwards wrap to a huge value. So 1000
        // followed by 1003 logs a step of 3, and 1000 followed by 999 logs as well.
        const quint64 step = quint64(data.timeStamp) - quint64(_lastEEGTimeStamp);
        if (step > 2)
            qDebug() << "Error" << data.timeStamp << _lastEEGTimeStamp;
    }
    _lastEEGTimeStamp = data.timeStamp;

    const bool easyOpen = _easyFile.isOpen();
    const bool binaryOpen = _binaryFile.isOpen();
    // A sample is counted when either EEG file is open, even if that file's flag is off.
    if (easyOpen || binaryOpen)
        ++_numberOfEEGSamples;

    // A queue fills only while its own file is open: a flag switched on in the middle of
    // a recording must not collect samples that nothing writes.
    if (_isRecordingEASY && easyOpen) {
        // Whichever queue takes the first sample sets both the first timestamp and the last one.
        if (_firstEEGTimeStamp == 0) {
            _firstEEGTimeStamp = data.timeStamp;
            _lastEEGTimeStamp = data.timeStamp;
            qDebug() << "_firstEEGTimeStamp" << _firstEEGTimeStamp;
        }
        _easyQueue.append(data);
        // At 5000 queued samples, the 250 oldest are written, so a backlog stays queued until
        // stopWriting.
        if (_easyQueue.size() > 4999)
            writeEasyLines(250);
    }
    if (_isRecordingZVDF && binaryOpen) {
        if (_firstEEGTimeStamp == 0) {
            _firstEEGTimeStamp = data.timeStamp;
            _lastEEGTimeStamp = data.timeStamp;
            qDebug() << "_firstEEGTimeStamp" << _firstEEGTimeStamp;
        }
        _binaryQueue.append(data);
        // At 500 queued samples, 250 records are written. In stimulation mode a record does not
        // always consume an EEG sample.
        if (_binaryQueue.size() > 499) {
            if (_isStimulating)
                _writeBinaryStimData(250, false);
            else
                _writeBinaryData(250);
        }
    }
}

void FileWriter::insertTrigger(QList<Trigger> &list, const Trigger &trigger)
{
    // Ascending timestamps; equal timestamps by descending code; an equal trigger goes
    // after the one already there.
    for (int i = 0; i < list.size(); ++i) {
        const Trigger &t = list.at(i);
        // For example, with codes 5 and 3 at time 10, code 4 at time 10 goes between them. A
        // second code 4 goes after the first 4, because 4 < 4 fails.
        if (t.timeStamp > trigger.timeStamp
            || (t.timeStamp == trigger.timeStamp && t.code < trigger.code)) {
            list.insert(i, trigger);
            return;
        }
    }
    list.append(trigger);
}

void FileWriter::onNewTrigger(Trigger trigger)
{
    QMutexLocker lock(&_mutex);
    // Triggers are ignored until an EEG sample has been queued.
    if (_easyQueue.isEmpty() && _binaryQueue.isEmpty())
        return;
    // A trigger without a time would stay at the head of the list and hold back every
    // later one.
    if (trigger.timeStamp <= 0) {
        qDebug() << "FileWriter::onNewTrigger dropped a trigger without a time" << trigger.code;
        return;
    }
    // Each open file gets its own copy in its own ordered list.
    if (_isRecordingEASY && _easyFile.isOpen())
        insertTrigger(_easyTriggers, trigger);
    if (_isRecordingZVDF && _binaryFile.isOpen())
        insertTrigger(_binaryTriggers, trigger);
}

void FileWriter::onNewAccelerometerData(ChannelData data)
{
    QMutexLocker lock(&_mutex);
    // Needs the flag, a queued EEG sample and a positive time. The first timestamp is set by
    // whichever queue takes the sample.
    if (!_isRecordingAccelerometer)
        return;
    if (_easyQueue.isEmpty() && _binaryQueue.isEmpty())
        return;
    if (data.timeStamp <= 0)
        return;
    if (_isRecordingEASY && _easyFile.isOpen()) {
        if (_firstAccelerometerTimeStamp == 0)
            _firstAccelerometerTimeStamp = data.timeStamp;
        _accelerometerEasyQueue.append(data);
    }
    if (_isRecordingZVDF && _binaryFile.isOpen()) {
        if (_firstAccelerometerTimeStamp == 0)
            _firstAccelerometerTimeStamp = data.timeStamp;
        _accelerometerBinaryQueue.append(data);
    }
}

void FileWriter::onNewAdditionalData(ChannelData data)
{
    QMutexLocker lock(&_mutex);
    // Additional data goes only to the text file, and only after its first EEG sample.
    if (!_easyFile.isOpen() || !_isRecordingAdditional || _easyQueue.isEmpty())
        return;
    if (data.timeStamp <= 0)
        return;
    _additionalQueue.append(data);
}

// ---------------------------------------------------------------------------------------
// ".easy" lines

void FileWriter::writeEasyLines(int count)
{
    count = qMin(count, _easyQueue.size());
    if (count <= 0)
        return;
    // The settings are copied for each batch, so a change takes effect at the next batch.
    _easyLineState.numberOfChannels = _numberOfChannels;
    _easyLineState.recordingAccelerometer = _isRecordingAccelerometer;
    _easyLineState.recordingAdditional = _isRecordingAdditional;
    _easyLineState.fillerSamples = _fillerSamples;

    QByteArray batch;
    // Reserve estimate: 250 lines with 8 channels take 250 × (8 × 9 + 40) = 28000 bytes.
    batch.reserve(count * (_numberOfChannels * 9 + 40));
    for (int i = 0; i < count; ++i)
        batch += takeEasyLine(_easyQueue, _easyTriggers, _accelerometerEasyQueue, _additionalQueue,
                              _easyLineState);
    // Filler samples counted while building the lines are read back into _fillerSamples.
    _fillerSamples = _easyLineState.fillerSamples;

    // With the file closed, the lines built are lost and a write error is reported.
    if (!_easyFile.isOpen()) {
        reportWriteError(_easyFile.fileName());
        return;
    }
    // A short write or a failed flush counts as a write error.
    if (_easyFile.write(batch) != batch.size() || !_easyFile.flush())
        reportWriteError(_easyFile.fileName());
}
