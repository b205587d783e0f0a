/*
 * Simulates one amplifier and stimulator on the qlsim Bluetooth stack: attach() registers the
 * address, a peer handler and flow control, then starts a clock thread running run(). Host bytes
 * arrive on the stack's thread through peerHandler() and onHostBytes(), which parses and logs
 * frames, applies scripted refusals and hands each frame to handleFrame() to write register banks,
 * switch streaming, stimulation or impedance on and off and send a reply. Each tick of run() sends
 * due delayed acknowledges, catch-up EEG frames, stimulation frames and idle frames, and every
 * reply goes out through sendFrame() and sendRaw(), where the scripted drops, corruption, stalls
 * and silence are applied. All shared state is guarded by _mutex, and the public setters only arm
 * counters that these paths consume. After a page-count frame the device is in bootloader mode,
 * and host bytes are cut into firmware pages instead of frames.
 */
#include "devicesimulator.h"

#include "quenlink_sim.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace devicesim {

namespace {

const uint8_t DeviceClass[3] = {0x00, 0x1F, 0x00};

// Each pass clears the lowest set bit, so the loop runs once per set bit: 0xA5 needs four passes.
int popcount8(uint8_t v)
{
    int n = 0;
    for (; v; v &= uint8_t(v - 1))
        ++n;
    return n;
}

} // namespace

// Without a host clock from the caller, steady_clock milliseconds are used; a supplied function
// lets tests control all device time.
DeviceSimulator::DeviceSimulator(const Config &config) : _config(config)
{
    if (!_config.hostClockMs)
        _config.hostClockMs = [] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
    // samplesPerFrame() and stampIncrement() read this register as a sample count, so it starts at
    // 1 rather than 0.
    _eeg[81] = 1;
    // Default impedances run 5000, 5100, … 5700, one per channel.
    for (int i = 0; i < 8; ++i)
        _impedance[size_t(i)] = uint32_t(5000 + 100 * i);
}

// _stop is set under the lock and the thread is woken and joined before the handler is removed, so
// no device frame is produced after the peer is torn down.
DeviceSimulator::~DeviceSimulator()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    if (_thread.joinable())
        _thread.join();
    if (_attached) {
        qlsim_set_peer_handler(_config.address.data(), nullptr, nullptr);
        // Bytes still held for a host that stopped reading go out at once.
        qlsim_set_flow_control(_config.address.data(), 0);
        // A handler call already queued on the stack's thread finishes before we go.
        qlsim_flush();
    }
}

// Stops at the first qlsim call that does not return 1, without undoing earlier steps; a repeated
// attach() starts no second thread, but it does restart device time.
bool DeviceSimulator::attach()
{
    if (qlsim_add_device(_config.address.data(), DeviceClass, _config.name.c_str(), _config.flags) != 1)
        return false;
    if (qlsim_set_peer_handler(_config.address.data(), &DeviceSimulator::peerHandler, this) != 1)
        return false;
    if (qlsim_set_flow_control(_config.address.data(), _config.flowControl ? 1 : 0) != 1)
        return false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Device time and deviceClock() count from this moment.
        _hostStartMs = hostMs();
        _attached = true;
    }
    if (!_thread.joinable())
        _thread = std::thread([this] { run(); });
    return true;
}

// The configured address reversed: configured bytes 01 02 03 04 05 06 come back as 06 05 04 03 02
// 01.
std::array<uint8_t, 6> DeviceSimulator::hostAddress() const
{
    std::array<uint8_t, 6> a;
    for (int i = 0; i < 6; ++i)
        a[size_t(i)] = _config.address[size_t(5 - i)];
    return a;
}

// A fixed base per channel, alternating in sign and growing by 20000 per channel, plus a wobble of
// -100..99 that repeats every 200 samples; channel 1 at sample 2 gives -40000 + (74 + 11) % 200 -
// 100 = -40015.
int32_t DeviceSimulator::waveform(int channel, uint64_t sampleIndex)
{
    const int32_t base = (channel % 2 ? -1 : 1) * (channel + 1) * 20000;
    return base + int32_t((sampleIndex * 37u + uint64_t(channel) * 11u) % 200u) - 100;
}

// Without a tone this is the plain waveform; otherwise a sine of toneMicroVolts, about 20.97 codes
// per microvolt, is added at the stream's sample rate.
int32_t DeviceSimulator::sampleCode(int channel, uint64_t sampleIndex) const
{
    const int32_t v = waveform(channel, sampleIndex);
    if (_config.toneHz <= 0)
        return v;
    // One code is 2.4 V / 6 / (2^23 - 1) at the input.
    const double codesPerMicroVolt = 6.0 * 8388607.0 / 2.4e6;
    const double phase = 2.0 * M_PI * _config.toneHz * double(sampleIndex) / sampleRate();
    return v + int32_t(std::lround(_config.toneMicroVolts * codesPerMicroVolt * std::sin(phase)));
}

