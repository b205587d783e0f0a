// Device selection and Bluetooth discovery: the list of the maker's devices offered for
// selection, device entries and their addresses, the stored device type and the rescan.
#include "manager.h"

#include "acquisitionrules.h"

#include <QDebug>

#include <cstring>
#include <cwchar>

namespace {

// Room for a device name in wide characters; each buffer gets one more slot for the terminator.
constexpr int NameRoom = 248;

using AcquisitionRules::DeviceAddress;
using AcquisitionRules::quotedList;

// One list-builder call into fresh buffers; false when the link could not fill them.
template <typename Call> bool infoCall(Call call, QString &name, DeviceAddress &address)
{
    // The buffer is zeroed first, so a name shorter than the room ends at its first zero.
    wchar_t wide[NameRoom + 1];
    std::wmemset(wide, 0, NameRoom + 1);
    unsigned char bytes[6] = {0, 0, 0, 0, 0, 0};
    // A count of zero or less means failure; the caller's name and address are then left as they
    // were.
    if (call(wide, bytes) <= 0)
        return false;
    // The last slot is forced to zero, so the conversion stops there even when the call fills the
    // whole room.
    wide[NameRoom] = 0;
    name = QString::fromWCharArray(wide);
    // Only the six address bytes the call filled are copied into the entry's address.
    for (int i = 0; i < 6; ++i)
        address[size_t(i)] = bytes[i];
    return true;
}

} // namespace

// Builds one entry per paired device, each read into fresh buffers by its index.
QStringList Manager::_getPairedBluetoothDevices()
{
    return AcquisitionRules::deviceEntries(_device.getNumPairedZVDevices(),
                                           [this](int index, QString &name, DeviceAddress &address) {
                                               return infoCall(
                                                   [&](wchar_t *n, unsigned char *a) {
                                                       return _device.getPairedDeviceInfo(index, n, a);
                                                   },
                                                   name, address);
                                           });
}

// Same as the paired list, for devices that are not paired.
QStringList Manager::_getNotPairedBluetoothDevices()
{
    return AcquisitionRules::deviceEntries(_device.getNumNotPairedZVDevices(),
                                           [this](int index, QString &name, DeviceAddress &address) {
                                               return infoCall(
                                                   [&](wchar_t *n, unsigned char *a) {
                                                       return _device.getNotPairedDeviceInfo(index, n, a);
                                                   },
                                                   name, address);
                                           });
}

// The flags are captured by reference into the inner call, so each index is read with the same
// flags the count used.
QStringList Manager::_getAllBluetoothDevices(bool authenticated, bool remembered, bool inquired, bool connected,
                                             bool makerOnly)
{
    // The count covers every name for the flags; the maker filter applies to the entries.
    int count = _device.getNumDevices(authenticated, remembered, inquired, connected);
    return AcquisitionRules::deviceEntries(count, [&](int index, QString &name, DeviceAddress &address) {
        return infoCall(
            [&](wchar_t *n, unsigned char *a) {
                return _device.getDeviceInfo(index, n, a, authenticated, remembered, inquired, connected,
                                             makerOnly);
            },
            name, address);
    });
}

// Merges the paired, not-paired and remembered maker-only lists with the current device name into
// the list offered for selection.
QStringList Manager::_deviceList()
{
    return AcquisitionRules::deviceList(_getPairedBluetoothDevices(), _getNotPairedBluetoothDevices(),
                                        _getAllBluetoothDevices(false, true, false, false, true), _deviceName);
}

// The name is kept even when no address can be read from it; the settings change only when an
// address is found.
void Manager::onNewBluetoothDeviceSelected(QString deviceName)
{
    _deviceName = deviceName;
    if (AcquisitionRules::macFromDeviceName(deviceName, _deviceAddress)) {
        const QString type = AcquisitionRules::deviceTypeText(deviceName);
        // A "Wrong" type is only logged; it is still stored as the device type.
        if (type == QLatin1String("Wrong"))
            qDebug() << "Wrong Device Connected";
        _settings.setValue(QStringLiteral("DeviceType"), type);
        _settings.setValue(QStringLiteral("defaultDevice"), deviceName);
    }
    // Whatever the name held, the device is closed and monitoring restarts, so the next connection
    // uses the new selection.
    _loadDeviceSettings();
    _isReceiverPresent = false;
    _stopAttachedSensors();
    _device.closeDevice(false);
    monitorKelora();
    emit applicationHasDefaultDevice(true);
}

void Manager::onScanBluetooth(qlonglong MsecsSinceEpoch)
{
    qDebug() << "Manager::onScanBluetooth()";
    // A time of zero always scans; a nonzero time earlier than the last scan's is refused, and the
    // busy state is still cleared.
    if (MsecsSinceEpoch != 0 && MsecsSinceEpoch - _lastScanTime < 0) {
        qDebug() << "There was a scan already being done when we pressed the scan button" << MsecsSinceEpoch;
        emit isBusy(false);
        return;
    }
    _pauseMonitorThread();
    _device.scanBT();
    // The list with every flag and no maker filter only goes to the log.
    qDebug().noquote() << "_getAllBluetoothDevices"
                       << quotedList(_getAllBluetoothDevices(true, true, true, true, false));
    const QStringList list = _deviceList();
    qDebug().noquote() << "Manager::onScanBluetooth() deviceList after" << quotedList(list) << "_deviceName"
                       << _deviceName;
    emit newBluetoothDeviceInfo(list);
    // The monitor timer's signals are unblocked only after the new list has been sent.
    _monitorTimer.blockSignals(false);
    emit isBusy(false);
}
