// DeviceManager: register access, acquisition settings, EEG start and stop.
#include "devicemanager.h"

#include "timebase.h"

#include <QDebug>
#include <QElapsedTimer>

#include <vector>

namespace {

// Builds one log line of file, line, function and message, separated by " | ".
QString locatedLine(const char *file, int line, const char *function, const QString &message)
{
    return QStringLiteral("%1 | %2 | %3 | %4").arg(QString::fromLatin1(file)).arg(line).arg(
        QString::fromLatin1(function), message);
}

// Lists the read-back bytes as decimal numbers after the start address, for the log.
QString readBackText(int address, const unsigned char *bytes, int count)
{
    QString text = QStringLiteral("regRead: [") + QString::number(address) + QStringLiteral("] = ");
    for (int i = 0; i < count; ++i)
        text += QString::number(bytes[i]) + QLatin1Char(' ');
    return text;
}

} // namespace

// Maps a bank to its mirror array and size: 256 for stimulation, 128 for EEG, 256 for
// accelerometer. Any other bank, RealTimeBank included, gives null and size 0.
RegisterCell *DeviceManager::_bankCells(int bank, int *size)
{
    switch (bank) {
    case StimulationBank:
        *size = 256;
        return _stimRegisters;
    case EEGBank:
        *size = 128;
        return _eegRegisters;
    case AccelerometerBank:
        *size = 256;
        return _accelRegisters;
    default:
        *size = 0;
        return nullptr;
    }
}

// Sends a read request with polling stopped, so only this thread parses frames, then receives
// until the answering frames fill the mirror cells. Gives false in demo mode, for a bad bank,
// range or buffer, on a send or read failure, or when no answer arrives within
// RegisterReadReceives passes.
bool DeviceManager::readRegister(int bank, int address, unsigned char *buffer, int count)
{
    if (_demoMode)
        return false;
    QByteArray frame;
    switch (bank) {
    case EEGBank:
        frame = TessarinProtocol::buildReadEEGRegisterFrame(address, count);
        break;
    case AccelerometerBank:
        frame = TessarinProtocol::buildReadAccelerometerRegisterFrame(address, count);
        break;
    case StimulationBank:
        frame = TessarinProtocol::buildReadStimulationRegisterFrame(address, count);
        break;
    default:
        qDebug() << "invalid address";
        return false;
    }
    // A negative count or a null buffer is refused. A count of 0 passes, and because the freshness
    // test is then already true, it returns true without receiving.
    if (frame.isEmpty() || count < 0 || !buffer) {
        qDebug() << "error building request";
        return false;
    }
    int size = 0;
    RegisterCell *cells = _bankCells(bank, &size);
    // Example: EEG address 126 with count 3 reaches 129, beyond the 128 cells, and is refused.
    if (address < 0 || address + count > size) {
        qDebug() << "error building request";
        return false;
    }
    // Polling is stopped before the cells are cleared and restarted on every exit after this
    // point.
    _stopPolling();
    // Values that arrived before this request are not the answer to it.
    for (int i = 0; i < count; ++i)
        cells[address + i].clear();
    if (!_sendRequest(frame)) {
        _startPolling();
        qDebug() << "error sending request";
        return false;
    }
    // True once isPending holds for each requested cell.
    auto allFresh = [&] {
        for (int i = 0; i < count; ++i)
            if (!cells[address + i].isPending())
                return false;
        return true;
    };
    // Each pass reads one chunk and handles its frames; a read error ends the wait at once.
    for (int i = 0; i < RegisterReadReceives && !allFresh(); ++i) {
        if (_receive(ChunkSize) < 0) {
            _startPolling();
            return false;
        }
    }
    _startPolling();
    if (!allFresh()) {
        qDebug() << "DeviceManager::readRegister failed because the acknowledgment was not received"
                 << RegisterReadReceives + 1;
        return false;
    }
    // take() hands the values out of the mirror, and each is cut to one byte.
    for (int i = 0; i < count; ++i)
        buffer[i] = uchar(cells[address + i].take());
    return true;
}

// Writes without waiting for an acknowledgement, so true only means the request was sent.
// RealTimeBank can only be written, never read back.
bool DeviceManager::writeRegisters(int bank, int address, const unsigned char *bytes, int count)
{
    if (_demoMode)
        return false;
    QByteArray frame;
    switch (bank) {
    case StimulationBank:
        frame = TessarinProtocol::buildWriteStimulationRegisterFrame(address, bytes, count);
        break;
    case EEGBank:
        frame = TessarinProtocol::buildWriteEEGRegisterFrame(address, bytes, count);
        break;
    case AccelerometerBank:
        frame = TessarinProtocol::buildWriteAccelerometerRegisterFrame(address, bytes, count);
        break;
    case RealTimeBank:
        frame = TessarinProtocol::buildRealTimeStimulationFrame(address, bytes, count);
        break;
    default:
        qDebug() << "invalid address";
        return false;
    }
    if (frame.isEmpty())
        return false;
    _stopPolling();
    const bool ok = _sendRequest(frame);
    _startPolling();
    return ok;
}

