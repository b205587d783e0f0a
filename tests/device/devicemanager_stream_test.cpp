// Device manager against the simulated device: EEG streaming and its decoding.
#include "devicesimfixture.h"

#include "timebase.h"

using devicesim::DeviceSimulator;

namespace {

// One streaming mode to run: the device's channel count, whether it samples 1000 times a second
// instead of 500, its firmware, the three EEG mode values the test sets, and how many samples the
// simulator sends before it stops. The name becomes the test's suffix.
struct StreamCase
{
    const char *name;
    int channels;
    bool is1000;
    int firmware;
    int multiSample;
    int samplesPerBeacon;
    int compression;
    int samples;
};

} // namespace

class StreamingTest : public DeviceSimTest, public ::testing::WithParamInterface<StreamCase>
{
};

// Sets the mode on the manager and confirms that it reached the device. It then streams an exact
// number of samples and checks each one: its mask, every channel value against the simulator's
// waveform, and a fixed stamp step.
TEST_P(StreamingTest, ExactSamplesValuesAndStamps)
{
    const StreamCase p = GetParam();
    auto c = config(p.channels == 32 ? "ZV-KELORA32" : "ZV-KELORA8", p.channels, p.firmware);
    c.is1000SPS = p.is1000;
    // Runs the simulator faster, so that the frames come sooner.
    c.speed = 4.0;
    ASSERT_TRUE(start(c));
    LogCapture log;
    // The setters run only when the value differs from the manager's defaults: multi-sample 0, one
    // sample per beacon, compression 0.
    if (p.multiSample)
        ASSERT_TRUE(manager->setMultisampleMode(1));
    if (p.samplesPerBeacon != 1)
        ASSERT_TRUE(manager->setSamplesPerBeacon(p.samplesPerBeacon));
    if (p.compression)
        ASSERT_TRUE(manager->setCompression(p.compression));
    // Registers 80, 81 and 82 on the simulated device hold multi-sample, samples per beacon and
    // compression. Checking them also in the default cases shows that the device and the decoder
    // agree.
    EXPECT_EQ(sim->eegRegister(80), p.multiSample);
    EXPECT_EQ(sim->eegRegister(81), p.samplesPerBeacon);
    EXPECT_EQ(sim->eegRegister(82), p.compression);
    // The limit makes the count exact: with it, any extra or missing sample fails the size check
    // below.
    sim->setSampleLimit(uint64_t(p.samples));
    ASSERT_TRUE(manager->startEEG());
    ASSERT_TRUE(waitFor([&] { return collector->eegCount() >= size_t(p.samples); }));
    // Nothing beyond the limit arrives.
    QThread::msleep(60);
    const auto eeg = collector->get(collector->eeg);
    ASSERT_EQ(eeg.size(), size_t(p.samples));
    // For 32 channels the mask is written out, because a shift by 32 is undefined. For 8 channels
    // it is (1 << 8) - 1 = 0xFF.
    const quint32 mask = p.channels == 32 ? 0xFFFFFFFFu : (1u << p.channels) - 1u;
    // The stamp step in milliseconds: 1 at 1000 samples a second and 2 at 500.
    const qint64 period = p.is1000 ? 1 : 2;
    for (int i = 0; i < p.samples; ++i) {
        const ChannelData &s = eeg[size_t(i)];
        ASSERT_EQ(s.mask, mask) << i;
        ASSERT_FALSE(s.isFiller) << i;
        // An exact match on every channel shows that the compressed deltas, when the mode uses
        // them, were summed back to the device's 24-bit codes.
        for (int ch = 0; ch < p.channels; ++ch)
            ASSERT_EQ(s.data[ch], nanovolts(DeviceSimulator::waveform(ch, uint64_t(i)))) << "sample " << i << " ch " << ch;
        for (int ch = 0; ch < 32; ++ch)
            ASSERT_FALSE(s.isOverflow[ch]);
        // In the firmware 700 case only an 8-bit stamp is decoded, so 700 samples wrap it twice.
        // The step must still stay even across each wrap.
        if (i > 0)
            ASSERT_EQ(s.timeStamp - eeg[size_t(i) - 1].timeStamp, period) << i;
    }
    EXPECT_FALSE(log.contains("ERROR IN SOF"));
    EXPECT_FALSE(log.contains("Frame with errors"));
    EXPECT_TRUE(manager->stopEEG(true));
}

