// Manager: the stimulation register bank as the controller programs it: block writes,
// the verified write, the channel roles, the configuration copy from the window and the
// full-intensity marks.
#include "manager.h"

#include "gui/gui.h"

#include <QDebug>

using namespace StimulationRegisters;

// Returns false for an empty block without touching the device. Otherwise it sends the whole block
// to the stimulation bank, starting at block.address, and returns whatever writeRegisters reports.
// Nothing is read back here.
bool Manager::_writeStimBlock(const RegisterBlock &block)
{
    if (block.isEmpty())
        return false;
    return _device.writeRegisters(DeviceManager::StimulationBank, block.address, block.data(), block.size());
}

// Binds reads and writes of the stimulation bank to callbacks and hands them to
// verifyWrittenBlock, together with the retry count and a debug logger. Callers compare the
// returned count with the retry count: a result below it means the block was confirmed.
int Manager::_verifyStimBlock(const RegisterBlock &block, int nRetries)
{
    const RegisterRead read = [this](int address, unsigned char *buffer, int count) {
        return _device.readRegister(DeviceManager::StimulationBank, address, buffer, count);
    };
    const RegisterWrite write = [this](int address, const unsigned char *bytes, int count) {
        return _device.writeRegisters(DeviceManager::StimulationBank, address, bytes, count);
    };
    return verifyWrittenBlock(block, nRetries, read, write, [](const QString &line) { qDebug().noquote() << line; });
}

int Manager::checkRegWritten(unsigned char *reg, int address, int size, int nRetries)
{
    // Counts below 2 are raised to 1, so nRetries 0 makes 1 the failing result. A refused block
    // starts at that value, so it counts as failed.
    const int failed = nRetries < 2 ? 1 : nRetries;
    int result = failed;
    // Blocks must fit inside 256 addresses. For example, address 250 with size 10 ends at 260 and
    // is refused.
    if (!reg || size <= 0 || address < 0 || address + size > 256) {
        qDebug() << "Manager::checkRegWritten refused block at" << address << "of" << size << "bytes";
    } else {
        RegisterBlock block;
        block.address = address;
        block.bytes = QByteArray(reinterpret_cast<const char *>(reg), size);
        result = _verifyStimBlock(block, nRetries);
    }
    // Any failure, refused or not confirmed, aborts the protocol, warns the user and stops the
    // device with the confirmed stop.
    if (result >= failed) {
        emit abortCurrentStimulationProtocol();
        emit newMessage(5, QStringLiteral("Error writing registers."));
        _stopDeviceConfirmed("a register block was not written");
    }
    return result;
}

int Manager::_writeAndCheckStimBlock(const RegisterBlock &block)
{
    // The write's own result is ignored here; the read-back in checkRegWritten decides. The bytes
    // are copied because checkRegWritten takes a mutable pointer.
    _writeStimBlock(block);
    QByteArray bytes = block.bytes;
    const int result = checkRegWritten(reinterpret_cast<unsigned char *>(bytes.data()), block.address, block.size(),
                                       VerifyRetries);
    qDebug().noquote() << blockName(block.address)
                       << (result < VerifyRetries ? QStringLiteral(": Read registers OK")
                                                  : QStringLiteral(": Read registers FAIL"));
    return result;
}

// Logs each channel's role and the milliseconds since startMs. The returned roles come from the
// stored session configuration, not from the device.
ChannelRoles Manager::_channelRoles(qint64 startMs)
{
    for (int i = 0; i < ChannelCount; ++i)
        qDebug().noquote() << QStringLiteral("Configuration of the channel: ") << i
                           << roleText(_pSessionConf.electrodes[i].electrodeTypeAdv)
                           << (_clock->monotonicMs() - startMs);
    return channelRoles(_pSessionConf);
}

bool Manager::_isStimulationCancelRequested() const
{
    // Returns false when there is no window.
    return _gui && _gui->_isStimulationCancelRequested;
}

// Every code is appended. Code 201 opens the stimulation event and 202 closes it, so
// _noteStimulationEnded adds 202 only while an event is open.
void Manager::_recordSessionEvent(int code)
{
    _sessionTriggerCodes.append(code);
    if (code == 201)
        _stimulationEventOpen = true;
    else if (code == 202)
        _stimulationEventOpen = false;
}

void Manager::_noteStimulationEnded()
{
    if (_stimulationEventOpen)
        _recordSessionEvent(202);
}

void Manager::allChannelsEEG()
{
    qDebug() << "allChannelsEEG()";
    // The channel roles are never rewritten under a running stimulation.
    if (_device.getDeviceStatus() != DeviceManager::NoDevice && (_device.getDeviceStatus() & DeviceManager::Stimulating)) {
        qDebug() << "allChannelsEEG() skipped: the device is stimulating";
        return;
    }
    _writeStimBlock(allChannelsEegBlock());
    qDebug() << "allChannelsEEG() finished";
}

void Manager::updateRegisterAdvcTableFromGUI(ProtocolSessionConfiguration p)
{
    qDebug() << "<<<<<<<<<<<<<<<<<<<<<<<<<<<< Manager::received registerAdvcTableNeedsUpdate()";
    for (int i = 0; i < ChannelCount; ++i) {
        qDebug() << "Electrode: " << i;
        // A window value of 2000 is stored as DcMaximum. The same mapping is used when online DC
        // values are stored.
        if (p.electrodes[i].Atdcs == 2000) {
            p.electrodes[i].Atdcs = DcMaximum;
            qDebug() << "Corrected Atdcs: " << DcMaximum;
        }
    }
    // The tRNS filter is part of what the stimulator delivers: a copy that differs only
    // there is stored too.
    const bool sameFilter = _pSessionConf.trnsFiltering == p.trnsFiltering && _pSessionConf.fc1tRNS == p.fc1tRNS
                            && _pSessionConf.fc2tRNS == p.fc2tRNS;
    // An unchanged configuration returns without the signal, so listeners only reprogram on a real
    // change.
    if (sameFilter && isSameProtocolConfiguration(_pSessionConf, p))
        return;
    _pSessionConf = p;
    // -1 marks that no configured duration is saved, so _restoreConfiguredDuration does nothing
    // after a new configuration.
    _configuredStimulationDuration = -1;
    emit onRegisterAdvcTableUpdatedFromGUI();
}

void Manager::onBeginFullStimulation()
{
    qDebug() << "Set Full Stimulation to True";
    _device.setFullStimulation(true);
    // The remote server's status code is set together with the full-stimulation flag that
    // _onlineAmplitudesAllowed checks.
    _remoteStimulationServer.setDeviceStatusCode(238);
}

void Manager::onEndFullStimulation()
{
    _device.setFullStimulation(false);
    // The remote server's status code is cleared together with the flag, so online amplitude
    // changes are refused from here on.
    _remoteStimulationServer.setDeviceStatusCode(239);
    qDebug() << "Set Full Stimulation to False";
}