double DeviceSimulator::hostMs() const { return _config.hostClockMs(); }

// Host milliseconds since attach(), scaled by speed: at speed 2 a host second is two device
// seconds, so frames come twice as fast.
double DeviceSimulator::deviceNowMs() const { return (hostMs() - _hostStartMs) * _config.speed; }

// Adding _hostStartMs makes the clock an absolute value rather than zero at attach; the rounded
// value is then cut to 32 bits and wraps.
uint32_t DeviceSimulator::deviceClock() const
{
    return uint32_t(int64_t(std::llround(_hostStartMs + deviceNowMs() + _config.deviceClockOffsetMs)));
}

// ---- Accessors ----

int DeviceSimulator::status() const
{
    // Every accessor and setter takes _mutex, so tests can use them from any thread while the
    // clock thread and the stack's handler are running.
    std::lock_guard<std::mutex> lock(_mutex);
    return _status;
}

uint8_t DeviceSimulator::eegRegister(int address) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Addresses outside a bank read as 0 and writes to them are ignored, matching the 128-, 256-
    // and 4-byte banks.
    return address >= 0 && address < 128 ? _eeg[address] : 0;
}

uint8_t DeviceSimulator::stimRegister(int address) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return address >= 0 && address < 256 ? _stim[address] : 0;
}

uint8_t DeviceSimulator::accelRegister(int address) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return address >= 0 && address < 4 ? _accel[address] : 0;
}

void DeviceSimulator::setEEGRegister(int address, uint8_t value)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (address >= 0 && address < 128)
        _eeg[address] = value;
}

void DeviceSimulator::setStimRegister(int address, uint8_t value)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (address >= 0 && address < 256)
        _stim[address] = value;
}

uint64_t DeviceSimulator::samplesSent() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _samplesSent;
}

uint64_t DeviceSimulator::framesSent() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _framesSent;
}

double DeviceSimulator::streamStartHostMs() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _streamStartHostMs;
}

std::vector<HostFrame> DeviceSimulator::hostFrames() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _log;
}

void DeviceSimulator::clearHostFrames()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _log.clear();
}

std::vector<DeviceSimulator::RealTimeBlock> DeviceSimulator::realTimeBlocks() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _realTime;
}

int DeviceSimulator::countFrames(uint8_t command0, uint8_t command1) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return int(std::count_if(_log.begin(), _log.end(), [&](const HostFrame &f) {
        return f.command0 == command0 && f.command1 == command1;
    }));
}

// ---- Settings and misbehaviour ----

void DeviceSimulator::setSampleLimit(uint64_t samples)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _sampleLimit = samples;
}

void DeviceSimulator::setImpedance(int channel, uint32_t value)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (channel >= 0 && channel < 8)
        _impedance[size_t(channel)] = value;
}

void DeviceSimulator::setFirmwareVersion(int version)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _config.firmwareVersion = version;
}

void DeviceSimulator::setBatteryBytes(const std::array<uint8_t, 4> &bytes)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _config.batteryBytes = bytes;
}

void DeviceSimulator::setDeviceClockOffset(double ms)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _config.deviceClockOffsetMs = ms;
}

void DeviceSimulator::endStimulation(uint8_t result)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_stimulating)
        endStimulationLocked(result);
}

void DeviceSimulator::startStimulation()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_stimulating)
        startStimulationLocked();
}

void DeviceSimulator::dropFrames(int count, uint64_t atFrame)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _dropFrames = count;
    _dropFramesAt = atFrame;
}

void DeviceSimulator::dropBytes(int count, uint64_t atFrame)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _dropBytes = count;
    _dropBytesAt = atFrame;
}

void DeviceSimulator::corruptFrames(int count, uint64_t atFrame)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _corruptFrames = count;
    _corruptFramesAt = atFrame;
}

void DeviceSimulator::injectBytes(const std::vector<uint8_t> &bytes, uint64_t atFrame)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _inject = bytes;
    _injectAt = atFrame;
}

// Measured on the device clock, so at speed 2 a stall of 100 lasts 50 host milliseconds; while it
// lasts sendRaw() holds bytes back and run() releases them once it has passed.
void DeviceSimulator::stall(double deviceMs)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _stallUntilMs = deviceNowMs() + deviceMs;
}

void DeviceSimulator::setSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _silent = silent;
}

void DeviceSimulator::setNeverAcknowledge(bool on)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _neverAck = on;
}

void DeviceSimulator::setAcknowledgeRealTimeBlocks(bool on)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _ackRealTime = on;
}

void DeviceSimulator::stopAcknowledgingRealTimeBlocksAtStart()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _stopAckRealTimeAtStart = true;
}

