/*
 * Hands out the lines of a file one at a time from a block buffer. open() and rewind() reset the
 * buffer and seek to the start. nextLine() scans the buffered bytes for a line feed and calls
 * fill() for more when none is left. fill() moves the unconsumed tail to the front before reading
 * the next block. A handed-out line points into _buffer, which fill() may move or reallocate, so
 * it holds only until the next call.
 */
#include "edflinereader.h"

#include <cstring>

// Block sizes below 4096 are raised to 4096.
EdfLineReader::EdfLineReader(int blockSize) : _blockSize(qMax(blockSize, 4096)) {}

bool EdfLineReader::open(const QString &fileName)
{
    // Drops any earlier file and its buffer, so a failed open leaves the reader closed and empty.
    close();
    _file.setFileName(fileName);
    if (!_file.open(QIODevice::ReadOnly))
        return false;
    _size = _file.size();
    return rewind();
}

void EdfLineReader::close()
{
    if (_file.isOpen())
        _file.close();
    _buffer.clear();
    _begin = _end = 0;
    _atEnd = false;
    _error = false;
    _consumed = 0;
}

bool EdfLineReader::rewind()
{
    _begin = _end = 0;
    _atEnd = false;
    _error = false;
    _consumed = 0;
    if (!_file.seek(0)) {
        _error = true;
        return false;
    }
    return true;
}

// Moves the unconsumed tail to the front and appends the next block of the file.
bool EdfLineReader::fill()
{
    if (_atEnd || _error)
        return false;
    const int tail = _end - _begin;
    // The buffer only grows: a line longer than one block grows the tail by a block on each call
    // until its line end is read.
    if (_buffer.size() < tail + _blockSize)
        _buffer.resize(tail + _blockSize);
    char *data = _buffer.data();
    if (tail > 0 && _begin > 0)
        std::memmove(data, data + _begin, size_t(tail));
    _begin = 0;
    _end = tail;
    const qint64 got = _file.read(data + _end, _blockSize);
    if (got < 0) {
        _error = true;
        return false;
    }
    if (got == 0) {
        _atEnd = true;
        return false;
    }
    _end += int(got);
    return true;
}

bool EdfLineReader::nextLine(const char *&line, int &length)
{
    int searchFrom = _begin;
    for (;;) {
        const char *data = _buffer.constData();
        const void *nl = _end > searchFrom
                             ? std::memchr(data + searchFrom, '\n', size_t(_end - searchFrom))
                             : nullptr;
        if (nl) {
            const int pos = int(static_cast<const char *>(nl) - data);
            line = data + _begin;
            length = pos - _begin;
            if (length > 0 && line[length - 1] == '\r')
                --length;
            _consumed += pos + 1 - _begin;
            _begin = pos + 1;
            return true;
        }
        // Bytes already searched without finding a line end. fill() moves them to offset 0, so the
        // search resumes after them rather than from the line start.
        const int searched = _end - _begin;
        if (!fill()) {
            if (_error)
                return false;
            // End of file: a last line without a line end.
            if (_end > _begin) {
                line = _buffer.constData() + _begin;
                length = _end - _begin;
                if (length > 0 && line[length - 1] == '\r')
                    --length;
                _consumed += _end - _begin;
                _begin = _end;
                return true;
            }
            return false;
        }
        searchFrom = _begin + searched;
    }
}
