#include "protocolmanager.h"

#include "logcapture.h"
#include "sequencerrecorder.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// A phase clock the test steps by hand.
class SteppedClock : public ProtocolPhaseClock
{
public:
    void restart() override { start = now; }
    qint64 elapsed() const override { return now - start; }
    qint64 start = 0;
    qint64 now = 0;
};

// A sequencer on a stepped clock whose timer never fires by itself: the test ticks it.
class Sequencer : public ::testing::Test
{
protected:
    Sequencer()
        : rec(&pm)
    {
        auto c = std::make_unique<SteppedClock>();
        clock = c.get();
        pm.setPhaseClock(std::move(c));
        pm.setTickInterval(24 * 3600 * 1000);
    }

    // One tick of a timer that fires a millisecond before each full second of the phase.
    void tick()
    {
        const qint64 e = clock->now - clock->start;
        clock->now = clock->start + ((e + 1) / 1000 + 1) * 1000 - 1;
        pm.timeOut();
    }
    void ticks(int n)
    {
        for (int k = 0; k < n; ++k)
            tick();
    }

    ProtocolManager pm;
    SteppedClock *clock = nullptr;
    SequencerRecorder rec;
};

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

QString status(int code, int index, int state)
{
    return QStringLiteral("stimulationStatus(%1,%2)@%3").arg(code).arg(index).arg(state);
}

TEST_F(Sequencer, RealSessionWithPreAndPostEEG)
{
    pm._checkImpedanceDuringStimulation = true;
    // P 2, Q 2, U 2, D 2, full intensity 3 s: T = 7.
    pm.startStimulationProtocol(2, 2, 2, 2, 3, 0);
    EXPECT_TRUE(pm.isTicking());
    ticks(2);
    EXPECT_FALSE(pm.isTicking());
    QStringList expected{
        status(0, 0, 0),
        s("stimulationStateLabel(Pre-Stimulation EEG Recording)@1"),
        s("startEEGRecording(1,0,0)@1"),
        status(1, 1, 1),
        status(1, 2, 1),
        s("stopEEGRecording()@1"),
        s("stimulationStateLabel(Writing Tessarin Registers 0%)@1"),
        s("startStimulation()@1"),
    };
    EXPECT_EQ(rec.take(), expected);

    pm.stimulationStarted();
    EXPECT_TRUE(pm.isTicking());
    ticks(7);
    expected = QStringList{
        s("stimulationStateLabel(Stimulating)@1"),
        s("setLedOnStimulation(1)@1"),
        s("startEEGRecording(0,1,0)@1"),
        s("reportStimulationStarted()@1"),
        status(8, 3, 8),
        status(8, 4, 8),
        s("beginFullStimulation()@8"),
        s("startImpedanceChecking()@8"),
        status(2, 5, 2),
        status(2, 6, 2),
        status(2, 7, 2),
        s("endFullStimulation()@2"),
        s("stopImpedanceCheck()@9"),
        status(9, 8, 9),
        status(9, 9, 9),
    };
    EXPECT_EQ(rec.take(), expected);

    pm.stimulationFinished(0);
    ticks(2);
    expected = QStringList{
        s("setLedOnStimulation(0)@9"),
        s("allChannelsEEG()@9"),
        s("stimulationStateLabel(Post-Stimulation EEG Recording)@9"),
        s("stopEEGRecording()@9"),
        s("startEEGRecording(0,0,1)@9"),
        status(3, 9, 3),
        status(3, 10, 3),
        status(3, 11, 3),
        s("stimulationStateLabel(Finished)@3"),
        s("stopEEGRecording()@0"),
        s("reportStimulationFinished(0)@0"),
    };
    EXPECT_EQ(rec.take(), expected);
    EXPECT_EQ(pm.getCurrentState(), 0);
    EXPECT_FALSE(pm.isTicking());
}

