// Manager: starting a stimulation (real, sham and remote), stopping it and resuming it.
#include "manager.h"

#include "gui/gui.h"
#include "stimulation/protocolmanager.h"
#include "trnsfilter.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>
#include <climits>

using namespace StimulationRegisters;

namespace {

// A start waits at most this many one-second retries for the EEG recording to stop.
constexpr int StoppingEEGRetryLimit = 30;
// Up to this firmware the stimulator cannot measure impedances during tACS or tRNS.
constexpr int NoImpedanceWithAcFirmware = 592;
// From this firmware on the stimulator has its tRNS filter.
constexpr int TrnsFilterFirmware = 1210;

// Shown by startStimulation, startShamStimulation and resumeShamStimulation when the firmware is
// at or below NoImpedanceWithAcFirmware and the session has a tACS or tRNS channel;
// resumeStimulation skips the warning in that same case.
const char *const NoImpedanceWarning = "Warning: no impedance check will be done during TACs or TRNs stimulation.";
// Used through _refuseStart, so the real and the sham start report a missing link with the same
// text.
const char *const NoLinkAtStart = "The stimulation was not started: there is no link to the stimulator.";
// Used by resumeStimulation and resumeShamStimulation when _refuseWithoutStimulator finds no link.
const char *const NoLinkAtResume = "The stimulation cannot be resumed: there is no link to the stimulator.";

// Turns a duration in seconds into a timer delay in milliseconds: negative values become 0 and
// anything past INT_MAX milliseconds is capped there. Example: 90 gives 90000, -5 gives 0, and
// 3000000 seconds (3e9 ms) gives 2147483647.
int clampedMs(qint64 seconds)
{
    return int(std::min<qint64>(std::max<qint64>(seconds, 0) * 1000, INT_MAX));
}

} // namespace

// Ends a session that cannot go on: logs the detail, aborts the protocol, shows a level-5 message,
// and only then asks for a confirmed device stop, so the abort is emitted before the stop request.
void Manager::_failStimulation(const QString &log, const QString &message)
{
    qDebug().noquote() << log;
    emit abortCurrentStimulationProtocol();
    emit newMessage(5, message);
    _stopDeviceConfirmed("the session could not go on");
}

// Writes the register blocks in order, each verified, adding each block's result to *errors. It
// returns false at the first block whose result reaches VerifyRetries, or when a cancel is seen
// after a block, and true only when every block was written; later blocks are then never sent.
bool Manager::_programStimulationBlocks(const QVector<RegisterBlock> &blocks, int *errors)
{
    // Percentages are taken once and matched to blocks by index; QVector::value gives 0 for an
    // index past its end, so a shorter progress list shows 0% instead of reading out of range.
    const QVector<int> progress = sessionBlockProgress();
    for (int i = 0; i < blocks.size(); ++i) {
        const RegisterBlock &block = blocks.at(i);
        if (block.address == DcAmplitude)
            qDebug() << "Write Atdcs Register set (DC WAVEFORM GENERATOR)";
        else if (block.address == SinusGenerator)
            qDebug() << "Write Ftacs,Ptacs,Atacs Register set (Sinusoidal Waveform Generator)";
        // Every result is added to the total, including those below VerifyRetries that let the
        // loop go on; the sum is what _startOrWaitForTrigger logs.
        const int result = _writeAndCheckStimBlock(block);
        *errors += result;
        // A failed verification has stopped the device and aborted the session.
        if (result >= VerifyRetries)
            return false;
        // Checked after each block, so a cancel stops programming between two blocks; unlike a
        // failed verify, this path emits nothing here.
        if (_isStimulationCancelRequested())
            return false;
        // Shows the percentage reached after block i: with progress values {10, 40, 100} the label
        // reads 40% after the second block.
        emit stimulationStateLabel(QStringLiteral("Writing Tessarin Registers %1%").arg(progress.value(i)));
    }
    return true;
}

