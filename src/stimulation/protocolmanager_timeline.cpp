/*
 * Sequences a stimulation session. startStimulationProtocol stores the durations and either times
 * pre-stimulation EEG with the tick or asks the controller to start at once. The device's start
 * report (stimulationStarted) enters ramp-up and restarts the tick. timeOut advances _stimIndex
 * and changes state at the phase boundaries. The device's end report (stimulationFinished) closes
 * ramp-down, moves a sham session into its pause, or begins post-stimulation EEG. All these slots
 * share _stimIndex, _currentState and the phase clock, and the clock is restarted whenever a timed
 * phase starts so that ticks can catch up. A resumed stimulation shifts every boundary by
 * _stimIndexToResume.
 */
#include "protocolmanager.h"

#include <QDebug>
#include <QStringList>

// The timer is a child of the sequencer and is deleted with it; the unique_ptr owns the clock.
ProtocolManager::ProtocolManager()
    : _timer(new QTimer(this))
    , _elapsedTimer(std::make_unique<ProtocolPhaseClock>())
{
    resetImpedanceData();
    connect(_timer, &QTimer::timeout, this, &ProtocolManager::timeOut);
}

ProtocolManager::~ProtocolManager() = default;

void ProtocolManager::setTickInterval(int milliseconds)
{
    // The interval is at least 1 ms. A running timer takes the new interval at once; a stopped one
    // takes it at its next start.
    _tickInterval = qMax(1, milliseconds);
    if (_timer->isActive())
        _timer->setInterval(_tickInterval);
}

void ProtocolManager::setPhaseClock(std::unique_ptr<ProtocolPhaseClock> clock)
{
    // A null clock is ignored, so _elapsedTimer is never null.
    if (clock)
        _elapsedTimer = std::move(clock);
}

void ProtocolManager::_startTimer()
{
    _timer->start(_tickInterval);
}

void ProtocolManager::_debugLine(int line, const char *function, const char *message) const
{
    qDebug().noquote() << QStringList{QStringLiteral(__FILE__), QString::number(line), QLatin1String(function),
                                      QLatin1String(message)}
                              .join(QStringLiteral(" | "));
}

void ProtocolManager::startStimulationProtocol(int preEEg, int postEEG, int rampUp, int rampDown,
                                               int stimulationDuration, int rampSham)
{
    qDebug() << "ProtocolManager::startStimulationProtocol, Current State" << _currentState << "preEEG" << preEEg
             << "postEEG" << postEEG << "rampUp" << rampUp << "rampDown" << rampDown << "stimulationDuration"
             << stimulationDuration << "rampSham" << rampSham;
    resetImpedanceData();
    _preEEGDuration = preEEg;
    _postEEGDuration = postEEG;
    _rampUpDuration = rampUp;
    _rampDownDuration = rampDown;
    _rampSham = rampSham;
    // _stimulationDuration covers both ramps: rampUp 30, stimulation 600 and rampDown 30 give 660
    // seconds.
    _stimulationDuration = rampUp + stimulationDuration + rampDown;
    _stimIndex = 0;
    _stimIndexToResume = 0;
    _isAborted = false;

    // The status carries the state before the reset, for example that of the session this start
    // replaces, with index 0.
    emit stimulationStatus(_currentState, 0);
    _currentState = PreEEG;
    // With no pre-stimulation EEG, the stimulation is requested at once. The state still becomes
    // PreEEG, because stimulationStarted only accepts the start report in that state.
    if (_preEEGDuration >= 1) {
        // The clock restarts before the first tick, so catch-up measures from the start of
        // pre-stimulation EEG.
        _elapsedTimer->restart();
        _startTimer();
        emit stimulationStateLabel(QStringLiteral("Pre-Stimulation EEG Recording"));
        emit startEEGRecording(true, false, false);
    } else {
        // A tick left running by the session this start replaces would ask for the
        // stimulation a second time.
        _timer->stop();
        emit stimulationStateLabel(QStringLiteral("Writing Tessarin Registers 0%"));
        if (_isShamSession())
            emit startShamStimulation(_rampSham);
        else
            emit startStimulation();
    }
}

