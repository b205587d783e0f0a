// DeviceManager: the object, opening and closing, the command discipline and the poll loop.
#include "devicemanager.h"

#include "quenlink.h"
#include "timebase.h"

#include <QDebug>
#include <QThread>
#include <QTime>
#include <QtConcurrent>

#include <cstring>

const DeviceManager::DeviceTypeInfo DeviceManager::DeviceTypes[5] = {
    {Tessarin, "Tessarin", "ZV-TESSARIN", 8, 8, true},
    {TessarinTCS, "TessarinTCS", "ZV-TESSARIN-TCS", 8, 8, true},
    {Kelora8, "Kelora8", "ZV-KELORA8", 8, 0, false},
    {Kelora20, "Kelora20", "ZV-KELORA20", 20, 0, false},
    {Kelora32, "Kelora32", "ZV-KELORA32", 32, 0, false},
};

const DeviceManager::DeviceTypeInfo *DeviceManager::deviceTypeInfo(int code)
{
    for (const DeviceTypeInfo &info : DeviceTypes)
        if (info.code == code)
            return &info;
    return nullptr;
}

int DeviceManager::deviceTypeFromName(const QString &name)
{
    // The TCS prefix goes before its shorter form.
    static const int order[] = {Kelora8, Kelora20, Kelora32, TessarinTCS, Tessarin};
    // Prefixes are matched case-sensitively in this order, so a ZV-TESSARIN-TCS name reaches
    // TessarinTCS before the shorter ZV-TESSARIN prefix, which it also starts with. Each listed
    // code has a row in DeviceTypes, so deviceTypeInfo never returns null here.
    for (int code : order)
        if (name.startsWith(QLatin1String(deviceTypeInfo(code)->namePrefix), Qt::CaseSensitive))
            return code;
    // 0 when no prefix matches.
    return 0;
}

QString DeviceManager::addressText(const unsigned char *address)
{
    QStringList parts;
    // Bytes go from index 5 down to 0 in lowercase hex without zero padding: 0x0A at index 5 and
    // 0x3C at index 0 give a:...:3c.
    for (int i = 5; i >= 0; --i)
        parts << QString::number(address[i], 16);
    return parts.join(QLatin1Char(':'));
}

DeviceManager::DeviceManager() : QObject(nullptr), _rateCorrector(500)
{
    // Registered so ChannelData values can travel in queued signal connections between threads.
    qRegisterMetaType<ChannelData>("ChannelData");
    qRegisterMetaType<QVector<ChannelData>>("QVector<ChannelData>");
    _protocol.reset();
    _clockOffset.reset();
}

DeviceManager::~DeviceManager()
{
    // The tasks use this object: they end before it goes.
    _stopPolling();
    stopDemo();
    // Whoever lets the link go without closing it must not leave current flowing. The
    // receivers of our signals may be half gone by now: nothing is emitted meanwhile.
    if (!_demoMode && _isOpen.load() && mayBeStimulating()) {
        blockSignals(true);
        _stopBeforeClosing("DeviceManager::~DeviceManager");
    }
    // Stops a second time in case a poll task was started during the stop command, so none
    // outlives the object.
    _stopPolling();
    qDebug() << "DeviceManager::~DeviceManager () finished";
}

bool DeviceManager::_isaStimulationDevice() const
{
    const bool on = _stimulationDevice.load();
    qDebug() << "DeviceManager::_isaStimulationDevice" << (on ? "true" : "false");
    return on;
}

bool DeviceManager::mayBeStimulating() const
{
    const int status = _deviceStatus.load();
    // Leans towards yes: the local flag, an unconfirmed start, online streaming or the device's
    // Stimulating bit each count. A NoDevice status never counts.
    return _isStimulating || (status != NoDevice && (status & Stimulating)) || _startUnconfirmed.load()
           || _onlineStreaming.load();
}

bool DeviceManager::isDeviceStimulating() const
{
    qDebug() << "DeviceManager::isDeviceStimulating" << (_isStimulating ? "true" : "false");
    return _isStimulating;
}

