#pragma once

// A block of consecutive lines read from an EasyLineReader and copied into one buffer,
// so that several threads can parse the lines of a block at the same time (the reader's
// own pointers are only valid until its next call).

#include "easylinereader.h"

#include <vector>

class EasyLineBlock
{
public:
    void clear()
    {
        _bytes.clear();
        _offsets.clear();
        _lengths.clear();
    }
    int size() const { return int(_offsets.size()); }
    const char *line(int i) const { return _bytes.data() + _offsets[size_t(i)]; }
    int length(int i) const { return _lengths[size_t(i)]; }

    void append(const char *data, int length)
    {
        _offsets.push_back(_bytes.size());
        _lengths.push_back(length);
        _bytes.insert(_bytes.end(), data, data + length);
    }

    // Reads up to `maxLines` lines; returns the number read (fewer only at the end of the
    // data). Empty lines count like any other.
    int read(EasyLineReader &reader, int maxLines)
    {
        clear();
        const char *data = nullptr;
        int length = 0;
        while (size() < maxLines && reader.readLine(&data, &length))
            append(data, length);
        return size();
    }

private:
    std::vector<char> _bytes;
    std::vector<size_t> _offsets;
    std::vector<int> _lengths;
};
