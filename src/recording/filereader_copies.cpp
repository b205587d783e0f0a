// FileReader: temporary, reduced and microvolt copies of the open recording.

#include "filereader.h"

#include "easyformat.h"
#include "easyindex.h"
#include "easylinereader.h"
#include "samplingrate.h"
#include "sessioninfo.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>


namespace {

// Samples per second of the offline analysis and so of the report's working copy.
constexpr int OfflineAnalysisRate = 500;

QString absolute(const QString &name)
{
    return QFileInfo(name).absoluteFilePath();
}

// Microvolts from nanovolts, truncated toward zero. -1 is the mark of an absent channel,
// so a value that would read -1 uV takes the nearest other value (-2 or 0).
qint32 microvolts(qint32 nanovolts)
{
    if (nanovolts == EasyAbsentValue)
        return EasyAbsentValue;
    const qint32 v = nanovolts / 1000;
    if (v != EasyAbsentValue)
        return v;
    return nanovolts <= -1500 ? -2 : 0;
}

// Writes `buffer` to `out` once it holds more than a mebibyte, or whatever it holds when
// `last`, and empties it; false (and `out` cancelled) when the write fails. With `last` it
// also commits `out`.
bool writeBuffered(QSaveFile &out, QByteArray &buffer, bool last = false)
{
    if (!last && buffer.size() <= (1 << 20))
        return true;
    if (out.write(buffer) != buffer.size() || (last && !out.commit())) {
        out.cancelWriting();
        return false;
    }
    buffer.clear();
    return true;
}

// Copies up to `lines` lines from `reader` to `out`, keeping lines 0, n, 2n ... of them,
// each ended by a line feed, and commits `out`; the first `channels` fields of a line
// (its channel values) go from units of `nanovoltsPerUnit` nanovolts to nanovolts. False
// (and `out` cancelled) when the output cannot be written.
bool copyEveryNthLine(EasyLineReader &reader, QSaveFile &out, qint64 lines, int n, int channels,
                      int nanovoltsPerUnit)
{
    QByteArray buffer;
    const char *data = nullptr;
    int len = 0;
    for (qint64 k = 0; k < lines && reader.readLine(&data, &len); ++k) {
        if (k % n != 0)
            continue;
        if (nanovoltsPerUnit == 1) {
            buffer.append(data, len);
            buffer.append('\n');
        } else {
            appendEasyLineInNanovolts(buffer, data, len, channels, nanovoltsPerUnit);
        }
        if (!writeBuffered(out, buffer))
            return false;
    }
    return writeBuffered(out, buffer, true);
}

// Copies the session information file `source` to `target` with its "EEG units" line
// stating nanovolts; every other byte stays as it is. False when it cannot.
bool copySessionInfoInNanovolts(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QList<QByteArray> lines = in.readAll().split('\n');
    for (QByteArray &line : lines) {
        if (line.startsWith("EEG units:"))
            line = QByteArray("EEG units: nV") + (line.endsWith('\r') ? "\r" : "");
    }
    const QByteArray bytes = lines.join('\n');
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

} // namespace

int FileReader::analysisLineStep() const
{
    // The analysis works at 500 samples per second; a recording at 1000 keeps one line in
    // two, the first of each pair, as the live chain's pre-filter keeps one sample in two.
    // It takes the rates the window shows, no other.
    if (!samplingrate::isShown(_samplingRate))
        return 0;
    return _samplingRate / OfflineAnalysisRate;
}

void FileReader::createTemporaryFile(int fromSecond, int toSecond)
{
    qDebug() << "FileReader::createTemporaryFile from" << fromSecond << "to" << toSecond;
    // The working copy goes below the system's temporary folder, never beside the
    // recording: that folder may be read-only, and the names there belong to the user.
    _temporaryCopyFolder.reset();
    const QString tempRoot = QDir::tempPath();
    std::unique_ptr<QTemporaryDir> folder;
    if (!tempRoot.isEmpty())
        folder = std::make_unique<QTemporaryDir>(tempRoot + QStringLiteral("/veyra-report-XXXXXX"));
    const bool made = folder && folder->isValid();
    const QString outfname = (made ? folder->path() : tempRoot) + QLatin1Char('/')
                             + QFileInfo(baseName(_fileName)).fileName() + QStringLiteral("_temp.easy");
    auto refuse = [&](const QString &reason) {
        if (!reason.isEmpty())
            emit temporaryFileFailed(reason);
        emit reducedFileFinished(outfname, _numOfChannels, _hasAccelerometer, true);
    };
    // (A temporary folder that does not exist comes back as an empty path.)
    const QString unwritable =
        tempRoot.isEmpty()
            ? QStringLiteral("The temporary copy for the report cannot be made: the system's temporary folder "
                             "cannot be found.")
            : QStringLiteral("The temporary copy for the report cannot be made: the folder %1 cannot be written.")
                  .arg(QDir::toNativeSeparators(tempRoot));
    if (!made) {
        qDebug() << "FileReader::createTemporaryFile no temporary folder in" << tempRoot
                 << (folder ? folder->errorString() : QString());
        refuse(unwritable);
        return;
    }
    const bool isText = _fileName.endsWith(QLatin1String(".info")) || _fileName.endsWith(QLatin1String(".easy"));
    if ((isText || _fileName.endsWith(QLatin1String(".zvdf"))) && analysisLineStep() == 0) {
        refuse(QStringLiteral("A report cannot be made of this recording: its sampling rate (%1 samples per second) "
                              "is not one of the %2 the window shows.")
                   .arg(QString::number(_samplingRate), samplingrate::shownText()));
        return;
    }

    CopyOutcome outcome = CopyOutcome::SourceFailed;
    if (_fileName.endsWith(QLatin1String(".info")))
        outcome = copyTextRange(outfname, baseName(_fileName) + QStringLiteral(".easy"), fromSecond, toSecond,
                                analysisLineStep());
    else if (_fileName.endsWith(QLatin1String(".easy")))
        outcome = copyTextRange(outfname, _fileName, fromSecond, toSecond, analysisLineStep());
    else if (_fileName.endsWith(QLatin1String(".zvdf")))
        outcome = createReducedEasyFileFromZvdf(outfname, _fileName, fromSecond, toSecond) ? CopyOutcome::Ok
                                                                                             : CopyOutcome::SourceFailed;
    if (outcome != CopyOutcome::Ok) {
        // Nothing half-made stays behind: the folder goes with whatever it holds.
        folder.reset();
        refuse(outcome == CopyOutcome::OutputFailed ? unwritable : QString());
        return;
    }
    _temporaryCopyFolder = std::move(folder);
    emit reducedFileFinished(outfname, _numOfChannels, _hasAccelerometer, false);
}

void FileReader::deleteTemporaryFile()
{
    if (!_temporaryCopyFolder) {
        qDebug() << "FileReader::deleting temporary files: none";
        return;
    }
    const QString path = _temporaryCopyFolder->path();
    qDebug() << "FileReader::deleting temporary files" << path;
    if (_temporaryCopyFolder->remove())
        qDebug() << "Removed temporary file" << path;
    else
        qDebug() << "Could not remove temporary file" << path;
    _temporaryCopyFolder.reset();
}

bool FileReader::createReducedEasyFile(QString out, QString source, int fromSecond, int toSecond)
{
    return copyTextRange(out, source, fromSecond, toSecond, qMax(1, analysisLineStep())) == CopyOutcome::Ok;
}

FileReader::CopyOutcome FileReader::copyTextRange(const QString &out, const QString &source, int fromSecond,
                                                  int toSecond, int keepEvery)
{
    qDebug() << "FileReader::createReducedEasyFile" << source << out << fromSecond << toSecond << keepEvery;
    const QString sourceInfo = baseName(source) + QStringLiteral(".info");
    // The information copy goes beside the text copy, wherever that is.
    const QString tempInfo = baseName(out) + QStringLiteral(".info");
    if (!QFileInfo::exists(sourceInfo)) {
        qDebug() << "Error opening info file" << sourceInfo;
        return CopyOutcome::SourceFailed;
    }
    if (fromSecond < 0 || toSecond < fromSecond || _samplingRate <= 0 || keepEvery < 1)
        return CopyOutcome::SourceFailed;
    // A copy never takes the place of the recording it is made from.
    if (absolute(out) == absolute(source) || absolute(tempInfo) == absolute(sourceInfo))
        return CopyOutcome::SourceFailed;
    if (!QDir().mkpath(QFileInfo(out).absolutePath()))
        return CopyOutcome::OutputFailed;
    QFile::remove(tempInfo);
    QFile info(sourceInfo);
    if (!info.open(QIODevice::ReadOnly))
        return CopyOutcome::SourceFailed;
    // The analysis takes the copy's values as nanovolts: a recording in microvolts is
    // copied in nanovolts, and its information copy says so.
    const int nanovoltsPerUnit = easyNanovoltsPerUnit(sessioninfo::eegUnitsOf(sourceInfo));
    if (nanovoltsPerUnit == 1 ? !info.copy(tempInfo) : !copySessionInfoInNanovolts(sourceInfo, tempInfo))
        return CopyOutcome::OutputFailed;

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        qDebug() << "Error opening file" << source;
        return CopyOutcome::SourceFailed;
    }
    // The per-second index of the open text recording, or of the source when another
    // recording is open.
    QVector<qint64> index = _lineIndex;
    int channels = _numOfChannels;
    if (!_textFile.isOpen() || absolute(_textFile.fileName()) != absolute(source)) {
        const EasyIndexResult r = indexEasyRecording(in, _samplingRate, sampleStepMs());
        if (r.outcome != EasyIndexResult::Ok)
            return CopyOutcome::SourceFailed;
        index = r.lineIndex;
        channels = r.layout.channels;
    }
    if (fromSecond >= index.size())
        return CopyOutcome::SourceFailed;
    EasyLineReader reader(&in);
    if (!reader.seek(index.at(fromSecond)))
        return CopyOutcome::SourceFailed;

    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "Error opening out file" << out;
        return CopyOutcome::OutputFailed;
    }
    const qint64 lines = qint64(toSecond - fromSecond) * _samplingRate;
    const bool copied = copyEveryNthLine(reader, file, lines, keepEvery, channels, nanovoltsPerUnit);
    return copied ? CopyOutcome::Ok : CopyOutcome::OutputFailed;
}