TEST_F(Sequencer, ShamSessionWithPostEEG)
{
    // P 0, Q 1, U 2, D 2, full intensity 20 s (T = 24), sham ramps of 3 s.
    pm.startStimulationProtocol(0, 1, 2, 2, 20, 3);
    EXPECT_FALSE(pm.isTicking());
    pm.stimulationStarted();
    ticks(13);
    QStringList expected{
        status(0, 0, 0),
        s("stimulationStateLabel(Writing Tessarin Registers 0%)@1"),
        s("startShamStimulation(3)@1"),
        s("stimulationStateLabel(Stimulating)@1"),
        s("setLedOnStimulation(1)@1"),
        s("startEEGRecording(0,1,0)@1"),
        s("reportStimulationStarted()@1"),
        status(8, 1, 8),
        status(8, 2, 8),
        s("beginFullStimulation()@8"),
    };
    for (int i = 3; i <= 12; ++i)
        expected << status(2, i, 2);
    // Full intensity of a sham session ends ten seconds after the ramp-up, whatever T is.
    expected << s("endFullStimulation()@2") << status(9, 13, 9);
    EXPECT_EQ(rec.take(), expected);

    // The first ramp is over: the pause, silently.
    pm.stimulationFinished(0);
    EXPECT_EQ(pm.getCurrentState(), 5);
    EXPECT_TRUE(rec.take().isEmpty());
    ticks(6);
    expected.clear();
    for (int i = 14; i <= 17; ++i)
        expected << status(5, i, 5);
    // From T - D - S - 1 = 18 the closing ramp is asked for on every tick until it starts.
    expected << status(5, 18, 5) << s("startSecondShamStimulation(3)@5") << status(5, 19, 5)
             << s("startSecondShamStimulation(3)@5");
    EXPECT_EQ(rec.take(), expected);

    pm.stimulationStarted();
    EXPECT_EQ(pm.getCurrentState(), 6);
    ticks(3);
    pm.stimulationFinished(0);
    ticks(1);
    expected = QStringList{
        status(6, 20, 6),
        status(6, 21, 6),
        s("endFullStimulation()@6"),
        status(6, 22, 6),
        s("endFullStimulation()@6"),
        s("setLedOnStimulation(0)@6"),
        s("allChannelsEEG()@6"),
        s("stimulationStateLabel(Post-Stimulation EEG Recording)@3"),
        s("stopEEGRecording()@3"),
        s("startEEGRecording(0,0,1)@3"),
        status(3, 24, 3),
        status(3, 25, 3),
        s("stimulationStateLabel(Finished)@3"),
        s("stopEEGRecording()@0"),
        s("reportStimulationFinished(0)@0"),
    };
    EXPECT_EQ(rec.take(), expected);
    EXPECT_FALSE(pm.isTicking());
}

TEST_F(Sequencer, StartWithoutPreEEGRequestsTheStimulatorAtOnce)
{
    for (int sham : {0, 4}) {
        SCOPED_TRACE(sham);
        pm.startStimulationProtocol(0, 0, 5, 5, 60, sham);
        const QStringList expected{status(0, 0, 0),
                                   s("stimulationStateLabel(Writing Tessarin Registers 0%)@1"),
                                   sham ? s("startShamStimulation(4)@1") : s("startStimulation()@1")};
        EXPECT_EQ(rec.take(), expected);
        EXPECT_EQ(pm.getCurrentState(), 1);
        EXPECT_FALSE(pm.isTicking());
        pm.abortCurrentStimulationProtocol();
        rec.take();
    }
}

TEST_F(Sequencer, StartWithoutPreEEGDuringAnotherSessionAsksForTheStimulationOnce)
{
    // A new session replaces one in its post-stimulation EEG, whose tick would otherwise run
    // on in state 1 and request the stimulation again.
    pm.setTickInterval(5);
    pm.startStimulationProtocol(0, 5, 1, 1, 1, 0);
    pm.stimulationStarted();
    ticks(3);
    pm.stimulationFinished(0);
    ASSERT_EQ(pm.getCurrentState(), 3);
    ASSERT_TRUE(pm.isTicking());
    rec.take();
    pm.startStimulationProtocol(0, 0, 1, 1, 1, 0);
    EXPECT_FALSE(pm.isTicking());
    QTest::qWait(50);
    EXPECT_EQ(rec.take().filter(QStringLiteral("startStimulation()")).size(), 1);
}

TEST_F(Sequencer, CatchUpAtTheFullSecond)
{
    struct Case
    {
        qint64 elapsed;
        int index;
    };
    for (const Case c : {Case{999, 1}, Case{1000, 2}, Case{1999, 2}, Case{2000, 2}}) {
        SCOPED_TRACE(c.elapsed);
        pm.startStimulationProtocol(10, 0, 0, 0, 10, 0);
        clock->now = clock->start + c.elapsed;
        pm.timeOut();
        EXPECT_EQ(pm.stimIndex(), c.index);
    }
    // Never more than one extra step per tick.
    pm.startStimulationProtocol(10, 0, 0, 0, 10, 0);
    clock->now = clock->start + 5000;
    pm.timeOut();
    EXPECT_EQ(pm.stimIndex(), 2);
}

