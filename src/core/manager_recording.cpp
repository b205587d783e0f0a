#include "manager.h"

#include "gui/gui.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>

namespace {

const char *boolText(bool b) { return b ? "true" : "false"; }

// Characters a base file name must not hold, in the order they are checked. The folder
// separators come last: the writer would keep only the part after them, so the name shown
// would not be the file's.
const char *const forbiddenNameCharacters[] = {
    ",", "^", "@", "=", "+", "{", "}", "[", "]", "~", "!", "?", ":", "&", "*", "\"", "|", "#", "%", "<", ">",
    "$", "\"", "'", "(", ")", ";", "`", "'", "/", "\\",
};

QString withSuffix(const QString &fileName, const QString &suffix)
{
    const QString old = QFileInfo(fileName).suffix();
    return fileName.left(fileName.size() - old.size()) + suffix;
}

} // namespace

bool Manager::_isRecordingOpen() const
{
    return _fileWriter.isWriting() || _fileWriter.isWritingBinaryData() || _fileWriter.isWritingStimData();
}

// ---- start ------------------------------------------------------------------------------

void Manager::startEEGRecording(bool isPreEEG, bool isStimulating, bool isPostEEG)
{
    qDebug() << "Manager::startEEGRecording PreEEG:" << boolText(isPreEEG) << "isStimulating:"
             << boolText(isStimulating) << "isPostEEG:" << boolText(isPostEEG);
    // The marker descriptions are read from the store once, for the first recording.
    if (!_markersLoaded)
        _loadMarkers();
    _estimateSampleRate();
    _fileWriter.setIsPreEEG(isPreEEG);
    _fileWriter.setIsPostEEG(isPostEEG);
    if (_device.getFirmwareVersion() > 592)
        _fileWriter.setIsRecordingAccelerometer(isRecordAccelerometer());
    _fileWriter.setIsRecordingEASY(_exportToEASY || _exportToEDF);
    _fileWriter.setIsRecordingZVDF(_exportToZVDF);
    _fileWriter.setStimulating(isStimulating);
    _EEGonly = !isStimulating;
    _sessionTriggerCodes.clear();
    _stimWritingStarted = false;
    _startWriting(!isPreEEG && !isStimulating && !isPostEEG);
    qDebug().noquote() << QStringLiteral("Started recording : EDF: %1\n ZVDF: %2\n EASY: %3\n STIM: %4\nSD: %5")
                              .arg(QLatin1String(boolText(_exportToEDF)), QLatin1String(boolText(_exportToZVDF)),
                                   QLatin1String(boolText(_exportToEASY)), QLatin1String(boolText(_exportToSTIM)),
                                   QLatin1String(boolText(_recordToSDCard)));
}

void Manager::_startWriting(bool startTimer)
{
    qDebug() << "Manager::_startWriting --> Timer Initialised startTimeWriter" << startTimer << "_recordToSDCard"
             << _recordToSDCard;
    _elapsedSeconds = 0;
    _recordingStartTime = QDateTime::currentDateTime();
    _recordingStartMs = _clock->monotonicMs();
    if (startTimer)
        _recordingTimer.start(1000);
    _fileWriter.startWriting();
    const QString fileName = _fileWriter.getFileName();
    qDebug() << "Manager::_startWriting, writing to" << fileName;
    emit onSetCurrentFileID(QFileInfo(fileName).fileName());

    if (_device.getFirmwareVersion() > 1199 && _recordToSDCard) {
        const int status = _deviceStatus;
        if (status != DeviceManager::NoDevice && (status & 1)) {
            qDebug() << "SDCARD is already ON";
        } else if (_device.isStreamingEEG() && startTimer) {
            // The status handling restarts the stream with the SD card prepared.
            _isSDCardRecordingPending = true;
            _device.stopEEG(false);
        }
    }
}

void Manager::_startWritingStimData()
{
    qDebug() << "Manager::_startWritingStimData, writing to" << _fileWriter.getStimFileName();
    _fileWriter.setIsRecordingSTIM(_exportToSTIM);
    _fileWriter.setIsRecordingEASY(_exportToEASY || _exportToEDF);
    _fileWriter.startWritingStimData();
    _stimWritingStarted = true;
    if (_EEGonly)
        _EEGonly = false;
}

// ---- elapsed time and limit ---------------------------------------------------------------

