/*
 * Implements the listening and client half of RemoteStimulationServer. startListening creates a
 * QTcpServer, and the server holds at most one client socket, resetting the per-client flags
 * whenever a client arrives or leaves. A newcomer is aborted while a client is connected. When the
 * client disconnects, its flags are cleared, the preparation timer stops and, if a template was
 * found, abortStimulationRequest is emitted after the mutex is released. setDeviceStatusCode moves
 * calls from other threads onto the server's thread before checking the code.
 */
#include "remotestimulationserver.h"

#include <QDebug>
#include <QMetaObject>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

RemoteStimulationServer::RemoteStimulationServer(bool startNow, QObject *parent, int port,
                                                 const QHostAddress &listenAddress)
    : QObject(parent), _prepareTimer(this), _port(port), _listenAddress(listenAddress)
{
    // The vector types of stimulationOnlineChange and enableTRNSFilter must be registered by name
    // to travel through queued connections.
    qRegisterMetaType<QVector<int>>("QVector<int>");
    qRegisterMetaType<QVector<double>>("QVector<double>");
    // Single-shot, so each start gives one prepareStimulationRequest PrepareDelayMs (2000 ms)
    // later.
    _prepareTimer.setSingleShot(true);
    _prepareTimer.setInterval(PrepareDelayMs);
    connect(&_prepareTimer, &QTimer::timeout, this, &RemoteStimulationServer::prepareStimulationRequest);
    if (startNow) {
        qDebug() << "Start listening from constructor";
        startListening();
    }
}

RemoteStimulationServer::~RemoteStimulationServer() { stopListening(); }

// --- listening -----------------------------------------------------------------

bool RemoteStimulationServer::isListening() const { return _server && _server->isListening(); }

// With port 0 the system picks the port, so serverPort is the only way to learn it while
// listening.
int RemoteStimulationServer::getPort() const { return isListening() ? int(_server->serverPort()) : _port; }

void RemoteStimulationServer::startListening()
{
    QMutexLocker lock(&_mutex);
    qDebug() << "Starting RemoteStimulationServer ...";
    // Already listening: a second start keeps the existing server and its client.
    if (_server)
        return;
    _server = new QTcpServer();
    // On failure the server object is dropped, so isListening stays false and a later start can
    // try again.
    if (!_server->listen(_listenAddress, quint16(_port))) {
        qWarning() << "RemoteStimulationServer: cannot listen on" << _listenAddress.toString() << "port" << _port
                   << ":" << _server->errorString();
        delete _server;
        _server = nullptr;
        return;
    }
    connect(_server, &QTcpServer::newConnection, this, &RemoteStimulationServer::_onNewConnection);
}

void RemoteStimulationServer::stopListening()
{
    QMutexLocker lock(&_mutex);
    qDebug() << "Stopping RemoteStimulationServer ...";
    // Stopped even when not listening, so no preparation request fires after a stop.
    _prepareTimer.stop();
    if (!_server)
        return;
    if (_client) {
        disconnect(_client, &QTcpSocket::disconnected, this, &RemoteStimulationServer::_onClientDisconnected);
        disconnect(_client, &QTcpSocket::readyRead, this, &RemoteStimulationServer::_onClientData);
        _client->abort();
        if (_inClientData) {
            // Stopped by a receiver of a request that the client's own data raised: the
            // socket is still delivering that data, so it goes once the handler is done.
            _client->setParent(nullptr);
            _client->deleteLater();
        } else {
            delete _client;
        }
        _client = nullptr;
        _isRemoteControlAllowed = false;
        _isQuestionAsked = false;
    }
    disconnect(_server, &QTcpServer::newConnection, this, &RemoteStimulationServer::_onNewConnection);
    _server->close();
    delete _server; // with any removed client still waiting for its deletion
    _server = nullptr;
}

// --- the client ----------------------------------------------------------------

