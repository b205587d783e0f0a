/*
 * Plays the program's controller against a real DeviceManager and ProtocolManager in tests. The
 * constructor wires each sequencer request to a private handler. The handler writes
 * stimulation-bank registers through _write and then asks the device to start or stop. Status
 * reports come back through _onDeviceStatus, which turns edges of the Stimulating bit into the
 * sequencer's started and finished calls. Delays go through _scaled so the clock can run faster.
 * stimulationCommands works on the receiving side, turning frames a simulated device got into
 * readable lines.
 */
#include "standincontroller.h"

#include "simulator/hostframereader.h"

#include <QDebug>
#include <QTimer>

StandInController::StandInController(DeviceManager &device, ProtocolManager &sequencer, double speed)
    : _device(device)
    , _sequencer(sequencer)
    , _speed(speed)
{
    using P = ProtocolManager;
    // Registered so queued connections can carry ChannelData arguments.
    qRegisterMetaType<ChannelData>();
    // Measurements come from the device link's poll task: queued to the sequencer's thread.
    connect(&device, &DeviceManager::newImpedanceData, &sequencer, &P::newImpedanceData, Qt::QueuedConnection);
    connect(&device, &DeviceManager::newDeviceStatus, this, [this](int s, QString) { _onDeviceStatus(s); });
    // A session uses the ramps and plateau set with setSession; a sham run keeps the session's
    // ramp up but ramps down over the sham ramp, with a fixed plateau of 10.
    connect(&sequencer, &P::startStimulation, this,
            [this] { _start(_session.rampUp, _session.rampDown, _session.stimulation); });
    connect(&sequencer, &P::startShamStimulation, this,
            [this](int rampSham) { _start(_session.rampUp, rampSham, 10); });
    connect(&sequencer, &P::startSecondShamStimulation, this, [this](int rampSham) { _startSecondSham(rampSham); });
    connect(&sequencer, &P::startImpedanceChecking, this, [this] { _doImpedanceCheck(); });
    connect(&sequencer, &P::stopImpedanceCheck, this, [this] { _stopImpedanceCheck(); });
    connect(&sequencer, &P::stopImpedanceChecking, this, [this] { _device.stopImpedance(); });
    // Writing 0 to address 4 clears every electrode bit that _start and the impedance check set
    // there.
    connect(&sequencer, &P::allChannelsEEG, this, [this] { _write(4, {0}); });
    connect(&sequencer, &P::checkElectrodeImpedance, this,
            [this](int index, QVector<bool> selection) { _checkElectrodeImpedance(index, selection); });
    connect(&sequencer, &P::beginFullStimulation, this, [this] {
        _device.setFullStimulation(true);
        events << QStringLiteral("full on");
    });
    connect(&sequencer, &P::endFullStimulation, this, [this] {
        _device.setFullStimulation(false);
        events << QStringLiteral("full off");
    });
    connect(&sequencer, &P::startEEGRecording, this, [this](bool pre, bool stim, bool post) {
        events << QStringLiteral("record %1%2%3").arg(int(pre)).arg(int(stim)).arg(int(post));
    });
    connect(&sequencer, &P::stopEEGRecording, this, [this] { events << QStringLiteral("record stop"); });
}

int StandInController::_scaled(int deviceMs) const
{
    // Example: at speed 100 a 2000 ms delay becomes 20 ms; the floor of 1 keeps a very high speed
    // from giving a zero timeout.
    return qMax(1, int(deviceMs / _speed));
}

void StandInController::stopAndAbort()
{
    _sequencer.abortCurrentStimulationProtocol();
    _device.stopStimulation();
}

void StandInController::_onDeviceStatus(int status)
{
    // No-device reports carry no stimulation state, so they leave _stimulating and the sequencer
    // untouched.
    if (status == DeviceManager::NoDevice)
        return;
    const bool stimulating = status & DeviceManager::Stimulating;
    // Only changes of the bit pass, so repeated reports never start or finish the sequencer twice;
    // _stimulating starts false, so a first report without the bit is dropped.
    if (stimulating == _stimulating)
        return;
    _stimulating = stimulating;
    _device.setDeviceStimulating(stimulating);
    if (stimulating) {
        _sequencer.stimulationStarted();
        return;
    }
    unsigned char result = 0;
    // A failed read passes 0 on, so the sequencer hears of the end either way.
    if (!_device.readRegister(DeviceManager::StimulationBank, 114, &result, 1))
        result = 0;
    _sequencer.stimulationFinished(result);
}

bool StandInController::_write(int address, const QVector<unsigned char> &bytes)
{
    return _device.writeRegisters(DeviceManager::StimulationBank, address, bytes.constData(), bytes.size());
}

void StandInController::_writeDurations(int rampUp, int rampDown, int plateau)
{
    // Each duration is two bytes, low byte first, from address 9: ramp up at 9-10, ramp down at
    // 11-12, plateau at 13-14; 300 becomes 0x2C 0x01.
    _write(9, {uchar(rampUp % 256), uchar(rampUp / 256), uchar(rampDown % 256), uchar(rampDown / 256),
               uchar(plateau % 256), uchar(plateau / 256)});
}

void StandInController::_start(int rampUp, int rampDown, int plateau)
{
    // All registers are written before startStimulation, so the device starts with this run's
    // electrode bits, durations and currents.
    _write(111, {0xEE});
    _write(7, {channelFree});
    _write(4, {channelInfo});
    _writeDurations(rampUp, rampDown, plateau);
    // 1000 uA on electrode 1: 16384 little-endian.
    QVector<unsigned char> dc(16, 0);
    dc[0] = 0x00;
    dc[1] = 0x40;
    _write(95, dc);
    // A refused start is counted in refusedStarts and aborts the sequencer's protocol.
    if (!_device.startStimulation()) {
        ++refusedStarts;
        _sequencer.abortCurrentStimulationProtocol();
    }
}

