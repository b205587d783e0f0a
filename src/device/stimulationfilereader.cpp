/*
 * Reads a tab-separated stimulation file in chunks of lines. readLines opens the file on first use
 * and turns each line's first eight fields into 16-bit values, high byte first. It requires every
 * line to carry values in the same columns as the first. The open file, its position and the
 * column pattern persist between calls, so each call goes on where the last stopped. Any error
 * closes the file through _fail, and setFileName closes it when the name changes, so reading then
 * starts again at line one.
 */
#include "stimulationfilereader.h"

#include <QDebug>
#include <QStringList>
#include <QTextCodec>

StimulationFileReader::StimulationFileReader(const QString &fileName) : _fileName(fileName)
{
}

StimulationFileReader::~StimulationFileReader()
{
    if (_file.isOpen())
        _file.close();
}

void StimulationFileReader::setFileName(const QString &fileName)
{
    if (fileName == _fileName)
        return;
    if (_file.isOpen())
        _file.close();
    _fileName = fileName;
}

int StimulationFileReader::_fail(int result, const QString &message)
{
    // Closing here makes the next readLines reopen the file and reset the line count and column
    // pattern.
    _errorString = message;
    qDebug().noquote() << "StimulationFileReader:" << message;
    if (_file.isOpen())
        _file.close();
    return result;
}

int StimulationFileReader::readLines(int maxLines, QByteArray &buffer, int &byteCount, quint8 &channelMask,
                                     bool &endOfFile)
{
    endOfFile = false;
    _errorLine = 0;
    _errorString.clear();
    if (!_file.isOpen()) {
        _file.setFileName(_fileName);
        if (!_file.open(QIODevice::ReadOnly)) {
            _errorString = QStringLiteral("cannot open \"%1\" for reading: %2").arg(_fileName, _file.errorString());
            qDebug().noquote() << "StimulationFileReader:" << _errorString;
            return OpenOrReadFailed;
        }
        _stream.setDevice(&_file);
        // Latin-1 maps every byte to one character, so no byte sequence fails to decode.
        _stream.setCodec(QTextCodec::codecForName("ISO-8859-1"));
        // The line count and column pattern restart only when the file is opened.
        _lineNumber = 0;
        _fileColumns = -1;
    }

    // Outputs are cleared first, so any failed call leaves them empty and zero.
    channelMask = 0;
    byteCount = 0;
    buffer.clear();
    // The cap is 127 so that the count plus the end flag 128 fits in one byte.
    if (maxLines > MaxLinesPerCall)
        maxLines = MaxLinesPerCall;

    int lines = 0;
    quint8 mask = 0;
    while (lines < maxLines) {
        const QString line = _stream.readLine();
        // A null line means nothing more could be read. Only a clean end stops the loop; anything
        // else is a read error at the next line number.
        if (line.isNull()) {
            if (_stream.atEnd() && _stream.status() == QTextStream::Ok)
                break;
            _errorLine = _lineNumber + 1;
            buffer.clear();
            return _fail(OpenOrReadFailed, QStringLiteral("reading line %1 of \"%2\" failed").arg(_errorLine).arg(_fileName));
        }
        ++_lineNumber;
        // SkipEmptyParts treats a run of tabs as one separator, and drops a leading tab, so fields
        // are counted from the first non-empty one.
        const QStringList fields = line.split(QLatin1Char('\t'), Qt::SkipEmptyParts);
        if (fields.size() < 8) {
            _errorLine = _lineNumber;
            buffer.clear();
            return _fail(TooFewFields, QStringLiteral("line %1 has %2 fields, 8 are needed").arg(_lineNumber).arg(fields.size()));
        }
        QByteArray values;
        int lineColumns = 0;
        for (int i = 0; i < 8; ++i) {
            const QString &field = fields.at(i);
            // "*" adds no value and leaves its column bit clear.
            if (field == QLatin1String("*"))
                continue;
            bool ok = false;
            const int v = field.toInt(&ok, 10);
            if (!ok) {
                _errorLine = _lineNumber;
                buffer.clear();
                return _fail(NotANumber, QStringLiteral("line %1, column %2: \"%3\" is neither a number nor \"*\"")
                                             .arg(_lineNumber)
                                             .arg(i + 1)
                                             .arg(field));
            }
            // High byte first: 300 gives 0x01 0x2C, and -1 gives 0xFF 0xFF.
            values.append(char((v >> 8) & 0xFF));
            values.append(char(v & 0xFF));
            lineColumns |= 1 << i;
        }
        // The first line after opening fixes the pattern. For example, numbers everywhere except
        // "*" in column 2 give 0xFD.
        if (_fileColumns < 0)
            _fileColumns = lineColumns;
        if (lineColumns != _fileColumns) {
            _errorLine = _lineNumber;
            buffer.clear();
            return _fail(ColumnsDiffer, QStringLiteral("line %1 carries values in other columns than the first line")
                                            .arg(_lineNumber));
        }
        buffer.append(values);
        // Because every line matches, the mask equals the first line's columns, or 0 when no line
        // was read.
        mask |= quint8(lineColumns);
        ++lines;
    }
    byteCount = buffer.size();
    channelMask = mask;
    // The end is reported as soon as nothing is left, even when maxLines lines were read. Three
    // last lines return 131.
    if (_stream.atEnd()) {
        endOfFile = true;
        return lines + EndOfFileFlag;
    }
    return lines;
}
