// Host-to-device frames: "SOF", total length, command byte 0, command byte 1,
// sections, "EOF". Multi-byte numbers inside sections are big-endian.
#include "tessarinprotocol.h"

#include <QDebug>

// Namespace-scope definition of the static constexpr array. Before C++17 it is required whenever
// the array is odr-used; from C++17 the in-class declaration is already a definition and this line
// is redundant.
constexpr int TessarinProtocol::RegisterLimits[4];

namespace {

const char kStart[3] = {'S', 'O', 'F'};
const char kEnd[3] = {'E', 'O', 'F'};

// Each pass of v &= v - 1 clears the lowest set bit, so the loop runs once per set bit. For
// example, 0x0B (1011) becomes 1010, then 1000, then 0, giving 3.
int popcount8(uchar v)
{
    int n = 0;
    for (; v; v &= uchar(v - 1))
        ++n;
    return n;
}

// Appends a register section: start, count and, when writing, the data bytes.
bool appendRegisterSection(QByteArray &out, int start, int count, const uchar *data, bool withData,
                           int startLimit, int endLimit)
{
    // The start must lie below the limit and the block must end at or before it. With the EEG
    // limit of 128, start 120 and count 8 pass because they end at 128, while count 9 fails. A
    // start below 256 also keeps char(start) exact.
    if (start < 0 || count < 0 || count > 255 || start >= startLimit || start + count > endLimit)
        return false;
    // A read section carries only start and count, so a null pointer is fine there. A write of
    // zero registers needs no pointer either.
    if (withData && count > 0 && data == nullptr)
        return false;
    out.append(char(start));
    out.append(char(count));
    if (withData && count > 0)
        out.append(reinterpret_cast<const char *>(data), count);
    return true;
}

// A frame with no sections always measures 9 bytes: 3 for the marker, 1 for the length, 2 for the
// commands and 3 for "EOF". The length is therefore written as a constant.
QByteArray fixedFrame(uchar command0, uchar command1)
{
    QByteArray f;
    f.append(kStart, 3);
    f.append(char(9));
    f.append(char(command0));
    f.append(char(command1));
    f.append(kEnd, 3);
    return f;
}

// Closes a frame that was appended byte by byte: end marker, then the length byte.
QByteArray finishGrowingFrame(QByteArray f)
{
    // Index 3 holds the zero placeholder that each caller appended after "SOF". It can only be
    // filled in once the whole frame, including "EOF", has been counted.
    f.append(kEnd, 3);
    // The length must fit one byte. A text frame therefore holds at most 246 UTF-8 bytes, or 245
    // in the second form.
    if (f.size() > TessarinProtocol::MaxFrameLength) {
        qDebug() << "Critical: buffer too short. Program may not work properly";
        return QByteArray();
    }
    f[3] = char(f.size());
    return f;
}

} // namespace

int TessarinProtocol::_build(QByteArray &out, const FrameRequest &r)
{
    // Index 3 starts as a zero placeholder. It is overwritten at the end, but only when the frame
    // fits.
    out.clear();
    out.append(kStart, 3);
    out.append(char(0));
    out.append(char(r.command0));
    // Bit 7 of command byte 1 belongs to the real-time flags alone, so a caller's bit 7 is dropped
    // and replaced.
    uchar command1 = r.command1 & 0x7F;
    if (r.realTimeRegisterForm || r.realTimeSampleForm)
        command1 |= 0x80;
    out.append(char(command1));

    // 1. EEG registers (write bit 0 or read bit 2).
    if (command1 & 0x05) {
        // The sections are appended in this fixed order. A section with both its read and write
        // bits set still appears once, and carries data because the write bit is set.
        if (!appendRegisterSection(out, r.eegStart, r.eegCount, r.eegData, command1 & 0x01, EEGLimit, EEGLimit))
            return LimitViolated;
    }
    // 2. Stimulation registers (write bit 1 or read bit 3). The start must fit its byte.
    if (command1 & 0x0A) {
        if (!appendRegisterSection(out, r.stimStart, r.stimCount, r.stimData, command1 & 0x02, StimulationLimit,
                                   StimulationLimit))
            return LimitViolated;
    }
    // 3. Accelerometer registers (read bit 5 or write bit 6).
    if (command1 & 0x60) {
        if (!appendRegisterSection(out, r.accelStart, r.accelCount, r.accelData, command1 & 0x40,
                                   AccelerometerLimit, AccelerometerLimit))
            return LimitViolated;
    }
    // 4. Real-time block, sample form.
    if (r.realTimeSampleForm) {
        // Only bits 0..6 count time points. Bit 7, the last-block flag, goes out unchanged inside
        // the count byte.
        const int points = r.sampleCountByte & 0x7F;
        if (points > MaxTimePoints)
            return LimitViolated;
        // For example, mask 0x05 selects two channels, so 3 points give 2 * 3 * 2 = 12 value
        // bytes.
        const int valueBytes = popcount8(r.sampleChannelMask) * points * 2;
        if (valueBytes > 0 && r.sampleData == nullptr)
            return LimitViolated;
        out.append(char(r.sampleChannelMask));
        out.append(char(r.sampleCountByte));
        if (valueBytes > 0)
            out.append(reinterpret_cast<const char *>(r.sampleData), valueBytes);
    }
    // 5. Real-time block, register form.
    if (r.realTimeRegisterForm) {
        if (!appendRegisterSection(out, r.registerFormStart, r.registerFormCount, r.registerFormData, true,
                                   RealTimeLimit, RealTimeLimit))
            return LimitViolated;
    }
    out.append(kEnd, 3);
    // On this return, and on LimitViolated, `out` still holds a partial frame. Both callers
    // discard it.
    if (out.size() > MaxFrameLength)
        return FrameTooLong;
    // The length counts the whole frame, markers included. A read-EEG-register frame comes to 3 +
    // 1 + 2 + 2 + 3 = 11.
    out[3] = char(out.size());
    return out.size();
}