TEST_F(Sequencer, ZeroRampUpEndsOnTheFirstTick)
{
    pm.startStimulationProtocol(0, 0, 0, 1, 5, 0);
    pm.stimulationStarted();
    rec.take();
    tick();
    EXPECT_EQ(rec.take(), (QStringList{status(8, 1, 8), s("beginFullStimulation()@8")}));
    EXPECT_EQ(pm.getCurrentState(), 2);
}

TEST_F(Sequencer, ShamFullIntensityEndsTenSecondsAfterTheRampUpWhateverTheLength)
{
    int second = -1;
    int ended = -1;
    QObject::connect(&pm, &ProtocolManager::stimulationStatus, [&](int, int index) { second = index; });
    QObject::connect(&pm, &ProtocolManager::endFullStimulation, [&] { ended = second; });
    for (int full : {5, 100}) {
        SCOPED_TRACE(full);
        ended = -1;
        pm.startStimulationProtocol(0, 0, 3, 3, full, 2);
        pm.stimulationStarted();
        for (int k = 0; k < 40 && ended < 0; ++k)
            tick();
        EXPECT_EQ(ended, 13);
        pm.abortCurrentStimulationProtocol();
        pm.stimulationFinished(0);
        rec.take();
    }
}

TEST_F(Sequencer, CounterHeldPastTheEndOfTheStimulation)
{
    // T = 3: with the device late to report its end the counter keeps rising one per tick.
    pm.startStimulationProtocol(0, 0, 1, 1, 1, 0);
    pm.stimulationStarted();
    ticks(6);
    EXPECT_EQ(pm.getCurrentState(), 9);
    EXPECT_EQ(pm.stimIndex(), 6);
    // A sham session runs full intensity past T = 4: there the lowering and the catch-up
    // cancel, and the counter stays one behind the phase clock's second.
    pm.startStimulationProtocol(0, 0, 1, 1, 2, 1);
    pm.stimulationStarted();
    ticks(8);
    EXPECT_EQ(pm.getCurrentState(), 2);
    EXPECT_EQ(pm.stimIndex(), 7);
    ticks(1);
    EXPECT_EQ(pm.stimIndex(), 8);
}

