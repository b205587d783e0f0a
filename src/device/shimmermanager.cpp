/*
 * Drives one sensor over an RFCOMM link, or replays a text file in demo mode, and emits each
 * decoded sample as ChannelData through newECGData with a host-time stamp. Discovery counts and
 * indexes only devices whose name starts with MakerPrefix. openDevice pairs if needed, opens the
 * link and sends four configuration commands. startStreaming anchors the time base and starts a
 * background poll task, which decodes until it is stopped or the link stays quiet. Each command
 * that reads the link itself first stops that task, so the parser and buffer have one reader at a
 * time.
 */
#include "shimmermanager.h"

#include "quenlink.h"
#include "timebase.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>
#include <QtConcurrent>

#include <cmath>
#include <cstring>

namespace {

// True only when the name begins with the prefix, compared case-sensitively.
bool makerName(const wchar_t *name)
{
    return QString::fromWCharArray(name).indexOf(QLatin1String(ShimmerManager::MakerPrefix), 0, Qt::CaseSensitive) == 0;
}

} // namespace

// The pairing PIN comes from the PinVariable environment variable when it is exactly four ASCII
// digits. Anything else, including an unset variable, falls back to a fixed default.
QByteArray ShimmerManager::sensorPin()
{
    const QByteArray value = qgetenv(PinVariable);
    static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
    if (fourDigits.match(QString::fromLatin1(value)).hasMatch())
        return value;
    return QByteArrayLiteral("1234");
}

ShimmerManager::ShimmerManager() : QObject(nullptr)
{
    // Registering the type lets newECGData cross threads through queued connections, since samples
    // are emitted from the poll and demo tasks.
    qRegisterMetaType<ChannelData>("ChannelData");
    _protocol.reset();
}

ShimmerManager::~ShimmerManager()
{
    closeDevice();
    stopDemo();
}

// Forward distance from a to b on an 8-bit counter that wraps: a of 250 and b of 3 give 9.
int ShimmerManager::counterDifference8(quint8 a, quint8 b)
{
    int d = int(b) - int(a);
    if (b < a)
        d += 256;
    return d;
}

// ---- Look-ups ----

bool ShimmerManager::scanBT()
{
    qDebug() << "ShimmerManager::scanBT";
    return scanNeighborhood() > 0;
}

int ShimmerManager::countPairedDevices()
{
    // Entries whose lookup fails are skipped, not counted.
    const int count = getNumPairedDevices();
    int makers = 0;
    wchar_t name[QUENLINK_NAME_CHARS] = {};
    unsigned char address[6] = {};
    for (int i = 0; i < count; ++i)
        if (getInfoPairedDevice(i, name, address) > 0 && makerName(name))
            ++makers;
    return makers;
}

int ShimmerManager::countNotPairedDevices()
{
    const int count = getNumNotPairedDevices();
    int makers = 0;
    wchar_t name[QUENLINK_NAME_CHARS] = {};
    unsigned char address[6] = {};
    for (int i = 0; i < count; ++i)
        if (getInfoNotPairedDevice(i, name, address) > 0 && makerName(name))
            ++makers;
    return makers;
}

// Finds the n-th paired device with a maker name, counting from 0, by rescanning from the first
// entry on every call. It returns 1 with that device's name and address in the buffers, or the
// bridge's non-positive result once the list ends. Null buffers are replaced by local ones.
int ShimmerManager::getPairedDeviceInfo(int n, wchar_t *name, unsigned char *address)
{
    wchar_t ownName[QUENLINK_NAME_CHARS] = {};
    unsigned char ownAddress[6] = {};
    wchar_t *nm = name ? name : ownName;
    unsigned char *ad = address ? address : ownAddress;
    int matched = 0;
    for (int i = 0;; ++i) {
        const int r = getInfoPairedDevice(i, nm, ad);
        if (r <= 0)
            return r;
        // matched is compared before it is incremented, so an n of 0 stops at the first maker
        // entry.
        if (makerName(nm) && matched++ == n)
            return 1;
    }
}