void DeviceSimulator::restartStamps(uint64_t atFrame)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _restartAt = atFrame;
}

void DeviceSimulator::corruptRegisterReadbacks(int count)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _corruptReadbacks = count;
}

void DeviceSimulator::answerRegisterReadsShort(int registers)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _shortAnswers = registers;
}

// Does not take _mutex; the stack reports the drop to the host.
void DeviceSimulator::disconnect() { qlsim_peer_disconnect(_config.address.data()); }

// A negative count refuses every stop frame from now on, since onHostBytes() only decrements
// positive counts.
void DeviceSimulator::refuseStops(int count)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _refuseStops = count;
}

void DeviceSimulator::refuseStimulationWrites(int skip, int count)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Negative arguments count as 0, so these never arm a refusal with a negative count.
    _stimWritesBeforeRefusal = std::max(skip, 0);
    _refuseStimWrites = std::max(count, 0);
}

// A negative count delays every acknowledge, because sendFrame() only counts positive values down.
void DeviceSimulator::setAcknowledgeDelay(double deviceMs, int count)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _ackDelayMs = deviceMs;
    _lateAcks = count;
}

void DeviceSimulator::setAcknowledgeStarts(bool on)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _ackStarts = on;
}

int DeviceSimulator::stopFramesReceived() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _stopFrames;
}

bool DeviceSimulator::isStimulating() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _stimulating;
}

void DeviceSimulator::setPageAckFromZero(bool fromZero)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _pageAckFromZero = fromZero;
}

void DeviceSimulator::setPageAck(PageAck mode)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _pageAck = mode;
}

bool DeviceSimulator::inBootloader() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _bootloader;
}

std::vector<uint8_t> DeviceSimulator::firmwareImage() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _image;
}

int DeviceSimulator::pagesAnnounced() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _pages;
}

// ---- Sending ----

void DeviceSimulator::sendRaw(const std::vector<uint8_t> &bytes)
{
    // Silence drops bytes outright rather than holding them, so they never reach the host even
    // after silence ends.
    if (_silent || bytes.empty())
        return;
    if (deviceNowMs() < _stallUntilMs) {
        _held.insert(_held.end(), bytes.begin(), bytes.end());
        return;
    }
    // Held bytes go first so the host still sees every byte in sending order once a stall ends.
    flushHeld();
    qlsim_peer_send(_config.address.data(), bytes.data(), unsigned(bytes.size()));
}

void DeviceSimulator::flushHeld()
{
    if (_held.empty())
        return;
    // Bytes held during a stall are discarded if the device has gone silent in the meantime.
    if (!_silent)
        qlsim_peer_send(_config.address.data(), _held.data(), unsigned(_held.size()));
    _held.clear();
}

void DeviceSimulator::sendFrame(DeviceFrame frame, bool ack, bool damage)
{
    // A late acknowledge is queued for run(), which toggles the bit and sends an empty frame when
    // it is due; this frame then goes out without the toggle.
    if (ack && !_neverAck && _ackDelayMs > 0 && _lateAcks != 0) {
        _pendingAcks.push_back(deviceNowMs() + _ackDelayMs);
        if (_lateAcks > 0)
            --_lateAcks;
        ack = false;
    }
    if (ack && !_neverAck)
        _ackBit ^= 1;
    // The acknowledge bit sits in bit 7 and the low four bits of _status in bits 3..6, so status 4
    // with the bit set gives 0x80 | 0x20 = 0xA0.
    frame.status = uint8_t((_ackBit << 7) | ((_status & 0x0F) << 3));
    DeviceFrameEncoder::Settings settings;
    // Encoder settings are rebuilt from the registers on every frame, so a register write from the
    // host takes effect with the very next frame.
    settings.multiSample = _eeg[80] != 0;
    settings.compression = std::min<int>(_eeg[82], 2);
    settings.firmwareVersion = _config.firmwareVersion;
    settings.twoByteLength = _twoByteLength;
    _encoder.setSettings(settings);
    std::vector<uint8_t> bytes = _encoder.encode(frame);
    // Only a length overflow fails in one-byte mode for the frames built here; once switched, the
    // device stays in two-byte mode until the next probe frame.
    if (bytes.empty() && !_twoByteLength) {
        // Too long for a one-byte length: two-byte lengths from now on, announced by a
        // short status frame whose high length byte is 0 (that is what switches the host).
        _twoByteLength = true;
        settings.twoByteLength = true;
        _encoder.setSettings(settings);
        // It carries the same status byte as the frame it precedes, so an acknowledge
        // toggle is reported once, by the lead-in.
        DeviceFrame lead;
        lead.status = frame.status;
        sendRaw(_encoder.encode(lead));
        bytes = _encoder.encode(frame);
    }
    if (bytes.empty())
        return;
    ++_framesSent;
    // At least ten bytes are kept, and removal starts at byte 6, after the markers, length, status
    // and content in one-byte mode: a 20-byte frame with 50 bytes to drop loses bytes 6..15. The
    // drop is applied once.
    if (damage && _dropBytes > 0 && _frameIndex >= _dropBytesAt && bytes.size() > 12) {
        const size_t n = std::min<size_t>(size_t(_dropBytes), bytes.size() - 10);
        bytes.erase(bytes.begin() + 6, bytes.begin() + 6 + std::ptrdiff_t(n));
        _dropBytes = 0;
    } else if (damage && _corruptFrames > 0 && _frameIndex >= _corruptFramesAt) {
        bytes[bytes.size() - 3] = 'X';
        --_corruptFrames;
    }
    sendRaw(bytes);
}

