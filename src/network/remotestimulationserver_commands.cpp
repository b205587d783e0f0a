// The client's byte stream: framing, command bytes and argument lines.
#include "remotestimulationserver.h"

#include <QDebug>
#include <QTcpSocket>

#include <algorithm>
#include <iterator>

using namespace RemoteProtocol;

namespace {
// Logged by _onClientData at most once per read, with a count of refused command bytes added when
// more than one was refused.
const char *const NotAllowedText = "Client application was not allowed to control remotely Veyra";
}

// Drains the socket and feeds each byte through _handleByte. _inClientData is true only while
// those bytes are handled. _refusedInRead starts at 0 on every read, so the refusal log below
// covers only this read.
void RemoteStimulationServer::_onClientData()
{
    QTcpSocket *socket = _client;
    // Only the current client's socket is served. A signal with no client, or from a socket that
    // is no longer _client, is ignored, so its bytes never reach _lineBuffer.
    if (!socket || sender() != socket)
        return;
    // readAll takes everything buffered so far, so one call handles all pending bytes. Data
    // arriving later raises readyRead again.
    const QByteArray bytes = socket->readAll();
    _inClientData = true;
    _refusedInRead = 0;
    for (const char c : bytes) {
        // A reply or a receiver may have ended this client; its remaining bytes go with it.
        if (_client != socket)
            break;
        _handleByte(uchar(c));
    }
    _inClientData = false;
    // One refusal line per read, so a client that is not allowed cannot flood the log.
    if (_refusedInRead == 1)
        qDebug() << NotAllowedText;
    else if (_refusedInRead > 1)
        qDebug().nospace() << NotAllowedText << " (" << _refusedInRead << " command bytes refused)";
}

// frameByte classifies the byte. Only text characters touch _lineBuffer. A finished line goes to
// _handleLine, which reads it according to _lastCommand. Bytes of 128 or more go to
// _handleCommandByte, and the partly received line stays in the buffer.
void RemoteStimulationServer::_handleByte(uchar byte)
{
    QString line;
    int discarded = 0;
    switch (frameByte(_lineBuffer, byte, &line, &discarded)) {
    case FrameStep::Character:
        // discarded is non-zero only when the buffer already held LineCapacity characters. For
        // example, the 1025th character of an unterminated line logs 1024 and then starts a new
        // line by itself.
        if (discarded)
            qDebug().noquote() << "we avoid buffer overrun so we reset the buffer" << discarded;
        break;
    case FrameStep::LineEnded:
        _handleLine(line);
        break;
    case FrameStep::CommandByte:
        _handleCommandByte(byte);
        break;
    case FrameStep::Dropped:
        break;
    }
}

void RemoteStimulationServer::_writeToClient(const QByteArray &bytes)
{
    if (_client)
        _client->write(bytes);
}

// The status reply is one raw byte, the current _deviceStatusCode, with no line end.
void RemoteStimulationServer::_writeStatus() { _writeToClient(QByteArray(1, char(_deviceStatusCode))); }

// While remote control is not allowed, only command 219 and the status query 200 are served, and
// every other byte of 128 or more is only counted as refused. Once control is allowed, bytes
// outside 200 to 222 are ignored and leave _lastCommand unchanged, so a following line still goes
// to the previous command.
void RemoteStimulationServer::_handleCommandByte(int byte)
{
    if (!_isRemoteControlAllowed) {
        if (byte == CODE_COMMAND_CORVANE_VERSION) {
            _serveCommand(byte);
            return;
        }
        if (byte == CODE_COMMAND_QUERY_STATUS) {
            // With confirmation disabled, the response is applied as granted without emitting the
            // question.
            if (_disableCorvaneConfirmation) {
                _applyRemoteControlResponse(true);
            } else if (!_isQuestionAsked) {
                // Marked first, so that an answer given from inside the emission counts.
                _isQuestionAsked = true;
                emit remoteControlQuestion();
            }
            // The query is answered in every case, with whatever status the steps above left.
            _serveCommand(byte);
            // A query counts as refused only when control is still not allowed after the question
            // was asked or the response applied.
            if (!_isRemoteControlAllowed)
                ++_refusedInRead;
            return;
        }
        ++_refusedInRead;
        return;
    }
    if (!isCommand(byte))
        return;
    _serveCommand(byte);
}

