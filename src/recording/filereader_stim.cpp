// FileReader: the per-second index of a ".stim" file beside an open text recording.

#include "easyformat.h"
#include "easylinereader.h"
#include "filereader.h"
#include "stimfile.h"

#include <QDebug>

namespace {

// The last column of a text recording line: its timestamp.
quint64 textTimeStamp(EasyLineReader &reader, qint64 position, int columns)
{
    const char *data = nullptr;
    int length = 0;
    if (!reader.seek(position) || !reader.readLine(&data, &length))
        return 0;
    // At most 64 fields are split; the timestamp is field `columns - 1`, so a line with fewer
    // fields, zero columns, or a failed seek or read gives 0.
    constexpr int MaxFields = 64;
    int starts[MaxFields];
    int lengths[MaxFields];
    const int fields = splitEasyFields(data, length, MaxFields, starts, lengths);
    const int last = qMin(columns, MaxFields) - 1;
    if (last < 0 || fields <= last)
        return 0;
    return parseEasyUnsigned(data + starts[last], lengths[last]);
}

quint64 stimTimeStamp(EasyLineReader &reader, qint64 position)
{
    const char *data = nullptr;
    int length = 0;
    if (!reader.seek(position) || !reader.readLine(&data, &length))
        return 0;
    // Same seek-and-read as for text lines, but the timestamp comes from the stim line's ninth
    // field; 0 when the line cannot be read.
    return stimfile::ninthFieldTimeStamp(data, length);
}

} // namespace

// For each second of the text recording, finds the stim line whose timestamp equals that of the
// second's first line and keeps its offset in _stimIndex. Needs an open text recording; the stim
// file shares its base name.
void FileReader::indexStimulationFile()
{
    qDebug() << "FileReader::indexStimulationFile";
    emit progress(0, true);
    _stimIndex.clear();

    if (!_textFile.isOpen() || !_textStream) {
        qDebug() << "FileReader::indexStimulationFile no text recording open";
        emit progress(100);
        return;
    }
    if (!_stimFile.isOpen()) {
        const int dot = _fileName.lastIndexOf(QLatin1Char('.'));
        // "rec.easy" becomes "rec.stim"; a name without a dot gets ".stim" appended.
        _stimFile.setFileName((dot >= 0 ? _fileName.left(dot) : _fileName) + QStringLiteral(".stim"));
        if (!_stimFile.open(QIODevice::ReadOnly)) {
            qDebug() << "FileReader::indexStimulationFile cannot open" << _stimFile.fileName();
            emit progress(100);
            return;
        }
    }

    // The playback stream's place is kept: indexing must not move the playback.
    const qint64 textPosition = _textStream->pos();
    EasyLineReader stim(&_stimFile);
    stim.seek(0);

    const int n = _lineIndex.size();
    int lastPercent = 0;
    for (int k = 0; k < n; ++k) {
        // _lineIndex holds one offset per second, so this is the timestamp of second k's first
        // line.
        const quint64 target = textTimeStamp(*_textStream, _lineIndex.at(k), _numOfColumns);
        // One forward pass: each scan goes on where the previous one stopped.
        while (!stim.atEnd()) {
            const qint64 start = stim.pos();
            const char *data = nullptr;
            int length = 0;
            if (!stim.readLine(&data, &length))
                break;
            if (stimfile::ninthFieldTimeStamp(data, length) == target) {
                _stimIndex.append(start);
                break;
            }
        }
        // n is at least 1 inside the loop, so the division is defined.
        const int percent = int(qint64(k) * 100 / n);
        if (percent != lastPercent) {
            lastPercent = percent;
            emit progress(percent);
        }
    }
    emit progress(100);

    // Re-reads both sides for each stored offset and logs any pair whose timestamps differ.
    for (int k = 0; k < _stimIndex.size(); ++k) {
        const quint64 text = textTimeStamp(*_textStream, _lineIndex.at(k), _numOfColumns);
        const quint64 stimulation = stimTimeStamp(stim, _stimIndex.at(k));
        if (text != stimulation)
            qDebug() << "ERROR checking" << text << stimulation;
    }

    // Both files are put back: the text stream to the playback position, the stim file to its
    // start.
    _textStream->seek(textPosition);
    _stimFile.seek(0);
    qDebug() << "FileReader::indexStimFile() finished";
}
