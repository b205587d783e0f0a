// The controller's monitor pass, device status handling, SD-card configuration and
// signal-quality monitoring, against the simulated stack where a device is needed.
#include "coreharness.h"
#include "devicetestsupport.h"
#include "logcapture.h"
#include "simulateddevice.h"

#include "acquisitionrules.h"
#include "signalqualityindex.h"

#include <QRegularExpression>
#include "signalspy.h"

#include <gtest/gtest.h>

#include <cmath>

using devicesim::DeviceSimulator;

TEST(DeviceMonitor, RefusedOpeningsRemoveThePairingAndRescan)
{
    CoreHarness h;
    Manager &m = *h.manager;
    SimulatedDevice dev;
    const SimulatedDevice::Config c = SimulatedDevice::config("ZV-KELORA8", 1256, 8);
    ASSERT_TRUE(dev.attach(c));
    m.device().setTimeout(1000);
    // From here on, every connect attempt in the simulated stack fails with an invalid-argument
    // error until the fault is cleared at the end; the fault belongs to the simulator, not to this
    // harness.
    qlsim_set_fault(QLSIM_FAULT_CONNECT, QUENLINK_INVALID_ARGUMENT);
    LogCapture log;
    SignalSpy on(&m, &Manager::DeviceIsON);

    struct Pass {
        int removals; // removals so far
        int scans;    // rescans so far
    };
    // Pass 1 removes the pairing; the fail count then reaches 4 before pass 5, which
    // removes it again. Failed passes 2 and 4 rescan.
    const Pass expected[] = {{1, 0}, {1, 1}, {1, 1}, {1, 2}, {2, 2}};
    m.onNewBluetoothDeviceSelected(SimulatedDevice::entry(c));
    for (int pass = 0; pass < 5; ++pass) {
        // The first pass is the selection call above; each later pass is one monitor pass run by
        // hand, not by the timer.
        if (pass > 0)
            m.monitorKelora();
        SCOPED_TRACE(pass + 1);
        // Every refused opening leaves the connection state at 9.
        EXPECT_EQ(m.device().getRFCOMMState(), 9);
        // Log lines are counted by prefix, so the lines saying "again" are counted here too.
        EXPECT_EQ(log.withPrefix(QStringLiteral("_device.removePairedDevice")).size(), expected[pass].removals);
        EXPECT_EQ(log.withPrefix(QStringLiteral("DeviceManager::scanBT starts")).size(), expected[pass].scans);
        // Each refused pass announces the device off once more.
        ASSERT_EQ(on.count(), pass + 1);
        EXPECT_FALSE(on.last().at(0).toBool());
        // After each failure, the monitor timer is armed again at 1000 ms with its signals
        // unblocked, so the next pass would also run on its own.
        EXPECT_TRUE(m.monitorTimer().isActive());
        EXPECT_EQ(m.monitorTimer().interval(), 1000);
        EXPECT_FALSE(m.monitorTimer().signalsBlocked());
    }
    // Rescans set the last scan time, which the device list test compares press stamps against.
    EXPECT_GT(m.lastScanTime(), 0);
    // The first removal took the bond away.
    EXPECT_EQ(log.withPrefix(QStringLiteral("_device.removePairedDevice again")).size(), 1);
    // Clearing the fault restores normal connects in the shared simulator for the tests that
    // follow in the same process.
    qlsim_set_fault(QLSIM_FAULT_CONNECT, 0);
}

TEST(DeviceMonitor, SilentDeviceAsksToSwitchItOffAndOn)
{
    CoreHarness h;
    Manager &m = *h.manager;
    SimulatedDevice dev;
    const SimulatedDevice::Config c = SimulatedDevice::config("ZV-KELORA8", 1256, 8);
    ASSERT_TRUE(dev.attach(c));
    // The simulated device is set silent; with the 1000 ms timeout, the opening fails inside the
    // selection call, because the message is counted below without waiting.
    dev.sim->setSilent(true);
    m.device().setTimeout(1000);
    SignalSpy messages(&m, &Manager::newMessage);
    m.onNewBluetoothDeviceSelected(SimulatedDevice::entry(c));
    // One failed opening gives exactly one message and no receiver.
    EXPECT_FALSE(m.isReceiverPresent());
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().at(0).toInt(), 5);
    EXPECT_EQ(messages.last().at(1).toString(),
              QStringLiteral("Please, switch off the Kelora/Tessarin and, after 5 seconds, switch it on again."));
}

