/*
 * Runs a simulated Shimmer sensor on the simulated stack. attach registers the device and its peer
 * handler and starts a worker thread. Host bytes pass through peerHandler to onHostBytes, which
 * splits them into commands, logs them and turns streaming on with 0x07 and off with 0x20. The
 * worker wakes about once a millisecond and, while streaming and auto-stream are on, sends every
 * packet that has come due. One mutex guards all state, which the stack callback, the worker and
 * the setters share; sendLocked expects it to be held.
 */
#include "shimmersimulator.h"

#include "quenlink_sim.h"

#include <chrono>

namespace devicesim {

namespace {
// Passed as the device class when the device is added to the stack.
const uint8_t SensorClass[3] = {0x00, 0x1F, 0x00};

// Argument bytes that follow each command code.
int argumentCount(uint8_t code)
{
    // A code not listed here, such as 0x07 or 0x20, has no argument bytes, so it is taken as a
    // one-byte command.
    switch (code) {
    case 0x05:
        return 2;
    case 0x08:
        return 3;
    case 0x21:
        return 1;
    default:
        return 0;
    }
}
} // namespace

ShimmerSimulator::ShimmerSimulator(const Config &config) : _config(config), _tick(config.firstTick) {}

ShimmerSimulator::~ShimmerSimulator()
{
    {
        // _stop is set under the lock so the worker sees it when it wakes. The worker is joined
        // before the peer handler is cleared.
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    if (_thread.joinable())
        _thread.join();
    if (_attached) {
        qlsim_set_peer_handler(_config.address.data(), nullptr, nullptr);
        qlsim_flush();
    }
}

bool ShimmerSimulator::attach()
{
    // Fails if the stack refuses the device or the handler. A repeated attach does not start a
    // second thread.
    if (qlsim_add_device(_config.address.data(), SensorClass, _config.name.c_str(), _config.flags) != 1)
        return false;
    // An empty PIN is passed to the stack as null.
    qlsim_set_device_pin(_config.address.data(), _config.pin.empty() ? nullptr : _config.pin.c_str());
    if (qlsim_set_peer_handler(_config.address.data(), &ShimmerSimulator::peerHandler, this) != 1)
        return false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _attached = true;
    }
    if (!_thread.joinable())
        _thread = std::thread([this] { run(); });
    return true;
}

std::array<uint8_t, 6> ShimmerSimulator::hostAddress() const
{
    // Reverses the stack-order bytes: 00 06 66 12 34 56 becomes 56 34 12 66 06 00.
    std::array<uint8_t, 6> a;
    for (int i = 0; i < 6; ++i)
        a[size_t(i)] = _config.address[size_t(5 - i)];
    return a;
}

std::array<uint8_t, 5> ShimmerSimulator::packet(uint16_t tick, uint16_t raw, uint8_t range)
{
    // Example: tick 1000 (0x03E8), raw 0x1234, range 1 give 00 E8 03 34 52, where 0x52 is 0x40
    // (range 1 shifted left 6) plus 0x12 (raw bits 8 to 13).
    return {0x00, uint8_t(tick), uint8_t(tick >> 8), uint8_t(raw), uint8_t(((range & 3) << 6) | ((raw >> 8) & 0x3F))};
}

double ShimmerSimulator::nowMs() const
{
    // Scaled by speed. Every deadline (_stallUntil, _nextPacketMs) uses this scaled clock, so at
    // speed 2 packets come twice as often.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count()
           * _config.speed;
}

std::vector<std::vector<uint8_t>> ShimmerSimulator::commands() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _commands;
}

bool ShimmerSimulator::streaming() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _streaming;
}

uint64_t ShimmerSimulator::packetsSent() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _packets;
}

void ShimmerSimulator::sendLocked(const std::array<uint8_t, 5> &bytes)
{
    // While silent or stalled the packet is dropped and not counted.
    if (_silent || nowMs() < _stallUntil)
        return;
    qlsim_peer_send(_config.address.data(), bytes.data(), unsigned(bytes.size()));
    ++_packets;
}

void ShimmerSimulator::sendPacket(uint16_t tick, uint16_t raw, uint8_t range)
{
    std::lock_guard<std::mutex> lock(_mutex);
    sendLocked(packet(tick, raw, range));
}

void ShimmerSimulator::setAutoStream(bool on)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _autoStream = on;
}

void ShimmerSimulator::setPacketsPerSecond(double rate)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _config.packetsPerSecond = rate;
}

void ShimmerSimulator::stall(double ms)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Scaling ms by speed, like the clock, makes the stall last ms of real time at any speed.
    _stallUntil = nowMs() + ms * _config.speed;
}

void ShimmerSimulator::setSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _silent = silent;
}

void ShimmerSimulator::setKeepSendingAfterStop(bool on)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _keepSending = on;
}

void ShimmerSimulator::peerHandler(void *user, const unsigned char *, const unsigned char *bytes, unsigned length)
{
    static_cast<ShimmerSimulator *>(user)->onHostBytes(bytes, length);
}

void ShimmerSimulator::onHostBytes(const uint8_t *bytes, size_t length)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _pending.insert(_pending.end(), bytes, bytes + length);
    while (!_pending.empty()) {
        // A command is its code plus its argument bytes. An incomplete one stays in _pending; for
        // example, 05 64 waits for one more byte.
        const size_t need = 1 + size_t(argumentCount(_pending[0]));
        if (_pending.size() < need)
            break;
        std::vector<uint8_t> command(_pending.begin(), _pending.begin() + std::ptrdiff_t(need));
        _pending.erase(_pending.begin(), _pending.begin() + std::ptrdiff_t(need));
        if (command[0] == 0x07) {
            _streaming = true;
            // The first packet comes due one period after the start command, 10 ms at 100 packets
            // per second.
            _nextPacketMs = nowMs() + 1000.0 / _config.packetsPerSecond;
        } else if (command[0] == 0x20 && !_keepSending) {
            // With keep-sending on, the stop command is still logged below but streaming goes on.
            _streaming = false;
        }
        _commands.push_back(std::move(command));
    }
}

void ShimmerSimulator::run()
{
    std::unique_lock<std::mutex> lock(_mutex);
    while (!_stop) {
        // Waits at most 1 ms and releases the lock meanwhile, so the handler and setters can run.
        // The destructor's notify ends the wait early.
        _wake.wait_for(lock, std::chrono::milliseconds(1));
        if (_stop || !_streaming || !_autoStream)
            continue;
        const double now = nowMs();
        const double period = 1000.0 / _config.packetsPerSecond;
        // Catches up on every packet that came due after a late wake, at most 1000 per wake.
        for (int n = 0; now >= _nextPacketMs && n < 1000; ++n) {
            sendLocked(packet(_tick, _config.gsrRaw, _config.gsrRange));
            // The 32768 Hz tick moves by 32768 / rate, rounded: at 100 per second, 327.68 + 0.5
            // truncates to 328. It wraps at 16 bits.
            _tick = uint16_t(_tick + uint16_t(32768.0 / _config.packetsPerSecond + 0.5));
            // The deadline steps from the previous deadline, not from now, which keeps the average
            // rate. Dropped packets still use up their tick and deadline, so the stamps show the
            // gap.
            _nextPacketMs += period;
        }
    }
}

} // namespace devicesim
