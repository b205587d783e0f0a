/*
 * Copies bytes into and out of a fixed circular buffer, splitting each copy in two where it wraps
 * past the end.
 */
#include "receivering.h"

#include <algorithm>
#include <cstring>

namespace quenlink {

std::size_t ReceiveRing::append(const std::uint8_t *bytes, std::size_t length)
{
    // Bytes beyond freeSpace are dropped; only the returned count tells the caller.
    const std::size_t count = std::min(length, freeSpace());
    if (count == 0)
        return 0;
    // With m_write at 49990 and count 25, the first copy fills 10 bytes to the end and the second
    // puts 15 at the start; m_write becomes 15.
    const std::size_t first = std::min(count, Size - m_write);
    std::memcpy(m_buffer.data() + m_write, bytes, first);
    std::memcpy(m_buffer.data(), bytes + first, count - first);
    m_write = (m_write + count) % Size;
    return count;
}

std::size_t ReceiveRing::take(std::uint8_t *out, std::size_t length)
{
    const std::size_t count = std::min(length, unread());
    if (count == 0)
        return 0;
    const std::size_t first = std::min(count, Size - m_read);
    std::memcpy(out, m_buffer.data() + m_read, first);
    std::memcpy(out + first, m_buffer.data(), count - first);
    m_read = (m_read + count) % Size;
    return count;
}

} // namespace quenlink