bool DeviceManager::writeRegister(int bank, int address, unsigned char value)
{
    return writeRegisters(bank, address, &value, 1);
}

// Returns 0 when the first read-back matches. Otherwise it rewrites and rereads up to
// maxAttempts-1 times, returning the attempt that matched or maxAttempts if none did. Example with
// 5: a match after the second rewrite returns 2, and no match returns 5, which callers here test
// with > 4.
int DeviceManager::checkRegWritten(const unsigned char *expected, int bank, int address, int count, int maxAttempts)
{
    if (count <= 0 || !expected)
        return 0;
    std::vector<unsigned char> buffer(size_t(count), 0);
    // A read-back that failed counts as a mismatch, whatever the buffer holds.
    auto readBack = [&]() -> bool {
        std::fill(buffer.begin(), buffer.end(), 0);
        const bool ok = readRegister(bank, address, buffer.data(), count);
        qDebug() << readBackText(address, buffer.data(), count);
        return ok && std::equal(buffer.begin(), buffer.end(), expected);
    };
    if (readBack())
        return 0;
    qDebug().noquote() << locatedLine(__FILE__, __LINE__, "checkRegWritten", QStringLiteral("regName : Read registers FAIL"));
    // A maxAttempts of 0 or 1 reports 1 after the single failed check, with no rewrite.
    if (maxAttempts < 2)
        return 1;
    for (int attempt = 1; attempt != maxAttempts; ++attempt) {
        writeRegisters(bank, address, expected, count);
        const bool match = readBack();
        qDebug() << "Iteration: " << attempt;
        if (match)
            return attempt;
    }
    return maxAttempts;
}

// A device that is not a stimulation device gets its first three EEG registers written and
// verified; unless all is set, registers 4-5 and 13-25 are zeroed and the channel mask goes to
// 64-67. A stimulation device clears stimulation register 4 and writes 25 EEG registers from 1.
void DeviceManager::_initEEGRegisters(bool all)
{
    QElapsedTimer timer;
    timer.start();
    qDebug() << "DeviceManager::_initEEGRegisters all" << (all ? "true" : "false");
    const int firmware = _firmwareVersion.load();
    const bool is1000 = _is1000SPS.load() == 1;
    if (!_isaStimulationDevice()) {
        qDebug().noquote() << locatedLine(__FILE__, __LINE__, "initEEGRegisters", QStringLiteral("Initialising EEGRegisters for Kelora"));
        // The first byte depends on firmware up to 592 and, after that, on the 1000 SPS flag.
        const unsigned char r1 = firmware <= 592 ? 0xA6 : (is1000 ? 0x85 : 0x86);
        const unsigned char head[3] = {r1, 0x10, 0xCC};
        writeRegisters(EEGBank, 1, head, 3);
        qDebug() << (checkRegWritten(head, EEGBank, 1, 3, 5) > 4 ? "EEG INITIAL registers : Read registers FAIL"
                                                                  : "EEG INITIAL registers : Read registers OK");
        if (!all) {
            const unsigned char zeros[13] = {};
            writeRegisters(EEGBank, 4, zeros, 2);
            writeRegisters(EEGBank, 13, zeros, 13);
            // The channel bits are inverted before writing. Example: 8 channels give the mask
            // 0x000000FF and the written value 0xFFFFFF00.
            quint32 mask = 0xFFFFFFFFu;
            if (_numberOfChannels > 0)
                mask = _numberOfChannels >= 32 ? 0xFFFFFFFFu : ((1u << _numberOfChannels) - 1u);
            if (_numberOfChannels <= 0)
                mask = 0; // every byte of the complement 0xFF
            const quint32 info = ~mask;
            // Least significant byte first, so 0xFFFFFF00 is written as 00 FF FF FF.
            const unsigned char chInfo[4] = {uchar(info), uchar(info >> 8), uchar(info >> 16), uchar(info >> 24)};
            writeRegisters(EEGBank, 64, chInfo, 4);
            qDebug() << (checkRegWritten(chInfo, EEGBank, 64, 4, 5) > 4 ? "EEG CH_INFO registers : Read registers FAIL"
                                                                         : "EEG CH_INFO registers : Read registers OK");
        }
    } else {
        qDebug().noquote() << locatedLine(__FILE__, __LINE__, "initEEGRegisters", QStringLiteral("Initialising EEGRegisters for Tessarin"));
        writeRegister(StimulationBank, 4, 0);
        unsigned char regs[25] = {};
        regs[0] = is1000 ? 0x85 : 0x86;
        regs[1] = 0;
        regs[2] = 0xCC;
        writeRegisters(EEGBank, 1, regs, 25);
        qDebug() << (checkRegWritten(regs, EEGBank, 1, 25, 5) > 4 ? "EEG Writing registers for Tessarin : Read registers FAIL"
                                                                   : "EEG Writing registers for Tessarin : Read registers OK");
    }
    // Firmware 1206 and later also take the low byte of the channel count in EEG register 68.
    if (firmware >= 1206)
        writeRegister(EEGBank, 68, uchar(_numberOfChannels & 0xFF));
    qDebug() << "Manager::_initEEGRegisters end" << timer.elapsed() / 1000;
}

