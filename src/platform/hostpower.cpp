/*
 * Reads the battery state from sysfs power-supply folders and provides the process-wide HostPower,
 * which is a SysfsHostPower on the default root.
 */
#include "hostpower.h"

#include <QDir>
#include <QFile>

namespace Platform {

namespace {

// Gives an empty string for a missing or unreadable file; it reads at most 256 bytes and trims the
// trailing newline.
QString readEntry(const QString &folder, const char *name)
{
    QFile file(folder + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.read(256)).trimmed();
}

} // namespace

HostPower::~HostPower() = default;

HostPower &HostPower::system()
{
    // A function-local static: built on the first call, with thread-safe initialisation, and
    // shared by the whole process.
    static SysfsHostPower host;
    return host;
}

SysfsHostPower::SysfsHostPower(const QString &root) : _root(root) {}

int SysfsHostPower::batteryPercent()
{
    // The first battery that tells its charge decides; a charging battery, or none at
    // all, cannot be told (255), as a desktop on mains power.
    const QDir dir(_root);
    // Sorted by name, so the alphabetically first qualifying battery decides.
    const QStringList entries = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &entry : entries) {
        const QString folder = dir.filePath(entry);
        if (readEntry(folder, "type").compare(QLatin1String("Battery"), Qt::CaseInsensitive) != 0)
            continue;
        // Only an explicit 0 skips an entry; a missing present file counts as present.
        if (readEntry(folder, "present") == QLatin1String("0"))
            continue;
        const QString status = readEntry(folder, "status");
        if (status.compare(QLatin1String("Charging"), Qt::CaseInsensitive) == 0)
            return 255;
        bool ok = false;
        const int capacity = readEntry(folder, "capacity").toInt(&ok);
        if (!ok || capacity < 0 || capacity > 100)
            return 255;
        return capacity;
    }
    return 255;
}

bool SysfsHostPower::setKeepAwake(bool)
{
    return false;
}

} // namespace Platform