void StandInController::_startSecondSham(int rampSham)
{
    // Rewrites only durations, in the layout of _writeDurations: plateau (13) zero, ramp up (9)
    // the sham ramp, ramp down (11) the session's; electrode and current registers are not
    // rewritten here.
    _write(13, {0, 0});
    _write(9, {uchar(rampSham % 256), uchar(rampSham / 256)});
    _write(11, {uchar(_session.rampDown % 256), uchar(_session.rampDown / 256)});
    if (!_device.startStimulation()) {
        ++refusedStarts;
        _sequencer.abortCurrentStimulationProtocol();
    }
}

void StandInController::_doImpedanceCheck()
{
    // Impedance only starts while the device reports stimulation, so the check's timer does
    // nothing if the test stimulation never began.
    if (_device.getDeviceStatus() != DeviceManager::NoDevice && (_device.getDeviceStatus() & DeviceManager::Stimulating))
        _device.startImpedance();
}

void StandInController::_stopImpedanceCheck()
{
    _device.stopImpedance();
}

void StandInController::_checkElectrodeImpedance(int index, QVector<bool> selection)
{
    _sequencer.setImpedanceValue(index - 1, 5000);
    _write(111, {0xEE});
    _sequencer.resetImpedanceData();
    int first = -1, returnElectrode = -1;
    // Finds the lowest selected electrode and the lowest selected one other than index, the
    // return. Example: electrodes 2 and 5 selected, index 5: first 2, return 2, info 0x12, free
    // 0x02; with index 2 the return is 5 and free 0x10. With one electrode selected there is no
    // return and free stays 0; entries past a short selection count as unselected.
    for (int n = 1; n <= 8; ++n) {
        if (!selection.value(n - 1))
            continue;
        if (first < 0)
            first = n;
        if (n != index && returnElectrode < 0)
            returnElectrode = n;
    }
    // Test durations and waveforms are written only for the first selected electrode; later
    // electrodes reuse them.
    if (index == first) {
        // The test stimulation: 1 s up, 1 s down, 5 s plateau; no alternating or noise parts.
        _writeDurations(1, 1, 5);
        QVector<unsigned char> sine;
        // Six bytes for each of eight electrodes: 48 bytes from address 47; the noise block below
        // is 16 bytes from 31.
        for (int c = 0; c < 8; ++c)
            sine << 0 << 0 << 0 << 0 << 0 << 1;
        _write(47, sine);
        QVector<unsigned char> noise;
        for (int c = 0; c < 8; ++c)
            noise << 0 << 1;
        _write(31, noise);
    }
    QVector<unsigned char> dc(16, 0);
    // Each electrode owns two bytes of the 16-byte block, so index 3 writes offsets 4 and 5.
    dc[2 * (index - 1)] = 0x33;
    dc[2 * (index - 1) + 1] = 0x13;
    unsigned char info = uchar(1u << (index - 1));
    unsigned char free = 0;
    if (returnElectrode > 0) {
        info |= uchar(1u << (returnElectrode - 1));
        free |= uchar(1u << (returnElectrode - 1));
    }
    _write(95, dc);
    _write(7, {free});
    _write(4, {info});
    // Unlike _start, a refused start is not counted or acted on here.
    _device.startStimulation();
    // Measurement starts 2 s into the 5 s test and stops at 5 s, both divided by the speed; with
    // this as context the timers are dropped if the object is destroyed.
    QTimer::singleShot(_scaled(2000), this, [this] { _doImpedanceCheck(); });
    QTimer::singleShot(_scaled(5000), this, [this] { _stopImpedanceCheck(); });
}

QStringList stimulationCommands(const std::vector<devicesim::HostFrame> &frames)
{
    QStringList out;
    for (const devicesim::HostFrame &f : frames) {
        // Bit 0x02 of command1 marks a stimulation section in sections, laid out as start address,
        // byte count, then bytes.
        if (f.command1 & 0x02) {
            // The stimulation register section comes after an EEG register section, if any.
            size_t pos = 0;
            // Bit 0x01 or 0x04 means an EEG section comes first: its 2 header entries are skipped,
            // plus its bytes when 0x01 is set. Example: command1 0x03, sections {0, 3, a, b, c,
            // 95, 2, x, y} give pos 5 and "write 95: x y" in two-digit hex.
            if (f.command1 & 0x05)
                pos += 2 + ((f.command1 & 0x01) && f.sections.size() > 1 ? f.sections[1] : 0);
            if (pos + 2 <= f.sections.size()) {
                const int start = f.sections[pos];
                const int count = f.sections[pos + 1];
                QStringList bytes;
                // A truncated frame prints only the bytes present; one without both header entries
                // prints nothing.
                for (int i = 0; i < count && pos + 2 + size_t(i) < f.sections.size(); ++i)
                    bytes << QStringLiteral("%1").arg(f.sections[pos + 2 + size_t(i)], 2, 16, QLatin1Char('0'));
                out << QStringLiteral("write %1: %2").arg(start).arg(bytes.join(QLatin1Char(' ')));
            }
        }
        // Within one frame the write line comes first, then these in this fixed order.
        if (f.command0 & 0x04)
            out << QStringLiteral("start");
        if (f.command0 & 0x08)
            out << QStringLiteral("stop");
        if (f.command0 & 0x10)
            out << QStringLiteral("impedance on");
        if (f.command0 & 0x20)
            out << QStringLiteral("impedance off");
    }
    return out;
}