void DeviceManager::setDeviceStimulating(bool on)
{
    qDebug() << "DeviceManager::setDeviceStimulating" << (on ? "true" : "false");
    _isStimulating = on;
    // The parser is read by the poll task: change it only while the task is stopped.
    const bool wasPolling = !_pollFuture.isFinished();
    _stopPolling();
    _protocol.setStimulating(on);
    if (wasPolling && _isOpen.load())
        _startPolling();
}

float DeviceManager::getEffectiveSampleRate(int *count)
{
    return _rateEstimator.getSampleRate(count);
}

float DeviceManager::getClockDrift(int *seconds)
{
    int span = 0;
    const float drift = _clockOffset.getDrift(span);
    if (seconds)
        *seconds = span;
    return drift;
}

void DeviceManager::setStimulationFile(const QString &fileName)
{
    // The same stop, change and restart pattern: _poll streams the stimulation file, so its name
    // changes only while no poll task runs.
    const bool wasPolling = !_pollFuture.isFinished();
    _stopPolling();
    _stimulationFile.setFileName(fileName);
    if (wasPolling && _isOpen.load())
        _startPolling();
}

void DeviceManager::enableOnlineStimulationChange() { _onlineChangeEnabled = true; }

void DeviceManager::disableOnlineStimulationChange()
{
    qDebug() << "Online Stimulation Change finished!";
    _onlineChangeEnabled = false;
}

bool DeviceManager::_refuseEmpty(const QByteArray &frame, const char *what)
{
    // Returns true when the frame is empty, which callers turn into a failed request.
    if (!frame.isEmpty())
        return false;
    qDebug() << "DeviceManager: no frame to send for" << what << "(frame could not be built)";
    return true;
}

// ---- Opening and closing ----

bool DeviceManager::openDevice(const unsigned char *address, bool forcePair)
{
    return _openWith(address, forcePair, false);
}

bool DeviceManager::openZVDevice(const unsigned char *address, bool forcePair)
{
    return _openWith(address, forcePair, true);
}

bool DeviceManager::_openWith(const unsigned char *address, bool forcePair, bool makerOnly)
{
    if (_demoMode)
        return openDemoFile();
    if (!address)
        return false;

    bool pair;
    // Pairing is attempted only for an address not yet paired, and then only if forced, reported
    // unpaired or remembered. The maker-only path uses the ZV checks.
    if (makerOnly)
        pair = !_isZVDevicePaired(address)
               && (forcePair || _isZVDeviceNotPaired(address) || _isZVDeviceRemembered(address));
    else
        pair = !_isDevicePaired(address)
               && (forcePair || _isDeviceNotPaired(address) || _isDeviceRemembered(address));
    if (pair) {
        qDebug() << "DeviceManager::openDevice --> We do pair device";
        // The result is only logged; the check below decides whether opening goes on.
        const int result = pairDevice(address, nullptr);
        qDebug() << "DeviceManager::openDevice pair device result -->" << result;
    }
    const bool known = makerOnly ? (_isZVDevicePaired(address) || _isZVDeviceRememberedQuiet(address))
                                 : (_isDevicePaired(address) || _isDeviceRemembered(address));
    // An address neither paired nor remembered after the attempt is refused before any link is
    // opened.
    if (!known)
        return false;

    // A new connection: the poll task of an earlier one must not read it.
    _stopPolling();
    qDebug() << "_device.open started" << QTime::currentTime().toString("HH:mm:ss");
    if (_device.open(address) != RFCOMMDevice::NoError) {
        qDebug() << "_device.open finished" << QTime::currentTime().toString("HH:mm:ss");
        return false;
    }
    qDebug() << "_device.open finished" << QTime::currentTime().toString("HH:mm:ss");
    // The estimator, parser and receive positions start fresh, so nothing from an earlier
    // connection is parsed or fitted.
    _clockOffset.reset();
    _protocol.reset();
    _rxCount = _rxPos = 0;

    // _lookForTessarin reads the link itself, before any poll task runs. _isOpen is set before
    // _startPolling because _startPolling refuses a closed link.
    if (_lookForTessarin()) {
        std::memcpy(_macAddress, address, 6);
        _isOpen.store(true);
        _startPolling();
        qDebug() << "We do the _device.open-->is open";
        // Runs with polling started: the request stops it, reads the reply on this thread and
        // restarts it.
        doFirmwareVersionBatteryRequest();
        qDebug() << "We do doFirmwareVersionBatteryRequest";
        return true;
    }
    qDebug() << "ERROR _lookForTessarin() failed";
    // A link that answers no probe is closed again and the open fails.
    _isOpen.store(false);
    _device.close();
    qDebug() << "_device.open finished" << QTime::currentTime().toString("HH:mm:ss");
    return false;
}

