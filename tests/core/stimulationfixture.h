#pragma once
// The real window and controller with a simulated Tessarin stimulator opened on the
// controller's device link, and readers of what the stimulator received.

#include "coreharness.h"
#include "testutil.h"
#include "quenlink_sim.h"
#include "simulator/devicesimulator.h"

#include <QCoreApplication>
#include "signalspy.h"
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace stimtest {

// One register write of the stimulation bank as the device received it.
struct StimWrite
{
    int address = 0;
    QByteArray bytes;
};

enum class Command { StimWrite, StimRead, Start, Stop, ImpedanceOn, ImpedanceOff, Other };

struct Received
{
    Command command = Command::Other;
    StimWrite write; // for StimWrite and StimRead (address, count in bytes.size())
};

inline std::vector<Received> received(const std::vector<devicesim::HostFrame> &frames)
{
    std::vector<Received> out;
    for (const devicesim::HostFrame &f : frames) {
        Received r;
        const std::vector<uint8_t> &s = f.sections;
        const int c0 = f.command0, c1 = f.command1;
        if (c0 == 0x04 && c1 == 0)
            r.command = Command::Start;
        else if (c0 == 0x08 && c1 == 0)
            r.command = Command::Stop;
        else if (c0 == 0x10 && c1 == 0)
            r.command = Command::ImpedanceOn;
        else if (c0 == 0x20 && c1 == 0)
            r.command = Command::ImpedanceOff;
        else if (c0 == 0 && c1 == 0x02 && s.size() >= 2) {
            r.command = Command::StimWrite;
            r.write.address = s[0];
            r.write.bytes = QByteArray(reinterpret_cast<const char *>(s.data() + 2), int(s.size()) - 2);
        } else if (c0 == 0 && c1 == 0x08 && s.size() >= 2) {
            r.command = Command::StimRead;
            r.write.address = s[0];
            r.write.bytes = QByteArray(s[1], '\0');
        }
        if (r.command != Command::Other)
            out.push_back(r);
    }
    return out;
}

inline std::vector<StimWrite> writes(const std::vector<Received> &all)
{
    std::vector<StimWrite> out;
    for (const Received &r : all)
        if (r.command == Command::StimWrite)
            out.push_back(r.write);
    return out;
}

inline int count(const std::vector<Received> &all, Command c)
{
    int n = 0;
    for (const Received &r : all)
        n += r.command == c;
    return n;
}

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

using testutil::waitFor;

// Electrode 1 stimulates (1000 uA DC with 500 uA at 10 Hz), electrode 2 returns; the
// others measure nothing. Ramps 30 s, plateau 600 s.
inline ProtocolSessionConfiguration twoChannelSession()
{
    ProtocolSessionConfiguration p;
    p.name = QStringLiteral("Two channels");
    p.protocolType = ProtocolSessionConfiguration::Advanced;
    p.rampUpDuration = 30;
    p.rampDownDuration = 30;
    p.stimulationDuration = 600;
    p.electrodes[0].electrodeTypeAdv = 2;
    p.electrodes[0].Atdcs = 1000;
    p.electrodes[0].Atacs = 500;
    p.electrodes[0].Ftacs = 10.0;
    p.electrodes[0].position = QStringLiteral("F3");
    p.electrodes[1].electrodeTypeAdv = 3;
    p.electrodes[1].position = QStringLiteral("Fp2");
    return p;
}

class StimulationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qlsim_reset();
        h = std::make_unique<CoreHarness>();
    }

    void TearDown() override
    {
        h.reset();
        sim.reset();
        qlsim_reset();
    }

    // Opens a simulated "ZV-TESSARIN" with the firmware on the controller's device link.
    bool connect(int firmware = 1256)
    {
        devicesim::DeviceSimulator::Config c;
        c.name = "ZV-TESSARIN-1";
        c.channels = 8;
        c.firmwareVersion = firmware;
        c.idleIntervalMs = 2.0; // frequent idle frames keep failed reads short
        c.stimIntervalMs = stimIntervalMs;
        sim = std::make_unique<devicesim::DeviceSimulator>(c);
        if (!sim->attach())
            return false;
        DeviceManager &d = device();
        d.setTimeout(10000);
        d.setIsaStimulationDevice(true);
        const auto address = sim->hostAddress();
        if (!d.openDevice(address.data(), false))
            return false;
        return waitFor([&d, firmware] { return d.getFirmwareVersion() == firmware; });
    }

    Manager &manager() { return *h->manager; }
    DeviceManager &device() { return h->manager->device(); }
    ManualClock &clock() { return h->clock; }

    // The stimulation bank bytes the device holds.
    QByteArray bank(int address, int count) const
    {
        QByteArray b;
        for (int i = 0; i < count; ++i)
            b.append(char(sim->stimRegister(address + i)));
        return b;
    }

    std::vector<Received> take()
    {
        const std::vector<Received> r = received(sim->hostFrames());
        sim->clearHostFrames();
        return r;
    }

    std::unique_ptr<CoreHarness> h;
    std::unique_ptr<devicesim::DeviceSimulator> sim;
    // Device ms between the stimulator's samples, for the next connect. Denser samples
    // fill the link's reads sooner, so a write the device never acknowledges is given up
    // sooner.
    double stimIntervalMs = 1.0;
};

} // namespace stimtest
