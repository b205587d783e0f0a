#pragma once

#include "controllerclock.h"
#include "controllerpreferences.h"
#include "stimulationregisters.h"

#include "device/devicemanager.h"
#include "device/shimmermanager.h"
#include "network/remotestimulationserver.h"
#include "network/tcpserver.h"
#include "processing/bandpowerextraction.h"
#include "processing/firfilter.h"
#include "processing/gmcturbo.h"
#include "processing/movementdetector.h"
#include "processing/offlineprocessing.h"
#include "processing/powerlinecleaner.h"
#include "processing/prefilter.h"
#include "processing/signalqualityfeatures.h"
#include "recording/edfwriter.h"
#include "recording/filereader.h"
#include "recording/filewriter.h"
#include "recording/sessionfacts.h"
#include "recording/trigger.h"
#include "stimulation/protocolmanager.h"
#include "stimulation/protocolsessionconfiguration.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVector>

class GUI;

// The ports the controller's two servers listen on. The program keeps the fixed ones; tests
// hand in 0, so the system picks a free port and a program running beside them changes nothing.
struct ServerPorts
{
    int streaming = 1234;
    int remoteControl = RemoteProtocol::DefaultPort;
};

// The central controller: owns every component outside the window, joins them to the
// window and to each other, keeps the preferences and carries the recording, device
// and stimulation control. Its implementation is split by concern: manager.cpp
// (construction, teardown), manager_wiring.cpp (the connections), manager_settings.cpp
// (preferences), manager_servers.cpp (servers and the orderly stop),
// manager_device.cpp (device settings, monitor pause and close, link statistics) and
// manager_estimation.cpp (clock drift and sample rate), manager_selection.cpp (device
// list and selection), manager_monitor.cpp (monitor pass), manager_acquisition.cpp
// (registers, firmware, streaming), manager_status.cpp (device status, link statistics),
// manager_sdcard.cpp (SD-card recording), manager_quality.cpp (signal quality),
// manager_recording.cpp (recording start, stop and finalisation), manager_markers.cpp
// (marker descriptions and key triggers), manager_sessionfiles.cpp (".info" file and
// ZVDF header), manager_processing.cpp (processing chain) and manager_offline.cpp
// (opened recordings, EDF+ export queue, output folder check).
class Manager : public QObject
{
    Q_OBJECT

public:
    // One connection the constructor tried to make, for the wiring record.
    struct Connection
    {
        QString sender;
        QString signal;
        QString receiver;
        QString slot;
        bool made = false;
        const QObject *senderObject = nullptr;
        const QObject *receiverObject = nullptr;
    };

    // The clock seam is the system's unless a test hands in its own.
    explicit Manager(GUI *gui, ControllerClock *clock = nullptr, const ServerPorts &ports = ServerPorts());
    ~Manager() override;

    // Lets remote-control clients act without asking the user.
    void setDisableCorvaneConfirmation();

    // Every connection of the constructor, in the order it was tried.
    const QVector<Connection> &connections() const { return _connections; }

    // The owned components, for the application's tests.
    DeviceManager &device() { return _device; }
    TCPServer &tcpServer() { return _tcpServer; }
    RemoteStimulationServer &remoteStimulationServer() { return _remoteStimulationServer; }
    FileWriter &fileWriter() { return _fileWriter; }
    PreFilter &preFilter() { return _preFilter; }
    PowerLineCleaner &powerLineCleaner() { return _powerLineCleaner; }
    FirFilter &hpFirFilter() { return _hpFirFilter; }
    FirFilter &visFirFilter() { return _visFirFilter; }
    BandPowerExtraction &bandPowerExtraction() { return _bandPowerExtraction; }
    ShimmerManager &shimmerManager() { return _shimmerManager; }
    EDFWriter &edfWriter() { return _edfWriter; }
    ProtocolManager &stimProtocol() { return _stimProtocol; }
    GMCTurbo *gmcTurbo() { return _gmcTurbo; }
    movementDetector &motionDetector() { return _movementDetector; }
    QSettings &settings() { return _settings; }
    FileReader &fileReader() { return _fileReader; }
    OfflineProcessing *offlineProcessing() { return _offlineProcessing; }
    QThread &fileReaderThread() { return _fileReaderThread; }
    QThread &tcpServerThread() { return _tcpServerThread; }
    QThread &edfWriterThread() { return _edfWriterThread; }
    int numberOfChannels() const { return _numberOfChannels; }

