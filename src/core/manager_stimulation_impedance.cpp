// Manager: impedance measurement during a stimulation, the manual electrode impedance
// check, and the watchdog that aborts a stimulation whose data stop arriving.
#include "manager.h"

#include "gui/gui.h"

#include <QDateTime>
#include <QDebug>

using namespace StimulationRegisters;

namespace {

// Stimulation data older than this, at a check, aborts the session.
constexpr qint64 StimDataMaxAgeMs = 10000;
constexpr int FirstStimDataCheckMs = 10000;
constexpr int NextStimDataCheckMs = 12000;

} // namespace

void Manager::doImpedanceCheck()
{
    qDebug() << "Manager::doImpedanceCheck()";
    const bool stimulating = _device.isDeviceStimulating();
    qDebug() << "_device.isDeviceStimulating()" << stimulating;
    if (stimulating)
        _device.startImpedance();
}

void Manager::stopImpedanceCheck()
{
    qDebug() << "Manager::stopImpedanceCheck()";
    _device.stopImpedance();
}

void Manager::stopImpedanceChecking()
{
    const bool stimulating = _device.isDeviceStimulating();
    qDebug() << "Manager::stopImpedanceChecking()isDeviceStimulating " << stimulating;
    _device.stopImpedance();
    if (!stimulating)
        emit impedanceCheckingStopped();
}

void Manager::checkElectrodeImpedance(int index, QVector<bool> checkElectrode)
{
    qDebug() << "Manager::checkElectrodeImpedance Start Stimulation Config Channel: " << index;
    const ImpedanceTest test = impedanceTest(index, checkElectrode);
    if (!test.valid) {
        qDebug() << "Manager::checkElectrodeImpedance refused: no electrode" << index;
        return;
    }
    auto active = [this] { return _gui && _gui->_isManualImpedanceCheckActive; };

    _stimProtocol.setImpedanceValue(index - 1, ProtocolManager::impedanceUnknown);
    _writeStimBlock(startMarkerBlock());
    _stimProtocol.resetImpedanceData();
    qDebug() << "We start writing registers" << QDateTime::currentMSecsSinceEpoch();

    // Every block of the test stimulation is read back before the device is started.
    QVector<RegisterBlock> written;
    auto write = [this, &written](const RegisterBlock &block) {
        _writeStimBlock(block);
        written.append(block);
    };
    if (test.writesBaseSetup) {
        write(impedanceDurationBlock());
        write(zeroSinusBlock());
        if (!active())
            return;
        write(zeroTrnsAmplitudeBlock());
        if (!active())
            return;
    }
    if (test.returnElectrode < 0)
        qDebug() << "EEROR: returnElectrode" << -1 << "- the test of electrode" << index
                 << "runs without a return electrode";
    if (!active())
        return;
    write(test.dcBlock);
    qDebug() << "We finish writing registers" << QDateTime::currentMSecsSinceEpoch();
    write(channelFreeBlock(test.roles));
    write(channelInfoBlock(test.roles));
    if (!active())
        return;

    // A test that cannot run leaves the electrode without a reading (5000) and ends the
    // manual check, so the sequencer does not wait for a stimulation that never comes.
    auto giveUp = [this, index](const QString &why) {
        qDebug().noquote() << "Manager::checkElectrodeImpedance electrode" << index << "not tested:" << why;
        _stimProtocol.setImpedanceValue(index - 1, ProtocolManager::impedanceUnknown);
        emit newMessage(5, QStringLiteral("The impedance of electrode %1 was not measured: %2").arg(index).arg(why));
        _stimProtocol.onStopManualImpedanceCheckRequest();
        emit stimulationFinished(0);
    };
    for (const RegisterBlock &block : written) {
        const int result = _verifyStimBlock(block, VerifyRetries);
        qDebug().noquote() << blockName(block.address)
                           << (result < VerifyRetries ? QStringLiteral(": Read registers OK")
                                                      : QStringLiteral(": Read registers FAIL"));
        if (result >= VerifyRetries) {
            giveUp(QStringLiteral("the stimulator did not confirm the test registers."));
            return;
        }
    }
    if (!_device.startStimulation()) {
        giveUp(QStringLiteral("the stimulator did not confirm the start of the test."));
        return;
    }
    _clock->singleShot(ImpedanceMeasurementOnMs, this, [this] { doImpedanceCheck(); });
    _clock->singleShot(ImpedanceMeasurementOffMs, this, [this] { stopImpedanceCheck(); });
    qDebug() << "###Finished Manager::checkElectrodeImpedance Channel: " << index;
}

// ---- Stimulation data watchdog ----------------------------------------------------------

void Manager::onNewStimData(ChannelData data)
{
    Q_UNUSED(data);
    _lastStimDataMs = _clock->monotonicMs();
}

void Manager::_armStimDataWatchdog()
{
    if (_stimDataRateCheckRunning)
        return;
    _lastStimDataMs = _clock->monotonicMs();
    _stimDataRateCheckRunning = true;
    // Each arming starts its own chain of checks; a chain left over from an earlier
    // stimulation ends at its next check.
    const int generation = ++_stimDataWatchdogGeneration;
    _clock->singleShot(FirstStimDataCheckMs, this, [this, generation] {
        if (generation == _stimDataWatchdogGeneration)
            checkStimDataRate();
    });
}

void Manager::_disarmStimDataWatchdog()
{
    _stimDataRateCheckRunning = false;
}

void Manager::checkStimDataRate()
{
    if (!_stimDataRateCheckRunning)
        return;
    const qint64 age = _clock->monotonicMs() - _lastStimDataMs;
    if (age <= StimDataMaxAgeMs) {
        const int generation = _stimDataWatchdogGeneration;
        _clock->singleShot(NextStimDataCheckMs, this, [this, generation] {
            if (generation == _stimDataWatchdogGeneration)
                checkStimDataRate();
        });
        return;
    }
    qDebug() << "Manager::checkStimDataRate() We should abort" << age << "ms without stimulation data";
    // The session ramps down, and the device is told to stop: without the stop it would
    // run its programmed plateau to the end.
    _stimDataRateCheckRunning = false;
    emit abortCurrentStimulationProtocol();
    emit newMessage(5, QStringLiteral("Stimulation was aborted due to a communication problem."));
    _stopDeviceConfirmed("the stimulation data stopped arriving");
}
