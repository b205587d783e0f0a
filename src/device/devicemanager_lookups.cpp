// DeviceManager: Bluetooth device look-ups through the bridge's lists.
#include "devicemanager.h"

#include "quenlink.h"

#include <QDebug>
#include <QTime>

#include <cstring>

namespace {

// Compares exactly six bytes, so both pointers must reach at least six readable bytes.
bool sameAddress(const unsigned char *a, const unsigned char *b) { return std::memcmp(a, b, 6) == 0; }

// Reads the wide-character name up to its terminator, so each buffer the bridge fills must be
// terminated within its QUENLINK_NAME_CHARS characters.
QString nameText(const wchar_t *name)
{
    return QString::fromWCharArray(name);
}

// True only when DeviceManager::MakerPrefix starts the name at position zero, compared
// case-sensitively; a name that holds the prefix further in does not count.
bool hasMakerPrefix(const wchar_t *name)
{
    return nameText(name).indexOf(QLatin1String(DeviceManager::MakerPrefix), 0, Qt::CaseSensitive) == 0;
}

// Scratch buffers for the bridge's info calls. They are zero-initialised, so a call that writes
// nothing leaves an empty name and an all-zero address.
struct Entry
{
    wchar_t name[QUENLINK_NAME_CHARS] = {};
    unsigned char address[6] = {};
};

} // namespace

// Runs the neighbourhood scan synchronously and logs when it starts and ends. Only a positive
// result counts as success, so both zero and a negative result give false.
bool DeviceManager::scanBT()
{
    qDebug() << "DeviceManager::scanBT starts" << QTime::currentTime().toString("HH:mm:ss");
    const int result = scanNeighborhood();
    qDebug() << "DeviceManager::scanBT finishes" << QTime::currentTime().toString("HH:mm:ss");
    return result > 0;
}

// Passes the bridge's result through unchanged, with a null second argument.
int DeviceManager::pairBluetoothDevice(const unsigned char *address)
{
    return pairDevice(address, nullptr);
}

// Takes no count first: the walk advances by index until getInfoPairedDevice stops returning a
// positive value, and stops early at the first matching address.
bool DeviceManager::_isDevicePaired(const unsigned char *address)
{
    bool found = false;
    Entry e;
    for (int i = 0; getInfoPairedDevice(i, e.name, e.address) > 0; ++i) {
        if (sameAddress(e.address, address)) {
            found = true;
            break;
        }
    }
    qDebug() << (found ? "DeviceManager::_isDevicePaired true" : "DeviceManager::_isDevicePaired false");
    return found;
}

// Bounded both by getNumNotPairedDevices and by the info call's result, so the walk ends at
// whichever comes first.
bool DeviceManager::_isDeviceNotPaired(const unsigned char *address)
{
    bool found = false;
    const int count = getNumNotPairedDevices();
    Entry e;
    for (int i = 0; i < count && getInfoNotPairedDevice(i, e.name, e.address) > 0; ++i) {
        if (sameAddress(e.address, address)) {
            found = true;
            break;
        }
    }
    qDebug() << (found ? "DeviceManager::_isDeviceNotPaired true" : "DeviceManager::_isDeviceNotPaired false");
    return found;
}

// The four flags to getInfoAllDevices follow the order of getNumDevices (authenticated,
// remembered, unknown, connected); only the remembered filter is set here.
bool DeviceManager::_isDeviceRemembered(const unsigned char *address)
{
    bool found = false;
    Entry e;
    for (int i = 0; getInfoAllDevices(i, e.name, e.address, 0, 1, 0, 0) > 0; ++i) {
        if (sameAddress(e.address, address)) {
            found = true;
            break;
        }
    }
    qDebug() << (found ? "DeviceManager::_isDeviceRemembered true" : "DeviceManager::_isDeviceRemembered false");
    return found;
}

// Sets only the connected filter and takes any name, unlike _isDeviceConnected, which keeps only
// names with the maker prefix.
bool DeviceManager::isDeviceConnected(const unsigned char *address)
{
    bool found = false;
    Entry e;
    for (int i = 0; getInfoAllDevices(i, e.name, e.address, 0, 0, 0, 1) > 0; ++i) {
        if (sameAddress(e.address, address)) {
            found = true;
            break;
        }
    }
    qDebug() << (found ? "DeviceManager::isDeviceConnected true" : "DeviceManager::isDeviceConnected false");
    return found;
}

