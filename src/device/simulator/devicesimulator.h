#pragma once
// A simulated amplifier or stimulator on the simulated Bluetooth stack: the far end
// of an RFCOMM link that speaks the device side of the wire protocol. It answers
// every host frame with the acknowledge toggle and its status bits, sends status
// frames while idle, streams a known EEG waveform, runs stimulations from its
// stimulation registers, takes firmware pages in its bootloader, and misbehaves on
// request. Its clock runs at a chosen multiple of real time. Plain C++ (no Qt).

#include "deviceframeencoder.h"
#include "hostframereader.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devicesim {

class DeviceSimulator
{
public:
    struct Config
    {
        // Stack order (most significant byte first).
        std::array<uint8_t, 6> address = {0x00, 0x1A, 0x7D, 0xDA, 0x71, 0x13};
        std::string name = "ZV-KELORA8";
        unsigned flags = 0x07; // in range, bonded, remembered
        int channels = 8;
        int firmwareVersion = 1300;
        bool is1000SPS = false;
        // A known tone added to every EEG channel: a sine of this frequency (0: none) and
        // this amplitude in microvolts, at each sample's time on the device's own rate.
        double toneHz = 0.0;
        double toneMicroVolts = 0.0;
        std::array<uint8_t, 4> batteryBytes = {0xD0, 0x00, 0x00, 0x80}; // 4170 mV
        double speed = 1.0;             // device milliseconds per real millisecond
        double idleIntervalMs = 20.0;   // device ms between status frames while not streaming
        double stimIntervalMs = 1.0;    // device ms between stimulation samples, with or without EEG
        double impedanceIntervalMs = 20.0;
        double deviceClockOffsetMs = 0; // device clock minus host clock
        // Flow control on the link: the device waits for room in the host's receive
        // ring instead of overflowing it when the host reads slower than it sends.
        bool flowControl = true;
        // Host clock in milliseconds (default: the steady clock).
        std::function<double()> hostClockMs;
    };

    struct RealTimeBlock
    {
        uint8_t mask = 0;
        uint8_t countByte = 0;
        std::vector<uint8_t> values;
    };

    explicit DeviceSimulator(const Config &config);
    ~DeviceSimulator();
    DeviceSimulator(const DeviceSimulator &) = delete;
    DeviceSimulator &operator=(const DeviceSimulator &) = delete;

    // Places the device on the simulated stack and starts its clock.
    bool attach();
    // The address as the bridge interface passes it (least significant byte first).
    std::array<uint8_t, 6> hostAddress() const;
    const Config &config() const { return _config; }

    // The device's waveform: the 24-bit signed code it sends for a channel at a sample
    // index when no tone is configured.
    static int32_t waveform(int channel, uint64_t sampleIndex);
    // The code it sends: the waveform with the configured tone on it.
    int32_t sampleCode(int channel, uint64_t sampleIndex) const;
    int sampleRate() const { return _config.is1000SPS ? 1000 : 500; }

    // ---- State ----
    int status() const;                  // the four status bits
    uint8_t eegRegister(int address) const;
    uint8_t stimRegister(int address) const;
    uint8_t accelRegister(int address) const;
    void setEEGRegister(int address, uint8_t value);
    void setStimRegister(int address, uint8_t value);
    uint64_t samplesSent() const;        // EEG samples of the current stream, dropped frames included
    uint64_t framesSent() const;
    double streamStartHostMs() const;    // host time of the first sample of the stream
    std::vector<HostFrame> hostFrames() const;
    void clearHostFrames();
    std::vector<RealTimeBlock> realTimeBlocks() const;
    // Commands whose command bytes equal c0/c1 in the log.
    int countFrames(uint8_t command0, uint8_t command1) const;
    // Every stop-stimulation frame received since attach, refused ones included; the
    // count survives clearHostFrames. A running stimulation goes on through a link drop
    // and through a host that stops talking: only a stop frame or its own end stops it.
    int stopFramesReceived() const;
    bool isStimulating() const;

    // ---- Settings ----
    void setSampleLimit(uint64_t samples);       // stream at most this many samples (0: no limit)
    void setImpedance(int channel, uint32_t value);
    void setFirmwareVersion(int version);
    void setBatteryBytes(const std::array<uint8_t, 4> &bytes);
    void setDeviceClockOffset(double ms);
    // Ends a running stimulation now with this result in stimulation register 114.
    void endStimulation(uint8_t result);
    // Starts a stimulation of the device's own (its control box), with no host command.
    void startStimulation();

