/*
 * Tests the energy manager against a fake host power source whose battery level and keep-awake
 * answer each test sets directly. One test feeds a series of battery readings and counts the
 * warnings, one checks that a reading the host cannot measure stays silent, and one checks that
 * the sleep toggle asks the host only when the state changes and keeps its old state when the host
 * refuses.
 */
#include "energymanager.h"
#include "hostpower.h"

#include "signalspy.h"

#include <gtest/gtest.h>

namespace {

// Records every keep-awake request in call order, so a test can see both whether the manager asked
// the host and with which value; acceptKeepAwake decides the answer the manager gets back.
class FakeHostPower : public Platform::HostPower
{
public:
    int battery = 100;
    bool acceptKeepAwake = true;
    QList<bool> keepAwakeCalls;

    int batteryPercent() override { return battery; }
    bool setKeepAwake(bool keepAwake) override
    {
        keepAwakeCalls << keepAwake;
        return acceptKeepAwake;
    }
};

} // namespace

TEST(EnergyManager, LowBatteryWarnsOncePerDrop)
{
    FakeHostPower host;
    EnergyManager energy(&host);
    SignalSpy messages(&energy, &EnergyManager::newMessage);

    // Seven readings with one rise to 50 between two low stretches; the test expects only two
    // messages, so the repeated low readings 14, 10, 10 and 10 must not each warn again.
    for (int level : {15, 14, 10, 10, 10, 50, 12}) {
        host.battery = level;
        energy.checkBatteryLevel();
    }
    ASSERT_EQ(messages.count(), 2);
    EXPECT_EQ(messages.at(0).at(0).toInt(), 5);
    EXPECT_EQ(messages.at(0).at(1).toString(),
              QStringLiteral("The battery of the system has reached a critical low level.\nPlease connect "
                             "the computer to the charger to avoid an interruption of the EEG recording "
                             "or stimulation."));
}

TEST(EnergyManager, UnknownBatteryNeverWarns)
{
    FakeHostPower host;
    host.battery = 255; // charging at 5 %: the host cannot tell
    EnergyManager energy(&host);
    SignalSpy messages(&energy, &EnergyManager::newMessage);
    energy.checkBatteryLevel();
    EXPECT_EQ(energy.getSystemBattery(), 255);
    EXPECT_EQ(messages.count(), 0);
}

TEST(EnergyManager, KeepAwakeFollowsTheHostOnlyWhenItAccepts)
{
    FakeHostPower host;
    EnergyManager energy(&host);
    EXPECT_TRUE(energy.setSleepEnabled(true));
    EXPECT_FALSE(energy.setSleepEnabled(true)); // already enabled: the host is not asked again
    EXPECT_TRUE(energy.setSleepEnabled(false));
    EXPECT_EQ(host.keepAwakeCalls, (QList<bool>{true, false}));

    EXPECT_FALSE(energy.setSleepEnabled(false)); // already disabled

    // A refused request must return false and must leave the manager's own flag unchanged, which
    // the next call then shows.
    host.acceptKeepAwake = false;
    EXPECT_FALSE(energy.setSleepEnabled(true));
    host.acceptKeepAwake = true;
    EXPECT_TRUE(energy.setSleepEnabled(true)); // the refused call left the flag off
}