// A programmed stimulation has a nonzero end time; 0 means no programmed end, and samples stay due
// until it is ended explicitly.
bool DeviceSimulator::stimSampleDue(double now) const
{
    // A programmed stimulation has exactly its duration's samples, however late the
    // clock's tick that ends it comes.
    return _stimulating && now >= _nextStimMs && (_stimEndMs <= 0 || _nextStimMs < _stimEndMs);
}

void DeviceSimulator::addStimData(DeviceFrame &frame)
{
    // One stimulation sample per stimulation period of the device's clock, whichever
    // frame carries it: an EEG frame, an answer or a frame of its own.
    const double now = deviceNowMs();
    if (!stimSampleDue(now))
        return;
    // The next due time moves by one interval per sample, not to now plus the interval, so a late
    // tick catches up without losing samples.
    _nextStimMs += _config.stimIntervalMs;
    // Ramp-up, ramp-down and plateau come from little-endian register pairs scaled by 1000 into
    // device milliseconds.
    const double up = (_stim[9] | _stim[10] << 8) * 1000.0;
    const double down = (_stim[11] | _stim[12] << 8) * 1000.0;
    const double plateau = (_stim[13] | _stim[14] << 8) * 1000.0;
    const double t = now - _stimStartMs;
    double factor = 1.0;
    // Linear ramps: with a 2000 ms ramp-up at t = 500 the factor is 0.25; after the plateau it
    // falls to 0 over the ramp-down and is never negative.
    if (up > 0 && t < up)
        factor = t / up;
    else if (down > 0 && t > up + plateau)
        factor = std::max(0.0, 1.0 - (t - up - plateau) / down);
    frame.hasStimData = true;
    // Channel register 0 means all eight channels.
    frame.stimChannels = _stim[4] ? _stim[4] : 0xFF;
    for (int i = 0; i < 8; ++i) {
        // Amplitudes are signed little-endian register pairs starting at register 95, one pair per
        // channel.
        const int16_t amplitude = int16_t(_stim[95 + 2 * i] | _stim[96 + 2 * i] << 8);
        frame.stimValues[size_t(i)] = uint16_t(int16_t(std::lround(amplitude * factor)));
    }
}

void DeviceSimulator::addExtras(DeviceFrame &frame)
{
    const double now = deviceNowMs();
    // Impedance values go out once per impedance interval on the first frame that asks after it is
    // due, and the next time is counted from now, so late frames do not catch up.
    if (_impedanceOn && now >= _nextImpedanceMs) {
        frame.hasImpedance = true;
        frame.impedanceChannels = 0xFF;
        frame.impedanceValues = _impedance;
        _nextImpedanceMs = now + _config.impedanceIntervalMs;
    }
    // The counter only moves while accelerometer register 0 is 1, because of the short-circuit, so
    // the values ride on the 1st, 11th, 21st… such frame.
    if (_accel[0] == 1 && (_accelCounter++ % 10) == 0) {
        frame.hasAccelerometer = true;
        frame.accelerometer = {int16_t(100), int16_t(-200), int16_t(1000)};
    }
}

// Single-sample mode always sends one sample; in multi-sample mode 1000 samples per second forces
// 2, otherwise register 81 is used with a floor of 1 and a cap of 255.
int DeviceSimulator::samplesPerFrame() const
{
    if (_eeg[80] == 0)
        return 1;
    const int spb = std::max<int>(1, _eeg[81]);
    return std::min(255, _config.is1000SPS ? 2 : spb);
}

uint32_t DeviceSimulator::stampIncrement() const
{
    const uint32_t spb = std::max<uint32_t>(1, _eeg[81]);
    // Firmware 1245 and later counts two ticks per sample: 4 samples per block step the stamp by
    // 8. Register 81 is used even in single-sample mode.
    return _config.firmwareVersion >= 1245 ? 2 * spb : spb;
}

