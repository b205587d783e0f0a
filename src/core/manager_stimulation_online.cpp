// Manager: changes of a running stimulation (amplitudes with transitions, frequency,
// phase, tRNS amplitude and the two kinds of peak).
#include "manager.h"

#include "recording/timebase.h"
#include "stimulation/protocolvalidation.h"

#include <QDateTime>
#include <QDebug>
#include <QMutexLocker>

#include <iterator>

using namespace StimulationRegisters;

namespace {

// AC amplitude changes need a firmware above this.
constexpr int OnlineAcFirmware = 1217;

// Codes appended by _recordSessionEvent after the device acknowledges each kind of change.
constexpr int EventAmplitudeChange = 203;
constexpr int EventFrequencyChange = 204;
constexpr int EventPhaseChange = 205;

const char *const OnlineChangeRefused = "Error: Template requested in Online Change is not correct.";
const char *const OnlineChangeNotAcknowledged = "Error: the stimulator did not accept the online change.";
// An amplitude change while another one (or a peak) is still under way.
const char *const ChangeInProgress = "Device is currently performing change. Please wait";

// Builds "name i:value " for at most ChannelCount entries. For example, "X" with {5, 7} gives "X
// 0:5 1:7 ".
template <typename T> QString valuesText(const char *name, const QVector<T> &values)
{
    QString text = QLatin1String(name) + QLatin1Char(' ');
    for (int i = 0; i < ChannelCount && i < values.size(); ++i)
        text += QStringLiteral("%1:%2 ").arg(i).arg(values.at(i));
    return text;
}

const char *amplitudeSlotName(bool dc)
{
    return dc ? "Manager::onStimulationOnlineAtdcsChange" : "Manager::onStimulationOnlineAtacsChange";
}

// Collects the DC or AC amplitude of each channel. These are the values a peak returns to, and the
// values a failed tACS change is rolled back to.
QVector<int> amplitudes(const ProtocolSessionConfiguration &session, bool dc)
{
    QVector<int> values;
    for (int i = 0; i < ChannelCount; ++i)
        values.append(dc ? session.electrodes[i].Atdcs : session.electrodes[i].Atacs);
    return values;
}

} // namespace

// Checks a request in three steps before dispatching it: the operation must be known, the array
// sizes and times must pass onlineRequestRefusal, and a changed copy must pass
// validateOnlineChange for the firmware. _pSessionConf changes only inside the handlers, after the
// device acknowledges a write.
void Manager::onStimulationOnlineChange(int operation, int transitionTo, int transitionStay, int transitionFrom,
                                        QVector<int> atdcsArray, QVector<int> atacsArray,
                                        QVector<double> ftacsArray, QVector<int> ptacsArray,
                                        QVector<int> atrnsArray)
{
    qDebug() << "onStimulationOnlineChange operation -> " << operation;
    if (operation == OnlineAtdcsPeak)
        qDebug() << "About to launch CODE_COMMAND_ONLINE_ATDCS_PEAK";
    else if (operation == OnlineAtacsPeak)
        qDebug() << "About to launch CODE_COMMAND_ONLINE_ATACS_PEAK";
    if (!isOnlineOperation(operation)) {
        qDebug() << "Operation not recognized";
        return;
    }
    // The client's arrays and times are checked before anything else.
    const QString refusal =
        onlineRequestRefusal(operation, transitionTo, transitionStay, transitionFrom, atdcsArray.size(),
                             atacsArray.size(), ftacsArray.size(), ptacsArray.size(), atrnsArray.size());
    if (!refusal.isEmpty()) {
        qDebug().noquote() << "Online change refused:" << refusal;
        emit newMessage(5, QLatin1String(OnlineChangeRefused));
        return;
    }
    // The copy is only validated and then thrown away; each handler builds its own values from the
    // arrays.
    ProtocolSessionConfiguration copy = _pSessionConf;
    applyOnlineValues(copy, operation, atdcsArray, atacsArray, ftacsArray, ptacsArray, atrnsArray);
    if (!validateOnlineChange(copy, _device.getFirmwareVersion())) {
        emit newMessage(5, QLatin1String(OnlineChangeRefused));
        return;
    }

    switch (operation) {
    case OnlineAtdcs:
        onStimulationOnlineAtdcsChange(atdcsArray, transitionTo);
        break;
    case OnlineAtacs:
        onStimulationOnlineAtacsChange(atacsArray, transitionTo);
        break;
    case OnlineFtacs:
        onStimulationOnlineFtacsChange(ftacsArray);
        break;
    case OnlinePtacs:
        onStimulationOnlinePtacsChange(ptacsArray);
        break;
    case OnlineTacs:
        _onlineTacsChange(atacsArray, transitionTo, ftacsArray, ptacsArray);
        break;
    case OnlineAtrns:
        onStimulationOnlineAtrnsChange(atrnsArray);
        break;
    case OnlineAtdcsPeak:
    case OnlineAtacsPeak: {
        const bool dc = operation == OnlineAtdcsPeak;
        qDebug() << QDateTime::currentMSecsSinceEpoch();
        // Taken before _onlineAmplitudeChange, because a successful write overwrites these
        // amplitudes in _pSessionConf.
        const QVector<int> before = amplitudes(_pSessionConf, dc);
        // Only a peak the device took is returned from. It holds the device until then:
        // any other amplitude change, another peak too, is refused meanwhile.
        if (!_onlineAmplitudeChange(dc, dc ? atdcsArray : atacsArray, transitionTo, true))
            break;
        qDebug() << QDateTime::currentMSecsSinceEpoch();
        _runningPeak = operation;
        _peakPreviousValues = before;
        _peakTransitionFrom = transitionFrom;
        // Each peak gets a new number, so a timer from an earlier peak finds a different number
        // and does nothing. For example, the timer of peak 3 fires after peak 4 has started, sees
        // 4 and returns.
        const quint64 number = ++_peakNumber;
        // The return fires after the rise plus the hold. For example, transitionTo 500 and
        // transitionStay 2000 give 2500 ms.
        _clock->singleShot(transitionTo + transitionStay, this, [this, dc, number] {
            if (number != _peakNumber)
                return;
            if (dc)
                onStimulationOnlineReturnFromAtdcsPeak();
            else
                onStimulationOnlineReturnFromAtacsPeak();
        });
        break;
    }
    }
}

