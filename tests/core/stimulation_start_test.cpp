// The controller programming, starting, stopping and resuming the simulated stimulator.
#include "stimulationfixture.h"

#include "stimulationregisters.h"

using namespace stimtest;
namespace SR = StimulationRegisters;

namespace {

// Collects argument 0 of every emission the spy recorded, in order. For `stimulationStateLabel`
// this is the label text, so a whole run of progress labels can be compared as one joined string.
QStringList labels(const SignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toString();
    return out;
}

// Takes argument 1 of each recorded emission, which for `newMessage` is the text. Argument 0 is a
// separate value: the verified-write test reads it as 5.
QStringList messages(const SignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.at(1).toString();
    return out;
}

} // namespace

// Checks the sequencer's start as a frame sequence: the marker 0xEE at 111, six register blocks in
// a fixed address order, the filter register, and the start command last. It then checks the
// device's bank byte for byte against `sessionBlocks`.
TEST_F(StimulationTest, SequencerStartProgramsTheSixBlocksAfterTheMarkerAndStarts)
{
    ASSERT_TRUE(connect(1256));
    SignalSpy updated(&manager(), &Manager::onRegisterAdvcTableUpdatedFromGUI);
    // The first copy of the session emits `onRegisterAdvcTableUpdatedFromGUI`. The second,
    // identical copy must not emit again, so the spy count stays at 1.
    manager().updateRegisterAdvcTableFromGUI(twoChannelSession());
    EXPECT_EQ(updated.count(), 1);
    manager().updateRegisterAdvcTableFromGUI(twoChannelSession());
    EXPECT_EQ(updated.count(), 1) << "an identical configuration is not copied again";

    SignalSpy label(&manager(), &Manager::stimulationStateLabel);
    SignalSpy aborts(&manager(), &Manager::abortCurrentStimulationProtocol);
    sim->clearHostFrames();
    manager().stimProtocol().startStimulationProtocol(0, 0, 30, 30, 600, 0);

    const std::vector<Received> all = take();
    const std::vector<StimWrite> w = writes(all);
    // Needs at least eight writes: the marker, six blocks and the write at 251 that this firmware
    // (1256) adds. Indexing up to w[7] below relies on this.
    ASSERT_GE(w.size(), 8u);
    EXPECT_EQ(w[0].address, 111);
    EXPECT_EQ(w[0].bytes, bytes({0xEE}));
    // Block addresses in the order they must reach the device. The 88 bytes summed below are the
    // session's full register payload.
    const std::vector<int> order = {7, 4, 9, 95, 47, 31};
    int total = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(w[i + 1].address, order[i]);
        total += w[i + 1].bytes.size();
    }
    EXPECT_EQ(total, 88);
    // Tessarin firmware 1210 and later: the filter is switched off before the start.
    EXPECT_EQ(w[7].address, 251);
    EXPECT_EQ(w[7].bytes, bytes({0x00}));
    EXPECT_EQ(count(all, Command::Start), 1);
    EXPECT_EQ(all.back().command, Command::Start);
    // Each block was read back once, and nothing was written twice.
    EXPECT_EQ(count(all, Command::StimRead), 6);
    EXPECT_EQ(aborts.count(), 0);

    // The device holds the session's bytes.
    EXPECT_EQ(bank(7, 1), bytes({0x02}));
    EXPECT_EQ(bank(4, 1), bytes({0x03}));
    // Read as little-endian 16-bit words, these bytes are 30, 30 and 0x0258 = 600. These match the
    // ramp and duration arguments 30, 30 and 600 passed to startStimulationProtocol.
    EXPECT_EQ(bank(9, 6), bytes({30, 0, 30, 0, 0x58, 0x02}));
    EXPECT_EQ(bank(95, 4), bytes({0x00, 0x40, 0x00, 0x00})); // 1000 uA = 16384, return electrode 0
    EXPECT_EQ(bank(47, 6), bytes({0x8F, 0x02, 0x00, 0x00, 0x01, 0x04})); // 10 Hz, 0 deg, 1/4
    EXPECT_EQ(bank(53, 6), bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(bank(31, 2), bytes({0x00, 0x01}));
    // Cross-checks every block the register builder produces for this session and firmware against
    // the simulator's bank. The test then follows any change to the builder rather than
    // hard-coding each byte.
    const QVector<SR::RegisterBlock> expected = SR::sessionBlocks(twoChannelSession(), 1256);
    for (const SR::RegisterBlock &b : expected)
        EXPECT_EQ(bank(b.address, b.size()), b.bytes) << "block at " << b.address;

    // The sequencer showed 0% itself; the controller's labels follow each block.
    EXPECT_EQ(labels(label).join(QLatin1Char('|')).toStdString(),
              "Writing Tessarin Registers 1%|Writing Tessarin Registers 2%|Writing Tessarin Registers 9%|"
              "Writing Tessarin Registers 27%|Writing Tessarin Registers 81%|Writing Tessarin Registers 100%");
    EXPECT_TRUE(device().isDeviceStimulating());
    // The controller's own flag is set synchronously. The simulator's status bit 8 only appears
    // once the device processes the start, hence the wait.
    EXPECT_TRUE(waitFor([this] { return sim->status() & 8; }));
}