TEST(DeviceMonitor, PassWithTheDevicePresentOrNoneSelectedTouchesNothing)
{
    {
        CoreHarness h;
        Manager &m = *h.manager;
        SignalSpy on(&m, &Manager::DeviceIsON);
        SignalSpy list(&m, &Manager::newBluetoothDeviceInfo);
        m.monitorKelora(); // nothing selected: the all-zero address
        // With no selection there are no announcements and no device list, yet the timer stays
        // armed at 1000 ms.
        EXPECT_EQ(on.count(), 0);
        EXPECT_EQ(list.count(), 0);
        EXPECT_TRUE(m.monitorTimer().isActive());
        EXPECT_EQ(m.monitorTimer().interval(), 1000);
    }
    CoreHarness h;
    Manager &m = *h.manager;
    SimulatedDevice dev;
    ASSERT_TRUE(dev.bringUp(m, SimulatedDevice::config("ZV-KELORA8", 1256, 8)));
    // The timer is stopped first to show whether the pass re-arms it; with the device present, it
    // does not.
    m.monitorTimer().stop();
    SignalSpy on(&m, &Manager::DeviceIsON);
    SignalSpy list(&m, &Manager::newBluetoothDeviceInfo);
    SignalSpy messages(&m, &Manager::newMessage);
    // Frames are cleared so that any frame found afterwards came from the monitor pass.
    dev.sim->clearHostFrames();
    m.monitorKelora();
    EXPECT_TRUE(m.isReceiverPresent());
    EXPECT_EQ(on.count(), 0);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(messages.count(), 0);
    EXPECT_FALSE(m.monitorTimer().isActive());
    // Either the pass sent nothing to the device, or the device was still open when it did.
    EXPECT_TRUE(dev.sim->hostFrames().empty() || m.device().isOpen());
}

