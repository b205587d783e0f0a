// Manager: the stop that goes with every end of a session the host decides (watchdog,
// refused start or resume, failed register check, lost link, device or program close),
// its confirmation, and the stop of a stimulation left running across a lost link.
#include "manager.h"

#include "gui/gui.h"

#include <QDebug>
#include <QElapsedTimer>

#include <cstring>

namespace {

// A stop that is not acknowledged is sent again, a few times and not for ever.
constexpr int StopAttempts = 3;
constexpr qint64 StopRetryBudgetMs = 10000;

// The control box's result for a stimulation aborted by a communication problem.
constexpr uchar CommunicationAbort = 2;

const char *const StopNotConfirmed =
    "The stimulator did not confirm the stop of the stimulation. Switch the stimulator off at the device now.";
const char *const StoppingBeforeClose = "Stopping the stimulator before the program closes. Please wait.";
const char *const LinkLost = "Stimulation was aborted because the link to the stimulator was lost.";
const char *const StoppedAfterReconnect =
    "The stimulator was still stimulating when its link came back; the stimulation has been stopped.";

} // namespace

bool Manager::_sessionRuns() const
{
    switch (_stimProtocol.getCurrentState()) {
    case ProtocolManager::PreEEG:
    case ProtocolManager::RampUp:
    case ProtocolManager::FullIntensity:
    case ProtocolManager::RampDown:
    case ProtocolManager::ShamPause:
    case ProtocolManager::ClosingShamRamp:
    case ProtocolManager::ManualImpedanceCheck:
        return true;
    default:
        return false;
    }
}

bool Manager::_stopDeviceConfirmed(const char *why)
{
    qDebug() << "Manager: stopping the stimulator:" << why;
    // Nothing is written after a stop, not even the return of a running peak.
    _dropRunningPeak();
    if (!_device.isOpen()) {
        qDebug() << "Manager: no open link to send the stop on";
        return false;
    }
    QElapsedTimer spent;
    spent.start();
    for (int attempt = 1; attempt <= StopAttempts; ++attempt) {
        if (_device.stopStimulation()) {
            _stopUnconfirmed = false;
            _noteStimulationEnded();
            return true;
        }
        qDebug() << "Manager: stop stimulation not acknowledged, attempt" << attempt << "of" << StopAttempts;
        if (!_device.isOpen() || spent.elapsed() >= StopRetryBudgetMs)
            break;
    }
    // The device may still deliver current: the user must know, and the session is not
    // reported as finished on the host's word.
    _stopUnconfirmed = true;
    emit newMessage(5, QLatin1String(StopNotConfirmed));
    return false;
}

void Manager::_abortSessionAndStop(const char *why)
{
    if (_sessionRuns())
        emit abortCurrentStimulationProtocol();
    _stopDeviceConfirmed(why);
}

void Manager::_endSessionForLostLink()
{
    const bool session = _sessionRuns();
    if (!session && !_device.isDeviceStimulating())
        return;
    qDebug() << "Manager: the link was lost during a stimulation session; the session ends as aborted";
    // The same device is stopped when it comes back still stimulating.
    std::memcpy(_stopAtReconnectAddress.data(), _device.getMACAddress(), _stopAtReconnectAddress.size());
    _stopAtReconnect = true;
    _disarmStimDataWatchdog();
    _device.setFullStimulation(false);
    _device.setDeviceStimulating(false);
    _dropRunningPeak();
    _noteStimulationEnded();
    _gui->setStimulationActive(false);
    emit newMessage(5, QLatin1String(LinkLost));
    // Ramp-down first, so the end that follows takes the abort steps in every state.
    if (session)
        emit abortCurrentStimulationProtocol();
    emit stimulationFinished(CommunicationAbort);
    _remoteStimulationServer.onStimulationFinished(CommunicationAbort);
}

void Manager::_stopStimulationLeftRunning()
{
    if (!_stopAtReconnect || !_device.isOpen())
        return;
    if (std::memcmp(_stopAtReconnectAddress.data(), _device.getMACAddress(), _stopAtReconnectAddress.size()) != 0)
        return;
    _stopAtReconnect = false;
    if (!(_device.getDeviceStatus() & DeviceManager::Stimulating)) {
        qDebug() << "Manager: the device came back without stimulating";
        return;
    }
    qDebug() << "Manager: the device came back still stimulating after a lost link";
    if (_stopDeviceConfirmed("a stimulation left running across a lost link"))
        emit newMessage(5, QLatin1String(StoppedAfterReconnect));
}

bool Manager::_stopNeededBeforeClose() const
{
    return _device.isOpen() && (_sessionRuns() || _device.mayBeStimulating());
}

void Manager::_stopStimulationBeforeClose(const char *why)
{
    if (!_stopNeededBeforeClose())
        return;
    _abortSessionAndStop(why);
}

void Manager::_announceStopBeforeClose()
{
    // A stop the device does not take is retried for seconds: the user is told before
    // the wait begins, so the window does not look hung.
    if (_stopNeededBeforeClose())
        emit newMessage(4, QLatin1String(StoppingBeforeClose));
}

bool Manager::isStimulationStopUnconfirmed() const
{
    return _stopUnconfirmed;
}

void Manager::_restoreConfiguredDuration()
{
    if (_configuredStimulationDuration < 0)
        return;
    qDebug() << "Manager: the configured stimulation duration is back to" << _configuredStimulationDuration;
    _pSessionConf.stimulationDuration = _configuredStimulationDuration;
    _configuredStimulationDuration = -1;
}