// Already streaming returns true without writing; the flag is set only after a successful write.
bool DeviceManager::startAccelerometer()
{
    qDebug() << "startAccelerometer()";
    if (_streamingAccelerometer) {
        qDebug() << "startAccelerometer() not done. It was already streamming accelerometer";
        return true;
    }
    const bool ok = writeRegister(AccelerometerBank, 0, 1);
    qDebug() << "startAccelerometer() done" << (ok ? "true" : "false");
    if (ok)
        _streamingAccelerometer = true;
    return ok;
}

bool DeviceManager::stopAccelerometer()
{
    qDebug() << "stopAccelerometer()";
    const bool ok = writeRegister(AccelerometerBank, 0, 0);
    qDebug() << "stopAccelerometer() write result" << (ok ? "true" : "false");
    if (ok)
        _streamingAccelerometer = false;
    return ok;
}

// The new value is stored before the write, so frames decoded meanwhile already step by it; a
// failed write restores the old value.
bool DeviceManager::setSamplesPerBeacon(int n)
{
    const int previous = _samplesPerBeacon.load();
    _samplesPerBeacon.store(n);
    qDebug().nospace() << "Configure Samples per beacon to " << (n & 0xFF) << " samples/beacon";
    const bool ok = writeRegister(EEGBank, 81, uchar(n));
    if (!ok)
        _samplesPerBeacon.store(previous);
    return ok;
}

// writeRegister restarts polling itself, so on success polling runs afterwards whether or not it
// ran before.
bool DeviceManager::setMultisampleMode(int mode)
{
    // The parser belongs to the thread that reads: change it with the poll task stopped.
    const bool wasPolling = !_pollFuture.isFinished();
    _stopPolling();
    const int previous = _protocol.multisampleMode();
    const int previousSpb = _samplesPerBeacon.load();
    _protocol.setMultisampleMode(mode);
    qDebug().nospace() << "Configure multisample Mode to " << (mode & 0xFF);
    const bool ok = writeRegister(EEGBank, 80, uchar(mode));
    // Polling is stopped again so the parser can be restored, and it is restarted only if it was
    // running on entry.
    if (!ok) {
        _stopPolling();
        _protocol.setMultisampleMode(previous);
        _samplesPerBeacon.store(previousSpb);
        if (wasPolling)
            _startPolling();
    }
    return ok;
}

// Same pattern as setMultisampleMode: the parser's compression changes with polling stopped and is
// restored if the register write fails.
bool DeviceManager::setCompression(int mode)
{
    const bool wasPolling = !_pollFuture.isFinished();
    _stopPolling();
    const int previous = _protocol.compression();
    _protocol.setCompression(mode);
    qDebug() << "Enabling Compression " << QString::number(mode);
    const bool ok = writeRegister(EEGBank, 82, uchar(mode));
    if (!ok) {
        _stopPolling();
        _protocol.setCompression(previous);
        if (wasPolling)
            _startPolling();
    }
    return ok;
}

// Demo mode switches to the demo start, and an empty frame is refused before polling stops.
bool DeviceManager::startEEG()
{
    if (_demoMode)
        return startDemo();
    const QByteArray frame = TessarinProtocol::buildEEGStartFrame();
    if (_refuseEmpty(frame, "start EEG"))
        return false;
    _stopPolling();
    // Set with polling stopped and before sending, so the first EEG frame after the request resets
    // the statistics and takes its time from _eegStartTime.
    _firstEEGPending = true;
    _eegStartTime = getCurrentTimeStamp();
    const bool ok = _sendRequest(frame);
    _startPolling();
    return ok;
}

// Demo mode switches to the demo stop before the accelerometer or the frame are touched.
bool DeviceManager::stopEEG(bool stopAccelerometerToo)
{
    if (_demoMode)
        return stopDemo();
    // Firmware above 592 stops the accelerometer first, but only when asked to and only when it is
    // streaming.
    if (_firmwareVersion.load() > 592 && stopAccelerometerToo && _streamingAccelerometer)
        stopAccelerometer();
    const QByteArray frame = TessarinProtocol::buildEEGStopFrame();
    if (_refuseEmpty(frame, "stop EEG"))
        return false;
    _stopPolling();
    // Online streaming is cleared before the stop request is sent, while polling is stopped.
    _onlineStreaming.store(false);
    // The stimulation stamps are left alone: a stimulation runs on through a restart of the stream.
    const bool ok = _sendRequest(frame);
    _startPolling();
    return ok;
}
