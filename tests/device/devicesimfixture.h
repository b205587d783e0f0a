/*
 * Runs a DeviceManager against a DeviceSimulator on the simulated Bluetooth stack and records
 * everything the manager emits. DeviceSimTest::start builds the simulator, then the manager, then
 * a Collector, and opens the link if asked. TearDown destroys the manager while the simulator is
 * still attached and then resets the stack, so each test starts on a fresh one. The Collector's
 * slots run on the emitting thread, so one mutex guards all its containers, and tests read them
 * through get, eegCount or clear. DeviceManagerTestAccess exposes the manager's private members
 * and the steps the tests drive directly, such as stopping the poll task.
 */
#pragma once
// A device manager talking to a simulated device on the simulated Bluetooth stack,
// with a thread-safe collector of everything the manager emits.

#include "devicemanager.h"
#include "logcapture.h"
#include "quenlink.h"
#include "quenlink_sim.h"
#include "simulator/devicesimulator.h"
#include "testutil.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

// Reaches the manager's internals from the tests.
class DeviceManagerTestAccess
{
public:
    static int receive(DeviceManager &m, int maxBytes) { return m._receive(maxBytes); }
    static int stampStep(DeviceManager &m, unsigned a, unsigned b) { return m._stampStep(a, b); }
    static int batteryLevel(int word) { return DeviceManager::_batteryLevel(word); }
    static void setFirmware(DeviceManager &m, int fw) { m._firmwareVersion.store(fw); }
    static void setSamplesPerBeacon(DeviceManager &m, int n) { m._samplesPerBeacon.store(n); }
    static void stopPolling(DeviceManager &m) { m._stopPolling(); }
    static void startPolling(DeviceManager &m) { m._startPolling(); }
    // The poll task counts as running for as long as its future has not finished.
    static bool pollRunning(DeviceManager &m) { return !m._pollFuture.isFinished(); }
    static TessarinProtocol &protocol(DeviceManager &m) { return m._protocol; }
    // As after an EEG start: the next EEG frame is taken as the first of a stream.
    static void expectFirstEEGFrame(DeviceManager &m) { m._firstEEGPending = true; }
};

// Keeps one list per kind of data the manager emits, plus status, battery, firmware, blink and
// packet-loss reports, in arrival order.
class Collector : public QObject
{
public:
    explicit Collector(DeviceManager &m)
    {
        // Direct connections run each slot on the thread that emits, with no event loop needed.
        // That is why every slot takes the mutex.
        auto d = Qt::DirectConnection;
        QObject::connect(&m, &DeviceManager::newEEGData, this, [this](ChannelData c) { add(eeg, c); }, d);
        QObject::connect(&m, &DeviceManager::newStimulationData, this, [this](ChannelData c) { add(stim, c); }, d);
        QObject::connect(&m, &DeviceManager::newAccelerometerData, this, [this](ChannelData c) { add(accel, c); }, d);
        QObject::connect(&m, &DeviceManager::newImpedanceData, this,
                         [this](ChannelData c, qulonglong) { add(impedance, c); }, d);
        QObject::connect(&m, &DeviceManager::newDeviceStatus, this, [this](int s, QString a) {
            std::lock_guard<std::mutex> l(mutex);
            statuses.push_back(s);
            addresses.push_back(a);
        }, d);
        QObject::connect(&m, &DeviceManager::reportBatteryLevel, this, [this](int v) {
            std::lock_guard<std::mutex> l(mutex);
            battery.push_back(v);
        }, d);
        QObject::connect(&m, &DeviceManager::reportFirmwareVersion, this, [this](int fw, int k) {
            std::lock_guard<std::mutex> l(mutex);
            firmware.push_back({fw, k});
        }, d);
        QObject::connect(&m, &DeviceManager::startBlinking, this, [this] {
            std::lock_guard<std::mutex> l(mutex);
            ++startBlinks;
        }, d);
        QObject::connect(&m, &DeviceManager::stopBlinking, this, [this] {
            std::lock_guard<std::mutex> l(mutex);
            ++stopBlinks;
        }, d);
        QObject::connect(&m, &DeviceManager::newPacketLossOverflowData, this, [this](float a, float b) {
            std::lock_guard<std::mutex> l(mutex);
            reports.push_back({a, b});
        }, d);
    }

