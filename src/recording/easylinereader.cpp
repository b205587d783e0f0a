/*
 * Reads lines from a QIODevice through one buffer whose device position is tracked, so pos() stays
 * exact across refills and seeks. fill() moves the unread tail to the front and appends up to one
 * read chunk. readLine() looks for LF in the buffered bytes and refills until one appears, the
 * buffered part without LF reaches MaxLineLength, or the device ends. seek() and setDevice() drop
 * the buffer, so data handed out before them must not be used afterwards.
 */
#include "easylinereader.h"

#include <QIODevice>

#include <cstring>

// The buffer holds at least 2 x MaxLineLength bytes, so after compaction a line shorter than
// MaxLineLength always has room to be read whole.
EasyLineReader::EasyLineReader(QIODevice *device, int bufferSize)
    : _device(device), _bufferSize(qMax(bufferSize, 2 * MaxLineLength)), _readChunk(_bufferSize)
{
    _buffer.resize(_bufferSize);
    if (_device)
        _bufferStart = _device->pos();
}

void EasyLineReader::setDevice(QIODevice *device)
{
    _device = device;
    _bufferStart = device ? device->pos() : 0;
    _offset = _filled = 0;
    _eof = false;
}

bool EasyLineReader::seek(qint64 pos)
{
    _offset = _filled = 0;
    _eof = false;
    _bufferStart = pos;
    if (!_device || pos < 0)
        return false;
    return _device->seek(pos);
}

bool EasyLineReader::fill()
{
    if (!_device || _eof)
        return false;
    // Keep the unread tail, move it to the front.
    const int tail = _filled - _offset;
    if (tail > 0 && _offset > 0)
        std::memmove(_buffer.data(), _buffer.constData() + _offset, size_t(tail));
    // Adding _offset before zeroing it keeps _bufferStart + _offset equal to the position of the
    // next unread byte.
    _bufferStart += _offset;
    _offset = 0;
    _filled = tail;
    // A buffer full of unread bytes leaves no room to read into, which counts like the end of the
    // data.
    if (_filled >= _bufferSize)
        return false;
    const qint64 got = _device->read(_buffer.data() + _filled, qMin(_bufferSize - _filled, _readChunk));
    if (got <= 0) {
        _eof = true;
        return false;
    }
    _filled += int(got);
    return true;
}

bool EasyLineReader::atEnd()
{
    if (_offset < _filled)
        return false;
    return !fill();
}

bool EasyLineReader::readLine(const char **data, int *length, int *lineEndBytes)
{
    if (_offset >= _filled && !fill())
        return false;
    for (;;) {
        const char *start = _buffer.constData() + _offset;
        const int avail = _filled - _offset;
        const void *nl = std::memchr(start, '\n', size_t(avail));
        if (nl) {
            int len = int(static_cast<const char *>(nl) - start);
            int end = 1;
            // A CR counts as part of the line end only right before the LF; a CR elsewhere stays
            // in the line.
            if (len > 0 && start[len - 1] == '\r') {
                --len;
                end = 2;
            }
            _offset += len + end;
            *data = start;
            *length = len;
            if (lineEndBytes)
                *lineEndBytes = end;
            return true;
        }
        // The head is copied because the refills below overwrite the buffer the pointer would
        // refer to.
        if (avail >= MaxLineLength) {
            // Overlong line: hand out its first MaxLineLength bytes, skip to its end.
            _overlong = QByteArray(start, MaxLineLength);
            _offset = _filled;
            for (;;) {
                if (!fill())
                    break;
                const void *e = std::memchr(_buffer.constData(), '\n', size_t(_filled));
                if (e) {
                    // Reading resumes just after the LF that ends the overlong line.
                    _offset = int(static_cast<const char *>(e) - _buffer.constData()) + 1;
                    break;
                }
                _offset = _filled;
            }
            *data = _overlong.constData();
            *length = _overlong.size();
            if (lineEndBytes)
                *lineEndBytes = 1;
            return true;
        }
        // When nothing more can be read, the bytes left over form a last line without a line end.
        if (!fill()) {
            // Last line without a line end.
            if (_filled - _offset <= 0)
                return false;
            start = _buffer.constData() + _offset;
            int len = _filled - _offset;
            _offset = _filled;
            *data = start;
            *length = len;
            if (lineEndBytes)
                *lineEndBytes = 0;
            return true;
        }
    }
}