TEST_F(Sequencer, ResumeArithmeticAndRefusals)
{
    // Interrupted at i = 2 of a ramp-up of 5: nothing past the ramp-up was delivered.
    pm.startStimulationProtocol(0, 0, 5, 4, 60, 0);
    pm.stimulationStarted();
    ticks(2);
    pm.abortCurrentStimulationProtocol();
    pm.stimulationFinished(0);
    rec.take();
    pm.resumeStimulationProtocol(60);
    EXPECT_EQ(pm._stimIndexToResume, 0);
    EXPECT_EQ(pm.stimulationDuration(), 5 + 60 + 4);
    EXPECT_EQ(rec.take(), QStringList{s("resumeStimulation()@1")});
    EXPECT_EQ(pm.getCurrentState(), 1);

    // Interrupted at i = 25: 20 s of full intensity were given. The confirmation restarts the
    // counter at R, and full intensity ends at U + d as it would have without the interruption.
    pm.stimulationStarted();
    ticks(25);
    EXPECT_EQ(pm.stimIndex(), 25);
    pm.abortCurrentStimulationProtocol();
    pm.stimulationFinished(0);
    pm.resumeStimulationProtocol(60);
    EXPECT_EQ(pm._stimIndexToResume, 20);
    EXPECT_EQ(pm.stimulationDuration(), 5 + 40 + 4);
    pm.stimulationStarted();
    EXPECT_EQ(pm.stimIndex(), 20);
    rec.take();
    int fullEnd = -1;
    for (int k = 0; k < 60 && fullEnd < 0; ++k) {
        tick();
        if (pm.getCurrentState() == 9)
            fullEnd = pm.stimIndex();
    }
    EXPECT_EQ(fullEnd, 65);
    pm.stimulationFinished(0);
    rec.take();

    // A real session with nothing left is refused; the sequencer then is idle, not waiting in
    // the post-stimulation state for a tick that never comes.
    pm.startStimulationProtocol(3, 0, 5, 4, 10, 0);
    ticks(3);
    pm.stimulationStarted();
    ticks(15);
    pm.abortCurrentStimulationProtocol();
    pm.stimulationFinished(0);
    rec.take();
    pm.resumeStimulationProtocol(10);
    EXPECT_EQ(rec.take(),
              (QStringList{s("newMessage(5,Stimulation can not be resumed because there is not enough remaining time.)@0"),
                           s("stimulationStateLabel(Finished)@0"), status(3, 9 + 3 + 10, 3),
                           s("reportStimulationFinished(1)@3")}));
    EXPECT_EQ(pm.getCurrentState(), 0);
    EXPECT_FALSE(pm.isTicking());

    // Sham with U 3, D 3, S 5 needs T > 26: d = 20 gives 26 and is refused, 21 is accepted.
    struct Case
    {
        int d;
        bool accepted;
    };
    for (const Case c : {Case{20, false}, Case{21, true}}) {
        SCOPED_TRACE(c.d);
        pm.startStimulationProtocol(0, 0, 3, 3, 40, 5);
        pm.abortCurrentStimulationProtocol();
        rec.take();
        pm.resumeStimulationProtocol(c.d);
        const QStringList trace = rec.take();
        if (c.accepted) {
            EXPECT_EQ(trace, QStringList{s("resumeShamStimulation()@1")});
            EXPECT_EQ(pm.getCurrentState(), 1);
        } else {
            ASSERT_EQ(trace.size(), 4);
            EXPECT_EQ(trace.first(),
                      s("newMessage(5,Sham stimulation can not be resumed because there is not enough remaining time.)@0"));
            EXPECT_EQ(trace.last(), s("reportStimulationFinished(1)@3"));
            EXPECT_EQ(pm.getCurrentState(), 0);
        }
    }
}

TEST_F(Sequencer, AbortsInEveryState)
{
    // Idle: nothing runs, nothing changes.
    {
        LogCapture log;
        pm.abortCurrentStimulationProtocol();
        EXPECT_TRUE(rec.take().isEmpty());
        EXPECT_EQ(pm.getCurrentState(), 0);
        EXPECT_FALSE(log.withPrefix(QStringLiteral("ProtocolManager::abortCurrentStimulationProtocol() ignored")).isEmpty());
    }
    // Before the stimulation: at once, result 3, no recording stop.
    pm.startStimulationProtocol(5, 0, 2, 2, 10, 0);
    rec.take();
    pm.abortCurrentStimulationProtocol();
    EXPECT_EQ(rec.take(), (QStringList{s("allChannelsEEG()@1"), s("stimulationStateLabel(Stimulation Aborted)@1"),
                                      s("reportStimulationFinished(3)@0")}));
    EXPECT_FALSE(pm.isTicking());

    // During the ramp-up: ramp down, then the device end takes the abort steps and reports
    // the device's result, also 0.
    pm.startStimulationProtocol(0, 3, 2, 2, 10, 0);
    pm.stimulationStarted();
    tick();
    rec.take();
    pm.abortCurrentStimulationProtocol();
    EXPECT_EQ(rec.take(), QStringList{s("stimulationStateLabel(Stimulation Aborted: Ramping down)@9")});
    EXPECT_FALSE(pm.isTicking());
    pm.stimulationFinished(0);
    EXPECT_EQ(rec.take(), (QStringList{s("setLedOnStimulation(0)@9"), s("allChannelsEEG()@9"),
                                      s("stimulationStateLabel(Stimulation Aborted)@9"), s("stopEEGRecording()@0"),
                                      s("reportStimulationFinished(0)@0")}));

    // During full intensity: full intensity and the measurement end as at the ramp-down.
    pm._checkImpedanceDuringStimulation = true;
    pm.startStimulationProtocol(0, 0, 1, 2, 10, 0);
    pm.stimulationStarted();
    ticks(2);
    rec.take();
    pm.abortCurrentStimulationProtocol();
    EXPECT_EQ(rec.take(), (QStringList{s("endFullStimulation()@2"), s("stopImpedanceCheck()@9"),
                                      s("stimulationStateLabel(Stimulation Aborted: Ramping down)@9")}));
    pm.stimulationFinished(2);
    EXPECT_EQ(rec.take().last(), s("reportStimulationFinished(2)@0"));
    pm._checkImpedanceDuringStimulation = false;

    // In the sham pause: at once, result 3.
    pm.startStimulationProtocol(0, 0, 1, 1, 30, 2);
    pm.stimulationStarted();
    ticks(11);
    pm.stimulationFinished(0);
    ASSERT_EQ(pm.getCurrentState(), 5);
    rec.take();
    pm.abortCurrentStimulationProtocol();
    EXPECT_EQ(rec.take().last(), s("reportStimulationFinished(3)@0"));

    // In the post-stimulation EEG.
    pm.setTickInterval(5);
    pm.startStimulationProtocol(0, 5, 1, 1, 1, 0);
    pm.stimulationStarted();
    ticks(3);
    pm.stimulationFinished(0);
    ASSERT_EQ(pm.getCurrentState(), 3);
    rec.take();
    pm.abortCurrentStimulationProtocol();
    EXPECT_EQ(rec.take().last(), s("reportStimulationFinished(3)@0"));
    EXPECT_FALSE(pm.isTicking());
}

