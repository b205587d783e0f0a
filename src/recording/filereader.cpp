/*
 * Opens one recording at a time and plays it back. startOpening resets what the last recording
 * left, closes its files, and picks the path by file extension: ZVDF, SD card, session information
 * or text. It sets the flags _isBinaryFile and _isSDCardFile, which every later read and seek uses
 * to pick its reader. The playback loop is a timer: each tick reads a fixed span of the recording
 * and reads twice as much when the clock shows it has fallen behind. ZVDF and SD-card files share
 * one playback routine and one seek routine, which take the format's record reader as a
 * member-function pointer.
 */
#include "filereader.h"

#include "easyindex.h"
#include "easylinereader.h"
#include "samplingrate.h"
#include "sessioninfo.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTime>
#include <QTimer>

#include <limits>

namespace {

// Milliseconds of recording that one tick of the playback loop reads; the tick count times this
// amount is the position the loop compares with its clock.
const int readLoopAmount = 100;

} // namespace

FileReader::FileReader(QObject *parent) : QObject(parent)
{
    // By default the playback clock counts milliseconds since this reader was built; tests can
    // replace it.
    _monotonic.start();
    _playbackClock = [this]() { return _monotonic.elapsed(); };
}

FileReader::~FileReader()
{
    if (_readTimer) {
        _readTimer->stop();
        delete _readTimer;
        _readTimer = nullptr;
    }
    closeTextFile();
    _infoFile.close();
    _stimFile.close();
    _sdCardFile.close();
    _binaryFile.close();
    qDebug() << "~FileReader finished";
}

void FileReader::setPlaybackClock(std::function<qint64()> clock)
{
    // An empty function brings back the default monotonic clock instead of leaving the loop
    // without a clock.
    if (clock)
        _playbackClock = std::move(clock);
    else
        _playbackClock = [this]() { return _monotonic.elapsed(); };
}

void FileReader::closeTextFile()
{
    // The line reader reads over _textFile, so it is deleted before that file is closed.
    delete _textStream;
    _textStream = nullptr;
    _textFile.close();
}

void FileReader::stopReading()
{
    closeTextFile();
}

bool FileReader::isAnyRecordingFileOpen() const
{
    // Which file counts as the recording's depends on the format flags from the last opening; the
    // text file is checked when neither flag is set.
    if (_isBinaryFile)
        return _binaryFile.isOpen();
    if (_isSDCardFile)
        return _sdCardFile.isOpen();
    return _textFile.isOpen();
}

int FileReader::sampleStepMs() const
{
    return easySampleStepMs(_samplingRate);
}

void FileReader::emitOpeningFailed()
{
    // A sampling rate of 0 in openingFinished is what tells the receiver that the opening failed.
    emit openingFinished(_fileName, _numOfChannels, _numOfSamples, 0, _hasAccelerometer, _isSDCardFile);
}

void FileReader::announceDefaults()
{
    emit setMarkers(QVector<QString>(9));
    emit EEGUnits(QString());
}

void FileReader::announceWhatTheHeaderLeftOut()
{
    // Only what the header left out is announced: channels named through nameChannel keep their
    // labels, and the markers or unit it gave are not replaced.
    nameUnnamedChannels();
    if (!_headerGaveMarkers)
        emit setMarkers(QVector<QString>(9));
    if (!_headerGaveUnits)
        emit EEGUnits(QString());
}

void FileReader::nameChannel(int channel, const QString &label)
{
    // Channels outside 0 to MaxChannels-1 are ignored. Naming channel 3 sets bit 3 (value 8) of
    // _namedChannels.
    if (channel < 0 || channel >= ChannelData::MaxChannels)
        return;
    emit updateElectrodeLabel(channel, label);
    _namedChannels |= 1u << channel;
}

