// A stimulator is never left delivering current by the device link: the simulated
// stimulator's worst-case behaviour, the stop before the link goes (close, destruction,
// an unacknowledged real-time start), and a close that does not freeze on a silent link.
#include "devicesimfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr uint8_t StopCommand = 0x08;
constexpr uint8_t StopEEGCommand = 0x02;

// Command bytes of the frames the device received, in order, without the requests the
// poll task makes on its own between commands (clock synchronisation, keep-alive, battery).
std::vector<std::pair<int, int>> commands(const std::vector<devicesim::HostFrame> &frames)
{
    std::vector<std::pair<int, int>> out;
    for (const devicesim::HostFrame &f : frames) {
        const std::pair<int, int> c{f.command0, f.command1};
        if (c == std::make_pair(0x00, 0x10) || c == std::make_pair(0x80, 0x00) || c == std::make_pair(0x40, 0x00))
            continue;
        out.push_back(c);
    }
    return out;
}

} // namespace

class StimSafetyTest : public DeviceSimTest
{
protected:
    // A stimulator whose stimulation runs until it is stopped (no programmed durations).
    bool startStimulating(double speed = 1.0)
    {
        auto c = config("ZV-TESSARIN-7", 8, 1300);
        c.speed = speed;
        if (!start(c))
            return false;
        if (!manager->startStimulation())
            return false;
        return waitFor([&] { return sim->isStimulating() && manager->getDeviceStatus() == 8; });
    }
};

TEST_F(StimSafetyTest, SimulatorStimulatesOnThroughALinkDropAndASilentHost)
{
    ASSERT_TRUE(startStimulating());
    // The host stops talking: the device goes on.
    DeviceManagerTestAccess::stopPolling(*manager);
    uint64_t frames = sim->framesSent();
    ASSERT_TRUE(waitFor([&] { return sim->framesSent() > frames + 300; }));
    EXPECT_TRUE(sim->isStimulating());
    // The link drops: the device goes on.
    sim->disconnect();
    frames = sim->framesSent();
    ASSERT_TRUE(waitFor([&] { return sim->framesSent() > frames + 300; }));
    EXPECT_TRUE(sim->isStimulating());
    EXPECT_EQ(sim->stopFramesReceived(), 0);
}

TEST_F(StimSafetyTest, SimulatorCountsRefusedStopsAndActsOnTheFirstItTakes)
{
    ASSERT_TRUE(startStimulating(8.0));
    sim->refuseStops(1);
    EXPECT_FALSE(manager->stopStimulation());
    EXPECT_TRUE(sim->isStimulating());
    EXPECT_EQ(sim->stopFramesReceived(), 1);
    EXPECT_TRUE(manager->stopStimulation());
    EXPECT_FALSE(sim->isStimulating());
    sim->clearHostFrames();
    EXPECT_EQ(sim->stopFramesReceived(), 2);
}

// Every way the link manager goes while the device stimulates sends the stop first.
TEST_F(StimSafetyTest, LinkManagerGoingAwayStopsAStimulatingDevice)
{
    enum class Way { Close, PollOnlyCloseThenDestroy, Destroy };
    for (Way way : {Way::Close, Way::PollOnlyCloseThenDestroy, Way::Destroy}) {
        SCOPED_TRACE(int(way));
        ASSERT_TRUE(startStimulating());
        sim->clearHostFrames();
        switch (way) {
        case Way::Close:
            EXPECT_TRUE(manager->closeDevice(false));
            break;
        case Way::PollOnlyCloseThenDestroy:
            EXPECT_TRUE(manager->closeDevice(true));
            EXPECT_EQ(sim->stopFramesReceived(), 0);
            manager.reset();
            break;
        case Way::Destroy:
            manager.reset();
            break;
        }
        qlsim_flush();
        EXPECT_FALSE(sim->isStimulating());
        EXPECT_EQ(sim->stopFramesReceived(), 1);
        const auto sent = commands(sim->hostFrames());
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), std::make_pair(int(StopCommand), 0)) << "the stop goes first";
        collector.reset();
        manager.reset();
        sim.reset();
        qlsim_reset();
    }
}

TEST_F(StimSafetyTest, UnacknowledgedRealTimeStartStopsTheDevice)
{
    auto c = config("ZV-TESSARIN-3", 8, 1300);
    c.speed = 8.0; // frames come fast: 500 reads for an acknowledge go by quickly
    ASSERT_TRUE(start(c));
    QTemporaryDir dir;
    const QString path = dir.filePath("wave.txt");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 60; ++i)
            f.write("1\t2\t3\t4\t5\t6\t7\t8\n");
    }
    manager->setRealTimeStimulationMode(1);
    manager->setStimulationFile(path);
    sim->setAcknowledgeStarts(false);
    ASSERT_TRUE(manager->startStimulation());
    ASSERT_TRUE(waitFor([&] { return sim->stopFramesReceived() == 1; }));
    qlsim_flush();
    EXPECT_EQ(sim->countFrames(0x04, 0x00), 1);
    EXPECT_FALSE(sim->isStimulating());
    EXPECT_EQ(sim->realTimeBlocks().size(), 2u);
}

// Against a device that sends nothing at all, the close gives up after about two
// seconds of silence at the default read time-out (instead of 500 reads per command);
// the stimulation stop is still tried first.
TEST_F(StimSafetyTest, ClosingASilentDeviceDoesNotFreeze)
{
    ASSERT_TRUE(startStimulating());
    manager->setTimeout(RFCOMMDevice::DefaultTimeoutUs);
    sim->setSilent(true);
    sim->clearHostFrames();
    QElapsedTimer took;
    took.start();
    EXPECT_TRUE(manager->closeDevice(false));
    // Far below the 100 s of the full counts, whatever the machine's load.
    EXPECT_LT(took.elapsed(), 20000);
    qlsim_flush();
    const auto sent = commands(sim->hostFrames());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], std::make_pair(int(StopCommand), 0));
    EXPECT_EQ(sent[1], std::make_pair(0, 0)); // the empty frame, then the link closes
    EXPECT_FALSE(manager->isOpen());
}

// A device that answers late but keeps sending keeps the full count of reads: every
// command of the close goes out and is acknowledged, though the first answer comes
// later than the silence that would mark a gone link.
TEST_F(StimSafetyTest, ClosingASlowButTalkingDeviceSendsEveryCommand)
{
    ASSERT_TRUE(start(config("ZV-TESSARIN-7", 8, 1300)));
    manager->setTimeout(RFCOMMDevice::DefaultTimeoutUs);
    sim->setAcknowledgeDelay(DeviceManager::SilentLinkMs + 300, 1);
    sim->clearHostFrames();
    LogCapture log;
    EXPECT_TRUE(manager->closeDevice(false));
    qlsim_flush();
    EXPECT_FALSE(log.contains("stop stimulation NOT acknowledged"));
    const auto sent = commands(sim->hostFrames());
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], std::make_pair(int(StopCommand), 0));
    EXPECT_EQ(sent[1], std::make_pair(int(StopEEGCommand), 0));
    EXPECT_EQ(sent[2], std::make_pair(0, 0));
}