// `checkRegWritten(block, address, length, tries)` reads the block back and rewrites it on a
// mismatch. Its return value is traced case by case below.
TEST_F(StimulationTest, VerifiedWriteCountsReadsAndRewrites)
{
    ASSERT_TRUE(connect());
    SignalSpy aborts(&manager(), &Manager::abortCurrentStimulationProtocol);
    SignalSpy message(&manager(), &Manager::newMessage);
    unsigned char block[2] = {0x12, 0x34};

    // First read-back matches: one read, no write.
    ASSERT_TRUE(device().writeRegisters(0, 13, block, 2));
    sim->clearHostFrames();
    // A matching first read returns 0 and sends no write.
    EXPECT_EQ(manager().checkRegWritten(block, 13, 2, 5), 0);
    std::vector<Received> all = take();
    EXPECT_EQ(count(all, Command::StimRead), 1);
    EXPECT_EQ(count(all, Command::StimWrite), 0);

    // Two wrong answers: the second re-write matches, the session goes on.
    sim->corruptRegisterReadbacks(2);
    // Trace: read 1 is wrong, so write; read 2 is wrong, so write; read 3 matches. That gives two
    // rewrites, and the result 2 equals the rewrite count. Because the block was finally verified,
    // no stop is sent and no abort or message follows.
    EXPECT_EQ(manager().checkRegWritten(block, 13, 2, 5), 2);
    all = take();
    EXPECT_EQ(count(all, Command::StimWrite), 2);
    EXPECT_EQ(count(all, Command::Stop), 0);
    EXPECT_EQ(aborts.count(), 0);
    EXPECT_EQ(message.count(), 0);

    // Never right: four re-writes, then stop, abort and the message.
    sim->corruptRegisterReadbacks(100);
    // With tries = 5, the sequence is five reads separated by four rewrites, and none matches. The
    // result equals the tries, 5. Failure then sends one Stop, aborts the protocol and emits
    // "Error writing registers." with code 5.
    EXPECT_EQ(manager().checkRegWritten(block, 13, 2, 5), 5);
    all = take();
    EXPECT_EQ(count(all, Command::StimWrite), 4);
    EXPECT_EQ(count(all, Command::StimRead), 5);
    EXPECT_EQ(count(all, Command::Stop), 1);
    EXPECT_EQ(aborts.count(), 1);
    ASSERT_EQ(message.count(), 1);
    EXPECT_EQ(message.at(0).at(0).toInt(), 5);
    EXPECT_EQ(message.at(0).at(1).toString(), QStringLiteral("Error writing registers."));
    sim->corruptRegisterReadbacks(0);

    // A read-back that delivers nothing is a mismatch, even when the device holds the
    // right bytes (stale buffer contents must never pass).
    sim->answerRegisterReadsShort(1);
    // An empty read-back counts as a failure even though the bank still holds 0x12 0x34, as the
    // `bank()` check afterwards confirms. The abort count rises to 2.
    EXPECT_EQ(manager().checkRegWritten(block, 13, 2, 5), 5);
    EXPECT_EQ(aborts.count(), 2);
    sim->answerRegisterReadsShort(0);
    EXPECT_EQ(bank(13, 2), bytes({0x12, 0x34}));

    // Fewer than two tries: one read, result 1 on a mismatch.
    sim->corruptRegisterReadbacks(1);
    // With a single try there is no rewrite: one wrong read returns 1 and still aborts.
    EXPECT_EQ(manager().checkRegWritten(block, 13, 2, 1), 1);
    EXPECT_EQ(aborts.count(), 3);
}

