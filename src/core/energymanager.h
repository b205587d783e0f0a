#pragma once

#include <QObject>
#include <QString>

namespace Platform {
class HostPower;
}

// Watches the host computer's power for long recordings and stimulations: warns once
// when the battery runs low and can ask the host to stay awake.
class EnergyManager : public QObject
{
    Q_OBJECT
public:
    // The host's own power services unless a test hands in its own.
    explicit EnergyManager(Platform::HostPower *host = nullptr);
    ~EnergyManager() override;

    // The battery's charge in percent, or 255 when it cannot be told.
    int getSystemBattery();
    // Emits the low-battery message once per drop to 14 % or less.
    void checkBatteryLevel();
    // True keeps the host and its display awake, false releases that request. Returns
    // whether the call changed the host's state.
    bool setSleepEnabled(bool enableSleep);

signals:
    void newMessage(int index, QString message);

private:
    Platform::HostPower *_host;
    bool _isSleepEnabled = false;
    bool _batteryWarningGiven = false;
};
