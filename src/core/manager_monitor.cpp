// The device monitor: one pass lists the devices, opens the selected one and handles
// the known ways an opening fails (a stale pairing, a device that does not answer,
// one still connected elsewhere), rescanning after repeated failures.
#include "manager.h"

#include "acquisitionrules.h"
#include "gui/gui.h"

#include <QDateTime>
#include <QDebug>

using AcquisitionRules::quotedList;

// Skips the tick while an earlier pass still runs in _monitorFuture.
void Manager::monitorKelora()
{
    if (_monitorFuture.isRunning())
        return;
    _monitorKelora();
}

void Manager::_startMonitorThread()
{
    qDebug() << " Manager::_startMonitorThread()";
    // UniqueConnection keeps repeated calls from adding duplicate handlers; the one-second timer
    // starts only if stopped.
    connect(&_monitorTimer, &QTimer::timeout, this, &Manager::monitorKelora, Qt::UniqueConnection);
    if (!_monitorTimer.isActive())
        _monitorTimer.start(1000);
}

// Returns whether the receiver is present. A present receiver only resets the failure counters.
// Otherwise the timer is stopped and blocked during the pass so that no tick re-enters it. The
// early returns taken while the GUI closes leave the timer stopped and blocked.
bool Manager::_monitorKelora()
{
    if (_isReceiverPresent) {
        _counterFailConnections = 0;
        _alreadyConnectedCount = 0;
        _pairingRemoved = false;
        return true;
    }

    _hasFirstStimulationBeenStarted = false;
    _monitorTimer.stop();
    _monitorTimer.blockSignals(true);

    qDebug().noquote() << "trying to open kelora"
                       << QStringLiteral(" (") + AcquisitionRules::addressText(_deviceAddress) + QLatin1Char(')');

    // With a zero address nothing is tried, and the timer is simply restarted.
    if (!AcquisitionRules::isZeroAddress(_deviceAddress)) {
        qDebug().noquote() << "_getAllBluetoothDevices"
                           << quotedList(_getAllBluetoothDevices(true, true, true, true, false));
        qDebug().noquote() << "_getNotPairedBluetoothDevices" << quotedList(_getNotPairedBluetoothDevices());
        qDebug().noquote() << "_getPairedBluetoothDevices" << quotedList(_getPairedBluetoothDevices());
        qDebug().noquote() << "_getRememberedBluetoothDevices"
                           << quotedList(_getAllBluetoothDevices(false, true, false, false, false));
        qDebug().noquote() << "_getRememberedBluetoothDevices only ZV"
                           << quotedList(_getAllBluetoothDevices(false, true, false, false, true));
        emit newBluetoothDeviceInfo(_deviceList());

        bool skipOpening = false;
        // A device still connected elsewhere is not opened; the count decides when the restart
        // message appears.
        if (_device.isDeviceConnected(_deviceAddress.data())) {
            ++_alreadyConnectedCount;
            qDebug() << "We do not do the open because the device is already connected -->" << _alreadyConnectedCount;
            if (AcquisitionRules::asksToRestartConnectedDevice(_alreadyConnectedCount))
                emit newMessage(5, AcquisitionRules::restartDeviceMessage());
            _isReceiverPresent = false;
            skipOpening = true;
        }

        if (_gui->isClosing()) {
            qDebug() << "We abort _monitorKelora because we are closing Veyra.";
            return false;
        }

        bool opened = false;
        if (!skipOpening) {
            // The firmware report arrives inside the opening; an unsupported firmware
            // closes the device there, and the device is then not present.
            const bool openAnswered = _device.openDevice(_deviceAddress.data(), false);
            if (openAnswered && !_device.isOpen())
                qDebug() << "The device was closed during its opening";
            // Order after a successful open: clock drift on newer firmware, sample rate, stopping
            // a stimulation left running, then the full register init.
            if (openAnswered && _device.isOpen()) {
                opened = true;
                _isReceiverPresent = true;
                if (_device.getFirmwareVersion() > 1241)
                    _estimateClockDrift();
                _estimateSampleRate();
                qDebug() << "New device was connected.";
                _stopStimulationLeftRunning();
                _initEEGRegisters(true);
            } else {
                _isReceiverPresent = false;
                if (_device.getRFCOMMState() == 9) {
                    // The rule decides from the earlier removal and the failure count;
                    // _pairingRemoved only marks that one removal happened.
                    if (AcquisitionRules::removesPairing(_pairingRemoved, _counterFailConnections)) {
                        const bool removed = _device.removePairedDevice(_deviceAddress.data());
                        qDebug() << (_pairingRemoved ? "_device.removePairedDevice again" : "_device.removePairedDevice")
                                 << removed;
                        _pairingRemoved = true;
                    }
                } else if (_device.lookForTessarinFailed()) {
                    qDebug() << "_device.lookForTessarinFailed()";
                    emit newMessage(5, AcquisitionRules::restartDeviceMessage());
                }
            }
        }

        // Skipped openings also count as failures. The first failure never rescans; later ones
        // rescan when the rule allows.
        if (!opened) {
            if (_gui->isClosing()) {
                qDebug() << "We abort _monitorKelora before scan because we are closing Veyra.";
                return false;
            }
            ++_counterFailConnections;
            if (_counterFailConnections > 1) {
                qDebug() << "counterFailConnections" << _counterFailConnections;
                if (AcquisitionRules::rescansAfterFailure(_counterFailConnections)) {
                    qDebug() << QDateTime::currentMSecsSinceEpoch() / 1000;
                    _device.scanBT();
                    _lastScanTime = QDateTime::currentMSecsSinceEpoch();
                    qDebug() << _lastScanTime / 1000;
                }
            }
        }

        qDebug() << "_monitorKelora"
                 << "_isReceiverPresent: " << _isReceiverPresent;
        // Sent on every pass with a nonzero address, whether the device opened or not.
        emit DeviceIsON(_isReceiverPresent);
    }

    // Restarted and unblocked on every path except the early returns.
    _monitorTimer.start(1000);
    _monitorTimer.blockSignals(false);
    return _isReceiverPresent;
}