TEST_F(StimulationTest, FailedBlockEndsTheStartWithoutStartCommand)
{
    ASSERT_TRUE(connect());
    manager().updateRegisterAdvcTableFromGUI(twoChannelSession());
    SignalSpy aborts(&manager(), &Manager::abortCurrentStimulationProtocol);
    sim->clearHostFrames();
    sim->corruptRegisterReadbacks(100);
    // Every read-back is corrupted, so the first block (address 7) never verifies. The start
    // returns false before any later block or the start command is sent.
    EXPECT_FALSE(manager().startStimulation());
    sim->corruptRegisterReadbacks(0);
    const std::vector<Received> all = take();
    const std::vector<StimWrite> w = writes(all);
    // 111, then REG_CH_FREE and its four re-writes; nothing after it.
    ASSERT_EQ(w.size(), 6u);
    EXPECT_EQ(w[0].address, 111);
    for (size_t i = 1; i < w.size(); ++i)
        EXPECT_EQ(w[i].address, 7);
    EXPECT_EQ(count(all, Command::Start), 0);
    EXPECT_EQ(count(all, Command::Stop), 1);
    EXPECT_GE(aborts.count(), 1);
}

TEST_F(StimulationTest, CancelledStartWritesOnlyMarkerAndFirstBlock)
{
    ASSERT_TRUE(connect());
    manager().updateRegisterAdvcTableFromGUI(twoChannelSession());
    // The cancel request is set before the start. The frames show the marker and the first block
    // still go out, and nothing after them, so the request takes effect only after the first block
    // has been written.
    h->gui->_isStimulationCancelRequested = true;
    sim->clearHostFrames();
    EXPECT_FALSE(manager().startStimulation());
    const std::vector<Received> all = take();
    const std::vector<StimWrite> w = writes(all);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].address, 111);
    EXPECT_EQ(w[1].address, 7);
    EXPECT_EQ(count(all, Command::Start), 0);
}

