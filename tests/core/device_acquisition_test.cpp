// The controller's device control against the simulated amplifier over the bridge's
// simulated stack, driven through the slots the device panels of the full program use.
#include "coreharness.h"
#include "devicetestsupport.h"
#include "simulateddevice.h"

#include "acquisitionrules.h"

#include "../gui/guitestprobe.h"
#include "testutil.h"

#include <QHostAddress>
#include "signalspy.h"
#include <QTcpSocket>

#include <gtest/gtest.h>

using devicesim::DeviceSimulator;

namespace {

// The server says it listens through a queued relay: a spy made right after the
// controller's construction sees it.
bool waitUntilListening(SignalSpy &info)
{
    // Checking the count first matters: the spy has already recorded a relay delivered before this
    // call, and wait() only returns true for an emission that comes after it starts, so it would
    // otherwise time out.
    return info.count() > 0 || info.wait(testutil::WorkTimeoutMs);
}

} // namespace

TEST(DeviceAcquisition, Kelora8At1256SelectsOpensConfiguresStreamsAndStops)
{
    CoreHarness h;
    Manager &m = *h.manager;
    // Made straight after the controller and before any event loop runs, so the queued listening
    // report is still counted.
    SignalSpy info(&m, &Manager::serverInfoAvailable);
    ASSERT_TRUE(waitUntilListening(info));
    SimulatedDevice dev;
    // Both spies exist before bring-up, so they count the announcements made while the device is
    // selected and opened.
    SignalSpy on(&m, &Manager::DeviceIsON);
    SignalSpy hasDefault(&m, &Manager::applicationHasDefaultDevice);
    const SimulatedDevice::Config c = SimulatedDevice::config("ZV-KELORA8", 1256, 8);
    // An entry is the device name followed by its colon-separated address in parentheses, and
    // selection goes by this text.
    ASSERT_EQ(SimulatedDevice::entry(c), QStringLiteral("ZV-KELORA8 (00:07:80:4B:2A:0F)"));
    ASSERT_TRUE(dev.bringUp(m, c));

    QSettings &s = m.settings();
    // The stored type comes from the device name: "ZV-KELORA8" gives "Kelora8", just as
    // "ZV-KELORA20" gives "Kelora20" in the device list test.
    EXPECT_EQ(s.value("DeviceType").toString(), QStringLiteral("Kelora8"));
    EXPECT_EQ(s.value("defaultDevice").toString(), QStringLiteral("ZV-KELORA8 (00:07:80:4B:2A:0F)"));
    ASSERT_GE(on.count(), 1);
    EXPECT_TRUE(on.last().at(0).toBool());
    // One bring-up gives exactly one default-device announcement.
    EXPECT_EQ(hasDefault.count(), 1);
    EXPECT_TRUE(m.isReceiverPresent());

    // What the opening and the firmware report wrote.
    DeviceSimulator &sim = *dev.sim;
    // These are the register values the simulator recorded from the host's writes; the firmware
    // table test below checks registers 1, 67, 68, 80, 81, 82 and stimulation register 115 across
    // firmware and rate.
    EXPECT_EQ(sim.eegRegister(1), 0x86);
    EXPECT_EQ(sim.eegRegister(2), 0x10);
    EXPECT_EQ(sim.eegRegister(3), 0xCC);
    EXPECT_EQ(sim.eegRegister(64), 0x00);
    EXPECT_EQ(sim.eegRegister(65), 0xFF);
    EXPECT_EQ(sim.eegRegister(66), 0xFF);
    EXPECT_EQ(sim.eegRegister(67), 0xFF);
    // Register 68 holds the channel count, 8 here, as it does in every row of the firmware table.
    EXPECT_EQ(sim.eegRegister(68), 8);
    EXPECT_EQ(sim.eegRegister(80), 0);
    EXPECT_EQ(sim.eegRegister(81), 1);
    EXPECT_EQ(sim.stimRegister(115), 0x01);

    // The stream reaches the window's plots (through the display filter) and a loopback
    // streaming client.
    QTcpSocket client;
    // streamingPort() returns 0 if the server never reported listening, so the connection then
    // fails and the next assertion stops the test.
    client.connectToHost(QHostAddress::LocalHost, quint16(h.streamingPort()));
    ASSERT_TRUE(client.waitForConnected(testutil::WorkTimeoutMs));
    // Waiting until the server lists the client makes sure it is registered before the first
    // samples flow.
    ASSERT_TRUE(SimulatedDevice::waitFor([&] { return !m.tcpServer().getClientList().isEmpty(); }));
    // The spies and the sample log are attached before the stream starts, so the first samples are
    // among those counted and compared.
    SignalSpy shown(&m.visFirFilter(), &FirFilter::newProcessedData);
    SignalSpy histogram(&m, &Manager::newHistogramData);
    SampleLog log(m.device());
    ASSERT_TRUE(dev.startStreaming(m));
    // Starting the stream also starts the once-a-second link statistics checked below.
    EXPECT_TRUE(m.isCheckingEEGDataRate());
    // 200 filtered blocks for the plots and some bytes at the loopback client show that both paths
    // carry data.
    ASSERT_TRUE(SimulatedDevice::waitFor([&] { return shown.count() >= 200 && client.bytesAvailable() > 0; }));
    // The window's plot buffers fill and move.
    GUITestProbe probe(*h.gui);
    ASSERT_NE(probe.eegPlotData(), nullptr);
    EXPECT_GT(probe.eegPlotData()->filled(), 0);
    const QVector<double> &plotted = probe.eegPlotData()->displayBuffer(0);
    // A buffer that only repeats its first value counts as flat; any point that differs from it
    // proves movement.
    bool moving = false;
    for (int i = 1; i < plotted.size() && !moving; ++i)
        moving = plotted[i] != plotted[0];
    EXPECT_TRUE(moving) << "channel 1 shows a flat line";
    const std::vector<ChannelData> samples = log.samples();
    ASSERT_GE(samples.size(), 200u);
    // Sample i of channel ch must equal the simulator's waveform for that index, converted by
    // deviceNanovolts, so none of the first 200 samples is lost, duplicated or reordered.
    for (size_t i = 0; i < 200; ++i)
        for (int ch = 0; ch < 8; ++ch)
            ASSERT_EQ(samples[i].data[ch], deviceNanovolts(DeviceSimulator::waveform(ch, i))) << i << " ch " << ch;

    // Link statistics about once a second while the stream runs.
    h.clock.advance(999);
    EXPECT_EQ(histogram.count(), 0);
    h.clock.advance(1);
    ASSERT_EQ(histogram.count(), 1);
    EXPECT_GT(histogram.last().at(3).toInt(), 0); // samples counted since the stream began
    h.clock.advance(1000);
    EXPECT_EQ(histogram.count(), 2);

    m.stopStreaming();
    // Stopping stores the rate estimate under the address written as lowercase hex without
    // separators: 00:07:80:4B:2A:0F gives 0007804b2a0f.
    EXPECT_TRUE(s.contains(QStringLiteral("0007804b2a0f/sampleRateEstimation")));
    // The device reports EEG off, which ends the statistics at the next tick.
    ASSERT_TRUE(SimulatedDevice::waitFor([&] { return !m.device().isStreamingEEG(); }));
    EXPECT_FALSE(m.isCheckingEEGDataRate());
    const int before = histogram.count();
    // Five seconds would give five ticks if the chain still ran; the unchanged count shows that it
    // ended.
    h.clock.advance(5000);
    EXPECT_EQ(histogram.count(), before);
}