bool DeviceSimulator::sendNextEEGFrame()
{
    const int n = samplesPerFrame();
    const double period = 1000.0 / sampleRate();
    const uint64_t first = _frameIndex * uint64_t(n);
    // A frame is due when its last sample is: 4 samples at 500 per second (2 ms period) make frame
    // 3 cover samples 12..15 and fall due 30 ms after the stream start.
    const double due = _streamStartMs + double(first + uint64_t(n) - 1) * period;
    if (due > deviceNowMs())
        return false;
    // At the limit no further frames are produced, and run() then sends idle frames instead.
    if (_sampleLimit > 0 && _samplesSent >= _sampleLimit)
        return false;

    DeviceFrame frame;
    frame.hasEEGData = true;
    // The low `channels` bits are set: 8 channels give 0xFF; 32 or more need a special case
    // because a 32-bit shift is undefined.
    frame.eegMask = _config.channels >= 32 ? 0xFFFFFFFFu : ((1u << _config.channels) - 1u);
    // Compression only applies in multi-sample mode, matching sendFrame(), which builds the
    // encoder settings the same way.
    const int compression = _eeg[80] != 0 ? std::min<int>(_eeg[82], 2) : 0;
    // Each sample's codes are kept for the next one's differences.
    std::array<int32_t, 32> previous = {};
    for (int k = 0; k < n; ++k) {
        std::array<uint32_t, 32> codes = {};
        for (int c = 0; c < _config.channels && c < 32; ++c) {
            const int32_t v = sampleCode(c, first + uint64_t(k));
            // Later samples carry the difference from the sample before in the same frame, cut to
            // 16 or 12 bits, so a receiver must add them up starting from the full first sample.
            if (k == 0 || compression == 0) {
                codes[size_t(c)] = uint32_t(v) & 0xFFFFFFu;
            } else {
                const int32_t delta = v - previous[size_t(c)];
                codes[size_t(c)] = uint32_t(delta) & (compression == 1 ? 0xFFFFu : 0xFFFu);
            }
            previous[size_t(c)] = v;
        }
        frame.eegSamples.push_back(codes);
    }
    // The restart fires once: from frame _restartAt on, stamps count again from 0, and _restartAt
    // is moved to the maximum so the check is never true again.
    if (_frameIndex >= _restartAt) {
        _stampRestarted = true;
        _stampRestartFrame = _restartAt;
        _restartAt = UINT64_MAX;
    }
    uint64_t index = _frameIndex;
    // From firmware 1242 on, stamps are offset by the device clock captured when streaming
    // started; older firmware counts from 0.
    uint32_t base = _config.firmwareVersion >= 1242 ? _streamStartClock : 0;
    if (_stampRestarted) {
        index -= _stampRestartFrame;
        base = 0;
    }
    // With base 1000, an increment of 8 and frame 3 the stamp is 1024; below firmware 800 only the
    // low byte, 0x00, survives.
    uint32_t stamp = base + uint32_t(index) * stampIncrement();
    if (_config.firmwareVersion < 800)
        stamp &= 0xFF;
    frame.eegStamp = stamp;
    addStimData(frame);
    addExtras(frame);

    // Injected bytes go out once, just ahead of the first frame at or after _injectAt, and that
    // frame is sent normally as well.
    if (!_inject.empty() && _frameIndex >= _injectAt) {
        sendRaw(_inject);
        _inject.clear();
    }
    // A dropped frame still advances the frame index and sample count, so the host sees a gap in
    // the stamps rather than a delay.
    const bool drop = _dropFrames > 0 && _frameIndex >= _dropFramesAt;
    if (drop)
        --_dropFrames;
    else
        sendFrame(frame, false, true);
    ++_frameIndex;
    _samplesSent += uint64_t(n);
    return true;
}

// ---- Receiving ----

void DeviceSimulator::peerHandler(void *user, const unsigned char *, const unsigned char *bytes, unsigned length)
{
    // Static trampoline for the C stack: user is the this pointer registered in attach(), and both
    // address arguments are ignored.
    static_cast<DeviceSimulator *>(user)->onHostBytes(bytes, length);
}

// Runs on the stack's thread. In bootloader mode the lock is released before the bytes are handed
// on, because handleBootloaderBytes() takes it itself and may sleep while sending.
void DeviceSimulator::onHostBytes(const uint8_t *bytes, size_t length)
{
    std::unique_lock<std::mutex> lock(_mutex);
    if (_bootloader) {
        lock.unlock();
        handleBootloaderBytes(bytes, length);
        return;
    }
    std::vector<HostFrame> frames;
    _reader.feed(bytes, length, frames);
    for (const HostFrame &f : frames) {
        _log.push_back(f);
        // Any frame with command0 bit 0x08 counts as a stop, except the probe, whose command bytes
        // also set that bit.
        const bool stop = (f.command0 & 0x08) && !(f.command0 == 0x7F && f.command1 == 0x7F);
        if (stop)
            ++_stopFrames;
        // A refused stop is logged and counted but gets no handling and no reply.
        if (stop && _refuseStops != 0) {
            if (_refuseStops > 0)
                --_refuseStops;
            continue;
        }
        // Once armed, the first `skip` stimulation writes are handled and the next `count` are
        // dropped without a reply; other frames are unaffected.
        const bool stimWrite = f.command0 == 0 && f.command1 == 0x02;
        if (stimWrite && _refuseStimWrites > 0) {
            if (_stimWritesBeforeRefusal > 0) {
                --_stimWritesBeforeRefusal;
            } else {
                --_refuseStimWrites;
                continue;
            }
        }
        handleFrame(f);
    }
}

