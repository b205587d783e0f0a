// FileReader: opening, indexing, playback and seeking of ".easy" text recordings.

#include "filereader.h"

#include "easyformat.h"
#include "easyindex.h"
#include "easylinereader.h"
#include "samplingrate.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTime>

#include <limits>

bool FileReader::openASCIIFile()
{
    closeTextFile();
    QString name = _fileName;
    if (name.endsWith(QLatin1String(".info")))
        name = name.left(name.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".easy");
    _textFile.setFileName(name);

    if (!_textFile.open(QIODevice::ReadOnly)) {
        qDebug() << "FileReader::openASCIIFile Error opening file" << name;
        emit newMessage(5, QStringLiteral("Error: file ") + name + QStringLiteral(" not found."));
        emitOpeningFailed();
        return false;
    }
    _textStream = new EasyLineReader(&_textFile);
    _isBinaryFile = false;
    _isSDCardFile = false;

    if (!indexFile()) {
        // A refused recording leaves nothing open.
        closeTextFile();
        emitOpeningFailed();
        return false;
    }
    _textStream->seek(0);
    _latestSample = 0;
    _seekEndSecond = 0;
    if (_fileName.endsWith(QLatin1String(".info")))
        announceWhatTheHeaderLeftOut();
    emit openingFinished(_fileName, _numOfChannels, _numOfSamples, _samplingRate, _hasAccelerometer,
                         _isSDCardFile);
    return true;
}

bool FileReader::settleTextRate(const QString &textFileName, int steadyStepMs, int usualStepMs)
{
    using samplingrate::Decision;
    const bool viaInfo = _fileName.endsWith(QLatin1String(".info"));
    const int given = viaInfo && _infoGivesRate ? _samplingRate : 0;
    const Decision d = samplingrate::decide(given, steadyStepMs, usualStepMs);
    qDebug() << "FileReader::settleTextRate given" << given << "steady step (ms)" << steadyStepMs << "usual step (ms)"
             << usualStepMs << "kind" << d.kind << "rate" << d.rate;
    // Every text is filled in one step: a file name may hold a "%".
    const QString name = QFileInfo(_fileName).fileName();
    const QString text = QFileInfo(textFileName).fileName();
    const QString shown = samplingrate::shownText();
    const QString givenRate = QString::number(given);
    const QString step = QString::number(steadyStepMs);
    const QString stepRate = QString::number(samplingrate::rateOfStep(steadyStepMs), 'g', 4);
    const QString uneven = QStringLiteral("not evenly spaced at 1 ms (1000 samples per second) or 2 ms (500 samples "
                                          "per second)");
    // Why the session information gives no rate, for a recording opened through it.
    const QString noRate = _infoUnreadable ? QStringLiteral("its session information cannot be read")
                                           : QStringLiteral("its session information gives no sampling rate");

    QString refusal;
    switch (d.kind) {
    case Decision::AsGiven:
    case Decision::FromTimestamps:
        break;
    case Decision::Contradicted:
        _openingNote = QStringLiteral("The session information in %1 gives %2 samples per second, but the timestamps "
                                      "of %3 are %4 ms apart: the recording is shown and converted at %5 samples per "
                                      "second.")
                           .arg(name, givenRate, text, step, QString::number(d.rate));
        break;
    case Decision::GivenNotShown:
        return !refuseRateNotShown(_fileName);
    case Decision::TimestampsNotShown:
        refusal = viaInfo ? QStringLiteral("%1, and the timestamps of %2 are %3 ms apart (%4 samples per second); the "
                                           "window shows recordings of %5 only.")
                                .arg(noRate, text, step, stepRate, shown)
                          : QStringLiteral("its timestamps are %1 ms apart (%2 samples per second), and the window "
                                           "shows recordings of %3 only.")
                                .arg(step, stepRate, shown);
        break;
    case Decision::ContradictedNotShown:
        refusal = QStringLiteral("its session information gives %1 samples per second, but the timestamps of %2 are "
                                 "%3 ms apart (%4 samples per second); the window shows recordings of %5 only.")
                      .arg(givenRate, text, step, stepRate, shown);
        break;
    case Decision::ContradictedUneven:
        refusal = QStringLiteral("its session information gives %1 samples per second, but the timestamps of %2 are "
                                 "mostly %3 ms apart and not evenly spaced, so its sampling rate is not known.")
                      .arg(givenRate, text, QString::number(usualStepMs));
        break;
    case Decision::Unknown:
        refusal = viaInfo ? QStringLiteral("%1, and the timestamps of %2 are %3, so its sampling rate is not known.")
                                .arg(noRate, text, uneven)
                          : QStringLiteral("its sampling rate is not known, as its timestamps are %1.").arg(uneven);
        break;
    }
    if (!refusal.isEmpty()) {
        emit newMessage(5, QStringLiteral("Cannot open file %1: %2").arg(name, refusal));
        return false;
    }
    _samplingRate = d.rate;
    if (viaInfo && _infoUnreadable)
        _openingNote = QStringLiteral("The session information in %1 cannot be read: %2 is shown and converted with "
                                      "default channel names and %3 samples per second, the rate of its timestamps.")
                           .arg(name, text, QString::number(_samplingRate));
    else if (viaInfo && d.kind == Decision::FromTimestamps)
        _openingNote = QStringLiteral("The session information in %1 gives no sampling rate: %2 is shown and "
                                      "converted at %3 samples per second, the rate of its timestamps.")
                           .arg(name, text, QString::number(_samplingRate));
    repeatOpeningNote();
    return true;
}

