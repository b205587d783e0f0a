// Sessions run end to end: the sequencer, a stand-in for the controller, the real device
// manager and a simulated stimulator whose clock runs Speed times faster than real time.
#include "devicemanager.h"
#include "impedancereading.h"
#include "protocolmanager.h"
#include "quenlink_sim.h"
#include "simulator/devicesimulator.h"

#include "sequencerrecorder.h"
#include "standincontroller.h"
#include "testutil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

constexpr double Speed = 25.0;

// The phase clock of the shortened session.
class FastClock : public ProtocolPhaseClock
{
public:
    void restart() override { _t.start(); }
    // Reports 0 until the first restart makes the timer valid. After that, 40 ms of wall time
    // reads as 1000 ms.
    qint64 elapsed() const override { return _t.isValid() ? qint64(_t.elapsed() * Speed) : 0; }

private:
    QElapsedTimer _t;
};

using testutil::waitFor;

// Packs two 16-bit halves: word(600, 700) = 700 × 65536 + 600 = 45875800. low is not masked, so it
// must fit in 16 bits.
quint32 word(quint32 low, quint32 high)
{
    return (high << 16) | low;
}

// Two lowercase hex digits per value, separated by spaces: {1, 0, 5} gives "01 00 05". A value
// above 255 would take more digits.
QString hex(std::initializer_list<int> bytes)
{
    QStringList out;
    for (int b : bytes)
        out << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
    return out.join(QLatin1Char(' '));
}