TEST_F(StimulationTest, ShamStartsWriteTheirDurationsAndDoubleBlindTurnsChecksOff)
{
    ASSERT_TRUE(connect());
    manager().updateRegisterAdvcTableFromGUI(twoChannelSession());
    ProtocolManager &seq = manager().stimProtocol();

    // Cleared by hand so the assertion below proves that `startShamStimulation` switches impedance
    // checks back on when the "doubleBlind" setting is absent.
    seq._checkImpedanceDuringStimulation = false;
    EXPECT_TRUE(manager().startShamStimulation(15));
    // The three 16-bit little-endian words at 9, 11 and 13 read 30, 15 and 10.
    EXPECT_EQ(bank(9, 6), bytes({0x1E, 0x00, 0x0F, 0x00, 0x0A, 0x00}));
    EXPECT_TRUE(seq._checkImpedanceDuringStimulation) << "\"doubleBlind\" absent: checks on";
    EXPECT_EQ(count(take(), Command::Start), 1);

    manager().stopStimulation();
    ASSERT_TRUE(waitFor([this] { return !(device().getDeviceStatus() & 8) && !(sim->status() & 8); }));
    manager().settings().setValue(QStringLiteral("doubleBlind"), true);
    // After the stop, the controller's stimulating flag is cleared before the next start. A start
    // while the device is stimulating is refused with a Stop and an abort (see the test further
    // down).
    device().setDeviceStimulating(false);
    sim->clearHostFrames();
    EXPECT_TRUE(manager().startShamStimulation(15));
    EXPECT_FALSE(seq._checkImpedanceDuringStimulation) << "\"doubleBlind\" true: checks off";

    // The second sham: plateau 0, ramp-up shamRamp, ramp-down of the session, each
    // read back, and only then the start command.
    manager().stopStimulation();
    ASSERT_TRUE(waitFor([this] { return !(sim->status() & 8); }));
    sim->clearHostFrames();
    EXPECT_TRUE(manager().startSecondShamStimulation(15));
    std::vector<Received> all = take();
    std::vector<StimWrite> w = writes(all);
    // The second sham rewrites only three 2-byte registers: 13 gets 0, 9 gets 15 and 11 gets 0x1E
    // = 30. There is no marker or full block set.
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].address, 13);
    EXPECT_EQ(w[0].bytes, bytes({0x00, 0x00}));
    EXPECT_EQ(w[1].address, 9);
    EXPECT_EQ(w[1].bytes, bytes({0x0F, 0x00}));
    EXPECT_EQ(w[2].address, 11);
    EXPECT_EQ(w[2].bytes, bytes({0x1E, 0x00}));
    // Four read-backs for three writes. The fixture only shows that every write is verified before
    // Start, not how the extra read is split.
    EXPECT_EQ(count(all, Command::StimRead), 4);
    EXPECT_EQ(all.back().command, Command::Start);

    // A wrong read-back: no start, the device stopped, the session aborted.
    manager().stopStimulation();
    ASSERT_TRUE(waitFor([this] { return !(sim->status() & 8); }));
    SignalSpy aborts(&manager(), &Manager::abortCurrentStimulationProtocol);
    SignalSpy message(&manager(), &Manager::newMessage);
    sim->clearHostFrames();
    // One corrupted read-back is enough to fail the second sham. It then behaves like a failed
    // verification: no Start, one Stop, an abort and the write-error message.
    sim->corruptRegisterReadbacks(1);
    EXPECT_FALSE(manager().startSecondShamStimulation(15));
    all = take();
    EXPECT_EQ(count(all, Command::Start), 0);
    EXPECT_EQ(count(all, Command::Stop), 1);
    EXPECT_EQ(aborts.count(), 1);
    EXPECT_EQ(messages(message), QStringList({QStringLiteral("Error writing registers.")}));
}

TEST_F(StimulationTest, ShamResumeStartsBeforeItWritesTheRoles)
{
    ASSERT_TRUE(connect());
    manager().updateRegisterAdvcTableFromGUI(twoChannelSession());
    sim->clearHostFrames();
    // The sham resume sends Start as the very first frame, then writes only the blocks at 7 and 4.
    // Nothing is read back for a plateau.
    EXPECT_TRUE(manager().resumeShamStimulation());
    const std::vector<Received> all = take();
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[0].command, Command::Start);
    const std::vector<StimWrite> w = writes(all);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].address, 7);
    EXPECT_EQ(w[1].address, 4);
}

