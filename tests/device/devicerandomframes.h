/*
 * Builds random device-to-host frames and checks what the TessarinData parser decoded from one of
 * them against the frame itself. WireMode holds the link settings that the encoder and the
 * expectations must share, and turns them into encoder settings. randomFrame fills each section
 * chosen by the content bits with random values within the ranges the mode allows. decodedMatches
 * then works out, from the frame and the same mode, every field the parser should report, and
 * fails on the first one that differs, naming it. The frame must be encoded with mode.settings()
 * and parsed under mode.firmware for these expectations to hold.
 */
#pragma once
// Random device-to-host frames for round trips and fuzzing, and the record the
// parser must decode from each of them (worked out from the frame tables).

#include "simulator/deviceframeencoder.h"
#include "tessarindata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace devicetest {

struct WireMode
{
    bool multiSample = false;
    int compression = 0;
    int firmware = 0; // the parser's firmware version: stamp width and spike filter
    bool twoByteLength = false;

    // The encoder and decodedMatches both read this one mode, so the wire format and the expected
    // decoding cannot drift apart.
    devicesim::DeviceFrameEncoder::Settings settings() const
    {
        devicesim::DeviceFrameEncoder::Settings s;
        s.multiSample = multiSample;
        s.compression = compression;
        s.firmwareVersion = firmware;
        s.twoByteLength = twoByteLength;
        return s;
    }
};

// A frame with the sections of `content` (content-byte bits). `small` keeps it within
// a one-byte length.
inline devicesim::DeviceFrame randomFrame(std::mt19937 &rng, uint8_t content, const WireMode &mode, bool small)
{
    // Both ends are inclusive. Wider values are built from two 16-bit picks because the
    // distribution is over int.
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    devicesim::DeviceFrame f;
    f.status = uint8_t(pick(0, 255));
    if (mode.firmware <= 592)
        f.status &= uint8_t(~0x10); // keep the impedance spike filter out of the round trips
    if (content & 0x02) {
        f.hasEEGData = true;
        // One to six random channel bits are set, and a repeated bit merges with itself. A small
        // frame therefore carries at most six channels.
        if (small) {
            while (f.eegMask == 0)
                for (int k = pick(1, 6); k > 0; --k)
                    f.eegMask |= 1u << pick(0, 31);
        } else {
            // An all-zero mask is replaced by the first and last channel, so every EEG section
            // carries at least one channel.
            f.eegMask = uint32_t(pick(0, 0xFFFF)) << 16 | uint32_t(pick(0, 0xFFFF));
            if (f.eegMask == 0)
                f.eegMask = 0x80000001u;
        }
        int samples = 1;
        if (mode.multiSample)
            samples = small ? pick(1, 2) : (pick(0, 9) == 0 ? 255 : pick(1, 20));
        for (int s = 0; s < samples; ++s) {
            std::array<uint32_t, 32> v = {};
            // The first sample of a frame is always a full 24-bit code. Later samples use the
            // mode's coding: 16 bits for compression 1 and 12 bits for compression 2.
            const int codeMode = s == 0 ? 0 : mode.compression;
            const uint32_t limit = codeMode == 1 ? 0xFFFF : codeMode == 2 ? 0xFFF : 0xFFFFFF;
            for (uint32_t &x : v) {
                x = uint32_t(pick(0, int(limit)));
                // Now and then a code at the edge of the compressed range.
                if (pick(0, 15) == 0)
                    x = mode.compression == 1 ? (pick(0, 1) ? 0x7FFF : 0x8000) : (pick(0, 1) ? 2047 : 2048);
                // The mask keeps an edge code within the sample's range. For example, 0x8000 fits
                // a 24-bit first sample unchanged.
                x &= limit;
            }
            f.eegSamples.push_back(v);
        }
        f.eegStamp = uint32_t(pick(0, 0x7FFFFFFF));
    }
    if (content & 0x01) {
        f.hasEEGRegisters = true;
        f.eegRegisterStart = uint8_t(pick(0, 127));
        // The count keeps the block within the 128 EEG registers. For example, a start of 120
        // allows at most 8 registers; small frames take at most 8 in any case.
        const int count = pick(0, std::min(small ? 8 : 255, 128 - f.eegRegisterStart));
        for (int i = 0; i < count; ++i)
            f.eegRegisters.push_back(uint8_t(pick(0, 255)));
    }
    if (content & 0x08) {
        f.hasStimData = true;
        f.stimChannels = uint8_t(pick(0, 255));
        for (uint16_t &v : f.stimValues)
            v = uint16_t(pick(0, 0xFFFF));
    }
    if (content & 0x04) {
        f.hasStimRegisters = true;
        f.stimRegisterStart = uint8_t(pick(0, 255));
        // The stimulation registers number 256, so the block is bounded by 256 minus its start.
        const int count = pick(0, std::min(small ? 8 : 255, 256 - f.stimRegisterStart));
        for (int i = 0; i < count; ++i)
            f.stimRegisters.push_back(uint8_t(pick(0, 255)));
    }
    if (content & 0x10) {
        f.hasImpedance = true;
        f.impedanceChannels = uint8_t(pick(0, 255));
        for (uint32_t &v : f.impedanceValues)
            v = uint32_t(pick(0, 0xFFFF)) << 16 | uint32_t(pick(0, 0xFFFF));
    }
    if (content & 0x40) {
        f.hasBattery = true;
        for (uint8_t &b : f.batteryBytes)
            b = uint8_t(pick(0, 255));
    }
    if (content & 0x20) {
        f.hasAccelerometer = true;
        for (int16_t &a : f.accelerometer)
            a = int16_t(pick(-32768, 32767));
    }
    if (content & 0x80) {
        f.hasFirmware = true;
        // Half the time the word is drawn from 1242 upwards. Clock stamps are checked only when
        // the word's low 15 bits, the version, reach 1242.
        f.firmwareWord = uint16_t(pick(0, 1) ? pick(1242, 0xFFFF) : pick(0, 0xFFFF));
        f.clockStamp1 = uint32_t(pick(0, 0xFFFF)) << 16 | uint32_t(pick(0, 0xFFFF));
        f.clockStamp2 = uint32_t(pick(0, 0xFFFF)) << 16 | uint32_t(pick(0, 0xFFFF));
    }
    return f;
}

