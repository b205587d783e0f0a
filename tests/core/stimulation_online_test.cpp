// Online changes of a running stimulation and the stimulator's tRNS filter.
#include "stimulationfixture.h"

#include "stimulationregisters.h"
#include "trnsfilter.h"

using namespace stimtest;
namespace SR = StimulationRegisters;

namespace {

QVector<int> eight(int first, int rest = 0)
{
    QVector<int> v(8, rest);
    v[0] = first;
    return v;
}

QVector<double> eightHz(double first)
{
    QVector<double> v(8, 0.0);
    v[0] = first;
    return v;
}

std::vector<int> addresses(const std::vector<Received> &all)
{
    std::vector<int> out;
    for (const StimWrite &w : writes(all))
        out.push_back(w.address);
    return out;
}

// What the user was told, as "code text" lines.
std::vector<std::string> told(const SignalSpy &messages)
{
    std::vector<std::string> texts;
    for (const QList<QVariant> &m : messages)
        texts.push_back(QStringLiteral("%1 %2").arg(m.at(0).toInt()).arg(m.at(1).toString()).toStdString());
    return texts;
}

const std::string PleaseWait = "5 Device is currently performing change. Please wait";
const std::string NotAccepted = "5 Error: the stimulator did not accept the online change.";

class OnlineChangeTest : public StimulationTest
{
protected:
    // A running session at full intensity on firmware above 1217.
    bool running(int firmware = 1256)
    {
        if (!connect(firmware))
            return false;
        manager().updateRegisterAdvcTableFromGUI(twoChannelSession());
        if (!manager().startStimulation() || !waitFor([this] { return manager().deviceStatus() & 8; }))
            return false;
        device().setFullStimulation(true);
        sim->clearHostFrames();
        return true;
    }

    // The dispatcher with the given operation; every array holds eight values.
    void change(int operation, int to, int stay, int from, const QVector<int> &dc, const QVector<int> &ac,
                const QVector<double> &f, const QVector<int> &p, const QVector<int> &rns)
    {
        manager().onStimulationOnlineChange(operation, to, stay, from, dc, ac, f, p, rns);
    }

    // A new controller and stimulator for the next row of a table.
    void restart()
    {
        h.reset();
        sim.reset();
        qlsim_reset();
        h = std::make_unique<CoreHarness>();
    }
};

} // namespace

TEST_F(OnlineChangeTest, OperationTable)
{
    ASSERT_TRUE(running());
    struct Row {
        int operation;
        std::vector<int> now;   // register writes at once
        std::vector<int> later; // register writes when the peak returns
    };
    const std::vector<Row> rows = {
        {208, {116}, {}},          {209, {148}, {}},          {210, {47}, {}},
        {211, {47}, {}},           {212, {148, 47, 47}, {}},  {213, {31}, {}},
        {217, {116}, {116}},       {218, {148}, {148}},       {214, {}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.operation);
        change(row.operation, 100, 200, 100, eight(900), eight(400), eightHz(12.0), eight(90), eight(100));
        EXPECT_EQ(addresses(take()), row.now);
        clock().advance(300); // the transition ends and a peak returns
        EXPECT_EQ(addresses(take()), row.later);
        clock().advance(200);
    }
}

TEST_F(OnlineChangeTest, RefusedRequestsWriteNothing)
{
    ASSERT_TRUE(running());
    SignalSpy message(&manager(), &Manager::newMessage);
    // 2001 uA is beyond what the configuration check accepts.
    QVector<int> dc = eight(1000);
    dc[5] = 2001;
    change(208, 100, 0, 0, dc, eight(0), eightHz(0), eight(0), eight(0));
    EXPECT_TRUE(writes(take()).empty());
    ASSERT_GE(message.count(), 1);
    EXPECT_EQ(message.last().at(1).toString(), QStringLiteral("Error: Template requested in Online Change is not correct."));

    // Client input the registers cannot carry: too few values, a transition beyond 16 bits.
    const int before = message.count();
    change(208, 100, 0, 0, QVector<int>(7, 0), eight(0), eightHz(0), eight(0), eight(0));
    change(209, 70000, 0, 0, eight(0), eight(100), eightHz(0), eight(0), eight(0));
    change(217, 100, -1, 100, eight(500), eight(0), eightHz(0), eight(0), eight(0));
    change(210, 0, 0, 0, eight(0), eight(0), QVector<double>(), eight(0), eight(0));
    EXPECT_TRUE(writes(take()).empty());
    EXPECT_EQ(message.count(), before + 4);

    // The slot itself refuses an amplitude out of range and keeps the in-progress mark.
    manager().onStimulationOnlineAtdcsChange(dc, 100);
    EXPECT_TRUE(writes(take()).empty());
    EXPECT_TRUE(device().isOnlineStimulationChangeEnabled());
    clock().advance(100);
    EXPECT_FALSE(device().isOnlineStimulationChangeEnabled());
}