int TessarinProtocol::buildFrame(QByteArray &out, const FrameRequest &request)
{
    // Both error codes collapse to -1 here, and `out` is cleared so that no partial frame reaches
    // the caller.
    const int n = _build(out, request);
    if (n < 0) {
        out.clear();
        return -1;
    }
    return n;
}

QByteArray TessarinProtocol::_wrap(const FrameRequest &request, const char *errorText)
{
    QByteArray frame;
    // An oversize frame gets the generic critical message, while a limit violation logs the
    // caller's text.
    const int n = _build(frame, request);
    if (n == FrameTooLong) {
        qDebug() << "Critical: buffer too short. Program may not work properly";
        return QByteArray();
    }
    if (n < 0) {
        qDebug() << errorText;
        return QByteArray();
    }
    return frame;
}

namespace {
TessarinProtocol::FrameRequest commands(uchar command0, uchar command1)
{
    // All other fields keep their defaults. Only the sections selected by the command bits are
    // appended, and they use zero starts and counts unless set afterwards.
    TessarinProtocol::FrameRequest r;
    r.command0 = command0;
    r.command1 = command1;
    return r;
}
} // namespace

QByteArray TessarinProtocol::buildEEGStartFrame()
{
    return _wrap(commands(0x01, 0), "Error building start EEG frame");
}

QByteArray TessarinProtocol::buildEEGStopFrame()
{
    return _wrap(commands(0x02, 0), "Error building stop EEG frame");
}

QByteArray TessarinProtocol::buildStimulationStartFrame()
{
    return _wrap(commands(0x04, 0), "Error building start stimulation frame");
}

QByteArray TessarinProtocol::buildStimulationStopFrame()
{
    return _wrap(commands(0x08, 0), "Error building stop stimulation frame");
}

QByteArray TessarinProtocol::buildImpedanceStartFrame()
{
    return _wrap(commands(0x10, 0), "Error building start impedance frame");
}

QByteArray TessarinProtocol::buildImpedanceStopFrame()
{
    return _wrap(commands(0x20, 0), "Error building stop impedance frame");
}

QByteArray TessarinProtocol::buildReadStimulationRegisterFrame(int start, int count)
{
    FrameRequest r = commands(0, 0x08);
    r.stimStart = start;
    r.stimCount = count;
    return _wrap(r, "Error building read stimulation register frame");
}

QByteArray TessarinProtocol::buildReadEEGRegisterFrame(int start, int count)
{
    FrameRequest r = commands(0, 0x04);
    r.eegStart = start;
    r.eegCount = count;
    return _wrap(r, "Error building read EEG register frame");
}

QByteArray TessarinProtocol::buildReadAccelerometerRegisterFrame(int start, int count)
{
    FrameRequest r = commands(0, 0x20);
    r.accelStart = start;
    r.accelCount = count;
    return _wrap(r, "Error building read accelerometer register frame");
}

QByteArray TessarinProtocol::buildWriteStimulationRegisterFrame(int start, const uchar *data, int count)
{
    FrameRequest r = commands(0, 0x02);
    r.stimStart = start;
    r.stimCount = count;
    r.stimData = data;
    return _wrap(r, "Error building write stimulation register frame");
}