void ProtocolManager::timeOut()
{
    ++_stimIndex;
    // k is the tick expected by now: elapsed whole seconds plus one. Example: with 3500 ms elapsed
    // and no resume, k = int(4.5) = 4; if _stimIndex has only reached 3, it steps to 4. At most
    // one extra step is taken per tick, so a larger lag is made up over several ticks.
    const int k = int(double(_elapsedTimer->elapsed()) / 1000.0 + 1.0);
    if (k + _stimIndexToResume > _stimIndex) {
        qDebug() << "ProtocolManager::timeOut(): There is a delay and I must increment the timer";
        ++_stimIndex;
    }
    qDebug() << "ProtocolManager::timeOut() _stimIndex" << _stimIndex << "Current State" << _currentState;

    const int P = _preEEGDuration;
    const int R = _stimIndexToResume;
    const int U = _rampUpDuration;
    const int D = _rampDownDuration;
    const int T = _stimulationDuration;
    const int S = _rampSham;
    // i aliases the member, so the resets inside the switch change _stimIndex itself.
    int &i = _stimIndex;

    switch (_currentState) {
    case PreEEG:
        emit stimulationStatus(PreEEG, i);
        // Stopping the tick keeps it quiet until stimulationStarted restarts it. EEG recording is
        // stopped only if pre-stimulation EEG had started one.
        if (i >= P) {
            i = 0;
            if (P > 0)
                emit stopEEGRecording();
            _timer->stop();
            emit stimulationStateLabel(QStringLiteral("Writing Tessarin Registers 0%"));
            if (_isShamSession())
                emit startShamStimulation(S);
            else
                emit startStimulation();
        }
        break;
    case RampUp:
        // The progress index counts from the start of the session, pre-stimulation EEG included.
        emit stimulationStatus(RampUp, P + i);
        // Example: with R = 0 and U = 30, full intensity begins at the 30th second of the
        // stimulation counter.
        if (i >= R + U) {
            emit beginFullStimulation();
            if (_checkImpedanceDuringStimulation)
                emit startImpedanceChecking();
            _currentState = FullIntensity;
        }
        // Holding the counter below R + T keeps the progress inside the session while the device's
        // end report is still awaited.
        if (i >= R + T)
            --i;
        break;
    case FullIntensity: {
        emit stimulationStatus(FullIntensity, P + i);
        // A sham session stays at full intensity for 10 seconds after ramp-up. A real one ends D
        // seconds before the end: R = 0, T = 660 and D = 30 give second 630.
        const int end = _isShamSession() ? R + U + 10 : R + T - D;
        if (i >= end) {
            emit endFullStimulation();
            _currentState = RampDown;
            if (_checkImpedanceDuringStimulation)
                emit stopImpedanceCheck();
        }
        if (i >= R + T)
            --i;
        break;
    }
    // Ramp-down is ended by the device's end report, not by the tick.
    case RampDown:
        emit stimulationStatus(RampDown, P + i);
        break;
    case ShamPause:
        emit stimulationStatus(ShamPause, P + i);
        // The second sham ramp is requested from second R + T - D - S - 1 on, and again on each
        // tick until its start report moves the state to ClosingShamRamp. Example: T = 660, D = 30
        // and S = 30 give second 599.
        if (i >= R + T - D - S - 1)
            emit startSecondShamStimulation(S);
        if (i >= R + T)
            --i;
        break;
    case ClosingShamRamp:
        emit stimulationStatus(ClosingShamRamp, P + i);
        if (i >= R + T)
            --i;
        // From second R + T - D - 1, full intensity is closed on every tick until the device's end
        // report arrives.
        if (i >= R + T - D - 1)
            emit endFullStimulation();
        break;
    case PostEEG:
        // Post-stimulation progress continues after pre-stimulation EEG and stimulation.
        emit stimulationStatus(PostEEG, P + T + R + i);
        if (i >= _postEEGDuration) {
            emit stimulationStateLabel(QStringLiteral("Finished"));
            _currentState = Idle;
            i = 0;
            _timer->stop();
            emit stopEEGRecording();
            _debugLine(__LINE__, "timeOut", "Post EEG Finished. Emiting reportStimulationFinished");
            emit reportStimulationFinished(0);
        }
        break;
    // Idle, and a tick during the manual check, stop the timer and reset the counter.
    default:
        i = 0;
        _timer->stop();
        break;
    }
}