// These are the codes at the edges of the compressed ranges, which the parser flags as overflow.
// With compression 0, no code is flagged.
inline bool saturated(int compression, uint32_t v)
{
    return (compression == 1 && (v == 0x7FFF || v == 0x8000)) || (compression == 2 && (v == 2047 || v == 2048));
}

// Compares what the parser decoded with what the frame says, field by field.
inline ::testing::AssertionResult decodedMatches(const devicesim::DeviceFrame &f, const WireMode &mode,
                                                 const TessarinData &d, bool expectToggle)
{
    auto fail = [] { return ::testing::AssertionFailure(); };
    // The caller passes the expected toggle because it depends on the frames parsed before this
    // one.
    if (d.isCommandToggled() != expectToggle)
        return fail() << "toggle";
    // Bits 3 to 6 of the status byte are the device status and the low four bits are the error.
    // For example, 0x4B gives status 9 and error 11.
    if (d.deviceStatus() != ((f.status >> 3) & 0x0F) || d.deviceError() != (f.status & 0x0F))
        return fail() << "status";
    // The content byte is rebuilt from the frame's sections, and each of its eight bits must match
    // one presence flag.
    const uint8_t content = devicesim::DeviceFrameEncoder::contentByte(f);
    if (d.isEEGConfigPresent() != bool(content & 0x01) || d.isEEGDataPresent() != bool(content & 0x02)
        || d.isStimConfigPresent() != bool(content & 0x04) || d.isStimDataPresent() != bool(content & 0x08)
        || d.isStimImpedancePresent() != bool(content & 0x10) || d.isAccelerometerPresent() != bool(content & 0x20)
        || d.isBatteryPresent() != bool(content & 0x40) || d.isFirmwareVersionPresent() != bool(content & 0x80))
        return fail() << "presence flags";

    if (f.hasEEGData) {
        const QVector<ChannelData> &samples = *d.eegDataSample2();
        if (d.eegNumSamples() != int(f.eegSamples.size()) || samples.size() != int(f.eegSamples.size()))
            return fail() << "sample count " << samples.size() << " instead of " << f.eegSamples.size();
        for (size_t s = 0; s < f.eegSamples.size(); ++s) {
            uint32_t expect[32] = {};
            bool written[32] = {};
            const int codeMode = s == 0 ? 0 : mode.compression;
            for (int c = 0; c < 32; ++c) {
                if (!((f.eegMask >> c) & 1u))
                    continue;
                // Compression 2 codes channels in pairs. A set bit also writes the next channel,
                // and the loop then skips past it. For example, with bit 4 set, channels 4 and 5
                // are written and the loop goes on at 6. Channel 31 stands alone.
                if (codeMode == 2) {
                    expect[c] = f.eegSamples[s][c] & 0xFFF;
                    written[c] = true;
                    if (c < 31) {
                        expect[c + 1] = f.eegSamples[s][c + 1] & 0xFFF;
                        written[c + 1] = true;
                    }
                    ++c;
                } else {
                    expect[c] = f.eegSamples[s][c] & (codeMode == 1 ? 0xFFFF : 0xFFFFFF);
                    written[c] = true;
                }
            }
            const ChannelData &got = samples[int(s)];
            if (got.mask != f.eegMask)
                return fail() << "mask of sample " << s;
            // All 32 channels are compared, so channels the mask leaves out must decode as 0.
            for (int c = 0; c < 32; ++c) {
                if (uint32_t(got.data[c]) != expect[c])
                    return fail() << "sample " << s << " channel " << c << ": " << got.data[c] << " instead of "
                                  << expect[c];
                // Saturation is judged with the mode's compression for every sample, the first one
                // included. Under compression 2, a first-sample code of 2047 is therefore expected
                // to be flagged.
                const bool sat = written[c] && saturated(mode.compression, expect[c]);
                if (got.isOverflow[c] != sat)
                    return fail() << "saturation of sample " << s << " channel " << c;
            }
        }
        // Below firmware 800, only the stamp's low 8 bits are decoded.
        const uint32_t stamp = mode.firmware < 800 ? (f.eegStamp & 0xFF) : f.eegStamp;
        if (uint32_t(d.eegStamp()) != stamp)
            return fail() << "stamp";
    }
    if (f.hasEEGRegisters) {
        if (d.eegStartAddress() != f.eegRegisterStart || d.eegNumRegs() != f.eegRegisters.size())
            return fail() << "EEG register block";
        // The parser places each register at its own address in the register array, not at the
        // start of the array.
        for (size_t i = 0; i < f.eegRegisters.size(); ++i)
            if (d.eegReg()[f.eegRegisterStart + i] != f.eegRegisters[i])
                return fail() << "EEG register " << i;
    }
    if (f.hasStimData) {
        if (d.stimChInfo() != f.stimChannels)
            return fail() << "stimulation channels";
        // A stimulation channel whose bit is clear must decode as 0, even though the frame holds a
        // value for it.
        for (int i = 0; i < 8; ++i)
            if (d.stimulationSample()->data[i] != ((f.stimChannels >> i) & 1 ? f.stimValues[i] : 0))
                return fail() << "stimulation value " << i;
    }
    if (f.hasStimRegisters) {
        if (d.stimStartAddress() != f.stimRegisterStart || d.stimNumRegs() != f.stimRegisters.size())
            return fail() << "stimulation register block";
        for (size_t i = 0; i < f.stimRegisters.size(); ++i)
            if (d.stimReg()[f.stimRegisterStart + i] != f.stimRegisters[i])
                return fail() << "stimulation register " << i;
    }
    if (f.hasImpedance) {
        if (d.stimImpedanceChInfo() != f.impedanceChannels)
            return fail() << "impedance channels";
        for (int i = 0; i < 8; ++i)
            if (uint32_t(d.impedanceSample()->data[i]) != ((f.impedanceChannels >> i) & 1 ? f.impedanceValues[i] : 0u))
                return fail() << "impedance value " << i;
    }
    if (f.hasBattery) {
        const auto &b = f.batteryBytes;
        // Byte 0 is the lowest byte, and bytes 1 to 3 sit at bits 24, 16 and 8. For example, the
        // bytes 1, 2, 3, 4 give 0x02030401.
        const uint32_t word = uint32_t(b[0]) + (uint32_t(b[1]) << 24) + (uint32_t(b[2]) << 16) + (uint32_t(b[3]) << 8);
        if (uint32_t(d.battery()) != word)
            return fail() << "battery";
    }
    if (f.hasAccelerometer) {
        for (int axis = 0; axis < 3; ++axis) {
            // The raw value is scaled by 3.9 and truncated, then scaled by 9.80665 and truncated
            // again. For example, 100 gives 390, then 3824.59, then 3824.
            const int expect = int(std::trunc(std::trunc(f.accelerometer[axis] * 3.9) * 9.80665));
            if (d.accelerometer()->data[axis] != expect)
                return fail() << "accelerometer axis " << axis;
        }
    }
    if (f.hasFirmware) {
        // The low 15 bits are the version and the top bit is the 1000-samples-a-second flag. For
        // example, 0x8514 means version 1300 at 1000 samples a second.
        const int version = f.firmwareWord & 0x7FFF;
        if (d.firmwareVersion() != version || d.is1000SPS() != (f.firmwareWord >> 15))
            return fail() << "firmware word";
        if (version >= 1242 && (d.deviceClockStamp1() != f.clockStamp1 || d.deviceClockStamp2() != f.clockStamp2))
            return fail() << "clock stamps";
    }
    return ::testing::AssertionSuccess();
}

} // namespace devicetest