// Returns false when the device is open and reports a status other than NoDevice, letting the
// caller go on; otherwise aborts the protocol and shows the given message, with no stop command
// sent since there is no link for it.
bool Manager::_refuseWithoutStimulator(const char *message)
{
    // Status 255 is no device at all: none of its bits says the device stimulates.
    if (_device.isOpen() && _device.getDeviceStatus() != DeviceManager::NoDevice)
        return false;
    qDebug() << "Manager: no link to the stimulator; nothing is started";
    emit abortCurrentStimulationProtocol();
    emit newMessage(5, QLatin1String(message));
    return true;
}

// Gate for both starts: true means the start is refused and already handled. A missing link is
// reported; a status with the Stimulating bit set gets the protocol aborted and a confirmed stop,
// so no registers are programmed while the device runs.
bool Manager::_refuseStart()
{
    if (_refuseWithoutStimulator(NoLinkAtStart))
        return true;
    // Stimulating is tested as one bit of the status word, so other status bits do not block the
    // start.
    if (!(_device.getDeviceStatus() & DeviceManager::Stimulating))
        return false;
    qDebug() << "Manager::startStimulation() STM-ON we cannot do another stimulation so fast";
    emit abortCurrentStimulationProtocol();
    _stopDeviceConfirmed("a start while the device stimulates");
    return true;
}

// No start command is sent here: the label changes and stimulationReady(true) is emitted for the
// remote template path.
void Manager::_waitForExternalTrigger()
{
    emit stimulationStateLabel(QStringLiteral("Waiting for external trigger"));
    emit stimulationReady(true);
}

// Writes the channel-role blocks derived from the current monotonic time, free channels first and
// channel info second, each verified; if the first fails the second is not written, and true means
// both verified.
bool Manager::_writeChannelBlocks()
{
    const ChannelRoles roles = _channelRoles(_clock->monotonicMs());
    if (_writeAndCheckStimBlock(channelFreeBlock(roles)) >= VerifyRetries)
        return false;
    return _writeAndCheckStimBlock(channelInfoBlock(roles)) < VerifyRetries;
}

// On acknowledgement records session event 201 and returns true.
bool Manager::_sendStartCommand()
{
    if (_device.startStimulation()) {
        _recordSessionEvent(201);
        return true;
    }
    // The device may have started all the same: it is told to stop, and the session ends.
    _failStimulation(QStringLiteral("Manager: the stimulator did not acknowledge the start command"),
                     QStringLiteral("The stimulator did not confirm the start of the stimulation."));
    return false;
}

// Sends the start command unless a remote template is loaded with no pre-EEG, in which case the
// device waits for the external trigger. Example: template found with _preEEGDuration 0 waits; a
// template with 30 s of pre-EEG, or no template, starts now. The trigger path always returns true;
// the start path returns what _sendStartCommand returned.
bool Manager::_startOrWaitForTrigger(int errors, qint64 startMs)
{
    bool ok = true;
    if (!_remoteStimulationServer.isTemplateFound() || _stimProtocol._preEEGDuration != 0) {
        _stimProtocol._isTACSorTRNS = _pSessionConf.isTACSorTRNS;
        ok = _sendStartCommand();
    } else {
        _waitForExternalTrigger();
    }
    // Seconds since the start marker was written: 4350 ms logs as 4.35.
    qDebug() << "TOTAL Elapsed time" << double(_clock->monotonicMs() - startMs) / 1000.0;
    qDebug() << "TOTAL Write Register Errors" << errors;
    qDebug() << "TOTAL Written Registers" << SessionBlockBytes;
    return ok;
}

// Ends EEG acquisition without opening any window: with stopEEG it stops streaming; otherwise it
// calls stopEEGRecording, and only when a recording is open.
void Manager::_stopEEGWithoutWindow(bool stopEEG)
{
    qDebug() << "Manager::_stopEEGWithoutWindow stopEEG" << stopEEG;
    if (stopEEG)
        stopStreaming(); // ends an open recording too and clears _isStoppingEEG
    else if (_isRecordingOpen())
        stopEEGRecording();
}

