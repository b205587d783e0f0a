// Acquisition configuration and streaming: the EEG registers, the reaction to the
// firmware the device reports, the conversion to an 8-channel amplifier and the start
// and stop of the EEG stream.
#include "manager.h"

#include "acquisitionrules.h"

#include "gui/gui.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMetaObject>

#include <cmath>

// The value comes from AcquisitionRules and depends on the stored settings.
int Manager::_getLatestSupportedFWVersion()
{
    return AcquisitionRules::latestSupportedFirmwareVersion(_settings);
}

// Uses the stored "supportContact" text and falls back to the default contact from
// AcquisitionRules.
QString Manager::getSupportContact()
{
    return _textWithDefault(QStringLiteral("supportContact"), AcquisitionRules::defaultSupportContact());
}

// Writes the EEG register setup for the open device. It branches on the stimulation flag, the
// firmware and the 1000 samples/s mode. With all false, a non-stimulation device gets only its
// first three registers rewritten. The logged result is the outcome of the last write only.
void Manager::_initEEGRegisters(bool all)
{
    QElapsedTimer elapsed;
    elapsed.start();
    qDebug() << "Manager::_initEEGRegisters all" << all;
    const int firmware = _device.getFirmwareVersion();
    const bool is1000 = _device.is1000SPS() != 0;
    const bool stimulationDevice = _device._isaStimulationDevice();
    bool result = false;
    // Each write overwrites result, so earlier failures do not show in the final log.
    auto write = [&](int bank, int address, const QByteArray &bytes) {
        result = _device.writeRegisters(bank, address, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                        bytes.size());
    };
    auto writeByte = [&](int bank, int address, unsigned char value) { write(bank, address, QByteArray(1, char(value))); };

    // The first EEG register value is shared by both branches; only its placement differs.
    const unsigned char r1 = AcquisitionRules::eegRegister1(stimulationDevice, firmware, is1000);
    // Stimulation devices first clear stimulation-bank register 4. They then write EEG addresses 1
    // to 25 as five 5-byte blocks: the first block carries r1 at offset 0 and 0xCC at offset 2,
    // and the other four are zeroed.
    if (stimulationDevice) {
        writeByte(DeviceManager::StimulationBank, 4, 0x00);
        QByteArray first(5, '\0');
        first[0] = char(r1);
        first[2] = char(0xCC);
        write(DeviceManager::EEGBank, 1, first);
        for (int address : {6, 11, 16, 21})
            write(DeviceManager::EEGBank, address, QByteArray(5, '\0'));
    } else {
        // Non-stimulation devices write registers 1 to 3 one byte at a time. A full init also
        // clears 4, 5 and the 13 bytes from address 13, then sets the power mask at 64 to 67.
        writeByte(DeviceManager::EEGBank, 1, r1);
        writeByte(DeviceManager::EEGBank, 2, 0x10);
        writeByte(DeviceManager::EEGBank, 3, 0xCC);
        if (all) {
            writeByte(DeviceManager::EEGBank, 4, 0x00);
            writeByte(DeviceManager::EEGBank, 5, 0x00);
            write(DeviceManager::EEGBank, 13, QByteArray(13, '\0'));
            // The loop reads four bytes of the mask, so channelPowerMask must return at least four
            // for the current channel count.
            const QByteArray mask = AcquisitionRules::channelPowerMask(_numberOfChannels);
            for (int i = 0; i < 4; ++i)
                writeByte(DeviceManager::EEGBank, 64 + i, static_cast<unsigned char>(mask.at(i)));
        }
    }
    // Register 68 gets the channel count in both branches and whatever all is, when the firmware
    // rule asks for it.
    if (AcquisitionRules::writesChannelCountRegister(firmware))
        writeByte(DeviceManager::EEGBank, 68, static_cast<unsigned char>(_numberOfChannels));
    qDebug() << "Manager::_initEEGRegisters end" << result << elapsed.elapsed() << " ms";
}

// Handles the firmware report from the device link. An unsupported firmware closes the device,
// shows a message and returns before the source rate is set. Otherwise the GUI is told whether to
// warn about a firmware newer than the latest supported one, and the link is configured.
void Manager::deviceReportedFirmwareVersion(int firmwareVersion, int is1000SPS)
{
    qDebug() << "Manager::reportFirmwareVersion" << firmwareVersion << "is1000SPS" << is1000SPS;
    if (!AcquisitionRules::isFirmwareSupported(firmwareVersion)) {
        onCloseCurrentDevice();
        emit newMessage(5, AcquisitionRules::unsupportedFirmwareMessage(getSupportContact()));
        return;
    }

    const int latest = _getLatestSupportedFWVersion();
    // The warning needs both a newer firmware than the latest supported and the settings-based
    // rule to agree.
    const bool warnTooNew = firmwareVersion > latest && AcquisitionRules::firmwareTooNewWarning(_settings, firmwareVersion);
    emit reportFirmwareVersion(firmwareVersion, is1000SPS, warnTooNew);

    // The configuration below reads the firmware and the rate from the device object, not from the
    // arguments of this call.
    const int firmware = _device.getFirmwareVersion();
    const bool linkIs1000 = _device.is1000SPS() != 0;
    // Order: stimulation register 115, then samples per beacon, then multisample mode, then
    // compression.
    if (AcquisitionRules::configuresAfterFirmwareReport(firmware)) {
        const unsigned char r115 = AcquisitionRules::stimulationRegister115(linkIs1000);
        _device.writeRegisters(DeviceManager::StimulationBank, 115, &r115, 1);
        const AcquisitionRules::MultisampleConfig config =
            AcquisitionRules::multisampleConfig(firmware, linkIs1000, _numberOfChannels);
        qDebug().nospace() << "Configuration is MultisampleReg(" << config.multisample << ")@"
                           << config.samplesPerBeacon << "samples/beacon";
        _device.setSamplesPerBeacon(config.samplesPerBeacon);
        _device.setMultisampleMode(config.multisample);
        // Compression is only ever switched on here, never off.
        if (AcquisitionRules::switchesCompressionOn(firmware, _numberOfChannels)) {
            _device.setCompression(1);
            qDebug() << "Compression configuration " << 1;
        }
    }
    // Any nonzero is1000SPS means a 1000 samples/s source.
    _setSourceRate(is1000SPS ? 1000 : 500);
}