TEST(DeviceMonitor, DeviceListAndScanPress)
{
    CoreHarness h;
    Manager &m = *h.manager;
    SimulatedDevice dev;
    const SimulatedDevice::Config c = SimulatedDevice::config("ZV-KELORA20", 1256, 20);
    ASSERT_TRUE(dev.attach(c));
    // Two more devices: another of the maker's and a stranger.
    const unsigned char other[6] = {0x00, 0x07, 0x80, 0x00, 0x00, 0x0A};
    const unsigned char stranger[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    const unsigned char deviceClass[3] = {0x00, 0x1F, 0x00};
    // qlsim_add_device returns 1 when it adds a device; both are in range, bonded and remembered,
    // so only name and address decide what is offered.
    ASSERT_EQ(qlsim_add_device(other, deviceClass, "ZV-KELORA8", QLSIM_IN_RANGE | QLSIM_BONDED | QLSIM_REMEMBERED), 1);
    ASSERT_EQ(qlsim_add_device(stranger, deviceClass, "Headset", QLSIM_IN_RANGE | QLSIM_BONDED | QLSIM_REMEMBERED), 1);

    SignalSpy list(&m, &Manager::newBluetoothDeviceInfo);
    SignalSpy busy(&m, &Manager::isBusy);
    // A press stamped 0 runs a scan that sends one list and one not-busy answer.
    m.onScanBluetooth(0);
    ASSERT_EQ(list.count(), 1);
    ASSERT_EQ(busy.count(), 1);
    EXPECT_FALSE(busy.last().at(0).toBool());
    const QStringList offered = list.last().at(0).toStringList();
    EXPECT_TRUE(offered.contains(QStringLiteral("ZV-KELORA20 (00:07:80:4B:2A:0F)")));
    EXPECT_TRUE(offered.contains(QStringLiteral("ZV-KELORA8 (00:07:80:00:00:0A)")));
    // removeDuplicates returns how many entries it removed, so 0 means each entry appears once.
    EXPECT_EQ(QStringList(offered).removeDuplicates(), 0);
    // Every offered entry starts with "ZV-", so the headset is left out.
    for (const QString &entry : offered)
        EXPECT_TRUE(entry.startsWith(QLatin1String("ZV-"))) << entry.toStdString();

    // Selecting one device: it is never offered again; the type follows its name.
    m.device().setTimeout(10000);
    m.onNewBluetoothDeviceSelected(SimulatedDevice::entry(c));
    // ZV-KELORA20 gives the type Kelora20 and 20 channels.
    EXPECT_EQ(m.settings().value("DeviceType").toString(), QStringLiteral("Kelora20"));
    EXPECT_EQ(m.numberOfChannels(), 20);
    m.onScanBluetooth(0);
    EXPECT_FALSE(list.last().at(0).toStringList().contains(SimulatedDevice::entry(c)));

    // A press stamped before the last monitor rescan only answers "not busy".
    const int scans = list.count();
    m.onScanBluetooth(-5);
    // The unchanged list count shows that no scan ran for the early press.
    EXPECT_EQ(list.count(), scans);
    EXPECT_FALSE(busy.last().at(0).toBool());

    // An entry without an address selects nothing and stores no type.
    m.onNewBluetoothDeviceSelected(QStringLiteral("ZV-KELORA32"));
    EXPECT_EQ(m.settings().value("DeviceType").toString(), QStringLiteral("Kelora20"));
}

TEST(DeviceStatus, StatusBitsTable)
{
    CoreHarness h;
    Manager &m = *h.manager;
    SimulatedDevice dev;
    ASSERT_TRUE(dev.bringUp(m, SimulatedDevice::config("ZV-KELORA8", 1256, 8)));
    // Let the device's own first status (idle) arrive before the table.
    ASSERT_TRUE(SimulatedDevice::waitFor([&] { return m.device().getDeviceStatus() == 0; }));
    // Processing events delivers anything the idle status queued before the spies below exist, so
    // it lands in no row.
    QCoreApplication::processEvents();
    const QString address = DeviceManager::addressText(m.device().getMACAddress());
    // addressText drops leading zeros and lowercases: 00:07:80:4B:2A:0F becomes 0:7:80:4b:2a:f.
    ASSERT_EQ(address, QStringLiteral("0:7:80:4b:2a:f"));

    SignalSpy led(&m, &Manager::setLedOnStreaming);
    SignalSpy sd(&m, &Manager::sdCardStatus);
    SignalSpy started(&m, &Manager::stimulationStarted);
    SignalSpy finished(&m, &Manager::stimulationFinished);
    SignalSpy messages(&m, &Manager::newMessage);
    SignalSpy on(&m, &Manager::DeviceIsON);

    // The row names use status bits this way: 1 for the SD card, 4 for EEG and 8 for stimulation;
    // 12 combines EEG and stimulation.
    struct Row {
        const char *what;
        int status;
        bool otherAddress;
        int register114;   // -1: the device is not stimulating
        int led;           // -1: none
        int sd;            // -1: none
        int started;       // stimulationStarted emissions
        int finished;      // -1: none, else the result
        const char *message;
    };
    const char *impedance = "Stimulation was aborted by the ZVCBOX due to an impedance problem.";
    const char *communication = "Stimulation was aborted by the ZVCBOX due to a communication problem.";
    // The rows run in order on one device, so each abort row follows a stimulation-on row, and the
    // not-stimulating row follows an off row.
    const Row rows[] = {
        {"other address", 4, true, -1, -1, -1, 0, -1, nullptr},
        {"SD and EEG", 5, false, -1, 1, 1, 0, 0, nullptr},
        {"SD without EEG", 1, false, -1, 0, -1, 0, 0, nullptr},
        {"stimulation on", 8, false, -1, 0, -1, 1, -1, nullptr},
        {"off, aborted for impedance", 0, false, 1, 0, -1, 0, 1, impedance},
        {"stimulation on again", 8, false, -1, 0, -1, 1, -1, nullptr},
        {"off, aborted for communication", 0, false, 2, 0, -1, 0, 2, communication},
        {"off, device not stimulating", 0, false, -1, 0, -1, 0, 0, nullptr},
        {"EEG and stimulation", 12, false, -1, 1, 0, 1, -1, nullptr},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // The spies are cleared so each row's counts are its own; DeviceIsON is not cleared and is
        // checked after the table.
        led.clear();
        sd.clear();
        started.clear();
        finished.clear();
        messages.clear();
        // Before an off status, register 114 is given the abort reason and the device is marked
        // stimulating: 1 yields the impedance message, 2 the communication message, and the
        // finished signal carries the same value.
        if (r.register114 >= 0) {
            dev.sim->setStimRegister(114, uint8_t(r.register114));
            m.device().setDeviceStimulating(true);
        }
        // A status from another address is still stored, as the next check shows, but it emits
        // nothing.
        m.onDeviceStatus(r.status, r.otherAddress ? QStringLiteral("1:2:3:4:5:6") : address);
        EXPECT_EQ(m.deviceStatus(), r.status);
        // The LED signal follows the EEG bit: true for 5 and 12, false for 1, 8 and 0.
        ASSERT_EQ(led.count(), r.led < 0 ? 0 : 1);
        if (r.led >= 0)
            EXPECT_EQ(led.last().at(0).toBool(), r.led == 1);
        // The SD signal comes only with EEG: 5 reports true, 12 reports false, and statuses
        // without EEG send none.
        ASSERT_EQ(sd.count(), r.sd < 0 ? 0 : 1);
        if (r.sd >= 0)
            EXPECT_EQ(sd.last().at(0).toBool(), r.sd == 1);
        EXPECT_EQ(started.count(), r.started);
        // On the own address, every row without the stimulation bit finishes with result 0, or
        // with the abort reason if one was set.
        ASSERT_EQ(finished.count(), r.finished < 0 ? 0 : 1);
        if (r.finished >= 0)
            EXPECT_EQ(finished.last().at(0).value<uchar>(), uchar(r.finished));
        if (r.message) {
            ASSERT_EQ(messages.count(), 1);
            EXPECT_EQ(messages.last().at(0).toInt(), 5);
            EXPECT_EQ(messages.last().at(1).toString(), QLatin1String(r.message));
        } else {
            EXPECT_EQ(messages.count(), 0);
        }
        // While the stimulation bit is set the stimulating flag is not checked; every other row
        // must leave it cleared.
        if (r.status & 8)
            continue;
        EXPECT_FALSE(m.device().isDeviceStimulating());
    }
    // Status 255 takes the receiver away and announces the device off.
    m.onDeviceStatus(255, address);
    EXPECT_FALSE(m.isReceiverPresent());
    ASSERT_GE(on.count(), 1);
    EXPECT_FALSE(on.last().at(0).toBool());
}

TEST(DeviceSDCard, StreamStartConfiguresTheDevicesRecording)
{
    // The recording timer is set on at 600 in the store before the controller reads it.
    CoreHarness h([](QSettings &s) {
        s.setValue(QStringLiteral("timer"), true);
        s.setValue(QStringLiteral("timerDuration"), 600);
    });
    Manager &m = *h.manager;
    SimulatedDevice dev;
    // 1200 is the lowest firmware in these tests that gets the recording registers; 1199 gets
    // none.
    ASSERT_TRUE(dev.bringUp(m, SimulatedDevice::config("ZV-KELORA8", 1200, 8)));
    dev.sim->clearHostFrames();
    // The second argument asks for the device's own recording.
    m.startStreaming(false, true);
    // There are three real-time register writes in order: the file name at 0, the duration at 128
    // and the mode at 132.
    const auto writes = realTimeRegisterWrites(*dev.sim);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].first, 0);
    const QString name = QString::fromLatin1(writes[0].second);
    // Fourteen digits plus ".sdeeg" make 20 characters, and the controller keeps the same name.
    EXPECT_EQ(name.size(), 20);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{14}\\.sdeeg$")).match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(name, m.sdCardFileName());
    EXPECT_EQ(writes[1].first, 128);
    // This is 600 written as four bytes, low byte first (0x258 = 600), matching timerDuration.
    EXPECT_EQ(writes[1].second, QByteArray::fromHex("58020000"));
    EXPECT_EQ(writes[2].first, 132);
    // The mode is 3 here; the plain start below writes 0.
    EXPECT_EQ(writes[2].second, QByteArray::fromHex("03"));
    m.stopStreaming();

    // A plain stream start switches the device's recording off.
    dev.sim->clearHostFrames();
    // Without the recording request, only the mode register is written, with 0.
    m.startStreaming(false, false);
    const auto off = realTimeRegisterWrites(*dev.sim);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].first, 132);
    EXPECT_EQ(off[0].second, QByteArray(1, '\0'));
    m.stopStreaming();
}

