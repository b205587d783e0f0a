/*
 * Runs the streaming TCP server: accepted sockets join a locked client list, and each incoming
 * sample is packed by StreamRecord into one shared buffer that goes to every client when the next
 * record no longer fits. Text that clients send back is parsed per socket into trigger codes. With
 * triggers included, samples wait in a queue of DelayedSamples entries, so an output trigger timed
 * at or before a sample can be stamped onto it. Clients whose unsent output passes the
 * pending-bytes limit are collected during a send and removed with a connection reset after it.
 * Signals about clients and progress go out after the locks are released.
 */
#include "tcpserver.h"

#include "streamrecord.h"
#include "timebase.h"

#include <QDebug>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>

#include <limits>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

const QString TCPServer::failureText = QStringLiteral(
        "The TCP server could not be initialized. Another instace of the program might still be running or the "
        "listening port is used by a different program");

namespace {
QString socketText(const QTcpSocket *socket)
{
    return socket->peerAddress().toString() + QLatin1Char(':') + QString::number(socket->peerPort());
}

// Zero linger: the close that follows resets the connection and discards what the
// system still holds for the peer, instead of queueing a FIN behind it.
void setResetOnClose(QTcpSocket *socket)
{
    // A socket with no native descriptor (-1) has nothing to set.
    const qintptr fd = socket->socketDescriptor();
    if (fd == -1)
        return;
    linger reset;
    reset.l_onoff = 1;
    reset.l_linger = 0;
#ifdef Q_OS_WIN
    ::setsockopt(SOCKET(fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&reset), sizeof reset);
#else
    ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
#endif
}
} // namespace

// The metatype registrations let the status and client-list signals cross threads as queued
// connections. resetStreaming then empties the buffer and queues, and listening starts only when
// asked.
TCPServer::TCPServer(bool listen, int port, int maxClients, QObject *parent, const QHostAddress &listenAddress)
    : QObject(parent), _port(port), _maxClients(maxClients), _listenAddress(listenAddress)
{
    registerRecordingMetaTypes();
    qRegisterMetaType<TCPServer::TCPServerStatus>("TCPServer::TCPServerStatus");
    qRegisterMetaType<QList<QString>>("QList<QString>");
    resetStreaming();
    if (listen)
        startListening();
}

// Closes the listener and removes every client before the QTcpServer is deleted.
TCPServer::~TCPServer() { stopListening(); }

// --- listening -----------------------------------------------------------------

bool TCPServer::isListening() const { return _server && _server->isListening(); }

// While listening, this is the port actually bound; otherwise it is the configured port that
// startListening will try next.
int TCPServer::getPort() const { return isListening() ? int(_server->serverPort()) : _port; }

QString TCPServer::getServerInfo() const
{
    if (!isListening())
        return QString();
    return _ipAddress + QLatin1Char(':') + QString::number(_port);
}

bool TCPServer::startListening()
{
    qDebug() << "TCPServer::startListenig ()";
    // A second call keeps the running listener and only repeats the info signal.
    if (isListening()) {
        emit infoServer(getServerInfo());
        return true;
    }
    // Any server object left over that is not listening is discarded before a new one binds.
    delete _server;
    _server = new QTcpServer(this);
    if (!_server->listen(_listenAddress, quint16(_port))) {
        qWarning() << "TCPServer: cannot listen on" << _listenAddress.toString() << "port" << _port << ":"
                   << _server->errorString();
        delete _server;
        _server = nullptr;
        emit statusChanged(ListeningFailed);
        return false;
    }
    // A port of 0 asks the system for a free one: from now on the bound port counts.
    _port = int(_server->serverPort());
    // Caps the connections accepted by the system but not yet fetched; the limit on connected
    // clients itself is enforced in _acceptConnection.
    _server->setMaxPendingConnections(_maxClients);
    connect(_server, &QTcpServer::newConnection, this, &TCPServer::_acceptConnection);
    // The address is chosen once per start, so later interface changes do not show in the info
    // text.
    _ipAddress = _findIpAddress();
    emit infoServer(getServerInfo());
    return true;
}