bool DeviceManager::_lookForTessarin()
{
    qDebug() << "DeviceManager::_lookForTessarin ()";
    // Cleared first, so only a valid frame read after this probe counts.
    _validFrameSeen.store(false);
    const QByteArray probe = TessarinProtocol::buildProbeFrame();
    if (_device.write(reinterpret_cast<const unsigned char *>(probe.constData()), unsigned(probe.size())) < 0)
        return false;
    bool found = false;
    // At most ProbeReads chunks are read. A read error ends the wait, keeping whatever the frames
    // read so far set.
    for (int i = 0; i < ProbeReads; ++i) {
        if (_validFrameSeen.load()) {
            found = true;
            break;
        }
        if (_receive(ChunkSize) < 0) {
            found = _validFrameSeen.load();
            break;
        }
    }
    if (!found)
        found = _validFrameSeen.load();
    _lookForTessarinFailed = !found;
    return found;
}

bool DeviceManager::doFirmwareVersionBatteryRequest()
{
    const QByteArray frame = TessarinProtocol::buildFirmwareVersionBatteryFrame();
    if (_refuseEmpty(frame, "firmware version battery request"))
        return false;
    _stopPolling();
    const bool ok = _sendRequest(frame);
    if (ok) {
        // Waits up to 20 further reads for a non-zero firmware version; the signal is emitted even
        // if it stays 0.
        for (int i = 0; i < 20 && _firmwareVersion.load() == 0; ++i)
            if (_receive(ChunkSize) < 0)
                break;
        emit reportFirmwareVersion(_firmwareVersion.load(), _is1000SPS.load());
    } else {
        qDebug() << "error sending firmware version battery request";
    }
    // Polling restarts whether the request succeeded or failed.
    _startPolling();
    return ok;
}

bool DeviceManager::doFirmwareVersionRequest()
{
    const QByteArray frame = TessarinProtocol::buildFirmwareVersionFrame();
    if (_refuseEmpty(frame, "firmware version request"))
        return false;
    _stopPolling();
    const bool ok = _sendRequest(frame);
    if (!ok)
        qDebug() << "error sending firmware version request";
    _startPolling();
    return ok;
}

bool DeviceManager::closeDevice(bool pollOnly)
{
    if (_demoMode) {
        closeDemo();
        return true;
    }
    _stopPolling();
    std::memset(_macAddress, 0, sizeof _macAddress);
    // pollOnly stops polling and forgets the address, but leaves the link and any stimulation as
    // they are.
    if (pollOnly)
        return true;
    if (_isOpen.load()) {
        // The stimulation stop goes first; a link that stays silent through it is gone,
        // and the close goes on without the remaining commands.
        _stopBeforeClosing("DeviceManager::closeDevice");
        if (_linkSilent.load()) {
            qDebug() << "DeviceManager::closeDevice the device sends nothing: closing without stopping EEG";
        } else {
            SilenceLimit limit(*this);
            stopEEG(true);
        }
        // Cleared before the second stop, so _startPolling refuses any restart from here on, even
        // if a command above started a task.
        _isOpen.store(false);
        _stopPolling();
        // The empty frame is written last, once polling has stopped for good.
        const QByteArray empty = TessarinProtocol::buildEmptyFrame();
        if (_device.write(reinterpret_cast<const unsigned char *>(empty.constData()), unsigned(empty.size())) < 0)
            return false;
    }
    return _device.close() == RFCOMMDevice::NoError;
}