// Refuses an address found neither among paired nor among remembered devices; otherwise any
// nonzero result from removeDevice counts as removed.
bool DeviceManager::removePairedDevice(const unsigned char *address)
{
    qDebug() << "DeviceManager::removePairedDevice";
    if (!_isDevicePaired(address) && !_isDeviceRemembered(address))
        return false;
    return removeDevice(address) != 0;
}

// An entry whose info call fails is skipped rather than ending the count. Example: three paired
// entries, one with the prefix, one failing, one without it give 1.
int DeviceManager::getNumPairedZVDevices()
{
    const int count = getNumPairedDevices();
    int makers = 0;
    Entry e;
    for (int i = 0; i < count; ++i)
        if (getInfoPairedDevice(i, e.name, e.address) > 0 && hasMakerPrefix(e.name))
            ++makers;
    return makers;
}

// Same count over the not-paired list, logging every name that was read.
int DeviceManager::getNumNotPairedZVDevices()
{
    const int count = getNumNotPairedDevices();
    int makers = 0;
    Entry e;
    for (int i = 0; i < count; ++i) {
        if (getInfoNotPairedDevice(i, e.name, e.address) <= 0)
            continue;
        qDebug() << nameText(e.name);
        if (hasMakerPrefix(e.name))
            ++makers;
    }
    return makers;
}

// Counts over the remembered filter only, using the same flags for the count and for each look-up.
int DeviceManager::getNumRememberedZVDevices()
{
    const int count = getNumAllDevices(0, 1, 0, 0);
    int makers = 0;
    Entry e;
    for (int i = 0; i < count; ++i)
        if (getInfoAllDevices(i, e.name, e.address, 0, 1, 0, 0) > 0 && hasMakerPrefix(e.name))
            ++makers;
    return makers;
}

// Gives 0 when the bridge reports no devices or an error. Otherwise it counts only the indices
// whose info call succeeds, so the result can fall below the bridge's own count.
int DeviceManager::getNumDevices(bool authenticated, bool remembered, bool unknown, bool connected)
{
    const int count = getNumAllDevices(authenticated, remembered, unknown, connected);
    if (count <= 0)
        return 0;
    int found = 0;
    Entry e;
    for (int i = 0; i < count; ++i)
        if (getInfoAllDevices(i, e.name, e.address, authenticated, remembered, unknown, connected) > 0)
            ++found;
    return found;
}

// Returns the index-th paired entry among those with the maker prefix. Example: list [other, maker
// A, maker B] and index 1: entry 0 is skipped, A is match 0, B is match 1, so it returns 1 with B
// in the buffers. When the list runs out, it returns the bridge's non-positive result and leaves
// the buffers with the last entry read.
int DeviceManager::getPairedDeviceInfo(int index, wchar_t *name, unsigned char *address)
{
    Entry e;
    // Null outputs are swapped for local scratch, because the prefix test still needs a name to
    // read.
    wchar_t *n = name ? name : e.name;
    unsigned char *a = address ? address : e.address;
    int matched = 0;
    for (int i = 0;; ++i) {
        const int r = getInfoPairedDevice(i, n, a);
        if (r <= 0) {
            qDebug() << "DeviceManager::getPairedDeviceInfo exists with value 0";
            return r;
        }
        if (!hasMakerPrefix(n))
            continue;
        if (matched++ == index)
            return 1;
    }
}

// Same walk over the not-paired list, with the same index mapping, but nothing is logged when it
// runs out.
int DeviceManager::getNotPairedDeviceInfo(int index, wchar_t *name, unsigned char *address)
{
    Entry e;
    wchar_t *n = name ? name : e.name;
    unsigned char *a = address ? address : e.address;
    int matched = 0;
    for (int i = 0;; ++i) {
        const int r = getInfoNotPairedDevice(i, n, a);
        if (r <= 0)
            return r;
        if (!hasMakerPrefix(n))
            continue;
        if (matched++ == index)
            return 1;
    }
}

