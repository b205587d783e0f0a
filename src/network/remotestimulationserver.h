#pragma once

#include "remotestimulationserver_protocol.h"

#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

class QTcpServer;
class QTcpSocket;

// The remote-control server: one client program at a time drives EEG and stimulation
// through the command bytes and argument lines of remotestimulationserver_protocol.h.
// The server only checks, keeps the status byte and the flags behind it, and turns
// commands into request signals; whoever receives them does the work and reports back
// through the slots. It opens no file: names from the network only travel on in its
// request signals.
//
// Until the user (through remoteControlQuestion / onRemoteControlResponse) or the
// start option disableCorvaneConfirmation allows the client, only the status query and
// the client-version command are served.
//
// The server lives on the thread that created it. _mutex serialises the state slots;
// _onClientData, onRemoteControlResponse and the status writers take no lock. Request
// signals of the locked slots leave after the lock is released, so a receiver may
// answer through a direct connection.
//
// Implementation by concern: remotestimulationserver.cpp (listening, clients, the
// remote-control question), remotestimulationserver_commands.cpp (bytes, commands and
// lines), remotestimulationserver_slots.cpp (the state slots).
class RemoteStimulationServer : public QObject
{
    Q_OBJECT

public:
    static constexpr int PrepareDelayMs = 2000;
    // Bytes read from the client and not yet handled, at most; beyond it the client
    // waits in the system's buffers.
    static constexpr qint64 ClientReadBufferSize = 64 * 1024;

    // The port and the listening address are the owner's: loopback unless a setting
    // asks for every interface (QHostAddress::Any). A port of 0 takes a free one.
    RemoteStimulationServer(bool startNow, QObject *parent = nullptr, int port = RemoteProtocol::DefaultPort,
                            const QHostAddress &listenAddress = QHostAddress(QHostAddress::LocalHost));
    ~RemoteStimulationServer() override;

    void onPreEEGStarted();
    void onPostEEGStarted();
    void disableCorvaneConfirmation();
    bool isTemplateFound() const { return _isTemplateFound; }
    bool isStimulationPrepared() const { return _isStimulationPrepared; }
    bool isRemoteControlAllowed() const { return _isRemoteControlAllowed; }

    // The loaded template's properties, which the controller reads when it programs
    // a remotely started stimulation.
    bool templateWithPreEEG() const { return _templateWithPreEEG; }
    bool templateWithPostEEG() const { return _templateWithPostEEG; }
    bool isSham() const { return _isSham; }

    // The status byte. The controller writes 238 and 239 when the full-current phase
    // begins and ends; called from another thread, the write is carried out on the
    // server's thread. Values that are not a stored status are refused with a log.
    quint8 deviceStatusCode() const { return _deviceStatusCode; }
    void setDeviceStatusCode(quint8 code);

    bool isListening() const;
    // The bound port while listening, otherwise the configured one.
    int getPort() const;
    void setPort(int port) { _port = port; }
    // Takes effect at the next startListening.
    void setListenAddress(const QHostAddress &address) { _listenAddress = address; }
    QHostAddress listenAddress() const { return _listenAddress; }
    bool hasClient() const { return _client != nullptr; }
    // The delay of the preparation asked for after a finished protocol (tests shorten it).
    void setPrepareDelay(int ms) { _prepareTimer.setInterval(ms); }

signals:
    void prepareStimulationRequest();
    void startStimulationRequest();
    void abortStimulationRequest();
    void loadStimulationTemplate(QString templateName);
    void unloadStimulationTemplate();
    void startManualCheckImpedance(bool startManualCheck);
    void startEEGRequest(QString patientName, bool recordEasy, bool recordEDF);
    void stopEEGRequest();
    void stimulationOnlineChange(int operation, int transitionTo, int transitionStay, int transitionFrom,
                                 QVector<int> atdcsArray, QVector<int> atacsArray, QVector<double> ftacsArray,
                                 QVector<int> ptacsArray, QVector<int> atrnsArray);
    void enableTRNSFilter(QVector<int> coeffs, int normalization);
    void disableTRNSFilter();
    void remoteControlQuestion();
    void remoteVersionReceived(QString version);
    void stimulationStateLabel(QString message);

public slots:
    void startListening();
    void stopListening();
    void onStimulationReady(bool b);
    void onStimulationStarted();
    void onImpedanceCheckFinished();
    void onImpedanceCheckAborted();
    void onStimulationFinished(uchar stimResult);
    void onProtocolTemplateLoaded(bool b, bool templateWithPrePostEEGLocal, bool templateWithPostEEG, bool isSham);
    void onStimulationProtocolFinished(bool isAborted);
    void onEEGStarted(bool isStreaming);
    void onRemoteControlResponse(bool isAllowed);
    void startEEGRecording(bool isPreEEG, bool isStimulating, bool isPostEEG);
    void stopEEGRecording();
    void reportImpedanceTest(int index, int impedanceTestValue, float Is, float Vl, qulonglong timeStamp);
    void onDeviceON(bool res);
    void onSynchronizationStarted();
    void onSynchronizationFinished();

private slots:
    void _onNewConnection();
    void _onClientDisconnected();
    void _onClientData();

private:
    // Runs under its caller's lock.
    void _removeClient();
    // The answer to the remote-control question, for the current client.
    void _applyRemoteControlResponse(bool isAllowed);
    void _handleByte(uchar byte);
    void _handleCommandByte(int byte);
    void _serveCommand(int code);
    void _handleLine(const QString &line);
    void _handleOnlineChange(const QString &line);
    void _writeToClient(const QByteArray &bytes);
    void _writeStatus();
    void _setStatus(quint8 code) { _deviceStatusCode = code; }

    QTcpSocket *_client = nullptr;
    bool _isQuestionAsked = false;
    bool _isManualImpedanceCheck = false;
    bool _isTemplateFound = false;
    bool _isStimulationPrepared = false;
    bool _isStimulationReady = false;
    bool _isStimulating = false;
    bool _isEEGStreaming = false;
    bool _isEEGRecording = false;
    bool _isAbortedByClient = false;
    QString _templateName;
    RemoteProtocol::LineBuffer _lineBuffer;
    QTcpServer *_server = nullptr;
    QMutex _mutex;
    int _lastCommand = RemoteProtocol::NoCommand;
    quint8 _deviceStatusCode = CODE_STATUS_DEVICE_OFF;
    bool _isTemplateLoaded = false;
    bool _isRemoteControlAllowed = false;
    bool _disableCorvaneConfirmation = false;
    int _impedances[RemoteProtocol::Channels] = {};
    int _manualImpedances[RemoteProtocol::Channels] = {};
    bool _templateWithPreEEG = false;
    bool _templateWithPostEEG = false;
    bool _isSham = false;
    int _countStimFinishedInSham = 0;

    // Asks for the preparation again 2000 ms after a finished protocol; cancelled when
    // the client is removed or the server stops listening.
    QTimer _prepareTimer;
    int _port;
    QHostAddress _listenAddress;
    // Set while _onClientData runs, so that a receiver that stops the server from inside
    // it does not delete the socket under the running handler.
    bool _inClientData = false;
    // Refusals met in the current read, logged once at its end.
    int _refusedInRead = 0;
};