// Programs and starts a real session. Order: wait out any EEG stop, refuse with no link or a
// running device, check the tRNS filter can be designed, write the start marker and session
// blocks, begin stimulation data, set the impedance rule, set the tRNS filter, then start or wait
// for the trigger. Returns false on every refusal or failure.
bool Manager::startStimulation()
{
    qDebug() << "Manager::startStimulation() _isStoppingEEG" << _isStoppingEEG;
    // While an EEG stop is under way the start is postponed by one second, up to
    // StoppingEEGRetryLimit times, and the caller gets false each time. Example: with the limit
    // 30, the 31st call that still finds the stop under way gives up and aborts the protocol.
    if (_isStoppingEEG) {
        if (_stoppingEEGRetries >= StoppingEEGRetryLimit) {
            // Cleared before giving up so a later start gets its full set of retries.
            _stoppingEEGRetries = 0;
            qDebug() << "Manager::startStimulation() the EEG recording did not stop in time";
            emit abortCurrentStimulationProtocol();
            emit newMessage(5, QStringLiteral("The stimulation was not started because the EEG recording did not "
                                              "stop."));
            return false;
        }
        ++_stoppingEEGRetries;
        // Retried only while the session still waits for its stimulation.
        _clock->singleShot(1000, this, [this] {
            // The retry runs only while the protocol is still in PreEEG; if it has moved on, the
            // counter is cleared and nothing is started.
            if (_stimProtocol.getCurrentState() == ProtocolManager::PreEEG)
                startStimulation();
            else
                _stoppingEEGRetries = 0;
        });
        return false;
    }
    // The EEG stop is over: the retry count restarts from zero for the next time.
    _stoppingEEGRetries = 0;

    if (_refuseStart())
        return false;
    // A fresh session: its plateau is the configured one, its stimulation the host's.
    _restoreConfiguredDuration();
    _stopAtReconnect = false;

    // Read once: the block set, the impedance rule and the tRNS filter steps below all use this
    // value.
    const int firmware = _device.getFirmwareVersion();
    // The protocol's tRNS filter must be designable before anything is programmed: a
    // session is never run unfiltered against its protocol.
    const int filterType = _pSessionConf.trnsFiltering;
    // Example: firmware 1210 with a low-pass type gives true; firmware 1209 gives false whatever
    // the type, and this method then sends it no filter registers.
    const bool filterWanted = firmware >= TrnsFilterFirmware && filterType != TrnsFilter::None;
    if (filterWanted) {
        const TrnsFilter::Design design = TrnsFilter::design(filterType, _pSessionConf.fc1tRNS, _pSessionConf.fc2tRNS);
        if (!design.ok) {
            qDebug().noquote() << "Manager::startStimulation() tRNS filter refused:" << design.error;
            emit abortCurrentStimulationProtocol();
            emit newMessage(5, QStringLiteral("The stimulation was not started: the tRNS filter of the protocol "
                                              "cannot be made. ")
                                   + design.error);
            return false;
        }
    }

    // Start of programming; _startOrWaitForTrigger logs the total time from it.
    const qint64 startMs = _clock->monotonicMs();
    // The start marker goes without the verify-and-retry that the session blocks get.
    _writeStimBlock(startMarkerBlock());
    // The flag is held false while the roles are set and the blocks built, then set from the
    // configuration by hasTacsOrTrns, so a value left by an earlier session does not reach the new
    // block set.
    _pSessionConf.isTACSorTRNS = false;
    _channelRoles(startMs);
    const QVector<RegisterBlock> blocks = sessionBlocks(_pSessionConf, firmware);
    _pSessionConf.isTACSorTRNS = hasTacsOrTrns(_pSessionConf);
    int errors = 0;
    // On failure the method returns at once and _programmedStimulationDuration keeps its previous
    // value.
    if (!_programStimulationBlocks(blocks, &errors))
        return false;
    // Stored only after all blocks verified; resumeStimulation subtracts the delivered seconds
    // from it.
    _programmedStimulationDuration = _pSessionConf.stimulationDuration;

    _startWritingStimData();

    // Example: firmware 592 with a tRNS channel turns checks off and warns; firmware 593, or 592
    // with no tACS or tRNS channel, keeps them on.
    if (firmware <= NoImpedanceWithAcFirmware && _pSessionConf.isTACSorTRNS) {
        _stimProtocol._checkImpedanceDuringStimulation = false;
        emit newMessage(5, QLatin1String(NoImpedanceWarning));
    } else {
        _stimProtocol._checkImpedanceDuringStimulation = true;
    }

    // On firmware with the filter it is first switched off, then rebuilt only when the protocol
    // wants it; the design was already checked at the top. A false return still aborts the
    // protocol and starts nothing.
    if (firmware >= TrnsFilterFirmware) {
        _writeStimBlock(TrnsFilter::offBlock());
        qDebug() << "Deactivating FIR filtering for TRNS";
        if (filterWanted) {
            qDebug() << "Enabling tRNS filtering FilterType: " << filterType << " FC1: " << _pSessionConf.fc1tRNS
                     << " FC2: " << _pSessionConf.fc2tRNS;
            if (!onUpdateTRNSFiltering(filterType, _pSessionConf.fc1tRNS, _pSessionConf.fc2tRNS)) {
                emit abortCurrentStimulationProtocol();
                return false;
            }
        }
    }
    return _startOrWaitForTrigger(errors, startMs);
}