// What the device must have received for the sequencer's trace: each request of the sequencer
// becomes the commands the controller sends for it.
QStringList expectedCommands(const QStringList &trace, const StandInController::Session &s)
{
    QStringList out;
    // Every stimulation start writes the same setup and then the three timings. Each timing is a
    // low byte followed by a zero byte, so timings must stay under 256.
    auto start = [&](int up, int down, int plateau) {
        out << QStringLiteral("write 111: ee") << QStringLiteral("write 7: 02") << QStringLiteral("write 4: 03")
            << QStringLiteral("write 9: ") + hex({up, 0, down, 0, plateau, 0})
            << QStringLiteral("write 95: ") + hex({0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
            << QStringLiteral("start");
    };
    // Trace lines that match no branch, such as labels and reports, add no commands.
    for (QString line : trace) {
        // Drops the @state suffix. Lines inserted by a test have no suffix and pass unchanged.
        line = line.section(QLatin1Char('@'), 0, 0);
        // A sham start uses the sham ramp as its down ramp and a plateau of 10. The second sham
        // start rewrites only 13, 9 and 11 before starting again.
        if (line == QLatin1String("startStimulation()"))
            start(s.rampUp, s.rampDown, s.stimulation);
        else if (line.startsWith(QLatin1String("startShamStimulation(")))
            start(s.rampUp, s.rampSham, 10);
        else if (line.startsWith(QLatin1String("startSecondShamStimulation(")))
            out << QStringLiteral("write 13: 00 00") << QStringLiteral("write 9: ") + hex({s.rampSham, 0})
                << QStringLiteral("write 11: ") + hex({s.rampDown, 0}) << QStringLiteral("start");
        else if (line == QLatin1String("startImpedanceChecking()"))
            out << QStringLiteral("impedance on");
        else if (line == QLatin1String("stopImpedanceCheck()") || line == QLatin1String("stopImpedanceChecking()"))
            out << QStringLiteral("impedance off");
        else if (line == QLatin1String("allChannelsEEG()"))
            out << QStringLiteral("write 4: 00");
        else if (line == QLatin1String("test: stop"))
            out << QStringLiteral("stop");
        else if (line.startsWith(QLatin1String("checkElectrodeImpedance("))) {
            // The electrode number is the single character after the 24-character prefix
            // "checkElectrodeImpedance(", so n must be at most 9.
            const int n = line.mid(24, 1).toInt();
            // first is true when electrode n is the lowest selected one. ret is then the next
            // selected electrode, otherwise the lowest. For (2,01001000), first holds and ret = 4
            // + 1 = 5. For (5,01001000), first fails and ret = 1 + 1 = 2.
            const bool first = line.section(QLatin1Char(','), 1).indexOf(QLatin1Char('1')) == n - 1;
            const int ret = line.section(QLatin1Char(','), 1).indexOf(QLatin1Char('1'), first ? n : 0) + 1;
            out << QStringLiteral("write 111: ee");
            // Only the first electrode of a check sends the waveform setup; the later one reuses
            // it.
            if (first) {
                QStringList sine, noise;
                for (int c = 0; c < 8; ++c) {
                    sine << hex({0, 0, 0, 0, 0, 1});
                    noise << hex({0, 1});
                }
                out << QStringLiteral("write 9: ") + hex({1, 0, 1, 0, 5, 0})
                    << QStringLiteral("write 47: ") + sine.join(QLatin1Char(' '))
                    << QStringLiteral("write 31: ") + noise.join(QLatin1Char(' '));
            }
            QList<int> dc;
            // Sixteen bytes with one pair set starting at 2(n - 1), so bytes 2 and 3 for n = 2.
            for (int c = 0; c < 16; ++c)
                dc << (c == 2 * (n - 1) ? 0x33 : c == 2 * (n - 1) + 1 ? 0x13 : 0);
            QStringList dcText;
            for (int b : dc)
                dcText << hex({b});
            // For n = 2 and ret = 5 the masks are 1 << 4 = 0x10 for 7 and 0x02 | 0x10 = 0x12 for
            // 4.
            out << QStringLiteral("write 95: ") + dcText.join(QLatin1Char(' '))
                << QStringLiteral("write 7: ") + hex({1 << (ret - 1)})
                << QStringLiteral("write 4: ") + hex({(1 << (n - 1)) | (1 << (ret - 1))}) << QStringLiteral("start")
                << QStringLiteral("impedance on") << QStringLiteral("impedance off");
        }
    }
    return out;
}

// The states the sequencer went through, each once in order of first appearance after a change.
QList<int> statePath(const QStringList &trace)
{
    // A state seen again after another one is added again, so {0, 0, 1, 1, 0} gives {0, 1, 0}, and
    // a full session path opens and closes with 0.
    QList<int> path;
    for (const QString &line : trace) {
        const int state = line.section(QLatin1Char('@'), 1).toInt();
        if (path.isEmpty() || path.last() != state)
            path << state;
    }
    return path;
}

class SessionEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears the simulated link before the simulator attaches, and again in TearDown, so tests
        // do not share link state.
        qlsim_reset();
        devicesim::DeviceSimulator::Config c;
        c.name = "ZV-TESSARIN";
        c.channels = 8;
        c.speed = Speed;
        c.idleIntervalMs = 50;
        c.stimIntervalMs = 50;
        c.impedanceIntervalMs = 50;
        sim = std::make_unique<devicesim::DeviceSimulator>(c);
        ASSERT_TRUE(sim->attach());
        device = std::make_unique<DeviceManager>();
        device->setTimeout(10000);
        device->setIsaStimulationDevice(true);
        ASSERT_TRUE(device->openDevice(sim->hostAddress().data(), false));
        // Ticks every 40 ms of wall time, in step with the sped-up phase clock.
        pm.setTickInterval(int(1000 / Speed));
        pm.setPhaseClock(std::make_unique<FastClock>());
        controller = std::make_unique<StandInController>(*device, pm, Speed);
        // Frames sent while opening the device are dropped, so deviceCommands covers only what the
        // sequencer's requests produce.
        sim->clearHostFrames();
        wall.start();
    }
    void TearDown() override
    {
        // Teardown follows dependency order. The controller, which uses the device and pm, goes
        // first, and the device is closed before its simulator is removed.
        controller.reset();
        if (device)
            device->closeDevice(false);
        device.reset();
        sim.reset();
        qlsim_reset();
    }

    bool waitForEnd(int timeoutMs = testutil::WorkTimeoutMs)
    {
        return waitFor(
            [this] {
                // The session counts as over only when the last recorded line is the finished
                // report.
                return !rec.lines.isEmpty() && rec.lines.last().startsWith(QLatin1String("reportStimulationFinished"));
            },
            timeoutMs);
    }
    bool waitForState(int state)
    {
        return waitFor([this, state] { return pm.getCurrentState() == state; });
    }
    QStringList deviceCommands() const { return stimulationCommands(sim->hostFrames()); }

    ProtocolManager pm;
    // Declared after pm because its constructor connects to pm, and members are built in
    // declaration order.
    SequencerRecorder rec{&pm};
    std::unique_ptr<devicesim::DeviceSimulator> sim;
    std::unique_ptr<DeviceManager> device;
    std::unique_ptr<StandInController> controller;
    QElapsedTimer wall;
};