void DeviceManager::_stopBeforeClosing(const char *why)
{
    SilenceLimit limit(*this);
    // Cleared first, so afterwards it shows whether this stop ran into the silence limit;
    // closeDevice reads it.
    _linkSilent.store(false);
    const bool ok = stopStimulation();
    qDebug() << why << "stop stimulation" << (ok ? "acknowledged" : "NOT acknowledged")
             << (_linkSilent.load() ? "(the link is silent)" : "");
}

bool DeviceManager::closeConnection()
{
    // Closes without sending any stop command.
    _stopPolling();
    _isOpen.store(false);
    return _device.close() == RFCOMMDevice::NoError;
}

// ---- Command discipline and poll loop ----

void DeviceManager::_stopPolling()
{
    if (!_pollFuture.isFinished()) {
        // The loop checks this flag at the top of each pass, so the task ends within one pass and
        // the wait returns.
        _pollRunning.store(false);
        _pollFuture.waitForFinished();
    }
    // Taken and released at once: it blocks while a poll task still holds _pollExit, which the
    // task does for the whole _poll call.
    std::lock_guard<std::mutex> exited(_pollExit);
}

void DeviceManager::_startPolling()
{
    // At most one task runs; a running one is left as it is.
    if (!_pollFuture.isFinished())
        return;
    // A request made by a receiver of a frame that is still being read leaves the link to
    // that read; whoever started it restarts polling when it is done.
    if (_ownerReadDepth > 0 && QThread::currentThread() == thread())
        return;
    // A link the poll task gave up stays closed until it is opened again.
    if (!_isOpen.load())
        return;
    // Set before the task starts, so its first check of the flag passes.
    _pollRunning.store(true);
    _pollFuture = QtConcurrent::run([this] {
        std::lock_guard<std::mutex> running(_pollExit);
        return _poll();
    });
}

bool DeviceManager::_sendRequest(const QByteArray &frame)
{
    // Cleared before writing, so an earlier acknowledgment is not taken for this request; the loop
    // then waits for it to be set again while reading.
    _ackReceived.store(false);
    if (frame.isEmpty())
        return false;
    if (_device.write(reinterpret_cast<const unsigned char *>(frame.constData()), unsigned(frame.size())) < 0)
        return false;
    int reads = 0;
    int emptyReads = 0;
    const int silenceLimit = _silenceLimitMs.load();
    QElapsedTimer quiet;
    quiet.start();
    // Ends on the acknowledgment, after AckReads reads, on a read error, or when no byte has come
    // for silenceLimit ms. A limit of 0 turns the silence check off.
    for (;;) {
        if (_ackReceived.load())
            return true;
        if (++reads > AckReads) {
            qDebug() << "_sendRequest failed because the acknowledgment was not received. Is device disconnected? retries"
                     << reads;
            return false;
        }
        const int r = _receive(ChunkSize);
        if (r < 0)
            return false;
        if (_lastReceiveBytes > 0) {
            quiet.restart();
        } else if (silenceLimit > 0 && quiet.elapsed() >= silenceLimit) {
            qDebug() << "_sendRequest failed: no byte from the device for" << quiet.elapsed() << "ms";
            _linkSilent.store(true);
            return false;
        }
        if (r == 0) {
            ++emptyReads;
            if (emptyReads > 10)
                qDebug() << "DeviceManager::_sendRequest noDataCounter" << emptyReads;
            // startBlinking is sent once, at the 100th empty read.
            if (emptyReads == 100)
                emit startBlinking();
        }
    }
}

bool DeviceManager::_doBatteryRequest()
{
    const bool ok = _sendRequest(TessarinProtocol::buildReadBatteryFrame());
    if (!ok)
        qDebug() << "error sending battery measurement request";
    return ok;
}

