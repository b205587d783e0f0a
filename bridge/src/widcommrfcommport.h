// One RFCOMM connection: a client port of the stack and the ring its received bytes
// wait in. The stack's thread appends, one reader at a time takes with a time-out.
#pragma once

#include "bluetoothstack.h"
#include "receivering.h"

#include <condition_variable>
#include <mutex>

namespace quenlink {

class WIDCOMMRFCOMMPort : public PortEventSink {
public:
    WIDCOMMRFCOMMPort() = default;
    ~WIDCOMMRFCOMMPort() override;
    WIDCOMMRFCOMMPort(const WIDCOMMRFCOMMPort &) = delete;
    WIDCOMMRFCOMMPort &operator=(const WIDCOMMRFCOMMPort &) = delete;

    // Opens the port as a client; the stack's result code (0 for success).
    int openClient(BluetoothStack &stack, int channel, const Address &address, std::uint16_t maxFrameSize);
    bool purge(int flags);
    // Bytes copied, 0 when none arrived in time, -1 when the connection was closed.
    int read(std::uint8_t *buffer, unsigned length, unsigned timeoutUs);
    bool write(const std::uint8_t *bytes, unsigned length);
    // Closes the stack's port and wakes a waiting reader. No notification follows.
    void close();
    long long droppedBytes() const;

    // PortEventSink, on the stack's thread.
    void dataReceived(const std::uint8_t *bytes, std::uint16_t length) override;
    std::size_t receiveWindow() const override;

private:
    // Guards the stack's port; never held while taking m_ringMutex.
    std::mutex m_portMutex;
    std::unique_ptr<StackPort> m_port;

    mutable std::mutex m_ringMutex;
    std::condition_variable m_arrived;
    ReceiveRing m_ring;
    bool m_closed = false;
    long long m_dropped = 0;
    long long m_episodeDropped = 0;
};

} // namespace quenlink