void Manager::onStimulationOnlineReturnFromAtdcsPeak()
{
    qDebug() << "Returning from peak ....";
    qDebug() << QDateTime::currentMSecsSinceEpoch();
    _returnFromPeak(true);
    qDebug() << QDateTime::currentMSecsSinceEpoch();
}

void Manager::onStimulationOnlineReturnFromAtacsPeak()
{
    qDebug() << "Returning from peak ....";
    _returnFromPeak(false);
}

void Manager::_returnFromPeak(bool dc)
{
    // A return only acts on a running peak of the same kind. After _dropRunningPeak sets 0, a late
    // timer returns here without writing.
    if (_runningPeak != (dc ? OnlineAtdcsPeak : OnlineAtacsPeak)) {
        qDebug() << "Manager: no peak of this kind is running; nothing to return from";
        return;
    }
    _runningPeak = 0;
    // The mark of a change in progress is still the peak's own: the return takes it over.
    _device.disableOnlineStimulationChange();
    // Not a peak, so the mark is released again once transitionFrom has passed.
    _onlineAmplitudeChange(dc, _peakPreviousValues, _peakTransitionFrom);
}

void Manager::_dropRunningPeak()
{
    // Nothing to drop when no peak runs; otherwise the change mark the peak held is released.
    if (_runningPeak == 0)
        return;
    qDebug() << "Manager: the stimulation ended during a peak; nothing more is sent for it";
    _runningPeak = 0;
    _device.disableOnlineStimulationChange();
}

void Manager::onStimulationOnlineAtdcsChange(QVector<int> AtdcsArray, int transition)
{
    _onlineAmplitudeChange(true, AtdcsArray, transition);
}

void Manager::onStimulationOnlineAtacsChange(QVector<int> AtacsArray, int transition)
{
    _onlineAmplitudeChange(false, AtacsArray, transition);
}

bool Manager::_onlineAmplitudeChange(bool dc, const QVector<int> &values, int transition, bool peak)
{
    // Serializes amplitude changes with the tACS and sinus changes, which take the same mutex.
    QMutexLocker lock(&_stimulationChangeMutex);
    if (!_claimOnlineAmplitudeChange(dc, values, transition))
        return false;
    // The write is only attempted when the device is at full intensity and every value is in
    // range.
    const bool written = _onlineAmplitudesAllowed(values) && _writeOnlineAmplitudes(dc, values, transition);
    // A peak the device took keeps the mark until its return; anything else gives it up
    // when its transition time is over, refused or not.
    if (!(peak && written))
        _clock->singleShot(transition, this, [this] { _device.disableOnlineStimulationChange(); });
    return written;
}

