#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTextStream>

// Reads a real-time stimulation file into the value blocks of the real-time
// stimulation frame (sample form), a few time points per call.
//
// File: one line per time point, at least 8 tab-separated fields (runs of tabs count
// as one separator, fields after the eighth are ignored); field i is stimulation
// channel i, a decimal integer or "*" for no value. Every line must carry values in
// the same columns as the file's first line, because a block is read by the device
// as (channels in the mask) x (time points) values.
class StimulationFileReader
{
public:
    enum Result {
        OpenOrReadFailed = -1,
        TooFewFields = -2,
        NotANumber = -3,
        ColumnsDiffer = -4,
        EndOfFileFlag = 128
    };
    static constexpr int MaxLinesPerCall = 127; // the count shares its byte with the end flag

    explicit StimulationFileReader(const QString &fileName = QString());
    ~StimulationFileReader();

    QString fileName() const { return _fileName; }
    // A different name closes the open file; the same name keeps its position.
    void setFileName(const QString &fileName);

    // Reads up to maxLines lines (at most 127) and replaces `buffer` with their values,
    // each as its low 16 bits, high byte first. Returns the number of lines read, with
    // bit 7 (128) added once the end of the file is reached, or a negative Result.
    // After an error, errorLine() gives the 1-based line number in the file (0 when
    // the file did not open) and the file is closed, so the next call starts again
    // at its first line.
    int readLines(int maxLines, QByteArray &buffer, int &byteCount, quint8 &channelMask, bool &endOfFile);

    int errorLine() const { return _errorLine; }
    QString errorString() const { return _errorString; }

private:
    int _fail(int result, const QString &message);

    QString _fileName;
    QFile _file;
    QTextStream _stream;
    int _lineNumber = 0;   // lines consumed from the open file
    int _fileColumns = -1; // value columns of the file's first line, -1 before it
    int _errorLine = 0;
    QString _errorString;
};
