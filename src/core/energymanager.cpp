/*
 * Reads the host's battery charge and asks the host to stay awake, through the host-power object
 * handed in or else the system's. checkBatteryLevel emits one warning per fall to 14 % or less.
 * setSleepEnabled keeps its own record of the requested state, so a repeated request is only
 * logged and returns false.
 */
#include "energymanager.h"

#include "hostpower.h"

#include <QDebug>

namespace {
const char *boolText(bool value) { return value ? "true" : "false"; }
}

EnergyManager::EnergyManager(Platform::HostPower *host)
    : QObject(nullptr), _host(host ? host : &Platform::HostPower::system())
{
}

EnergyManager::~EnergyManager() = default;

int EnergyManager::getSystemBattery()
{
    const int battery = _host->batteryPercent();
    qDebug() << "EnergyManager::getSystemBattery" << battery;
    return battery;
}

void EnergyManager::checkBatteryLevel()
{
    const int battery = getSystemBattery();
    // Any reading above 14 re-arms the warning, including the 255 the header gives for an unknown
    // charge. Example: readings 12, 10, 20, 9 give warnings at 12 and at 9.
    if (battery > 14) {
        _batteryWarningGiven = false;
        return;
    }
    if (_batteryWarningGiven)
        return;
    emit newMessage(5, QStringLiteral("The battery of the system has reached a critical low level.\n"
                                      "Please connect the computer to the charger to avoid an "
                                      "interruption of the EEG recording or stimulation."));
    _batteryWarningGiven = true;
}

bool EnergyManager::setSleepEnabled(bool enableSleep)
{
    qDebug() << "EnergyManager::setSleepEnabled" << enableSleep;
    bool result = false;
    if (enableSleep) {
        if (_isSleepEnabled) {
            qDebug() << "EnergyManager::setSleepEnabled ERROR: Sleep was already enabled.";
            qDebug() << "enableSleep" << boolText(enableSleep) << "_isSleepEnabled" << boolText(_isSleepEnabled);
        } else if (_host->setKeepAwake(true)) {
            _isSleepEnabled = true;
            result = true;
        }
    } else {
        if (!_isSleepEnabled) {
            qDebug() << "EnergyManager::setSleepEnabled ERROR: Sleep was already disabled.";
            qDebug() << "enableSleep" << boolText(enableSleep) << "_isSleepEnabled" << boolText(_isSleepEnabled);
        } else if (_host->setKeepAwake(false)) {
            _isSleepEnabled = false;
            result = true;
        }
    }
    qDebug() << "\t isSuccessful" << result;
    return result;
}