TEST_F(Sequencer, DeviceEndsBeforeTheRampDownEndTheSession)
{
    // Ramp-up: the session ends with the device's result; full intensity never began.
    pm._checkImpedanceDuringStimulation = true;
    pm.startStimulationProtocol(0, 5, 3, 3, 10, 0);
    pm.stimulationStarted();
    tick();
    rec.take();
    pm.stimulationFinished(1);
    const QStringList rampUpEnd{s("stopEEGRecording()@8"), s("setLedOnStimulation(0)@8"), s("allChannelsEEG()@8"),
                                s("stimulationStateLabel(Stimulation Aborted)@8"), s("reportStimulationFinished(1)@0")};
    EXPECT_EQ(rec.take(), rampUpEnd);
    EXPECT_FALSE(pm.isTicking());

    // Full intensity: closed, and the measurement stopped after the state change.
    pm.startStimulationProtocol(0, 5, 1, 3, 10, 0);
    pm.stimulationStarted();
    ticks(2);
    rec.take();
    pm.stimulationFinished(2);
    EXPECT_EQ(rec.take(), (QStringList{s("endFullStimulation()@2"), s("stopEEGRecording()@2"),
                                      s("setLedOnStimulation(0)@2"), s("allChannelsEEG()@2"),
                                      s("stimulationStateLabel(Stimulation Aborted)@2"), s("stopImpedanceCheck()@0"),
                                      s("reportStimulationFinished(2)@0")}));
    EXPECT_EQ(pm.getCurrentState(), 0);

    // Sham pause.
    pm._checkImpedanceDuringStimulation = false;
    pm.startStimulationProtocol(0, 0, 1, 1, 30, 2);
    pm.stimulationStarted();
    ticks(11);
    pm.stimulationFinished(0);
    ASSERT_EQ(pm.getCurrentState(), 5);
    rec.take();
    pm.stimulationFinished(0);
    EXPECT_EQ(rec.take(), (QStringList{s("stopEEGRecording()@5"), s("setLedOnStimulation(0)@5"),
                                      s("allChannelsEEG()@5"), s("stimulationStateLabel(Stimulation Aborted)@5"),
                                      s("reportStimulationFinished(0)@0")}));
    EXPECT_FALSE(pm.isTicking());

    // Idle, pre-EEG and post-EEG: nothing.
    pm.stimulationFinished(0);
    pm.startStimulationProtocol(4, 0, 1, 1, 1, 0);
    rec.take();
    pm.stimulationFinished(0);
    EXPECT_TRUE(rec.take().isEmpty());
    EXPECT_EQ(pm.getCurrentState(), 1);
}

