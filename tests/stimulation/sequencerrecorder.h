/*
 * Turns each ProtocolManager signal into a text line appended to a public list, so tests can
 * compare emitted sequences as plain strings. The constructor connects every signal once.
 * Argument-less signals go through one template helper; the others go through lambdas that format
 * their arguments. Every line then passes through add, which appends the sequencer state read at
 * that moment. take hands over the lines gathered so far and empties the list, so a test can check
 * one stage at a time.
 */
#pragma once
// Records every signal of a ProtocolManager as one line "name(arguments)@state", the state
// being the sequencer's state inside the emission, which is what a directly connected
// controller sees.

#include "protocolmanager.h"

#include <QStringList>

class SequencerRecorder
{
public:
    // The connections have no context object, so they live as long as pm does. The recorder must
    // stay alive while pm can still emit.
    explicit SequencerRecorder(ProtocolManager *pm)
        : _pm(pm)
    {
        using P = ProtocolManager;
        connect0(&P::startImpedanceChecking, "startImpedanceChecking");
        connect0(&P::stopImpedanceCheck, "stopImpedanceCheck");
        connect0(&P::stopImpedanceChecking, "stopImpedanceChecking");
        connect0(&P::endFullStimulation, "endFullStimulation");
        connect0(&P::beginFullStimulation, "beginFullStimulation");
        connect0(&P::allChannelsEEG, "allChannelsEEG");
        connect0(&P::reportStimulationStarted, "reportStimulationStarted");
        connect0(&P::stopEEGRecording, "stopEEGRecording");
        connect0(&P::startStimulation, "startStimulation");
        connect0(&P::resumeStimulation, "resumeStimulation");
        connect0(&P::resumeShamStimulation, "resumeShamStimulation");
        connect0(&P::stopStimulation, "stopStimulation");
        connect0(&P::abortStimulation, "abortStimulation");
        // The float arguments go through QString::arg's default double format.
        QObject::connect(pm, &P::reportImpedanceTest, [this](int i, int z, float is, float vl, qulonglong ts) {
            add(QStringLiteral("reportImpedanceTest(%1,%2,%3,%4,%5)").arg(i).arg(z).arg(double(is)).arg(double(vl)).arg(ts));
        });
        // The selection becomes one digit per entry. Entries 1 and 4 set out of eight give
        // 01001000.
        QObject::connect(pm, &P::checkElectrodeImpedance, [this](int index, QVector<bool> sel) {
            QString bits;
            for (bool b : sel)
                bits += b ? QLatin1Char('1') : QLatin1Char('0');
            add(QStringLiteral("checkElectrodeImpedance(%1,%2)").arg(index).arg(bits));
        });
        QObject::connect(pm, &P::stimulationStatus,
                         [this](int code, int index) { add(QStringLiteral("stimulationStatus(%1,%2)").arg(code).arg(index)); });
        QObject::connect(pm, &P::currentElectrodeCheckedLabel,
                         [this](QString s) { add(QStringLiteral("currentElectrodeCheckedLabel(%1)").arg(s)); });
        QObject::connect(pm, &P::stimulationStateLabel,
                         [this](QString s) { add(QStringLiteral("stimulationStateLabel(%1)").arg(s)); });
        QObject::connect(pm, &P::reportStimulationFinished,
                         [this](uchar r) { add(QStringLiteral("reportStimulationFinished(%1)").arg(int(r))); });
        QObject::connect(pm, &P::startEEGRecording, [this](bool a, bool b, bool c) {
            add(QStringLiteral("startEEGRecording(%1,%2,%3)").arg(int(a)).arg(int(b)).arg(int(c)));
        });
        QObject::connect(pm, &P::startShamStimulation,
                         [this](int s) { add(QStringLiteral("startShamStimulation(%1)").arg(s)); });
        QObject::connect(pm, &P::startSecondShamStimulation,
                         [this](int s) { add(QStringLiteral("startSecondShamStimulation(%1)").arg(s)); });
        QObject::connect(pm, &P::setLedOnStimulation,
                         [this](bool on) { add(QStringLiteral("setLedOnStimulation(%1)").arg(int(on))); });
        QObject::connect(pm, &P::newMessage,
                         [this](int k, QString m) { add(QStringLiteral("newMessage(%1,%2)").arg(k).arg(m)); });
        QObject::connect(pm, &P::onNewImpedanceData,
                         [this](QString d) { add(QStringLiteral("onNewImpedanceData(%1)").arg(d)); });
    }

    // Returns the lines so far and clears the list, so the next take holds only later emissions.
    QStringList take()
    {
        QStringList out = lines;
        lines.clear();
        return out;
    }

    // Public so a test can read the trace without draining it, as the end-to-end wait does.
    QStringList lines;

private:
    // Shared by the argument-less signals. The line text is built once and captured by value.
    template <typename Signal>
    void connect0(Signal signal, const char *name)
    {
        const QString text = QLatin1String(name) + QStringLiteral("()");
        QObject::connect(_pm, signal, [this, text] { add(text); });
    }
    // The state is read when the slot runs. With a direct connection that is inside the emission,
    // before the emitter moves on.
    void add(const QString &line) { lines << line + QLatin1Char('@') + QString::number(_pm->getCurrentState()); }

    ProtocolManager *_pm;
};