bool Manager::_claimOnlineAmplitudeChange(bool dc, const QVector<int> &values, int transition)
{
    const char *name = amplitudeSlotName(dc);
    qDebug() << name;
    const int firmware = _device.getFirmwareVersion();
    // A DC change passes at any firmware; an AC change needs firmware above OnlineAcFirmware.
    if (!dc && firmware <= OnlineAcFirmware) {
        qDebug() << "Your fw version does not allow stimulation online ftacs change. Current version is " << firmware;
        return false;
    }
    // Refused before the mark is taken, so nothing needs releasing.
    if (!hasEightValues(values.size()) || !isTransitionValid(transition)) {
        qDebug() << name << "refused:" << values.size() << "values, transition" << transition << "ms";
        return false;
    }
    qDebug().noquote() << valuesText(name, values) << " Transition: " << transition;
    // The mark set below is what makes a second change or peak wait here until it is released.
    if (_device.isOnlineStimulationChangeEnabled()) {
        qDebug() << (dc ? "Device is currently changing impedaces. Please wait"
                        : "Device is currently performing change. Please wait");
        emit newMessage(5, QLatin1String(ChangeInProgress));
        return false;
    }
    _device.enableOnlineStimulationChange();
    return true;
}

bool Manager::_onlineAmplitudesAllowed(const QVector<int> &values)
{
    // The flag is set by onBeginFullStimulation and cleared by onEndFullStimulation.
    if (!_device.isFullStimulation()) {
        qDebug() << "Device is not stimulating. Aborting Operation";
        return false;
    }
    // A non-negative result is the index of the first channel outside ±OnlineAmplitudeLimit.
    const int bad = firstOutOfRange(values, -OnlineAmplitudeLimit, OnlineAmplitudeLimit);
    if (bad >= 0) {
        qDebug().noquote() << QStringLiteral("Error: Amplitude out of range [-2000,2000]. Selected CH[%1] ->%2")
                                  .arg(bad)
                                  .arg(values.at(bad));
        qDebug() << "Abort operation";
        return false;
    }
    return true;
}

bool Manager::_writeOnlineAmplitudes(bool dc, const QVector<int> &values, int transition)
{
    // The DC block also takes the session configuration; the AC block is built from the values and
    // transition alone.
    const RegisterBlock block = dc ? onlineDcBlock(values, transition, _pSessionConf) : onlineAcBlock(values, transition);
    if (!_writeStimBlock(block)) {
        qDebug() << amplitudeSlotName(dc) << "not acknowledged; the session keeps its values";
        emit newMessage(5, QLatin1String(OnlineChangeNotAcknowledged));
        return false;
    }
    // Only what the device took is kept.
    for (int i = 0; i < ChannelCount; ++i) {
        // A DC value equal to OnlineAmplitudeLimit is stored as DcMaximum, like the 2000
        // correction in updateRegisterAdvcTableFromGUI.
        if (dc)
            _pSessionConf.electrodes[i].Atdcs = values.at(i) == OnlineAmplitudeLimit ? DcMaximum : values.at(i);
        else
            _pSessionConf.electrodes[i].Atacs = values.at(i);
    }
    _recordSessionEvent(EventAmplitudeChange);
    return true;
}