TEST_F(OnlineChangeTest, AmplitudeBlocksAndInProgressRule)
{
    ASSERT_TRUE(running());
    // 1500 ms is DC 05 in every channel; electrode 2 returns, so its DC code is 0.
    QVector<int> dc = eight(2000);
    dc[1] = 700;
    manager().onStimulationOnlineAtdcsChange(dc, 1500);
    std::vector<StimWrite> w = writes(take());
    ASSERT_EQ(w.size(), 1u);
    ASSERT_EQ(w[0].bytes.size(), 32);
    EXPECT_EQ(w[0].bytes.mid(0, 4), bytes({0xEF, 0x7F, 0xDC, 0x05})); // 2000 written as 1999
    EXPECT_EQ(w[0].bytes.mid(4, 4), bytes({0x00, 0x00, 0xDC, 0x05}));
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(w[0].bytes.mid(4 * i + 2, 2), bytes({0xDC, 0x05}));

    // A second amplitude change within the transition is refused; a frequency change is not.
    manager().onStimulationOnlineAtacsChange(eight(300), 100);
    manager().onStimulationOnlineFtacsChange(eightHz(20.0));
    EXPECT_EQ(addresses(take()), std::vector<int>({47}));
    clock().advance(1500);
    manager().onStimulationOnlineAtacsChange(eight(300), 100);
    EXPECT_EQ(addresses(take()), std::vector<int>({148}));
}

TEST_F(OnlineChangeTest, AcChangesNeedFirmwareAbove1217)
{
    for (int firmware : {1217, 1218}) {
        SCOPED_TRACE(firmware);
        ASSERT_TRUE(running(firmware));
        manager().onStimulationOnlineAtacsChange(eight(300), 100);
        EXPECT_EQ(writes(take()).size(), firmware == 1217 ? 0u : 1u);
        TearDown();
        SetUp();
    }
}

TEST_F(OnlineChangeTest, Operation212WritesAcThenSinusTwice)
{
    ASSERT_TRUE(running());
    change(212, 100, 0, 0, eight(0), eight(400), eightHz(12.0), eight(90), eight(0));
    const std::vector<StimWrite> w = writes(take());
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].address, 148);
    EXPECT_EQ(w[1].address, 47);
    EXPECT_EQ(w[2].address, 47);
    // The last block carries the new frequency, phase and AC amplitude of channel 1.
    EXPECT_EQ(w[2].bytes.mid(0, 6), SR::encodeFrequency(12.0) + SR::encodePhase(90) + SR::encodeAcAmplitude(400));
}

// A peak holds the stimulator until its return: a peak of the other kind asked for
// meanwhile is refused, and one asked for after the return is taken. Each returns to the
// level of its own kind from before it.
TEST_F(OnlineChangeTest, PeaksOfBothKindsEachReturnToTheirOwnValues)
{
    ASSERT_TRUE(running());
    SignalSpy message(&manager(), &Manager::newMessage);
    // In force: DC 1000 and AC 500 on electrode 1.
    change(217, 100, 1000, 100, eight(1200), eight(0), eightHz(0), eight(0), eight(0));
    EXPECT_EQ(bank(116, 2), SR::encodeDcAmplitude(1200));
    clock().advance(150);
    take();
    change(218, 100, 1000, 100, eight(0), eight(700), eightHz(0), eight(0), eight(0));
    EXPECT_TRUE(writes(take()).empty());
    EXPECT_EQ(message.count(), 1);

    clock().advance(950); // the DC peak returns at 1100 ms
    EXPECT_EQ(addresses(take()), std::vector<int>({116}));
    EXPECT_EQ(bank(116, 2), SR::encodeDcAmplitude(1000));
    clock().advance(100); // its return time is over
    change(218, 100, 1000, 100, eight(0), eight(700), eightHz(0), eight(0), eight(0));
    EXPECT_EQ(bank(148, 2), SR::encodeAcAmplitude(700));
    clock().advance(1100);
    EXPECT_EQ(addresses(take()), std::vector<int>({148, 148}));
    EXPECT_EQ(bank(148, 2), SR::encodeAcAmplitude(500));
    EXPECT_EQ(bank(116, 2), SR::encodeDcAmplitude(1000));
    EXPECT_EQ(message.count(), 1);
}

