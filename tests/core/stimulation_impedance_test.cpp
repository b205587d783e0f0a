// Manual electrode impedance checks and the stimulation data watchdog.
#include "stimulationfixture.h"

using namespace stimtest;

namespace {

QVector<bool> marked(std::initializer_list<int> electrodes)
{
    QVector<bool> v(8, false);
    for (int e : electrodes)
        v[e - 1] = true;
    return v;
}

} // namespace

TEST_F(StimulationTest, ImpedanceCheckOfTheFirstElectrodeProgramsVerifiesAndMeasures)
{
    ASSERT_TRUE(connect());
    // Setting the manual-check flag lets the check run past the base setup; the test below without
    // it stops after the writes to 111, 9 and 47.
    h->gui->_isManualImpedanceCheckActive = true;
    // Clearing the simulator's host frames means take() returns only what this check sent, not the
    // connect traffic.
    sim->clearHostFrames();
    manager().checkElectrodeImpedance(1, marked({1, 2}));

    const std::vector<Received> all = take();
    const std::vector<StimWrite> w = writes(all);
    std::vector<int> addresses;
    for (const StimWrite &x : w)
        addresses.push_back(x.address);
    EXPECT_EQ(addresses, std::vector<int>({111, 9, 47, 31, 95, 7, 4}));
    EXPECT_EQ(bank(9, 6), bytes({1, 0, 1, 0, 5, 0}));
    // Each electrode in the check has a two-byte field in this bank: electrode 1 fills bytes 0-1
    // here, and electrode 2 fills bytes 2-3 in the next test.
    EXPECT_EQ(bank(95, 4), bytes({0x33, 0x13, 0x00, 0x00}));
    EXPECT_EQ(bank(7, 1), bytes({0x02}));
    EXPECT_EQ(bank(4, 1), bytes({0x03}));
    // Six blocks read back before the start command.
    EXPECT_EQ(count(all, Command::StimRead), 6);
    EXPECT_EQ(all.back().command, Command::Start);
    EXPECT_EQ(manager().stimProtocol().impedanceValue(0), 5000);

    // The measurement runs from 2000 to 5000 ms after the start.
    clock().advance(1999);
    EXPECT_EQ(count(take(), Command::ImpedanceOn), 0);
    clock().advance(1);
    EXPECT_EQ(count(take(), Command::ImpedanceOn), 1);
    clock().advance(2999);
    EXPECT_EQ(count(take(), Command::ImpedanceOff), 0);
    clock().advance(1);
    EXPECT_EQ(count(take(), Command::ImpedanceOff), 1);
}

TEST_F(StimulationTest, ImpedanceCheckOfALaterElectrodeSkipsTheBaseSetup)
{
    ASSERT_TRUE(connect());
    h->gui->_isManualImpedanceCheckActive = true;
    sim->clearHostFrames();
    // The same mask with electrode 2 goes straight from 111 to the per-electrode writes 95, 7 and
    // 4.
    manager().checkElectrodeImpedance(2, marked({1, 2}));
    const std::vector<StimWrite> w = writes(take());
    std::vector<int> addresses;
    for (const StimWrite &x : w)
        addresses.push_back(x.address);
    EXPECT_EQ(addresses, std::vector<int>({111, 95, 7, 4}));
    EXPECT_EQ(bank(95, 4), bytes({0x00, 0x00, 0x33, 0x13}));
    EXPECT_EQ(bank(7, 1), bytes({0x01}));
    EXPECT_EQ(bank(4, 1), bytes({0x03}));
}

TEST_F(StimulationTest, ImpedanceCheckWithoutTheWindowFlagStopsAfterTheBaseSetup)
{
    ASSERT_TRUE(connect());
    sim->clearHostFrames();
    manager().checkElectrodeImpedance(1, marked({1, 2}));
    std::vector<Received> all = take();
    std::vector<int> addresses;
    for (const StimWrite &x : writes(all))
        addresses.push_back(x.address);
    EXPECT_EQ(addresses, std::vector<int>({111, 9, 47}));
    EXPECT_EQ(count(all, Command::Start), 0);

    // Once the base setup is done, a later electrode without the flag writes only 111.
    manager().checkElectrodeImpedance(2, marked({1, 2}));
    all = take();
    ASSERT_EQ(writes(all).size(), 1u);
    EXPECT_EQ(writes(all)[0].address, 111);
}

TEST_F(StimulationTest, ImpedanceCheckWhoseRegistersDoNotReadBackDoesNotStart)
{
    ASSERT_TRUE(connect());
    h->gui->_isManualImpedanceCheckActive = true;
    SignalSpy message(&manager(), &Manager::newMessage);
    SignalSpy finished(&manager(), &Manager::stimulationFinished);
    // The corruption spans only the checkElectrodeImpedance call; take() afterwards collects what
    // that call sent.
    sim->corruptRegisterReadbacks(1000);
    sim->clearHostFrames();
    manager().checkElectrodeImpedance(1, marked({1, 2}));
    sim->corruptRegisterReadbacks(0);
    const std::vector<Received> all = take();
    EXPECT_EQ(count(all, Command::Start), 0);
    EXPECT_EQ(manager().stimProtocol().impedanceValue(0), 5000);
    ASSERT_EQ(message.count(), 1);
    // Argument 1 of newMessage is the text; the watchdog test reads argument 0 as a code.
    EXPECT_EQ(message.at(0).at(1).toString(),
              QStringLiteral("The impedance of electrode 1 was not measured: the stimulator did not confirm the test "
                             "registers."));
    // The manual check ends instead of waiting for a test that never runs.
    EXPECT_EQ(finished.count(), 1);
    // 6000 ms passes the 2000 ms mark at which a started check would send ImpedanceOn.
    clock().advance(6000);
    EXPECT_EQ(count(take(), Command::ImpedanceOn), 0);
}

