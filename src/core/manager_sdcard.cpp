// Recording to the device's own SD card: the file name, the experiment length and the
// mode byte in the device's real-time register block, set at every stream start.
#include "manager.h"

#include "acquisitionrules.h"
#include "recording/sessionwriters.h"

#include <QDateTime>
#include <QDebug>

void Manager::recordToSD(bool enable)
{
    if (!AcquisitionRules::supportsSDCard(_device.getFirmwareVersion()))
        return;
    _isSDCardRecordingPending = false;
    const int bank = DeviceManager::RealTimeBank;
    if (!enable) {
        qDebug() << "Setting SDCard to disable";
        const unsigned char off = 0;
        _device.writeRegisters(bank, 132, &off, 1);
        return;
    }
    if (!_isReceiverPresent) {
        qDebug() << "Error receiver not present";
        return;
    }
    _sdCardFileName = AcquisitionRules::sdCardFileName(QDateTime::currentDateTime());
    qDebug() << "SD card filename set to" << _sdCardFileName;
    const QByteArray name = _sdCardFileName.toLatin1();
    _device.writeRegisters(bank, 0, reinterpret_cast<const unsigned char *>(name.constData()), name.size());
    const int duration = getTimerDuration();
    const unsigned char mode = AcquisitionRules::sdCardMode(duration);
    if (duration >= 1) {
        qDebug() << "Configuring length of experiment to " << duration;
        const QByteArray length = AcquisitionRules::experimentLengthBytes(duration);
        _device.writeRegisters(bank, 128, reinterpret_cast<const unsigned char *>(length.constData()), length.size());
    }
    qDebug().noquote() << "Setting SDCard to enable and recording mode to " << QString::asprintf("0x%02X", mode);
    _device.writeRegisters(bank, 132, &mode, 1);
    qDebug() << "SDCard registers updated successfully!";
    // The session information file names the SD-card file. It belongs to the recording
    // just started, whose files are open but may hold no sample yet: it takes their name,
    // never one made from the time of this set-up, which may fall in a later second.
    SessionFacts facts = _sessionFacts();
    if (_fileWriter.isWriting())
        facts.recordingFileName = _fileWriter.getEasyFileName();
    else if (_fileWriter.isWritingBinaryData())
        facts.recordingFileName = _fileWriter.getBinaryFileName();
    _writeInfoFile(facts);
}