// A second DC peak asked for while the first rises or is held is refused: the first
// returns to the level in force before it (DC 1000 uA), and a later peak saves the level
// of its own time again.
TEST_F(OnlineChangeTest, SecondPeakOfOneKindIsRefusedWhileTheFirstRuns)
{
    struct Row
    {
        const char *name;
        int secondAt; // ms after the first peak's request
    };
    for (const Row &row : {Row{"during the rise", 50}, Row{"during the hold", 150}}) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(running());
        change(217, 100, 1000, 100, eight(1200), eight(0), eightHz(0), eight(0), eight(0));
        EXPECT_EQ(bank(116, 2), SR::encodeDcAmplitude(1200));
        clock().advance(row.secondAt);
        change(217, 100, 1000, 100, eight(1500), eight(0), eightHz(0), eight(0), eight(0));
        EXPECT_EQ(bank(116, 2), SR::encodeDcAmplitude(1200));
        clock().advance(3000);
        EXPECT_EQ(bank(116, 2), SR::encodeDcAmplitude(1000));
        change(217, 100, 100, 100, eight(800), eight(0), eightHz(0), eight(0), eight(0));
        EXPECT_EQ(bank(116, 2), SR::encodeDcAmplitude(800));
        clock().advance(300);
        EXPECT_EQ(bank(116, 2), SR::encodeDcAmplitude(1000));
        restart();
    }
}

// The peak of the rows below: up in 100 ms, held 500 ms, back in 100 ms. Its return falls
// due at 600 ms and it is over at 700 ms.
constexpr int PeakUp = 100, PeakHold = 500, PeakBack = 100;
constexpr int PeakEnd = PeakUp + PeakHold + PeakBack;

// A peak keeps to its own times whatever amplitude change is asked for while it runs: the
// change is refused and the user told to wait, even one whose transition lasts a minute,
// and the peak's return is sent when it falls due, with the peak's own return time, to
// the level from before the peak. Once the peak is over the same request is taken.
TEST_F(OnlineChangeTest, PeakIsBackOnTimeWhateverChangeIsAskedDuringIt)
{
    struct Row
    {
        const char *name;
        int peak; // 217 DC peak, 218 AC peak
        int peakLevel;
        int during; // the operation asked for 300 ms into the peak, with a minute's transition
        int duringLevel;
    };
    const Row rows[] = {
        {"DC peak and a long AC change", 217, 1200, 209, 600},
        {"AC peak and a long DC change", 218, 700, 208, 1100},
        {"DC peak and a long plain DC change", 217, 1200, 208, 1300},
        {"DC peak and an AC peak with a long rise", 217, 1200, 218, 800},
    };
    constexpr int Minute = 60000;
    auto isDc = [](int operation) { return operation == 208 || operation == 217; };
    auto level = [&](int operation, int uA) {
        return isDc(operation) ? SR::encodeDcAmplitude(uA) : SR::encodeAcAmplitude(uA);
    };
    auto reg = [&](int operation) { return isDc(operation) ? 116 : 148; };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(running());
        SignalSpy message(&manager(), &Manager::newMessage);
        // In force: DC 1000 and AC 500 on electrode 1.
        const int before = isDc(row.peak) ? 1000 : 500;
        auto ask = [&](int operation, int to, int level) {
            change(operation, to, PeakHold, PeakBack, eight(level), eight(level), eightHz(0), eight(0), eight(0));
        };
        ask(row.peak, PeakUp, row.peakLevel);
        EXPECT_EQ(bank(reg(row.peak), 2), level(row.peak, row.peakLevel));
        clock().advance(300);
        const QByteArray untouched = bank(reg(row.during), 4);
        take();
        ask(row.during, Minute, row.duringLevel);
        EXPECT_TRUE(writes(take()).empty());
        EXPECT_EQ(told(message), std::vector<std::string>({PleaseWait}));

        clock().advance(PeakUp + PeakHold - 300 - 1);
        EXPECT_TRUE(writes(take()).empty());
        clock().advance(1); // the return falls due
        EXPECT_EQ(addresses(take()), std::vector<int>({reg(row.peak)}));
        EXPECT_EQ(bank(reg(row.peak), 4), level(row.peak, before) + bytes({PeakBack, 0}));
        clock().advance(PeakEnd + 1000 - (PeakUp + PeakHold));
        EXPECT_TRUE(writes(take()).empty());
        EXPECT_EQ(bank(reg(row.peak), 2), level(row.peak, before));
        if (reg(row.during) != reg(row.peak))
            EXPECT_EQ(bank(reg(row.during), 4), untouched);

        ask(row.during, Minute, row.duringLevel);
        EXPECT_EQ(addresses(take()), std::vector<int>({reg(row.during)}));
        EXPECT_EQ(bank(reg(row.during), 2), level(row.during, row.duringLevel));
        EXPECT_EQ(told(message).size(), 1u);
        restart();
    }
}