TEST(DeviceAcquisition, LinkStatisticsResetKeepsSizes)
{
    CoreHarness h;
    Manager &m = *h.manager;
    DeviceManager &d = m.device();
    d.data = QVector<int>(5, 7);
    d.data2 = QVector<int>(3, 2);
    d.data3 = QVector<int>(4, 9);
    d.maxPacketsInPacket = 12;
    d.minPacketsInPacket = 3;
    d.totalPacketsInPacket = 40;
    d.countPacketsInPacket = 8;
    d.countPacketLost = 2;
    d.bytesReceived = 777;
    // The reset zeroes every counter and the contents of each vector, but keeps each vector at its
    // size of 5, 3 and 4 elements.
    m.onResetDebugInfo();
    EXPECT_EQ(d.data, QVector<int>(5, 0));
    EXPECT_EQ(d.data2, QVector<int>(3, 0));
    EXPECT_EQ(d.data3, QVector<int>(4, 0));
    EXPECT_EQ(d.maxPacketsInPacket, 0);
    // The minimum restarts at 1000 rather than at 0 like the other counters.
    EXPECT_EQ(d.minPacketsInPacket, 1000);
    EXPECT_EQ(d.totalPacketsInPacket, 0);
    EXPECT_EQ(d.countPacketsInPacket, 0);
    EXPECT_EQ(d.countPacketLost, 0);
    // bytesReceived is read with load(), so it is an atomic counter.
    EXPECT_EQ(d.bytesReceived.load(), 0);

    // A check right after the start of the statistics reports a rate of 0 and empties
    // the per-second vectors, keeping the histograms.
    SignalSpy histogram(&m, &Manager::newHistogramData);
    // With no device open, the controller accepts a status carrying the all-zero address as its
    // own device's.
    m.onDeviceStatus(4, QStringLiteral("0:0:0:0:0:0")); // EEG on, no device open: all-zero address
    ASSERT_TRUE(m.isCheckingEEGDataRate());
    // This vector is filled so the test can see the check empty it, while data keeps its five
    // entries.
    d.data3 = QVector<int>(4, 1);
    m.checkEEGDataRate();
    ASSERT_EQ(histogram.count(), 1);
    // The fifth value of the histogram signal is the rate, which is 0 right after the start.
    EXPECT_EQ(histogram.last().at(4).toFloat(), 0.0f);
    EXPECT_TRUE(d.data3.isEmpty());
    EXPECT_EQ(d.data.size(), 5);
    // The chain started by EEG-ON and the one re-armed by the check are one chain.
    h.clock.advance(1000);
    EXPECT_EQ(histogram.count(), 2);
    h.clock.advance(1000);
    EXPECT_EQ(histogram.count(), 3);
    // Status 0 drops the EEG bit, so the chain stops at its next tick and three further seconds
    // add nothing.
    m.onDeviceStatus(0, QStringLiteral("0:0:0:0:0:0"));
    h.clock.advance(3000);
    EXPECT_EQ(histogram.count(), 3);
}