bool FileReader::indexFile()
{
    const QString fullName = _textFile.fileName();
    const QString shortName = QFileInfo(fullName).fileName();
    const qint64 size = _textFile.size();
    qDebug() << "FileReader::indexFile size" << size << "bytes," << size / (1024 * 1024) << "MiB";

    if (size == 0) {
        emit newMessage(5, QStringLiteral("Cannot open file because it is empty."));
        return false;
    }
    if (refuseBadRate(fullName))
        return false;

    const int oldNumOfChannels = _numOfChannels;
    bool refusedChannels = false;
    auto firstLine = [&](const EasyIndexResult &r) {
        _numOfColumns = r.columns;
        qDebug() << "Number of columns" << _numOfColumns;
        _numOfChannels = r.layout.channels;
        _hasAccelerometer = r.layout.hasAccelerometer;
        _hasAdditionalChannel = r.layout.hasAdditional;
        if (oldNumOfChannels >= 1 && oldNumOfChannels != _numOfChannels) {
            qDebug() << "\t We have oldNumOfChannels" << oldNumOfChannels << " _numOfChannels" << _numOfChannels;
            refusedChannels = true;
            return false;
        }
        emit progress(0, true);
        _firstTimeStamp = r.firstTimeStamp;
        return true;
    };
    auto onProgress = [this](int value) { emit progress(value); };

    // The lines are indexed at the rate the session information gives (500 when it gives
    // none), and again once the rate is settled, when that is another.
    EasyIndexResult r = indexEasyRecording(_textFile, _samplingRate, sampleStepMs(), onProgress, firstLine);
    if (r.outcome == EasyIndexResult::Ok) {
        const int indexedRate = _samplingRate;
        if (!settleTextRate(fullName, r.steadyStepMs, r.usualStepMs)) {
            _textStream->seek(0);
            return false;
        }
        if (_samplingRate != indexedRate)
            r = indexEasyRecording(_textFile, _samplingRate, sampleStepMs(), onProgress, firstLine);
    }
    _textStream->seek(0);

    switch (r.outcome) {
    case EasyIndexResult::Ok:
        break;
    case EasyIndexResult::Empty:
        emit newMessage(5, QStringLiteral("Cannot open file because it is empty."));
        return false;
    case EasyIndexResult::BadColumns:
        _numOfColumns = r.columns;
        qDebug() << "\t We have " << r.columns << " channels, which is not possible";
        emit newMessage(5, QStringLiteral("Error opening\n") + shortName);
        return false;
    case EasyIndexResult::Refused:
        Q_UNUSED(refusedChannels)
        emit newMessage(5, QStringLiteral("Error opening\n") + shortName);
        return false;
    case EasyIndexResult::BadRate:
        refuseBadRate(fullName);
        return false;
    case EasyIndexResult::ReadError:
        emit newMessage(5, QStringLiteral("Error: file ") + fullName + QStringLiteral(" cannot be read."));
        return false;
    }

    _numOfSamples = r.numOfSamples;
    _lineIndex = r.lineIndex;
    qDebug() << "FileReader::indexFile" << _numOfSamples << _firstTimeStamp;
    qDebug() << "FileReader::indexFile seconds" << _numOfSamples / _samplingRate;
    qDebug() << "FileReader::indexFile indexingTimer" << r.elapsedSeconds;

    if (r.wrongIndexing) {
        qDebug() << "ERROR checking indexes in line " << r.wrongIndexingLine;
        emit newMessage(5, QStringLiteral("Wrong indexing found in file, some frames have been lost during the "
                                          "recording. The file ")
                               + fullName + QStringLiteral(" will be open anyway."));
    } else if (r.wrongTimestamps) {
        qDebug() << "ERROR checking" << r.foundTimeStamp << r.expectedTimeStamp << r.timestampDifference;
        const QString difference =
            (r.timestampDifference > 0 ? QStringLiteral("+") : QString()) + QString::number(r.timestampDifference);
        emit newMessage(5, QStringLiteral("Wrong timestamps found while checking file\n") + fullName
                               + QStringLiteral("\n%1 ms: second %2 starts at %3 ms, where %4 ms was expected.")
                                     .arg(difference, QString::number(r.wrongSecond),
                                          QString::number(r.foundTimeStamp), QString::number(r.expectedTimeStamp)));
    }
    if (r.shortLines > 0) {
        // Lines with fewer columns than the first carry no complete sample; playback
        // skips them rather than inventing values.
        emit newMessage(5, QStringLiteral("The file %1 has %2 incomplete lines (the first is line %3); they "
                                          "will be skipped during playback.")
                               .arg(fullName)
                               .arg(r.shortLines)
                               .arg(r.firstShortLine + 1));
    }
    qDebug() << "FileReader::indexFile() finished";
    return true;
}