// A stop during a peak is the last thing the stimulator receives: the peak's return is
// not sent, however long one waits.
TEST_F(OnlineChangeTest, StopDuringAPeakIsTheLastThingTheStimulatorReceives)
{
    for (const int peak : {217, 218}) {
        SCOPED_TRACE(peak);
        ASSERT_TRUE(running());
        change(peak, PeakUp, PeakHold, PeakBack, eight(1200), eight(700), eightHz(0), eight(0), eight(0));
        EXPECT_EQ(addresses(take()), std::vector<int>({peak == 217 ? 116 : 148}));
        clock().advance(300);
        manager().stopStimulation();
        EXPECT_EQ(count(take(), Command::Stop), 1);
        EXPECT_TRUE(waitFor([this] { return !(manager().deviceStatus() & 8); }));
        clock().advance(2 * 60000); // the peak's times, and a minute's transition, go by
        EXPECT_TRUE(writes(take()).empty()) << "a write reached the stimulator after the stop";
        EXPECT_FALSE(device().isOnlineStimulationChangeEnabled());
        restart();
    }
}

// An operation of more than one write, or a peak with its return, asked for while a
// peak runs or another change's transition lasts, is refused whole: the user is told to
// wait and nothing reaches the stimulator. Once that is over the same request is taken
// whole, with nothing told. Frequency, phase and tRNS changes do not wait for it.
TEST_F(OnlineChangeTest, ChangeAskedDuringAPeakOrATransitionIsTakenWholeOrRefusedWhole)
{
    struct Busy
    {
        const char *name;
        int operation;
        int to; // its rise or transition, ms
        int level;
    };
    const Busy busies[] = {
        {"a DC peak", 217, PeakUp, 1200},
        {"an AC peak", 218, PeakUp, 700},
        {"a DC change's transition", 208, 1000, 1100},
        {"an AC change's transition", 209, 1000, 600},
    };
    struct Asked
    {
        int operation;
        std::vector<int> whole; // the writes of the request taken whole
        bool waits;             // refused while the stimulator is busy
    };
    const Asked askeds[] = {
        {212, {148, 47, 47}, true}, {217, {116}, true}, {218, {148}, true},
        {210, {47}, false},         {211, {47}, false}, {213, {31}, false},
    };
    constexpr int Over = 1200; // every busy change, and every peak asked for, is over
    ASSERT_TRUE(running());
    SignalSpy message(&manager(), &Manager::newMessage);
    int level = 0;
    for (const Busy &busy : busies) {
        for (const Asked &asked : askeds) {
            SCOPED_TRACE(std::string(busy.name) + ", then " + std::to_string(asked.operation));
            change(busy.operation, busy.to, PeakHold, PeakBack, eight(busy.level), eight(busy.level), eightHz(0),
                   eight(0), eight(0));
            EXPECT_EQ(writes(take()).size(), 1u);
            clock().advance(300);
            const QByteArray bankBefore = bank(0, 256);
            ++level; // every request asks for values of its own
            auto ask = [&] {
                change(asked.operation, 100, 200, 100, eight(300 + level), eight(300 + level), eightHz(11.0 + level),
                       eight(level), eight(level));
            };
            ask();
            if (asked.waits) {
                EXPECT_TRUE(writes(take()).empty());
                EXPECT_EQ(bank(0, 256), bankBefore);
                EXPECT_EQ(told(message), std::vector<std::string>({PleaseWait}));
            } else {
                EXPECT_EQ(addresses(take()), asked.whole);
                EXPECT_TRUE(message.isEmpty());
            }
            message.clear();
            clock().advance(Over);
            take();
            ask();
            EXPECT_EQ(addresses(take()), asked.whole);
            EXPECT_TRUE(message.isEmpty());
            clock().advance(Over);
            take();
            message.clear();
        }
    }
}