TEST_F(Sequencer, ControlBoxEndOfTheClosingShamRampStillRecordsThePostEEG)
{
    pm.startStimulationProtocol(0, 2, 1, 1, 30, 2);
    pm.stimulationStarted();
    ticks(11);
    pm.stimulationFinished(0);
    pm.stimulationStarted();
    ASSERT_EQ(pm.getCurrentState(), 6);
    rec.take();
    pm.stimulationFinished(2);
    const QStringList trace = rec.take();
    EXPECT_TRUE(trace.contains(s("startEEGRecording(0,0,1)@3")));
    EXPECT_EQ(pm.getCurrentState(), 3);
    EXPECT_TRUE(pm.isTicking());
    ticks(2);
    EXPECT_EQ(rec.take().last(), s("reportStimulationFinished(0)@0"));

    // Without post-EEG the closing ramp's end passes the device's result on.
    pm.startStimulationProtocol(0, 0, 1, 1, 30, 2);
    pm.stimulationStarted();
    ticks(11);
    pm.stimulationFinished(0);
    pm.stimulationStarted();
    rec.take();
    pm.stimulationFinished(1);
    EXPECT_EQ(rec.take(), (QStringList{s("setLedOnStimulation(0)@6"), s("allChannelsEEG()@6"),
                                      s("stimulationStateLabel(Stimulation Aborted)@6"), status(0, 32, 0),
                                      s("stopEEGRecording()@0"), s("reportStimulationFinished(1)@0")}));
}

TEST_F(Sequencer, RealSessionWithoutPostEEGEndsAtTheDeviceEnd)
{
    pm.startStimulationProtocol(0, 0, 1, 1, 2, 0);
    pm.stimulationStarted();
    ticks(4);
    rec.take();
    pm.stimulationFinished(0);
    EXPECT_EQ(rec.take(), (QStringList{s("setLedOnStimulation(0)@9"), s("allChannelsEEG()@9"),
                                      s("stimulationStateLabel(Stimulation Finished)@9"), status(0, 4, 0),
                                      s("stopEEGRecording()@0"), s("reportStimulationFinished(0)@0")}));
    EXPECT_FALSE(pm.isTicking());
}

TEST_F(Sequencer, ManualImpedanceCheck)
{
    QVector<bool> selection(8, false);
    selection[1] = selection[4] = true;
    pm.onManualImpedanceCheckRequest(selection);
    EXPECT_EQ(rec.take(), (QStringList{s("checkElectrodeImpedance(2,01001000)@10"),
                                      s("currentElectrodeCheckedLabel(Checking Electrode 2)@10")}));
    pm.stimulationFinished(0);
    EXPECT_EQ(rec.take(), (QStringList{s("checkElectrodeImpedance(5,01001000)@10"),
                                      s("currentElectrodeCheckedLabel(Checking Electrode 5)@10")}));
    pm.stimulationFinished(1);
    EXPECT_EQ(rec.take(), (QStringList{s("stopImpedanceChecking()@10"), s("allChannelsEEG()@10"),
                                      s("currentElectrodeCheckedLabel( )@10")}));
    EXPECT_EQ(pm.getCurrentState(), 0);

    // Nothing selected: the sequencer waits in state 10; a stop and the next device end close it.
    pm.onManualImpedanceCheckRequest(QVector<bool>(8, false));
    EXPECT_TRUE(rec.take().isEmpty());
    EXPECT_EQ(pm.getCurrentState(), 10);
    pm.onStopManualImpedanceCheckRequest();
    EXPECT_EQ(pm.getCurrentState(), 10);
    pm.stimulationFinished(0);
    EXPECT_EQ(rec.take(), (QStringList{s("stopImpedanceChecking()@10"), s("stopImpedanceChecking()@10"),
                                      s("allChannelsEEG()@10"), s("currentElectrodeCheckedLabel( )@10")}));
    EXPECT_EQ(pm.getCurrentState(), 0);

    // A selection shorter than eight entries: the missing electrodes are not selected.
    pm.onManualImpedanceCheckRequest(QVector<bool>{false, false, true});
    EXPECT_EQ(rec.take().first(), s("checkElectrodeImpedance(3,001)@10"));
    pm.stimulationFinished(0);
    EXPECT_EQ(rec.take().first(), s("stopImpedanceChecking()@10"));
    EXPECT_EQ(pm.getCurrentState(), 0);
    pm.onManualImpedanceCheckRequest(QVector<bool>{});
    EXPECT_TRUE(rec.take().isEmpty());

    // An abort during a check ramps down; the device end then takes the abort steps.
    pm.onManualImpedanceCheckRequest(QVector<bool>{true});
    rec.take();
    pm.abortCurrentStimulationProtocol();
    EXPECT_EQ(pm.getCurrentState(), 9);
    pm.stimulationFinished(0);
    EXPECT_EQ(rec.take().last(), s("reportStimulationFinished(0)@0"));
}

} // namespace