bool DeviceManager::_doNullRequest()
{
    const bool ok = _sendRequest(TessarinProtocol::buildNullRequestFrame());
    if (!ok)
        qDebug() << "error sending _doNullRequest";
    return ok;
}

int DeviceManager::_poll()
{
    int emptyPasses = 0;
    for (;;) {
        if (!_pollRunning.load())
            return 0;
        // A failing stream step ends online streaming but not the loop.
        if (_onlineStreaming.load() && !_streamStimulationFile())
            _onlineStreaming.store(false);
        // The battery is read once the counter passes 29999, and the counter goes back to 0 first.
        if (_batteryCounter.load() > 29999) {
            _batteryCounter.store(0);
            _doBatteryRequest();
        }
        // With firmware above 1241 and clock sync on, a timed firmware version request goes out
        // whenever the counter passes 1. The send time is the local clock times 1000, the
        // milliseconds the estimator holds. The reply stamps and receive time are read after the
        // request returns.
        if (_firmwareVersion.load() > 1241 && _clockSyncEnabled.load()) {
            if (_requestCounter.load() > 1) {
                const QByteArray frame = TessarinProtocol::buildFirmwareVersionFrame();
                _requestSendTime = getLocalClock() * 1000.0;
                if (!_sendRequest(frame))
                    qDebug() << "error sending firmware version request";
                _clockOffset.addMeasurement(_requestSendTime, double(_replyStamp1), double(_replyStamp2), _replyTime);
                _requestCounter.store(0);
            }
        } else if (_stimulationDevice.load() && _requestCounter.load() > 199) {
            _doNullRequest();
            _requestCounter.store(0);
        }
        const int r = _receive(ChunkSize);
        if (r > 0) {
            // stopBlinking is sent only after 20 or more empty passes, the point at which
            // startBlinking went out.
            if (emptyPasses > 19) {
                qDebug() << "----------------------->Here";
                emit stopBlinking();
            }
            emptyPasses = 0;
            continue;
        }
        if (emptyPasses > 10)
            qDebug() << "DeviceManager::_poll noDataCounter" << emptyPasses;
        // Tested before the increment, so startBlinking goes out on the pass after the 20th empty
        // read.
        if (emptyPasses == 20)
            emit startBlinking();
        // Empty reads are tolerated up to MaxEmptyPasses; a read error, or one empty pass more,
        // falls through to the lost link.
        if (r == 0) {
            ++emptyPasses;
            if (emptyPasses <= MaxEmptyPasses)
                continue;
        }
        // The link is lost.
        _deviceStatus.store(NoDevice);
        // The exchange makes the close and the NoDevice signal happen once, even if another thread
        // clears _isOpen at the same time. The false flag also keeps _startPolling from restarting
        // on this link.
        if (_isOpen.exchange(false)) {
            _device.close();
            qDebug() << "Close device. DeviceManager::_poll noDataCounter" << emptyPasses;
            emit newDeviceStatus(NoDevice, _addressText());
        }
        return -1;
    }
}

bool DeviceManager::sendTextFrame(const QString &text)
{
    // Firmware 1221 and later gets the second frame form.
    const QByteArray frame = TessarinProtocol::buildTextFrame(text, _firmwareVersion.load() >= 1221);
    if (_refuseEmpty(frame, "text"))
        return false;
    // Written without waiting for an acknowledgment; polling is then stopped and not restarted
    // here.
    if (_device.write(reinterpret_cast<const unsigned char *>(frame.constData()), unsigned(frame.size())) < 0)
        return false;
    _stopPolling();
    return true;
}

bool DeviceManager::sendValueBlocksFrame(const int values1[8], const int values2[8], const int values3[8])
{
    const QByteArray frame = TessarinProtocol::buildValueBlocksFrame(values1, values2, values3);
    if (_refuseEmpty(frame, "value blocks"))
        return false;
    // Same as the text frame: written without an acknowledgment, then polling stops and stays
    // stopped.
    if (_device.write(reinterpret_cast<const unsigned char *>(frame.constData()), unsigned(frame.size())) < 0)
        return false;
    _stopPolling();
    return true;
}