TEST_F(StimulationTest, ResumeContinuesFromTheProgrammedPlateau)
{
    ASSERT_TRUE(connect());
    manager().updateRegisterAdvcTableFromGUI(twoChannelSession());
    ProtocolManager &seq = manager().stimProtocol();
    SignalSpy aborts(&manager(), &Manager::abortCurrentStimulationProtocol);
    SignalSpy message(&manager(), &Manager::newMessage);

    // Nothing programmed yet: no plateau to continue.
    seq._stimIndexToResume = 120;
    EXPECT_FALSE(manager().resumeStimulation());
    EXPECT_EQ(aborts.count(), 1);
    EXPECT_EQ(messages(message).value(0),
              QStringLiteral("The stimulation cannot be resumed: no stimulation time remains."));
    EXPECT_EQ(count(take(), Command::Start), 0);

    // This start programs the plateau of 600 s. Later resumes compute the remaining time from that
    // value.
    ASSERT_TRUE(manager().startStimulation());
    manager().stopStimulation();
    ASSERT_TRUE(waitFor([this] { return !(device().getDeviceStatus() & 8); }));
    device().setDeviceStimulating(false);

    // 120 s of 600 delivered: 480 s remain (E0 01).
    sim->clearHostFrames();
    seq._checkImpedanceDuringStimulation = false;
    EXPECT_TRUE(manager().resumeStimulation());
    std::vector<Received> all = take();
    std::vector<StimWrite> w = writes(all);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].address, 13);
    // 600 - 120 = 480 = 0x01E0, written little-endian as E0 01 at register 13. The blocks at 7 and
    // 4 follow, and Start comes last.
    EXPECT_EQ(w[0].bytes, bytes({0xE0, 0x01}));
    EXPECT_EQ(w[1].address, 7);
    EXPECT_EQ(w[2].address, 4);
    EXPECT_EQ(all.back().command, Command::Start);
    // The flag was cleared just before this resume; the resume switches impedance checks back on.
    EXPECT_TRUE(seq._checkImpedanceDuringStimulation);

    // A second resume counts from what the start programmed, not from the 480 of the
    // first resume: 600 - 500 = 100 s.
    manager().stopStimulation();
    ASSERT_TRUE(waitFor([this] { return !(device().getDeviceStatus() & 8); }));
    device().setDeviceStimulating(false);
    // The remaining time uses the started plateau of 600, not the 480 written by the previous
    // resume: 600 - 500 = 100, so bytes {100, 0}.
    seq._stimIndexToResume = 500;
    sim->clearHostFrames();
    EXPECT_TRUE(manager().resumeStimulation());
    EXPECT_EQ(bank(13, 2), bytes({100, 0}));

    // All of it delivered: refused like a failed verification, nothing started.
    manager().stopStimulation();
    ASSERT_TRUE(waitFor([this] { return !(device().getDeviceStatus() & 8); }));
    device().setDeviceStimulating(false);
    // With 600 of 600 delivered, no time remains. Nothing is written or started, and the abort
    // count rises by exactly one.
    seq._stimIndexToResume = 600;
    sim->clearHostFrames();
    const int abortsBefore = aborts.count();
    EXPECT_FALSE(manager().resumeStimulation());
    all = take();
    EXPECT_EQ(count(all, Command::Start), 0);
    EXPECT_EQ(writes(all).size(), 0u);
    EXPECT_EQ(aborts.count(), abortsBefore + 1);

    // Nothing delivered: no register, a start.
    seq._stimIndexToResume = 0;
    sim->clearHostFrames();
    EXPECT_TRUE(manager().resumeStimulation());
    all = take();
    EXPECT_EQ(writes(all).size(), 0u);
    EXPECT_EQ(count(all, Command::Start), 1);
}