// Picks the address to advertise. A loopback bind gives loopback text, and a specific bind gives
// that address. For a wildcard bind, the first IPv4 address of the first up, running, non-loopback
// interface is used.
QString TCPServer::_findIpAddress() const
{
    // Bound to one address: that is where clients reach the server.
    if (_listenAddress.isLoopback())
        return QStringLiteral("127.0.0.1");
    if (_listenAddress != QHostAddress(QHostAddress::Any) && _listenAddress != QHostAddress(QHostAddress::AnyIPv4)
        && _listenAddress != QHostAddress(QHostAddress::AnyIPv6))
        return _listenAddress.toString();
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (!iface.isValid() || !(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.protocol() == QAbstractSocket::IPv4Protocol && address != QHostAddress(QHostAddress::LocalHost))
                return address.toString();
        }
    }
    // No interface offers a usable IPv4 address: fall back to loopback text.
    return QStringLiteral("127.0.0.1");
}

// Disconnects the slot before closing, so no pending connection reaches _acceptConnection. The
// object and its client sockets stay until stopListening deletes them.
void TCPServer::_closeServer()
{
    if (!_server)
        return;
    disconnect(_server, &QTcpServer::newConnection, this, &TCPServer::_acceptConnection);
    _server->close();
}

void TCPServer::stopListening()
{
    _closeServer();
    {
        QMutexLocker lock(&_clientMutex);
        // _removeClient takes the client out of _clients, so each pass shrinks the list and the
        // loop ends. The recursive mutex lets it lock again inside.
        while (!_clients.isEmpty())
            _removeClient(_clients.last());
    }
    delete _server; // the client sockets are its children
    _server = nullptr;
}

// --- clients -------------------------------------------------------------------

void TCPServer::_acceptConnection()
{
    qDebug() << "TCPServer::_acceptConnection";
    if (!_server)
        return;
    // Drains every pending connection. Each connection beyond _maxClients is aborted and deleted
    // at once, so the peer sees it end right after connecting.
    while (_server->hasPendingConnections()) {
        QTcpSocket *socket = _server->nextPendingConnection();
        if (!socket)
            break;
        if (getNumberOfClients() < _maxClients) {
            _addClient(socket);
        } else {
            qDebug() << "TCPServer: client limit reached, refusing" << socketText(socket);
            socket->abort();
            delete socket;
        }
    }
}

void TCPServer::_addClient(QTcpSocket *socket)
{
    QList<QString> info;
    {
        QMutexLocker lock(&_clientMutex);
        _clients.append(socket);
        _clientInfo.append(socketText(socket));
        // A fresh parser per socket keeps one client's partial trigger from joining another's
        // text.
        _receivedText.insert(socket, TriggerTextParser());
        // The list is copied under the lock, so the signal carries a snapshot and is emitted
        // unlocked.
        info = _clientInfo;
    }
    // Signals are connected only once the socket is listed, so a readyRead handler finds its
    // parser.
    connect(socket, &QTcpSocket::disconnected, this, &TCPServer::_clientDisconnected);
    connect(socket, &QTcpSocket::readyRead, this, &TCPServer::_onNewClientData);
    emit clientListChanged(info);
}

void TCPServer::_removeClient(QObject *object, const QString &fault)
{
    // Anything that is not a QTcpSocket is ignored.
    QTcpSocket *socket = qobject_cast<QTcpSocket *>(object);
    if (!socket)
        return;
    // Cut first, so the abort below cannot call back into this method through _clientDisconnected.
    disconnect(socket, &QTcpSocket::disconnected, this, &TCPServer::_clientDisconnected);
    {
        QMutexLocker lock(&_clientMutex);
        const int index = _clients.indexOf(socket);
        if (index >= 0) {
            if (fault.isEmpty())
                qDebug() << "TCPServer::Client disconnected : " << _clientInfo.at(index);
            else
                qWarning().noquote() << "TCPServer::Client disconnected : "
                                     << QString(QLatin1Char('"') + _clientInfo.at(index) + QLatin1Char('"')) << fault;
            _clients.removeAt(index);
            _clientInfo.removeAt(index);
        } else {
            qDebug() << "TCPServer::Client disconnected : " << "not in client list";
        }
        // The parser goes whether or not the socket was listed.
        _receivedText.remove(socket);
    }
    // Only a fault sets zero linger; a normal removal keeps the ordinary close.
    if (!fault.isEmpty())
        setResetOnClose(socket);
    socket->abort();
    // deleteLater, not delete, because this can run inside one of the socket's own signal
    // handlers.
    socket->deleteLater();
}