// Stores the code as _lastCommand before anything else, so the next argument line is routed by
// _handleLine to this command. Several cases only log; the others change the status, reset
// template and stimulation flags, and emit requests. Lines sent after commands that take no
// argument line are dropped in _handleLine.
void RemoteStimulationServer::_serveCommand(int code)
{
    _lastCommand = code;
    switch (code) {
    case CODE_COMMAND_QUERY_STATUS:
        qDebug().nospace() << "Received query status. Current Status -> " << int(_deviceStatusCode);
        _writeStatus();
        break;
    case CODE_COMMAND_START_EEG:
        qDebug() << "Received Start EEG";
        break;
    case CODE_COMMAND_STOP_EEG:
        // The stop request is emitted only while EEG is streaming; otherwise the command is only
        // logged.
        if (_isEEGStreaming)
            emit stopEEGRequest();
        qDebug() << "Received Stop EEG";
        break;
    case CODE_COMMAND_LOAD_TEMPLATE:
        // Loading clears the found, prepared and pre-EEG flags. The template name arrives on the
        // following line and is handled in _handleLine.
        _setStatus(CODE_STATUS_LOADING_TEMPLATE);
        _isTemplateFound = false;
        _isStimulationPrepared = false;
        _templateWithPreEEG = false;
        qDebug() << "Received Load template";
        break;
    case CODE_COMMAND_ABORT_STIMULATION:
        qDebug() << "Received Abort Stimulation";
        // Abort acts only in the five running states. _isAbortedByClient later makes
        // onStimulationFinished keep a pre-EEG template ready or reload the template.
        switch (_deviceStatusCode) {
        case CODE_STATUS_STIMULATING:
        case CODE_STATUS_FULL_STIMULATION:
        case CODE_STATUS_FULL_STIMULATION_END:
        case CODE_STATUS_PRE_EEG:
        case CODE_STATUS_POST_EEG:
            _setStatus(CODE_STATUS_STIMULATION_ABORTED);
            _isTemplateFound = false;
            _isStimulationPrepared = false;
            _isStimulationReady = false;
            _isAbortedByClient = true;
            emit abortStimulationRequest();
            qDebug() << "Aborting stimulation";
            break;
        default:
            qDebug().nospace() << "No stimulation running DeviceStatus[" << int(_deviceStatusCode)
                               << "]. Aborting operation";
            break;
        }
        break;
    case CODE_COMMAND_START_STIMULATION:
        qDebug() << "Received Start Stimulation";
        // Start needs both a found template and readiness. _isStimulationReady is cleared before
        // the emit, so a repeated start byte cannot launch a second run until readiness is set
        // again.
        if (_isTemplateFound && _isStimulationReady) {
            qDebug() << "Launching stimulation ...";
            _isStimulationReady = false;
            emit startStimulationRequest();
        } else {
            qDebug().nospace() << "_isTemplateFound " << int(_isTemplateFound) << " _isStimulationReady "
                               << int(_isStimulationReady);
        }
        break;
    case CODE_COMMAND_TRNS_FILTER:
        qDebug() << "Received Comand TRNS Filter";
        break;
    case CODE_COMMAND_DISABLE_TRNS_FILTER:
        qDebug() << "Disable command TRNS Filter";
        emit disableTRNSFilter();
        break;
    case CODE_COMMAND_ONLINE_ATDCS_CHANGE:
        qDebug() << "Received change online Atdcs change";
        break;
    case CODE_COMMAND_ONLINE_ATACS_CHANGE:
        qDebug() << "Received change online Atacs change";
        break;
    case CODE_COMMAND_ONLINE_FTACS_CHANGE:
        qDebug() << "Received change online Ftacs change";
        break;
    case CODE_COMMAND_ONLINE_PTACS_CHANGE:
        qDebug() << "Received change online Ptacs change";
        break;
    case CODE_COMMAND_ONLINE_TACS_CHANGE:
        qDebug() << "Received change online tacs change";
        break;
    case CODE_COMMAND_ONLINE_ATRNS_CHANGE:
        qDebug() << "Received change online Atrns change";
        break;
    case CODE_COMMAND_UNLOAD_TEMPLATE:
        // Unload works only from STIMULATION_READY. It clears every template flag and returns the
        // status to IDLE.
        if (_deviceStatusCode == CODE_STATUS_STIMULATION_READY) {
            _setStatus(CODE_STATUS_IDLE);
            _isTemplateFound = false;
            _isStimulationPrepared = false;
            _isStimulationReady = false;
            _isTemplateLoaded = false;
            qDebug() << "Unloading template stimulation";
            emit unloadStimulationTemplate();
        } else {
            qDebug().nospace() << "No stimulation ready DeviceStatus[" << int(_deviceStatusCode)
                               << "]. Aborting operation";
        }
        break;
    case CODE_COMMAND_READ_IMPEDANCES: {
        qDebug() << "Received command to read impedances";
        // During full stimulation, the values gathered by reportImpedanceTest since
        // onStimulationStarted zeroed them are sent. After a manual check, the manual values are
        // sent once, the check ends, and the stored template is loaded again.
        if (_deviceStatusCode == CODE_STATUS_FULL_STIMULATION) {
            const QByteArray text = impedanceText(_impedances);
            _writeToClient(text);
            qDebug().noquote() << "Impedances reported -> " << text.trimmed();
        } else if (_isManualImpedanceCheck) {
            const QByteArray text = impedanceText(_manualImpedances);
            _writeToClient(text);
            qDebug().noquote() << "Check Impedances reported -> " << text.trimmed();
            _isManualImpedanceCheck = false;
            _setStatus(CODE_STATUS_STIMULATION_READY);
            emit loadStimulationTemplate(_templateName);
        } else {
            qDebug() << "Device is not stimulating. Aborting operation";
        }
        break;
    }
    case CODE_COMMAND_READ_CORVANE_VERSION: {
        const QByteArray reply = versionReply();
        _writeToClient(reply);
        qDebug().noquote() << "Corvane Version -> " << reply.trimmed();
        break;
    }
    case CODE_COMMAND_ONLINE_ATDCS_PEAK:
        qDebug() << "Received CODE_COMMAND_ONLINE_ATDCS_PEAK";
        break;
    case CODE_COMMAND_ONLINE_ATACS_PEAK:
        qDebug() << "Received CODE_COMMAND_ONLINE_ATACS_PEAK";
        break;
    case CODE_COMMAND_CORVANE_VERSION:
        qDebug() << "Received Comand Corvane Version";
        break;
    case CODE_COMMAND_READ_CHANNELS:
        qDebug() << "Received CODE_COMMAND_READ_CHANNELS";
        qDebug() << "Number Of Channels -> 8";
        // The reply is one raw byte of value 8, not a text line.
        _writeToClient(QByteArray(1, ReadChannelsReply));
        break;
    case CODE_COMMAND_START_MANUAL_IMPEDANCE_CHECK:
        qDebug() << "Received command to perform a manual check impedances";
        // A manual check starts only while preparing or ready. The manual values are zeroed, so a
        // channel that reports nothing reads back as 0.
        if (_deviceStatusCode == CODE_STATUS_PREPARING_STIMULATION
            || _deviceStatusCode == CODE_STATUS_STIMULATION_READY) {
            emit startManualCheckImpedance(true);
            _isManualImpedanceCheck = true;
            std::fill(std::begin(_manualImpedances), std::end(_manualImpedances), 0);
            _setStatus(CODE_STATUS_MANUAL_IMPEDANCE_CHECK_STARTED);
        } else {
            qDebug() << "Template is not loaded or stimulation is not ready, must be before start manual check "
                        "impedance.";
        }
        break;
    case CODE_COMMAND_STOP_MANUAL_IMPEDANCE_CHECK:
        qDebug() << "Received command to perform a manual check impedances";
        // The STOPPED status makes onImpedanceCheckFinished load the stored template again.
        if (_isManualImpedanceCheck) {
            emit startManualCheckImpedance(false);
            _isManualImpedanceCheck = false;
            std::fill(std::begin(_manualImpedances), std::end(_manualImpedances), 0);
            _setStatus(CODE_STATUS_MANUAL_IMPEDANCE_CHECK_STOPPED);
        } else {
            qDebug() << "Veyra is not doing manual check impedances.";
        }
        break;
    default:
        break;
    }
}