void FileReader::nameUnnamedChannels()
{
    for (int i = 0; i < _numOfChannels && i < ChannelData::MaxChannels; ++i) {
        // Channel index i gets the label "Ch" followed by i+1, so channel 0 becomes "Ch1".
        if (!(_namedChannels & (1u << i)))
            emit updateElectrodeLabel(i, QStringLiteral("Ch") + QString::number(i + 1));
    }
}

bool FileReader::refuseBadRate(const QString &name)
{
    // Returns true when the rate is refused (zero or negative); the reason has then gone out as a
    // message.
    if (_samplingRate > 0)
        return false;
    qDebug() << "FileReader: sampling rate" << _samplingRate << "is not valid for" << name;
    emit newMessage(5, QStringLiteral("Cannot open file %1: its sampling rate (%2 samples per second) is not valid.")
                           .arg(QFileInfo(name).fileName())
                           .arg(_samplingRate));
    return true;
}

bool FileReader::refuseRateNotShown(const QString &name)
{
    // Same convention: true means refused, after a message that lists the rates the window shows.
    if (samplingrate::isShown(_samplingRate))
        return false;
    qDebug() << "FileReader: sampling rate" << _samplingRate << "is not shown, for" << name;
    emit newMessage(5, QStringLiteral("Cannot open file %1: its sampling rate is %2 samples per second, and the "
                                      "window shows recordings of %3 only.")
                           .arg(QFileInfo(name).fileName(), QString::number(_samplingRate),
                                samplingrate::shownText()));
    return true;
}

void FileReader::repeatOpeningNote()
{
    if (!_openingNote.isEmpty())
        emit newMessage(5, _openingNote);
}

bool FileReader::startOpening(QString fileName, bool openSDFile, bool openEasyFile)
{
    // Returns false, without a message, for an extension it does not know. From a ".info" file
    // whose SD recording exists it returns false after openSDFileorEasyFile, until it is called
    // again with a choice.
    qDebug() << "FileReader::startOpening" << fileName;
    // Everything that a header or session file may set is reset first, so nothing of the previous
    // recording passes for this one's.
    _fileName = fileName;
    _isReading = false;
    _openingNote.clear();
    _infoGivesRate = false;
    _infoUnreadable = false;
    _namedChannels = 0;
    _headerGaveMarkers = false;
    _headerGaveUnits = false;
    // A new opening replaces the previous recording: none of its files stays open.
    closeTextFile();
    _textFile.setFileName(fileName);

    if (fileName.endsWith(QLatin1String(".zvdf"))) {
        _sdCardFile.close();
        return openBinaryFile();
    }
    if (fileName.endsWith(QLatin1String(".sdeeg"))) {
        _binaryFile.close();
        _sdCardFileName = fileName;
        _isSDCardFile = true;
        _isBinaryFile = false;
        // An SD-card recording carries no header here: its rate, channel count and accelerometer
        // are fixed at 500 per second, 8 channels and present.
        _samplingRate = 500;
        _hasAccelerometer = true;
        _numOfChannels = 8;
        _firstTimeStamp = 0;
        _eegUnits.clear();
        // Nothing names its channels or markers: nothing of the last recording may pass
        // for its own.
        announceDefaults();
        return openSDCardFile();
    }
    if (fileName.endsWith(QLatin1String(".info"))) {
        _binaryFile.close();
        _sdCardFile.close();
        if (isSDFileInInfoFile()) {
            qDebug() << "There is SD info available";
            _sdCardFile.setFileName(_sdCardFileName);
            if (QFileInfo::exists(_sdCardFileName)) {
                // Neither choice is made yet: the user is asked, and the opening stops here.
                if (!openSDFile && !openEasyFile) {
                    emit openSDFileorEasyFile();
                    return false;
                }
                processInfoFile();
                if (!infoFactsAcceptable()) {
                    emitOpeningFailed();
                    return false;
                }
                // With openEasyFile the SD branch falls through to openASCIIFile below.
                if (openSDFile) {
                    _isBinaryFile = false;
                    return openSDCardFile();
                }
            } else {
                qDebug() << "File does not exist." << _sdCardFileName;
                emit newMessage(5, QStringLiteral("There is an SD file related to this session but it cannot be found:\n'")
                                       + _sdCardFileName + QStringLiteral("'."));
                // The SD file is missing, so the user is told and the text recording of the
                // session is opened instead.
                processInfoFile();
                if (!infoFactsAcceptable()) {
                    emitOpeningFailed();
                    return false;
                }
            }
        } else {
            qDebug() << "There is no SD info available, we open the .easy file.";
            processInfoFile();
            if (!infoFactsAcceptable()) {
                emitOpeningFailed();
                return false;
            }
        }
    } else if (fileName.endsWith(QLatin1String(".easy")) || fileName.endsWith(QLatin1String(".txt"))) {
        _binaryFile.close();
        _sdCardFile.close();
        // A text recording starts from 0 channels and 500 per second before it is read;
        // accelerometer and stimulation are cleared.
        _isBinaryFile = false;
        _hasAccelerometer = false;
        _hasStimulation = false;
        _isSDCardFile = false;
        _numOfChannels = 0;
        _samplingRate = 500;
        // Its channel values are in the unit its session information beside it states
        // (a microvolt copy says so), nanovolts without one.
        _eegUnits = sessioninfo::eegUnitsOf(baseName(fileName) + QStringLiteral(".info"));
        // Nothing of the last recording may pass for this one's: no marker texts, and
        // the window's unit is that of a recording whose session information states none
        // (only a session opened through its ".info" offers the microvolt copy).
        announceDefaults();
    } else {
        return false;
    }
    return openASCIIFile();
}

