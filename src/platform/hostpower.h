#pragma once

#include <QString>

namespace Platform {

// The host computer's power services: the battery charge and the request that keeps
// the system and its display awake during a long recording or stimulation.
class HostPower
{
public:
    virtual ~HostPower();

    // The battery's charge in percent (0 to 100), or 255 when it cannot be told:
    // charging, no battery in the system, or an unreadable state.
    virtual int batteryPercent() = 0;

    // Asks the host to keep the system and the display awake (true) or ends that
    // request (false). Returns whether the host accepted the call.
    virtual bool setKeepAwake(bool keepAwake) = 0;

    // The host's own power services, shared by the whole process.
    static HostPower &system();
};

// Power services read from the kernel's power-supply entries in sysfs. Linux offers no
// per-process keep-awake request here, so the request is always refused.
class SysfsHostPower : public HostPower
{
public:
    explicit SysfsHostPower(const QString &root = QStringLiteral("/sys/class/power_supply"));

    int batteryPercent() override;
    bool setKeepAwake(bool keepAwake) override;

private:
    QString _root;
};

} // namespace Platform
