// DeviceManager: demo replay of a recorded text file.
#include "devicemanager.h"

#include <QDebug>

void DeviceManager::setDemoMode(bool on, const char *fileName)
{
    _demoMode = on;
    if (!on)
        stopDemo();
    const QString name = fileName ? QString::fromLatin1(fileName) : QString();
    if (_demoFile.fileName() != name) {
        if (_demoFile.isOpen()) {
            stopDemo();
            _demoFile.close();
        }
        _demoFile.setFileName(name);
    }
}

void DeviceManager::setDemoClocks(ElapsedClock elapsedMs, WallClock wallMs)
{
    _demoElapsed = std::move(elapsedMs);
    _demoWall = std::move(wallMs);
}

bool DeviceManager::openDemoFile()
{
    if (_demoFile.isOpen())
        _demoFile.close();
    return _demoFile.open(QIODevice::ReadOnly);
}

bool DeviceManager::startDemo() { return false; }

bool DeviceManager::stopDemo() { return true; }

bool DeviceManager::closeDemo()
{
    stopDemo();
    _demoFile.close();
    return true;
}

int DeviceManager::_demo() { return 0; }