// Caller holds _mutex. The stimulation lasts the sum of the three ramp registers, in device
// milliseconds; a sum of 0 leaves it unbounded, ended only by a stop or endStimulation().
void DeviceSimulator::startStimulationLocked()
{
    _stimulating = true;
    _status |= 8;
    if (_stopAckRealTimeAtStart) {
        _ackRealTime = false;
        _stopAckRealTimeAtStart = false;
    }
    _stimStartMs = deviceNowMs();
    const double total = ((_stim[9] | _stim[10] << 8) + (_stim[11] | _stim[12] << 8) + (_stim[13] | _stim[14] << 8)) * 1000.0;
    _stimEndMs = total > 0 ? _stimStartMs + total : 0;
    _nextStimMs = _stimStartMs;
    // Register 114 holds the result: cleared at start, set by endStimulationLocked().
    _stim[114] = 0;
}

void DeviceSimulator::endStimulationLocked(uint8_t result)
{
    _stimulating = false;
    _status &= ~8;
    _stim[114] = result;
}

// Called with _mutex held from onHostBytes(). A probe resets the length mode and gets a bare
// acknowledge; command bytes 0/0 with sections carry text, value blocks or a bootloader
// announcement; everything else is decoded from its command bits, applied to device state, and
// answered with one reply frame.
void DeviceSimulator::handleFrame(const HostFrame &f)
{
    DeviceFrame reply;
    const std::vector<uint8_t> &s = f.sections;
    // The probe sets bits 0..6 of both command bytes: it asks only for an answer.
    if (f.command0 == 0x7F && f.command1 == 0x7F && s.empty()) {
        // The probe returns the link to one-byte lengths; sendFrame() switches again when a frame
        // is too long.
        _twoByteLength = false;
        sendFrame(reply, true);
        return;
    }
    if (f.command0 == 0 && f.command1 == 0 && !s.empty()) {
        // Announcement section: 0x01 then a 24-bit big-endian page count, so 01 00 01 00 announces
        // 256 pages. The acknowledge is sent before entering bootloader mode, and a device that
        // never acknowledges does not enter it.
        if (s.size() == 4 && s[0] == 0x01) {
            const int pages = s[1] << 16 | s[2] << 8 | s[3];
            sendFrame(reply, true);
            if (!_neverAck) {
                _bootloader = true;
                _pages = pages;
                // Firmware below 2000 takes 256-byte pages, others 512.
                _pageSize = _config.firmwareVersion < 2000 ? 256 : 512;
                _image.clear();
                _pageBuffer.clear();
                _streaming = false;
                _status &= ~4;
            }
            return;
        }
        // Text and value-block frames: taken, acknowledged.
        sendFrame(reply, true);
        return;
    }

    size_t pos = 0;
    // Reads a start and count pair; a write copies up to count following bytes, dropping those
    // beyond the bank's end, while a read only records its range. A section cut short by the
    // frame's end is taken as far as it goes.
    auto section = [&](bool write, int limit, uint8_t *bank, bool &read, int &readStart, int &readCount) {
        if (pos + 2 > s.size())
            return;
        const int start = s[pos];
        const int count = s[pos + 1];
        pos += 2;
        if (write) {
            for (int i = 0; i < count && pos < s.size(); ++i, ++pos)
                if (start + i < limit)
                    bank[start + i] = s[pos];
        } else {
            read = true;
            readStart = start;
            readCount = count;
        }
    };
    bool eegRead = false, stimRead = false, accelRead = false;
    int eegStart = 0, eegCount = 0, stimStart = 0, stimCount = 0, accelStart = 0, accelCount = 0;
    // Sections are consumed in a fixed order: EEG, stimulation, accelerometer, real-time. Within
    // each pair of bits the write bit (0x01, 0x02, 0x40) takes precedence over the read bit (0x04,
    // 0x08, 0x20).
    if (f.command1 & 0x05)
        section(f.command1 & 0x01, 128, _eeg, eegRead, eegStart, eegCount);
    if (f.command1 & 0x0A)
        section(f.command1 & 0x02, 256, _stim, stimRead, stimStart, stimCount);
    if (f.command1 & 0x60)
        section(f.command1 & 0x40, 4, _accel, accelRead, accelStart, accelCount);
    // The real-time section is a mask byte and a count byte; if exactly the implied bytes follow,
    // it is logged as a block, otherwise the rest is written into the bank starting at the mask
    // value as an address.
    if ((f.command1 & 0x80) && pos + 2 <= s.size()) {
        const uint8_t a = s[pos], c = s[pos + 1];
        const size_t rest = s.size() - pos - 2;
        // Two bytes per set mask bit per count, with the count's top bit ignored: mask 0x03 and
        // count 0x85 expect 2 * 5 * 2 = 20 bytes.
        const size_t sampleBytes = size_t(popcount8(a)) * (c & 0x7F) * 2;
        if (rest == sampleBytes) {
            RealTimeBlock block;
            block.mask = a;
            block.countByte = c;
            block.values.assign(s.begin() + std::ptrdiff_t(pos + 2), s.end());
            _realTime.push_back(std::move(block));
        } else {
            for (size_t i = 0; i < rest && a + i < sizeof _realTimeBank; ++i)
                _realTimeBank[a + i] = s[pos + 2 + i];
        }
    }

    // Start is handled before stop, so a frame setting both bits ends with streaming off; starting
    // always resets frame and sample counters and the stamp restart.
    if (f.command0 & 0x01) {
        _streaming = true;
        _status |= 4;
        _streamStartMs = deviceNowMs();
        _streamStartHostMs = hostMs();
        _streamStartClock = deviceClock();
        _frameIndex = 0;
        _samplesSent = 0;
        _stampRestarted = false;
    }
    if (f.command0 & 0x02) {
        _streaming = false;
        _status &= ~4;
    }
    if (f.command0 & 0x04)
        startStimulationLocked();
    // A stop ends a running stimulation with result 0 even when the same frame just started it.
    if ((f.command0 & 0x08) && _stimulating)
        endStimulationLocked(0);
    if (f.command0 & 0x10) {
        _impedanceOn = true;
        _status |= 2;
        _nextImpedanceMs = deviceNowMs();
    }
    if (f.command0 & 0x20) {
        _impedanceOn = false;
        _status &= ~2;
    }
    if (f.command0 & 0x40) {
        reply.hasBattery = true;
        reply.batteryBytes = _config.batteryBytes;
    }
    // Both clock stamps are read one after the other and may differ by a tick.
    if (f.command1 & 0x10) {
        reply.hasFirmware = true;
        reply.firmwareWord = uint16_t((_config.firmwareVersion & 0x7FFF) | (_config.is1000SPS ? 0x8000 : 0));
        reply.clockStamp1 = deviceClock();
        reply.clockStamp2 = deviceClock();
    }
    // Short answers persist until reset, and each answer is cut to that many registers; corruption
    // flips bits in the first byte of one answer per count.
    auto corrupt = [&](std::vector<uint8_t> &values) {
        if (_shortAnswers > 0 && values.size() > size_t(_shortAnswers))
            values.resize(size_t(_shortAnswers));
        if (_corruptReadbacks > 0 && !values.empty()) {
            values[0] = uint8_t(values[0] ^ 0x5A);
            --_corruptReadbacks;
        }
    };
    // A read reaching past the bank gets no register section at all, not a partial one.
    if (eegRead && eegStart + eegCount <= 128) {
        reply.hasEEGRegisters = true;
        reply.eegRegisterStart = uint8_t(eegStart);
        reply.eegRegisters.assign(_eeg + eegStart, _eeg + eegStart + eegCount);
        corrupt(reply.eegRegisters);
    }
    if (stimRead && stimStart + stimCount <= 256) {
        reply.hasStimRegisters = true;
        reply.stimRegisterStart = uint8_t(stimStart);
        reply.stimRegisters.assign(_stim + stimStart, _stim + stimStart + stimCount);
        corrupt(reply.stimRegisters);
    }
    (void)accelRead; // no frame section carries accelerometer registers
    addStimData(reply);
    // A frame gets no acknowledge toggle when it carried a real-time block while real-time
    // acknowledges are off, or started a stimulation while start acknowledges are off.
    sendFrame(reply, (_ackRealTime || !(f.command1 & 0x80)) && (_ackStarts || !(f.command0 & 0x04)));
}