namespace {

ChannelData sideSample(qint64 timeStamp, const qint32 *values, int count)
{
    ChannelData d;
    d.mask = (1u << count) - 1u;
    for (int i = 0; i < count; ++i)
        d.data[i] = values[i];
    d.timeStamp = timeStamp;
    return d;
}

} // namespace

// The recording's end, met by playback or a seek: what was read before it is shown,
// and the position stands at its last sample before the end is told (which stops
// playback and runs the display filters out).
void FileReader::reportEndOfData(QVector<ChannelData> &eeg, QVector<ChannelData> &acc, QVector<ChannelData> &add)
{
    if (!eeg.isEmpty())
        emitBlocks(eeg, acc, add);
    emit latestSampleRead(_latestSample);
    emit eofReached();
}

// A marker stands on the sample of its own line: its time is that sample's place in
// the recording, the clock the traces are drawn on. Its timestamp may say otherwise
// where the device lost frames (their lines are missing, the timestamps jump on).
void FileReader::emitLineMarker(const EasyLine &line, qint64 sample)
{
    const double seconds = _samplingRate > 0 ? double(sample) / _samplingRate : 0.0;
    qDebug() << "Marker found at" << line.timeStamp << "sample" << sample << seconds << line.trigger;
    emit newMarker(int(line.trigger), seconds);
}

ChannelData FileReader::eegSampleOf(const EasyLine &line) const
{
    // What leaves the reader is in nanovolts, whatever unit the recording holds.
    return easyLineToChannelData(line, _numOfChannels, easyNanovoltsPerUnit(_eegUnits));
}

