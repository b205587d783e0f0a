#pragma once

// Reads a text recording line by line in large blocks, for the passes of the EDF export.
// The lines are handed out as byte ranges into the reader's buffer (valid until the
// next call), without their line end (LF or CR LF). The reader only reads; splitting
// and number parsing are the callers' (see easyformat.h).

#include <QByteArray>
#include <QFile>
#include <QString>

class EdfLineReader
{
public:
    explicit EdfLineReader(int blockSize = 1 << 20);

    // Opens the file read-only; false (with errorString()) when it cannot be read.
    bool open(const QString &fileName);
    void close();
    // Back to the first line.
    bool rewind();

    // The next line; false at the end of the file or on a read error (see hasError()).
    // The last line of a file counts even without a line end.
    bool nextLine(const char *&line, int &length);

    qint64 size() const { return _size; }
    // Bytes consumed so far: the lines handed out and their line ends.
    qint64 position() const { return _consumed; }
    bool hasError() const { return _error; }
    QString errorString() const { return _file.errorString(); }

private:
    bool fill();

    QFile _file;
    QByteArray _buffer;
    int _blockSize;
    int _begin = 0;   // first unconsumed byte in _buffer
    int _end = 0;     // end of valid data in _buffer
    bool _atEnd = false;
    bool _error = false;
    qint64 _size = 0;
    qint64 _consumed = 0;
};
