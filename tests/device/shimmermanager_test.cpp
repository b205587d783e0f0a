// Shimmer manager against the simulated sensor, and its demo replay.
#include "devicesimfixture.h"

#include "../recording/easyfixture.h"
#include "shimmermanager.h"
#include "simulator/shimmersimulator.h"
#include "timebase.h"

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <cstring>

using devicesim::ShimmerSimulator;

namespace {

// Fake clock read by the time base through fakeClock once installed; atomic because the test
// stores to it while other threads may read it.
std::atomic<double> g_fakeClock {1000.0};
double fakeClock() { return g_fakeClock.load(); }

// Records every ECG sample and status the manager emits. DirectConnection runs the lambdas on the
// emitting thread, so the mutex guards both vectors and the accessors return copies taken under
// the lock.
struct ShimmerCollector
{
    explicit ShimmerCollector(ShimmerManager &m)
    {
        QObject::connect(&m, &ShimmerManager::newECGData, &m, [this](ChannelData c) {
            std::lock_guard<std::mutex> l(mutex);
            samples.push_back(c);
        }, Qt::DirectConnection);
        QObject::connect(&m, &ShimmerManager::newDeviceStatus, &m, [this](int s) {
            std::lock_guard<std::mutex> l(mutex);
            statuses.push_back(s);
        }, Qt::DirectConnection);
    }
    size_t count()
    {
        std::lock_guard<std::mutex> l(mutex);
        return samples.size();
    }
    std::vector<ChannelData> all()
    {
        std::lock_guard<std::mutex> l(mutex);
        return samples;
    }
    std::vector<int> status()
    {
        std::lock_guard<std::mutex> l(mutex);
        return statuses;
    }
    std::mutex mutex;
    std::vector<ChannelData> samples;
    std::vector<int> statuses;
};

} // namespace

class ShimmerTest : public ::testing::Test
{
protected:
    void SetUp() override { qlsim_reset(); }
    // The manager is destroyed before the simulated sensor it talks to, then the simulator's
    // global state is cleared for the next test.
    void TearDown() override
    {
        manager.reset();
        sim.reset();
        qlsim_reset();
    }
    // Attaches the simulated sensor before building the manager and a collector bound to it;
    // address is what openDevice needs to reach the sensor.
    void start(ShimmerSimulator::Config c = ShimmerSimulator::Config())
    {
        sim = std::make_unique<ShimmerSimulator>(c);
        ASSERT_TRUE(sim->attach());
        manager = std::make_unique<ShimmerManager>();
        manager->setTimeout(10000);
        collector = std::make_unique<ShimmerCollector>(*manager);
        address = sim->hostAddress();
    }
    std::unique_ptr<ShimmerSimulator> sim;
    std::unique_ptr<ShimmerManager> manager;
    std::unique_ptr<ShimmerCollector> collector;
    std::array<uint8_t, 6> address {};
};

TEST_F(ShimmerTest, OpenPairsWithThePinAndConfigures)
{
    EXPECT_EQ(ShimmerManager::sensorPin(), QByteArray("1234"));
    start();
    ASSERT_TRUE(manager->openDevice(address.data()));
    EXPECT_TRUE(manager->isConnected());
    ShimmerSimulator::Config c;
    EXPECT_NE(qlsim_device_flags(c.address.data()) & QLSIM_BONDED, 0);
    // Flushes pending simulated traffic before reading what the sensor received: open sends
    // exactly these three commands, in this order.
    qlsim_flush();
    const auto commands = sim->commands();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0], std::vector<uint8_t>({0x05, 0x80, 0x0C}));
    EXPECT_EQ(commands[1], std::vector<uint8_t>({0x08, 0x04, 0x00, 0x00}));
    EXPECT_EQ(commands[2], std::vector<uint8_t>({0x21, 0x04}));
}

TEST_F(ShimmerTest, AWrongPinSettingFailsToPair)
{
    ShimmerSimulator::Config c;
    c.pin = "9876";
    start(c);
    // A failed pairing is only ignored: the bond is what tells.
    manager->openDevice(address.data());
    EXPECT_EQ(qlsim_device_flags(c.address.data()) & QLSIM_BONDED, 0);
    manager->closeDevice();
    // Setting the pin through the environment makes the same open succeed; it is unset again so
    // later tests get the default pin.
    qputenv(ShimmerManager::PinVariable, "9876");
    EXPECT_TRUE(manager->openDevice(address.data()));
    qunsetenv(ShimmerManager::PinVariable);
    EXPECT_NE(qlsim_device_flags(c.address.data()) & QLSIM_BONDED, 0);
}