// Each case reads in field order. For example, "k8_500_spb2_c1" is 8 channels at 500 samples a
// second on firmware 1300, with multi-sample on, 2 samples per beacon, compression 1 and 600
// samples.
INSTANTIATE_TEST_SUITE_P(
    Modes, StreamingTest,
    ::testing::Values(StreamCase {"k8_500", 8, false, 1300, 0, 1, 0, 600},
                      StreamCase {"k32_500", 32, false, 1300, 0, 1, 0, 600},
                      StreamCase {"k8_1000_multi", 8, true, 1300, 1, 1, 0, 1000},
                      StreamCase {"k32_1000_c1", 32, true, 1300, 1, 1, 1, 1000},
                      StreamCase {"k32_1000_c2", 32, true, 1300, 1, 1, 2, 1000},
                      StreamCase {"k8_500_spb2_c1", 8, false, 1300, 1, 2, 1, 600},
                      StreamCase {"k8_500_spb2_c2_fw1000", 8, false, 1000, 1, 2, 2, 600},
                      StreamCase {"k8_500_fw700_wrap", 8, false, 700, 0, 1, 0, 700},
                      // Frames of 4 x 32 channels need two-byte lengths.
                      StreamCase {"k32_500_spb4_twoByteLength", 32, false, 1300, 1, 4, 0, 600}),
    [](const ::testing::TestParamInfo<StreamCase> &info) { return std::string(info.param.name); });

// The device clock runs 7300 ms ahead. After the idle clock synchronisation, sample i must be
// stamped at the host time the stream started plus 2 ms per sample.
TEST_F(DeviceSimTest, SampleTimesFollowTheHostClockWithADeviceClockOffset)
{
    auto c = config("ZV-KELORA8", 8, 1300);
    c.deviceClockOffsetMs = 7300.0; // the device clock runs seconds ahead
    // The simulator's host clock is the local clock in milliseconds, the same clock the expected
    // stamps are converted from.
    c.hostClockMs = [] { return getLocalClock() * 1000.0; };
    ASSERT_TRUE(start(c));
    // Idle: the poll task synchronises the clocks.
    QThread::msleep(300);
    sim->setSampleLimit(200);
    ASSERT_TRUE(manager->startEEG());
    ASSERT_TRUE(waitFor([&] { return collector->eegCount() >= 200; }));
    const auto eeg = collector->get(collector->eeg);
    const double startHost = sim->streamStartHostMs();
    for (int i = 0; i < 200; i += 20) {
        // For example, i = 100 expects the host start time plus 200 ms, turned back into seconds
        // for the conversion.
        const qint64 expected = localClockToTimeStamp((startHost + 2.0 * i) / 1000.0);
        // A reply is read at the end of a read's wait (10 ms here), which makes the
        // clock offset late by about half of it.
        EXPECT_NEAR(double(eeg[size_t(i)].timeStamp), double(expected), 8.0) << i;
    }
}

TEST_F(DeviceSimTest, ModeSettersChangeWhatTheDeviceSendsAndDecodingFollows)
{
    ASSERT_TRUE(start(config("ZV-KELORA8", 8, 1300)));
    sim->setSampleLimit(100);
    ASSERT_TRUE(manager->startEEG());
    ASSERT_TRUE(waitFor([&] { return collector->eegCount() >= 100; }));
    ASSERT_TRUE(manager->stopEEG(false));
    // The count is taken before the setters, so their acknowledge frames also fall within the
    // bound below.
    const uint64_t framesBefore = sim->framesSent();
    // Four samples a frame, deltas of 16 bits.
    ASSERT_TRUE(manager->setMultisampleMode(1));
    ASSERT_TRUE(manager->setSamplesPerBeacon(4));
    ASSERT_TRUE(manager->setCompression(1));
    EXPECT_EQ(manager->getMultisampleMode(), 1);
    EXPECT_EQ(manager->getCompression(), 1);
    EXPECT_EQ(manager->getSamplesPerBeacon(), 4);
    // The check starts again from waveform index 0, so it relies on the simulator counting samples
    // anew with each stream.
    collector->clear();
    sim->setSampleLimit(400);
    ASSERT_TRUE(manager->startEEG());
    ASSERT_TRUE(waitFor([&] { return collector->eegCount() >= 400; }));
    const auto eeg = collector->get(collector->eeg);
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(eeg[size_t(i)].data[3], nanovolts(DeviceSimulator::waveform(3, uint64_t(i)))) << i;
    // 400 samples at four a frame make 100 EEG frames, where one sample a frame would have taken
    // 400.
    EXPECT_LT(sim->framesSent() - framesBefore, 200u); // 100 EEG frames and a few others
}

// The device never acknowledges, so every setter fails. Each getter must then report the previous
// host-side value: 0, 0 and 1.
TEST_F(DeviceSimTest, ModeSettersUndoTheHostSideWhenTheWriteFails)
{
    ASSERT_TRUE(start(config()));
    sim->setNeverAcknowledge(true);
    manager->setTimeout(0);
    EXPECT_FALSE(manager->setCompression(2));
    EXPECT_EQ(manager->getCompression(), 0);
    EXPECT_FALSE(manager->setMultisampleMode(1));
    EXPECT_EQ(manager->getMultisampleMode(), 0);
    EXPECT_FALSE(manager->setSamplesPerBeacon(3));
    EXPECT_EQ(manager->getSamplesPerBeacon(), 1);
}