    // Offline file and EDF export control
    // One EDF+ conversion: the text recording to convert and everything the exporter
    // needs for it. Jobs run one at a time in the order they were queued; each keeps
    // its own from-recording flag, so only a finalised recording's ".easy" can be removed.
    struct EDFJob
    {
        QString input;                          // the ".easy" recording
        qint64 startMs = 0;                     // its first sample, ms since the epoch
        int channels = 8;                       // EEG channels
        int numberOfSignals = 8;                // EEG + 3 accelerometer + 1 additional
        double samplingRate = 500.0;            // samples per second of the recording
        QString units = QStringLiteral("nV");
        QStringList labels;                     // electrode labels
        QString output;                         // the EDF+ file to write
        bool accel = false;
        bool additional = false;
        bool fromRecording = false;             // started by a recording's finalisation
    };
    // Jobs waiting behind the running one, and whether one runs.
    int pendingEDFJobs() const { return _edfJobs.size(); }
    bool isEDFJobRunning() const { return _edfJobRunning; }
    // Queues an EDF+ conversion (an export from the window, or a finalised recording's);
    // it starts at once when no other runs, else when the ones before it have completed.
    void _enqueueEDFJob(const EDFJob &job);
    // The output folder as the recordings use it: "/" separators and a closing "/".
    static QString outputFolderText(const QString &folder);

    // Stimulation data watchdog: the device-status handling arms it when the device starts
    // stimulating (last data time = now, first check in 10000 ms) and disarms it at the end.
    void _armStimDataWatchdog();
    void _disarmStimDataWatchdog();
    bool isStimDataWatchdogArmed() const { return _stimDataRateCheckRunning; }
    // Stimulation events of the recording (201 start, 202 stop); the device-status handling
    // calls _noteStimulationEnded when the device reports the end of a stimulation.
    void _noteStimulationEnded();
    // The last stop the host sent was not acknowledged after its retries: the device may
    // still deliver current (cleared by an acknowledged stop or the device's own end).
    bool isStimulationStopUnconfirmed() const;

signals:
    void stoppingManagerFinished();
    void newHistogramData(QVector<int> data, QVector<int> data2, QVector<qint64> data3Msecs, int countPacketLost,
                          float averagePackets, QVector<int> data3, int maxPacketsInPacket, int minPacketsInPacket,
                          int totalPacketsInPacket, int countPacketsInPacket, int bytesReceived,
                          QVector<qint64> dataProcessData);
    void newQualityData(QVector<double> lineNoise, QVector<double> offset, QVector<double> rms,
                        QVector<double> slope, QVector<double> highFrequencyNoise);
    void newQualityData(QVector<double> qualityIndex, qulonglong timeStamp);
    void newBluetoothDeviceInfo(QStringList devices);
    void newDeviceConnected(int type, int channels);
    void reportFirmwareVersion(int firmwareVersion, int is1000SPS, bool warnTooNew);
    void applicationHasDefaultDevice(bool hasDefault);
    void DeviceIsON(bool b);
    void initializeEEGGraphs(int time);
    void setLedOnStreaming(bool on);
    void onSetCurrentFileID(QString fileID);
    void requestFinishRecording();
    void elapsedSeconds(int seconds);
    void remainingSeconds(int seconds);
    void startEEGNotes(bool afterStimulation);
    void sdCardStatus(bool recording);
    void fileWritingFinished();
    void cancelEDFWriter();
    void impedanceCheckingStopped();
    void abortCurrentStimulationProtocol();
    void stimulationStarted();
    void stimulationFinished(uchar result);
    void stimulationStateLabel(QString label);
    void serverInfoAvailable(QString info);
    void newTCPClients(QList<QString> clients);
    void stopTCPServer();
    void newTrigger(Trigger trigger);
    void newMarker(int code, QString description);
    void stopRemoteStimulationServer();
    void stimulationReady(bool ready);
    void pushLaunchStim();
    void fileOpenFinished(int numOfChannels, int totalSamples, bool hasAccelerometer, bool isSDCardFile,
                          int samplingRate);
    void isBusy(bool busy);
    void newMessage(int kind, QString message);
    void showGUI();
    void setOperatorName(QString name);
    void onRegisterAdvcTableUpdatedFromGUI();
    void updateVaulFile(QString file);
    void moveToVaulTab(QString file);
    void vaulSetOperator(QString name);
    void changeTimeParametersVaul(QString parameters);
    void updateVaulFileoutstandingtoUpload(QString file, bool outstanding);
    void conversionFinished();
    // Sent just before conversionFinished() when the EDF+ export wrote no file.
    void conversionFailed();
    void stopEEGRecordingFromManager(bool isSDCardRecording);
    void startEEGRecordingFromManager(bool isPreEEG, bool isStimulating, bool isPostEEG);

public slots:
    void boot();

