#pragma once
// Encodes device-to-host frames for simulated devices and tests:
// "SOF", total length (one byte, or two big-endian bytes in two-byte mode), status
// byte, content byte, sections in the device's fixed order, "EOF\n".
// Plain C++ (no Qt).

#include "deviceframe.h"

#include <cstdint>
#include <string>
#include <vector>

namespace devicesim {

class DeviceFrameEncoder
{
public:
    struct Settings
    {
        bool multiSample = false; // a sample-count byte leads the EEG data
        int compression = 0;      // 0: 24-bit values, 1: 16-bit, 2: 12-bit pairs (after the first sample)
        int firmwareVersion = 0;  // below 800 the EEG stamp is 1 byte, else 4
        bool twoByteLength = false;
    };

    DeviceFrameEncoder() = default;
    explicit DeviceFrameEncoder(const Settings &settings) : _settings(settings) {}

    const Settings &settings() const { return _settings; }
    void setSettings(const Settings &settings) { _settings = settings; }

    // The frame's wire bytes; empty when the frame cannot be expressed (sample count
    // outside 1..255, several samples outside multi-sample mode, an empty EEG mask,
    // a length beyond its field). lastError() says why.
    std::vector<uint8_t> encode(const DeviceFrame &frame) const;
    const std::string &lastError() const { return _error; }

    // The content byte that announces the frame's sections.
    static uint8_t contentByte(const DeviceFrame &frame);

private:
    bool fail(const char *why) const;

    Settings _settings;
    mutable std::string _error;
};

} // namespace devicesim
