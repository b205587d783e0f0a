#pragma once
// Finds the host-to-device frames in the bytes a simulated device receives:
// "SOF", total length (one byte), command byte 0, command byte 1, sections, "EOF".
// Plain C++ (no Qt).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace devicesim {

struct HostFrame
{
    std::vector<uint8_t> bytes; // the whole frame, "SOF" to "EOF"
    uint8_t command0 = 0;
    uint8_t command1 = 0;
    std::vector<uint8_t> sections; // bytes between command byte 1 and "EOF"
};

class HostFrameReader
{
public:
    // Appends every frame the bytes complete to `out`. Bytes that cannot start a
    // frame are skipped (counted by skippedBytes()).
    void feed(const uint8_t *bytes, size_t length, std::vector<HostFrame> &out);
    void reset();
    size_t skippedBytes() const { return _skipped; }
    size_t pendingBytes() const { return _buffer.size(); }

private:
    std::vector<uint8_t> _buffer;
    size_t _skipped = 0;
};

} // namespace devicesim
