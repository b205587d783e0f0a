/*
 * Wraps one client port of the stack together with the ring that holds its received bytes. The
 * stack's thread pushes data in through dataReceived and asks receiveWindow how much still fits; a
 * caller's thread takes bytes out with read, waiting on m_arrived. Two mutexes split the work:
 * m_portMutex covers open, purge, write and close on the stack's port, and m_ringMutex covers the
 * ring, the closed flag and the drop counters. close takes them one after the other, never
 * together, and its m_closed flag wakes and ends any waiting read.
 */
#include "widcommrfcommport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace quenlink {

namespace {
constexpr unsigned WaitStepUs = 10000;
constexpr std::size_t MaxWrite = 0xFFFF;
} // namespace

WIDCOMMRFCOMMPort::~WIDCOMMRFCOMMPort() { close(); }

int WIDCOMMRFCOMMPort::openClient(BluetoothStack &stack, int channel, const Address &address,
                                  std::uint16_t maxFrameSize)
{
    int result = -1;
    std::lock_guard<std::mutex> lock(m_portMutex);
    m_port = stack.openClientPort(channel, address, maxFrameSize, this, &result);
    // A null port that reports success would look like an opened port to the caller, so it is
    // turned into -1.
    if (!m_port && result == 0)
        result = -1;
    return m_port ? 0 : result;
}

bool WIDCOMMRFCOMMPort::purge(int flags)
{
    std::lock_guard<std::mutex> lock(m_portMutex);
    return m_port && m_port->purge(flags);
}

int WIDCOMMRFCOMMPort::read(std::uint8_t *buffer, unsigned length, unsigned timeoutUs)
{
    std::unique_lock<std::mutex> lock(m_ringMutex);
    if (m_closed)
        return -1;
    // The wait runs in whole 10 ms steps: a time-out below one step does not wait.
    const unsigned steps = timeoutUs / WaitStepUs;
    if (steps > 0 && m_ring.unread() < length) {
        // For example, a time-out of 25000 us gives 2 steps, so the wait lasts at most 20 ms.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(std::uint64_t(steps) * WaitStepUs);
        m_arrived.wait_until(lock, deadline, [&] { return m_closed || m_ring.unread() >= length; });
        if (m_closed)
            return -1;
    }
    // This check comes after the wait, so a zero length or null buffer can still be used to wait
    // for data and then returns 0.
    if (length == 0 || !buffer)
        return 0;
    return static_cast<int>(m_ring.take(buffer, length));
}

bool WIDCOMMRFCOMMPort::write(const std::uint8_t *bytes, unsigned length)
{
    std::lock_guard<std::mutex> lock(m_portMutex);
    if (!m_port || (!bytes && length > 0))
        return false;
    // The stack takes 16-bit lengths: a longer write goes out in pieces.
    std::size_t done = 0;
    do {
        // For example, 70000 bytes go out as 65535 and then 4465. A zero-length write still makes
        // one call, of zero bytes.
        const std::size_t piece = std::min<std::size_t>(MaxWrite, length - done);
        std::uint16_t written = 0;
        if (!m_port->write(bytes + done, static_cast<std::uint16_t>(piece), &written))
            return false;
        done += piece;
    } while (done < length);
    return true;
}

void WIDCOMMRFCOMMPort::close()
{
    {
        // The port mutex is released before the ring mutex is taken, keeping the lock order used
        // elsewhere.
        std::lock_guard<std::mutex> lock(m_portMutex);
        if (m_port) {
            m_port->close();
            m_port.reset();
        }
    }
    std::lock_guard<std::mutex> lock(m_ringMutex);
    m_closed = true;
    m_arrived.notify_all();
}

long long WIDCOMMRFCOMMPort::droppedBytes() const
{
    std::lock_guard<std::mutex> lock(m_ringMutex);
    return m_dropped;
}

std::size_t WIDCOMMRFCOMMPort::receiveWindow() const
{
    std::lock_guard<std::mutex> lock(m_ringMutex);
    // A closed port takes (and discards) anything.
    return m_closed ? SIZE_MAX : m_ring.freeSpace();
}

void WIDCOMMRFCOMMPort::dataReceived(const std::uint8_t *bytes, std::uint16_t length)
{
    std::lock_guard<std::mutex> lock(m_ringMutex);
    if (m_closed || !bytes)
        return;
    // A chunk larger than the free space keeps what fits: unread bytes are never
    // overwritten. The loss is counted and reported once per overflow episode.
    const std::size_t kept = m_ring.append(bytes, length);
    // For example, 300 bytes arriving with 100 free keep 100 and lose 200; only the first losing
    // chunk of a run prints.
    const std::size_t lost = length - kept;
    if (lost > 0) {
        if (m_episodeDropped == 0)
        {
            std::printf("receive ring full, dropping received bytes\n");
            std::fflush(stdout);
        }
        m_dropped += static_cast<long long>(lost);
        m_episodeDropped += static_cast<long long>(lost);
    } else if (m_episodeDropped > 0) {
        std::printf("receive ring overflow over, %lld bytes dropped\n", m_episodeDropped);
        std::fflush(stdout);
        m_episodeDropped = 0;
    }
    if (kept > 0)
        m_arrived.notify_all();
}

} // namespace quenlink
