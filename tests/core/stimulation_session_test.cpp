// A whole stimulation session with the simulated Tessarin brought up through the
// controller: the sequencer starts it, the device's report reaches the sequencer, the
// stimulation data fill the recording, the stop ends it and the session files say so.
#include "coreharness.h"
#include "recordingprobe.h"
#include "simulateddevice.h"
#include "stimulationfixture.h"

#include "recording/filereader.h"
#include "stimulationregisters.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace stimtest;
namespace SR = StimulationRegisters;

using recordingtest::readAll;
using recordingtest::sibling;

TEST(StimulationSession, SequencerSessionOnTheSimulatedTessarinIsProgrammedRecordedAndStopped)
{
    QTemporaryDir out;
    CoreHarness h([&](QSettings &s) {
        s.setValue(QStringLiteral("defaultOutDir"), out.path());
        s.setValue(QStringLiteral("exportToZVDF"), true);
        s.setValue(QStringLiteral("exportToSTIM"), true);
    });
    Manager &m = *h.manager;
    SimulatedDevice dev;
    const SimulatedDevice::Config config = SimulatedDevice::config("ZV-TESSARIN-1", 1256, 8);
    ASSERT_EQ(SimulatedDevice::entry(config), QStringLiteral("ZV-TESSARIN-1 (00:07:80:4B:2A:0F)"));
    ASSERT_TRUE(dev.bringUp(m, config));
    // Electrodes 1 and 2 stimulate and return; electrode 3 records EEG meanwhile.
    ProtocolSessionConfiguration session = twoChannelSession();
    session.electrodes[2].electrodeTypeAdv = 1;
    session.electrodes[2].position = QStringLiteral("Cz");
    m.updateRegisterAdvcTableFromGUI(session);
    ASSERT_TRUE(dev.startStreaming(m));

    SignalSpy label(&m, &Manager::stimulationStateLabel);
    SignalSpy finished(&m, &Manager::stimulationFinished);
    SignalSpy written(&m, &Manager::fileWritingFinished);
    m.startEEGRecording();
    const QString easy = m.fileWriter().getEasyFileName();
    dev.sim->clearHostFrames();
    m.stimProtocol().startStimulationProtocol(0, 0, 30, 30, 600, 0);
    // The ".stim" is opened by the start, named after its own second.
    const QString stimFile = m.fileWriter().getStimFileName();
    ASSERT_TRUE(stimFile.endsWith(QStringLiteral(".stim")));

    // Bank 0 holds the six blocks written after 0xEE at 111, then the start command.
    const std::vector<Received> all = received(dev.sim->hostFrames());
    const std::vector<StimWrite> w = writes(all);
    ASSERT_GE(w.size(), 7u);
    EXPECT_EQ(w[0].address, 111);
    EXPECT_EQ(w[0].bytes, bytes({0xEE}));
    int total = 0;
    for (const SR::RegisterBlock &b : SR::sessionBlocks(session, 1256)) {
        QByteArray held;
        for (int i = 0; i < b.size(); ++i)
            held.append(char(dev.sim->stimRegister(b.address + i)));
        EXPECT_EQ(held, b.bytes) << "block at " << b.address;
        total += b.size();
    }
    EXPECT_EQ(total, 88);
    EXPECT_EQ(count(all, Command::Start), 1);
    QStringList texts;
    for (const QList<QVariant> &a : label)
        texts << a.at(0).toString();
    EXPECT_EQ(texts.join(QLatin1Char('|')).toStdString(),
              "Writing Tessarin Registers 1%|Writing Tessarin Registers 2%|Writing Tessarin Registers 9%|"
              "Writing Tessarin Registers 27%|Writing Tessarin Registers 81%|Writing Tessarin Registers 100%");

    // STM-ON reaches the sequencer, which ramps up; the stimulation data fill the recording.
    ASSERT_TRUE(waitFor([&] { return m.stimProtocol().getCurrentState() == ProtocolManager::RampUp; }));
    EXPECT_TRUE(m.isStimDataWatchdogArmed());
    ASSERT_TRUE(waitFor([&] { return m.fileWriter().getNumberOfStimSamples() >= 300; }));

    // The stop ends in stimulationFinished(0).
    m.stopStimulation();
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }));
    EXPECT_EQ(finished.at(0).at(0).value<uchar>(), 0);
    EXPECT_FALSE(m.isStimDataWatchdogArmed());
    EXPECT_EQ(m.stimProtocol().getCurrentState(), ProtocolManager::Idle);

    m.stopEEGRecording();
    ASSERT_EQ(written.count(), 1);
    const int stimRecords = m.fileWriter().getNumberOfStimSamples();
    ASSERT_GE(stimRecords, 300);

    // ".stim": one line per stimulation sample.
    const QByteArray stim = readAll(stimFile);
    EXPECT_GE(stim.count('\n'), 300);
    // ZVDF: the records pair each EEG sample with the stimulation data of its time.
    {
        FileReader reader;
        SignalSpy opened(&reader, &FileReader::openingFinished);
        ASSERT_TRUE(reader.startOpening(sibling(easy, "zvdf"), false, false));
        ASSERT_EQ(opened.count(), 1);
        EXPECT_GT(opened.at(0).at(2).toInt(), 100);
    }
    // ZVDF: the header counts the stimulation records the body holds.
    const QString header = QString::fromLatin1(readAll(sibling(easy, "zvdf")).left(8192));
    EXPECT_TRUE(header.contains(QStringLiteral("<NumberOfRecordsOfStimulation>%1<").arg(stimRecords)))
        << header.toStdString();
    EXPECT_TRUE(header.contains(QStringLiteral("<DeviceClass>Tessarin</DeviceClass>")));
    EXPECT_TRUE(header.contains(QStringLiteral("<ProtocolSelected>Two channels</ProtocolSelected>")));
    EXPECT_TRUE(header.contains(QStringLiteral("<StimulationDuration>600</StimulationDuration>")));

    const QString info = QString::fromLatin1(readAll(sibling(easy, "info")));
    EXPECT_TRUE(info.contains(QStringLiteral("Device class: Tessarin\r\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Device MAC: 00:07:80:4B:2A:0F\r\n")));
    EXPECT_TRUE(info.contains(QStringLiteral("Number of records of Stimulation: %1\r\n").arg(stimRecords)));
    EXPECT_TRUE(info.contains(QStringLiteral("Protocol selected: Two channels\r\n")));
    EXPECT_TRUE(info.contains(QStringLiteral("Ramp up duration (s): 30\r\n")));
    EXPECT_TRUE(info.contains(QStringLiteral("Stimulation duration (s): 600\r\n")));
    EXPECT_TRUE(info.contains(QStringLiteral("Number of EEG channels: 1\r\n")));
    EXPECT_TRUE(info.contains(QStringLiteral("\t\tPosition: F3\r\n")));
    EXPECT_TRUE(info.contains(QStringLiteral("\t201\tStart Stimulation\r\n")));
    EXPECT_TRUE(info.contains(QStringLiteral("\t202\tStop Stimulation\r\n")));
    EXPECT_EQ(info.count(QStringLiteral("Start Stimulation")), 1);
    EXPECT_EQ(info.count(QStringLiteral("Stop Stimulation")), 1);
}