TEST(DeviceAcquisition, FirmwareConfigurationTableAndDecoding)
{
    // Each row holds one firmware: the 1000-sample flag passed to the simulator, the expected
    // registers, and the value expected in register 67.
    struct Case {
        const char *name;
        int firmware;
        int channels;
        bool is1000;
        int r1, r80, r81, r82, r115, mask;
    };
    const Case cases[] = {
        {"ZV-KELORA32", 1213, 32, false, 0x86, 1, 3, 1, 1, 0x00},
        {"ZV-KELORA32", 1239, 32, false, 0x86, 1, 6, 1, 1, 0x00},
        {"ZV-KELORA8", 1256, 8, true, 0x85, 1, 2, 0, 0, 0xFF},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.name) + " " + std::to_string(k.firmware));
        // A fresh harness per row gives each firmware its own store and device, so nothing one row
        // stores is seen by the next.
        CoreHarness h;
        Manager &m = *h.manager;
        SimulatedDevice dev;
        ASSERT_TRUE(dev.bringUp(m, SimulatedDevice::config(k.name, k.firmware, k.channels, k.is1000)));
        // The channel count follows the device name.
        EXPECT_EQ(m.numberOfChannels(), k.channels);
        DeviceSimulator &sim = *dev.sim;
        EXPECT_EQ(sim.eegRegister(1), k.r1);
        EXPECT_EQ(sim.eegRegister(80), k.r80);
        EXPECT_EQ(sim.eegRegister(81), k.r81);
        EXPECT_EQ(sim.eegRegister(82), k.r82);
        EXPECT_EQ(sim.stimRegister(115), k.r115);
        EXPECT_EQ(sim.eegRegister(64), 0x00);
        EXPECT_EQ(sim.eegRegister(67), k.mask);
        EXPECT_EQ(sim.eegRegister(68), k.channels);
        // The controller's own multisample mode and compression must match what it wrote into
        // registers 80 and 82.
        EXPECT_EQ(m.device().getMultisampleMode(), k.r80);
        EXPECT_EQ(m.device().getCompression(), k.r82);
        // The noise filter works at the rate the device delivers.
        EXPECT_EQ(m.powerLineCleaner().sampleRate(), k.is1000 ? 1000 : 500);

        SampleLog log(m.device());
        ASSERT_TRUE(dev.startStreaming(m));
        ASSERT_TRUE(SimulatedDevice::waitFor([&] { return log.size() >= 60; }));
        m.stopStreaming();
        const std::vector<ChannelData> samples = log.samples();
        // The first 60 samples of every channel in use are compared with the simulator's waveform,
        // as in the streaming test.
        for (size_t i = 0; i < 60; ++i)
            for (int ch = 0; ch < k.channels; ++ch)
                ASSERT_EQ(samples[i].data[ch], deviceNanovolts(DeviceSimulator::waveform(ch, i))) << i << " ch " << ch;
    }
}