// Handles a start asked for by the remote server, holding _stimulationChangeMutex throughout. A
// template with pre- or post-EEG goes through pushLaunchStim and tells the server its pre-EEG
// began; otherwise the start command is sent now. For a real session, impedance checking is
// scheduled over the plateau: pre-EEG 60 s, ramp-up 30 s and plateau 1200 s give a check at 90000
// ms and a stop at 1290000 ms.
void Manager::_onRemoteStartStimulationRequest()
{
    QMutexLocker lock(&_stimulationChangeMutex);
    qDebug() << "Start - Manager::_onRemoteStartStimulationRequest";
    // Stays true on the pushLaunchStim path, so the impedance timers are set there too.
    bool started = true;
    if (_remoteStimulationServer.templateWithPreEEG() || _remoteStimulationServer.templateWithPostEEG()) {
        emit pushLaunchStim();
        _remoteStimulationServer.onPreEEGStarted();
    } else {
        started = _sendStartCommand();
    }
    // The impedance window follows the programmed session (the window's stimulation page
    // is not part of this program).
    if (started && !_pSessionConf.isSham) {
        const qint64 t1 = _stimProtocol._preEEGDuration;
        const qint64 t2 = _pSessionConf.rampUpDuration;
        const qint64 t3 = _pSessionConf.stimulationDuration;
        _clock->singleShot(clampedMs(t1 + t2), this, [this] { doImpedanceCheck(); });
        _clock->singleShot(clampedMs(t1 + t2 + t3), this, [this] { stopImpedanceCheck(); });
    }
    qDebug() << "End - Manager::_onRemoteStartStimulationRequest";
}