void Manager::_onlineTacsChange(const QVector<int> &acValues, int transition, const QVector<double> &frequencies,
                                const QVector<int> &phases)
{
    // One hold of the mutex for the three parts: nothing comes between them.
    QMutexLocker lock(&_stimulationChangeMutex);
    // Every check of the three parts comes before the first write: a part refused (the
    // user told to wait while another change or a peak runs) refuses the whole change.
    if (!_claimOnlineAmplitudeChange(false, acValues, transition))
        return;
    // Armed right after the claim, so the mark is released after the transition even when a later
    // check returns early.
    _clock->singleShot(transition, this, [this] { _device.disableOnlineStimulationChange(); });
    if (!_onlineAmplitudesAllowed(acValues))
        return;
    qDebug().noquote() << valuesText("Manager::onStimulationOnlineFtacsChange", frequencies);
    qDebug().noquote() << valuesText("Manager::onStimulationOnlinePtacsChange", phases);
    // The amplitudes are checked first; then eight frequencies and eight phases are required.
    if (!hasEightValues(frequencies.size()) || !hasEightValues(phases.size())) {
        qDebug() << "Manager: the tACS change needs eight frequencies and eight phases";
        return;
    }
    if (!_device.isDeviceStimulating()) {
        qDebug() << "Device is NOT Stimulating";
        return;
    }

    // Kept for the rollback when only some parts are acknowledged.
    const ProtocolSessionConfiguration before = _pSessionConf;
    ProtocolSessionConfiguration withFrequency = before;
    for (int i = 0; i < ChannelCount; ++i) {
        withFrequency.electrodes[i].Atacs = acValues.at(i);
        withFrequency.electrodes[i].Ftacs = frequencies.at(i);
    }
    ProtocolSessionConfiguration after = withFrequency;
    for (int i = 0; i < ChannelCount; ++i)
        after.electrodes[i].Ptacs = phases.at(i);
    // The AC amplitudes with their transition, the sinus generator with the new frequency,
    // then with the new phase as well.
    const RegisterBlock parts[] = {onlineAcBlock(acValues, transition), sinusBlock(withFrequency), sinusBlock(after)};
    // Entries line up with parts; taken counts the acknowledged parts and picks the matching
    // announcement.
    const char *announce[] = {nullptr, "We are about to change the frequency here!",
                              "We are about to change the phase here!"};
    int taken = 0;
    for (const RegisterBlock &part : parts) {
        if (announce[taken]) {
            qDebug() << announce[taken];
            qDebug() << "Write Ftacs,Ptacs,Atacs Register set (Sinusoidal Waveform Generator)";
        }
        if (!_writeStimBlock(part))
            break;
        ++taken;
    }
    // For example, taken 1 means the amplitudes were taken but the frequency block was not, so
    // part 2 is reported.
    if (taken < int(std::size(parts))) {
        qDebug() << "Manager: part" << taken + 1 << "of the tACS change was not acknowledged; the session keeps its values";
        // With taken 0 the device took nothing, so no rollback is written.
        if (taken > 0) {
            // The stimulator took the first parts: it goes back to the values from before,
            // the AC amplitudes in the change's own time. The sinus block is sent again too,
            // since a part whose acknowledgement was lost may still have been taken.
            const bool acBack = _writeStimBlock(onlineAcBlock(amplitudes(before, false), transition));
            const bool sinusBack = _writeStimBlock(sinusBlock(before));
            if (!acBack || !sinusBack)
                qDebug() << "Manager: the values from before the tACS change were not acknowledged either";
        }
        emit newMessage(5, QLatin1String(OnlineChangeNotAcknowledged));
        return;
    }
    // Stored only after all three parts are acknowledged. isTACSorTRNS is set when any AC
    // amplitude is nonzero and is never cleared here.
    for (int i = 0; i < ChannelCount; ++i) {
        _pSessionConf.electrodes[i].Atacs = after.electrodes[i].Atacs;
        _pSessionConf.electrodes[i].Ftacs = after.electrodes[i].Ftacs;
        _pSessionConf.electrodes[i].Ptacs = after.electrodes[i].Ptacs;
        if (_pSessionConf.electrodes[i].Atacs != 0)
            _pSessionConf.isTACSorTRNS = true;
    }
    // Three events are recorded, but only the frequency change is emitted as a trigger.
    _recordSessionEvent(EventAmplitudeChange);
    emit newTrigger(Trigger(EventFrequencyChange, getCurrentTimeStamp()));
    _recordSessionEvent(EventFrequencyChange);
    _recordSessionEvent(EventPhaseChange);
    qDebug() << "END - Manager::onStimulationOnlinePtacsChange";
}

void Manager::onStimulationOnlineFtacsChange(QVector<double> FtacsArray)
{
    _onlineSinusChange(true, FtacsArray, QVector<int>());
}

void Manager::onStimulationOnlinePtacsChange(QVector<int> PtacsArray)
{
    _onlineSinusChange(false, QVector<double>(), PtacsArray);
}

