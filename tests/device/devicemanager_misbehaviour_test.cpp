// Device manager against a misbehaving simulated device.
#include "devicesimfixture.h"

using devicesim::DeviceSimulator;

namespace {

enum class Fault {
    DropFrames,
    DropBytes,
    CorruptFrame,
    DamagedIdleFrame,
    Stall,
    Silence,
    Disconnect,
    NeverAcknowledge,
    StampRestart
};

struct FaultCase
{
    const char *name;
    Fault fault;
};

} // namespace

class MisbehaviourTest : public DeviceSimTest, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(MisbehaviourTest, LinkCopesAsItShould)
{
    // Firmware 1241: no clock requests, so the poll task only reads.
    auto c = config("ZV-KELORA8", 8, 1241);
    c.speed = 2.0;
    ASSERT_TRUE(start(c));
    LogCapture log;
    const int samples = 600;
    sim->setSampleLimit(samples);
    switch (GetParam().fault) {
    case Fault::DropFrames: {
        sim->dropFrames(5, 100);
        ASSERT_TRUE(manager->startEEG());
        ASSERT_TRUE(waitFor([&] { return collector->eegCount() >= size_t(samples); }));
        const auto eeg = collector->get(collector->eeg);
        ASSERT_EQ(eeg.size(), size_t(samples));
        for (int i = 0; i < samples; ++i) {
            const bool filler = i >= 100 && i < 105;
            ASSERT_EQ(eeg[size_t(i)].isFiller, filler) << i;
            const uint64_t source = filler ? 99 : uint64_t(i);
            ASSERT_EQ(eeg[size_t(i)].data[2], nanovolts(DeviceSimulator::waveform(2, source))) << i;
            if (i > 0)
                ASSERT_EQ(eeg[size_t(i)].timeStamp - eeg[size_t(i) - 1].timeStamp, 2) << i;
        }
        break;
    }
    case Fault::DropBytes:
    case Fault::CorruptFrame: {
        if (GetParam().fault == Fault::DropBytes)
            sim->dropBytes(7, 50);
        else
            sim->corruptFrames(1, 50);
        ASSERT_TRUE(manager->startEEG());
        ASSERT_TRUE(waitFor([&] { return collector->eegCount() >= size_t(samples); }));
        const auto eeg = collector->get(collector->eeg);
        ASSERT_EQ(eeg.size(), size_t(samples));
        EXPECT_TRUE(log.contains("Frame with errors"));
        for (int i = 0; i < samples; ++i) {
            ASSERT_EQ(eeg[size_t(i)].isFiller, i == 50) << i;
            if (i != 50)
                ASSERT_EQ(eeg[size_t(i)].data[5], nanovolts(DeviceSimulator::waveform(5, uint64_t(i)))) << i;
        }
        break;
    }
    case Fault::DamagedIdleFrame: {
        // An idle status frame that lost its length byte on the link arrives in the middle
        // of the stream: it alone is lost, every sample still arrives and the link stays.
        sim->injectBytes({0x53, 0x4F, 0x46, 0x00, 0x00, 0x45, 0x4F, 0x46, 0x0A}, 100);
        ASSERT_TRUE(manager->startEEG());
        ASSERT_TRUE(waitFor([&] { return collector->eegCount() >= size_t(samples); }));
        const auto eeg = collector->get(collector->eeg);
        ASSERT_EQ(eeg.size(), size_t(samples));
        EXPECT_EQ(log.count("Frame with errors: byte"), 1);
        for (int i = 0; i < samples; ++i) {
            ASSERT_FALSE(eeg[size_t(i)].isFiller) << i;
            ASSERT_EQ(eeg[size_t(i)].data[3], nanovolts(DeviceSimulator::waveform(3, uint64_t(i)))) << i;
        }
        EXPECT_FALSE(DeviceManagerTestAccess::protocol(*manager).isTwoByteLength());
        EXPECT_TRUE(manager->isOpen());
        // Commands are still acknowledged.
        EXPECT_TRUE(manager->stopEEG(false));
        break;
    }
    case Fault::Stall: {
        sim->stall(2 * 700.0);
        ASSERT_TRUE(waitFor([&] { return collector->get(collector->stopBlinks) == 1; }));
        // The log starts at the 12th empty pass, the blinking at the 21st.
        const QStringList counted = log.lines().filter("DeviceManager::_poll noDataCounter");
        ASSERT_GE(counted.size(), 10);
        EXPECT_TRUE(counted.first().endsWith(" 11"));
        EXPECT_EQ(collector->get(collector->startBlinks), 1);
        EXPECT_TRUE(log.contains("----------------------->Here"));
        EXPECT_TRUE(manager->isOpen());
        break;
    }
    case Fault::Silence:
    case Fault::Disconnect: {
        if (GetParam().fault == Fault::Silence) {
            sim->setSilent(true);
            qlsim_flush();
            manager->setTimeout(0); // the 251 empty passes without waiting
        } else {
            sim->disconnect();
            manager->setTimeout(0); // a dropped link reads empty: 251 passes without waiting
        }
        ASSERT_TRUE(waitFor([&] { return !manager->isOpen(); }));
        QThread::msleep(30);
        const auto statuses = collector->get(collector->statuses);
        ASSERT_EQ(std::count(statuses.begin(), statuses.end(), 255), 1);
        EXPECT_EQ(collector->get(collector->addresses).back(), QStringLiteral("0:1a:7d:da:71:13"));
        EXPECT_EQ(manager->getDeviceStatus(), 255);
        EXPECT_TRUE(log.contains("Close device. DeviceManager::_poll noDataCounter"));
        EXPECT_EQ(qlsim_link_count(), 0);
        if (GetParam().fault == Fault::Silence)
            EXPECT_TRUE(log.contains("Close device. DeviceManager::_poll noDataCounter 251"));
        break;
    }
    case Fault::NeverAcknowledge: {
        sim->setNeverAcknowledge(true);
        manager->setTimeout(0);
        EXPECT_FALSE(manager->startEEG());
        EXPECT_TRUE(log.contains("retries 501"));
        EXPECT_EQ(log.count("DeviceManager::_sendRequest noDataCounter") <= 490, true);
        break;
    }
    case Fault::StampRestart: {
        sim->restartStamps(200);
        ASSERT_TRUE(manager->startEEG());
        ASSERT_TRUE(waitFor([&] { return collector->eegCount() >= size_t(samples - 2); }));
        QThread::msleep(60);
        const auto eeg = collector->get(collector->eeg);
        // The first two frames of the new count are refused; the third becomes the reference.
        ASSERT_EQ(eeg.size(), size_t(samples - 2));
        // Logged for each of the three; the third is taken.
        EXPECT_EQ(log.count("ERROR IN SOF --> diff is"), 3);
        EXPECT_TRUE(log.contains("device stamps restarted"));
        EXPECT_EQ(eeg[200].data[1], nanovolts(DeviceSimulator::waveform(1, 202)));
        EXPECT_EQ(eeg.back().data[1], nanovolts(DeviceSimulator::waveform(1, samples - 1)));
        EXPECT_TRUE(manager->isOpen());
        // Commands still work: their acknowledges are not lost.
        EXPECT_TRUE(manager->stopEEG(false));
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, MisbehaviourTest,
                         ::testing::Values(FaultCase {"DroppedFrames", Fault::DropFrames},
                                           FaultCase {"DroppedBytes", Fault::DropBytes},
                                           FaultCase {"CorruptFrame", Fault::CorruptFrame},
                                           FaultCase {"DamagedIdleFrame", Fault::DamagedIdleFrame},
                                           FaultCase {"Stall", Fault::Stall},
                                           FaultCase {"Silence", Fault::Silence},
                                           FaultCase {"Disconnect", Fault::Disconnect},
                                           FaultCase {"NeverAcknowledge", Fault::NeverAcknowledge},
                                           FaultCase {"StampRestart", Fault::StampRestart}),
                         [](const ::testing::TestParamInfo<FaultCase> &info) { return std::string(info.param.name); });

TEST_F(DeviceSimTest, LostFramesReachThePacketStatistics)
{
    auto c = config("ZV-KELORA8", 8, 1241);
    c.speed = 10.0; // 15000 samples in 3 s, slow enough for sanitizer builds
    ASSERT_TRUE(start(c));
    LogCapture log;
    log.setKeep(false);
    sim->dropFrames(30, 100);
    sim->setSampleLimit(15100);
    ASSERT_TRUE(manager->startEEG());
    ASSERT_TRUE(waitFor([&] { return !collector->get(collector->reports).empty(); }));
    const auto report = collector->get(collector->reports)[0];
    EXPECT_NEAR(report.first, 30.0f * 100.0f / 15000.0f, 1e-4);
    EXPECT_EQ(report.second, 0.0f);
    ASSERT_TRUE(waitFor([&] { return collector->eegCount() >= 15100; }));
    const auto eeg = collector->get(collector->eeg);
    EXPECT_EQ(std::count_if(eeg.begin(), eeg.end(), [](const ChannelData &s) { return s.isFiller; }), 30);
}

TEST_F(DeviceSimTest, StampArithmeticAndBatteryLevel)
{
    ASSERT_TRUE(start(config(), false));
    DeviceManager &m = *manager;
    DeviceManagerTestAccess::setFirmware(m, 1300);
    EXPECT_EQ(DeviceManagerTestAccess::stampStep(m, 10, 14), 2);
    EXPECT_EQ(DeviceManagerTestAccess::stampStep(m, 10, 12), 1);
    DeviceManagerTestAccess::setFirmware(m, 1244);
    EXPECT_EQ(DeviceManagerTestAccess::stampStep(m, 10, 12), 2);
    EXPECT_EQ(DeviceManagerTestAccess::stampStep(m, 10, 10), 0);
    DeviceManagerTestAccess::setFirmware(m, 1245);
    EXPECT_EQ(DeviceManagerTestAccess::stampStep(m, 10, 12), 1);
    EXPECT_EQ(DeviceManagerTestAccess::stampStep(m, 10, 14), 2);
    DeviceManagerTestAccess::setFirmware(m, 700);
    EXPECT_EQ(DeviceManagerTestAccess::stampStep(m, 250, 3), 9);
    DeviceManagerTestAccess::setSamplesPerBeacon(m, 2);
    DeviceManagerTestAccess::setFirmware(m, 1000);
    EXPECT_EQ(DeviceManagerTestAccess::stampStep(m, 10, 12), 1);

    EXPECT_EQ(DeviceManagerTestAccess::batteryLevel(0x80D0), 95);
    EXPECT_EQ(DeviceManagerTestAccess::batteryLevel(0x0098), 0);
    EXPECT_EQ(DeviceManagerTestAccess::batteryLevel(0x20D2), 100); // 0xD220 >> 4 = 3362: 4202 mV
    EXPECT_EQ(DeviceManagerTestAccess::batteryLevel(0x0000), 0);
}

class DeviceManagerDecoding : public DeviceSimTest
{
};

// The edge codes travel as wire bytes over the link and through the manager's own
// receive path; the nanovolts it emits are compared with hand-worked values (the
// tests' conversion helper must give the same).
TEST_F(DeviceManagerDecoding, NanovoltConversionEdges)
{
    EXPECT_EQ(nanovolts(-8388608), -400000047);
    EXPECT_EQ(nanovolts(8388607), 399999999);
    EXPECT_EQ(nanovolts(1), 47);
    EXPECT_EQ(nanovolts(256), 12207);

    struct Edge
    {
        uint32_t code; // 24-bit two's complement as it travels
        qint32 nanovolts;
    };
    const Edge edges[] = {
        {0x7FFFFF, 399999999}, {0x800000, -400000047}, {0x000001, 47},  {0x000100, 12207},
        {0xFFFFFF, -47},       {0x000000, 0},          {0xFFFF00, -12207}, {0x800001, -399999999},
    };

    ASSERT_TRUE(start(config("ZV-KELORA8", 8, 1300)));
    // Only the test's frame reaches the manager from here on.
    sim->setSilent(true);
    qlsim_flush();
    DeviceManagerTestAccess::stopPolling(*manager);
    while (DeviceManagerTestAccess::receive(*manager, 4096) > 0) {
    }
    collector->clear();
    DeviceManagerTestAccess::expectFirstEEGFrame(*manager);

    devicesim::DeviceFrame frame;
    frame.status = uint8_t(sim->status() << 3);
    frame.hasEEGData = true;
    frame.eegMask = 0xFF;
    frame.eegStamp = 1000;
    std::array<uint32_t, 32> codes {};
    for (size_t c = 0; c < std::size(edges); ++c)
        codes[c] = edges[c].code;
    frame.eegSamples.push_back(codes);
    devicesim::DeviceFrameEncoder::Settings settings;
    settings.firmwareVersion = 1300;
    const std::vector<uint8_t> bytes = devicesim::DeviceFrameEncoder(settings).encode(frame);
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(qlsim_peer_send(sim->config().address.data(), bytes.data(), unsigned(bytes.size())), 1);

    ASSERT_TRUE(waitFor([&] {
        DeviceManagerTestAccess::receive(*manager, 4096);
        return collector->eegCount() >= 1;
    }));
    const auto eeg = collector->get(collector->eeg);
    ASSERT_EQ(eeg.size(), size_t(1));
    EXPECT_FALSE(eeg[0].isFiller);
    for (size_t c = 0; c < std::size(edges); ++c)
        EXPECT_EQ(eeg[0].data[c], edges[c].nanovolts) << "code 0x" << std::hex << edges[c].code;
}

// The last frames of a stream reach the host inside a damaged frame whose register block
// runs over them: the manager reads every frame the damaged one swallowed as soon as the
// damage shows, with no further byte from the device to push them through.
TEST_F(DeviceSimTest, FramesSwallowedByADamagedFrameAreReadWithoutFurtherBytes)
{
    auto c = config("ZV-KELORA8", 8, 1241);
    c.idleIntervalMs = 1e9; // no status frames: nothing follows the end of the stream
    ASSERT_TRUE(start(c));
    LogCapture log;
    const int samples = 40;
    const int swallowed = 3;
    // "SOF", length, status, content, channel word, 8 values of 3 bytes, 4-byte stamp, "EOF\n".
    const int frameBytes = 3 + 1 + 1 + 1 + 4 + 8 * 3 + 4 + 4;
    // Announces an EEG register block of 127 bytes, and a length that the last byte of the
    // last swallowed frame overruns: the frame fails exactly there.
    const int headerBytes = 8;
    const uint8_t length = uint8_t(headerBytes + swallowed * frameBytes - 1);
    sim->injectBytes({'S', 'O', 'F', length, 0x00, 0x01, 0x00, 127}, samples - swallowed);
    sim->setSampleLimit(samples);
    ASSERT_TRUE(manager->startEEG());
    ASSERT_TRUE(waitFor([&] { return sim->samplesSent() >= uint64_t(samples); }));
    qlsim_flush();
    // Whatever the poll task left unread is read here; the device sends nothing more.
    DeviceManagerTestAccess::stopPolling(*manager);
    while (DeviceManagerTestAccess::receive(*manager, DeviceManager::ChunkSize) > 0) {
    }
    EXPECT_EQ(log.count("Frame with errors: more bytes than the length field announced"), 1);
    const auto eeg = collector->get(collector->eeg);
    ASSERT_EQ(eeg.size(), size_t(samples));
    for (int i = 0; i < samples; ++i) {
        ASSERT_FALSE(eeg[size_t(i)].isFiller) << i;
        ASSERT_EQ(eeg[size_t(i)].data[4], nanovolts(DeviceSimulator::waveform(4, uint64_t(i)))) << i;
    }
    EXPECT_TRUE(manager->isOpen());
}
