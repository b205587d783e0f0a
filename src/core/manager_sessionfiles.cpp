#include "manager.h"

#include "gui/gui.h"
#include "platform/osname.h"
#include "recording/sessionwriters.h"

#include <QDebug>
#include <QFileInfo>

namespace {

// The recording's file with another suffix: the "." stays, the last suffix is replaced.
QString withSuffix(const QString &fileName, const QString &suffix)
{
    const QString old = QFileInfo(fileName).suffix();
    const QString stem = old.isEmpty() && !fileName.endsWith(QLatin1Char('.'))
                             ? fileName + QLatin1Char('.')
                             : fileName.left(fileName.size() - old.size());
    return stem + suffix;
}

} // namespace

// Every fact the two session documents write, read from its source now: the
// preferences, the device link, the pre-filter, the window, the recording writer and the
// stimulation session configuration.
SessionFacts Manager::_sessionFacts()
{
    SessionFacts f;

    const QString typeKey = QStringLiteral("DeviceType");
    f.hasDeviceType = _settings.contains(typeKey);
    if (f.hasDeviceType)
        f.deviceType = _settings.value(typeKey).toString();
    f.eegOnlyMode = _EEGonly;

    // Stored least significant byte first.
    quint64 address = 0;
    for (int i = 5; i >= 0; --i)
        address = (address << 8) | _deviceAddress[size_t(i)];
    f.deviceAddress = address;
    f.operatingSystem = Platform::operatingSystemName();
    f.firmwareVersion = _device.getFirmwareVersion();
    f.sdCardFileName = _sdCardFileName;

    const QString recordingKey = QStringLiteral("noiseFilterRecording");
    const QString noiseKey = QStringLiteral("noiseFilter");
    if (_settings.contains(recordingKey))
        _gui->setNoiseFilterRecording(_settings.value(recordingKey).toBool());
    f.lineFilter = lineFilterFromPreferences(_settings.contains(noiseKey) && _settings.contains(recordingKey),
                                             _settings.value(recordingKey).toBool(),
                                             _settings.value(noiseKey).toInt());

    f.eogCorrection = _preFilter.isEOGCorrectionActive();
    if (f.eogCorrection) {
        f.eog1Coefficients = _preFilter.getVKh().mid(0, _numberOfChannels);
        f.eog2Coefficients = _preFilter.getVKv().mid(0, _numberOfChannels);
    }

    f.recordingFileName = _fileWriter.getFileName();
    f.firstEEGTimeStamp = quint64(_fileWriter.getFirstEEGTimeStamp());
    f.firstStimTimeStamp = quint64(_fileWriter.getFirstStimTimeStamp());
    f.numberOfChannels = _numberOfChannels;
    f.eegRecords = _fileWriter.getNumberOfEEGSamples();
    // Filler samples stand for the packets the device link lost; nothing counts overflows.
    f.packetsLost = _fileWriter.getFillerSamples();
    f.packetsOverflow = 0;
    f.samplingRate = _device.is1000SPS() ? 1000 : 500;
    for (int i = 0; i < _numberOfChannels; ++i)
        f.electrodeLabels << _gui->getElectrodeLabel(i);
    f.recordAccelerometer = isRecordAccelerometer();

    // The stimulation of the session as it was configured and run.
    const ProtocolSessionConfiguration &conf = _pSessionConf;
    const bool basic = conf.protocolType == ProtocolSessionConfiguration::Basic;
    f.configurationMode = conf.protocolType;
    f.stimulationRecords = _fileWriter.getNumberOfStimSamples();
    f.protocolName = conf.getName();
    f.rampUpDuration = conf.rampUpDuration;
    f.rampDownDuration = conf.rampDownDuration;
    f.sham = conf.isSham;
    f.shamRampDuration = conf.rampSham;
    f.stimulationDuration = conf.stimulationDuration;
    f.tRNSFilter = conf.trnsFiltering;
    f.fc1tRNSFiltering = conf.fc1tRNS;
    f.fc2tRNSFiltering = conf.fc2tRNS;
    f.typeOfStimulation = conf.protocolBasicType;
    // The stimulators have eight channels; a larger count gets empty blocks.
    for (int i = 0; i < ProtocolSessionConfiguration::electrodeCount; ++i) {
        const ProtocolElectrode &e = conf.electrodeAt(i);
        SessionStimulationChannel c;
        c.position = e.position;
        c.type = basic ? e.electrodeTypeBasic : e.electrodeTypeAdv;
        c.amplitude = e.ampValue;
        c.offset = e.offsetValue;
        c.frequency = e.freqValue;
        c.percentageReturn = e.retValue;
        c.tAtdcs = e.Atdcs;
        c.tAtacs = e.Atacs;
        c.tFtacs = e.Ftacs;
        c.tPtacs = e.Ptacs;
        c.tAtrns = e.Atrns;
        f.stimulationChannels << c;
    }

    for (const QString &d : _markerDescriptions)
        f.markerDescriptions << d;
    f.eventCodes = _sessionTriggerCodes;
    f.notes = _userNotes;
    return f;
}

// Writes the ".info" file beside the recording files: at finalisation, and when an
// SD-card recording is set up on the device (then with the counts of that moment).
void Manager::createInfoFile()
{
    _writeInfoFile(_sessionFacts());
}

void Manager::_writeInfoFile(const SessionFacts &facts)
{
    const QString path = withSuffix(facts.recordingFileName, QStringLiteral("info"));
    qDebug() << "Manager::createInfoFile()" << path << "_EEGonly" << (_EEGonly ? "true" : "false")
             << "numOfEEGSamples" << facts.eegRecords << "numOfStimSamples" << facts.stimulationRecords;
    QString error;
    if (!writeInfoFile(path, facts, &error)) {
        qDebug() << "Error opening .info file" << path;
        emit newMessage(5, QStringLiteral("The session information file could not be written: %1").arg(path));
    }
}

// Writes the XML header over the start of the recording's ZVDF file.
void Manager::_writeZvdfHeader(const SessionFacts &facts)
{
    const QString path = withSuffix(facts.recordingFileName, QStringLiteral("zvdf"));
    qDebug() << "Manager::_writeZvdfHeader" << path;
    QStringList warnings;
    QString error;
    if (!writeZvdfHeader(path, facts, &warnings, &error)) {
        qDebug() << "Error opening xml file" << path << error;
        emit newMessage(5, QStringLiteral("The header of the recording file could not be written: %1").arg(path));
        return;
    }
    if (!warnings.isEmpty())
        emit newMessage(5, warnings.join(QLatin1Char('\n')));
}
