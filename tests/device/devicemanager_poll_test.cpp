// The poll task's own requests: clock synchronisation, stimulator keep-alive; and the
// real-time stream's stop after an unacknowledged block.
#include "devicesimfixture.h"

#include <QFile>
#include <QTemporaryDir>

TEST_F(DeviceSimTest, ClockRequestsOnlyFromFirmware1242WhileIdle)
{
    ASSERT_TRUE(start(config("ZV-KELORA8", 8, 1241)));
    QThread::msleep(200);
    EXPECT_EQ(sim->countFrames(0x00, 0x10), 0);
    manager.reset();
    sim.reset();
    qlsim_reset();

    ASSERT_TRUE(start(config("ZV-KELORA8", 8, 1242)));
    ASSERT_TRUE(waitFor([&] { return sim->countFrames(0x00, 0x10) >= 5; }));
    // Streaming EEG: no clock requests.
    sim->setSampleLimit(0);
    ASSERT_TRUE(manager->startEEG());
    ASSERT_TRUE(waitFor([&] { return collector->eegCount() >= 50; }));
    const int during = sim->countFrames(0x00, 0x10);
    ASSERT_TRUE(waitFor([&] { return collector->eegCount() >= 300; }));
    EXPECT_LE(sim->countFrames(0x00, 0x10), during + 1);
}

TEST_F(DeviceSimTest, StreamingStimulatorSendsKeepAlives)
{
    auto c = config("ZV-TESSARIN-5", 8, 1300);
    c.speed = 4.0;
    ASSERT_TRUE(start(c));
    ASSERT_TRUE(manager->startEEG());
    // EEG frames count twice: a null request every 100 EEG frames.
    ASSERT_TRUE(waitFor([&] { return collector->eegCount() >= 450; }));
    const int keepAlives = sim->countFrames(0x80, 0x00);
    EXPECT_GE(keepAlives, 3);
    EXPECT_LE(keepAlives, 5);
}

TEST_F(DeviceSimTest, RealTimeBlockUnacknowledgedAfterTheStartStopsTheDevice)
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
    LogCapture log;
    // Armed before the start: switching it off after seeing the start would let a late
    // test thread see one more block acknowledged.
    sim->stopAcknowledgingRealTimeBlocksAtStart();
    ASSERT_TRUE(manager->startStimulation());
    // (The stimulation may already be over when a slow test thread looks: no wait on
    // the running bit.)
    ASSERT_TRUE(waitFor([&] { return log.contains("sending stop stimulation"); }));
    qlsim_flush();
    EXPECT_TRUE(log.contains("block not acknowledged"));
    EXPECT_EQ(sim->status() & 8, 0);
    EXPECT_EQ(sim->realTimeBlocks().size(), 3u);
}
