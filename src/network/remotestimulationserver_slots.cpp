// The slots through which the program's stimulation, EEG, impedance and device events
// keep the status byte current. Requests raised here leave after _mutex is released.
#include "remotestimulationserver.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>
#include <iterator>

namespace {
const char *const WaitingForTrigger = "Waiting for external trigger";
const char *const PreEEGReady = "Template comes with PreEEG. Assuming template is ready and avoiding prepareStimulationRequest";

const char *trueFalse(bool b) { return b ? "true" : "false"; }
} // namespace

// false clears the found, prepared and stimulating flags, so a start command is refused until
// readiness is reported again. true marks the stimulation prepared and sets READY only while a
// client is connected.
void RemoteStimulationServer::onStimulationReady(bool b)
{
    qDebug() << "onStimulationReady -> " << int(b);
    QMutexLocker lock(&_mutex);
    _isStimulationReady = b;
    if (!b) {
        _isTemplateFound = false;
        _isStimulationPrepared = false;
        _isStimulating = false;
    } else if (_client) {
        _isStimulationPrepared = true;
        _setStatus(CODE_STATUS_STIMULATION_READY);
    }
}

void RemoteStimulationServer::onStimulationStarted()
{
    QMutexLocker lock(&_mutex);
    qDebug() << "On stimulation started " << int(_isStimulating);
    // A start from READY begins a new run, so the sham finish counter starts again at 0.
    if (_deviceStatusCode == CODE_STATUS_STIMULATION_READY)
        _countStimFinishedInSham = 0;
    if (_client) {
        // _isStimulating keeps a repeated start notification from setting the status again.
        if (!_isStimulating) {
            _isStimulating = true;
            _setStatus(CODE_STATUS_STIMULATING);
        } else {
            qDebug() << "Stimulation already running!";
        }
    }
    // Zeroed so that command 215 during full stimulation reports only values from this run.
    std::fill(std::begin(_impedances), std::end(_impedances), 0);
}

void RemoteStimulationServer::onImpedanceCheckFinished()
{
    // After a manual check was stopped or aborted, the stored template is loaded again before the
    // status becomes IMPEDANCE_CHECK_FINISHED.
    if (_deviceStatusCode == CODE_STATUS_MANUAL_IMPEDANCE_CHECK_STOPPED
        || _deviceStatusCode == CODE_STATUS_IMPEDANCE_CHECK_ABORTED) {
        qDebug() << "Reloading template after abortion";
        emit loadStimulationTemplate(_templateName);
    }
    _setStatus(CODE_STATUS_IMPEDANCE_CHECK_FINISHED);
}

void RemoteStimulationServer::onImpedanceCheckAborted() { _setStatus(CODE_STATUS_IMPEDANCE_CHECK_ABORTED); }

// Finishes that arrive during a manual impedance check are ignored. The counter separates the two
// halves of a sham: after a start from READY it goes from 0 to 1 (FIRST_SHAM_FINISHED) and then to
// 2 (STIMULATION_FINISHED). A non-sham run reports finished at once.
void RemoteStimulationServer::onStimulationFinished(uchar stimResult)
{
    qDebug() << "RemoteStimulationServer::onStimulationFinished " << (stimResult ? 1 : 0);
    bool showWaiting = false;
    bool reload = false;
    QString templateName;
    {
        QMutexLocker lock(&_mutex);
        if (_isManualImpedanceCheck)
            return;
        ++_countStimFinishedInSham;
        if (_client && _isStimulating) {
            _isStimulating = false;
            // A full stimulation whose template has post EEG moves on to POST_EEG instead of
            // reporting finished.
            if (_deviceStatusCode == CODE_STATUS_FULL_STIMULATION_END && _templateWithPostEEG) {
                _setStatus(CODE_STATUS_POST_EEG);
            } else {
                qDebug() << "_countStimFinishedInSham " << _countStimFinishedInSham;
                _setStatus(!_isSham || _countStimFinishedInSham == 2 ? CODE_STATUS_STIMULATION_FINISHED
                                                                      : CODE_STATUS_FIRST_SHAM_FINISHED);
            }
        }
        // After a client abort, a pre-EEG template stays loaded and ready for the external
        // trigger, while any other template is reloaded. Without an abort, a loaded template is
        // reloaded for the next run.
        if (_isAbortedByClient) {
            _isAbortedByClient = false;
            if (_templateWithPreEEG) {
                qDebug() << "Template contains PreEEG. Avoid reloading";
                _setStatus(CODE_STATUS_STIMULATION_READY);
                showWaiting = true;
                _isTemplateLoaded = true;
                _isTemplateFound = true;
                _isStimulationReady = true;
            } else {
                qDebug() << "Reloading template after abortion";
                reload = true;
            }
        } else if (_isTemplateLoaded) {
            qDebug() << "Reloading template";
            reload = true;
        }
        templateName = _templateName;
    }
    if (showWaiting)
        emit stimulationStateLabel(QString::fromLatin1(WaitingForTrigger));
    if (reload)
        emit loadStimulationTemplate(templateName);
}