// The combined tACS change is refused whole wherever its AC amplitude alone would be:
// on firmware 1217 and while the session is not at full intensity (during its ramp).
// Nothing reaches the stimulator, and the user is told what the amplitude change alone
// tells.
TEST_F(OnlineChangeTest, TacsChangeIsRefusedWholeWhereItsAmplitudeIsRefused)
{
    struct Row
    {
        const char *name;
        int firmware;
        bool full;
    };
    const Row rows[] = {{"firmware 1217", 1217, true}, {"ramp", 1256, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(running(row.firmware));
        device().setFullStimulation(row.full);
        SignalSpy message(&manager(), &Manager::newMessage);
        change(209, 100, 0, 0, eight(0), eight(400), eightHz(0), eight(0), eight(0));
        EXPECT_TRUE(writes(take()).empty());
        const std::vector<std::string> amplitudeAlone = told(message);
        message.clear();
        clock().advance(200);
        const QByteArray bankBefore = bank(0, 256);
        change(212, 100, 0, 0, eight(0), eight(400), eightHz(12.0), eight(90), eight(0));
        EXPECT_TRUE(writes(take()).empty());
        EXPECT_EQ(bank(0, 256), bankBefore);
        EXPECT_EQ(told(message), amplitudeAlone);
        restart();
    }
}

// A part of the combined tACS change that the stimulator does not take ends the change:
// nothing of it is sent afterwards, what it took already is set back to the values from
// before, the session keeps those values and no frequency trigger is sent. The user is
// told the change was not accepted.
TEST_F(OnlineChangeTest, TacsChangeWithAPartNotTakenLeavesTheStimulatorAsItWas)
{
    struct Row
    {
        const char *name;
        int lost; // the write of the change that is lost: 0 the amplitudes, 1 and 2 the sinus blocks
        std::vector<int> sent;
    };
    const Row rows[] = {
        {"amplitudes lost", 0, {148}},
        {"frequency lost", 1, {148, 47, 148, 47}},
        {"phase lost", 2, {148, 47, 47, 148, 47}},
    };
    stimIntervalMs = 0.05;
    ASSERT_TRUE(running());
    SignalSpy message(&manager(), &Manager::newMessage);
    SignalSpy trigger(&manager(), &Manager::newTrigger);
    // In force: AC 500 uA at 10 Hz, phase 0, on electrode 1.
    const QByteArray sinusBefore = bank(47, 48);
    ASSERT_EQ(sinusBefore.mid(0, 6), SR::encodeFrequency(10.0) + SR::encodePhase(0) + SR::encodeAcAmplitude(500));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Set back, the AC amplitudes move to those from before in the change's time.
        const QByteArray acAfter = row.lost == 0 ? bank(148, 32) : SR::onlineAcBlock(eight(500), 100).bytes;
        sim->refuseStimulationWrites(row.lost, 1);
        change(212, 100, 0, 0, eight(0), eight(400), eightHz(12.0), eight(90), eight(0));
        EXPECT_EQ(addresses(take()), row.sent);
        EXPECT_EQ(bank(148, 32), acAfter);
        EXPECT_EQ(bank(47, 48), sinusBefore);
        EXPECT_EQ(told(message), std::vector<std::string>({NotAccepted}));
        EXPECT_EQ(trigger.count(), 0);
        message.clear();
        clock().advance(200);
        // The session kept the values from before: a phase change re-encodes them.
        change(211, 0, 0, 0, eight(0), eight(0), eightHz(0), eight(45), eight(0));
        const std::vector<StimWrite> w = writes(take());
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0].bytes.mid(0, 6), SR::encodeFrequency(10.0) + SR::encodePhase(45) + SR::encodeAcAmplitude(500));
        change(211, 0, 0, 0, eight(0), eight(0), eightHz(0), eight(0), eight(0));
        take();
    }
    // Taken whole, it sends its frequency trigger once.
    change(212, 100, 0, 0, eight(0), eight(400), eightHz(12.0), eight(90), eight(0));
    EXPECT_EQ(addresses(take()), std::vector<int>({148, 47, 47}));
    EXPECT_EQ(trigger.count(), 1);
    EXPECT_TRUE(message.isEmpty());
}

