// Fixed receive ring of one connection: the stack's thread appends, the reader takes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quenlink {

class ReceiveRing {
public:
    static constexpr std::size_t Size = 50000;
    // The ring is empty when both positions are equal, so it holds at most Size - 1 bytes.
    static constexpr std::size_t Capacity = Size - 1;

    std::size_t unread() const { return (m_write + Size - m_read) % Size; }
    std::size_t freeSpace() const { return Capacity - unread(); }

    // Appends what fits of the chunk, oldest unread bytes untouched; returns the count kept.
    std::size_t append(const std::uint8_t *bytes, std::size_t length);
    // Copies up to length unread bytes into out in arrival order; returns the count.
    std::size_t take(std::uint8_t *out, std::size_t length);
    void clear() { m_read = m_write = 0; }

private:
    std::array<std::uint8_t, Size> m_buffer {};
    std::size_t m_read = 0;
    std::size_t m_write = 0;
};

} // namespace quenlink