// Every view after the pre-filter takes 500 samples/s: a 1000 samples/s source, a
// device or a recording, is halved there behind its anti-alias low-pass. The noise
// filter runs before that, so it needs the coefficients of the source's own rate.
void Manager::_setSourceRate(int samplesPerSecond)
{
    _preFilter.setSourceRate(samplesPerSecond);
    // The cleaner runs before the halving, so it gets 1000 whenever the pre-filter halves this
    // rate. For example, a 1000 samples/s source that is halved gives the cleaner 1000.
    _powerLineCleaner.setSampleRate(PreFilter::halvesRate(samplesPerSecond) ? 1000 : 500);
    // The pre-filter's delay depends on the source rate, so the display delay is recomputed after
    // every rate change.
    _updateDisplayDelay();
}

// The plots get each sample as late as the pre-filter and the display filter delay it:
// the window draws it at the time it was taken, and a seek reads that much past the
// window's end so that the filters' output reaches it.
void Manager::_updateDisplayDelay()
{
    // Total delay in seconds: the pre-filter delay plus the display filter delay converted at the
    // pre-filter output rate.
    const double seconds = _preFilter.delaySeconds() + _visFirFilter.delaySamples() / PreFilter::OutputRate;
    // _gui may be null here; the read-ahead below is set in any case.
    if (_gui)
        _gui->setDisplayDelay(seconds);
    // Rounded up, so the read-ahead never falls short of the delay. For example, 0.1234 s gives
    // 124 ms.
    const int milliseconds = int(std::ceil(seconds * 1000.0));
    // Queued to the file reader's thread. The new read-ahead therefore takes effect after this
    // call returns.
    QMetaObject::invokeMethod(&_fileReader, [this, milliseconds] { _fileReader.setReadAhead(milliseconds); },
                              Qt::QueuedConnection);
}

// Switches to the 8-channel layout and re-sends the firmware report without the too-new warning.
// It then runs a full register init so that the power mask and register 68 match 8 channels.
void Manager::convertToKelora8()
{
    qDebug() << "Converted to Kelora 8";
    _selectKelora8();
    emit reportFirmwareVersion(_device.getFirmwareVersion(), _device.is1000SPS(), false);
    _initEEGRegisters(true);
}

// The filter buffers are reset first so that samples from an earlier stream do not reach the new
// plots. A stimulating device keeps its registers. The EEG stream starts before the accelerometer,
// which needs the firmware threshold and the caller's request.
void Manager::startStreaming(bool streamAccelerometer, bool prepareToRecordSDCard)
{
    _visFirFilter.resetBuffers();
    _hpFirFilter.resetBuffers();
    qDebug() << "Sent StartStreaming -------------------------------------->";
    if (!_device.isDeviceStimulating())
        _initEEGRegisters(false);
    const int firmware = _device.getFirmwareVersion();
    if (AcquisitionRules::supportsSDCard(firmware)) {
        _isSDCardRecordingPending = false;
        qDebug() << "Manager::startStreaming"
                 << "prepareToRecordSDCard" << prepareToRecordSDCard;
        // On SD-card firmware the pending flag is cleared before recordToSD, which gets the
        // caller's choice.
        recordToSD(prepareToRecordSDCard);
    }
    if (firmware > 1241)
        _estimateClockDrift();
    _device.startEEG();
    if (firmware > 592 && streamAccelerometer)
        _device.startAccelerometer();
}

// Stops the recording, the accelerometer, the EEG, the extra sensor and TCP streaming, in that
// order. On SD-card firmware the accelerometer keeps running while an SD recording is pending.
void Manager::stopStreaming()
{
    qDebug() << "Manager::stopStreaming";
    stopEEGRecording();
    const int firmware = _device.getFirmwareVersion();
    if (firmware > 592 && _device.isStreamingAccelerometer() &&
        (!AcquisitionRules::supportsSDCard(firmware) || !_isSDCardRecordingPending))
        _device.stopAccelerometer();
    // The effective sample rate is estimated before the EEG stream stops.
    _estimateSampleRate();
    _device.stopEEG(true);
    if (_shimmerManager.isConnected()) {
        _shimmerManager.stopStreaming();
        _shimmerManager.closeDevice();
    }
    _tcpServer.resetStreaming();
    // Cleared last, after every stop step has run.
    _isStoppingEEG = false;
}