void TCPServer::_clientDisconnected()
{
    // sender() is the socket whose peer closed; the list signal follows the removal.
    _removeClient(sender());
    emit clientListChanged(getClientList());
}

void TCPServer::_onClientError(QAbstractSocket::SocketError e)
{
    qDebug() << "TCPServer::Client error " << e;
    _removeClient(sender(), QStringLiteral("(socket error %1; connection reset)").arg(int(e)));
    emit clientListChanged(getClientList());
}

int TCPServer::getNumberOfClients()
{
    QMutexLocker lock(&_clientMutex);
    return _clients.size();
}

QList<QString> TCPServer::getClientList()
{
    QMutexLocker lock(&_clientMutex);
    return _clientInfo;
}

void TCPServer::setMaxPendingBytes(qint64 bytes)
{
    QMutexLocker lock(&_clientMutex);
    _maxPendingBytes = bytes;
}

qint64 TCPServer::maxPendingBytes() const
{
    // The const getter locks through const_cast because _clientMutex is not mutable.
    QMutexLocker lock(const_cast<QRecursiveMutex *>(&_clientMutex));
    return _maxPendingBytes;
}

void TCPServer::_sendToClients(const QByteArray &data, QList<QTcpSocket *> *dropped)
{
    QMutexLocker lock(&_clientMutex);
    // A write to a client whose peer has reset the connection aborts that socket at once,
    // and its disconnected() removes it from _clients while this loop runs: walk a copy.
    const QList<QTcpSocket *> clients = _clients;
    for (QTcpSocket *client : clients) {
        // Skips an entry that an earlier write in this loop already removed.
        if (!_clients.contains(client))
            continue;
        client->write(data);
        // Hand what the system takes now to it, so that only output the client has
        // not read counts against its limit.
        client->flush();
        // A client is listed at most once, even across the several sends of one onNewData.
        // Example: with the default 8 MiB limit, a client still holding 8,388,609 bytes after the
        // flush is listed.
        if (dropped && client->bytesToWrite() > _maxPendingBytes && !dropped->contains(client))
            dropped->append(client);
    }
}

void TCPServer::_dropSlowClients(const QList<QTcpSocket *> &dropped)
{
    if (dropped.isEmpty())
        return;
    const qint64 limit = maxPendingBytes();
    for (QTcpSocket *client : dropped)
        _removeClient(client, QStringLiteral("(left more than %1 bytes unread; dropped, connection reset)").arg(limit));
    // One list signal covers the whole batch.
    emit clientListChanged(getClientList());
}

// --- stream --------------------------------------------------------------------

void TCPServer::setNumberOfChannels(int channels)
{
    QMutexLocker lock(&_streamMutex);
    // Clamped to 0..MaxChannels, so a record never exceeds StreamRecord::MaxBytes.
    _numberOfChannels = qBound(0, channels, int(ChannelData::MaxChannels));
}

void TCPServer::resetStreaming()
{
    QMutexLocker lock(&_streamMutex);
    _flushCount = 0;
    // Bytes packed but not yet sent are discarded, not sent.
    _writePos = 0;
    _outputTriggers.clear();
    _sampleQueue.clear();
}

void TCPServer::includeTriggers(bool b)
{
    QMutexLocker lock(&_streamMutex);
    // Switching triggers on starts both queues empty, so earlier triggers cannot attach to new
    // samples.
    if (b && !_includeTriggers) {
        _outputTriggers.clear();
        _sampleQueue.clear();
    }
    _includeTriggers = b;
}

void TCPServer::includeTimestamps(bool b)
{
    QMutexLocker lock(&_streamMutex);
    _includeTimestamps = b;
}

void TCPServer::onNewOutputTrigger(Trigger trigger)
{
    QMutexLocker lock(&_streamMutex);
    // With triggers off, output triggers are discarded rather than kept for later.
    if (_includeTriggers)
        _outputTriggers.append(trigger);
}

void TCPServer::onNewData(ChannelData data)
{
    bool progress = false;
    QList<QTcpSocket *> dropped;
    {
        QMutexLocker lock(&_streamMutex);
        // _clientMutex is taken only inside these calls, under _streamMutex, which keeps the
        // documented lock order.
        if (_includeTriggers)
            _queueSample(data, &progress, &dropped);
        else
            _packSample(data, &progress, &dropped);
    }
    // Signals leave after the locks are released, so a directly connected receiver
    // may call back into the server.
    _dropSlowClients(dropped);
    if (progress)
        emit newDataSentToClients();
}