TEST_F(SessionEndToEnd, RealSessionWithImpedanceChecksDuringFullIntensity)
{
    // Timings of 1, 2 and 3 seconds make a session of 6 phase seconds, about 240 ms of wall time
    // at Speed 25, well inside the 3000 ms bound below.
    const StandInController::Session s{1, 2, 3, 0};
    controller->setSession(s);
    // Makes the sequencer start impedance checks in state 8 and stop them in state 9. The trace is
    // searched for both lines below.
    pm._checkImpedanceDuringStimulation = true;
    pm.startStimulationProtocol(1, 1, s.rampUp, s.rampDown, s.stimulation, 0);
    ASSERT_TRUE(waitForEnd());
    const QStringList trace = rec.lines;
    EXPECT_EQ(statePath(trace), (QList<int>{0, 1, 8, 2, 9, 3, 0})) << trace.join('\n').toStdString();
    EXPECT_EQ(trace.last(), QStringLiteral("reportStimulationFinished(0)@0"));
    EXPECT_EQ(pm.getCurrentState(), 0);
    EXPECT_FALSE(pm.isTicking());
    EXPECT_EQ(controller->events,
              (QStringList{"record 100", "record stop", "record 010", "full on", "full off", "record stop", "record 001",
                           "record stop"}));
    // Impedances were measured while the full intensity lasted.
    const int on = trace.indexOf(QStringLiteral("startImpedanceChecking()@8"));
    const int off = trace.indexOf(QStringLiteral("stopImpedanceCheck()@9"));
    ASSERT_GE(on, 0);
    ASSERT_GT(off, on);
    // Counts reports from the start line onward; at least one must arrive before the session ends.
    int reports = 0;
    for (int k = on; k < trace.size(); ++k)
        if (trace[k].startsWith(QLatin1String("reportImpedanceTest(")))
            ++reports;
    EXPECT_GT(reports, 0);
    QStringList withoutReports;
    for (const QString &line : trace)
        if (!line.startsWith(QLatin1String("reportImpedanceTest(")))
            withoutReports << line;
    EXPECT_EQ(deviceCommands(), expectedCommands(withoutReports, s));
    EXPECT_LT(wall.elapsed(), 3000);
}

TEST_F(SessionEndToEnd, ShamSession)
{
    const StandInController::Session s{1, 1, 16, 2};
    controller->setSession(s);
    pm.startStimulationProtocol(0, 1, s.rampUp, s.rampDown, s.stimulation, s.rampSham);
    ASSERT_TRUE(waitForEnd());
    const QStringList trace = rec.lines;
    // Sham adds states 5 and 6 between 9 and the end of the path.
    EXPECT_EQ(statePath(trace), (QList<int>{0, 1, 8, 2, 9, 5, 6, 3, 0})) << trace.join('\n').toStdString();
    EXPECT_EQ(trace.last(), QStringLiteral("reportStimulationFinished(0)@0"));
    EXPECT_EQ(deviceCommands(), expectedCommands(trace, s));
    // Both are read back from the simulator and must be 0 once the session has ended.
    EXPECT_EQ(sim->stimRegister(13), 0);
    EXPECT_EQ(sim->stimRegister(4), 0);
}

