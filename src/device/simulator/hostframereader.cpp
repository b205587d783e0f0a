/*
 * Splits received bytes into host frames. Bytes collect in a buffer. feed looks for "SOF", reads
 * the length byte at offset 3 and checks for "EOF" at the frame's last three bytes. Finished
 * frames go to the caller, and an unfinished tail waits for the next call.
 */
#include "hostframereader.h"

namespace devicesim {

void HostFrameReader::reset()
{
    _buffer.clear();
    _skipped = 0;
}

void HostFrameReader::feed(const uint8_t *bytes, size_t length, std::vector<HostFrame> &out)
{
    _buffer.insert(_buffer.end(), bytes, bytes + length);
    size_t pos = 0;
    for (;;) {
        // Find the start marker.
        while (pos + 3 <= _buffer.size()
               && !(_buffer[pos] == 'S' && _buffer[pos + 1] == 'O' && _buffer[pos + 2] == 'F')) {
            ++pos;
            ++_skipped;
        }
        if (pos + 4 > _buffer.size())
            break;
        const size_t total = _buffer[pos + 3];
        // A frame has at least 9 bytes: 3 start, 1 length, 2 command and 3 end bytes. A shorter
        // length cannot open a frame, so the scan moves on one byte.
        if (total < 9) {
            ++pos;
            ++_skipped;
            continue;
        }
        if (pos + total > _buffer.size())
            break;
        const uint8_t *f = _buffer.data() + pos;
        if (f[total - 3] != 'E' || f[total - 2] != 'O' || f[total - 1] != 'F') {
            ++pos;
            ++_skipped;
            continue;
        }
        HostFrame frame;
        frame.bytes.assign(f, f + total);
        frame.command0 = f[4];
        frame.command1 = f[5];
        frame.sections.assign(f + 6, f + total - 3);
        out.push_back(std::move(frame));
        pos += total;
    }
    // Drops what was scanned. What stays is a partial frame from its "SOF", or up to two bytes
    // that may begin one.
    _buffer.erase(_buffer.begin(), _buffer.begin() + std::ptrdiff_t(pos));
}

} // namespace devicesim