bool FileReader::infoFactsAcceptable()
{
    // Returns false only after a message has gone out. The caller then reports the failure with
    // emitOpeningFailed.
    const QString name = QFileInfo(_fileName).fileName();
    // Session information that says nothing leaves the channel count to the recording.
    if (_infoUnreadable && _numOfChannels == 0)
        return true;
    // The channel count must lie in 1 to MaxChannels; for example 0 from a readable session file
    // is refused.
    if (_numOfChannels < 1 || _numOfChannels > ChannelData::MaxChannels) {
        qDebug() << "FileReader: channel count" << _numOfChannels << "refused for" << _fileName;
        emit newMessage(5, QStringLiteral("Cannot open file %1: its session information gives %2 channels.")
                               .arg(name)
                               .arg(_numOfChannels));
        return false;
    }
    return !refuseBadRate(_fileName);
}

void FileReader::setReadAhead(int milliseconds)
{
    // The chain's delays are well under a second; a second at the most keeps the
    // position's whole second that of the window's end.
    _readAheadMs = qBound(0, milliseconds, 999);
}

int FileReader::readAheadSamples() const
{
    // Rounds up: 100 ms at 500 per second gives 50 samples, and 3 ms at 250 per second gives (750
    // + 999) / 1000 = 1. A negative rate counts as 0.
    return int((qint64(_readAheadMs) * qMax(0, _samplingRate) + 999) / 1000);
}

void FileReader::setDisplayedTime(int time)
{
    qDebug() << "FileReader::setDisplayedTime" << time;
    // A window of no time, or of more than a day, is not a window a seek can read.
    _displayedTime = qBound(0, time, 24 * 3600);
}

void FileReader::onExportToEDF(QString input, QString output)
{
    // The opening's note goes out again with each export, because the EDF file inherits what the
    // opening guessed.
    repeatOpeningNote();
    emit exportToEDF(input, output, _firstTimeStamp, _hasAccelerometer, _hasAdditionalChannel);
}

// ---------------------------------------------------------------------------------------
// Playback loop

