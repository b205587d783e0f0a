/*
 * Turns a DeviceFrame into device-to-host wire bytes under the current Settings. encode() builds
 * the body in the device's fixed section order (EEG data, EEG registers, stimulation data,
 * stimulation registers, impedance, battery, accelerometer, firmware), then wraps it in "SOF", a
 * length field and "EOF\n". Each inconsistency stops encoding at once, stores its reason in the
 * mutable _error and returns an empty vector, so callers test for emptiness and read lastError();
 * every call clears the previous error first.
 */
#include "deviceframeencoder.h"

namespace devicesim {

namespace {

// The put helpers write most significant byte first and keep only the low bits that fit: put16 of
// 0x12345 writes 0x23 0x45.
void put16(std::vector<uint8_t> &out, uint32_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void put24(std::vector<uint8_t> &out, uint32_t v)
{
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void put32(std::vector<uint8_t> &out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

} // namespace

// Returns false so callers can use "return fail(...), std::vector<uint8_t>()" and leave encode()
// with an empty result in one statement.
bool DeviceFrameEncoder::fail(const char *why) const
{
    _error = why;
    return false;
}

// One bit per present section, fixed whatever order the sections are sent in; a frame with battery
// and firmware only gives 0x40 | 0x80 = 0xC0.
uint8_t DeviceFrameEncoder::contentByte(const DeviceFrame &f)
{
    uint8_t c = 0;
    if (f.hasEEGRegisters)
        c |= 0x01;
    if (f.hasEEGData)
        c |= 0x02;
    if (f.hasStimRegisters)
        c |= 0x04;
    if (f.hasStimData)
        c |= 0x08;
    if (f.hasImpedance)
        c |= 0x10;
    if (f.hasAccelerometer)
        c |= 0x20;
    if (f.hasBattery)
        c |= 0x40;
    if (f.hasFirmware)
        c |= 0x80;
    return c;
}

std::vector<uint8_t> DeviceFrameEncoder::encode(const DeviceFrame &f) const
{
    // A successful encode leaves lastError() empty, so a stale reason from an earlier failure
    // never sticks to a good frame.
    _error.clear();
    std::vector<uint8_t> body; // everything between the length field and the trailer
    body.push_back(f.status);
    body.push_back(contentByte(f));

    // Sections in the order the device writes them, whatever the bit order.
    if (f.hasEEGData) {
        const size_t n = f.eegSamples.size();
        // The mask and count are checked before anything from the section is written.
        if (f.eegMask == 0)
            return fail("empty EEG channel mask"), std::vector<uint8_t>();
        if (n < 1 || n > 255)
            return fail("EEG sample count outside 1..255"), std::vector<uint8_t>();
        if (!_settings.multiSample && n != 1)
            return fail("several EEG samples need multi-sample mode"), std::vector<uint8_t>();
        // Outside multi-sample mode no count byte is sent, and the reader has to assume exactly
        // one sample.
        if (_settings.multiSample)
            body.push_back(uint8_t(n));
        put32(body, ~f.eegMask); // a 0 bit marks a channel that carries data
        for (size_t s = 0; s < n; ++s) {
            const auto &values = f.eegSamples[s];
            // The first sample always goes out at full 24 bits, whatever the compression, so a
            // later sample is only ever packed after one full sample.
            const int mode = s == 0 ? 0 : _settings.compression;
            for (int c = 0; c < 32; ++c) {
                if (!((f.eegMask >> c) & 1u))
                    continue;
                if (mode == 1) {
                    put16(body, values[c] & 0xFFFF);
                } else if (mode == 2) {
                    // Three bytes per pair: this channel and the next channel number.
                    const uint32_t first = values[c] & 0xFFF;
                    // Channel 31 has no partner, so its pair is filled with zeros; an odd number
                    // of mask channels therefore still produces whole 3-byte pairs.
                    const uint32_t second = c < 31 ? (values[c + 1] & 0xFFF) : 0;
                    put24(body, (first << 12) | second);
                    ++c; // the partner is covered whether or not it is in the mask
                } else {
                    put24(body, values[c] & 0xFFFFFF);
                }
            }
        }
        // Firmware below 800 carries only the low byte of the stamp, so stamp 0x1234 travels as
        // 0x34.
        if (_settings.firmwareVersion < 800)
            body.push_back(uint8_t(f.eegStamp));
        else
            put32(body, f.eegStamp);
    }
    if (f.hasEEGRegisters) {
        // The register count travels in one byte, which bounds the list.
        if (f.eegRegisters.size() > 255)
            return fail("more than 255 EEG registers"), std::vector<uint8_t>();
        body.push_back(f.eegRegisterStart);
        body.push_back(uint8_t(f.eegRegisters.size()));
        body.insert(body.end(), f.eegRegisters.begin(), f.eegRegisters.end());
    }
    if (f.hasStimData) {
        // The channel byte leads, then one 16-bit value for each set bit in channel order:
        // channels 0x05 sends values 0 and 2, four bytes in all.
        body.push_back(f.stimChannels);
        for (int i = 0; i < 8; ++i)
            if ((f.stimChannels >> i) & 1)
                put16(body, f.stimValues[i]);
    }
    if (f.hasStimRegisters) {
        if (f.stimRegisters.size() > 255)
            return fail("more than 255 stimulation registers"), std::vector<uint8_t>();
        body.push_back(f.stimRegisterStart);
        body.push_back(uint8_t(f.stimRegisters.size()));
        body.insert(body.end(), f.stimRegisters.begin(), f.stimRegisters.end());
    }
    if (f.hasImpedance) {
        body.push_back(f.impedanceChannels);
        for (int i = 0; i < 8; ++i)
            if ((f.impedanceChannels >> i) & 1)
                put32(body, f.impedanceValues[i]);
    }
    // Battery bytes are copied as they stand, with no reordering.
    if (f.hasBattery)
        body.insert(body.end(), f.batteryBytes.begin(), f.batteryBytes.end());
    if (f.hasAccelerometer)
        for (int16_t v : f.accelerometer)
            put16(body, uint16_t(v));
    if (f.hasFirmware) {
        put16(body, f.firmwareWord);
        // Bit 15 is the rate flag and is masked off before comparing, so word 0x84DA (version 1242
        // with the flag) still adds both 32-bit clock stamps.
        if ((f.firmwareWord & 0x7FFF) >= 1242) {
            put32(body, f.clockStamp1);
            put32(body, f.clockStamp2);
        }
    }

    const size_t lengthBytes = _settings.twoByteLength ? 2 : 1;
    // Three bytes of "SOF", the length field, the body and four bytes of "EOF\n": a frame with
    // only status and content gives 3 + 1 + 2 + 4 = 10 in one-byte mode.
    const size_t total = 3 + lengthBytes + body.size() + 4;
    // The length counts the whole frame, markers included, so a one-byte frame holds at most 255 -
    // 8 = 247 body bytes.
    if (!_settings.twoByteLength && total > 255)
        return fail("frame longer than a one-byte length allows"), std::vector<uint8_t>();
    if (total > 0xFFFF)
        return fail("frame longer than a two-byte length allows"), std::vector<uint8_t>();

    std::vector<uint8_t> out;
    out.reserve(total);
    out.push_back('S');
    out.push_back('O');
    out.push_back('F');
    // The two-byte length is big-endian: 300 travels as 0x01 0x2C.
    if (_settings.twoByteLength)
        put16(out, uint32_t(total));
    else
        out.push_back(uint8_t(total));
    out.insert(out.end(), body.begin(), body.end());
    out.push_back('E');
    out.push_back('O');
    out.push_back('F');
    out.push_back('\n');
    return out;
}

} // namespace devicesim
