// Recording while the simulated amplifier streams, as the panels would drive it: select,
// stream, record, stop. Also the recording to the device's SD card.
#include "coreharness.h"
#include "devicetestsupport.h"
#include "logcapture.h"
#include "playedrecording.h"
#include "recordingprobe.h"
#include "simulateddevice.h"

#include "recording/filereader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include "signalspy.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using devicesim::DeviceSimulator;

using recordingtest::readAll;
using recordingtest::sibling;

namespace {

// The position in the device's stream of the sample with this timestamp, or -1.
int indexOf(const std::vector<ChannelData> &stream, qint64 timeStamp)
{
    for (size_t i = 0; i < stream.size(); ++i)
        if (stream[i].timeStamp == timeStamp)
            return int(i);
    return -1;
}

} // namespace

TEST(DeviceRecording, RecordingDuringStreamingHoldsTheDevicesSamples)
{
    struct Case {
        bool is1000;
        int rate;
    };
    for (const Case k : {Case{false, 500}, Case{true, 1000}}) {
        SCOPED_TRACE(k.rate);
        QTemporaryDir out;
        CoreHarness h([&](QSettings &s) {
            s.setValue(QStringLiteral("defaultOutDir"), out.path());
            s.setValue(QStringLiteral("exportToZVDF"), true);
        });
        Manager &m = *h.manager;
        SimulatedDevice dev;
        ASSERT_TRUE(dev.bringUp(m, SimulatedDevice::config("ZV-KELORA8", 1256, 8, k.is1000)));
        SampleLog log(m.device());
        ASSERT_TRUE(dev.startStreaming(m));
        ASSERT_TRUE(SimulatedDevice::waitFor([&] { return log.size() >= 50; }));

        SignalSpy finished(&m, &Manager::fileWritingFinished);
        m.startEEGRecording();
        const QString easy = m.fileWriter().getEasyFileName();
        const size_t atStart = log.size();
        // Mid-recording, an idle status frame that lost its length byte on the link comes
        // between two EEG frames: it alone is lost.
        LogCapture frames;
        dev.sim->injectBytes({0x53, 0x4F, 0x46, 0x00, 0x00, 0x45, 0x4F, 0x46, 0x0A},
                             dev.sim->samplesSent() / (k.is1000 ? 2 : 1) + 100);
        ASSERT_TRUE(SimulatedDevice::waitFor([&] { return log.size() >= atStart + 400; }));
        m.stopStreaming(); // ends the recording first
        ASSERT_EQ(finished.count(), 1);
        const std::vector<ChannelData> stream = log.samples();

        QVector<ChannelData> recorded;
        {
            FileReader reader;
            ASSERT_TRUE(reader.startOpening(easy, false, false));
            recorded = playRecording(reader, false).eeg;
        }
        ASSERT_GE(recorded.size(), 300);
        EXPECT_EQ(frames.count(QStringLiteral("Frame with errors: byte")), 1);
        // A run of the device's own samples, none left out and none changed.
        const int first = indexOf(stream, recorded.first().timeStamp);
        ASSERT_GE(first, 0);
        for (int i = 0; i < recorded.size(); ++i) {
            ASSERT_LT(size_t(first + i), stream.size());
            const ChannelData &sent = stream[size_t(first + i)];
            ASSERT_EQ(recorded[i].timeStamp, sent.timeStamp) << i;
            for (int c = 0; c < 8; ++c) {
                ASSERT_EQ(recorded[i].data[c], sent.data[c]) << i << " " << c;
                ASSERT_EQ(sent.data[c], deviceNanovolts(DeviceSimulator::waveform(c, uint64_t(first + i)))) << i;
            }
        }
        {
            FileReader reader;
            SignalSpy opened(&reader, &FileReader::openingFinished);
            ASSERT_TRUE(reader.startOpening(sibling(easy, "zvdf"), false, false));
            ASSERT_EQ(opened.count(), 1);
            EXPECT_EQ(opened.at(0).at(2).toInt(), recorded.size());
            EXPECT_EQ(opened.at(0).at(3).toInt(), k.rate);
            // Playback hands the records over in blocks of 50; a last, partial block stays
            // behind (the header's count above holds every record).
            const QVector<ChannelData> binary = playRecording(reader, true).eeg;
            ASSERT_GE(binary.size(), recorded.size() - 49);
            ASSERT_LE(binary.size(), recorded.size());
            const double step = 400000000.0 / 8388607.0;
            for (int i = 0; i < binary.size(); ++i)
                for (int c = 0; c < 8; ++c)
                    ASSERT_LE(std::abs(double(binary[i].data[c]) - recorded[i].data[c]), step) << i << " " << c;
        }

        const QString info = QString::fromLatin1(readAll(sibling(easy, "info")));
        const QString header = QString::fromLatin1(readAll(sibling(easy, "zvdf")).left(4096));
        const QString records = QString::number(recorded.size());
        EXPECT_TRUE(info.contains(QStringLiteral("Device class: Kelora8\r\n"))) << info.toStdString();
        EXPECT_TRUE(info.contains(QStringLiteral("Device MAC: 00:07:80:4B:2A:0F\r\n")));
        EXPECT_TRUE(info.contains(QStringLiteral("Firmware version: 1256\r\n")));
        EXPECT_TRUE(info.contains(QStringLiteral("EEG sampling rate: %1 Samples/second\r\n").arg(k.rate)));
        EXPECT_TRUE(info.contains(QStringLiteral("Number of records of EEG: ") + records + QStringLiteral("\r\n")));
        EXPECT_TRUE(header.contains(QStringLiteral("<DeviceClass>Kelora8</DeviceClass>"))) << header.toStdString();
        EXPECT_TRUE(header.contains(QStringLiteral("<DeviceMAC>00:07:80:4B:2A:0F</DeviceMAC>")));
        EXPECT_TRUE(header.contains(QStringLiteral("<FirmwareVersion>1256</FirmwareVersion>")));
        EXPECT_TRUE(header.contains(QStringLiteral("<EEGSamplingRate>%1</EEGSamplingRate>").arg(k.rate)));
        EXPECT_TRUE(header.contains(QStringLiteral("<NumberOfRecordsOfEEG>") + records));
        EXPECT_TRUE(m.settings().contains(QStringLiteral("0007804b2a0f/sampleRateEstimation")));
    }
}

