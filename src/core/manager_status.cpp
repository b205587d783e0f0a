// The reaction to the status the connected device reports (off, SD card, impedance,
// EEG, stimulation) and the once-a-second data-rate statistics of the link.
#include "manager.h"

#include "acquisitionrules.h"
#include "gui/gui.h"

#include <QDebug>

#include <cstring>

void Manager::onDeviceStatus(int status, QString macAddress)
{
    // The status is stored before the address check, so a report for another device still updates
    // _deviceStatus.
    _deviceStatus = status;
    AcquisitionRules::DeviceAddress address{};
    // Reports whose MAC text does not parse, or that differs from the open device's address,
    // change nothing else.
    if (!AcquisitionRules::parseMacAddress(macAddress, address)
        || std::memcmp(address.data(), _device.getMACAddress(), address.size()) != 0)
        return;

    const int firmware = _device.getFirmwareVersion();
    const AcquisitionRules::DeviceStatusBits bits = AcquisitionRules::decodeDeviceStatus(status, firmware);
    // A gone device ends the session and returns, so none of the other bits are handled.
    if (bits.deviceGone) {
        _isReceiverPresent = false;
        qDebug() << "onDeviceStatus"
                 << "_isReceiverPresent: " << false << " status:" << status;
        emit DeviceIsON(false);
        _endSessionForLostLink();
        return;
    }

    if (bits.reportsSDCard) {
        qDebug() << (bits.sdCardRecording ? "SDCARD-ON" : "SDCARD-OFF");
        emit sdCardStatus(bits.sdCardRecording);
    }

    qDebug() << (bits.impedance ? "IMP-ON" : "IMP-OFF");

    if (bits.eegStreaming) {
        qDebug() << "EEG-ON";
        emit setLedOnStreaming(true);
        _device.setStreamingEEG(true);
        // The link statistics follow the stream: the checks run once a second from here
        // until the stream stops.
        if (!_isCheckingEEGDataRate) {
            _isCheckingEEGDataRate = true;
            _eegSamplesCounter = 0;
            _lastEEGRateCheckMs = _clock->monotonicMs();
            if (!_eegRateCheckScheduled) {
                _eegRateCheckScheduled = true;
                _clock->singleShot(1000, this, [this] {
                    _eegRateCheckScheduled = false;
                    checkEEGDataRate();
                });
            }
        }
    } else {
        qDebug() << "EEG-OFF";
        _isCheckingEEGDataRate = false;
        emit setLedOnStreaming(false);
        _device.setStreamingEEG(false);
        // When EEG stops and restartsStreamForSDCard agrees for this firmware and pending SD-card
        // recording, streaming starts again with the SD-card flag.
        if (AcquisitionRules::restartsStreamForSDCard(firmware, _isSDCardRecordingPending)) {
            qDebug() << "\t We arrive here because EEG-OFF and _isSDCardRecordingPending";
            startStreaming(isAccelerometerEnabled(), true);
        }
    }

    if (bits.stimulating) {
        qDebug() << "STM-ON";
        emit stimulationStarted();
        _hasFirstStimulationBeenStarted = true;
        const bool arm = AcquisitionRules::armsStimulationWatchdog(firmware, _device.is1000SPS() != 0, _exportToSTIM,
                                                                   _exportToZVDF);
        // The watchdog keeps its own time on the monotonic clock and ignores a second arming.
        if (arm)
            _armStimDataWatchdog();
    } else {
        qDebug() << "STM-OFF";
        qDebug() << "\t _hasFirstStimulationBeenStarted" << _hasFirstStimulationBeenStarted;
        // The device itself says it has stopped.
        _stopUnconfirmed = false;
        _gui->setStimulationActive(false);
        _disarmStimDataWatchdog();
        _dropRunningPeak();
        _noteStimulationEnded();
        uchar result = 0;
        // Register 114 is only read once a stimulation has started and the device is still flagged
        // as stimulating; otherwise result stays 0 and is passed on as is.
        if (_hasFirstStimulationBeenStarted && _device.isDeviceStimulating()) {
            _device.readRegister(DeviceManager::StimulationBank, 114, &result, 1);
            qDebug() << "\tRegister 114 is" << result;
            const QString message = AcquisitionRules::stimulationAbortMessage(result);
            if (!message.isEmpty())
                emit newMessage(5, message);
        }
        _device.setDeviceStimulating(false);
        emit stimulationFinished(result);
        // When remote control is allowed, the session is sham and the protocol state is 9, the
        // remote server is not told that stimulation finished.
        if (_remoteStimulationServer.isRemoteControlAllowed() && _remoteStimulationServer.isSham() &&
            _stimProtocol.getCurrentState() == 9)
            qDebug() << "We do not indicate stim off to the remote server since are waiting for second sham";
        else
            _remoteStimulationServer.onStimulationFinished(result);
    }
}

void Manager::checkEEGDataRate()
{
    // Once streaming has stopped, the flag is false and the self-rescheduling chain ends here.
    if (!_isCheckingEEGDataRate)
        return;
    qDebug() << "Manager::checkEEGDataRate() bytes received" << _device.bytesReceived.load() << "bytes/second";
    const qint64 now = _clock->monotonicMs();
    // A negative last check time gives an interval of 0 ms for the rate.
    const qint64 ms = _lastEEGRateCheckMs < 0 ? 0 : now - _lastEEGRateCheckMs;
    _lastEEGRateCheckMs = now;
    const float rate = AcquisitionRules::eegSampleRate(_eegSamplesCounter, ms);
    emit newHistogramData(_device.data, _device.data3, _device.data3Msecs, _eegSamplesCounter, rate, _device.data2,
                          _device.maxPacketsInPacket, _device.minPacketsInPacket, _device.totalPacketsInPacket,
                          _device.countPacketsInPacket, _device.countPacketLost, _device.dataProcessData);
    // Counters and buffers are cleared after the emit, so each histogram covers one interval.
    _eegSamplesCounter = 0;
    _device.bytesReceived = 0;
    _device.data3.clear();
    _device.data3Msecs.clear();
    _device.dataProcessData.clear();
    // The next check is scheduled one second later, unless a timer is already pending.
    if (!_eegRateCheckScheduled) {
        _eegRateCheckScheduled = true;
        _clock->singleShot(1000, this, [this] {
            _eegRateCheckScheduled = false;
            checkEEGDataRate();
        });
    }
}
