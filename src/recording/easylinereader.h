#pragma once

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

// Buffered line reader over a random-access device, for the text recordings. Lines are
// handed out as pointers into the reader's buffer (valid until the next call); a line
// longer than the buffer is returned cut at the buffer's size and its rest is skipped,
// so a file without line ends can never make the reader grow without bound.
class EasyLineReader
{
public:
    static constexpr int DefaultBufferSize = 1 << 20;
    static constexpr int MaxLineLength = 1 << 16;

    explicit EasyLineReader(QIODevice *device = nullptr, int bufferSize = DefaultBufferSize);

    // Bytes asked of the device per read (the whole free buffer by default). A small
    // value suits readers that seek often and read one line after each seek.
    void setReadChunk(int bytes) { _readChunk = qMax(bytes, 512); }

    void setDevice(QIODevice *device);
    QIODevice *device() const { return _device; }

    // Positions the reader at byte `pos` of the device. False when the device refuses.
    bool seek(qint64 pos);
    // Byte position of the next line's first byte.
    qint64 pos() const { return _bufferStart + _offset; }
    bool atEnd();

    // Reads the next line. `data`/`length` exclude the line end (LF, or CR LF: a CR right
    // before the LF is dropped). `lineEndBytes` is 0 (last line without end), 1 or 2.
    // Returns false at the end of the data.
    bool readLine(const char **data, int *length, int *lineEndBytes = nullptr);

private:
    bool fill();

    QIODevice *_device = nullptr;
    QByteArray _buffer;
    int _bufferSize;
    int _readChunk;
    qint64 _bufferStart = 0; // device position of _buffer[0]
    int _offset = 0;         // next unread byte in _buffer
    int _filled = 0;         // valid bytes in _buffer
    bool _eof = false;
    QByteArray _overlong;    // head of the last overlong line
};