    // ---- Misbehaviour ----
    // The damage to EEG frames starts at EEG frame `atFrame` of the stream (0: the next one).
    void dropFrames(int count, uint64_t atFrame = 0);    // frames not sent (their samples are lost)
    void dropBytes(int count, uint64_t atFrame = 0);     // one frame loses this many bytes from its middle
    void corruptFrames(int count, uint64_t atFrame = 0); // frames go out with a damaged trailer
    // These bytes go out as they are just before EEG frame `atFrame` of the stream (a
    // damaged frame of another kind, cut by the link).
    void injectBytes(const std::vector<uint8_t> &bytes, uint64_t atFrame);
    // The link holds back everything the device sends for a while (the device goes on
    // sending and answering), then delivers it at once.
    void stall(double deviceMs);
    void setSilent(bool silent);            // send nothing at all
    void setNeverAcknowledge(bool on);      // never toggle the acknowledge bit
    void setAcknowledgeRealTimeBlocks(bool on); // off: real-time blocks are taken but not acknowledged
    // Real-time blocks stop being acknowledged from the next stimulation start on, so
    // the blocks before it still are, however late the caller runs.
    void stopAcknowledgingRealTimeBlocksAtStart();
    void restartStamps(uint64_t atFrame = 0); // EEG stamps start again from 0 at this frame
    void corruptRegisterReadbacks(int count); // the next register answers carry a wrong first value
    void disconnect();                      // drop the link from the device's side
    // The next `count` stop-stimulation frames are lost on their way: logged and counted,
    // but neither acted upon nor acknowledged (AlwaysRefuse: every one from now on).
    static constexpr int AlwaysRefuse = -1;
    void refuseStops(int count);
    // Of the stimulation register writes to come, the next `skip` are taken as usual and
    // the `count` after them are lost on their way: logged, but neither acted upon nor
    // acknowledged.
    void refuseStimulationWrites(int skip, int count);
    // Acknowledges go out this many device ms after the frame they answer; the device
    // keeps sending its other frames meanwhile (0: at once). count: only the next so many
    // acknowledges are late (-1: all).
    void setAcknowledgeDelay(double deviceMs, int count = -1);
    // Off: start-stimulation frames start the device but are not acknowledged.
    void setAcknowledgeStarts(bool on);
    void answerRegisterReadsShort(int registers); // register answers carry only this many (0: all)

    // ---- Bootloader ----
    enum class PageAck { Normal, None, InPieces, WrongNumber };
    void setPageAckFromZero(bool fromZero); // page numbers of the acknowledges count from 0 (else 1)
    void setPageAck(PageAck mode);
    bool inBootloader() const;
    std::vector<uint8_t> firmwareImage() const;
    int pagesAnnounced() const;

private:
    static void peerHandler(void *user, const unsigned char *address, const unsigned char *bytes, unsigned length);
    void onHostBytes(const uint8_t *bytes, size_t length);
    void handleFrame(const HostFrame &frame);
    void handleBootloaderBytes(const uint8_t *bytes, size_t length);
    void run();
    double hostMs() const;
    double deviceNowMs() const;           // device ms since attach (scaled)
    uint32_t deviceClock() const;         // the device's clock word
    void sendFrame(DeviceFrame frame, bool ack, bool damage = false); // with the mutex held
    void sendRaw(const std::vector<uint8_t> &bytes); // with the mutex held
    void flushHeld();                      // with the mutex held
    void startStimulationLocked();
    void endStimulationLocked(uint8_t result);
    bool stimSampleDue(double now) const;
    void addStimData(DeviceFrame &frame);
    void addExtras(DeviceFrame &frame);
    bool sendNextEEGFrame();               // with the mutex held
    int samplesPerFrame() const;
    uint32_t stampIncrement() const;

    Config _config;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::thread _thread;
    bool _stop = false;
    bool _attached = false;
    double _hostStartMs = 0;

    HostFrameReader _reader;
    std::vector<HostFrame> _log;
    std::vector<RealTimeBlock> _realTime;
    DeviceFrameEncoder _encoder;
    bool _twoByteLength = false;

    uint8_t _eeg[128] = {};
    uint8_t _stim[256] = {};
    uint8_t _accel[4] = {};
    uint8_t _realTimeBank[133] = {};
    std::array<uint32_t, 8> _impedance = {};

    int _status = 0;
    uint8_t _ackBit = 0;
    double _nextIdleMs = 0;

    // EEG stream.
    bool _streaming = false;
    double _streamStartMs = 0;
    double _streamStartHostMs = 0;
    uint32_t _streamStartClock = 0;
    uint64_t _frameIndex = 0;
    uint64_t _samplesSent = 0;
    uint64_t _framesSent = 0;
    uint64_t _sampleLimit = 0;
    uint64_t _stampRestartFrame = 0;
    bool _stampRestarted = false;
    uint64_t _accelCounter = 0;

    // Stimulation and impedance.
    bool _stimulating = false;
    double _stimStartMs = 0;
    double _stimEndMs = 0;     // 0: runs until stopped
    double _nextStimMs = 0;
    bool _impedanceOn = false;
    double _nextImpedanceMs = 0;

    // Misbehaviour.
    int _dropFrames = 0;
    uint64_t _dropFramesAt = 0;
    int _dropBytes = 0;
    uint64_t _dropBytesAt = 0;
    int _corruptFrames = 0;
    uint64_t _corruptFramesAt = 0;
    std::vector<uint8_t> _inject;
    uint64_t _injectAt = 0;
    uint64_t _restartAt = UINT64_MAX;
    double _stallUntilMs = -1;
    std::vector<uint8_t> _held;
    bool _silent = false;
    bool _neverAck = false;
    bool _ackRealTime = true;
    bool _stopAckRealTimeAtStart = false;
    int _corruptReadbacks = 0;
    int _shortAnswers = 0;
    int _refuseStops = 0;
    int _stopFrames = 0;
    int _stimWritesBeforeRefusal = 0;
    int _refuseStimWrites = 0;
    double _ackDelayMs = 0;
    int _lateAcks = -1;
    bool _ackStarts = true;
    std::vector<double> _pendingAcks; // device ms at which each held acknowledge goes out

    // Bootloader.
    bool _bootloader = false;
    int _pageSize = 256;
    int _pages = 0;
    std::vector<uint8_t> _image;
    std::vector<uint8_t> _pageBuffer;
    bool _pageAckFromZero = false;
    PageAck _pageAck = PageAck::Normal;
};

} // namespace devicesim