void ProtocolManager::stimulationStarted()
{
    qDebug() << "Stimulation Started, Current State" << _currentState;
    if (_currentState == PreEEG) {
        // The counter starts at the resume point (0 for a fresh start), so the catch-up test k + R
        // compares on the same scale and a resumed ramp-up ends at R + U.
        _stimIndex = _stimIndexToResume;
        _elapsedTimer->restart();
        emit stimulationStateLabel(QStringLiteral("Stimulating"));
        emit setLedOnStimulation(true);
        emit startEEGRecording(false, true, false);
        emit reportStimulationStarted();
        _currentState = RampUp;
        _startTimer();
    } else if (_currentState == ShamPause) {
        _currentState = ClosingShamRamp;
    }
}

void ProtocolManager::_endInterruptedStimulation(uchar result)
{
    // The device stopped before the ramp-down: the session ends here with the device's result.
    // Full intensity is closed only when it had begun.
    const bool wasFull = _currentState == FullIntensity;
    if (wasFull)
        emit endFullStimulation();
    emit stopEEGRecording();
    emit setLedOnStimulation(false);
    emit allChannelsEEG();
    emit stimulationStateLabel(QStringLiteral("Stimulation Aborted"));
    _timer->stop();
    _currentState = Idle;
    if (wasFull && _checkImpedanceDuringStimulation)
        emit stopImpedanceCheck();
    _stimIndex = 0;
    _debugLine(__LINE__, "stimulationFinished", "Stimulation Aborted. Emiting reportStimulationFinished");
    emit reportStimulationFinished(result);
}

void ProtocolManager::stimulationFinished(uchar stimResult)
{
    qDebug() << "ProtocolManager::StimulationFinished Received, Current State" << _currentState << "result"
             << int(stimResult);
    // Results 1 and 2 only change the label of a sham session that ends without post-stimulation
    // EEG; every path passes the result on unchanged.
    const bool abortedByControlBox = stimResult == 1 || stimResult == 2;
    const int T = _stimulationDuration;
    const int P = _preEEGDuration;
    const int R = _stimIndexToResume;

    switch (_currentState) {
    case RampDown:
        // Any nonzero result, or an earlier user abort, ends the session from ramp-down without
        // post-stimulation EEG. An aborted session with result 0 reports 0.
        if (stimResult != 0 || _isAborted) {
            _timer->stop();
            emit setLedOnStimulation(false);
            emit allChannelsEEG();
            emit stimulationStateLabel(QStringLiteral("Stimulation Aborted"));
            _currentState = Idle;
            emit stopEEGRecording();
            emit reportStimulationFinished(stimResult);
        } else if (_isShamSession()) {
            _currentState = ShamPause;
        } else {
            _timer->stop();
            emit setLedOnStimulation(false);
            emit allChannelsEEG();
            // Post-stimulation EEG restarts the counter at 0, while its progress continues from T
            // + P + R.
            if (_postEEGDuration >= 1) {
                _elapsedTimer->restart();
                emit stimulationStateLabel(QStringLiteral("Post-Stimulation EEG Recording"));
                emit stopEEGRecording();
                emit startEEGRecording(false, false, true);
                _stimIndex = 0;
                _currentState = PostEEG;
                emit stimulationStatus(PostEEG, T + P + R);
                _startTimer();
            } else {
                emit stimulationStateLabel(QStringLiteral("Stimulation Finished"));
                _stimIndex = 0;
                _currentState = Idle;
                emit stimulationStatus(Idle, T + P + R);
                emit stopEEGRecording();
                emit reportStimulationFinished(0);
            }
        }
        break;
    case ClosingShamRamp:
        _timer->stop();
        emit setLedOnStimulation(false);
        emit allChannelsEEG();
        // The closing sham ramp ends this way whatever the device's result; only the label without
        // post-stimulation EEG depends on it.
        if (_postEEGDuration >= 1) {
            _elapsedTimer->restart();
            _currentState = PostEEG;
            emit stimulationStateLabel(QStringLiteral("Post-Stimulation EEG Recording"));
            emit stopEEGRecording();
            emit startEEGRecording(false, false, true);
            _stimIndex = 0;
            emit stimulationStatus(PostEEG, T + P + R);
            _startTimer();
        } else {
            emit stimulationStateLabel(abortedByControlBox ? QStringLiteral("Stimulation Aborted")
                                                           : QStringLiteral("Finished"));
            _stimIndex = 0;
            _currentState = Idle;
            emit stimulationStatus(Idle, T + P + R);
            emit stopEEGRecording();
            emit reportStimulationFinished(stimResult);
        }
        break;
    // The device stopped before the ramp-down, so the session ends at once.
    case FullIntensity:
    case RampUp:
    case ShamPause:
        _endInterruptedStimulation(stimResult);
        break;
    // In the manual check, each end report means the current electrode is measured, so the next
    // selected one is requested.
    case ManualImpedanceCheck:
        qDebug() << "Current State Impedance Request";
        ++_currentElectrode;
        if (!_nextManualElectrode()) {
            qDebug() << "end of channels to check";
            emit stopImpedanceChecking();
            emit allChannelsEEG();
            emit currentElectrodeCheckedLabel(QStringLiteral(" "));
            _currentState = Idle;
        }
        break;
    // End reports outside a stimulation are ignored in these timed states.
    case PreEEG:
    case PostEEG:
        break;
    default:
        _currentState = Idle;
        break;
    }
}