TEST_F(OnlineChangeTest, RefusedWriteKeepsTheSessionValues)
{
    ASSERT_TRUE(running());
    SignalSpy message(&manager(), &Manager::newMessage);
    // The link refuses the frequency change (as it does while it replays a demo file):
    // the phase change that follows still re-encodes the old frequency.
    device().setDemoMode(true, nullptr);
    manager().onStimulationOnlineFtacsChange(eightHz(40.0));
    manager().onStimulationOnlineAtdcsChange(eight(1500), 100);
    device().setDemoMode(false, nullptr);
    ASSERT_EQ(message.count(), 2);
    EXPECT_EQ(message.at(0).at(1).toString(), QStringLiteral("Error: the stimulator did not accept the online change."));
    take();
    manager().onStimulationOnlinePtacsChange(eight(45));
    const std::vector<StimWrite> w = writes(take());
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].bytes.mid(0, 6), SR::encodeFrequency(10.0) + SR::encodePhase(45) + SR::encodeAcAmplitude(500));
    // A DC peak saves what the device holds: 1000, not the refused 1500.
    clock().advance(200);
    change(217, 100, 100, 100, eight(1200), eight(0), eightHz(0), eight(0), eight(0));
    clock().advance(200);
    EXPECT_EQ(bank(116, 2), SR::encodeDcAmplitude(1000));
}

TEST_F(OnlineChangeTest, FrequencyChangeSendsTrigger204)
{
    ASSERT_TRUE(running());
    SignalSpy trigger(&manager(), &Manager::newTrigger);
    manager().onStimulationOnlineFtacsChange(eightHz(20.0));
    ASSERT_EQ(trigger.count(), 1);
    EXPECT_EQ(trigger.at(0).at(0).value<Trigger>().getCode(), 204);
    device().setDeviceStimulating(false);
    manager().onStimulationOnlineFtacsChange(eightHz(30.0));
    EXPECT_EQ(trigger.count(), 1) << "no change while the device does not stimulate";
}

TEST_F(OnlineChangeTest, TrnsAmplitudeUsesSevenBitFractionsFrom1244)
{
    for (int firmware : {1243, 1244}) {
        SCOPED_TRACE(firmware);
        ASSERT_TRUE(running(firmware));
        manager().onStimulationOnlineAtrnsChange(eight(3));
        const std::vector<StimWrite> w = writes(take());
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0].address, 31);
        // 3 / 640: 1/213 in 8-bit mode, the smallest 7-bit fraction 1/127 from 1244 on.
        EXPECT_EQ(w[0].bytes.mid(0, 2), firmware == 1243 ? bytes({0x01, 213}) : bytes({0x01, 127}));
        manager().onStimulationOnlineAtrnsChange(eight(641));
        EXPECT_TRUE(writes(take()).empty());
        TearDown();
        SetUp();
    }
}

// ---- tRNS filter ------------------------------------------------------------------------