void Manager::updateTimerInfo()
{
    _elapsedSeconds = int((_clock->monotonicMs() - _recordingStartMs) / 1000);
    if (isTimerEnabled()) {
        const int limit = getTimerDuration();
        if (_elapsedSeconds >= limit) {
            _elapsedSeconds = 0;
            _recordingTimer.stop();
            emit requestFinishRecording();
            return;
        }
        emit remainingSeconds(limit - _elapsedSeconds);
    }
    emit elapsedSeconds(_elapsedSeconds);
}

void Manager::timeEdit_editingFinished(int duration)
{
    qDebug() << "Manager::timeEdit_editingFinished" << duration;
    _settings.setValue(QStringLiteral("timerDuration"), duration);
    if (duration <= 0) {
        emit remainingSeconds(0);
        _settings.setValue(QStringLiteral("timer"), false);
    } else {
        _settings.setValue(QStringLiteral("timer"), true);
    }
}

// ---- base file name -----------------------------------------------------------------------

void Manager::on_fileID_changed(QString name)
{
    bool refused = false;
    for (const char *c : forbiddenNameCharacters) {
        if (name.contains(QLatin1String(c))) {
            qDebug().noquote() << QStringLiteral("Manager::on_fileID_changed error, filename contains '%1'")
                                      .arg(QLatin1String(c));
            refused = true;
        }
    }
    // Names that leave the writer no file name ("." or "..") are refused the same way;
    // while a recording runs the writer keeps its name, as it always has.
    if (!refused && !_fileWriter.setBaseFileName(name) && !_fileWriter.isWriting())
        refused = true;
    if (refused) {
        emit newMessage(5, QStringLiteral("The file name specified is not correct."));
        name = getDefaultFileID();
    } else {
        _settings.setValue(QStringLiteral("defaultFileID"), name);
    }
    _gui->setFileID(name);
}

// ---- writer errors ------------------------------------------------------------------------

void Manager::onFileWriterStatus(FileWriter::FileWriterStatus status)
{
    if (status != FileWriter::OpenError && status != FileWriter::WriteError)
        return;
    // The stop itself runs queued: the writer reports while it holds its own lock, and an
    // open error arrives in the middle of a start.
    _recordingTimer.stop();
    emit requestFinishRecording();
    emit newMessage(5, FileWriter::messageForStatus(status));
}

// ---- stop and finalisation ----------------------------------------------------------------

void Manager::stopEEGRecording()
{
    if (_isRecordingOpen()) {
        _stopWriting();
        return;
    }
    if (_stimProtocol.getCurrentState() == 3) {
        qDebug() << "\tWe are doing post EEG";
        return;
    }
    if (_fileWriter.getIsEEGNotesAfterStimPending()) {
        qDebug() << "Manager::stopEEGRecording() emit startEEGNotes" << _stimProtocol.getCurrentState();
        emit startEEGNotes(true);
        _fileWriter.setIsEEGNotesAfterStimPending(false);
    }
}

void Manager::_stopWriting()
{
    qDebug() << "Manager::_stopWriting isWriting()" << _fileWriter.isWriting() << "IsStimulating"
             << _fileWriter.getIsStimulating() << _fileWriter.getIsPreEEG() << _fileWriter.getIsPostEEG();
    qDebug() << "\tManager::_stopWriting _stimProtocol.getCurrentState()" << _stimProtocol.getCurrentState();
    _fileWriter.stopWriting();
    _recordingTimer.stop();

    // Without anyone to ask for notes (nothing receives the request in this edition, and
    // nobody answers while the window closes) the recording is finalised at once.
    const bool notesAsked = !_finishingForClose && isSignalConnected(QMetaMethod::fromSignal(&Manager::startEEGNotes));

    if (_remoteStimulationServer.isRemoteControlAllowed()) {
        emit startEEGNotes(false);
        if (!notesAsked)
            eegNotesCompleted(QString());
        return;
    }
    if ((_device._isaStimulationDevice() && _stimProtocol.getCurrentState() != 0) || _fileWriter.getStatus() != 0
        || !notesAsked) {
        qDebug() << "emit startEEGNotes(false)";
        eegNotesCompleted(QString());
    } else {
        qDebug() << "emit startEEGNotes(true)";
        emit startEEGNotes(true);
    }
    _fileWriter.setIsEEGNotesAfterStimPending(false);
}

void Manager::eegNotesCompleted(QString notes)
{
    _userNotes = notes;
    correctorCompleted();

    const QString path = _fileWriter.getBinaryFileName();
    if (!_vaulActivated || _stimProtocol.getCurrentState() != 0) {
        emit updateVaulFileoutstandingtoUpload(path, false);
        _vaulUploadOutstanding = true;
        return;
    }
    if (_vaulUploadOutstanding) {
        _vaulUploadOutstanding = false;
        emit updateVaulFileoutstandingtoUpload(path, true);
    } else {
        emit updateVaulFile(path);
    }
    emit moveToVaulTab(QStringLiteral("New recording file available."));
    emit changeTimeParametersVaul(path);
}