// Without a device (status 255, nothing open) a start is refused with a message that
// names the missing link; nothing is reported as started.
TEST_F(StimulationTest, StartWithoutADeviceIsRefusedAndNamesTheLink)
{
    manager().updateRegisterAdvcTableFromGUI(twoChannelSession());
    // No `connect()` call is made here, so the controller reports `NoDevice`.
    ASSERT_EQ(device().getDeviceStatus(), DeviceManager::NoDevice);
    const QString noLink = QStringLiteral("The stimulation was not started: there is no link to the stimulator.");
    const QString noLinkResume = QStringLiteral("The stimulation cannot be resumed: there is no link to the stimulator.");
    struct Row
    {
        const char *name;
        std::function<bool()> start;
        QString message;
    };
    const Row rows[] = {
        {"start", [this] { return manager().startStimulation(); }, noLink},
        {"sham start", [this] { return manager().startShamStimulation(15); }, noLink},
        {"resume", [this] { return manager().resumeStimulation(); }, noLinkResume},
        {"sham resume", [this] { return manager().resumeShamStimulation(); }, noLinkResume},
    };
    // Fresh spies for each row keep the counts per entry point. Each entry point must abort once,
    // report no `stimulationStarted` and emit only its own message.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SignalSpy aborts(&manager(), &Manager::abortCurrentStimulationProtocol);
        SignalSpy started(&manager(), &Manager::stimulationStarted);
        SignalSpy message(&manager(), &Manager::newMessage);
        EXPECT_FALSE(row.start());
        EXPECT_EQ(aborts.count(), 1);
        EXPECT_EQ(started.count(), 0);
        EXPECT_EQ(messages(message), QStringList({row.message}));
    }
}

TEST_F(StimulationTest, StartWhileTheDeviceStimulatesStopsAndAborts)
{
    ASSERT_TRUE(connect());
    manager().updateRegisterAdvcTableFromGUI(twoChannelSession());
    ASSERT_TRUE(manager().startStimulation());
    ASSERT_TRUE(waitFor([this] { return device().getDeviceStatus() & 8; }));
    SignalSpy aborts(&manager(), &Manager::abortCurrentStimulationProtocol);
    sim->clearHostFrames();
    // A second start while status bit 8 is set writes nothing. Instead it sends one Stop and
    // aborts.
    EXPECT_FALSE(manager().startStimulation());
    const std::vector<Received> all = take();
    EXPECT_EQ(writes(all).size(), 0u);
    EXPECT_EQ(count(all, Command::Stop), 1);
    EXPECT_EQ(aborts.count(), 1);
}

TEST_F(StimulationTest, AllChannelsEegWritesOneZeroAtFour)
{
    ASSERT_TRUE(connect());
    // A nonzero value is preloaded at 4 so the zero written by `allChannelsEEG` is a visible
    // change. The single frame shows there is no read-back or other command.
    sim->setStimRegister(4, 0x03);
    sim->clearHostFrames();
    manager().allChannelsEEG();
    const std::vector<Received> all = take();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].write.address, 4);
    EXPECT_EQ(all[0].write.bytes, bytes({0x00}));
}

TEST_F(StimulationTest, RemoteStartSchedulesTheImpedanceWindowFromTheSession)
{
    ASSERT_TRUE(connect());
    ProtocolSessionConfiguration p = twoChannelSession();
    manager().updateRegisterAdvcTableFromGUI(p);
    ASSERT_TRUE(manager().startStimulation());
    ASSERT_TRUE(waitFor([this] { return manager().deviceStatus() & 8; }));
    manager().stopStimulation();
    ASSERT_TRUE(waitFor([this] { return !(manager().deviceStatus() & 8); }));

    // Pre-EEG 10 s (the sequencer's), ramp-up 30 s, plateau 600 s, no sham.
    manager().stimProtocol()._preEEGDuration = 10;
    sim->clearHostFrames();
    manager()._onRemoteStartStimulationRequest();
    EXPECT_EQ(count(take(), Command::Start), 1);
    ASSERT_TRUE(waitFor([this] { return manager().deviceStatus() & 8; }));
    clock().advance(39999);
    EXPECT_EQ(count(take(), Command::ImpedanceOn), 0);
    clock().advance(1);
    EXPECT_EQ(count(take(), Command::ImpedanceOn), 1);
    // ImpedanceOff comes one plateau later: 600 s, which is 600 000 ms after ImpedanceOn.
    clock().advance(599999);
    EXPECT_EQ(count(take(), Command::ImpedanceOff), 0);
    clock().advance(1);
    EXPECT_EQ(count(take(), Command::ImpedanceOff), 1);

    // A sham session schedules no impedance window.
    manager().stopStimulation();
    ASSERT_TRUE(waitFor([this] { return !(manager().deviceStatus() & 8); }));
    p.isSham = true;
    p.rampSham = 15;
    manager().updateRegisterAdvcTableFromGUI(p);
    sim->clearHostFrames();
    manager()._onRemoteStartStimulationRequest();
    // 700 000 ms covers both instants of a non-sham window, so the absence of ImpedanceOn shows
    // that a sham schedules none.
    clock().advance(700000);
    const std::vector<Received> all = take();
    EXPECT_EQ(count(all, Command::Start), 1);
    EXPECT_EQ(count(all, Command::ImpedanceOn), 0);
}