QByteArray TessarinProtocol::buildWriteEEGRegisterFrame(int start, const uchar *data, int count)
{
    FrameRequest r = commands(0, 0x01);
    r.eegStart = start;
    r.eegCount = count;
    r.eegData = data;
    return _wrap(r, "Error building write EEG register frame");
}

QByteArray TessarinProtocol::buildWriteAccelerometerRegisterFrame(int start, const uchar *data, int count)
{
    // The device expects an empty EEG section ahead of the accelerometer section.
    FrameRequest r = commands(0, 0x41);
    r.eegStart = 0;
    r.eegCount = 0;
    r.accelStart = start;
    r.accelCount = count;
    r.accelData = data;
    return _wrap(r, "Error building write accelerometer register frame");
}

QByteArray TessarinProtocol::buildRealTimeStimulationFrame(uchar channelMask, uchar countByte, const uchar *values)
{
    // Command byte 1 is zero here. _build sets its bit 7 because realTimeSampleForm is true.
    FrameRequest r = commands(0, 0);
    r.realTimeSampleForm = true;
    r.sampleChannelMask = channelMask;
    r.sampleCountByte = countByte;
    r.sampleData = values;
    return _wrap(r, "Error building write real time stimulation frame");
}

QByteArray TessarinProtocol::buildRealTimeStimulationFrame(int start, const uchar *data, int count)
{
    FrameRequest r = commands(0, 0);
    r.realTimeRegisterForm = true;
    r.registerFormStart = start;
    r.registerFormCount = count;
    r.registerFormData = data;
    return _wrap(r, "Error building write real time stimulation frame");
}

QByteArray TessarinProtocol::buildReadBatteryFrame()
{
    return _wrap(commands(0x40, 0), "Error building read battery frame");
}

QByteArray TessarinProtocol::buildFirmwareVersionFrame()
{
    return _wrap(commands(0, 0x10), "Error building firmware version frame");
}

QByteArray TessarinProtocol::buildFirmwareVersionBatteryFrame()
{
    return _wrap(commands(0x40, 0x10), "Error building firmware version battery frame");
}

QByteArray TessarinProtocol::buildNullRequestFrame()
{
    // These fixed frames bypass _build. No section bytes follow, even where the command bits, such
    // as the 0x7F of the probe frame, would make _build demand register sections.
    return fixedFrame(0x80, 0x00);
}

QByteArray TessarinProtocol::buildProbeFrame()
{
    return fixedFrame(0x7F, 0x7F);
}

QByteArray TessarinProtocol::buildEmptyFrame()
{
    return fixedFrame(0x00, 0x00);
}

QByteArray TessarinProtocol::buildBootloaderFrame(int pageCount)
{
    // The count must fit in the three bytes written below.
    if (pageCount < 0 || pageCount > 0xFFFFFF) {
        qDebug() << "Error building bootloader frame: page count" << pageCount << "does not fit 24 bits";
        return QByteArray();
    }
    QByteArray f;
    f.append(kStart, 3);
    f.append(char(0));
    f.append(char(0));
    f.append(char(0));
    f.append(char(1));
    // The page count goes out big-endian, so 0x012345 becomes 01 23 45. The finished frame is 13
    // bytes long.
    f.append(char((pageCount >> 16) & 0xFF));
    f.append(char((pageCount >> 8) & 0xFF));
    f.append(char(pageCount & 0xFF));
    return finishGrowingFrame(f);
}

QByteArray TessarinProtocol::buildTextFrame(const QString &text, bool secondForm)
{
    QByteArray f;
    f.append(kStart, 3);
    f.append(char(0));
    f.append(char(0));
    f.append(char(0));
    if (secondForm)
        f.append(char(0));
    // The text is not checked up front. finishGrowingFrame rejects the frame afterwards if it
    // exceeds 255 bytes.
    f.append(text.toUtf8());
    return finishGrowingFrame(f);
}

QByteArray TessarinProtocol::buildValueBlocksFrame(const int block1[8], const int block2[8], const int block3[8])
{
    QByteArray f;
    f.append(kStart, 3);
    f.append(char(0));
    f.append(char(0));
    f.append(char(0));
    for (const int *block : {block1, block2, block3}) {
        for (int i = 0; i < 8; ++i) {
            // Only the low 16 bits of each value are sent, high byte first. For example, 0x12345
            // goes out as 0x23 0x45. Three blocks of eight values make 48 bytes, so the frame is
            // 57 bytes long.
            f.append(char((block[i] >> 8) & 0xFF));
            f.append(char(block[i] & 0xFF));
        }
    }
    return finishGrowingFrame(f);
}
