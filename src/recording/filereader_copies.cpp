// FileReader: temporary, reduced and microvolt copies of the open recording.

#include "filereader.h"

#include "easyformat.h"
#include "easyindex.h"
#include "easylinereader.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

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

} // namespace

void FileReader::createTemporaryFile(int fromSecond, int toSecond)
{
    qDebug() << "FileReader::createTemporaryFile from" << fromSecond << "to" << toSecond;
    const QString r = baseName(_fileName);
    const QString outfname = r + QStringLiteral("_temp.easy");
    const QString tempInfo = r + QStringLiteral("_temp.info");
    // A ZVDF recording with stimulation also writes the stimulation beside the text copy.
    const bool withStim = _fileName.endsWith(QLatin1String(".zvdf")) && _hasStimulation;
    const QString tempStim = r + QStringLiteral("_temp.stim");
    QStringList names{outfname, tempInfo};
    if (withStim)
        names << tempStim;
    bool ok = false;

    // A file of these names that this reader did not make belongs to the user.
    for (const QString &name : names) {
        if (QFileInfo::exists(name) && !_temporaryFiles.contains(absolute(name))) {
            emit newMessage(5, QStringLiteral("The temporary copy cannot be made: a file named %1 already exists.")
                                   .arg(QFileInfo(name).fileName()));
            emit reducedFileFinished(outfname, _numOfChannels, _hasAccelerometer, true);
            return;
        }
    }
    for (const QString &name : names)
        if (!_temporaryFiles.contains(absolute(name)))
            _temporaryFiles << absolute(name);
    if (_fileName.endsWith(QLatin1String(".info")))
        ok = createReducedEasyFile(outfname, r + QStringLiteral(".easy"), fromSecond, toSecond);
    else if (_fileName.endsWith(QLatin1String(".easy")))
        ok = createReducedEasyFile(outfname, _fileName, fromSecond, toSecond);
    else if (_fileName.endsWith(QLatin1String(".zvdf")))
        ok = createReducedEasyFileFromZvdf(outfname, _fileName, fromSecond, toSecond);
    if (!ok) {
        // Nothing half-made stays behind.
        for (const QString &name : names) {
            QFile::remove(name);
            _temporaryFiles.removeAll(absolute(name));
        }
    }
    emit reducedFileFinished(outfname, _numOfChannels, _hasAccelerometer, !ok);
}

void FileReader::deleteTemporaryFile()
{
    const QString r = baseName(_fileName);
    const QString tempEasy = r + QStringLiteral("_temp.easy");
    const QString tempInfo = r + QStringLiteral("_temp.info");
    // The stimulation beside the text copy of a ZVDF recording; only ever removed when
    // this reader wrote it.
    const QString tempStim = r + QStringLiteral("_temp.stim");
    qDebug() << "FileReader::deleting temporary files" << tempEasy << tempInfo << tempStim;
    for (const QString &name : {tempInfo, tempEasy, tempStim}) {
        if (!_temporaryFiles.contains(absolute(name))) {
            qDebug() << "Not a temporary file of this program, left alone:" << name;
            continue;
        }
        if (QFile::remove(name)) {
            qDebug() << "Removed temporary file" << name;
            _temporaryFiles.removeAll(absolute(name));
        } else {
            qDebug() << "Could not remove temporary file" << name;
        }
    }
}

bool FileReader::createReducedEasyFile(QString out, QString source, int fromSecond, int toSecond)
{
    qDebug() << "FileReader::createReducedEasyFile" << source << out << fromSecond << toSecond;
    const QString sourceInfo = baseName(source) + QStringLiteral(".info");
    const QString tempInfo = baseName(source) + QStringLiteral("_temp.info");
    if (!QFileInfo::exists(sourceInfo)) {
        qDebug() << "Error opening info file" << sourceInfo;
        return false;
    }
    if (fromSecond < 0 || toSecond < fromSecond || _samplingRate <= 0)
        return false;
    QDir().mkpath(QFileInfo(out).absolutePath());
    QFile::remove(tempInfo);
    if (!QFile::copy(sourceInfo, tempInfo))
        return false;

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        qDebug() << "Error opening file" << source;
        return false;
    }
    // The per-second index of the open text recording, or of the source when another
    // recording is open.
    QVector<qint64> index = _lineIndex;
    if (!_textFile.isOpen() || absolute(_textFile.fileName()) != absolute(source)) {
        const EasyIndexResult r = indexEasyRecording(in, _samplingRate, sampleStepMs());
        if (r.outcome != EasyIndexResult::Ok)
            return false;
        index = r.lineIndex;
    }
    if (fromSecond >= index.size())
        return false;
    EasyLineReader reader(&in);
    if (!reader.seek(index.at(fromSecond)))
        return false;

    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "Error opening out file" << out;
        return false;
    }
    const qint64 lines = qint64(toSecond - fromSecond) * _samplingRate;
    QByteArray buffer;
    const char *data = nullptr;
    int len = 0;
    for (qint64 n = 0; n < lines && reader.readLine(&data, &len); ++n) {
        buffer.append(data, len);
        buffer.append('\n');
        if (buffer.size() > (1 << 20)) {
            if (file.write(buffer) != buffer.size()) {
                file.cancelWriting();
                return false;
            }
            buffer.clear();
        }
    }
    if (file.write(buffer) != buffer.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool FileReader::createReducedEasyFileFromZvdf(QString out, QString source, int fromSecond, int toSecond)
{
    qDebug() << "FileReader::createReducedEasyFileFromZvdf" << source << out << fromSecond << toSecond;
    if (!convertToInfo(baseName(source) + QStringLiteral("_temp.info")))
        return false;
    return _hasStimulation ? convertToEasyAndStimFromBinary(out, fromSecond, toSecond)
                           : convertToEasyFromBinary(out, fromSecond, toSecond);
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
        if (buffer.size() > (1 << 20)) {
            if (out.write(buffer) != buffer.size()) {
                out.cancelWriting();
                return false;
            }
            buffer.clear();
        }
    }
    if (out.write(buffer) != buffer.size() || !out.commit()) {
        out.cancelWriting();
        return false;
    }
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