    // Servers and the orderly stop
    void onTCPServerStatus(TCPServer::TCPServerStatus status);
    void onStopManager(bool isSDCardRecording);
    void onNewTrigger(Trigger trigger);

    // Preferences
    void edfSlider_valueChanged(int value);
    void easySlider_valueChanged(int value);
    void zvdfSlider_valueChanged(int value);
    void stimSlider_valueChanged(int value);
    void enableRecordingToSDCard(bool enable);
    void ImpedanceSlider_valueChanged(int value);
    void EEGTimeScale_valueChanged(int value);
    void spinBoxDefFilterLower_valueChanged(double value);
    void spinBoxDefFilterUpper_valueChanged(double value);
    void markersOnTCPChanged(bool value);
    void timestampsOnTCPChanged(bool value);
    void MACAdditionalChannel_valueChanged(QString value);
    void doubleBlindChanged(bool value);
    void doubleBlindPasswordChanged(QString password);
    void updateVaulAutoupload(bool value);
    void updateVaulActivation(bool value);
    void vaulOperatorSet(QString operatorString);
    void updateOperatorName(QString name);
    void electrodeLabelChanged(int index, QString label);
    void autoscaleChannel_clicked(int index, bool state);
    void zoomX_clicked();
    void hpf_valueChanged(int index, int value);
    void accelerometerSlider_valueChanged(int value);
    void recordAccelerometerSlider_valueChanged(int value);
    void additionalChannelSlider_valueChanged(int value);
    void recordAdditionalChannelSlider_valueChanged(int value);
    void onNewGuiSizePos(bool maximized, int width, int heigth, int posX, int posY);
    void onNewGuiGeometry(QByteArray geometry, QByteArray state);

    // Processing chain
    void noiseFilterSliderChanged(int value);
    void noiseFilterRecordingSliderChanged(int value);
    void updateVisFilterCoeff(double fc1, double fc2);
    void updateFilterCoeff(double fc1, double fc2);
    void visualizationFiltersEnable(bool enable);
    void invertPolaritySliderChanged(int value);
    void onSetEOGCorrection(bool enable);
    void onSetEOGCorrectionDuration(int value);
    void onSetChannelListOrder();
    void onTabWidgetCurrentChanged(int index);
    void onComboChanSpectrumIndexChanged(int index);
    // The reader met the recording's end: the display chain is run out to it.
    void onEofReached();
    void onCustomTriggerSyncCorrectionEnabled(bool b);
    void onCustomTriggerSyncCorrectionChanged();

    // Offline file and EDF export control
    void onOpeningFinished(QString fileName, int numOfChannels, int totalSamples, int samplingRate,
                           bool hasAccelerometer, bool isSDCardFile);
    void onExportToEDF(QString fileName, QString inFileName, qulonglong firstTimeStamp,
                       bool isAccelerometerPresent, bool isAdditionalPresent);
    void onProgressDialogCancelled();
    void EDFWriterCompleted();
    void btnBrowse_clicked();

    // Device monitor and link statistics
    void onPauseMonitorThread();
    void onResumeMonitorThread();
    void onCloseCurrentDevice();
    void onResetDebugInfo();

    // Recording control
    void startEEGRecording(bool isPreEEG = false, bool isStimulating = false, bool isPostEEG = false);
    void stopEEGRecording();
    void eegNotesCompleted(QString notes);
    void correctorCompleted();
    void updateTimerInfo();
    void timeEdit_editingFinished(int duration);
    void on_fileID_changed(QString name);
    void onFileWriterStatus(FileWriter::FileWriterStatus status);
    void startEEGRecordingFromProtManager(bool isPreEEG, bool isStimulating, bool isPostEEG);
    void stopEEGRecordingFromProtManager();