bool FileReader::createReducedEasyFileFromZvdf(QString out, QString source, int fromSecond, int toSecond)
{
    qDebug() << "FileReader::createReducedEasyFileFromZvdf" << source << out << fromSecond << toSecond;
    // The information copy goes beside the text copy, wherever that is.
    if (!convertToInfo(baseName(out) + QStringLiteral(".info")))
        return false;
    return convertBinaryToEasy(out, fromSecond, toSecond, _hasStimulation, qMax(1, analysisLineStep()));
}

bool FileReader::createMicroVoltEasyFile(QString target)
{
    const QString source = baseName(_fileName) + QStringLiteral(".easy");
    const QString infoCopy = baseName(target) + QStringLiteral(".info");
    qDebug() << "FileReader::createMicroVoltEasyFile" << source << target;
    if (absolute(target) == absolute(source) || absolute(infoCopy) == absolute(_fileName)) {
        emit newMessage(5, QStringLiteral("The microvolt copy cannot replace the recording it is made from."));
        return false;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        qDebug() << "Error opening easy file " << source;
        return false;
    }
    QFile info(_fileName);
    if (!info.open(QIODevice::ReadOnly)) {
        qDebug() << "Error opening .info file " << _fileName;
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        qDebug() << "Error opening _uV.easy file " << target;
        return false;
    }
    emit progress(0, true);

    EasyLineReader reader(&in);
    const char *data = nullptr;
    int len = 0;
    EasyLayout layout;
    QByteArray buffer;
    qint64 k = 0;
    qint32 values[ChannelData::MaxChannels];
    while (reader.readLine(&data, &len)) {
        if (!layout.isValid()) {
            int starts[40], lengths[40];
            layout = easyLayoutForColumns(splitEasyFields(data, len, 40, starts, lengths));
            if (!layout.isValid()) {
                qDebug() << "FileReader::createMicroVoltEasyFile refused: the column count is not a text recording's";
                out.cancelWriting();
                return false;
            }
        }
        const EasyLine line = parseEasyLine(data, len, layout);
        if (line.status != EasyLine::Ok) {
            qDebug() << "FileReader::createMicroVoltEasyFile incomplete line skipped" << k;
            continue;
        }
        for (int c = 0; c < layout.channels; ++c)
            values[c] = microvolts(line.channels[c]);
        appendEasyLine(buffer, values, layout.channels, 0xFFFFFFFFu, layout.hasAccelerometer ? line.accelerometer : nullptr,
                       nullptr, line.trigger, line.timeStamp);
        ++k;
        if (k % 1000 == 0 && _numOfSamples > 0) {
            const int percent = int(k * 100 / _numOfSamples);
            emit progress(percent);
            qDebug() << "progress" << k << _numOfSamples << percent;
        }
        if (!writeBuffered(out, buffer))
            return false;
    }
    if (!writeBuffered(out, buffer, true))
        return false;
    emit progress(100);

    QSaveFile infoOut(infoCopy);
    if (!infoOut.open(QIODevice::WriteOnly)) {
        qDebug() << "Error opening _uV.info file " << infoCopy;
        QFile::remove(target);
        return false;
    }
    QByteArray infoBytes;
    EasyLineReader infoReader(&info);
    while (infoReader.readLine(&data, &len)) {
        const QByteArray l(data, len);
        infoBytes += (l.startsWith("EEG units") ? QByteArray("EEG units: uV") : l) + "\r\n";
    }
    if (infoOut.write(infoBytes) != infoBytes.size() || !infoOut.commit()) {
        QFile::remove(target);
        return false;
    }
    return true;
}