// Firmware decides the impedance checks during tACS/tRNS and whether the tRNS filter is
// switched off before the start.
TEST_F(StimulationTest, FirmwareGatesImpedanceChecksAndTheTrnsFilterRegister)
{
    struct Row {
        int firmware;
        bool checks;
        bool filterOff;
    };
    // Firmware 593 is the first row with impedance checks and 1210 the first with a write at 251.
    // 592 and 1209 are the last values without each.
    for (const Row row : {Row{592, false, false}, Row{593, true, false}, Row{1209, true, false},
                          Row{1210, true, true}}) {
        SCOPED_TRACE(row.firmware);
        ASSERT_TRUE(connect(row.firmware));
        manager().updateRegisterAdvcTableFromGUI(twoChannelSession()); // 500 uA of tACS
        SignalSpy message(&manager(), &Manager::newMessage);
        sim->clearHostFrames();
        ASSERT_TRUE(manager().startStimulation());
        EXPECT_EQ(manager().stimProtocol()._checkImpedanceDuringStimulation, row.checks);
        // The warning is expected exactly when checks are off. Here that means firmware 592.
        EXPECT_EQ(messages(message).contains(
                      QStringLiteral("Warning: no impedance check will be done during TACs or TRNs stimulation.")),
                  !row.checks);
        bool wrote251 = false;
        for (const StimWrite &w : writes(take()))
            wrote251 = wrote251 || w.address == 251;
        EXPECT_EQ(wrote251, row.filterOff);
        EXPECT_TRUE(manager().stimProtocol()._isTACSorTRNS);
        TearDown();
        // Each row needs a new connection with its own firmware. Resetting the fixture gives every
        // row a fresh controller and simulator.
        SetUp();
    }
}

TEST(StimulationConfiguration, CopyFromTheWindowCorrects2000AndSkipsTheSame)
{
    CoreHarness h;
    Manager &m = *h.manager;
    SignalSpy updated(&m, &Manager::onRegisterAdvcTableUpdatedFromGUI);
    ProtocolSessionConfiguration p = twoChannelSession();
    p.electrodes[0].Atdcs = 2000;
    m.updateRegisterAdvcTableFromGUI(p);
    EXPECT_EQ(updated.count(), 1);
    // Stored as 1999: the same configuration with 1999 is no change.
    p.electrodes[0].Atdcs = 1999;
    m.updateRegisterAdvcTableFromGUI(p);
    EXPECT_EQ(updated.count(), 1);
    // The tRNS filter is part of what the stimulator delivers.
    p.trnsFiltering = 1;
    // Changing only the tRNS filter settings counts as a change and emits a second update.
    p.fc1tRNS = 100;
    m.updateRegisterAdvcTableFromGUI(p);
    EXPECT_EQ(updated.count(), 2);
    // -2000 is kept as it is.
    p.electrodes[0].Atdcs = -2000;
    m.updateRegisterAdvcTableFromGUI(p);
    EXPECT_EQ(updated.count(), 3);
    m.updateRegisterAdvcTableFromGUI(p);
    EXPECT_EQ(updated.count(), 3);
}