TEST(DeviceSDCard, OlderFirmwareGetsNoSDCardRegisters)
{
    CoreHarness h;
    Manager &m = *h.manager;
    SimulatedDevice dev;
    ASSERT_TRUE(dev.bringUp(m, SimulatedDevice::config("ZV-KELORA8", 1199, 8)));
    dev.sim->clearHostFrames();
    m.startStreaming(false, true);
    // Neither a register write nor a file name results.
    EXPECT_TRUE(realTimeRegisterWrites(*dev.sim).empty());
    EXPECT_TRUE(m.sdCardFileName().isEmpty());
    m.stopStreaming();
}

namespace {

ChannelData constantSample(quint32 mask, qint32 value, qint64 stamp)
{
    ChannelData d;
    d.mask = mask;
    // Every one of the 32 slots is set whatever the mask says, so only the mask and the channel
    // count decide what is used.
    for (int i = 0; i < 32; ++i)
        d.data[i] = value;
    d.timeStamp = stamp;
    return d;
}

} // namespace

TEST(SignalQualityMonitoring, ThousandthSampleComputesWithItsOwnCounter)
{
    CoreHarness h;
    Manager &m = *h.manager;
    SignalSpy figures(&m, qOverload<QVector<double>, QVector<double>, QVector<double>, QVector<double>,
                                     QVector<double>>(&Manager::newQualityData));
    SignalSpy quality(&m, qOverload<QVector<double>, qulonglong>(&Manager::newQualityData));
    // The data-rate check runs (EEG on) and resets its own counter every second.
    m.onDeviceStatus(4, QStringLiteral("0:0:0:0:0:0"));
    ASSERT_TRUE(m.isCheckingEEGDataRate());

    // Channel 0 only: 280 mV of offset (in nanovolts), nothing else.
    const qint32 offset = 280 * 1000 * 1000;
    // The clock advances at samples 400 and 800, so the rate check resets its counter twice; if
    // quality used that counter, the next sample would not be its thousandth.
    for (int i = 1; i <= 999; ++i) {
        m.onNewEEGData(constantSample(0x1, offset, 1000 + i));
        if (i % 400 == 0)
            h.clock.advance(1000);
    }
    EXPECT_EQ(quality.count(), 0);
    // The 1000th sample gives exactly one result, carrying that sample's timestamp of 5000.
    m.onNewEEGData(constantSample(0x1, offset, 5000));
    ASSERT_EQ(quality.count(), 1);
    ASSERT_EQ(figures.count(), 1);
    EXPECT_EQ(quality.last().at(1).value<qulonglong>(), 5000u);

    const QVector<double> q = quality.last().at(0).value<QVector<double>>();
    ASSERT_EQ(q.size(), 8);
    // An offset of 280 mV over the 280 mV scale gives 1, and tanh(1) ≈ 0.7616.
    EXPECT_NEAR(q[0], std::tanh(1.0), 1e-4);
    const QVector<double> offsets = figures.last().at(0).value<QVector<double>>();
    EXPECT_NEAR(offsets[0], 280.0, 1e-3);
    // Channels that never carried data: offset and drift not a number, band values 0,
    // as an empty buffer gives them, and the poor-contact index (never NaN, never 0).
    for (int ch = 1; ch < 8; ++ch) {
        EXPECT_EQ(q[ch], 1.0) << ch;
        EXPECT_TRUE(std::isnan(figures.last().at(0).value<QVector<double>>()[ch])) << ch;
        EXPECT_TRUE(std::isnan(figures.last().at(1).value<QVector<double>>()[ch])) << ch;
        for (int v = 2; v < 5; ++v)
            EXPECT_EQ(figures.last().at(v).value<QVector<double>>()[ch], 0.0) << ch << " figure " << v;
    }
    // Channels at or above the channel count are never fed, whatever the mask says.
    for (int i = 0; i < 1000; ++i)
        m.onNewEEGData(constantSample(0xFFFFFFFFu, 0, 6000 + i));
    // 1000 more samples give the second result, and it keeps 8 entries although the mask sets all
    // 32 bits.
    ASSERT_EQ(quality.count(), 2);
    EXPECT_EQ(quality.last().at(0).value<QVector<double>>().size(), 8);
}