// Called without _mutex. Bytes collect in _pageBuffer; each full page moves into the image and
// queues an 11-byte acknowledge, "PAGE", two zero bytes, the 16-bit big-endian page number and
// "OK\n". The sending happens after the lock is released.
void DeviceSimulator::handleBootloaderBytes(const uint8_t *bytes, size_t length)
{
    std::vector<std::vector<uint8_t>> acks;
    PageAck mode;
    bool finished = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        mode = _pageAck;
        _pageBuffer.insert(_pageBuffer.end(), bytes, bytes + length);
        while (_pageBuffer.size() >= size_t(_pageSize)) {
            _image.insert(_image.end(), _pageBuffer.begin(), _pageBuffer.begin() + _pageSize);
            _pageBuffer.erase(_pageBuffer.begin(), _pageBuffer.begin() + _pageSize);
            const int received = int(_image.size() / size_t(_pageSize));
            // Numbering counts from 1 by default: the first page is acknowledged as 1, or as 0
            // with counting from zero.
            int number = _pageAckFromZero ? received - 1 : received;
            // From the second page on, the WrongNumber mode adds 5 to the number.
            if (mode == PageAck::WrongNumber && received >= 2)
                number += 5;
            acks.push_back({'P', 'A', 'G', 'E', 0x00, 0x00, uint8_t(number >> 8), uint8_t(number), 'O', 'K', '\n'});
            if (received >= _pages)
                finished = true;
        }
    }
    // The device leaves its bootloader once the last page's acknowledge is out.
    auto leave = [&] {
        if (finished) {
            std::lock_guard<std::mutex> lock(_mutex);
            _bootloader = false;
        }
    };
    // Without acknowledges the pages are still stored, and the device still leaves the bootloader
    // after the last one.
    if (mode == PageAck::None) {
        leave();
        return;
    }
    for (const auto &ack : acks) {
        if (mode == PageAck::InPieces) {
            // The acknowledge travels in pieces of 4, 4 and 3 bytes, 25 ms apart, so the host has
            // to join the pieces.
            const size_t pieces[3] = {4, 4, 3};
            size_t done = 0;
            for (size_t piece : pieces) {
                qlsim_peer_send(_config.address.data(), ack.data() + done, unsigned(piece));
                done += piece;
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
        } else {
            qlsim_peer_send(_config.address.data(), ack.data(), unsigned(ack.size()));
        }
    }
    leave();
}