// Programs and starts the first part of a sham session, like startStimulation but with blocks from
// firstShamBlocks and the sham ramp, no tRNS filter enabled (only switched off on firmware that
// has it), a double-blind setting that turns impedance checks off, and no wait for an EEG stop.
bool Manager::startShamStimulation(int shamRamp)
{
    qDebug() << "Manager::startShamStimulation" << shamRamp;
    if (_refuseStart())
        return false;
    _restoreConfiguredDuration();
    _stopAtReconnect = false;
    const int firmware = _device.getFirmwareVersion();
    const qint64 startMs = _clock->monotonicMs();
    _writeStimBlock(startMarkerBlock());
    _pSessionConf.isTACSorTRNS = false;
    _channelRoles(startMs);
    const QVector<RegisterBlock> blocks = firstShamBlocks(_pSessionConf, shamRamp, firmware);
    _pSessionConf.isTACSorTRNS = hasTacsOrTrns(_pSessionConf);
    // A sham session has no plateau to resume.
    _programmedStimulationDuration = 0;
    // The zero above is stored before programming, so even a failed sham start leaves 0; a later
    // resumeStimulation with 30 s delivered then computes 0 - 30 = -30 and fails.
    int errors = 0;
    if (!_programStimulationBlocks(blocks, &errors))
        return false;

    _startWritingStimData();

    if (firmware <= NoImpedanceWithAcFirmware && _pSessionConf.isTACSorTRNS) {
        _stimProtocol._checkImpedanceDuringStimulation = false;
        emit newMessage(5, QLatin1String(NoImpedanceWarning));
    } else if (_settings.contains(QStringLiteral("doubleBlind"))
               && _settings.value(QStringLiteral("doubleBlind")).toBool()) {
        // Reached only when the doubleBlind setting exists and is true and the firmware rule above
        // did not apply, so old firmware with tACS or tRNS warns even in double blind.
        _stimProtocol._checkImpedanceDuringStimulation = false;
        qDebug() << "It is SHAM and doubleBlind so we will not do impedances";
    } else {
        _stimProtocol._checkImpedanceDuringStimulation = true;
    }

    if (firmware >= TrnsFilterFirmware) {
        _writeStimBlock(TrnsFilter::offBlock());
        qDebug() << "Deactivating FIR filtering for TRNS";
    }
    return _startOrWaitForTrigger(errors, startMs);
}

// Programs the second sham part: plateau 0, ramp-up shamRamp, then the configured ramp-down, each
// ramp read back byte by byte. A mismatch fails the session, and the start command is sent only
// after both ramps read back as written.
bool Manager::startSecondShamStimulation(int shamRamp)
{
    qDebug() << "Start Second Sham Stimulation Config";
    if (_gui)
        _gui->setStimulationActive(true);

    // Reads a two-byte duration back one register at a time; a read that delivers
    // nothing is a mismatch.
    auto readsBack = [this](const RegisterBlock &block, const char *label) {
        // Zeroed so that unread bytes hold a known value; the comparison counts only when both
        // reads answered.
        unsigned char bytes[2] = {0, 0};
        const bool read = _device.readRegister(DeviceManager::StimulationBank, block.address, &bytes[0], 1)
                          && _device.readRegister(DeviceManager::StimulationBank, block.address + 1, &bytes[1], 1);
        qDebug() << label << bytes[0] << bytes[1] << (read ? "" : "(no answer)");
        return read && bytes[0] == block.data()[0] && bytes[1] == block.data()[1];
    };

    // The plateau of 0 is written without read-back; only the two ramps are checked.
    _writeStimBlock(plateauBlock(0));
    const RegisterBlock up = rampUpBlock(shamRamp);
    _writeStimBlock(up);
    qDebug() << "Ramp Up Duration: " << shamRamp;
    // The ramp-down is written only if the ramp-up matched.
    bool ok = readsBack(up, "Ramp Up Duration read: ");
    if (ok) {
        const RegisterBlock down = rampDownBlock(_pSessionConf.rampDownDuration);
        _writeStimBlock(down);
        qDebug() << "Ramp Down Duration: " << _pSessionConf.rampDownDuration;
        ok = readsBack(down, "Ramp Down Duration read: ");
    }
    if (!ok) {
        _failStimulation(QStringLiteral("---->Error writing/reading"), QStringLiteral("Error writing registers."));
        return false;
    }
    return _sendStartCommand();
}

// Starts the sham's next part without reprogramming the session blocks. With a remote template it
// only waits for the trigger; otherwise it sends the start command and then writes the channel
// blocks, so here the roles follow the start. On old firmware with tACS or tRNS it warns and
// leaves the impedance flag as it was.
bool Manager::resumeShamStimulation()
{
    qDebug() << "Manager::resumeShamStimulation()";
    if (_refuseWithoutStimulator(NoLinkAtResume))
        return false;
    _startWritingStimData();
    if (_remoteStimulationServer.isTemplateFound()) {
        _waitForExternalTrigger();
        return true;
    }
    if (!_sendStartCommand())
        return false;
    if (!_writeChannelBlocks())
        return false;
    if (_device.getFirmwareVersion() <= NoImpedanceWithAcFirmware && _pSessionConf.isTACSorTRNS)
        emit newMessage(5, QLatin1String(NoImpedanceWarning));
    else
        _stimProtocol._checkImpedanceDuringStimulation = true;
    return true;
}