    // Markers and key triggers
    void onModifiedMarker(int row, QString content);
    void onNewKeyPressEvent(QString keySeq);
    // ---- Device selection, monitor, acquisition, status, SD card and signal quality ----
    void onNewBluetoothDeviceSelected(QString deviceName);
    void onScanBluetooth(qlonglong MsecsSinceEpoch);
    void monitorKelora();
    void deviceReportedFirmwareVersion(int firmwareVersion, int is1000SPS);
    void convertToKelora8();
    void startStreaming(bool streamAccelerometer, bool prepareToRecordSDCard);
    void stopStreaming();
    void onDeviceStatus(int status, QString macAddress);
    void checkEEGDataRate();
    void onNewEEGData(ChannelData data);

public:
    // State of the device control, for the panels' tests.
    bool isReceiverPresent() const { return _isReceiverPresent; }
    int deviceStatus() const { return _deviceStatus; }
    QString sdCardFileName() const { return _sdCardFileName; }
    bool isSDCardRecordingPending() const { return _isSDCardRecordingPending; }
    bool isCheckingEEGDataRate() const { return _isCheckingEEGDataRate; }
    QTimer &monitorTimer() { return _monitorTimer; }
    qint64 lastScanTime() const { return _lastScanTime; }

public slots:
    // Stimulation register programming
    int checkRegWritten(unsigned char *reg, int address, int size, int nRetries);
    void allChannelsEEG();
    void updateRegisterAdvcTableFromGUI(ProtocolSessionConfiguration p);
    void onBeginFullStimulation();
    void onEndFullStimulation();

    // Stimulation start, sham, stop and resume
    bool startStimulation();
    void _onRemoteStartStimulationRequest();
    bool startShamStimulation(int shamRamp);
    bool startSecondShamStimulation(int shamRamp);
    bool resumeShamStimulation();
    void stopStimulation();
    bool resumeStimulation();

    // Impedance checks and stimulation data watchdog
    void doImpedanceCheck();
    void stopImpedanceCheck();
    void stopImpedanceChecking();
    void checkElectrodeImpedance(int index, QVector<bool> checkElectrode);
    void onNewStimData(ChannelData data);
    void checkStimDataRate();

    // Online stimulation changes
    void onStimulationOnlineChange(int operation, int transitionTo, int transitionStay, int transitionFrom,
                                   QVector<int> atdcsArray, QVector<int> atacsArray, QVector<double> ftacsArray,
                                   QVector<int> ptacsArray, QVector<int> atrnsArray);
    void onStimulationOnlineAtdcsChange(QVector<int> AtdcsArray, int transition);
    void onStimulationOnlineAtacsChange(QVector<int> AtacsArray, int transition);
    void onStimulationOnlineFtacsChange(QVector<double> FtacsArray);
    void onStimulationOnlinePtacsChange(QVector<int> PtacsArray);
    void onStimulationOnlineAtrnsChange(QVector<int> atrnsArray);
    void onStimulationOnlineReturnFromAtdcsPeak();
    void onStimulationOnlineReturnFromAtacsPeak();

    // tRNS filter
    bool onUpdateTRNSFiltering(int filterType, int fc1, int fc2);
    void onEnableTRNSFilter(QVector<int> coeffs, int normalization);
    void onDisableTRNSFilter();

private:
    // Construction and wiring
    void _makeConnections();
    template <typename Sender, typename Signal, typename Receiver, typename Slot>
    void _wire(const char *senderName, Sender *sender, Signal signal, const char *signalSignature,
               const char *receiverName, Receiver *receiver, Slot slot, const char *slotSignature);
    void _record(const char *senderName, const QObject *sender, const char *signalSignature, const char *receiverName,
                 const QObject *receiver, const char *slotSignature, bool made);

    // Processing chain routing

    // Servers
    void _startTCPServer();
    void _stopTCPServer();
    void _sendSpecialOutputTrigger(Trigger trigger);
    bool _isVeyraConfiguredForReceivingMarkersFromOtherVeyra();
    QHostAddress _streamingListenAddress();