TEST_F(StimulationTest, TrnsFilterTapsFactorAndMask)
{
    ASSERT_TRUE(connect());
    ProtocolSessionConfiguration p = twoChannelSession();
    p.electrodes[0].Atrns = 200;
    p.electrodes[2].Atrns = -100;
    manager().updateRegisterAdvcTableFromGUI(p);

    sim->clearHostFrames();
    EXPECT_TRUE(manager().onUpdateTRNSFiltering(1, 100, 500));
    EXPECT_EQ(addresses(take()), std::vector<int>({200, 253, 251}));
    EXPECT_EQ(quint8(sim->stimRegister(250)), 127); // the centre tap
    EXPECT_EQ(quint8(sim->stimRegister(249)), 119);
    EXPECT_EQ(quint8(sim->stimRegister(245)), 0);
    EXPECT_EQ(bank(251, 1), bytes({0x05})); // electrodes 1 and 3 carry tRNS

    EXPECT_TRUE(manager().onUpdateTRNSFiltering(3, 0, 10));
    EXPECT_EQ(quint8(sim->stimRegister(250)), 127);
    EXPECT_EQ(qint8(sim->stimRegister(249)), -3);

    manager().onEnableTRNSFilter(QVector<int>(51, 1), 300);
    EXPECT_EQ(bank(253, 2), bytes({0x2C, 0x01}));

    sim->clearHostFrames();
    EXPECT_TRUE(manager().onUpdateTRNSFiltering(0, 0, 0));
    const std::vector<StimWrite> w = writes(take());
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].address, 251);
    EXPECT_EQ(w[0].bytes, bytes({0x00}));
}

TEST_F(StimulationTest, TrnsFilterRefusesWhatItCannotDesignOrCarry)
{
    ASSERT_TRUE(connect());
    SignalSpy message(&manager(), &Manager::newMessage);
    sim->clearHostFrames();
    EXPECT_FALSE(manager().onUpdateTRNSFiltering(1, 0, 500));    // 0 Hz low-pass
    EXPECT_FALSE(manager().onUpdateTRNSFiltering(2, 100, 100));  // empty band
    EXPECT_FALSE(manager().onUpdateTRNSFiltering(3, 0, 500));    // high-pass at Nyquist
    EXPECT_FALSE(manager().onUpdateTRNSFiltering(4, 10, 100));   // unknown type
    manager().onEnableTRNSFilter(QVector<int>(50, 1), 300);     // 50 taps
    manager().onEnableTRNSFilter(QVector<int>(51, 1), 70000);   // factor beyond 16 bits
    EXPECT_TRUE(writes(take()).empty());
    EXPECT_EQ(message.count(), 6);
}

TEST_F(StimulationTest, StartWithAnImpossibleTrnsFilterIsRefusedBeforeAnyRegister)
{
    ASSERT_TRUE(connect());
    ProtocolSessionConfiguration p = twoChannelSession();
    p.electrodes[0].Atrns = 200;
    p.trnsFiltering = 2;
    p.fc1tRNS = 100;
    p.fc2tRNS = 100;
    manager().updateRegisterAdvcTableFromGUI(p);
    SignalSpy aborts(&manager(), &Manager::abortCurrentStimulationProtocol);
    SignalSpy message(&manager(), &Manager::newMessage);
    sim->clearHostFrames();
    EXPECT_FALSE(manager().startStimulation());
    const std::vector<Received> all = take();
    EXPECT_TRUE(writes(all).empty());
    EXPECT_EQ(count(all, Command::Start), 0);
    EXPECT_EQ(aborts.count(), 1);
    EXPECT_EQ(message.count(), 1);

    // A designable band-pass from the session is written after the filter was switched
    // off, before the start command.
    p.fc1tRNS = 10;
    p.fc2tRNS = 100;
    manager().updateRegisterAdvcTableFromGUI(p);
    sim->clearHostFrames();
    EXPECT_TRUE(manager().startStimulation());
    const std::vector<Received> started = take();
    const std::vector<int> a = addresses(started);
    ASSERT_GE(a.size(), 4u);
    EXPECT_EQ(std::vector<int>(a.end() - 4, a.end()), std::vector<int>({251, 200, 253, 251}));
    EXPECT_EQ(started.back().command, Command::Start);
    EXPECT_EQ(bank(251, 1), bytes({0x01}));
}
