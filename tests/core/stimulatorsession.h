#pragma once
// A stimulation session as the controller runs it against the simulated stimulator: the
// real window and controller set to record sessions to ZVDF (which arms the
// stimulation-data watchdog), a "ZV-TESSARIN-1" brought up through the controller with
// its frames sped up, and the sequencer ticked on to the state a test needs.

#include "simulateddevice.h"
#include "stimulationfixture.h"

#include <QSettings>
#include <QString>

#include <memory>

namespace stimtest {

// The real window and controller with their recordings going to `folder` as ZVDF.
inline std::unique_ptr<CoreHarness> recordingHarness(const QString &folder)
{
    return std::make_unique<CoreHarness>([folder](QSettings &s) {
        s.setValue(QStringLiteral("defaultOutDir"), folder);
        s.setValue(QStringLiteral("exportToZVDF"), true);
    });
}

// Brings the stimulator up on the controller's link, its device time running `speed`
// times the real one with frequent idle frames (so the reads that wait for a missing
// acknowledge go by quickly), and programs the two-channel session.
inline bool bringUpStimulator(SimulatedDevice &dev, Manager &m, double speed)
{
    SimulatedDevice::Config c = SimulatedDevice::config("ZV-TESSARIN-1", 1256, 8);
    c.speed = speed;
    c.idleIntervalMs = 2.0;
    if (!dev.bringUp(m, c))
        return false;
    m.updateRegisterAdvcTableFromGUI(twoChannelSession());
    return true;
}

// Lets the stimulator go, its refused stops forgotten, and then the controller.
inline void releaseStimulator(std::unique_ptr<SimulatedDevice> &dev, std::unique_ptr<CoreHarness> &h)
{
    if (dev && dev->sim)
        dev->sim->refuseStops(0);
    dev.reset();
    h.reset();
}

// A session (ramps 30 s, plateau 600 s) started by the sequencer, the device's start
// report taken, and the sequencer ticked on to `state`, the stimulator stimulating.
inline bool sessionAt(Manager &m, devicesim::DeviceSimulator &sim, int state)
{
    ProtocolManager &seq = m.stimProtocol();
    seq.startStimulationProtocol(0, 0, 30, 30, 600, 0);
    if (!waitFor([&seq] { return seq.getCurrentState() == ProtocolManager::RampUp; }))
        return false;
    for (int i = 0; i < 1000 && seq.getCurrentState() != state; ++i)
        seq.timeOut();
    return seq.getCurrentState() == state && m.isStimDataWatchdogArmed() && sim.isStimulating();
}

} // namespace stimtest