TEST_F(StimulationTest, ImpedanceMeasurementFollowsTheStimulatingFlag)
{
    ASSERT_TRUE(connect());
    SignalSpy stopped(&manager(), &Manager::impedanceCheckingStopped);
    sim->clearHostFrames();
    // Outside a stimulation the request is ignored, yet the stop below still sends ImpedanceOff
    // and emits impedanceCheckingStopped.
    manager().doImpedanceCheck();
    EXPECT_EQ(count(take(), Command::ImpedanceOn), 0) << "ignored while the device does not stimulate";
    manager().stopImpedanceChecking();
    EXPECT_EQ(count(take(), Command::ImpedanceOff), 1);
    EXPECT_EQ(stopped.count(), 1);

    manager().updateRegisterAdvcTableFromGUI(twoChannelSession());
    ASSERT_TRUE(manager().startStimulation());
    // The check is taken only once bit value 8 of deviceStatus is set.
    ASSERT_TRUE(waitFor([this] { return manager().deviceStatus() & 8; }));
    take();
    manager().doImpedanceCheck();
    EXPECT_EQ(count(take(), Command::ImpedanceOn), 1);
    manager().stopImpedanceChecking();
    EXPECT_EQ(count(take(), Command::ImpedanceOff), 1);
    EXPECT_EQ(stopped.count(), 1) << "no report while the stimulation runs";
}

// The watchdog reads the controller's monotonic clock: no device is needed.
TEST(StimulationWatchdog, AliveAtTenSecondsAbortsAfterThem)
{
    CoreHarness h;
    Manager &m = *h.manager;
    SignalSpy aborts(&m, &Manager::abortCurrentStimulationProtocol);
    SignalSpy message(&m, &Manager::newMessage);
    // Times in the comments below count from the arm call that follows, not from this advance.
    h.clock.advance(100); // the controller's own start-up shot

    m._armStimDataWatchdog();
    EXPECT_TRUE(m.isStimDataWatchdogArmed());
    h.clock.advance(10000); // data exactly 10000 ms old: alive
    EXPECT_EQ(aborts.count(), 0);
    // The first check passes at 10000 ms, and the next is scheduled for 12000 ms on that scale.
    EXPECT_EQ(h.clock.nextDue(), 12000) << "the next check comes 12000 ms later";

    h.clock.advance(1999);
    m.onNewStimData(ChannelData());
    h.clock.advance(10000); // check at 22000 ms sees data 10001 ms old
    EXPECT_EQ(aborts.count(), 0);
    // The fresh data came at 11999 ms, and the clock now stands at 21999. This last ms reaches the
    // 22000 check, which sees data 22000 - 11999 = 10001 ms old, past the 10000 ms limit, so it
    // aborts.
    h.clock.advance(1);
    EXPECT_EQ(aborts.count(), 1);
    ASSERT_EQ(message.count(), 1);
    // Argument 0 of newMessage is the message code.
    EXPECT_EQ(message.at(0).at(0).toInt(), 5);
    EXPECT_EQ(message.at(0).at(1).toString(), QStringLiteral("Stimulation was aborted due to a communication problem."));
    EXPECT_EQ(h.clock.pendingCount(), 0) << "no further check after the abort";
}

TEST(StimulationWatchdog, DisarmedOrReArmedChecksDoNothing)
{
    CoreHarness h;
    Manager &m = *h.manager;
    SignalSpy aborts(&m, &Manager::abortCurrentStimulationProtocol);
    h.clock.advance(100);

    m._armStimDataWatchdog();
    // Disarming right after arming lets the pending check fire without acting or rescheduling.
    m._disarmStimDataWatchdog();
    h.clock.advance(30000);
    EXPECT_EQ(aborts.count(), 0);
    EXPECT_EQ(h.clock.pendingCount(), 0) << "a disarmed check schedules nothing";

    // A stimulation that ends and starts again within a check period leaves one chain.
    m._armStimDataWatchdog();
    h.clock.advance(5000);
    m._disarmStimDataWatchdog();
    // Re-arming within a check period, and arming again while armed, must not add a second pending
    // check.
    m._armStimDataWatchdog();
    m._armStimDataWatchdog(); // already armed: nothing new
    // Data every 1000 ms keeps its age far under 10000 ms, so no check in the ten seconds aborts.
    for (int i = 0; i < 10; ++i) {
        m.onNewStimData(ChannelData());
        h.clock.advance(1000);
    }
    EXPECT_EQ(h.clock.pendingCount(), 1);
    EXPECT_EQ(aborts.count(), 0);
}