void FileReader::readMilliSeconds(int numOfMilliseconds)
{
    if (!_textFile.isOpen() || !_textStream)
        return;
    const EasyLayout layout = easyLayoutForColumns(_numOfColumns);
    const int lines = numOfMilliseconds / sampleStepMs();
    const bool accelerometer = _hasAccelerometer && _isAccelerometerVisible;
    const bool additional = _hasAdditionalChannel && _isAdditionalVisible;
    QVector<ChannelData> eeg, acc, add;

    for (int n = 0; n < lines; ++n) {
        const char *data = nullptr;
        int len = 0;
        const bool read = _textStream->readLine(&data, &len);
        const EasyLine line = read ? parseEasyLine(data, len, layout) : EasyLine();
        if (!read || line.status == EasyLine::Empty) {
            reportEndOfData(eeg, acc, add);
            return;
        }
        if (line.status == EasyLine::Short) {
            // Indexing counted it as a sample; skip it, keep the position right.
            ++_latestSample;
            continue;
        }
        if (line.isPlaybackMarker())
            emitLineMarker(line, _latestSample);
        if (accelerometer)
            acc.append(sideSample(qint64(line.timeStamp), line.accelerometer, 3));
        if (additional)
            add.append(sideSample(qint64(line.timeStamp), &line.additional, 1));
        eeg.append(eegSampleOf(line));
        emitBlocks(eeg, acc, add);
        ++_latestSample;
    }
    if (!eeg.isEmpty())
        emitBlocks(eeg, acc, add);
    emit latestSampleRead(_latestSample);
}

void FileReader::goToSecondText(int second, int currentSecond)
{
    if (!_textStream || _samplingRate <= 0)
        return;
    QElapsedTimer timer;
    timer.start();
    const int to = qMax(second, _displayedTime);
    // The read ends past the window by the display chain's delay, so that what the
    // filters give out reaches the window's end; the stream then stands at `target`.
    const qint64 target = qint64(to) * _samplingRate + readAheadSamples();
    // The stream stands at _latestSample: a window that moves on by no more than its
    // length only needs what lies between the two, the rest is on the plots already.
    // A window asked for again where it ends now is read whole: the window emptied its
    // plots for it (another filter, another channel, another length).
    const qint64 position = _latestSample;
    // A read that met the recording's end stands short of the window it showed.
    currentSecond = qMax(currentSecond, _seekEndSecond);
    _seekEndSecond = to;
    const bool continues = currentSecond < to && position < target
                           && target - position <= qint64(_displayedTime) * _samplingRate;

    if (!continues) {
        const int from = qMax(0, to - _displayedTime - 1);
        if (from >= _lineIndex.size()) {
            // Beyond the recording: nothing to read there.
            qDebug() << "FileReader::goToSecond second" << from << "is beyond the index of" << _lineIndex.size();
            emit eofReached();
            return;
        }
        _textStream->seek(_lineIndex.at(from));
        _latestSample = from * _samplingRate;
        emit windowReadStarted(_latestSample);
    }

    const EasyLayout layout = easyLayoutForColumns(_numOfColumns);
    const bool accelerometer = _hasAccelerometer && _isAccelerometerVisible;
    const bool additional = _hasAdditionalChannel && _isAdditionalVisible;
    const qint64 count = target - _latestSample;
    QVector<ChannelData> eeg, acc, add;
    eeg.reserve(500);

    for (qint64 n = 0; n < count; ++n) {
        const char *data = nullptr;
        int len = 0;
        const bool read = _textStream->readLine(&data, &len);
        const EasyLine line = read ? parseEasyLine(data, len, layout) : EasyLine();
        if (!read || line.status == EasyLine::Empty) {
            // The recording ends inside the window (a recording shorter than the window,
            // or not a whole number of seconds long) or inside the read past it: what
            // was read up to there is shown all the same.
            reportEndOfData(eeg, acc, add);
            return;
        }
        ++_latestSample;
        if (line.status == EasyLine::Short)
            continue;
        if (line.isSeekMarker())
            emitLineMarker(line, _latestSample - 1);
        if (accelerometer)
            acc.append(sideSample(qint64(line.timeStamp), line.accelerometer, 3));
        if (additional)
            add.append(sideSample(qint64(line.timeStamp), &line.additional, 1));
        eeg.append(eegSampleOf(line));
        if (eeg.size() == 500)
            emitBlocks(eeg, acc, add);
    }
    if (!eeg.isEmpty())
        emitBlocks(eeg, acc, add);
    qDebug() << "\tgoToSecond finished time" << QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))
             << "Elapsed time (ms.)" << timer.elapsed();
    emit latestSampleRead(_latestSample);
}