// Ignored when no client is connected. A pre-EEG template skips preparation and goes straight to
// READY with the waiting label. Any other loaded template sets PREPARING and emits
// prepareStimulationRequest after the lock is released.
void RemoteStimulationServer::onProtocolTemplateLoaded(bool b, bool templateWithPrePostEEGLocal,
                                                       bool templateWithPostEEG, bool isSham)
{
    bool showWaiting = false;
    bool prepare = false;
    {
        QMutexLocker lock(&_mutex);
        if (!_client)
            return;
        qDebug() << "RemoteStimulationServer::onProtocolTemplateLoaded " << trueFalse(b)
                 << trueFalse(templateWithPrePostEEGLocal);
        _templateWithPreEEG = templateWithPrePostEEGLocal;
        _templateWithPostEEG = templateWithPostEEG;
        _isSham = isSham;
        if (!b) {
            _setStatus(CODE_STATUS_TEMPLATE_NOT_LOADED);
        } else {
            _isTemplateLoaded = true;
            _isTemplateFound = true;
            if (_templateWithPreEEG) {
                qDebug() << PreEEGReady;
                _isStimulationReady = true;
                showWaiting = true;
                _setStatus(CODE_STATUS_STIMULATION_READY);
            } else {
                prepare = true;
                _setStatus(CODE_STATUS_PREPARING_STIMULATION);
            }
        }
    }
    if (showWaiting)
        emit stimulationStateLabel(QString::fromLatin1(WaitingForTrigger));
    if (prepare)
        emit prepareStimulationRequest();
}

void RemoteStimulationServer::onStimulationProtocolFinished(bool isAborted)
{
    Q_UNUSED(isAborted)
    qDebug() << "onStimulationProtocolFinished";
    QMutexLocker lock(&_mutex);
    // Does nothing without a client or without a found template.
    if (!_client || !_isTemplateFound)
        return;
    if (!_templateWithPreEEG) {
        _prepareTimer.start();
    } else {
        qDebug() << PreEEGReady;
        _isStimulationReady = true;
        _setStatus(CODE_STATUS_STIMULATION_READY);
    }
}

void RemoteStimulationServer::onEEGStarted(bool isStreaming)
{
    qDebug() << "RemoteStimulationServer::onEEGStarted" << trueFalse(_isEEGStreaming) << trueFalse(_isEEGRecording);
    QMutexLocker lock(&_mutex);
    // Acts only on a change of streaming state. With a template loaded, the status is left to the
    // stimulation flow, and only the recording flag is cleared when streaming stops.
    if (_client && isStreaming != _isEEGStreaming) {
        if (_isTemplateLoaded) {
            if (!isStreaming)
                _isEEGRecording = false;
        } else if (isStreaming) {
            _setStatus(_isEEGRecording ? CODE_STATUS_EEG_RECORDING : CODE_STATUS_EEG_ON);
        } else {
            _setStatus(CODE_STATUS_EEG_OFF);
            _isEEGRecording = false;
        }
    }
    _isEEGStreaming = isStreaming;
}

void RemoteStimulationServer::startEEGRecording(bool isPreEEG, bool isStimulating, bool isPostEEG)
{
    Q_UNUSED(isPreEEG)
    Q_UNUSED(isStimulating)
    Q_UNUSED(isPostEEG)
    QMutexLocker lock(&_mutex);
    qDebug() << "Start EEG Recording Corvane";
    // The recording status is set only without a template. The flag is set regardless, so a later
    // onEEGStarted reports RECORDING rather than ON.
    if (_client && !_isEEGRecording && !_isTemplateLoaded)
        _setStatus(CODE_STATUS_EEG_RECORDING);
    _isEEGRecording = true;
}

void RemoteStimulationServer::stopEEGRecording()
{
    QMutexLocker lock(&_mutex);
    qDebug() << "Stop EEG Recording Corvane";
    if (_client && _isEEGStreaming && !_isTemplateLoaded)
        _setStatus(CODE_STATUS_EEG_ON);
    _isEEGRecording = false;
}

void RemoteStimulationServer::reportImpedanceTest(int index, int impedanceTestValue, float Is, float Vl,
                                                  qulonglong timeStamp)
{
    Q_UNUSED(Is)
    Q_UNUSED(Vl)
    Q_UNUSED(timeStamp)
    if (index < 0 || index >= RemoteProtocol::Channels) {
        qWarning() << "RemoteStimulationServer::reportImpedanceTest: channel index" << index
                   << "is outside 0 to 7; ignored";
        return;
    }
    // During a manual check, values go to the manual array; otherwise they go to the array that
    // command 215 reads during full stimulation.
    if (_isManualImpedanceCheck)
        _manualImpedances[index] = impedanceTestValue;
    else
        _impedances[index] = impedanceTestValue;
}

void RemoteStimulationServer::onDeviceON(bool res)
{
    qDebug() << "DEVICE IS ON" << trueFalse(res);
    _setStatus(res ? CODE_STATUS_IDLE : CODE_STATUS_DEVICE_OFF);
}

void RemoteStimulationServer::onSynchronizationStarted()
{
    qDebug() << "Started";
    _setStatus(CODE_STATUS_SYNCHRONIZING);
}

void RemoteStimulationServer::onSynchronizationFinished()
{
    qDebug() << "Finished";
    // After synchronizing, the status byte reports whether remote control is allowed.
    _setStatus(_isRemoteControlAllowed ? CODE_STATUS_REMOTE_CONTROL_ALLOWED : CODE_STATUS_REMOTE_CONTROL_REFUSED);
    qDebug() << "_deviceStatusCode" << int(_deviceStatusCode);
}

void RemoteStimulationServer::onPreEEGStarted()
{
    QMutexLocker lock(&_mutex);
    qDebug() << "Setting status to CODE_STATUS_PRE_EEG";
    _setStatus(CODE_STATUS_PRE_EEG);
}

void RemoteStimulationServer::onPostEEGStarted()
{
    QMutexLocker lock(&_mutex);
    _setStatus(CODE_STATUS_POST_EEG);
}
