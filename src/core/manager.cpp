#include "manager.h"
#include "manager_wire.h"

#include "gui/gui.h"
#include "processing/iofflineprocessing.h"
#include "stimulation/protocoltemplatexml.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThreadPool>

namespace {

// The source-path log format: file, line, function and message joined by " | ".
#define MANAGER_LOG(message) qDebug().noquote() << QStringLiteral("%1 | %2 | %3 | %4").arg(QStringLiteral(__FILE__)).arg(__LINE__).arg(QLatin1String(Q_FUNC_INFO)).arg(message)

} // namespace

Manager::Manager(GUI *gui, ControllerClock *clock, const ServerPorts &ports)
    : QObject(nullptr),
      _tcpServer(false, ports.streaming, 5),
      _remoteStimulationServer(false, nullptr, ports.remoteControl),
      _fileWriter(false, QStringLiteral("Patient01"), QString()),
      _settings(QStringLiteral("Zelvora"), QStringLiteral("VeyraOffline")),
      _clock(clock ? clock : &ControllerClock::system())
{
    _pSessionConf = ProtocolSessionConfiguration();
    MANAGER_LOG(QStringLiteral("Creating Manager object"));

    _gui = gui;
    _gui->setVersion(QStringLiteral("v1.4.10"));

    QThreadPool::globalInstance()->setMaxThreadCount(10);

    qRegisterMetaType<QList<QString>>("QList<QString>");
    qRegisterMetaType<QVector<qint64>>("QVector<qint64>");
    qRegisterMetaType<QVector<float>>("QVector<float>");
    qRegisterMetaType<QVector<double>>("QVector<double>");
    qRegisterMetaType<QVector<int>>("QVector<int>");
    qRegisterMetaType<QVector<bool>>("QVector<bool>");
    registerRecordingMetaTypes(); // "ChannelData", "QVector<ChannelData>", "Trigger"
    qRegisterMetaType<QVector<QString>>("QVector<QString>");
    qRegisterMetaType<FileWriter::FileWriterStatus>("FileWriter::FileWriterStatus");
    qRegisterMetaType<ProtocolSessionConfiguration>("ProtocolSessionConfiguration");
    qRegisterMetaType<TCPServer::TCPServerStatus>("TCPServer::TCPServerStatus");
    qRegisterMetaType<uchar>("uchar");

    // The stimulation library reads its predefined templates from the embedded files.
    initStimulationResources();

    _makeConnections();
    // A resumed session shortens the configured plateau only for itself.
    connect(&_stimProtocol, &ProtocolManager::reportStimulationFinished, this, [this] { _restoreConfiguredDuration(); });
    // The window's abort ramps the session down (the sequencer is connected first); the
    // device is told to stop as well.
    connect(_gui, &GUI::abortCurrentStimulationProtocol, this, [this] {
        if (_device.isOpen() && _device.mayBeStimulating())
            _stopDeviceConfirmed("the session was aborted");
    });
    _startTCPServer();
    _loadSettings();

    _wire("controller", this, &Manager::showGUI, "showGUI()", "window", _gui, &GUI::showVeyra, "showVeyra()");
    _clock->singleShot(50, this, [this] { boot(); });

    _fileReader.moveToThread(&_fileReaderThread);
    _fileReaderThread.start(QThread::InheritPriority);
}

Manager::~Manager()
{
    qDebug() << "Manager::~Manager()";
    qDebug() << "_monitorThread.isRunning()" << _monitorThread.isRunning();
    qDebug() << "_edfWriterThread.isRunning()" << _edfWriterThread.isRunning();
    qDebug() << "_tcpServerThread.isRunning()" << _tcpServerThread.isRunning();
    qDebug() << "_remoteStimulationServerThread.isRunning()" << _remoteStimulationServerThread.isRunning();

    // However the program ends, a stimulation under way is stopped before the link goes.
    _stopStimulationBeforeClose("the controller goes");

    // Playback stops on the reader's own thread before that thread ends; a running export
    // is asked to stop and gives up at its next check.
    if (_fileReaderThread.isRunning())
        QMetaObject::invokeMethod(&_fileReader, "stopReadingLoop", Qt::BlockingQueuedConnection);
    if (_edfWriterThread.isRunning())
        _edfWriter.cancel();
    if (_tcpServerThread.isRunning())
        QMetaObject::invokeMethod(&_tcpServer, "stopListening", Qt::BlockingQueuedConnection);

    // Queued quit requests are no longer delivered once the event loop has returned, so
    // each thread is told directly and waited for; a running QThread must never be destroyed.
    _finishThread(_edfWriterThread, "_edfWriterThread");
    _finishThread(_fileReaderThread, "_fileReaderThread");
    _finishThread(_tcpServerThread, "_tcpServerThread");
    _finishThread(_remoteStimulationServerThread, "_remoteStimulationServerThread");
    _finishThread(_monitorThread, "_monitorThread");

    delete _offlineProcessing;
    _offlineProcessing = nullptr;
    delete _gmcTurbo;
    _gmcTurbo = nullptr;
    qDebug() << "Manager::~Manager() finished";
}

void Manager::_finishThread(QThread &thread, const char *name)
{
    if (!thread.isRunning())
        return;
    thread.quit();
    thread.wait(QDeadlineTimer(QDeadlineTimer::Forever));
    qDebug() << "Manager::~Manager()" << name << "finished";
}

void Manager::boot()
{
    emit showGUI();
}
