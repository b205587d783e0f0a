#pragma once
// Small helpers of the controller's device tests: a thread-safe collector of the
// samples the device link emits and the device's register writes.

#include "device/devicemanager.h"
#include "simulator/devicesimulator.h"

#include <QHostAddress>
#include "signalspy.h"
#include <QStringList>
#include <QTcpSocket>

#include <mutex>
#include <vector>

// The EEG samples of the device link, as they leave its poll task.
class SampleLog : public QObject
{
public:
    explicit SampleLog(DeviceManager &device)
    {
        QObject::connect(&device, &DeviceManager::newEEGData, this, [this](ChannelData c) {
            std::lock_guard<std::mutex> lock(_mutex);
            _samples.push_back(c);
        }, Qt::DirectConnection);
    }
    std::vector<ChannelData> samples()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _samples;
    }
    size_t size()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _samples.size();
    }

private:
    std::mutex _mutex;
    std::vector<ChannelData> _samples;
};

// The nanovolt value of the device's 24-bit code.
inline qint32 deviceNanovolts(qint32 code)
{
    return qint32((long double)code * (long double)2.4 * 1000000000.0L / 8388607.0L / 6.0L);
}

// Real-time block register writes the host sent, in order: (start address, bytes).
inline std::vector<std::pair<int, QByteArray>> realTimeRegisterWrites(const devicesim::DeviceSimulator &sim)
{
    std::vector<std::pair<int, QByteArray>> writes;
    for (const devicesim::HostFrame &f : sim.hostFrames()) {
        if (f.command0 != 0 || f.command1 != 0x80 || f.sections.size() < 2)
            continue;
        const int start = f.sections[0];
        const int count = f.sections[1];
        QByteArray bytes(reinterpret_cast<const char *>(f.sections.data()) + 2, int(f.sections.size()) - 2);
        if (bytes.size() == count)
            writes.emplace_back(start, bytes);
    }
    return writes;
}