    // Preferences
    void _loadSettings();
    bool _boolWithDefault(const QString &key, bool defaultValue);
    int _intWithDefault(const QString &key, int defaultValue);
    QString _textWithDefault(const QString &key, const QString &defaultValue);
    QByteArray _bytesWithDefault(const QString &key);
    QString _defaultFolder() const;
    bool isExportToEDF();
    bool isExportToEASY();
    bool isExportToZVDF();
    bool isExportToSTIM();
    bool isRecordToSDCard();
    int getEEGTimeScale();
    bool isTimerEnabled();
    int getTimerDuration();
    QString getDefaultFileID();
    QString getDefaultOutDir();
    QString getDefaultInputDir();
    QByteArray getGuiGeometry();
    QByteArray getGuiState();
    bool isAccelerometerEnabled();
    bool isRecordAccelerometer();
    bool isAdditionalChannelEnabled();
    bool isRecordAdditionalChannel();
    QString getMACAdditionalChannel();
    QString getOperatorName();
    bool _parseAdditionalChannelAddress(const QString &text, unsigned char address[6]);

    // Device settings and monitor
    void _loadDeviceSettings();
    // Takes the device as an 8-channel amplifier without stimulator.
    void _selectKelora8();
    void _setNumberOfChannels();
    void _stopAttachedSensors();
    void _stopAttachedDevices();
    void _pauseMonitorThread();
    void _disconnectMonitor();

    // Estimation
    void _estimateClockDrift();
    void _estimateSampleRate();
    QString _deviceKeyPrefix() const;

    // Offline file and EDF export control
    void _startNextEDFJob();
    void _cancelEDFJobs();
    // Device selection, monitor, acquisition, status, SD card and signal quality
    QStringList _getPairedBluetoothDevices();
    QStringList _getNotPairedBluetoothDevices();
    QStringList _getAllBluetoothDevices(bool authenticated, bool remembered, bool inquired, bool connected,
                                        bool makerOnly);
    QStringList _deviceList();
    bool _monitorKelora();
    void _startMonitorThread();
    void _initEEGRegisters(bool all);
    void _setSourceRate(int samplesPerSecond);
    void _updateDisplayDelay();
    int _getLatestSupportedFWVersion();
    QString getSupportContact();
    void recordToSD(bool enable);
    void _computeSignalQuality();

    // Teardown
    void _finishThread(QThread &thread, const char *name);

    // Recording control
    void _startWriting(bool startTimer);
    void _startWritingStimData();
    void _stopWriting();
    bool _isRecordingOpen() const;
    void _finishRecordingForClose();
    void _removeUnwantedOutputs(const QString &mainFile);
    void _startRecordingConversion(const QString &mainFile);

    // Markers and key triggers
    QVector<QString> _loadMarkers();
    void _storeMarkers();

    // Session files: the ".info" file and the ZVDF header of the recording, both from
    // the facts gathered at the moment of writing.
    SessionFacts _sessionFacts();
    void createInfoFile();
    void _writeInfoFile(const SessionFacts &facts);
    void _writeZvdfHeader(const SessionFacts &facts);

    // Recording control, markers and session files
    friend struct RecordingProbe; // tests reach the recording state through it
    QVector<int> _sessionTriggerCodes; // stimulation event codes of the running recording
    qint64 _recordingStartMs = 0;      // controller clock at the recording start
    int _elapsedSeconds = 0;
    bool _vaulUploadOutstanding = false;
    bool _markersLoaded = false;
    bool _finishingForClose = false;   // the window closes: notes are not asked for
    bool _stimWritingStarted = false;  // this recording opened its stimulation output

    // Stimulation register programming
    bool _writeStimBlock(const StimulationRegisters::RegisterBlock &block);
    // Writes the block, verifies it with checkRegWritten (five tries) and logs the result.
    // Returns the verification result; 5 means the session was stopped and aborted.
    int _writeAndCheckStimBlock(const StimulationRegisters::RegisterBlock &block);
    // Reads the block back and re-writes it until it matches; no consequence on failure.
    int _verifyStimBlock(const StimulationRegisters::RegisterBlock &block, int nRetries);
    StimulationRegisters::ChannelRoles _channelRoles(qint64 startMs);
    bool _isStimulationCancelRequested() const;
    void _recordSessionEvent(int code);

