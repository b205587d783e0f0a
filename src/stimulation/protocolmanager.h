#pragma once

#include <QList>
#include <QObject>
#include <QTimer>
#include <QVector>

#include <memory>

#include "protocolphaseclock.h"
#include "protocolsessionconfiguration.h"
#include "recording/channeldata.h"

// The stimulation session sequencer. It runs one session's timeline (pre-stimulation EEG,
// ramp-up, full intensity, ramp-down or the two sham ramps with their pause, post-stimulation
// EEG), ticking once per second while it times a phase, and turns the ticks and the device's
// start and end reports into requests to the controller and progress reports for the window.
// It also runs the manual electrode impedance check and turns the stimulator's raw impedance
// words into electrode impedances.
//
// Receivers are connected directly on the sequencer's thread and may read getCurrentState()
// inside an emission: the order of emissions and state changes is part of the contract.
//
// Session states: 0 idle, 1 pre-stimulation EEG or waiting for the device to start, 8 ramp-up,
// 2 full intensity, 9 ramp-down, 5 pause between the sham ramps, 6 closing sham ramp,
// 3 post-stimulation EEG, 10 manual impedance check.
class ProtocolManager : public QObject
{
    Q_OBJECT

public:
    enum State {
        Idle = 0,
        PreEEG = 1,
        FullIntensity = 2,
        PostEEG = 3,
        ShamPause = 5,
        ClosingShamRamp = 6,
        RampUp = 8,
        RampDown = 9,
        ManualImpedanceCheck = 10
    };
    static constexpr int electrodeCount = 8;
    // Impedance of an electrode without a report yet, in ohms.
    static constexpr int impedanceUnknown = 5000;

    ProtocolManager();
    ~ProtocolManager() override;

    // The current through the return electrode of an Advanced configuration: with S the sum
    // of Atdcs and Atacs and R the sum of Atrns over the stimulation electrodes (type 2), the
    // negative of whichever of S + 3R and S - 3R is larger in magnitude (-(S + 3R) on a tie).
    // Reads only the record; saturates at the int range.
    static int calculateReturnValue(const ProtocolSessionConfiguration &configuration);

    int getCurrentState() const { return _currentState; }
    // Electrode index 0 to 7; other indexes are ignored.
    void setImpedanceValue(int index, int value);
    int impedanceValue(int index) const;
    // Every electrode back to 5000 ohms with no smoothed values and no collected readings.
    void resetImpedanceData();

    // Tests shorten or step the session's time: the tick interval (1000 ms by default) and the
    // clock that the tick reads to catch up. The sequencer owns the clock.
    void setTickInterval(int milliseconds);
    int tickInterval() const { return _tickInterval; }
    void setPhaseClock(std::unique_ptr<ProtocolPhaseClock> clock);
    bool isTicking() const { return _timer->isActive(); }
    int stimIndex() const { return _stimIndex; }
    int stimulationDuration() const { return _stimulationDuration; }

    // Written by the controller before it starts or resumes a stimulation: measure impedances
    // during full intensity, and whether the stimulation has alternating or random-noise parts.
    bool _checkImpedanceDuringStimulation = false;
    bool _isTACSorTRNS = false;
    // Read by the controller: the session's pre-stimulation EEG seconds and the second at which
    // a resumed stimulation counter restarts (0 for a fresh start).
    int _preEEGDuration = 0;
    int _stimIndexToResume = 0;

signals:
    void reportImpedanceTest(int index, int impedanceTestValue, float Is, float Vl, qulonglong timeStamp);
    void startImpedanceChecking();
    void stopImpedanceCheck();
    void stopImpedanceChecking();
    void endFullStimulation();
    void beginFullStimulation();
    void checkElectrodeImpedance(int index, QVector<bool> checkElectrode);
    void allChannelsEEG();
    void stimulationStatus(int code, int index);
    void currentElectrodeCheckedLabel(QString Labelstate);
    void stimulationStateLabel(QString Labelstate);
    void reportStimulationStarted();
    void reportStimulationFinished(uchar result);
    void startEEGRecording(bool isPreEEG, bool isStimulating, bool isPostEEG);
    void stopEEGRecording();
    void startStimulation();
    void resumeStimulation();
    void resumeShamStimulation();
    void startShamStimulation(int rampSham);
    void startSecondShamStimulation(int rampSham);
    void stopStimulation();
    void abortStimulation();
    void setLedOnStimulation(bool input);
    void newMessage(int index, QString message);
    void onNewImpedanceData(QString data);

public slots:
    void onManualImpedanceCheckRequest(QVector<bool> checkElectrode);
    void newImpedanceData(ChannelData data, qulonglong timeStamp);
    void abortCurrentStimulationProtocol();
    void stimulationStarted();
    void stimulationFinished(uchar stimResult);
    void startStimulationProtocol(int preEEg, int postEEG, int rampUp, int rampDown, int stimulationDuration,
                                  int rampSham);
    void onStopManualImpedanceCheckRequest();
    void resumeStimulationProtocol(int stimulationDuration);
    void timeOut();

private:
    bool _isShamSession() const { return _rampSham >= 1; }
    void _startTimer();
    // Ends a session whose stimulation the device stopped before the ramp-down.
    void _endInterruptedStimulation(uchar result);
    // Asks for the first selected electrode from _currentElectrode on; false past the last.
    bool _nextManualElectrode();
    bool _isElectrodeSelected(int electrode) const;
    void _debugLine(int line, const char *function, const char *message) const;

    int _postEEGDuration = 0;
    int _rampUpDuration = 0;
    int _rampDownDuration = 0;
    int _stimulationDuration = 0;
    int _stimIndex = 0;
    int _currentState = Idle;
    bool _isAborted = false;
    int _rampSham = -1;
    QTimer *_timer = nullptr;
    std::unique_ptr<ProtocolPhaseClock> _elapsedTimer;
    int _tickInterval = 1000;

    int _impedanceValue[electrodeCount];
    float _isTestValue[electrodeCount];
    float _vlTestValue[electrodeCount];
    QList<int> _impedanceReadings[electrodeCount];
    QList<float> _isReadings[electrodeCount];
    QList<float> _vlReadings[electrodeCount];
    QVector<bool> _electrodesToCheck;
    int _currentElectrode = 0;
};