// The four filters pass straight to the bridge. With makerOnly false, every entry counts, so index
// maps one-to-one onto the bridge's index.
int DeviceManager::getDeviceInfo(int index, wchar_t *name, unsigned char *address, bool authenticated, bool remembered,
                                 bool unknown, bool connected, bool makerOnly)
{
    Entry e;
    wchar_t *n = name ? name : e.name;
    unsigned char *a = address ? address : e.address;
    int matched = 0;
    for (int i = 0;; ++i) {
        const int r = getInfoAllDevices(i, n, a, authenticated, remembered, unknown, connected);
        if (r <= 0)
            return r;
        if (makerOnly && !hasMakerPrefix(n))
            continue;
        if (matched++ == index)
            return 1;
    }
}

// Each filtered look-up rescans the paired list from its start, so index i of the walk reads every
// bridge entry up to the i-th maker device.
bool DeviceManager::_isZVDevicePaired(const unsigned char *address)
{
    bool found = false;
    const int count = getNumPairedZVDevices();
    Entry e;
    for (int i = 0; i < count && !found; ++i)
        found = getPairedDeviceInfo(i, e.name, e.address) > 0 && sameAddress(e.address, address);
    qDebug() << (found ? "DeviceManager::_isDevicePaired true" : "DeviceManager::_isDevicePaired false");
    return found;
}

// Logs each result and address it reads, then matches them just as the paired version does.
bool DeviceManager::_isZVDeviceNotPaired(const unsigned char *address)
{
    bool found = false;
    const int count = getNumNotPairedZVDevices();
    Entry e;
    for (int i = 0; i < count && !found; ++i) {
        const int r = getNotPairedDeviceInfo(i, e.name, e.address);
        qDebug() << "getNotPairedDeviceInfo" << r;
        qDebug() << QString::number(i) + QLatin1Char(' ') + addressText(e.address);
        found = r > 0 && sameAddress(e.address, address);
    }
    qDebug() << (found ? "DeviceManager::_isZVDeviceNotPaired true" : "DeviceManager::_isZVDeviceNotPaired false");
    return found;
}

// Uses the remembered filter with makerOnly set, so its indices agree with
// getNumRememberedZVDevices.
bool DeviceManager::_isZVDeviceRemembered(const unsigned char *address)
{
    bool found = false;
    const int count = getNumRememberedZVDevices();
    Entry e;
    for (int i = 0; i < count && !found; ++i) {
        const int r = getDeviceInfo(i, e.name, e.address, false, true, false, false, true);
        qDebug() << "getRememberedZVDeviceInfo" << r;
        qDebug() << QString::number(i) + QLatin1Char(' ') + addressText(e.address);
        found = r > 0 && sameAddress(e.address, address);
    }
    qDebug() << (found ? "DeviceManager::_isZVDeviceRemembered true" : "DeviceManager::_isZVDeviceRemembered false");
    return found;
}

// Same search as _isZVDeviceRemembered, but without the per-index address log;
// removePairedZVDevice uses it.
bool DeviceManager::_isZVDeviceRememberedQuiet(const unsigned char *address)
{
    bool found = false;
    const int count = getNumRememberedZVDevices();
    Entry e;
    for (int i = 0; i < count && !found; ++i) {
        const int r = getDeviceInfo(i, e.name, e.address, false, true, false, false, true);
        qDebug() << "getRememberedDeviceInfo" << r;
        found = r > 0 && sameAddress(e.address, address);
    }
    qDebug() << (found ? "DeviceManager::_isDeviceRemembered true" : "DeviceManager::_isDeviceRemembered false");
    return found;
}

// Walks without a count until getDeviceInfo stops returning a positive value, with only the
// connected filter and makerOnly set.
bool DeviceManager::_isDeviceConnected(const unsigned char *address)
{
    bool found = false;
    Entry e;
    for (int i = 0; !found && getDeviceInfo(i, e.name, e.address, false, false, false, true, true) > 0; ++i)
        found = sameAddress(e.address, address);
    qDebug() << (found ? "DeviceManager::_isDeviceConnected true" : "DeviceManager::_isDeviceConnected false");
    return found;
}

// Same rule as removePairedDevice, but only maker-prefixed entries in the paired or remembered
// lists qualify.
bool DeviceManager::removePairedZVDevice(const unsigned char *address)
{
    qDebug() << "DeviceManager::removePairedZVDevice";
    if (!_isZVDevicePaired(address) && !_isZVDeviceRememberedQuiet(address))
        return false;
    return removeDevice(address) != 0;
}