TEST_F(ShimmerTest, PacketTimesFollowTheTicks)
{
    start();
    ASSERT_TRUE(manager->openDevice(address.data()));
    sim->setAutoStream(false);
    g_fakeClock.store(1000.0);
    // Installs the fake clock with reference 1000.0 at 5000000, which is why the time stamps below
    // start near 5000000.
    timebase_detail::setClockForTesting(&fakeClock, 1000.0, 5000000);
    ASSERT_TRUE(manager->startStreaming());
    // The first packet after the start is dropped by the parser.
    sim->sendPacket(1, 0x100, 0);
    qlsim_flush();
    g_fakeClock.store(1000.040);
    sim->sendPacket(100, 0x1234, 1);
    ASSERT_TRUE(waitFor([&] { return collector->count() >= 1; }));
    // 3277 ticks: 3277 / 32.768 = 100.006, rounded to 100 ms after the first reported packet.
    sim->sendPacket(100 + 3277, 0x1234, 1);
    // 65530 then 4 crosses the 16-bit wrap: 4 - 65530 + 65536 = 10 ticks, so the last packet is
    // 65430 + 10 ticks after the first reported one.
    sim->sendPacket(65530, 0x1234, 1);
    sim->sendPacket(4, 0x1234, 1);
    ASSERT_TRUE(waitFor([&] { return collector->count() >= 4; }));
    manager->stopStreaming();
    timebase_detail::setClockForTesting(nullptr, timebase_detail::referenceLocalClock(), timebase_detail::referenceEpochMs());
    const auto s = collector->all();
    EXPECT_EQ(s[0].timeStamp, 5000000 + 20);
    EXPECT_EQ(s[0].mask, 1u);
    // One channel, GSR in ohms, from the same range and raw value passed to sendPacket.
    EXPECT_EQ(s[0].data[0], qint32(ShimmerStreamProtocol::gsrToOhms(1, 0x1234)));
    EXPECT_EQ(s[1].timeStamp, 5000000 + 20 + 100);
    const int ticksTo65530 = 65530 - 100;
    // 65430 / 32.768 = 1996.77 and 65440 / 32.768 = 1997.07 both round to 1997, so the packet
    // after the wrap keeps moving forward instead of jumping back.
    EXPECT_EQ(s[2].timeStamp, 5000000 + 20 + qint64(std::floor(ticksTo65530 / 32.768 + 0.5)));
    EXPECT_EQ(s[3].timeStamp, 5000000 + 20 + qint64(std::floor((ticksTo65530 + 10) / 32.768 + 0.5)));
}

TEST_F(ShimmerTest, SilentSensorIsGivenUpAfterTwentyOnePasses)
{
    start();
    ASSERT_TRUE(manager->openDevice(address.data()));
    sim->setAutoStream(false);
    ASSERT_TRUE(manager->startStreaming());
    // Gaps of about ten empty passes keep the link.
    for (int i = 0; i < 6; ++i) {
        sim->sendPacket(uint16_t(10 * i), 0x200, 0);
        QThread::msleep(100);
    }
    EXPECT_TRUE(collector->status().empty());
    // Silence: 21 empty passes end it.
    ASSERT_TRUE(waitFor([&] { return !collector->status().empty(); }));
    // A short wait lets a second status arrive, if one were sent, before checking for exactly one
    // 255.
    QThread::msleep(30);
    EXPECT_EQ(collector->status(), std::vector<int>({255}));
    EXPECT_EQ(manager->getDeviceStatus(), 255);
    qlsim_flush();
    EXPECT_EQ(qlsim_link_count(), 0);
    EXPECT_TRUE(manager->isConnected()); // until closeDevice
}

TEST_F(ShimmerTest, StopDrainsASensorThatKeepsSending)
{
    ShimmerSimulator::Config c;
    c.packetsPerSecond = 400;
    start(c);
    ASSERT_TRUE(manager->openDevice(address.data()));
    ASSERT_TRUE(manager->startStreaming());
    ASSERT_TRUE(waitFor([&] { return collector->count() >= 10; }));
    // Turned on only once samples flow, so the sensor goes on sending after the stop command.
    sim->setKeepSendingAfterStop(true);
    // Created here so the checks see only what the stop logs.
    LogCapture log;
    ASSERT_TRUE(manager->stopStreaming());
    // The drain ends on its budget of reads with data, not on quiet. (An empty read just
    // before the last one is possible when the sensor's thread was late; it does not
    // end the drain.)
    EXPECT_TRUE(log.contains("retriesWaitingStop -1 consecutiveZeros")) << log.lines().join("\n").toStdString();
    EXPECT_FALSE(log.contains("consecutiveZeros 10")) << log.lines().join("\n").toStdString();
}

TEST_F(ShimmerTest, StopDrainsUntilQuiet)
{
    start();
    ASSERT_TRUE(manager->openDevice(address.data()));
    ASSERT_TRUE(manager->startStreaming());
    ASSERT_TRUE(waitFor([&] { return collector->count() >= 3; }));
    LogCapture log;
    ASSERT_TRUE(manager->stopStreaming());
    // A quiet sensor ends the drain on ten empty reads in a row.
    EXPECT_TRUE(log.contains("consecutiveZeros 10"));
    EXPECT_FALSE(sim->streaming());
}

