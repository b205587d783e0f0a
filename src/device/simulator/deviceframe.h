#pragma once
// One device-to-host frame as an amplifier or stimulator would send it, described by
// its fields. Plain C++ (no Qt) so a simulated device anywhere in the program can use
// it; DeviceFrameEncoder turns it into wire bytes.

#include <array>
#include <cstdint>
#include <vector>

namespace devicesim {

struct DeviceFrame
{
    // Status byte: bit 7 acknowledge toggle, bits 3..6 device status, bits 0..3 error.
    uint8_t status = 0;

    // EEG data: each sample holds 32 raw codes (24-bit for the first sample and in
    // compression 0, 16-bit in compression 1, 12-bit in compression 2); only the
    // channels of eegMask go out. More than one sample needs multi-sample mode.
    bool hasEEGData = false;
    uint32_t eegMask = 0;
    std::vector<std::array<uint32_t, 32>> eegSamples;
    uint32_t eegStamp = 0;

    bool hasEEGRegisters = false;
    uint8_t eegRegisterStart = 0;
    std::vector<uint8_t> eegRegisters;

    bool hasStimData = false;
    uint8_t stimChannels = 0;
    std::array<uint16_t, 8> stimValues = {};

    bool hasStimRegisters = false;
    uint8_t stimRegisterStart = 0;
    std::vector<uint8_t> stimRegisters;

    bool hasImpedance = false;
    uint8_t impedanceChannels = 0;
    std::array<uint32_t, 8> impedanceValues = {};

    // Battery: the four bytes as they travel, b0 first.
    bool hasBattery = false;
    std::array<uint8_t, 4> batteryBytes = {};

    // Accelerometer: raw signed 16-bit x, y, z.
    bool hasAccelerometer = false;
    std::array<int16_t, 3> accelerometer = {};

    // Firmware word: version in bits 0..14, bit 15 = 1000 samples per second. From
    // version 1242 on the two device clock stamps follow.
    bool hasFirmware = false;
    uint16_t firmwareWord = 0;
    uint32_t clockStamp1 = 0;
    uint32_t clockStamp2 = 0;
};

} // namespace devicesim
