// FileReader: reading the session information file (".info").

#include "filereader.h"

#include "sessioninfo.h"

#include <QDebug>
#include <QTextStream>

namespace {

// Reads ".info" lines as Latin-1, LF or CR LF, one at a time.
class InfoLines
{
public:
    explicit InfoLines(QIODevice *device) : _stream(device) { _stream.setCodec("ISO-8859-1"); }
    // False at the end of the file (line is then empty).
    bool next(QString &line)
    {
        if (_hasPending) {
            _hasPending = false;
            line = _pending;
            return true;
        }
        if (_stream.atEnd()) {
            line.clear();
            return false;
        }
        line = _stream.readLine();
        return true;
    }
    // The next call of next() gives `line` again.
    void pushBack(const QString &line)
    {
        _pending = line;
        _hasPending = true;
    }

private:
    QTextStream _stream;
    QString _pending;
    bool _hasPending = false;
};

} // namespace

bool FileReader::isSDFileInInfoFile()
{
    _isSDCardFile = false;
    _infoFile.close();
    _infoFile.setFileName(_fileName);
    if (!_infoFile.open(QIODevice::ReadOnly)) {
        qDebug() << "FileReader::isSDFileInInfoFile() Error opening file" << _fileName;
        return false;
    }
    InfoLines lines(&_infoFile);
    QString line;
    while (lines.next(line)) {
        if (line.startsWith(QLatin1String("SDCard Filename:")) && !line.contains(QLatin1String("NONE"))) {
            _isSDCardFile = true;
            _sdCardFileName = sessioninfo::siblingPath(_fileName, sessioninfo::lineValue(line));
            qDebug() << "_sdCardFileName" << _sdCardFileName;
        }
    }
    _infoFile.close();
    return _isSDCardFile;
}