// ---- The device's clock ----

void DeviceSimulator::run()
{
    // The clock thread keeps _mutex except while waiting, so everything it calls runs locked and
    // host frames are handled between ticks.
    std::unique_lock<std::mutex> lock(_mutex);
    while (!_stop) {
        // Wakes each millisecond, or at once when the destructor notifies.
        _wake.wait_for(lock, std::chrono::milliseconds(1));
        if (_stop)
            break;
        const double now = deviceNowMs();
        // Held bytes go out once the stall has passed, even while the device is silent or in its
        // bootloader.
        if (now >= _stallUntilMs)
            flushHeld();
        // A stalled link holds what the device goes on sending (sendRaw keeps it back).
        if (_silent || _bootloader)
            continue;
        // At most one delayed acknowledge per tick: its bit is toggled here because sendFrame()
        // with ack false would leave it unchanged.
        if (!_pendingAcks.empty() && now >= _pendingAcks.front()) {
            _pendingAcks.erase(_pendingAcks.begin());
            DeviceFrame frame;
            if (!_neverAck)
                _ackBit ^= 1;
            sendFrame(frame, false);
        }
        bool streamed = false;
        if (_streaming) {
            // Sends every due frame to catch up after a slow tick, bounded at 20000 per tick so
            // one tick cannot run away.
            for (int i = 0; i < 20000 && sendNextEEGFrame(); ++i)
                streamed = true;
            // Below the sample limit streaming counts as busy even on a tick with no frame due, so
            // no idle frame interrupts the stream; once the limit is reached idle frames resume.
            if (_sampleLimit == 0 || _samplesSent < _sampleLimit)
                streamed = true; // streaming: no idle frames
        }
        if (_stimulating) {
            // The stimulation samples that no EEG frame took go out in frames of their own,
            // so they keep their rate while EEG streams at a slower one.
            int n = 0;
            // At most 1000 stimulation frames per tick; impedance and accelerometer data join them
            // only when no EEG frame went out this tick.
            while (stimSampleDue(now) && n++ < 1000) {
                DeviceFrame frame;
                addStimData(frame);
                if (!streamed)
                    addExtras(frame);
                sendFrame(frame, false);
            }
            // The stimulation ends once every sample of its duration went out.
            if (_stimEndMs > 0 && now >= _stimEndMs && !stimSampleDue(now))
                endStimulationLocked(0);
        }
        // Any busy tick pushes the next idle frame one idle interval past now.
        if (streamed || _stimulating) {
            _nextIdleMs = now + _config.idleIntervalMs;
            continue;
        }
        // An idle frame also goes out early when impedance is on and a value is due, since
        // addExtras() then fills it.
        if (now >= _nextIdleMs || (_impedanceOn && now >= _nextImpedanceMs)) {
            DeviceFrame frame;
            addExtras(frame);
            sendFrame(frame, false);
            _nextIdleMs = now + _config.idleIntervalMs;
        }
    }
}

} // namespace devicesim
