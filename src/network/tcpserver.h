#pragma once

#include "channeldata.h"
#include "trigger.h"
#include "triggertextparser.h"

#include <QAbstractSocket>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QVector>

class QTcpServer;
class QTcpSocket;

// The data-streaming server: sends every sample of the stream to its TCP clients as
// big-endian records (see streamrecord.h) and takes trigger markers back from them
// as text. It lives on a thread of its own; the controller calls the stream setters
// and getClientList from its thread. Lock order: _streamMutex before _clientMutex.
class TCPServer : public QObject
{
    Q_OBJECT
public:
    enum TCPServerStatus { ListeningOk = 0, ListeningFailed = 1 };
    Q_ENUM(TCPServerStatus)

    static constexpr int BufferSize = 1500;
    static constexpr int DelayedSamples = 500;
    static constexpr qint64 DefaultMaxPendingBytes = 8 * 1024 * 1024;

    // listenAddress: loopback unless the owner chooses otherwise (QHostAddress::Any
    // for every interface).
    TCPServer(bool listen, int port, int maxClients, QObject *parent = nullptr,
              const QHostAddress &listenAddress = QHostAddress(QHostAddress::LocalHost));
    ~TCPServer() override;

    static const QString failureText;

    bool isListening() const;
    int getNumberOfClients();
    void setPort(int port) { _port = port; }
    int getPort() const;
    void setMaxClients(int maxClients) { _maxClients = maxClients; }
    int getMaxClients() const { return _maxClients; }
    void setNumberOfChannels(int channels);
    QString getServerInfo() const;
    QList<QString> getClientList();

    // Address the next startListening binds to.
    void setListenAddress(const QHostAddress &address) { _listenAddress = address; }
    QHostAddress listenAddress() const { return _listenAddress; }
    // Output a client may leave unread before it is dropped.
    void setMaxPendingBytes(qint64 bytes);
    qint64 maxPendingBytes() const;

signals:
    void clientListChanged(QList<QString> clientList);
    void newDataSentToClients();
    void statusChanged(TCPServer::TCPServerStatus status);
    void newTrigger(Trigger trigger);
    void newNFTrigger(QString clientID, Trigger trigger);
    void infoServer(QString info);

public slots:
    bool startListening();
    void stopListening();
    void onNewData(ChannelData data);
    void onMultipleNewData(QVector<ChannelData> data);
    void onNewNFGameMessage(QByteArray message);
    void resetStreaming();
    void includeTriggers(bool b);
    void includeTimestamps(bool b);
    void onNewOutputTrigger(Trigger trigger);

private slots:
    void _onNewClientData();
    void _acceptConnection();
    void _clientDisconnected();
    void _onClientError(QAbstractSocket::SocketError e);

private:
    void _closeServer();
    // Sends to every client; clients whose unread output passed the limit go into
    // dropped (removed by the caller after the send).
    void _sendToClients(const QByteArray &data, QList<QTcpSocket *> *dropped = nullptr);
    void _addClient(QTcpSocket *socket);
    // With a fault, the client is dropped for it: the connection is reset (unsent data
    // discarded) so that the peer learns of it at once, and the log line says why.
    // Without, a normal close.
    void _removeClient(QObject *socket, const QString &fault = QString());
    // Both run under _streamMutex; they report a due progress signal and dropped clients.
    void _packSample(const ChannelData &data, bool *progress, QList<QTcpSocket *> *dropped);
    void _queueSample(const ChannelData &data, bool *progress, QList<QTcpSocket *> *dropped);
    void _processClientData(QTcpSocket *client, const QByteArray &bytes, qint64 time, QList<Trigger> *found);
    void _dropSlowClients(const QList<QTcpSocket *> &dropped);
    QString _findIpAddress() const;

    QTcpServer *_server = nullptr;
    QString _ipAddress;
    QList<QTcpSocket *> _clients;
    QList<QString> _clientInfo;
    QRecursiveMutex _clientMutex;
    int _port;
    int _maxClients;
    int _numberOfChannels = 0;
    char _buffer[BufferSize];
    int _writePos = 0;
    int _flushCount = 0;
    // Carry-over of received text, one parser per client.
    QHash<QTcpSocket *, TriggerTextParser> _receivedText;
    bool _includeTriggers = false;
    bool _includeTimestamps = false;
    mutable QMutex _streamMutex;
    QList<Trigger> _outputTriggers;
    QList<ChannelData> _sampleQueue;
    QHostAddress _listenAddress;
    qint64 _maxPendingBytes = DefaultMaxPendingBytes;
};

Q_DECLARE_METATYPE(TCPServer::TCPServerStatus)
