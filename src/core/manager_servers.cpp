/*
 * Runs the streaming TCP server on its own thread, stops it together with the remote stimulation
 * server, and carries out the manager's shutdown sequence. The listen address comes from the
 * settings. If the key is missing, the loopback text is written there first. The thread's started
 * signal and the server's info signal are wired once behind _tcpServerWired, so later starts reuse
 * those connections. Each stop goes through a blocking queued connection that exists only for one
 * emit, then the thread is quit and waited for. onStopManager finishes the recording, closes the
 * device and stops both servers before it emits stoppingManagerFinished.
 */
#include "manager.h"
#include "manager_wire.h"

#include "gui/gui.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QHostAddress>

namespace {
const char *streamingListenKey = "streamingListenAddress";
}

QHostAddress Manager::_streamingListenAddress()
{
    const QString key = QLatin1String(streamingListenKey);
    // A missing key is written with the loopback text, so the settings afterwards show the text
    // that was read.
    if (!_settings.contains(key))
        _settings.setValue(key, QStringLiteral("127.0.0.1"));
    const QString text = _settings.value(key).toString();
    bool valid = false;
    const QHostAddress address = ControllerPreferences::listenAddressFromText(text, &valid);
    // When the text does not parse, the address returned by listenAddressFromText is still the one
    // used; only this log line tells of it.
    if (!valid)
        qDebug() << "Manager::_startTCPServer" << key << "holds no address:" << text << "- listening on loopback";
    return address;
}

void Manager::_startTCPServer()
{
    qDebug() << "Manager::_startTCPServer" << _tcpServerThread.isRunning();
    // A running thread means the server is already started; returning here keeps a second call
    // from moving or starting it again.
    if (_tcpServerThread.isRunning())
        return;
    _tcpServer.setListenAddress(_streamingListenAddress());
    // The move comes before the thread starts, so startListening, triggered by started, runs on
    // the server's thread.
    _tcpServer.moveToThread(&_tcpServerThread);
    // A restart after a device-type change must not connect these a second time.
    if (!_tcpServerWired) {
        _wire("_tcpServerThread", &_tcpServerThread, &QThread::started, "started()", "_tcpServer", &_tcpServer,
              &TCPServer::startListening, "startListening()");
        _wire("_tcpServer", &_tcpServer, &TCPServer::infoServer, "infoServer(QString)", "controller", this,
              &Manager::serverInfoAvailable, "serverInfoAvailable(QString)");
        _tcpServerWired = true;
    }
    _tcpServerThread.start(QThread::InheritPriority);
}

void Manager::onTCPServerStatus(TCPServer::TCPServerStatus status)
{
    if (status == TCPServer::ListeningFailed)
        emit newMessage(5, QStringLiteral("The TCP server could not be initialized. Another instace of the program "
                                          "might still be running or the listening port is used by a different "
                                          "program"));
}

void Manager::setDisableCorvaneConfirmation()
{
    _remoteStimulationServer.disableCorvaneConfirmation();
}

void Manager::_stopTCPServer()
{
    if (_tcpServerThread.isRunning()) {
        // The stop runs on the server's thread and is finished before that thread is told
        // to quit, so the quit can never overtake it.
        connect(this, &Manager::stopTCPServer, &_tcpServer, &TCPServer::stopListening, Qt::BlockingQueuedConnection);
        emit stopTCPServer();
        disconnect(this, &Manager::stopTCPServer, &_tcpServer, &TCPServer::stopListening);
        _gui->setServerInfo(QString());
        // The client list is read after the stop has finished, so the GUI is given the clients as
        // they are then.
        _gui->setTCPClientsInfo(_tcpServer.getClientList());
        _tcpServerThread.quit();
        // The wait has no limit: close blocks here until the server thread's event loop returns.
        _tcpServerThread.wait(QDeadlineTimer(QDeadlineTimer::Forever));
    }
    // Checked on its own, so the remote stimulation server is stopped even when the TCP thread was
    // not running.
    if (_remoteStimulationServerThread.isRunning()) {
        qDebug().noquote() << QStringLiteral("%1 | %2 | _stopTCPServer | Stopping RemoteStimulationServer ...")
                                  .arg(QStringLiteral(__FILE__))
                                  .arg(__LINE__);
        connect(this, &Manager::stopRemoteStimulationServer, &_remoteStimulationServer,
                &RemoteStimulationServer::stopListening, Qt::BlockingQueuedConnection);
        emit stopRemoteStimulationServer();
        disconnect(this, &Manager::stopRemoteStimulationServer, &_remoteStimulationServer,
                   &RemoteStimulationServer::stopListening);
        _remoteStimulationServerThread.quit();
        _remoteStimulationServerThread.wait(QDeadlineTimer(QDeadlineTimer::Forever));
    }
}

void Manager::onStopManager(bool isSDCardRecording)
{
    qDebug() << "Manager::onStopManager()" << isSDCardRecording;
    _announceStopBeforeClose();
    // A running recording gets its header and ".info" before the device closes.
    _finishRecordingForClose();
    // The SD-card path skips the clock-drift and sample-rate estimates and the stop of attached
    // devices, and closes the device with true.
    if (isSDCardRecording) {
        qDebug() << "~Manager()" << QThread::currentThreadId();
        // The SD card goes on recording; a stimulation does not go on.
        _stopStimulationBeforeClose("the program closes during an SD-card recording");
        _device.closeDevice(true);
        if (_monitorTimer.isActive())
            _disconnectMonitor();
        _stopTCPServer();
        _cancelEDFJobs();
        emit stoppingManagerFinished();
        return;
    }
    // The clock drift is only estimated for firmware versions above 1241.
    if (_device.getFirmwareVersion() > 1241)
        _estimateClockDrift();
    _estimateSampleRate();
    _stopAttachedDevices();
    qDebug() << "~Manager()" << QThread::currentThreadId();
    if (_monitorTimer.isActive())
        _disconnectMonitor();
    _device.closeDevice(false);
    _stopTCPServer();
    // An export running at close stops at its next check and leaves no file behind.
    _cancelEDFJobs();
    emit stoppingManagerFinished();
    qDebug() << "Manager::onStopManager() finished";
}

void Manager::onNewTrigger(Trigger)
{
}

void Manager::_sendSpecialOutputTrigger(Trigger)
{
}

// Always false, whatever the configuration.
bool Manager::_isVeyraConfiguredForReceivingMarkersFromOtherVeyra()
{
    return false;
}
