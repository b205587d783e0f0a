/*
 * Turns the stored device type into a channel count, a stimulation flag and a TCP server state,
 * and pushes the channel count to every processing stage. Device changes go through
 * _setNumberOfChannels, which must follow any change of _numberOfChannels. The monitor timer is
 * paused by blocking its signals and resumed by unblocking them. Closing a device stops the extra
 * sensor, the accelerometer and any stimulation before the link closes.
 */
#include "manager.h"

#include "gui/gui.h"
#include "recording/channellayoutstore.h"

#include <QDebug>

// Every stage that sizes buffers per channel gets the same count; the GMC stage only when it
// exists.
void Manager::_setNumberOfChannels()
{
    _device.setNumberOfChannels(_numberOfChannels);
    _powerLineCleaner.setNumOfChannels(_numberOfChannels);
    _fileWriter.setNumberOfChannels(_numberOfChannels);
    _tcpServer.setNumberOfChannels(_numberOfChannels);
    _hpFirFilter.setNumOfChannels(_numberOfChannels);
    _visFirFilter.setNumOfChannels(_numberOfChannels);
    _preFilter.setNumOfChannels(_numberOfChannels);
    _bandPowerExtraction.setNumOfChannels(_numberOfChannels);
    if (_gmcTurbo)
        _gmcTurbo->setNumOfChannels(_numberOfChannels);
}

void Manager::_loadDeviceSettings()
{
    const QString orderKey = QStringLiteral("ChannelListOrder");
    // A missing key counts as order 1; a stored key counts as 1 only when its value is exactly 1.
    const bool order = _settings.contains(orderKey) ? _settings.value(orderKey).toInt() == 1 : true;
    ChannelLayoutStore::setChannelListOrder(order ? 1 : 0);

    const QString typeKey = QStringLiteral("DeviceType");
    // Without a stored type the Kelora8 defaults apply and the TCP server is neither started nor
    // stopped.
    if (!_settings.contains(typeKey)) {
        qDebug() << "Not Default Device Selected from register. Auto selecting Kelora8";
        _selectKelora8();
        return;
    }

    const QString type = _settings.value(typeKey).toString();
    qDebug() << "Device type " << type;
    // contains is the substring looked for, log the debug text, code the layout-store type, kind
    // and channels the values in newDeviceConnected, and stimulation the device flag.
    struct Row {
        const char *contains;
        const char *log;
        int code;
        int kind;
        bool stimulation;
        int channels;
    };
    // "TessarinTCS" comes before "Tessarin", which it contains.
    static const Row rows[] = {
        {"TessarinTCS", "TessarinTCS Connected", 2, 2, true, 8},
        {"Tessarin", "Tessarin Connected", 1, 1, true, 8},
        {"Kelora8", "Kelora 8 Connected", 3, 0, false, 8},
        {"Kelora20", "Kelora 20 Connected", 4, 0, false, 20},
        {"Kelora32", "Kelora 32 Connected", 5, 0, false, 32},
    };
    const Row fallback = {"", "Default Kelora 8 Connected", 3, 0, false, 8};
    const Row *chosen = &fallback;
    // The first case-sensitive substring match wins. "Kelora 8", with a space, matches no row and
    // takes the fallback, which has the same values as the Kelora8 row.
    for (const Row &row : rows) {
        if (type.contains(QLatin1String(row.contains), Qt::CaseSensitive)) {
            chosen = &row;
            break;
        }
    }
    qDebug() << chosen->log;
    ChannelLayoutStore::setDeviceType(chosen->code);
    emit newDeviceConnected(chosen->kind, chosen->channels);
    _device.setIsaStimulationDevice(chosen->stimulation);
    _numberOfChannels = chosen->channels;
    // Only code 2, the TessarinTCS row, stops the TCP server; every other type starts it.
    if (chosen->code == 2)
        _stopTCPServer();
    else
        _startTCPServer();
    _setNumberOfChannels();
}

// Same values as the Kelora8 row, but without a log line or a TCP server change.
void Manager::_selectKelora8()
{
    ChannelLayoutStore::setDeviceType(3);
    emit newDeviceConnected(0, 8);
    _device.setIsaStimulationDevice(false);
    _numberOfChannels = 8;
    _setNumberOfChannels();
}

void Manager::_pauseMonitorThread()
{
    qDebug() << "Manager::_pauseMonitorThread";
    // Signals are blocked only while the timer runs; the timer itself keeps ticking.
    if (_monitorTimer.isActive())
        _monitorTimer.blockSignals(true);
}

void Manager::_disconnectMonitor()
{
    // Removes every connection from the timer's timeout to this manager. _startMonitorThread
    // connects it again.
    disconnect(&_monitorTimer, &QTimer::timeout, this, nullptr);
}

void Manager::onPauseMonitorThread()
{
    _pauseMonitorThread();
    onCloseCurrentDevice();
}

void Manager::onResumeMonitorThread()
{
    // Unblocks even when the pause found the timer inactive.
    _monitorTimer.blockSignals(false);
}

// The additional sensor and the accelerometer are stopped before the device link closes,
// also when another device is selected.
void Manager::_stopAttachedSensors()
{
    if (_shimmerManager.isConnected()) {
        _shimmerManager.stopStreaming();
        _shimmerManager.closeDevice();
        qDebug() << "Additional device closed";
    }
    // The accelerometer is stopped only while EEG streams and one of the accelerometer options is
    // on.
    if (_device.getFirmwareVersion() > 592 && _device.isStreamingEEG() &&
        (isAccelerometerEnabled() || isRecordAccelerometer()))
        _device.stopAccelerometer();
}

// The attached sensors and a running stimulation are stopped before the device link
// closes, by the device close and by the orderly stop alike.
void Manager::_stopAttachedDevices()
{
    _stopAttachedSensors();
    _stopStimulationBeforeClose("the device link closes");
}

void Manager::onCloseCurrentDevice()
{
    qDebug() << "Manager::onCloseCurrentDevice";
    // Cleared first, so the monitor's next pass tries to open the device again.
    _isReceiverPresent = false;
    qDebug() << "onCloseCurrentDevice"
             << "_isReceiverPresent: "
             << "false";
    emit DeviceIsON(false);
    _stopAttachedDevices();
    _device.closeDevice(false);
    qDebug() << "Manager::onCloseCurrentDevice finished";
}

void Manager::onResetDebugInfo()
{
    _device.data.fill(0);
    _device.data2.fill(0);
    _device.data3.fill(0);
    _device.maxPacketsInPacket = 0;
    // Starts at 1000 rather than 0, unlike the other counters.
    _device.minPacketsInPacket = 1000;
    _device.totalPacketsInPacket = 0;
    _device.countPacketsInPacket = 0;
    _device.countPacketLost = 0;
    _device.bytesReceived = 0;
}
