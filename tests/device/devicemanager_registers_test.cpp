// Device manager against the simulated device: registers, stimulation control.
#include "devicesimfixture.h"
#include "devicetestutil.h"
#include "testutil.h"

#include <QFile>
#include <cstring>
#include <QTemporaryDir>

using devicesim::DeviceSimulator;

// Stimulation registers written from index 9 land at 9 through 14 in the simulator, and reading
// them back returns the same six bytes.
TEST_F(DeviceSimTest, RegisterRoundTrips)
{
    ASSERT_TRUE(start(config("ZV-TESSARIN-3", 8, 1300)));
    const unsigned char stim[6] = {4, 0, 30, 0, 200, 1};
    ASSERT_TRUE(manager->writeRegisters(DeviceManager::StimulationBank, 9, stim, 6));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sim->stimRegister(9 + i), stim[i]);
    unsigned char back[6] = {};
    ASSERT_TRUE(manager->readRegister(DeviceManager::StimulationBank, 9, back, 6));
    EXPECT_EQ(std::memcmp(back, stim, 6), 0);

    const unsigned char eeg[3] = {0x86, 0x10, 0xCC};
    ASSERT_TRUE(manager->writeRegisters(DeviceManager::EEGBank, 1, eeg, 3));
    unsigned char eegBack[3] = {};
    ASSERT_TRUE(manager->readRegister(DeviceManager::EEGBank, 1, eegBack, 3));
    EXPECT_EQ(std::memcmp(eegBack, eeg, 3), 0);
    // A read of 8 from EEG register 120 ends at 127 and is accepted; compare the refused read from
    // 125 in the next test.
    sim->setEEGRegister(120, 77);
    unsigned char high[8] = {};
    ASSERT_TRUE(manager->readRegister(DeviceManager::EEGBank, 120, high, 8));
    EXPECT_EQ(high[0], 77);

    EXPECT_TRUE(manager->writeRegister(DeviceManager::AccelerometerBank, 3, 9));
    EXPECT_EQ(sim->accelRegister(3), 9);
    const unsigned char rt[2] = {1, 2};
    // This write ends at register 132 and is accepted, while a write starting at 133 is refused.
    EXPECT_TRUE(manager->writeRegisters(DeviceManager::RealTimeBank, 131, rt, 2));
}