// _lastCommand is not cleared after a line, so every line that follows one command byte is handled
// as another argument line of that command.
void RemoteStimulationServer::_handleLine(const QString &line)
{
    switch (_lastCommand) {
    case CODE_COMMAND_START_EEG: {
        qDebug().noquote() << "Received commands from Start EEG -> " << line;
        // While EEG is already streaming, a start line is logged but not acted on.
        if (_isEEGStreaming)
            break;
        const StartEEGArguments args = parseStartEEG(line);
        emit startEEGRequest(args.patientName, args.recordEasy, args.recordEDF);
        break;
    }
    case CODE_COMMAND_LOAD_TEMPLATE:
        qDebug().noquote() << "emit loadStimulationTemplate " << line;
        // The name is kept for the reloads after an abort, after a finished stimulation and after
        // a manual impedance check.
        emit loadStimulationTemplate(line);
        _templateName = line;
        break;
    case CODE_COMMAND_TRNS_FILTER: {
        qDebug().noquote() << "emit enableTRNSFilter " << line;
        QVector<int> coefficients;
        int normalization = 0;
        int parts = 0;
        // Only a line of exactly TRNSFilterParts parts is applied. parts is filled either way for
        // the log.
        if (parseTRNSFilter(line, &coefficients, &normalization, &parts))
            emit enableTRNSFilter(coefficients, normalization);
        else
            qDebug() << "Parameters obtained are not " << TRNSFilterParts << " coeffs and normalization. Current -> "
                     << parts;
        break;
    }
    case CODE_COMMAND_ONLINE_ATDCS_CHANGE:
    case CODE_COMMAND_ONLINE_ATACS_CHANGE:
    case CODE_COMMAND_ONLINE_FTACS_CHANGE:
    case CODE_COMMAND_ONLINE_PTACS_CHANGE:
    case CODE_COMMAND_ONLINE_TACS_CHANGE:
    case CODE_COMMAND_ONLINE_ATRNS_CHANGE:
    case CODE_COMMAND_ONLINE_ATDCS_PEAK:
    case CODE_COMMAND_ONLINE_ATACS_PEAK:
        _handleOnlineChange(line);
        break;
    case CODE_COMMAND_CORVANE_VERSION:
        qDebug() << "Received Corvane Version";
        // The line is acknowledged with the raw byte 250, a value that is never stored as a
        // status.
        emit remoteVersionReceived(line);
        _writeToClient(QByteArray(1, VersionReceivedReply));
        break;
    default:
        // Lines of commands that take none, and lines before any command, are dropped.
        break;
    }
}