TEST(DeviceAcquisition, UnsupportedFirmwareClosesWithTheSupportContact)
{
    // The contact is written into the store before the controller exists, so the refusal message
    // uses it instead of the default contact.
    CoreHarness h([](QSettings &s) { s.setValue(QStringLiteral("supportContact"), QStringLiteral("the lab desk")); });
    Manager &m = *h.manager;
    SimulatedDevice dev;
    // Firmware 484 is below the supported range: the no-device test shows 484 refused and 485
    // accepted.
    const SimulatedDevice::Config c = SimulatedDevice::config("ZV-KELORA8", 484, 8);
    ASSERT_TRUE(dev.attach(c));
    m.device().setTimeout(10000);
    SignalSpy messages(&m, &Manager::newMessage);
    SignalSpy reported(&m, &Manager::reportFirmwareVersion);
    m.onNewBluetoothDeviceSelected(SimulatedDevice::entry(c));
    // The refusal arrives after the selection call returns, so the message is awaited.
    ASSERT_TRUE(SimulatedDevice::waitFor([&] { return messages.count() > 0; }));
    EXPECT_EQ(messages.last().at(0).toInt(), 5);
    EXPECT_EQ(messages.last().at(1).toString(),
              QStringLiteral("This firmware is not supported by Veyra.\nPlease contact the lab desk."));
    // After refusing, the controller closes the device and reports no receiver, and no firmware
    // version reaches the window.
    EXPECT_FALSE(m.isReceiverPresent());
    EXPECT_FALSE(m.device().isOpen());
    EXPECT_EQ(reported.count(), 0);
}

TEST(DeviceAcquisition, FirmwareReportsWithoutADevice)
{
    CoreHarness h;
    Manager &m = *h.manager;
    SignalSpy messages(&m, &Manager::newMessage);
    SignalSpy reported(&m, &Manager::reportFirmwareVersion);

    // Without a device the version is judged on its own: 484 gets the refusal with the rules'
    // default contact, and nothing is reported.
    m.deviceReportedFirmwareVersion(484, 0);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().at(1).toString(),
              AcquisitionRules::unsupportedFirmwareMessage(AcquisitionRules::defaultSupportContact()));
    EXPECT_EQ(reported.count(), 0);

    // 485 is accepted: it is reported once, with the newer-than-known flag (the third value)
    // false, and no new message is sent.
    m.deviceReportedFirmwareVersion(485, 0);
    ASSERT_EQ(reported.count(), 1);
    EXPECT_EQ(reported.last().at(0).toInt(), 485);
    EXPECT_FALSE(reported.last().at(2).toBool());
    EXPECT_EQ(messages.count(), 1);
    // After an accepted report, the store holds 1256 as the newest known version.
    EXPECT_EQ(m.settings().value("latestSupportedFWVersion").toInt(), 1256);

    // Newer than known: warned once.
    m.deviceReportedFirmwareVersion(1300, 0);
    EXPECT_TRUE(reported.last().at(2).toBool());
    // A repeat of the same newer version does not warn again, and neither does the known version
    // 1256 that follows.
    m.deviceReportedFirmwareVersion(1300, 0);
    EXPECT_FALSE(reported.last().at(2).toBool());
    // The second argument sets the rate: 1 sets the noise filter to 1000 samples a second, 0 sets
    // it to 500.
    m.deviceReportedFirmwareVersion(1256, 1);
    EXPECT_FALSE(reported.last().at(2).toBool());
    EXPECT_EQ(m.powerLineCleaner().sampleRate(), 1000);
    m.deviceReportedFirmwareVersion(1256, 0);
    EXPECT_EQ(m.powerLineCleaner().sampleRate(), 500);
}