// Only the mutex is taken, not the change mark, so a frequency or phase change is not refused
// while an amplitude transition runs.
bool Manager::_onlineSinusChange(bool frequency, const QVector<double> &frequencies, const QVector<int> &phases)
{
    QMutexLocker lock(&_stimulationChangeMutex);
    const char *name =
        frequency ? "Manager::onStimulationOnlineFtacsChange" : "Manager::onStimulationOnlinePtacsChange";
    const char *end =
        frequency ? "END - Manager::onStimulationOnlineFtacsChange" : "END - Manager::onStimulationOnlinePtacsChange";
    if (frequency)
        qDebug().noquote() << valuesText(name, frequencies);
    else
        qDebug().noquote() << valuesText(name, phases);
    // Only the array for the chosen kind is checked; the other one is passed empty.
    if (!hasEightValues(frequency ? frequencies.size() : phases.size())) {
        qDebug() << name << "refused: eight values are needed";
        qDebug() << end;
        return false;
    }
    if (!_device.isDeviceStimulating()) {
        qDebug() << "Device is NOT Stimulating";
        qDebug() << end;
        return false;
    }
    qDebug() << (frequency ? "We are about to change the frequency here!" : "We are about to change the phase here!");
    // next keeps the other sinus parameter, so the block carries it unchanged.
    ProtocolSessionConfiguration next = _pSessionConf;
    for (int i = 0; i < ChannelCount; ++i) {
        if (frequency)
            next.electrodes[i].Ftacs = frequencies.at(i);
        else
            next.electrodes[i].Ptacs = phases.at(i);
    }
    qDebug() << "Write Ftacs,Ptacs,Atacs Register set (Sinusoidal Waveform Generator)";
    if (!_writeStimBlock(sinusBlock(next))) {
        qDebug() << name << "not acknowledged; the session keeps its values";
        emit newMessage(5, QLatin1String(OnlineChangeNotAcknowledged));
        qDebug() << end;
        return false;
    }
    for (int i = 0; i < ChannelCount; ++i) {
        _pSessionConf.electrodes[i].Ftacs = next.electrodes[i].Ftacs;
        _pSessionConf.electrodes[i].Ptacs = next.electrodes[i].Ptacs;
        if (_pSessionConf.electrodes[i].Atacs != 0)
            _pSessionConf.isTACSorTRNS = true;
    }
    if (frequency) {
        emit newTrigger(Trigger(EventFrequencyChange, getCurrentTimeStamp()));
        _recordSessionEvent(EventFrequencyChange);
    } else {
        _recordSessionEvent(EventPhaseChange);
    }
    qDebug() << end;
    return true;
}

// Takes neither the mutex nor the change mark, and needs a stimulating device rather than full
// intensity.
void Manager::onStimulationOnlineAtrnsChange(QVector<int> atrnsArray)
{
    qDebug().noquote() << valuesText("Manager::onStimulationOnlineAtrnsChange", atrnsArray);
    if (!hasEightValues(atrnsArray.size())) {
        qDebug() << "Manager::onStimulationOnlineAtrnsChange refused: eight values are needed";
        return;
    }
    if (!_device.isDeviceStimulating()) {
        qDebug() << "Device is not stimulating. Aborting operation";
        return;
    }
    // A non-negative result is the first channel outside ±TrnsAmplitudeLimit.
    const int bad = firstOutOfRange(atrnsArray, -TrnsAmplitudeLimit, TrnsAmplitudeLimit);
    if (bad >= 0) {
        qDebug().noquote() << QStringLiteral("Error: Amplitude out of range [-640,640]. Selected CH[%1] ->%2")
                                  .arg(bad)
                                  .arg(atrnsArray.at(bad));
        qDebug() << "Abort operation";
        return;
    }
    // The firmware selects the 7-bit or 8-bit amplitude encoding used by trnsAmplitudeBlock.
    const int firmware = _device.getFirmwareVersion();
    qDebug() << (trnsUsesSevenBit(firmware) ? "Configuring DEC2FRAC for 7 bit" : "Configuring DEC2FRAC for 8 bit");
    ProtocolSessionConfiguration next = _pSessionConf;
    for (int i = 0; i < ChannelCount; ++i)
        next.electrodes[i].Atrns = atrnsArray.at(i);
    if (!_writeStimBlock(trnsAmplitudeBlock(next, firmware))) {
        qDebug() << "Manager::onStimulationOnlineAtrnsChange not acknowledged; the session keeps its values";
        emit newMessage(5, QLatin1String(OnlineChangeNotAcknowledged));
        return;
    }
    // Stored only after the acknowledgement, as in the other online changes.
    for (int i = 0; i < ChannelCount; ++i) {
        _pSessionConf.electrodes[i].Atrns = atrnsArray.at(i);
        if (atrnsArray.at(i) != 0)
            _pSessionConf.isTACSorTRNS = true;
    }
    _recordSessionEvent(EventAmplitudeChange);
}