// Chooses the log text and the refusal message for the command, then parses the line. The signal
// carries every field, and the vectors the command does not fill stay empty. Peak commands have no
// refusal message, so a peak line with the wrong part count is dropped without a log line.
void RemoteStimulationServer::_handleOnlineChange(const QString &line)
{
    const char *logged = "";
    const char *refused = nullptr;
    switch (_lastCommand) {
    case CODE_COMMAND_ONLINE_ATDCS_CHANGE:
        logged = "emit stimulationOnlineAtdcsChange ";
        refused = "Number of parameter is not 9. Aborting operation";
        break;
    case CODE_COMMAND_ONLINE_ATACS_CHANGE:
        logged = "emit stimulationOnlineAtacsChange ";
        refused = "Number of parameter is not 9. Aborting operation";
        break;
    case CODE_COMMAND_ONLINE_FTACS_CHANGE:
        logged = "emit stimulationOnlineFtacsChange ";
        refused = "Number of parameter is not 8. Aborting operation";
        break;
    case CODE_COMMAND_ONLINE_PTACS_CHANGE:
        logged = "emit stimulationOnlinePtacsChange ";
        refused = "Number of parameter is not 8. Aborting operation";
        break;
    case CODE_COMMAND_ONLINE_TACS_CHANGE:
        logged = "emit stimulationOnlinetacsChange ";
        refused = "Number of parameter is not equal to the number of channels. Aborting operation";
        break;
    case CODE_COMMAND_ONLINE_ATRNS_CHANGE:
        logged = "emit stimulationOnlineAtrnsChange ";
        refused = "Number of parameter is not 8. Aborting operation";
        break;
    case CODE_COMMAND_ONLINE_ATDCS_PEAK:
        logged = "emit stimulationOnlineAtdcsPeak ";
        break;
    case CODE_COMMAND_ONLINE_ATACS_PEAK:
        logged = "emit stimulationOnlineAtacsPeak ";
        break;
    default:
        return;
    }
    qDebug().noquote() << logged << line;
    OnlineChange c;
    if (!parseOnlineChange(_lastCommand, line, &c)) {
        if (refused)
            qDebug() << refused;
        return;
    }
    emit stimulationOnlineChange(c.operation, c.transitionTo, c.transitionStay, c.transitionFrom, c.atdcs, c.atacs,
                                 c.ftacs, c.ptacs, c.atrns);
}