TEST_F(ShimmerTest, CloseSendsStopFirst)
{
    start();
    ASSERT_TRUE(manager->openDevice(address.data()));
    ASSERT_TRUE(manager->startStreaming());
    ASSERT_TRUE(waitFor([&] { return collector->count() >= 2; }));
    EXPECT_TRUE(manager->closeDevice());
    qlsim_flush();
    const auto commands = sim->commands();
    // Commands 0-2 are the configuration from open, 3 is the start (0x07) and 4 the stop that
    // close sends before dropping the link.
    ASSERT_GE(commands.size(), 5u);
    EXPECT_EQ(commands[3], std::vector<uint8_t>({0x07}));
    EXPECT_EQ(commands[4], std::vector<uint8_t>({0x20}));
    EXPECT_FALSE(manager->isConnected());
    EXPECT_EQ(qlsim_link_count(), 0);
    const unsigned char zero[6] = {};
    EXPECT_EQ(std::memcmp(manager->getAddress(), zero, 6), 0);
}

TEST(ShimmerStatic, CounterDifference)
{
    // The difference wraps at 256: from 250 to 4 is 4 - 250 + 256 = 10; from 4 to 250 is 246.
    EXPECT_EQ(ShimmerManager::counterDifference8(250, 4), 10);
    EXPECT_EQ(ShimmerManager::counterDifference8(4, 250), 246);
}

TEST(ShimmerDemo, OneSampleEvery48LinesFromThe21stField)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shimmer.txt");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 96; ++i) {
            QStringList fields;
            // Field 20, the 21st, holds 1000 + i so each sample tells which file line it came
            // from.
            const int count = i == 10 ? 20 : (i == 11 ? 5 : 25); // a 20-field and a short line are skipped
            for (int k = 0; k < count; ++k)
                fields << QString::number(k == 20 ? 1000 + i : k);
            f.write(fields.join('\t').toLatin1() + "\n");
        }
    }
    ShimmerManager m;
    ShimmerCollector collector(m);
    std::atomic<qint64> elapsed {0};
    // Demo time comes from elapsed, advanced by hand, and a fixed base of 2000000 that becomes the
    // first time stamp.
    m.setDemoClocks([&] { return elapsed.load(); }, [] { return qint64(2000000); });
    const QByteArray name = path.toLatin1();
    // name holds the Latin-1 path for the rest of the test, since only its character pointer is
    // passed.
    m.setDemoMode(true, name.constData());
    ASSERT_TRUE(m.openDevice(nullptr));
    EXPECT_TRUE(m.isConnected());
    LogCapture log;
    ASSERT_TRUE(m.startStreaming());
    elapsed.store(192);
    ASSERT_TRUE(waitFor([&] { return collector.count() >= 2; }));
    // After 384 the test waits for a status and then expects only the two samples and a single
    // 255.
    elapsed.store(384);
    ASSERT_TRUE(waitFor([&] { return !collector.status().empty(); }));
    const auto s = collector.all();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].data[0], 1000);
    EXPECT_EQ(s[0].timeStamp, 2000000);
    // Lines 10 and 11 are skipped: the 48th counted line is file line 50.
    EXPECT_EQ(s[1].data[0], 1050);
    EXPECT_EQ(s[1].timeStamp, 2000000 + 96);
    EXPECT_EQ(s[1].mask, 1u);
    EXPECT_EQ(collector.status(), std::vector<int>({255}));
    EXPECT_EQ(log.count("no line"), 96 + 2 - 2); // batch 1 reads the 96 lines; batch 2 reads none
    EXPECT_TRUE(m.closeDevice());
    EXPECT_FALSE(m.isConnected());
}

TEST(ShimmerDemo, RecordingWithTheAdditionalChannel)
{
    QTemporaryDir dir;
    // 20 channels plus the additional one over 96 samples; data[0] comes from the additional
    // channel at samples 0 and 48, again one sample every 48.
    EasyFixture fixture;
    fixture.channels = 20;
    fixture.additional = true;
    fixture.samples = 96;
    const QString path = dir.filePath("rec.easy");
    ASSERT_TRUE(fixture.write(path));
    ShimmerManager m;
    ShimmerCollector collector(m);
    std::atomic<qint64> elapsed {0};
    m.setDemoClocks([&] { return elapsed.load(); }, [] { return qint64(0); });
    const QByteArray name = path.toLatin1();
    m.setDemoMode(true, name.constData());
    ASSERT_TRUE(m.openDevice(nullptr));
    ASSERT_TRUE(m.startStreaming());
    elapsed.store(192);
    ASSERT_TRUE(waitFor([&] { return collector.count() >= 2; }));
    const auto s = collector.all();
    EXPECT_EQ(s[0].data[0], EasyFixture::additionalValue(0));
    EXPECT_EQ(s[1].data[0], EasyFixture::additionalValue(48));
    EXPECT_TRUE(m.stopStreaming());
}
