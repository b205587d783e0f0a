#pragma once
// A simulated Shimmer GSR sensor on the simulated Bluetooth stack: a device with a PIN
// that takes the single-byte commands 05 (sampling rate, 2 argument bytes), 08 (sensors,
// 3), 21 (GSR range, 1), 07 (start streaming) and 20 (stop streaming), logs them, and
// streams 5-byte packets: 0x00, the 16-bit tick stamp of its 32768 Hz clock and the
// GSR word (14-bit reading, 2-bit range), little-endian. Plain C++ (no Qt).

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devicesim {

class ShimmerSimulator
{
public:
    struct Config
    {
        std::array<uint8_t, 6> address = {0x00, 0x06, 0x66, 0x12, 0x34, 0x56}; // stack order
        std::string name = "Shimmer3-1A2B";
        std::string pin = "1234";
        unsigned flags = 0x01 | 0x04; // in range, remembered, not bonded
        double packetsPerSecond = 100.0;
        double speed = 1.0;
        uint16_t firstTick = 1000;
        uint16_t gsrRaw = 0x1234;
        uint8_t gsrRange = 1;
    };

    explicit ShimmerSimulator(const Config &config);
    ~ShimmerSimulator();
    ShimmerSimulator(const ShimmerSimulator &) = delete;
    ShimmerSimulator &operator=(const ShimmerSimulator &) = delete;

    bool attach();
    std::array<uint8_t, 6> hostAddress() const;

    // Every command taken, with its argument bytes, in order.
    std::vector<std::vector<uint8_t>> commands() const;
    bool streaming() const;
    uint64_t packetsSent() const;

    // Sends one packet now, whatever the streaming state.
    void sendPacket(uint16_t tick, uint16_t raw, uint8_t range);
    void setAutoStream(bool on);            // packets at the set rate while streaming (default on)
    void setPacketsPerSecond(double rate);
    void stall(double ms);                   // nothing for a while
    void setSilent(bool silent);             // nothing at all
    void setKeepSendingAfterStop(bool on);   // the stop command is logged but ignored

    static std::array<uint8_t, 5> packet(uint16_t tick, uint16_t raw, uint8_t range);

private:
    static void peerHandler(void *user, const unsigned char *address, const unsigned char *bytes, unsigned length);
    void onHostBytes(const uint8_t *bytes, size_t length);
    void run();
    double nowMs() const;
    void sendLocked(const std::array<uint8_t, 5> &bytes);

    Config _config;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::thread _thread;
    bool _stop = false;
    bool _attached = false;
    std::vector<uint8_t> _pending; // command bytes not yet complete
    std::vector<std::vector<uint8_t>> _commands;
    bool _streaming = false;
    bool _autoStream = true;
    bool _silent = false;
    bool _keepSending = false;
    double _stallUntil = -1;
    double _nextPacketMs = 0;
    uint16_t _tick = 0;
    uint64_t _packets = 0;
};

} // namespace devicesim