TEST_F(SessionEndToEnd, AbortDuringFullIntensity)
{
    const StandInController::Session s{1, 1, 20, 0};
    controller->setSession(s);
    pm.startStimulationProtocol(0, 2, s.rampUp, s.rampDown, s.stimulation, 0);
    // The abort is sent only once the sequencer has reached state 2.
    ASSERT_TRUE(waitForState(2));
    controller->stopAndAbort();
    ASSERT_TRUE(waitForEnd());
    const QStringList trace = rec.lines;
    EXPECT_EQ(statePath(trace), (QList<int>{0, 1, 8, 2, 9, 0})) << trace.join('\n').toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("stimulationStateLabel(Stimulation Aborted)@9")));
    EXPECT_EQ(trace.last(), QStringLiteral("reportStimulationFinished(0)@0"));
    EXPECT_EQ(controller->events.last(), QStringLiteral("record stop"));
    EXPECT_TRUE(controller->events.contains(QStringLiteral("full off")));
    QStringList withStop = trace;
    // The controller's stop reaches the device right after the ramping-down label. A marker line
    // inserted there places stop among the expected commands.
    withStop.insert(trace.indexOf(QStringLiteral("stimulationStateLabel(Stimulation Aborted: Ramping down)@9")) + 1,
                    QStringLiteral("test: stop"));
    EXPECT_EQ(deviceCommands(), expectedCommands(withStop, s));
    EXPECT_FALSE(pm.isTicking());
}

TEST_F(SessionEndToEnd, StimulatorEndsWithResultOneDuringTheRampUp)
{
    const StandInController::Session s{4, 1, 5, 0};
    controller->setSession(s);
    pm.startStimulationProtocol(0, 2, s.rampUp, s.rampDown, s.stimulation, 0);
    // Ends stimulation from the device side with result 1 while the sequencer is in state 8. No
    // full-intensity event happens after that.
    ASSERT_TRUE(waitForState(8));
    sim->endStimulation(1);
    ASSERT_TRUE(waitForEnd());
    const QStringList trace = rec.lines;
    EXPECT_EQ(statePath(trace), (QList<int>{0, 1, 8, 0})) << trace.join('\n').toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("allChannelsEEG()@8")));
    EXPECT_EQ(trace.last(), QStringLiteral("reportStimulationFinished(1)@0"));
    EXPECT_FALSE(controller->events.contains(QStringLiteral("full on")));
    EXPECT_EQ(controller->events.last(), QStringLiteral("record stop"));
    EXPECT_EQ(deviceCommands(), expectedCommands(trace, s));
    EXPECT_EQ(sim->stimRegister(4), 0);
    EXPECT_FALSE(pm.isTicking());
}

TEST_F(SessionEndToEnd, ManualCheckOfTwoElectrodes)
{
    // Channels 1 and 4 get word(600, 700) and the others 0. Every report for them must carry
    // 24201.
    for (int c = 0; c < 8; ++c)
        sim->setImpedance(c, c == 1 || c == 4 ? word(600, 700) : 0);
    QVector<bool> selection(8, false);
    selection[1] = selection[4] = true;
    pm.onManualImpedanceCheckRequest(selection);
    ASSERT_TRUE(waitFor([this] { return pm.getCurrentState() == 0; }));
    const QStringList trace = rec.lines;
    ASSERT_GE(trace.size(), 3);
    // The check closes with these three lines, all still in state 10, before the sequencer returns
    // to state 0.
    EXPECT_EQ(trace.mid(trace.size() - 3),
              (QStringList{"stopImpedanceChecking()@10", "allChannelsEEG()@10", "currentElectrodeCheckedLabel( )@10"}));
    // Trace numbers are 1-based (2 and 5), while reports use the indices 1 and 4 set in the
    // selection.
    EXPECT_EQ(trace.first(), QStringLiteral("checkElectrodeImpedance(2,01001000)@10"));
    EXPECT_TRUE(trace.contains(QStringLiteral("checkElectrodeImpedance(5,01001000)@10")));
    QMap<int, int> reports;
    for (const QString &line : trace) {
        if (!line.startsWith(QLatin1String("reportImpedanceTest(")))
            continue;
        const QStringList args = line.mid(20).section(QLatin1Char(')'), 0, 0).split(QLatin1Char(','));
        EXPECT_EQ(args[1].toInt(), 24201) << line.toStdString();
        reports[args[0].toInt()]++;
    }
    EXPECT_EQ(reports.keys(), (QList<int>{1, 4}));
    QStringList withoutReports;
    for (const QString &line : trace)
        if (!line.startsWith(QLatin1String("reportImpedanceTest(")))
            withoutReports << line;
    // No stimulation starts here, so the empty session's timings never enter the expected
    // commands.
    EXPECT_EQ(deviceCommands(), expectedCommands(withoutReports, {}));
    EXPECT_EQ(sim->stimRegister(4), 0);
}

} // namespace