void RemoteStimulationServer::_onNewConnection()
{
    QMutexLocker lock(&_mutex);
    if (!_server)
        return;
    // Drains every pending connection in one signal.
    while (_server->hasPendingConnections()) {
        QTcpSocket *socket = _server->nextPendingConnection();
        if (!socket)
            break;
        if (_client) {
            // One client at a time: the newcomer is closed at once.
            socket->abort();
            delete socket;
            continue;
        }
        qDebug() << "New Client Connected!";
        _client = socket;
        // Caps unread client data at ClientReadBufferSize (64 KiB).
        socket->setReadBufferSize(ClientReadBufferSize);
        connect(socket, &QTcpSocket::disconnected, this, &RemoteStimulationServer::_onClientDisconnected);
        connect(socket, &QTcpSocket::readyRead, this, &RemoteStimulationServer::_onClientData);
        _isTemplateFound = false;
        _isStimulationPrepared = false;
        _isStimulationReady = false;
        _isStimulating = false;
        // Every client starts not allowed and unasked, whatever its predecessor was.
        _isRemoteControlAllowed = false;
        _isQuestionAsked = false;
        _lineBuffer.clear();
        _lastCommand = RemoteProtocol::NoCommand;
    }
}

void RemoteStimulationServer::_onClientDisconnected()
{
    bool abort = false;
    {
        QMutexLocker lock(&_mutex);
        // A disconnect from any socket other than the current client is ignored.
        if (!_client || sender() != _client)
            return;
        // Read before _removeClient clears the flag.
        abort = _isTemplateFound;
        _removeClient();
    }
    // Emitted outside the lock, so a receiver may call back into the server's locked slots.
    if (abort)
        emit abortStimulationRequest();
}

void RemoteStimulationServer::_removeClient()
{
    qDebug() << "Removing client";
    _isTemplateFound = false;
    _isStimulationPrepared = false;
    _isRemoteControlAllowed = false;
    _isQuestionAsked = false;
    // A preparation asked for after a finished protocol has nobody left to await it.
    _prepareTimer.stop();
    if (_client) {
        disconnect(_client, &QTcpSocket::disconnected, this, &RemoteStimulationServer::_onClientDisconnected);
        disconnect(_client, &QTcpSocket::readyRead, this, &RemoteStimulationServer::_onClientData);
        _client->abort();
        _client->deleteLater();
        _client = nullptr;
    }
    // The status returns to idle unless the device is off, which keeps being reported as off.
    if (_deviceStatusCode != CODE_STATUS_DEVICE_OFF)
        _setStatus(CODE_STATUS_IDLE);
}

// --- the remote-control question ---------------------------------------------------

void RemoteStimulationServer::disableCorvaneConfirmation() { _disableCorvaneConfirmation = true; }

void RemoteStimulationServer::onRemoteControlResponse(bool isAllowed)
{
    // The answer belongs to the question put for the connected client; an answer that
    // comes after that client left (or when nobody was asked) must not allow the next one.
    if (!_client || !_isQuestionAsked) {
        qDebug().nospace() << "RemoteStimulationServer: remote control answer " << int(isAllowed)
                           << " arrived while no connected client was asked; ignored";
        return;
    }
    _applyRemoteControlResponse(isAllowed);
}

void RemoteStimulationServer::_applyRemoteControlResponse(bool isAllowed)
{
    // With the device off, the answer changes neither the status nor the allowed flag.
    if (_deviceStatusCode == CODE_STATUS_DEVICE_OFF) {
        qDebug() << "Device is not present. Aborting operation";
        return;
    }
    qDebug() << "_deviceStatusCode" << int(_deviceStatusCode);
    qDebug() << "Reponse for remote control ->" << int(isAllowed);
    // While synchronizing, the status byte keeps its value, but an allowed answer still sets the
    // flag below.
    if (_deviceStatusCode == CODE_STATUS_SYNCHRONIZING)
        qDebug() << "Cannot change since we are CODE_STATUS_SYNCHRONIZING";
    else
        _setStatus(isAllowed ? CODE_STATUS_REMOTE_CONTROL_ALLOWED : CODE_STATUS_REMOTE_CONTROL_REFUSED);
    if (isAllowed)
        _isRemoteControlAllowed = true;
}

// --- the status byte ---------------------------------------------------------------

void RemoteStimulationServer::setDeviceStatusCode(quint8 code)
{
    if (QThread::currentThread() != thread()) {
        // Re-invokes itself as a queued call on the server's thread, so the status is only written
        // there.
        QMetaObject::invokeMethod(this, [this, code] { setDeviceStatusCode(code); }, Qt::QueuedConnection);
        return;
    }
    // Only codes that isStoredStatus accepts reach the status byte.
    if (!RemoteProtocol::isStoredStatus(code)) {
        qWarning() << "RemoteStimulationServer: refused status byte" << int(code);
        return;
    }
    _setStatus(code);
}