// Same scan as getPairedDeviceInfo, over devices that were found but are not paired.
int ShimmerManager::getNotPairedDeviceInfo(int n, wchar_t *name, unsigned char *address)
{
    wchar_t ownName[QUENLINK_NAME_CHARS] = {};
    unsigned char ownAddress[6] = {};
    wchar_t *nm = name ? name : ownName;
    unsigned char *ad = address ? address : ownAddress;
    int matched = 0;
    for (int i = 0;; ++i) {
        const int r = getInfoNotPairedDevice(i, nm, ad);
        if (r <= 0)
            return r;
        if (makerName(nm) && matched++ == n)
            return 1;
    }
}

bool ShimmerManager::isPaired(const unsigned char *address)
{
    wchar_t name[QUENLINK_NAME_CHARS] = {};
    unsigned char entry[6] = {};
    // Each step rescans the paired list from its start, so the cost grows with the square of the
    // list's length.
    for (int n = 0; getPairedDeviceInfo(n, name, entry) > 0; ++n)
        if (std::memcmp(entry, address, 6) == 0)
            return true;
    return false;
}

int ShimmerManager::pair(const unsigned char *address)
{
    const QByteArray pin = sensorPin();
    return pairDevice(address, pin.constData());
}

// ---- Opening, streaming, closing ----

bool ShimmerManager::_sendCommand(const QByteArray &bytes)
{
    // The link's write returns 1 or -1, so any non-negative result counts as sent.
    return _device.write(reinterpret_cast<const unsigned char *>(bytes.constData()), unsigned(bytes.size())) >= 0;
}

bool ShimmerManager::openDevice(const unsigned char *address)
{
    if (_demoMode)
        return openDemoFile();
    if (!address)
        return false;
    // The pairing result is not checked; the open is attempted either way.
    if (!isPaired(address))
        pair(address);
    // No poll task may read while the configuration replies are drained below.
    _stopPolling();
    if (_device.open(address) != RFCOMMDevice::NoError)
        return false;
    std::memcpy(_macAddress, address, 6);
    // The commands go out in this order. Each is followed by one read of up to ChunkSize bytes,
    // which passes the reply through the parser. A failed send returns with the link still open
    // and _connected still false.
    const QByteArray steps[4] = {ShimmerStreamProtocol::samplingRateCommand(), ShimmerStreamProtocol::emptyCommand(),
                                 ShimmerStreamProtocol::sensorsCommand(), ShimmerStreamProtocol::gsrRangeCommand()};
    for (const QByteArray &command : steps) {
        if (!_sendCommand(command))
            return false;
        _receive(ChunkSize);
    }
    _connected.store(true);
    return true;
}

bool ShimmerManager::startStreaming()
{
    if (_demoMode)
        return startDemo();
    _stopPolling();
    // The parser reset drops the first complete packet. The first reported packet then anchors the
    // time base against _startTime, which is taken just before the start command goes out.
    _firstPacketPending = true;
    _protocol.reset();
    _startTime = getCurrentTimeStamp();
    const bool ok = _sendCommand(ShimmerStreamProtocol::startStreamingCommand());
    // Polling runs only if the command was sent.
    if (ok)
        _startPolling();
    return ok;
}

bool ShimmerManager::stopStreaming()
{
    if (_demoMode) {
        stopDemo();
        return true;
    }
    _stopPolling();
    const bool ok = _sendCommand(ShimmerStreamProtocol::stopStreamingCommand());
    if (!ok)
        return false;
    // Drains what arrives after the stop. The loop ends on a read error, on ten empty passes in a
    // row, or after 21 passes with data. An empty pass is one that decoded no complete packet,
    // even if bytes came. Packets decoded here are still emitted, and polling is not restarted.
    int r = 0;
    int retriesWaitingStop = 20;
    int consecutiveZeros = 0;
    for (;;) {
        r = _receive(ChunkSize);
        if (r < 1) {
            ++consecutiveZeros;
            if (r == -1 || consecutiveZeros > 9)
                break;
        } else {
            if (--retriesWaitingStop < 0)
                break;
            consecutiveZeros = 0;
        }
    }
    qDebug() << "result" << r << "retriesWaitingStop" << retriesWaitingStop << "consecutiveZeros" << consecutiveZeros;
    // The drain's outcome is only logged; true means the stop command was sent.
    return true;
}