// An unknown bank is refused with "invalid address" and leaves the poll task running. Requests
// that run past a bank's end, or that carry zero bytes, fail before any frame is built.
TEST_F(DeviceSimTest, RegisterBankAndLimitCases)
{
    ASSERT_TRUE(start(config()));
    LogCapture log;
    unsigned char buffer[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_FALSE(manager->readRegister(5, 0, buffer, 1));
    EXPECT_TRUE(log.contains("invalid address"));
    EXPECT_TRUE(DeviceManagerTestAccess::pollRunning(*manager)); // the poll task was never stopped
    EXPECT_FALSE(manager->readRegister(DeviceManager::EEGBank, 125, buffer, 8));
    EXPECT_TRUE(log.contains("error building request"));
    // A failed read leaves the caller's buffer untouched.
    EXPECT_EQ(buffer[0], 1);
    EXPECT_FALSE(manager->writeRegisters(4, 0, buffer, 1));
    // This sums the register request frames (0x01, 0x02, 0x41) before the four refused writes, so
    // the count can show that none of them sent anything.
    const int before = sim->countFrames(0, 0x01) + sim->countFrames(0, 0x02) + sim->countFrames(0, 0x41);
    // Limits: nothing goes out for a frame that could not be built.
    EXPECT_FALSE(manager->writeRegisters(DeviceManager::EEGBank, 127, buffer, 2));
    EXPECT_FALSE(manager->writeRegisters(DeviceManager::StimulationBank, 250, buffer, 7));
    EXPECT_FALSE(manager->writeRegisters(DeviceManager::AccelerometerBank, 4, buffer, 0));
    EXPECT_FALSE(manager->writeRegisters(DeviceManager::RealTimeBank, 133, buffer, 1));
    qlsim_flush();
    EXPECT_EQ(sim->countFrames(0, 0x01) + sim->countFrames(0, 0x02) + sim->countFrames(0, 0x41), before);
    // No frame carries the accelerometer registers back: reads of that bank fail.
    EXPECT_FALSE(manager->readRegister(DeviceManager::AccelerometerBank, 0, buffer, 1));
    EXPECT_TRUE(log.contains("DeviceManager::readRegister failed because the acknowledgment was not received"));
}

// A read succeeds only if every requested register came back. A short answer covering two of four
// registers fails and leaves the buffer as it was.
TEST_F(DeviceSimTest, ReadRegisterNeedsEveryCellFresh)
{
    ASSERT_TRUE(start(config()));
    sim->setEEGRegister(10, 5);
    // The device answers a read of four registers with a block of two.
    sim->answerRegisterReadsShort(2);
    LogCapture log;
    unsigned char buffer[4] = {9, 9, 9, 9};
    EXPECT_FALSE(manager->readRegister(DeviceManager::EEGBank, 10, buffer, 4));
    EXPECT_TRUE(log.contains("DeviceManager::readRegister failed because the acknowledgment was not received"));
    EXPECT_EQ(buffer[0], 9);
    sim->answerRegisterReadsShort(0);
    EXPECT_TRUE(manager->readRegister(DeviceManager::EEGBank, 10, buffer, 4));
    EXPECT_EQ(buffer[0], 5);
}

// checkRegWritten returns how many read-backs mismatched, out of the number of tries given as the
// last argument. With 1, 2 or 4 corrupted read-backs and 5 tries, the count equals the corruption.
// With 5 corrupted, all 5 tries fail.
TEST_F(DeviceSimTest, CheckRegWrittenCountsRewrites)
{
    ASSERT_TRUE(start(config("ZV-TESSARIN-3", 8, 1300)));
    const unsigned char block[4] = {0x10, 0x20, 0x30, 0x40};
    ASSERT_TRUE(manager->writeRegisters(DeviceManager::StimulationBank, 95, block, 4));
    LogCapture log;
    EXPECT_EQ(manager->checkRegWritten(block, DeviceManager::StimulationBank, 95, 4, 5), 0);
    EXPECT_FALSE(log.contains("Read registers FAIL"));
    for (int corrupted : {1, 2, 4}) {
        sim->corruptRegisterReadbacks(corrupted);
        EXPECT_EQ(manager->checkRegWritten(block, DeviceManager::StimulationBank, 95, 4, 5), corrupted);
    }
    sim->corruptRegisterReadbacks(5);
    EXPECT_EQ(manager->checkRegWritten(block, DeviceManager::StimulationBank, 95, 4, 5), 5);
    sim->corruptRegisterReadbacks(1);
    EXPECT_EQ(manager->checkRegWritten(block, DeviceManager::StimulationBank, 95, 4, 1), 1);
    // The FAIL message is checked only after calls in which every read-back mismatched.
    EXPECT_TRUE(log.contains("checkRegWritten | regName : Read registers FAIL"));
    sim->corruptRegisterReadbacks(0);
}

TEST_F(DeviceSimTest, CheckRegWrittenCountsAFailedReadBackAsMismatch)
{
    ASSERT_TRUE(start(config()));
    // Zeros are what a zero-filled buffer holds: a read-back that failed must not match them.
    const unsigned char zeros[2] = {0, 0};
    sim->setNeverAcknowledge(true);
    manager->setTimeout(0);
    // With no acknowledge and a zero timeout, the read-back fails. It must count as one mismatch
    // rather than comparing equal to the untouched zero buffer.
    EXPECT_EQ(manager->checkRegWritten(zeros, DeviceManager::EEGBank, 20, 2, 1), 1);
}

// _initEEGRegisters writes a fixed initial block at registers 1 through 3 and a channel block at
// 64 through 68. Register 68 holds the channel count set beforehand, here 8. Both blocks must pass
// their read-back check.
TEST_F(DeviceSimTest, InitEEGRegistersOfAnAmplifier)
{
    ASSERT_TRUE(start(config("ZV-KELORA8", 8, 1300)));
    manager->setNumberOfChannels(8);
    LogCapture log;
    manager->_initEEGRegisters(false);
    EXPECT_EQ(sim->eegRegister(1), 0x86);
    EXPECT_EQ(sim->eegRegister(2), 0x10);
    EXPECT_EQ(sim->eegRegister(3), 0xCC);
    EXPECT_EQ(sim->eegRegister(64), 0x00);
    EXPECT_EQ(sim->eegRegister(65), 0xFF);
    EXPECT_EQ(sim->eegRegister(66), 0xFF);
    EXPECT_EQ(sim->eegRegister(67), 0xFF);
    EXPECT_EQ(sim->eegRegister(68), 8);
    EXPECT_TRUE(log.contains("EEG INITIAL registers : Read registers OK"));
    EXPECT_TRUE(log.contains("EEG CH_INFO registers : Read registers OK"));
}

// The streaming flag follows the result of the register 0 write: 1 to start, 0 to stop. It stays
// false when the write is never acknowledged.
TEST_F(DeviceSimTest, AccelerometerFollowsTheWriteResult)
{
    ASSERT_TRUE(start(config()));
    EXPECT_TRUE(manager->startAccelerometer());
    EXPECT_TRUE(manager->isStreamingAccelerometer());
    EXPECT_EQ(sim->accelRegister(0), 1);
    ASSERT_TRUE(waitFor([&] { return !collector->get(collector->accel).empty(); }));
    const ChannelData a = collector->get(collector->accel)[0];
    // Mask 7 has three bits set, one for each axis sample.
    EXPECT_EQ(a.mask, 7u);
    EXPECT_EQ(a.data[0], 3824); // trunc(trunc(100 * 3.9) * 9.80665)
    LogCapture log;
    // A second start is not an error: it returns true and only logs.
    EXPECT_TRUE(manager->startAccelerometer());
    EXPECT_TRUE(log.contains("startAccelerometer() not done. It was already streamming accelerometer"));
    EXPECT_TRUE(manager->stopAccelerometer());
    EXPECT_FALSE(manager->isStreamingAccelerometer());
    EXPECT_EQ(sim->accelRegister(0), 0);

    sim->setNeverAcknowledge(true);
    manager->setTimeout(0);
    EXPECT_FALSE(manager->startAccelerometer());
    EXPECT_FALSE(manager->isStreamingAccelerometer());
}

// Register 4 selects the channels (0x03 gives stimulation mask 0x03). Registers 95 through 98 hold
// the two DC levels, and registers 9 through 14 hold three little-endian 16-bit durations.
TEST_F(DeviceSimTest, StimulatorRunsAndStops)
{
    auto c = config("ZV-TESSARIN-3", 8, 1300);
    c.speed = 2.0;
    ASSERT_TRUE(start(c));
    const unsigned char info = 0x03;
    ASSERT_TRUE(manager->writeRegisters(DeviceManager::StimulationBank, 4, &info, 1));
    const unsigned char dc[4] = {0x00, 0x40, 0x00, 0xC0}; // 16384, -16384
    ASSERT_TRUE(manager->writeRegisters(DeviceManager::StimulationBank, 95, dc, 4));
    const unsigned char durations[6] = {0, 0, 0, 0, 30, 0}; // 30 s at full intensity
    ASSERT_TRUE(manager->writeRegisters(DeviceManager::StimulationBank, 9, durations, 6));

    ASSERT_TRUE(manager->startStimulation());
    EXPECT_TRUE(manager->isDeviceStimulating());
    ASSERT_TRUE(waitFor([&] {
        const auto s = collector->get(collector->statuses);
        // Status 8 is the stimulating bit that the simulator also reports in status().
        return !s.empty() && s.back() == 8;
    }));
    EXPECT_EQ(collector->get(collector->addresses).back(), QStringLiteral("0:1a:7d:da:71:13"));
    ASSERT_TRUE(waitFor([&] { return collector->get(collector->stim).size() >= 50; }));
    auto stim = collector->get(collector->stim);
    EXPECT_EQ(stim[0].mask, 0x03u);
    EXPECT_EQ(stim[5].data[0], 16384);
    EXPECT_EQ(stim[5].data[1], 0xC000);
    // Stimulation samples must arrive with consecutive timestamps, one apart, with none dropped.
    for (size_t i = 1; i < 50; ++i)
        ASSERT_EQ(stim[i].timeStamp - stim[i - 1].timeStamp, 1);

    sim->setImpedance(2, 12345);
    ASSERT_TRUE(manager->startImpedance());
    ASSERT_TRUE(waitFor([&] { return !collector->get(collector->impedance).empty(); }));
    const ChannelData imp = collector->get(collector->impedance).back();
    // Mask 0xFF covers all 8 configured channels, and the value set for channel 2 must reach index
    // 2.
    EXPECT_EQ(imp.mask, 0xFFu);
    EXPECT_EQ(imp.data[2], 12345);
    ASSERT_TRUE(manager->stopImpedance());

    ASSERT_TRUE(manager->stopStimulation());
    ASSERT_TRUE(waitFor([&] {
        const auto s = collector->get(collector->statuses);
        return !s.empty() && s.back() == 0;
    }));
    unsigned char result = 0xFF;
    // After a stop requested by the host, result register 114 reads 0.
    ASSERT_TRUE(manager->readRegister(DeviceManager::StimulationBank, 114, &result, 1));
    EXPECT_EQ(result, 0);
}

TEST_F(DeviceSimTest, StimulationEndsByItselfOrEarlyWithAResult)
{
    auto c = config("ZV-TESSARIN-3", 8, 1300);
    c.speed = 10.0;
    ASSERT_TRUE(start(c));
    // Three durations of 1 s each make 3 device seconds, about 0.3 s of wall time at speed 10. The
    // wait therefore asks for at least two statuses, the start 8 and the final 0.
    const unsigned char durations[6] = {1, 0, 1, 0, 1, 0}; // 3 device seconds
    ASSERT_TRUE(manager->writeRegisters(DeviceManager::StimulationBank, 9, durations, 6));
    ASSERT_TRUE(manager->startStimulation());
    ASSERT_TRUE(waitFor([&] {
        const auto s = collector->get(collector->statuses);
        return s.size() >= 2 && s.back() == 0;
    }));
    unsigned char result = 0xFF;
    ASSERT_TRUE(manager->readRegister(DeviceManager::StimulationBank, 114, &result, 1));
    EXPECT_EQ(result, 0);

    collector->clear();
    // All-zero durations keep the stimulation running until the simulator ends it. That end code,
    // 2, must then show up in register 114.
    const unsigned char endless[6] = {};
    ASSERT_TRUE(manager->writeRegisters(DeviceManager::StimulationBank, 9, endless, 6));
    ASSERT_TRUE(manager->startStimulation());
    ASSERT_TRUE(waitFor([&] {
        const auto s = collector->get(collector->statuses);
        return !s.empty() && s.back() == 8;
    }));
    sim->endStimulation(2);
    ASSERT_TRUE(waitFor([&] {
        const auto s = collector->get(collector->statuses);
        return s.back() == 0;
    }));
    ASSERT_TRUE(manager->readRegister(DeviceManager::StimulationBank, 114, &result, 1));
    EXPECT_EQ(result, 2);
}

// With a zero timeout and no acknowledge, the send gives up after 501 retries. isDeviceStimulating
// must then stay false.
TEST_F(DeviceSimTest, UnacknowledgedStartLeavesTheFlagClear)
{
    ASSERT_TRUE(start(config("ZV-TESSARIN-3", 8, 1300)));
    sim->setNeverAcknowledge(true);
    manager->setTimeout(0);
    LogCapture log;
    EXPECT_FALSE(manager->startStimulation());
    EXPECT_FALSE(manager->isDeviceStimulating());
    EXPECT_TRUE(log.contains("Error sending start"));
    EXPECT_TRUE(log.contains("_sendRequest failed because the acknowledgment was not received. Is device disconnected? retries 501"));
}

using devicetest::writeStimFile;

// In real-time mode the file is sent as register blocks before the start command. Any frame with
// the 0x80 bit in command1 counts as a block, and the start (0x04) must come after exactly two of
// them.
TEST_F(DeviceSimTest, RealTimeFileArrivesAsBlocksThenTheStart)
{
    auto c = config("ZV-TESSARIN-3", 8, 1300);
    c.speed = 4.0;
    ASSERT_TRUE(start(c));
    QTemporaryDir dir;
    manager->setRealTimeStimulationMode(1);
    manager->setStimulationFile(writeStimFile(dir, 20));
    sim->clearHostFrames();
    ASSERT_TRUE(manager->startStimulation());
    ASSERT_TRUE(waitFor([&] { return sim->status() & 8; }));
    const auto blocks = sim->realTimeBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].countByte, 15);
    EXPECT_EQ(blocks[0].mask, 0x81);
    EXPECT_EQ(blocks[0].values.size(), 60u);
    // Line 2 (index 1): channel 0 = 10, channel 7 = -1.
    EXPECT_EQ(blocks[0].values[5], 0x0A);
    EXPECT_EQ(blocks[0].values[6], 0xFF);
    EXPECT_EQ(blocks[0].values[7], 0xFF);
    EXPECT_EQ(blocks[1].countByte, 0x85);
    EXPECT_EQ(blocks[1].values.size(), 20u);
    // The start command came after the two blocks.
    const auto frames = sim->hostFrames();
    int blockFrames = 0;
    bool startAfterBlocks = false;
    for (const auto &f : frames) {
        if (f.command1 & 0x80)
            ++blockFrames;
        if (f.command0 == 0x04)
            startAfterBlocks = blockFrames == 2;
    }
    EXPECT_TRUE(startAfterBlocks);
    // After 60 frames the reader is at its end: no further block.
    QThread::msleep(150);
    EXPECT_EQ(sim->realTimeBlocks().size(), 2u);
}

