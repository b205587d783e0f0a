#pragma once
// A simulated amplifier or stimulator on the bridge's simulated Bluetooth stack, brought
// up through the controller's slots as the full program's device panel would: the
// device is selected by its entry, the monitor pass opens it, the controller configures
// it for the firmware it reports. Use with CoreHarness:
//
//     CoreHarness h;
//     SimulatedDevice dev;
//     ASSERT_TRUE(dev.bringUp(*h.manager, SimulatedDevice::config("ZV-TESSARIN-1", 1256, 8)));
//     // dev.sim is the device: dev.sim->stimRegister(115), dev.sim->status(), ...
//
// Construct it after the harness (it resets the simulated stack) and let it go before
// the harness (it closes the device first).

#include "manager.h"

#include "quenlink_sim.h"
#include "simulator/devicesimulator.h"
#include "testutil.h"

#include <QCoreApplication>
#include "signalspy.h"
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>

class SimulatedDevice
{
public:
    using Config = devicesim::DeviceSimulator::Config;

    SimulatedDevice() { qlsim_reset(); }
    ~SimulatedDevice()
    {
        if (_manager)
            _manager->onCloseCurrentDevice();
        sim.reset();
        qlsim_reset();
    }

    // A device with the address 00:07:80:4B:2A:0F unless another is given (most
    // significant byte first, as the entry shows it).
    static Config config(const std::string &name, int firmware, int channels, bool is1000SPS = false,
                         std::array<uint8_t, 6> address = {0x00, 0x07, 0x80, 0x4B, 0x2A, 0x0F})
    {
        Config c;
        c.name = name;
        c.firmwareVersion = firmware;
        c.channels = channels;
        c.is1000SPS = is1000SPS;
        c.address = address;
        return c;
    }

    // The device entry as the device list shows it, e.g. "ZV-KELORA8 (00:07:80:4B:2A:0F)".
    static QString entry(const Config &c)
    {
        QString text = QString::fromStdString(c.name) + QStringLiteral(" (");
        for (size_t i = 0; i < 6; ++i)
            text += QStringLiteral("%1%2").arg(int(c.address[i]), 2, 16, QLatin1Char('0')).toUpper().arg(i < 5 ? ":" : "");
        return text + QLatin1Char(')');
    }

    // Places the device on the simulated stack without selecting it.
    bool attach(const Config &c)
    {
        sim = std::make_unique<devicesim::DeviceSimulator>(c);
        return sim->attach();
    }

    // Attaches the device, selects its entry and waits until the controller has taken the
    // firmware report (so the registers of the opening and of the firmware are written).
    // False when the device did not come up (see manager.isReceiverPresent()).
    bool bringUp(Manager &manager, const Config &c, int timeoutMs = testutil::WorkTimeoutMs)
    {
        if (!attach(c))
            return false;
        _manager = &manager;
        manager.device().setTimeout(10000);
        SignalSpy firmware(&manager, &Manager::reportFirmwareVersion);
        manager.onNewBluetoothDeviceSelected(entry(c));
        if (!manager.isReceiverPresent())
            return false;
        return waitFor([&] { return firmware.count() > 0; }, timeoutMs);
    }

    // Starts the stream as the panel would and waits until the device reports EEG on.
    bool startStreaming(Manager &manager, int timeoutMs = testutil::WorkTimeoutMs)
    {
        manager.startStreaming(false, false);
        return waitFor([&] { return manager.device().isStreamingEEG(); }, timeoutMs);
    }

    // Processes events until the condition holds; false after the time-out.
    static bool waitFor(const std::function<bool()> &condition, int timeoutMs = testutil::WorkTimeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return true;
    }

    // For a test that destroys the controller itself: nothing is closed through it later.
    void forgetManager() { _manager = nullptr; }

    std::unique_ptr<devicesim::DeviceSimulator> sim;

private:
    Manager *_manager = nullptr;
};