// A remote sham session is reported finished (code 1) only if remote control is allowed and the
// device no longer reports stimulating right after the stop request.
void Manager::stopStimulation()
{
    qDebug() << "Manager::stopStimulation";
    _stopDeviceConfirmed("stop requested");
    if (_remoteStimulationServer.isRemoteControlAllowed() && _remoteStimulationServer.isSham()
        && !_device.isDeviceStimulating())
        _remoteStimulationServer.onStimulationFinished(1);
}

// Resumes a real session. A device that still stimulates is refused. After some delivered time,
// the plateau is reprogrammed with the time left and the channel blocks rewritten; with nothing
// delivered the registers stay as programmed. It then waits for a remote trigger or sends the
// start command, and enables impedance checks when the plateau outlasts the ramp-up.
bool Manager::resumeStimulation()
{
    qDebug() << "Manager::resumeStimulation()";
    if (_refuseWithoutStimulator(NoLinkAtResume))
        return false;
    if (_device.getDeviceStatus() & DeviceManager::Stimulating) {
        qDebug() << "Manager::resumeStimulation() STM-ON we cannot do another stimulation so fast";
        // The device still runs the interrupted stimulation: no register is touched. The
        // session takes the device's running state, ramps down as aborted and ends with
        // the device's own end report once the stop has reached it.
        emit stimulationStarted();
        emit abortCurrentStimulationProtocol();
        _stopDeviceConfirmed("a resume while the device stimulates");
        return false;
    }
    const int delivered = _stimProtocol._stimIndexToResume;
    if (delivered > 0) {
        // The plateau left is what the last start programmed minus what was delivered;
        // the configuration's own value was overwritten by any earlier resume.
        const int remaining = _programmedStimulationDuration - delivered;
        // Example: 1200 s programmed and 300 s delivered leave 900 s; a second resume after 500 s
        // delivered in all leaves 700 s, since only the starts set _programmedStimulationDuration.
        qDebug() << "\t _pSessionConf.stimulationDuration was" << _programmedStimulationDuration;
        if (remaining <= 0) {
            _failStimulation(QStringLiteral("Manager::resumeStimulation() no stimulation time remains"),
                             QStringLiteral("The stimulation cannot be resumed: no stimulation time remains."));
            return false;
        }
        // The configured plateau comes back when the resumed session ends.
        if (_configuredStimulationDuration < 0)
            _configuredStimulationDuration = _pSessionConf.stimulationDuration;
        // The configured value is saved only while _configuredStimulationDuration is negative, so
        // a second resume keeps the value the first one saved instead of a remaining time.
        _pSessionConf.stimulationDuration = remaining;
        qDebug() << "\t _pSessionConf.stimulationDuration is" << remaining;
        const RegisterBlock plateau = plateauBlock(remaining);
        qDebug() << "Stimulation Duration: " << remaining << plateau.data()[0] << plateau.data()[1];
        // A failed verify ends the resume; the configuration already holds the remaining time.
        if (_writeAndCheckStimBlock(plateau) >= VerifyRetries)
            return false;
        if (!_writeChannelBlocks())
            return false;
    }

    _startWritingStimData();
    if (_remoteStimulationServer.isTemplateFound()) {
        _waitForExternalTrigger();
        return true;
    }
    if (!_sendStartCommand())
        return false;
    // Old firmware with tACS or tRNS: the resume succeeds without the warning and without touching
    // the impedance flag.
    if (_device.getFirmwareVersion() <= NoImpedanceWithAcFirmware && _pSessionConf.isTACSorTRNS)
        return true;
    // Example: 20 s left with a 30 s ramp-up leaves the flag unchanged; 900 s with 30 s enables
    // checks.
    if (_pSessionConf.stimulationDuration > _pSessionConf.rampUpDuration)
        _stimProtocol._checkImpedanceDuringStimulation = true;
    return true;
}