bool FileReader::processInfoFile()
{
    using sessioninfo::lineValue;
    using sessioninfo::readInt;

    _hasAccelerometer = false;
    _hasStimulation = false;
    _isSDCardFile = false;
    _numOfChannels = 0;
    _samplingRate = 500;
    _infoGivesRate = false;
    _namedChannels = 0;
    _headerGaveMarkers = false;
    _headerGaveUnits = false;
    // A session without its start-date lines starts at 0, not where the last one did.
    _firstTimeStamp = 0;
    _firstStimTimeStamp = 0;
    // Until a line is understood the file says nothing of the recording: the facts of an
    // earlier one must not pass for its own.
    _infoUnreadable = true;
    _infoFile.close();
    _infoFile.setFileName(_fileName);
    _eegUnits.clear(); // a session that states no unit holds nanovolts
    if (!_infoFile.open(QIODevice::ReadOnly)) {
        qDebug() << "FileReader::processInfoFile() Error opening file" << _fileName;
        return false;
    }
    int typeOfStimulation = -1; // not seen

    // Labels go out only for channels a recording can have.
    auto labelChannels = [this]() { return qBound(0, _numOfChannels, int(ChannelData::MaxChannels)); };
    auto giveLabel = [this](int channel, const QString &text) { nameChannel(channel, text); };

    InfoLines lines(&_infoFile);
    QString line;
    while (lines.next(line)) {
        if (line.startsWith(QLatin1String("Info Version:"))) {
            _infoVersion = lineValue(line);
            qDebug() << "_infoVersion" << _infoVersion;
        } else if (line.startsWith(QLatin1String("StartDate (first EEG timestamp):"))) {
            _firstTimeStamp = lineValue(line).trimmed().toULongLong();
            qDebug() << "_firstTimeStamp" << _firstTimeStamp;
        } else if (line.startsWith(QLatin1String("StartDate (first STIM timestamp):"))) {
            _firstStimTimeStamp = lineValue(line).trimmed().toULongLong();
            qDebug() << "_firstStimTimeStamp" << _firstStimTimeStamp;
        } else if (line.startsWith(QLatin1String("EEG units:"))) {
            _eegUnits = lineValue(line);
            _headerGaveUnits = true;
            emit EEGUnits(_eegUnits);
        } else if (line.startsWith(QLatin1String("EEG montage:"))) {
            const int n = labelChannels();
            for (int i = 0; i < n; ++i) {
                QString label;
                lines.next(label);
                label = lineValue(label);
                qDebug() << "We call to updateElectrodeLabel" << i << label;
                giveLabel(i, label);
            }
        } else if (line.startsWith(QLatin1String("SDCard Filename:"))) {
            _isSDCardFile = true;
            _sdCardFileName = sessioninfo::siblingPath(_fileName, lineValue(line));
            qDebug() << "_sdCardFileName" << _sdCardFileName;
        } else if (line.startsWith(QLatin1String("Trigger information:"))) {
            QString row;
            lines.next(row); // the "\tCode\tDescription" head
            QVector<QString> markers(9);
            for (int k = 0; k < 9; ++k) {
                lines.next(row);
                const QStringList parts = row.split(QLatin1Char('\t'), Qt::SkipEmptyParts);
                if (parts.size() == 2)
                    markers[k] = parts.at(1);
                qDebug() << "Trigger" << k + 1 << parts;
            }
            _headerGaveMarkers = true;
            emit setMarkers(markers);
        } else if (line.startsWith(QLatin1String("Total number of channels:"))) {
            _numOfChannels = readInt(lineValue(line));
            qDebug() << "Total number of channels" << lineValue(line) << _numOfChannels;
        } else if (line.startsWith(QLatin1String("Number of channels of EEG:"))) {
            _numOfChannels = readInt(lineValue(line));
            qDebug() << "Number of channels of EEG" << lineValue(line) << _numOfChannels;
        } else if (line.startsWith(QLatin1String("EEG sampling rate:"))) {
            QString value = lineValue(line);
            value.chop(14);
            _samplingRate = readInt(value);
            _infoGivesRate = true;
            qDebug() << "EEG sampling rate" << value << _samplingRate;
        } else if (line.startsWith(QLatin1String("Number of channels of Accelerometer:"))) {
            _hasAccelerometer = true;
            qDebug() << "Accelerometer present";
        } else if (line.startsWith(QLatin1String("Type of stimulation"))) {
            const QString v = lineValue(line);
            typeOfStimulation = v == QLatin1String("tDCS") ? 0
                                : v == QLatin1String("tACS+") ? 1
                                : v == QLatin1String("tRNS+") ? 2
                                                                : 3;
        } else if (line.startsWith(QLatin1String("Stimulation parameters"))) {
            const int n = labelChannels();
            if (_infoVersion == QLatin1String("1.2")) {
                int c = 0;
                QString l;
                while (c < n && lines.next(l)) {
                    if (l.contains(QLatin1String("Position")))
                        giveLabel(c++, lineValue(l));
                }
            } else {
                // Channel blocks: a heading "\tChannel c: " followed by its value lines
                // ("\t\t..."); the label is the value of the block's Position line. The
                // walk follows the headings, so whatever value lines a writer put under
                // a channel (standard or advanced configuration, converted files), the
                // labels of the following channels cannot shift.
                Q_UNUSED(typeOfStimulation)
                QString l;
                bool have = lines.next(l);
                int c = 0;
                while (have && c < n && l.startsWith(QLatin1String("\tChannel"))) {
                    QString label;
                    bool gotLabel = false;
                    have = lines.next(l);
                    while (have && l.startsWith(QLatin1String("\t\t"))) {
                        if (!gotLabel && l.startsWith(QLatin1String("\t\tPosition"))) {
                            label = lineValue(l);
                            gotLabel = true;
                        }
                        have = lines.next(l);
                    }
                    giveLabel(c++, label);
                }
                if (have)
                    lines.pushBack(l); // scanned like any other line
            }
        } else {
            continue;
        }
        _infoUnreadable = false;
    }
    // A file with no channel-count line counts 8 channels (as older ones may lack it); one
    // that says nothing at all leaves the count to the recording's columns.
    if (_numOfChannels == 0 && !_infoUnreadable)
        _numOfChannels = 8;
    _infoFile.close();
    return true;
}