TEST_F(DeviceSimTest, RealTimeFileErrorAfterTheStartStopsTheDevice)
{
    auto c = config("ZV-TESSARIN-3", 8, 1300);
    c.speed = 4.0;
    ASSERT_TRUE(start(c));
    QTemporaryDir dir;
    manager->setRealTimeStimulationMode(1);
    // The device must have started before it is stopped, and exactly two blocks went out. The stop
    // frame 0x08 must appear at least once.
    manager->setStimulationFile(writeStimFile(dir, 50, 35));
    LogCapture log;
    ASSERT_TRUE(manager->startStimulation());
    ASSERT_TRUE(waitFor([&] { return sim->status() & 8; }));
    ASSERT_TRUE(waitFor([&] { return (sim->status() & 8) == 0; }));
    EXPECT_EQ(sim->realTimeBlocks().size(), 2u);
    EXPECT_TRUE(log.contains("sending stop stimulation"));
    EXPECT_GE(sim->countFrames(0x08, 0x00), 1);
}

// In demo mode every remote command returns false, and no link is opened.
TEST_F(DeviceSimTest, RemoteDemoCommandsRefuse)
{
    ASSERT_TRUE(start(config(), false));
    manager->setDemoMode(true, nullptr);
    unsigned char b[1] = {0};
    EXPECT_FALSE(manager->readRegister(DeviceManager::EEGBank, 0, b, 1));
    EXPECT_FALSE(manager->writeRegisters(DeviceManager::EEGBank, 0, b, 1));
    EXPECT_FALSE(manager->startStimulation());
    EXPECT_FALSE(manager->stopStimulation());
    EXPECT_FALSE(manager->startImpedance());
    EXPECT_FALSE(manager->stopImpedance());
    EXPECT_EQ(qlsim_link_count(), 0);
}

