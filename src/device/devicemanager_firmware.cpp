// DeviceManager: firmware upload.
#include "devicemanager.h"

#include <QDebug>

bool DeviceManager::_enterBootloader(int pageCount)
{
    const QByteArray frame = TessarinProtocol::buildBootloaderFrame(pageCount);
    if (_refuseEmpty(frame, "bootloader"))
        return false;
    _stopPolling();
    return _sendRequest(frame);
}

bool DeviceManager::loadFirmware(const QString &) { return false; }