void FileReader::startReadingLoop()
{
    // Nothing starts without an open recording file.
    if (!isAnyRecordingFileOpen())
        return;
    if (_readTimer) {
        // Already running: a second start must not leave a second timer behind.
        qDebug() << "FileReader::startReadingLoop ignored: the loop is running";
        _isReading = true;
        return;
    }
    _readTimer = new QTimer(this);
    // A precise timer keeps the ticks near their interval, because the lag check below measures
    // against the clock and not against the tick count alone.
    _readTimer->setTimerType(Qt::PreciseTimer);
    _readLoopStartTime = _playbackClock();
    connect(_readTimer, &QTimer::timeout, this, &FileReader::readLoop);
    _readTimer->start(_readLoopInterval);
    _isReading = true;
    // Ticks count from the start time just taken, so the lag starts at zero.
    _readLoopTicks = 0;
}

void FileReader::stopReadingLoop()
{
    // Cleared first, so a tick that is still queued stops at its _isReading check.
    _isReading = false;
    if (_readTimer) {
        disconnect(_readTimer, &QTimer::timeout, this, &FileReader::readLoop);
        _readTimer->stop();
        delete _readTimer;
        _readTimer = nullptr;
    }
}

void FileReader::readLoop()
{
    ++_readLoopTicks;
    // Lag is the clock's time since the start minus the ticks times 100 ms. For example, at tick
    // 10 with the clock at 1150, the lag is 150. That is more than 100, so this tick reads 200 ms
    // and counts as two ticks.
    const qint64 lag = _playbackClock() - _readLoopStartTime - qint64(_readLoopTicks) * readLoopAmount;
    int amount = readLoopAmount;
    if (lag > readLoopAmount) {
        qDebug() << "\t--------------------------------------------------------------->We must read twice";
        ++_readLoopTicks;
        amount = 2 * readLoopAmount;
    }
    // Checked after the tick has been counted, so a loop whose reading was turned off removes its
    // own timer.
    if (!_isReading) {
        stopReadingLoop();
        return;
    }
    if (_isBinaryFile)
        readMilliSecondsBinary(amount);
    else if (_isSDCardFile)
        readMilliSecondsSDCard(amount);
    else
        readMilliSeconds(amount);
}

void FileReader::emitBlocks(QVector<ChannelData> &eeg, QVector<ChannelData> &accelerometer,
                            QVector<ChannelData> &additional)
{
    // EEG always goes out. The accelerometer goes out only when the recording has one and it is
    // visible, and the additional channel only for text recordings. The vectors are cleared so the
    // caller can fill them again.
    emit newMultipleEEGData(eeg);
    if (_hasAccelerometer && _isAccelerometerVisible)
        emit newMultipleAccelerometerData(accelerometer);
    if (_hasAdditionalChannel && _isAdditionalVisible && !_isBinaryFile && !_isSDCardFile)
        emit newMultipleAdditionalData(additional);
    eeg.clear();
    accelerometer.clear();
    additional.clear();
}

// ---------------------------------------------------------------------------------------
// Seek entry and visibility switches

void FileReader::goToSecond(int second, int millisecond)
{
    // Sample positions are ints: keep the second where second x rate still fits.
    const int maxSecond = std::numeric_limits<int>::max() / qMax(1, _samplingRate) - 1;
    // At 500 per second the highest second is 2147483647 / 500 - 1 = 4294966.
    second = qBound(0, second, maxSecond);
    // The second the position is at now; only the text seek uses it.
    const int currentSecond = _samplingRate > 0 ? _latestSample / _samplingRate : 0;
    qDebug() << "FileReader::goToSecond" << second << millisecond << "from" << currentSecond
             << "\t_isAccelerometerVisible" << (_isAccelerometerVisible ? "true" : "false");
    if (_isBinaryFile) {
        goToSecondBinary(second, millisecond);
        return;
    }
    if (_isSDCardFile) {
        goToSecondSDCard(second, millisecond);
        return;
    }
    if (!_textFile.isOpen())
        return;
    goToSecondText(second, currentSecond);
}