namespace {

// EEG streams while the stimulator runs a plateau of `seconds` device seconds and ends it
// by itself: the stimulation samples keep their own rate (one a millisecond of the
// device's clock), so their stamps, 1 ms apart, span the stimulation as the EEG stamps do.
void stimulationKeepsPaceWithTheEEG(DeviceSimulator &sim, DeviceManager &m, Collector &collector, int seconds,
                                    int waitMs)
{
    DeviceManager *manager = &m;
    const unsigned char info = 0x03;
    ASSERT_TRUE(manager->writeRegisters(DeviceManager::StimulationBank, 4, &info, 1));
    const unsigned char dc[4] = {0x00, 0x40, 0x00, 0xC0};
    ASSERT_TRUE(manager->writeRegisters(DeviceManager::StimulationBank, 95, dc, 4));
    // The plateau duration is stored little-endian in the last two bytes, so 600 s becomes 0x58,
    // 0x02.
    const unsigned char durations[6] = {0, 0, 0, 0, uchar(seconds & 0xFF), uchar(seconds >> 8)};
    ASSERT_TRUE(manager->writeRegisters(DeviceManager::StimulationBank, 9, durations, 6));
    ASSERT_TRUE(manager->startEEG());
    // The EEG is already streaming when the stimulation starts, so the check covers the EEG around
    // the stimulation as well as under it.
    ASSERT_TRUE(waitFor([&] { return collector.eegCount() >= 100; }));
    ASSERT_TRUE(manager->startStimulation());
    ASSERT_TRUE(waitFor([&] { return collector.get(collector.stim).size() >= size_t(seconds) * 1000; }, waitMs))
        << collector.get(collector.stim).size() << " stimulation samples";
    // The device ends the stimulation and no further stimulation sample follows.
    ASSERT_TRUE(waitFor([&] { return (sim.status() & 8) == 0; }, waitMs));
    const size_t eegThen = collector.eegCount();
    ASSERT_TRUE(waitFor([&] { return collector.eegCount() >= eegThen + 50; }));
    const auto stim = collector.get(collector.stim);
    // The count may differ from seconds × 1000 by at most one sample.
    EXPECT_NEAR(double(stim.size()), seconds * 1000.0, 1.0);
    for (size_t i = 1; i < stim.size(); ++i)
        ASSERT_EQ(stim[i].timeStamp - stim[i - 1].timeStamp, 1) << i;
    // The EEG went on without a gap around and under the stimulation.
    const auto eeg = collector.get(collector.eeg);
    for (size_t i = 1; i < eeg.size(); ++i) {
        ASSERT_FALSE(eeg[i].isFiller) << i;
        // EEG stamps must step by exactly 2, with no filler samples, over the whole run.
        ASSERT_EQ(eeg[i].timeStamp - eeg[i - 1].timeStamp, 2) << i;
    }
    EXPECT_TRUE(manager->stopEEG(false));
}

} // namespace

TEST_F(DeviceSimTest, StimulationSamplesKeepTheirRateWhileEEGStreams)
{
    // At firmware 1241 the poll task sends no clock requests, so only the stream timestamps are in
    // play.
    auto c = config("ZV-TESSARIN-3", 8, 1241);
    ASSERT_TRUE(start(c));
    stimulationKeepsPaceWithTheEEG(*sim, *manager, *collector, 2, testutil::WorkTimeoutMs);
}

// A ten-minute session, ten times faster than real time (about a minute): run by hand with
// --gtest_also_run_disabled_tests.
TEST_F(DeviceSimTest, DISABLED_StimulationSamplesKeepTheirRateOverTenMinutes)
{
    auto c = config("ZV-TESSARIN-3", 8, 1241);
    c.speed = 10.0;
    ASSERT_TRUE(start(c));
    // Stimulating for 600 device seconds at speed 10 needs the longer 180 s wait.
    stimulationKeepsPaceWithTheEEG(*sim, *manager, *collector, 600, 180000);
}
