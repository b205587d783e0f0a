// FileWriter: the ".stim" stimulation text file and the impedance text file.

#include "filewriter.h"
#include "stimfile.h"

#include <QDebug>
#include <QMutexLocker>

void FileWriter::onNewStimData(ChannelData data)
{
    QMutexLocker lock(&_mutex);

    const bool stimOpen = _stimFile.isOpen();
    const bool binaryOpen = _binaryFile.isOpen();
    if (stimOpen || binaryOpen)
        ++_numberOfStimSamples;

    // ".stim" lines are queued only while the ".stim" file is open; a binary-only
    // recording has nowhere to put them.
    if (_isRecordingSTIM && stimOpen) {
        if (_firstStimTimeStamp == 0) {
            _firstStimTimeStamp = data.timeStamp;
            qDebug() << "_firstStimTimeStamp" << _firstStimTimeStamp;
        }
        _stimQueue.append(data);
        if (_stimQueue.size() > 499)
            writeStimLines(_stimQueue.size());
    }

    if (_isRecordingZVDF && binaryOpen) {
        _stimBinaryQueue.append(data);
        if (_firstStimTimeStamp == 0) {
            _firstStimTimeStamp = data.timeStamp;
            qDebug() << "_firstStimTimeStamp" << _firstStimTimeStamp;
        }
        // Stimulation samples are drained by the EEG records; when no EEG sample comes to
        // pair with them the oldest go, so the queue stays bounded.
        if (_stimBinaryQueue.size() > MaxStimBinaryQueue) {
            const int excess = _stimBinaryQueue.size() - MaxStimBinaryQueue;
            qWarning() << "FileWriter::onNewStimData no EEG to pair with, dropped" << excess
                       << "stimulation samples";
            _stimBinaryQueue.erase(_stimBinaryQueue.begin(), _stimBinaryQueue.begin() + excess);
        }
    }
}

void FileWriter::writeStimLines(int count)
{
    count = qMin(count, _stimQueue.size());
    if (count <= 0)
        return;
    QByteArray batch;
    batch.reserve(count * (_numberOfChannels * 6 + 16));
    for (int i = 0; i < count; ++i)
        stimfile::appendLine(batch, _stimQueue.at(i), _numberOfChannels);
    _stimQueue.erase(_stimQueue.begin(), _stimQueue.begin() + count);

    if (!_stimFile.isOpen() || _stimFile.write(batch) != batch.size() || !_stimFile.flush())
        reportWriteError(_stimFile.fileName());
}

void FileWriter::onNewImpedanceData(QString data)
{
    if (!_impedanceFile.isOpen())
        return;
    _impedanceLines.append(data);
    if (_impedanceLines.size() > 499)
        writeImpedanceLines();
}

void FileWriter::writeImpedanceLines()
{
    // The impedance file is a by-product: its write results do not stop a recording,
    // they are only logged.
    QByteArray batch;
    for (const QString &line : qAsConst(_impedanceLines))
        batch += line.toLatin1();
    _impedanceLines.clear();
    if (_impedanceFile.write(batch) != batch.size() || !_impedanceFile.flush())
        qWarning() << "FileWriter: impedance lines not written to" << _impedanceFile.fileName();
}