void ProtocolManager::abortCurrentStimulationProtocol()
{
    qDebug() << "ProtocolManager::abortCurrentStimulationProtocol()" << "Current State" << _currentState;
    if (_currentState == Idle) {
        // No session runs: nothing to ramp down, nothing to report.
        qDebug() << "ProtocolManager::abortCurrentStimulationProtocol() ignored: no session is running";
        return;
    }
    _timer->stop();
    // _isAborted makes the later ramp-down end report close the session without post-stimulation
    // EEG.
    _isAborted = true;
    switch (_currentState) {
    // These states end at once with result 3; no ramp-down is waited for.
    case PreEEG:
    case PostEEG:
    case ShamPause:
        emit allChannelsEEG();
        emit stimulationStateLabel(QStringLiteral("Stimulation Aborted"));
        _currentState = Idle;
        emit reportStimulationFinished(3);
        break;
    // This mirrors the tick's end of full intensity and then waits in RampDown for the device's
    // end report.
    case FullIntensity:
        emit endFullStimulation();
        _currentState = RampDown;
        if (_checkImpedanceDuringStimulation)
            emit stopImpedanceCheck();
        emit stimulationStateLabel(QStringLiteral("Stimulation Aborted: Ramping down"));
        break;
    // Every other state moves to RampDown and waits for the device's end report.
    default:
        _currentState = RampDown;
        emit stimulationStateLabel(QStringLiteral("Stimulation Aborted: Ramping down"));
        break;
    }
}

void ProtocolManager::resumeStimulationProtocol(int stimulationDuration)
{
    const int U = _rampUpDuration;
    const int D = _rampDownDuration;
    const int S = _rampSham;
    // r counts the seconds of the stimulation counter past the ramp-up, floored at 0. Example:
    // _stimIndex 130, U = 30 and a duration of 600 give r = 100 and T = 30 + 500 + 30 = 560.
    const int r = qMax(0, _stimIndex - U);
    qDebug() << "ProtocolManager::resumeStimulationProtocol _stimIndex" << _stimIndex << "real stimulation duration"
             << stimulationDuration << "resume at" << r << "Current State" << _currentState;
    _stimIndexToResume = r;
    _stimulationDuration = U + (stimulationDuration - r) + D;
    const int T = _stimulationDuration;

    if (_isShamSession()) {
        // A sham resume needs room for the ramp-up, both sham ramps, the 10-second full part and
        // the ramp-down. Example: U = D = S = 30 require T above 130.
        if (U + 2 * S + 10 + D < T) {
            // PreEEG lets the device's start report take the ramp-up path; the tick is not started
            // here.
            _currentState = PreEEG;
            _isAborted = false;
            emit resumeShamStimulation();
            return;
        }
        emit newMessage(5, QStringLiteral("Sham stimulation can not be resumed because there is not enough remaining time."));
    } else {
        if (T > U + D) {
            _currentState = PreEEG;
            _isAborted = false;
            emit resumeStimulation();
            return;
        }
        emit newMessage(5, QStringLiteral("Stimulation can not be resumed because there is not enough remaining time."));
    }
    // Refused: the session is over. It passes through the post-stimulation state for the
    // window's progress and then returns to idle, since no tick would ever end it.
    emit stimulationStateLabel(QStringLiteral("Finished"));
    _stimIndex = 0;
    _currentState = PostEEG;
    // The post-stimulation index marks the progress as complete.
    emit stimulationStatus(PostEEG, T + _preEEGDuration + _stimIndexToResume);
    emit reportStimulationFinished(1);
    _currentState = Idle;
}