// A session with pre-stimulation EEG and no EEG electrode stops the device's stream when
// the pre-EEG recording ends; with no window to take that request, the controller does it.
TEST(StimulationSession, PreEegStopWithoutEegElectrodeStopsTheStreamItself)
{
    CoreHarness h;
    Manager &m = *h.manager;
    SimulatedDevice dev;
    ASSERT_TRUE(dev.bringUp(m, SimulatedDevice::config("ZV-TESSARIN-1", 1256, 8)));
    m.updateRegisterAdvcTableFromGUI(twoChannelSession());
    ASSERT_TRUE(dev.startStreaming(m));
    ASSERT_TRUE(waitFor([&] { return m.deviceStatus() & 4; }));

    m.stopEEGRecordingFromProtManager();
    ASSERT_TRUE(waitFor([&] { return !(m.deviceStatus() & 4) && !m.device().isStreamingEEG(); }));
    // The start that follows does not wait.
    dev.sim->clearHostFrames();
    EXPECT_TRUE(m.startStimulation());
    EXPECT_EQ(count(received(dev.sim->hostFrames()), Command::Start), 1);
}

// When the stream is never stopped, the start gives up after 30 s instead of retrying
// every second for ever; a session aborted meanwhile ends the retries at once.
TEST(StimulationSession, StartWaitingForTheEegStopIsBounded)
{
    CoreHarness h;
    Manager &m = *h.manager;
    SimulatedDevice dev;
    ASSERT_TRUE(dev.bringUp(m, SimulatedDevice::config("ZV-TESSARIN-1", 1256, 8)));
    m.updateRegisterAdvcTableFromGUI(twoChannelSession());
    ASSERT_TRUE(dev.startStreaming(m));
    ASSERT_TRUE(waitFor([&] { return m.deviceStatus() & 4; }));
    // A receiver takes the request but never stops the stream.
    QObject receiver;
    QObject::connect(&m, &Manager::stopEEGRecordingFromManager, &receiver, [](bool) {});

    SignalSpy aborts(&m, &Manager::abortCurrentStimulationProtocol);
    SignalSpy message(&m, &Manager::newMessage);
    for (bool abortMeanwhile : {false, true}) {
        SCOPED_TRACE(abortMeanwhile);
        aborts.clear();
        message.clear();
        m.stimProtocol().startStimulationProtocol(5, 0, 30, 30, 600, 0);
        m.stopEEGRecordingFromProtManager();
        dev.sim->clearHostFrames();
        EXPECT_FALSE(m.startStimulation());
        if (abortMeanwhile) {
            h.clock.advance(3000);
            m.stimProtocol().abortCurrentStimulationProtocol();
            aborts.clear();
            h.clock.advance(60000);
            EXPECT_EQ(aborts.count(), 0);
            EXPECT_EQ(message.count(), 0);
        } else {
            h.clock.advance(29000);
            EXPECT_EQ(aborts.count(), 0);
            h.clock.advance(1000);
            EXPECT_EQ(aborts.count(), 1);
            ASSERT_EQ(message.count(), 1);
            EXPECT_EQ(message.at(0).at(1).toString(),
                      QStringLiteral("The stimulation was not started because the EEG recording did not stop."));
            EXPECT_EQ(m.stimProtocol().getCurrentState(), ProtocolManager::Idle);
            h.clock.advance(5000);
            EXPECT_EQ(aborts.count(), 1);
        }
        // Nothing programmed: the only write is the sequencer's return of every channel
        // to EEG (0 at 4) when the session is aborted.
        const std::vector<Received> all = received(dev.sim->hostFrames());
        for (const StimWrite &x : writes(all)) {
            EXPECT_EQ(x.address, 4);
            EXPECT_EQ(x.bytes, bytes({0x00}));
        }
        EXPECT_EQ(count(all, Command::Start), 0);
    }
}