void TCPServer::onMultipleNewData(QVector<ChannelData> data)
{
    // Each sample takes and releases the locks on its own, so signals may go out between samples.
    for (const ChannelData &sample : qAsConst(data))
        onNewData(sample);
}

// Holds back the newest DelayedSamples samples and packs each one beyond that. Example: the 501st
// append packs the oldest, so each sample is sent 500 samples after it arrived, and a trigger that
// comes in meanwhile can still match it.
void TCPServer::_queueSample(const ChannelData &data, bool *progress, QList<QTcpSocket *> *dropped)
{
    _sampleQueue.append(data);
    while (_sampleQueue.size() > DelayedSamples)
        _packSample(_sampleQueue.takeFirst(), progress, dropped);
}

void TCPServer::_packSample(const ChannelData &data, bool *progress, QList<QTcpSocket *> *dropped)
{
    // Without a listener or clients, samples are dropped, so the buffer only fills while someone
    // is connected.
    if (!isListening())
        return;
    {
        QMutexLocker lock(&_clientMutex);
        if (_clientInfo.isEmpty())
            return;
    }
    const int recordSize = StreamRecord::size(_numberOfChannels, _includeTriggers, _includeTimestamps);
    // The buffer is sent only when the next record would not fit. Example: with 44-byte records,
    // 34 fit in 1496 bytes, and the 35th sends those 1496 bytes first.
    if (BufferSize - _writePos < recordSize) {
        _sendToClients(QByteArray(_buffer, _writePos), dropped);
        _writePos = 0;
        // progress is set on the first send and then on every 5th send (up to 8 channels) or every
        // 10th; with 4 channels, that is flush counts 0, 5 and 10.
        const int every = _numberOfChannels <= 8 ? 5 : 10;
        if (_flushCount % every == 0)
            *progress = true;
        ++_flushCount;
    }
    // At most one trigger per sample: the oldest pending trigger timed at or before this sample.
    // Later triggers wait for later samples, and code 0 means none.
    qint32 code = 0;
    if (_includeTriggers && !_outputTriggers.isEmpty()
        && _outputTriggers.first().getTimeStamp() <= data.timeStamp)
        code = _outputTriggers.takeFirst().getCode();
    _writePos += StreamRecord::write(_buffer + _writePos, data, _numberOfChannels, _includeTriggers, code,
                                     _includeTimestamps);
}

// Messages bypass the record buffer and go straight to clients, ahead of any samples still
// buffered; each message signals progress.
void TCPServer::onNewNFGameMessage(QByteArray message)
{
    if (!isListening() || getNumberOfClients() == 0)
        return;
    QList<QTcpSocket *> dropped;
    _sendToClients(message, &dropped);
    _dropSlowClients(dropped);
    emit newDataSentToClients();
}

// --- triggers from clients -----------------------------------------------------------

void TCPServer::_onNewClientData()
{
    // One time value, read before the loop, stamps every trigger of this call, whichever client
    // sent it.
    const qint64 now = getCurrentTimeStamp();
    QList<Trigger> found;
    {
        QMutexLocker lock(&_clientMutex);
        // Every client with data is drained, not only the sender of the signal.
        for (QTcpSocket *client : qAsConst(_clients)) {
            const qint64 available = client->bytesAvailable();
            if (available <= 0)
                continue;
            QByteArray bytes;
            // A read takes at most INT_MAX bytes, the largest QByteArray size; the rest stays in
            // the socket.
            bytes.resize(int(qMin<qint64>(available, std::numeric_limits<int>::max())));
            const qint64 got = client->read(bytes.data(), bytes.size());
            if (got < 0) {
                qDebug() << "Error reading from socket " << client->errorString();
                continue;
            }
            bytes.resize(int(got));
            _processClientData(client, bytes, now, &found);
        }
    }
    // Triggers are emitted after the client lock is released.
    for (const Trigger &trigger : qAsConst(found))
        emit newTrigger(trigger);
}

void TCPServer::_processClientData(QTcpSocket *client, const QByteArray &bytes, qint64 time, QList<Trigger> *found)
{
    // QHash operator[] creates an empty parser for a socket that has none.
    const QVector<qint32> codes = _receivedText[client].feed(bytes);
    for (qint32 code : codes)
        found->append(Trigger(code, time));
}