// ---------------------------------------------------------------------------------------
// Record files (ZVDF and SD card): fixed-size records, one per sample

void FileReader::readRecordMilliSeconds(const QFile &file, int numOfMilliseconds, RecordReader read)
{
    if (!file.isOpen())
        return;
    // A step of 2 ms turns 100 ms into 50 records. When n is 0 or less nothing is read, and that
    // does not count as the end.
    const int n = numOfMilliseconds / sampleStepMs();
    const bool more = n <= 0 || (this->*read)(n, 50, false);
    emit latestSampleRead(_latestSample);
    // At the recording's end the position stands at its last record before playback
    // is told to stop.
    if (!more)
        emit eofReached();
}

// Reads the displayed window that ends at `second` (or the first window, for a second
// inside it), so that the screen shows the seconds before the requested one.
void FileReader::goToRecordSecond(QFile &file, qint64 dataStart, qint64 bytesPerSecond, int second, RecordReader read)
{
    if (!file.isOpen() || _samplingRate <= 0)
        return;
    QElapsedTimer timer;
    timer.start();
    // The window is start to end: a request for second 3 with 5 seconds shown gives end 5 and
    // start 0, and second 20 gives start 20 - 5 - 1 = 14 and end 20.
    second = qBound(0, second, std::numeric_limits<int>::max() / _samplingRate - 1);
    const int end = qMax(second, _displayedTime);
    const int start = qMax(0, end - _displayedTime - 1);
    qDebug() << "FileReader::goToSecond" << second << "fromMilliSecond" << start * qint64(1000) << "toMilliSecond"
             << end * qint64(1000);
    // The read ends past the window by the display chain's delay (see goToSecondText).
    const qint64 count = qint64(end - start) * _samplingRate + readAheadSamples();
    // The position is set to where the read will end before it starts; the end of the recording
    // can lower it below.
    _latestSample = int(qint64(start) * _samplingRate + count);
    qDebug() << "currentSample" << _latestSample;
    _currentTimeStamp = _firstTimeStamp + quint64(start) * 1000u;
    // Each second takes bytesPerSecond bytes from dataStart, so the window's first record is found
    // by offset, without reading what comes before it.
    file.seek(dataStart + qint64(start) * bytesPerSecond);
    _binaryRecordNumber = qint64(start) * _samplingRate;
    emit windowReadStarted(int(_binaryRecordNumber));
    if (!(this->*read)(count, 500, true)) {
        // The recording ends inside the window: it is shown up to its last record.
        _latestSample = int(qMin<qint64>(_binaryRecordNumber, _latestSample));
        emit latestSampleRead(_latestSample);
        emit eofReached();
        return;
    }
    qDebug() << "goToSecond finished" << QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))
             << "Elapsed time (ms.)" << timer.elapsed();
    emit latestSampleRead(_latestSample);
}

void FileReader::reSeek()
{
    // Seeks to the second of the current position, so the window is read again with the new
    // visibility.
    const int second = _samplingRate > 0 ? _latestSample / _samplingRate : 0;
    goToSecond(second, 0);
    goToSecond(second, 0);
}

void FileReader::setIsAccelerometerVisible(int value)
{
    // 1 hides the accelerometer. Hiding re-reads the window only when the additional channel is
    // present, while showing it always re-reads.
    if (value == 1) {
        _isAccelerometerVisible = false;
        if (_hasAdditionalChannel)
            reSeek();
    } else {
        _isAccelerometerVisible = true;
        reSeek();
    }
}

void FileReader::setIsAdditionalVisible(int value)
{
    // The same rule for the additional channel: hiding re-reads only when an accelerometer is
    // present.
    if (value == 1) {
        _isAdditionalVisible = false;
        if (_hasAccelerometer)
            reSeek();
    } else {
        _isAdditionalVisible = true;
        reSeek();
    }
}