TEST(SignalQualityMonitoring, IndexFollowsThePublishedFigures)
{
    CoreHarness h;
    Manager &m = *h.manager;
    SignalSpy figures(&m, qOverload<QVector<double>, QVector<double>, QVector<double>, QVector<double>,
                                     QVector<double>>(&Manager::newQualityData));
    SignalSpy quality(&m, qOverload<QVector<double>, qulonglong>(&Manager::newQualityData));
    // Each channel carries an offset and sines that sit exactly on a bin of the
    // 4096-point spectrum at 500/s: 50.05 Hz (bin 410), 60.06 Hz (bin 492) and
    // 10.01 Hz (bin 82). A sine of amplitude A on a bin has the band RMS
    // A * 2048 / sqrt(4096 * 2047), so amplitudes are chosen for round band values.
    // The index, worked by hand: tanh(sqrt((offset / 280 mV)^2 + ((m50 + m60) / 100 uV)^2)
    // + (rms 1-40 / 250 uV)^2).
    struct Channel
    {
        double offsetMillivolts, mains50, mains60, rhythm10; // band RMS values in uV
        double index;
    };
    // Channel 0 carries nothing and expects tanh(0) = 0; each other channel tests one term or a
    // sum of terms.
    const Channel channels[8] = {
        {0, 0, 0, 0, 0.0},
        {280, 0, 0, 0, 0.7615941559557649},   // tanh(1)
        {0, 100, 0, 0, 0.7615941559557649},   // tanh(1)
        {0, 50, 50, 0, 0.7615941559557649},   // both mains bands add before squaring: tanh(1)
        {0, 0, 0, 125, 0.24491866240370913},  // the broad band enters squared: tanh(0.25)
        {140, 120, 0, 0, 0.8617231593133063}, // sqrt(0.25 + 1.44) = 1.3
        {-140, 0, 0, 125, 0.6351489523872873}, // 0.5 + 0.25
        {0, 100, 0, 250, 0.9640275800758169}, // 1 + 1
    };
    const double pi = 3.14159265358979323846;
    // For 4096 points this is about 0.7073, so a sine's amplitude is about 1.414 times its band
    // RMS.
    const double bandRmsPerAmplitude = 2048.0 / std::sqrt(4096.0 * 2047.0);
    auto sine = [&](double rms, int bin, int i) {
        // Dividing by the factor turns the wanted band RMS into an amplitude, and the phase
        // 2π·bin·i/4096 repeats exactly every 4096 samples.
        return rms / bandRmsPerAmplitude * std::sin(2 * pi * bin * i / 4096.0);
    };
    // 5000 samples give five results, one per 1000 samples.
    for (int i = 0; i < 5000; ++i) {
        ChannelData d;
        d.mask = 0xFF;
        for (int ch = 0; ch < 8; ++ch) {
            const Channel &c = channels[ch];
            // The offset in mV times 1000 gives µV; the sines are already in µV.
            const double microvolts = 1000.0 * c.offsetMillivolts + sine(c.mains50, 410, i) +
                                      sine(c.mains60, 492, i) + sine(c.rhythm10, 82, i);
            // Samples are stored in nanovolts, rounded to whole units.
            d.data[ch] = qint32(std::lround(1e3 * microvolts));
        }
        // Timestamps 2 ms apart match 500 samples a second.
        d.timeStamp = 2 * i;
        m.onNewEEGData(d);
    }
    ASSERT_EQ(quality.count(), 5);
    ASSERT_EQ(figures.count(), 5);
    const QVector<double> q = quality.last().at(0).value<QVector<double>>();
    const QVector<double> offsets = figures.last().at(0).value<QVector<double>>();
    const QVector<double> mains50 = figures.last().at(2).value<QVector<double>>();
    const QVector<double> mains60 = figures.last().at(3).value<QVector<double>>();
    const QVector<double> rhythm = figures.last().at(4).value<QVector<double>>();
    ASSERT_EQ(q.size(), 8);
    for (int ch = 0; ch < 8; ++ch) {
        const Channel &c = channels[ch];
        // The published figures are the ones put in.
        EXPECT_NEAR(offsets[ch], c.offsetMillivolts, 1e-4 * std::abs(c.offsetMillivolts) + 1e-5) << ch;
        // Band values may differ from the input by 0.1 percent plus 0.2 µV.
        EXPECT_NEAR(mains50[ch], c.mains50, 1e-3 * c.mains50 + 0.2) << ch;
        EXPECT_NEAR(mains60[ch], c.mains60, 1e-3 * c.mains60 + 0.2) << ch;
        EXPECT_NEAR(rhythm[ch], c.rhythm10, 1e-3 * c.rhythm10 + 0.2) << ch;
        // The index must be within 1e-3 of the hand-worked value; for channel 5, sqrt(0.5² + 1.2²)
        // = 1.3 and tanh(1.3) ≈ 0.8617.
        EXPECT_NEAR(q[ch], c.index, 1e-3) << ch;
    }
}