bool ShimmerManager::closeDevice()
{
    if (_demoMode) {
        stopDemo();
        _demoFile.close();
        _connected.store(false);
        return true;
    }
    _stopPolling();
    // The address is forgotten even if the close fails.
    std::memset(_macAddress, 0, sizeof _macAddress);
    if (_connected.load()) {
        // Only a connected link gets the stop command and the drain.
        stopStreaming();
        _connected.store(false);
        _stopPolling();
    }
    // The link is closed even when it was never marked connected.
    return _device.close() == RFCOMMDevice::NoError;
}

// ---- Receiving ----

int ShimmerManager::_receive(int maxBytes)
{
    // Returns -1 on a read error, 1 when this read completed at least one packet, and 0 otherwise,
    // even if bytes arrived.
    const int n = _device.read(_rxBuffer, unsigned(qMin(maxBytes, int(ChunkSize))));
    if (n < 0)
        return -1;
    int result = 0;
    for (int i = 0; i < n; ++i) {
        if (!_protocol.processByte(_rxBuffer[i]))
            continue;
        const quint16 stamp = _protocol.timeStamp();
        if (_firstPacketPending) {
            const qint64 now = getCurrentTimeStamp();
            // The first packet is placed halfway between the start command and its arrival: sent
            // at 1000 ms and seen at 1040 ms, it is stamped 1020 ms.
            _firstPacketTime = now - (now - _startTime) / 2;
            _firstPacketPending = false;
            _lastTickStamp = stamp;
            _tickTotal = 0;
        } else {
            // The device stamp is a 16-bit tick count, and a wrap adds 65536, so 65530 followed by
            // 10 counts as 16 ticks.
            int d = int(stamp) - int(_lastTickStamp);
            if (d < 0)
                d += 65536;
            _lastTickStamp = stamp;
            _tickTotal += d;
        }
        _sample = ChannelData();
        _sample.mask = 1;
        _sample.data[0] = qint32(_protocol.gsr());
        // Ticks are converted to milliseconds at 32.768 per millisecond and rounded, so 32768
        // ticks add 1000 ms.
        _sample.timeStamp = _firstPacketTime + qint64(std::floor(double(_tickTotal) / 32.768 + 0.5));
        emit newECGData(_sample);
        result = 1;
    }
    return result;
}

int ShimmerManager::_poll()
{
    int silent = 0;
    int r = 0;
    while (_pollRunning.load()) {
        r = _receive(ChunkSize);
        if (r == 1) {
            silent = 0;
            continue;
        }
        // An empty pass can take up to one read time-out. More than MaxSilentPasses in a row, or a
        // read error, ends the task.
        if (r == 0 && ++silent <= MaxSilentPasses)
            continue;
        // The poll task closes the link itself and reports status 255; _connected is left as it
        // was.
        _deviceStatus.store(255);
        _device.close();
        qDebug() << "noDataCounter" << silent << "processDataResult" << r;
        emit newDeviceStatus(255);
        return -1;
    }
    return 0;
}

void ShimmerManager::_startPolling()
{
    // A task that is still running is left alone, so at most one poll task exists.
    if (!_pollFuture.isFinished())
        return;
    _pollRunning.store(true);
    _pollFuture = QtConcurrent::run([this] {
        // The task holds _pollExit for its whole run, so the lock at the end of _stopPolling waits
        // until the task has left _poll.
        std::lock_guard<std::mutex> running(_pollExit);
        return _poll();
    });
}

void ShimmerManager::_stopPolling()
{
    if (!_pollFuture.isFinished()) {
        // Clearing the flag makes _poll leave its loop after the read in progress.
        _pollRunning.store(false);
        _pollFuture.waitForFinished();
    }
    std::lock_guard<std::mutex> exited(_pollExit);
}

// ---- Demo ----

void ShimmerManager::setDemoMode(bool on, const char *fileName)
{
    // Turning demo mode off stops any replay. An open file is kept while its name stays the same,
    // and a new name takes effect only while the file is closed. A null name becomes an empty one.
    _demoMode = on;
    if (!on)
        stopDemo();
    const QString name = fileName ? QString::fromLatin1(fileName) : QString();
    if (_demoFile.isOpen() && _demoFile.fileName() != name) {
        stopDemo();
        _demoFile.close();
    }
    if (!_demoFile.isOpen())
        _demoFile.setFileName(name);
}