void Manager::correctorCompleted()
{
    qDebug() << "Manager::correctorCompleted" << _device.isStreamingEEG();
    // Both documents are written from the same facts, gathered once.
    const SessionFacts facts = _sessionFacts();
    if (isExportToZVDF())
        _writeZvdfHeader(facts);
    _writeInfoFile(facts);

    const QString mainFile = _fileWriter.getFileName();
    if (isExportToEDF())
        _startRecordingConversion(mainFile);
    else
        _removeUnwantedOutputs(mainFile);

    _stimWritingStarted = false;
    emit fileWritingFinished();
    _fileWriter.setFirstEEGTimeStamp(0);
    _fileWriter.setFirstStimTimeStamp(0);
}

void Manager::_startRecordingConversion(const QString &mainFile)
{
    if (!mainFile.endsWith(QLatin1String(".easy"))) {
        qDebug() << "Error creating EDF: easy file not found";
        return;
    }
    const QString edf = withSuffix(mainFile, QStringLiteral("edf"));
    int columns = _numberOfChannels;
    bool accel = false;
    if (_device.getFirmwareVersion() > 592 && isRecordAccelerometer()) {
        columns += 3;
        accel = true;
    }
    // The conversion waits behind any running export, at the device's own rate; the
    // progress dialog is shown when it starts.
    EDFJob job;
    job.input = mainFile;
    job.startMs = _fileWriter.getStartDateTime().toMSecsSinceEpoch();
    job.channels = _numberOfChannels;
    job.numberOfSignals = columns;
    job.samplingRate = _device.is1000SPS() ? 1000.0 : 500.0;
    job.units = QStringLiteral("nV");
    job.labels = _gui->getElectrodeLabels();
    job.output = edf;
    job.accel = accel;
    job.additional = false;
    job.fromRecording = true;
    _enqueueEDFJob(job);
}

void Manager::_removeUnwantedOutputs(const QString &mainFile)
{
    struct Output {
        bool wanted;
        QString file;
        const char *log;
    };
    const Output outputs[] = {
        {isExportToEASY(), _fileWriter.getEasyFileName(), "We are not exporting to EASY and we delete"},
        {isExportToZVDF(), withSuffix(mainFile, QStringLiteral("zvdf")), "We are not exporting to ZVDF and we delete"},
        {isExportToSTIM(), withSuffix(mainFile, QStringLiteral("stim")), "We are not exporting to STIM and we delete"},
        // The ".stim" file takes its own start time, which can be a second later.
        {isExportToSTIM(), _stimWritingStarted ? _fileWriter.getStimFileName() : QString(),
         "We are not exporting to STIM and we delete"},
    };
    for (const Output &o : outputs) {
        if (o.wanted || o.file.isEmpty() || !QFile::exists(o.file))
            continue;
        qDebug() << o.log << o.file;
        QFile::remove(o.file);
    }
}

// ---- sequencer requests -------------------------------------------------------------------

void Manager::startEEGRecordingFromProtManager(bool isPreEEG, bool isStimulating, bool isPostEEG)
{
    emit startEEGRecordingFromManager(isPreEEG, isStimulating, isPostEEG);
}

void Manager::stopEEGRecordingFromProtManager()
{
    qDebug() << "Manager::stopEEGRecordingFromProtManager()";
    const int status = _deviceStatus;
    const bool streaming = status != DeviceManager::NoDevice && (status & 4);
    _isStoppingEEG = streaming && _pSessionConf.countElectrodesOfType(1) == 0 && _stimProtocol.getCurrentState() != 3;
    qDebug() << "\t _isStoppingEEG" << _isStoppingEEG;
    if (_isRecordingOpen())
        emit stopEEGRecordingFromManager(_isStoppingEEG);
    if (!isSignalConnected(QMetaMethod::fromSignal(&Manager::stopEEGRecordingFromManager)))
        _stopEEGWithoutWindow(_isStoppingEEG);
}

// ---- the window closes --------------------------------------------------------------------

// A recording still open when the window closes is stopped and finalised with empty
// notes, so it gets its header and ".info" before the device goes away.
void Manager::_finishRecordingForClose()
{
    if (!_isRecordingOpen())
        return;
    qDebug() << "Manager: the window closes during a recording; finishing it";
    _finishingForClose = true;
    stopEEGRecording();
    _finishingForClose = false;
}