    // Stimulation start, sham, stop and resume
    // The six verified blocks with their progress labels and cancel tests; false when the
    // sequence ended early. errors receives the sum of the verification results.
    bool _programStimulationBlocks(const QVector<StimulationRegisters::RegisterBlock> &blocks, int *errors);
    // The start command, or the wait for the remote client's; false when the device
    // refused the command (the session is then stopped and aborted).
    bool _startOrWaitForTrigger(int errors, qint64 startMs);
    bool _sendStartCommand();
    // A start or resume without a link to a device is refused with the message and the
    // session aborted (true); nothing is sent.
    bool _refuseWithoutStimulator(const char *message);
    // A start is refused without a device (above), and while a stimulation still runs:
    // that one is stopped and the session aborted (true).
    bool _refuseStart();
    void _waitForExternalTrigger();
    // The channel roles of the session, as the free-channel and channel-information
    // blocks, each verified; false when a verification failed (the session was aborted).
    bool _writeChannelBlocks();
    void _failStimulation(const QString &log, const QString &message);

    // The stop that goes with every end of a session the host decides
    // (manager_stimulation_safety.cpp).
    // A session of the sequencer is under way in a state where the device may stimulate.
    bool _sessionRuns() const;
    // Sends the stop and checks its acknowledge, retrying a few times; tells the user
    // when the device never confirmed it. True when acknowledged.
    bool _stopDeviceConfirmed(const char *why);
    // Aborts a running session (the sequencer ramps down), then stops the device.
    void _abortSessionAndStop(const char *why);
    // The link went while a session ran: the session ends as aborted by a communication
    // problem, and the device is stopped if it comes back stimulating.
    void _endSessionForLostLink();
    // After a reopening: stops the same device when a lost link ended a host session and
    // the device still stimulates.
    void _stopStimulationLeftRunning();
    // Before the link closes or the controller goes.
    void _stopStimulationBeforeClose(const char *why);
    bool _stopNeededBeforeClose() const;
    // The status box the window shows while the program stops the stimulator at its end.
    void _announceStopBeforeClose();
    // A resume shortened the configured plateau: the session has ended, it comes back.
    void _restoreConfiguredDuration();
    // The work of a window that takes stopEEGRecordingFromManager, for when none does:
    // stop the stream (and with it the recording) when stopEEG, else stop an open recording.
    void _stopEEGWithoutWindow(bool stopEEG);

    // Online stimulation changes
    // peak: the rise of a peak, whose mark of a change in progress stays until its return.
    bool _onlineAmplitudeChange(bool dc, const QVector<int> &values, int transition, bool peak = false);
    // The first checks of an amplitude change; when they pass, the change is marked in
    // progress (the caller arranges the mark's end). A change in progress is told.
    bool _claimOnlineAmplitudeChange(bool dc, const QVector<int> &values, int transition);
    // Full intensity and amplitudes within range; a refusal is only logged.
    bool _onlineAmplitudesAllowed(const QVector<int> &values);
    bool _writeOnlineAmplitudes(bool dc, const QVector<int> &values, int transition);
    // AC amplitudes, frequency and phase in one change, taken whole or not at all.
    void _onlineTacsChange(const QVector<int> &acValues, int transition, const QVector<double> &frequencies,
                           const QVector<int> &phases);
    void _returnFromPeak(bool dc);
    // The stimulation ended: a running peak is not returned from and frees the device.
    void _dropRunningPeak();
    bool _onlineSinusChange(bool frequency, const QVector<double> &frequencies, const QVector<int> &phases);

    DeviceManager _device;
    TCPServer _tcpServer;
    RemoteStimulationServer _remoteStimulationServer;
    FileWriter _fileWriter;
    PreFilter _preFilter;
    PowerLineCleaner _powerLineCleaner;
    FirFilter _hpFirFilter;
    FirFilter _visFirFilter;
    BandPowerExtraction _bandPowerExtraction;
    ShimmerManager _shimmerManager;
    EDFWriter _edfWriter;
    ProtocolManager _stimProtocol;
    GMCTurbo *_gmcTurbo = nullptr;
    movementDetector _movementDetector;
    QSettings _settings;
    SignalQualityFeatures _signalQuality;
    FileReader _fileReader;
    OfflineProcessing *_offlineProcessing = nullptr;
    GUI *_gui = nullptr;