    // Returns a copy made under the lock, so a test can go through it while new data arrives. It
    // is called with one of the members, as in get(collector->eeg).
    template <class T> T get(const T &member)
    {
        std::lock_guard<std::mutex> l(mutex);
        return member;
    }
    size_t eegCount()
    {
        std::lock_guard<std::mutex> l(mutex);
        return eeg.size();
    }
    void clear()
    {
        std::lock_guard<std::mutex> l(mutex);
        eeg.clear();
        stim.clear();
        accel.clear();
        impedance.clear();
        statuses.clear();
        addresses.clear();
        battery.clear();
        firmware.clear();
        reports.clear();
        startBlinks = stopBlinks = 0;
    }

    std::mutex mutex;
    std::vector<ChannelData> eeg, stim, accel, impedance;
    std::vector<int> statuses;
    std::vector<QString> addresses;
    std::vector<int> battery;
    std::vector<std::pair<int, int>> firmware;
    std::vector<std::pair<float, float>> reports;
    int startBlinks = 0;
    int stopBlinks = 0;

private:
    void add(std::vector<ChannelData> &v, const ChannelData &c)
    {
        std::lock_guard<std::mutex> l(mutex);
        v.push_back(c);
    }
};

using testutil::waitFor;

// The nanovolt value of a 24-bit code.
inline qint32 nanovolts(qint32 code)
{
    // The value is computed in long double and truncated toward zero. For example, the largest
    // code, 8388607, gives 2.4e9 / 6 = 400000000.
    return qint32((long double)code * (long double)2.4 * 1000000000.0L / 8388607.0L / 6.0L);
}

class DeviceSimTest : public ::testing::Test
{
protected:
    static devicesim::DeviceSimulator::Config config(const std::string &name = "ZV-KELORA8", int channels = 8,
                                                     int firmware = 1300)
    {
        devicesim::DeviceSimulator::Config c;
        c.name = name;
        c.channels = channels;
        c.firmwareVersion = firmware;
        return c;
    }

    // Resets the simulated stack before each test, so nothing is left over from a test that failed
    // midway.
    void SetUp() override { qlsim_reset(); }

    void TearDown() override
    {
        // The manager goes first while the simulator still listens, so whatever it sends as it
        // closes is received.
        manager.reset();
        sim.reset();
        qlsim_reset();
    }

    // Builds the simulator and the manager (read time-out 10 ms); opens when asked.
    bool start(const devicesim::DeviceSimulator::Config &c, bool open = true)
    {
        sim = std::make_unique<devicesim::DeviceSimulator>(c);
        // If the simulator cannot attach, no manager is built and the test's ASSERT on start
        // fails.
        if (!sim->attach())
            return false;
        manager = std::make_unique<DeviceManager>();
        manager->setTimeout(10000);
        // A prefix test: the manager treats the device as a stimulator only if its name begins
        // with "ZV-TESSARIN".
        manager->setIsaStimulationDevice(c.name.rfind("ZV-TESSARIN", 0) == 0);
        collector = std::make_unique<Collector>(*manager);
        address = sim->hostAddress();
        // The manager is given a pointer into the member array, which outlives the call. With open
        // false, the link stays closed so the test can open it itself.
        return !open || manager->openDevice(address.data(), false);
    }

    std::unique_ptr<devicesim::DeviceSimulator> sim;
    std::unique_ptr<DeviceManager> manager;
    std::unique_ptr<Collector> collector;
    std::array<uint8_t, 6> address {};
};