void ShimmerManager::setDemoClocks(std::function<qint64()> elapsedMs, std::function<qint64()> wallMs)
{
    // Empty functions make _demo fall back to a timer started with the replay and to the wall
    // clock.
    _demoElapsed = std::move(elapsedMs);
    _demoWall = std::move(wallMs);
}

bool ShimmerManager::openDemoFile()
{
    // Reopening rewinds the replay to the start of the file. _connected follows whether the open
    // succeeded.
    stopDemo();
    if (_demoFile.isOpen())
        _demoFile.close();
    const bool ok = _demoFile.open(QIODevice::ReadOnly);
    _connected.store(ok);
    return ok;
}

bool ShimmerManager::closeDemo()
{
    stopDemo();
    _demoFile.close();
    _connected.store(false);
    return true;
}

bool ShimmerManager::startDemo()
{
    // An already running replay is left as it is and still counts as started.
    if (!_demoFuture.isFinished())
        return true;
    qDebug() << "Starting demo thread...";
    _demoRunning.store(true);
    _demoFuture = QtConcurrent::run([this] {
        std::lock_guard<std::mutex> running(_demoExit);
        return _demo();
    });
    return true;
}

bool ShimmerManager::stopDemo()
{
    if (!_demoFuture.isFinished()) {
        _demoRunning.store(false);
        _demoFuture.waitForFinished();
    }
    std::lock_guard<std::mutex> exited(_demoExit);
    return true;
}

int ShimmerManager::_demo()
{
    QElapsedTimer timer;
    timer.start();
    const auto elapsed = _demoElapsed ? _demoElapsed : std::function<qint64()>([&timer] { return timer.elapsed(); });
    const auto wall = _demoWall ? _demoWall : std::function<qint64()>([] { return QDateTime::currentMSecsSinceEpoch(); });
    QTextStream stream(&_demoFile);
    stream.setCodec("ISO-8859-1");
    // Stamps start from the wall clock when the replay begins and advance 2 ms per usable line,
    // apart from the clock that paces the batches.
    qint64 t = wall();
    qint64 i = 0;
    bool ended = false;
    for (qint64 batch = 1;; ++batch) {
        // Batch k is released once the elapsed clock reaches k times 192 ms, with a check every
        // millisecond for a stop. Reading 96 lines per 192 ms replays the file at 500 lines per
        // second.
        while (elapsed() <= batch * 192 - 1) {
            if (!_demoRunning.load())
                return 0;
            QThread::msleep(1);
        }
        if (!_demoRunning.load())
            return 0;
        for (int n = 0; n < 96; ++n) {
            const QString line = stream.readLine();
            // An empty line ends the replay, but the batch's remaining reads are still made; the
            // end is acted on after the batch.
            if (line.isEmpty()) {
                qDebug() << "no line";
                ended = true;
                _demoRunning.store(false);
                continue;
            }
            QStringList fields = line.split(QLatin1Char('\t'), Qt::SkipEmptyParts);
            // Tab-separated fields are tried first. With fewer than 20 of them, the line is split
            // on spaces instead.
            if (fields.size() < 20)
                fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // The value is the 21st field: a line without one is skipped.
            if (fields.size() < 21)
                continue;
            // Only every 48th usable line is emitted, about 10.4 samples per second. A value that
            // is not an integer is sent as 0.
            if (i % 48 == 0) {
                bool ok = false;
                const int v = fields[20].trimmed().toInt(&ok);
                ChannelData sample;
                sample.mask = 1;
                sample.data[0] = ok ? v : 0;
                sample.timeStamp = t;
                emit newECGData(sample);
            }
            ++i;
            t += 2;
        }
        // At the end, the demo reports status 255 as a silent link does, and also closes the
        // RFCOMM device.
        if (ended) {
            _deviceStatus.store(255);
            _device.close();
            emit newDeviceStatus(255);
            return -1;
        }
    }
}