    QThread _fileReaderThread;
    QThread _tcpServerThread;
    QThread _edfWriterThread;
    QThread _monitorThread;
    QThread _remoteStimulationServerThread;
    QTimer _monitorTimer;
    QTimer _recordingTimer;

    ControllerClock *_clock = nullptr;
    QVector<Connection> _connections;
    bool _tcpServerWired = false;

    ProtocolSessionConfiguration _pSessionConf;
    QVector<QString> _markerDescriptions;
    QVector<int> _markerCodes;
    QVector<int> _onlineChangeValues;
    QFuture<bool> _monitorFuture;
    QString _deviceName;
    ControllerPreferences::DeviceAddress _deviceAddress{}; // least significant byte first
    qint64 _lastScanTime = 0;
    bool _EEGonly = false;
    qint64 _samplesSinceRateCheck = 0;
    bool _stimDataRateCheckRunning = false;
    bool _eegDataRateCheckRunning = false;
    bool _monitorDeviceStatus = false;
    QString _userNotes;
    QString _sdCardFileName;
    bool _recordToSDCard = false;
    bool _isSDCardRecordingPending = false;
    bool _isStoppingEEG = false;
    bool _cloudActivated = false;
    bool _notesCompleted = false;
    QDateTime _recordingStartTime;
    int _numberOfChannels = 8;
    bool _isReceiverPresent = false;

    bool _exportToEDF = false;
    bool _exportToEASY = true;
    bool _exportToZVDF = false;
    bool _exportToSTIM = false;
    bool _vaulActivated = false;

    // Offline file and EDF export control
    QList<EDFJob> _edfJobs;                   // waiting, oldest first
    EDFJob _runningEDFJob;
    bool _edfJobRunning = false;
    int _openedFileSamplingRate = 500;        // from the reader's openingFinished

    float _clockDriftCorrection = 0.0f;
    float _driftClockCorrector = 0.0f;

    // Device selection, monitor, acquisition, status, SD card and signal quality
    int _counterFailConnections = 0;      // failed passes since the device was last present
    int _alreadyConnectedCount = 0;       // passes that found the device connected elsewhere
    bool _pairingRemoved = false;         // a refused opening removed the pairing
    int _deviceStatus = 255;              // last status reported, for whatever address
    bool _hasFirstStimulationBeenStarted = false;
    int _eegSamplesCounter = 0;           // samples since the last data-rate check
    int _qualitySamplesCounter = 0;       // samples since the last quality pass
    qint64 _lastEEGTimestamp = 0;
    bool _isCheckingEEGDataRate = false;
    bool _eegRateCheckScheduled = false;  // a data-rate check is waiting on the clock
    qint64 _lastEEGRateCheckMs = -1;      // monotonic time of the last check; -1: none yet

    // Stimulation control
    QMutex _stimulationChangeMutex;
    // Plateau seconds programmed by the last start; a resume continues from it.
    int _programmedStimulationDuration = 0;
    int _stoppingEEGRetries = 0;
    bool _stimulationEventOpen = false;
    qint64 _lastStimDataMs = 0;
    int _stimDataWatchdogGeneration = 0;
    // The peak under way (OnlineAtdcsPeak or OnlineAtacsPeak; 0: none). It is a change in
    // progress from its request until its return is sent, so no other amplitude change can
    // hold its return back; one peak runs at a time. Each peak has its own number: the
    // return timer of a peak that a stop ended does nothing.
    int _runningPeak = 0;
    quint64 _peakNumber = 0;
    // The amplitudes of the peak's kind in force before it, and its return time.
    QVector<int> _peakPreviousValues;
    int _peakTransitionFrom = 0;
    // The plateau the configuration held before a resume shortened it (-1: not shortened).
    int _configuredStimulationDuration = -1;
    bool _stopUnconfirmed = false;
    // A lost link ended a host session: the same device is stopped if it comes back
    // stimulating.
    bool _stopAtReconnect = false;
    ControllerPreferences::DeviceAddress _stopAtReconnectAddress{};
};