TEST(DeviceRecording, SDCardRecordingRestartsTheStreamPrepared)
{
    QTemporaryDir out;
    CoreHarness h([&](QSettings &s) {
        s.setValue(QStringLiteral("defaultOutDir"), out.path());
        s.setValue(QStringLiteral("recordToSDCard"), true);
        s.setValue(QStringLiteral("timer"), true);
        s.setValue(QStringLiteral("timerDuration"), 600);
    });
    Manager &m = *h.manager;
    SimulatedDevice dev;
    ASSERT_TRUE(dev.bringUp(m, SimulatedDevice::config("ZV-KELORA8", 1200, 8)));
    ASSERT_TRUE(dev.startStreaming(m));
    dev.sim->clearHostFrames();
    SignalSpy led(&m, &Manager::setLedOnStreaming);
    // The recording starts 1 ms before the end of a second; the set-up comes later.
    const QDateTime start(QDate(2026, 12, 14), QTime(10, 0, 0, 999));
    m.fileWriter().setClock([start, calls = 0]() mutable { return start.addMSecs(calls++); });

    // The recording start stops the stream; the device's EEG-OFF restarts it with the
    // SD card prepared.
    m.startEEGRecording();
    ASSERT_TRUE(SimulatedDevice::waitFor([&] { return led.count() >= 2; }));
    EXPECT_FALSE(led.at(0).at(0).toBool());
    EXPECT_TRUE(led.at(1).at(0).toBool());
    EXPECT_FALSE(m.isSDCardRecordingPending());
    const auto writes = realTimeRegisterWrites(*dev.sim);
    ASSERT_EQ(writes.size(), 3u);
    const QString name = QString::fromLatin1(writes[0].second);
    EXPECT_EQ(writes[0].first, 0);
    EXPECT_EQ(name.size(), 20);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{14}\\.sdeeg$")).match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(writes[1].first, 128);
    EXPECT_EQ(writes[1].second, QByteArray::fromHex("58020000"));
    EXPECT_EQ(writes[2].first, 132);
    EXPECT_EQ(writes[2].second, QByteArray::fromHex("03"));
    // The session information file is written at once, beside the recording it belongs
    // to and under its name, and names the card's file.
    const QString easy = m.fileWriter().getEasyFileName();
    EXPECT_TRUE(QFileInfo(easy).fileName().startsWith(QStringLiteral("20261214100000_"))) << easy.toStdString();
    const QStringList infos = QFileInfo(easy).dir().entryList({QStringLiteral("*.info")}, QDir::Files);
    EXPECT_EQ(infos, QStringList{QFileInfo(sibling(easy, "info")).fileName()});
    const QString info = QString::fromLatin1(readAll(sibling(easy, "info")));
    EXPECT_TRUE(info.contains(QStringLiteral("SDCard Filename: ") + name)) << info.toStdString();
    m.stopStreaming();
}

TEST(DeviceRecording, SDCardSetUpBeforeTheFirstSampleNamesItsInfoAfterTheRecording)
{
    QTemporaryDir out;
    CoreHarness h([&](QSettings &s) {
        s.setValue(QStringLiteral("defaultOutDir"), out.path());
        s.setValue(QStringLiteral("recordToSDCard"), true);
    });
    Manager &m = *h.manager;
    SimulatedDevice dev;
    ASSERT_TRUE(dev.bringUp(m, SimulatedDevice::config("ZV-KELORA8", 1200, 8)));
    // The recording's files open 1 ms before the end of a second; every later reading of
    // the writer's clock falls in the next one.
    const QDateTime start(QDate(2026, 12, 14), QTime(10, 0, 0, 999));
    m.fileWriter().setClock([start, calls = 0]() mutable { return start.addMSecs(calls++); });
    m.startEEGRecording();
    const QString easy = m.fileWriter().getEasyFileName();
    ASSERT_TRUE(m.fileWriter().isWriting());
    ASSERT_EQ(m.fileWriter().getFirstEEGTimeStamp(), 0);
    // The device reports EEG off while the SD-card recording waits: the stream restarts
    // with the card set up, before any sample of the recording has arrived.
    RecordingProbe::setSDCardRecordingPending(m, true);
    emit m.device().newDeviceStatus(0, DeviceManager::addressText(m.device().getMACAddress()));
    EXPECT_FALSE(m.isSDCardRecordingPending());
    EXPECT_FALSE(m.sdCardFileName().isEmpty());
    const QStringList infos = QFileInfo(easy).dir().entryList({QStringLiteral("*.info")}, QDir::Files);
    EXPECT_EQ(infos, QStringList{QFileInfo(sibling(easy, "info")).fileName()});
    const QString info = QString::fromLatin1(readAll(sibling(easy, "info")));
    EXPECT_TRUE(info.contains(QStringLiteral("SDCard Filename: ") + m.sdCardFileName())) << info.toStdString();
    m.stopStreaming();
}
