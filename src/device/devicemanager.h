#pragma once

#include "channeldata.h"
#include "clockoffsetestimator.h"
#include "registercell.h"
#include "rfcommdevice.h"
#include "sampleratecorrector.h"
#include "samplerateestimator.h"
#include "stimulationfilereader.h"
#include "tessarinprotocol.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <mutex>
#include <wchar.h>

// The program's link to one amplifier (Kelora line) or stimulator (Tessarin line) at
// a time: finds and pairs devices through the Bluetooth bridge, opens one over RFCOMM,
// probes it, and keeps a poll task on the global thread pool that reads and decodes
// its frames. Every command stops the poll task, writes its frame, reads on the
// calling thread until the device acknowledges and restarts the poll task, so one
// thread at a time reads the connection. Commands return true when acknowledged.
class DeviceManager : public QObject
{
    Q_OBJECT

public:
    // Device type code of the whole system, derived from the Bluetooth name.
    enum DeviceType {
        Tessarin = 1,    // "Tessarin", "ZV-TESSARIN": stimulator, 8 EEG and 8 stimulation channels
        TessarinTCS = 2, // "TessarinTCS", "ZV-TESSARIN-TCS": stimulator, TCS model
        Kelora8 = 3,     // "Kelora8", "ZV-KELORA8": amplifier, 8 EEG channels
        Kelora20 = 4,    // "Kelora20", "ZV-KELORA20": amplifier, 20 EEG channels
        Kelora32 = 5     // "Kelora32", "ZV-KELORA32": amplifier, 32 EEG channels
    };
    struct DeviceTypeInfo
    {
        int code;
        const char *preferenceText;
        const char *namePrefix;
        int eegChannels;
        int stimulationChannels;
        bool stimulationDevice;
    };
    // The five device types in code order.
    static const DeviceTypeInfo DeviceTypes[5];
    // The table entry of a code, or null.
    static const DeviceTypeInfo *deviceTypeInfo(int code);
    // Code of a Bluetooth name by its prefix ("ZV-KELORA8", "ZV-KELORA20", "ZV-KELORA32",
    // "ZV-TESSARIN-TCS", "ZV-TESSARIN" in that order, case-sensitive); 0 for none.
    static int deviceTypeFromName(const QString &name);
    static constexpr const char *MakerPrefix = "ZV-";

    // The device status carried by newDeviceStatus: the four status bits, or 255.
    enum DeviceStatus {
        SDCardRecording = 1,
        ImpedanceMeasurement = 2,
        EEGStreaming = 4,
        Stimulating = 8,
        NoDevice = 255
    };

    enum RegisterBank { StimulationBank = 0, EEGBank = 1, AccelerometerBank = 2, RealTimeBank = 3 };

    static constexpr int ChunkSize = 250;
    static constexpr int ProbeReads = 300;
    static constexpr int AckReads = 500;
    static constexpr int MaxEmptyPasses = 250;
    static constexpr int RegisterReadReceives = 30;
    static constexpr int ReportThreshold = 14999;
    static constexpr int MinStampStep = 1;
    static constexpr int MaxStampStep = 50000;
    // Consecutive stamp-rejected frames stepping normally among themselves after which
    // their stamps become the new reference (a device that restarted its stamps).
    static constexpr int StampRestartFrames = 3;
    // A link that delivers no byte at all for this long while a stop or the close
    // sequence waits for an acknowledge is taken as gone (a device that still sends
    // keeps the full count of reads).
    static constexpr int SilentLinkMs = 2000;

    DeviceManager();
    ~DeviceManager() override;

    // ---- Opening and closing ----
    bool openDevice(const unsigned char *address, bool forcePair);
    bool openZVDevice(const unsigned char *address, bool forcePair);
    bool closeDevice(bool pollOnly);
    bool closeConnection();
    bool doFirmwareVersionBatteryRequest();
    bool doFirmwareVersionRequest();

    // ---- Accessors ----
    const unsigned char *getMACAddress() const { return _macAddress; }
    int getDeviceStatus() const { return _deviceStatus.load(); }
    int getRFCOMMState() const { return _device.state(); }
    bool lookForTessarinFailed() const { return _lookForTessarinFailed; }
    int getFirmwareVersion() const { return _firmwareVersion.load(); }
    int is1000SPS() const { return _is1000SPS.load(); }
    void setIsaStimulationDevice(bool on) { _stimulationDevice.store(on); }
    bool _isaStimulationDevice() const;
    void setNumberOfChannels(int n) { _numberOfChannels = n; }
    int getNumberOfChannels() const { return _numberOfChannels; }
    bool isDeviceStimulating() const;
    void setDeviceStimulating(bool on);
    bool isFullStimulation() const { return _fullStimulation; }
    void setFullStimulation(bool on) { _fullStimulation = on; }
    bool isOnlineStimulationChangeEnabled() const { return _onlineChangeEnabled; }
    bool isStreamingEEG() const { return _streamingEEG; }
    void setStreamingEEG(bool on) { _streamingEEG = on; }
    bool isStreamingAccelerometer() const { return _streamingAccelerometer; }
    float getEffectiveSampleRate(int *count);
    float getClockDrift(int *seconds);
    double getMeasuredSampleRate() const { return _rateCorrector.getMeasuredRate(); }
    int getSamplesPerBeacon() const { return _samplesPerBeacon.load(); }
    int getMultisampleMode() const { return _protocol.multisampleMode(); }
    int getCompression() const { return _protocol.compression(); }
    void setRealTimeStimulationMode(int mode) { _realTimeStimulationMode = mode; }
    void setStimulationFile(const QString &fileName);
    bool isOpen() const { return _isOpen.load(); }
    // The device may be delivering current: the host marked it stimulating, its last
    // status says so, a start went out without acknowledge, or a stimulation file streams.
    bool mayBeStimulating() const;

    // The address text of newDeviceStatus: the six bytes from the last stored to the
    // first, lower-case hexadecimal without leading zeros, joined by ":".
    static QString addressText(const unsigned char *address);

    // ---- Registers and acquisition settings ----
    bool readRegister(int bank, int address, unsigned char *buffer, int count);
    bool writeRegisters(int bank, int address, const unsigned char *bytes, int count);
    bool writeRegister(int bank, int address, unsigned char value);
    int checkRegWritten(const unsigned char *expected, int bank, int address, int count, int maxAttempts);
    void _initEEGRegisters(bool all);
    bool startAccelerometer();
    bool stopAccelerometer();
    bool setSamplesPerBeacon(int n);
    bool setMultisampleMode(int mode);
    bool setCompression(int mode);
    bool startEEG();
    bool stopEEG(bool stopAccelerometerToo);

    // ---- Stimulation control ----
    bool startStimulation();
    bool stopStimulation();
    bool startImpedance();
    bool stopImpedance();

    // ---- Text and value frames (no acknowledge awaited; the poll task stays stopped) ----
    bool sendTextFrame(const QString &text);
    bool sendValueBlocksFrame(const int values1[8], const int values2[8], const int values3[8]);

    // ---- Firmware upload ----
    bool loadFirmware(const QString &fileName);

    // ---- Demo replay ----
    // Demo mode replays a recorded text file instead of a device. Off stops the replay;
    // the name (Latin-1, null for none) closes an open file of another name.
    void setDemoMode(bool on, const char *fileName);
    bool isDemoMode() const { return _demoMode; }
    bool openDemoFile();
    bool startDemo();
    bool stopDemo();
    bool closeDemo();
    // Clocks of the replay, replaceable by tests: milliseconds elapsed since the task
    // started (the clock is restarted by each start) and the wall clock in epoch ms.
    using ElapsedClock = std::function<qint64()>;
    using WallClock = std::function<qint64()>;
    void setDemoClocks(ElapsedClock elapsedMs, WallClock wallMs);

    // ---- Bluetooth look-ups ----
    bool scanBT();
    int pairBluetoothDevice(const unsigned char *address);
    bool _isDevicePaired(const unsigned char *address);
    bool _isDeviceNotPaired(const unsigned char *address);
    bool _isDeviceRemembered(const unsigned char *address);
    bool isDeviceConnected(const unsigned char *address);
    bool removePairedDevice(const unsigned char *address);
    int getNumPairedZVDevices();
    int getNumNotPairedZVDevices();
    int getNumRememberedZVDevices();
    int getNumDevices(bool authenticated, bool remembered, bool unknown, bool connected);
    int getPairedDeviceInfo(int index, wchar_t *name, unsigned char *address);
    int getNotPairedDeviceInfo(int index, wchar_t *name, unsigned char *address);
    int getDeviceInfo(int index, wchar_t *name, unsigned char *address, bool authenticated, bool remembered,
                      bool unknown, bool connected, bool makerOnly);
    bool _isZVDevicePaired(const unsigned char *address);
    bool _isZVDeviceNotPaired(const unsigned char *address);
    bool _isZVDeviceRemembered(const unsigned char *address);
    bool _isZVDeviceRememberedQuiet(const unsigned char *address);
    bool _isDeviceConnected(const unsigned char *address);
    bool removePairedZVDevice(const unsigned char *address);

    // ---- Link statistics, read and reset by the controller ----
    QVector<int> data;
    QVector<int> data3;
    QVector<qint64> data3Msecs;
    QVector<qint64> dataProcessData;
    QVector<int> data2;
    int maxPacketsInPacket = 0;
    int minPacketsInPacket = 10000;
    int totalPacketsInPacket = 0;
    int countPacketsInPacket = 0;
    int countPacketLost = 0;
    // Bytes received from the connection; every read adds its count.
    std::atomic<int> bytesReceived {0};

    // Read time-out of the connection in microseconds (tests shorten it).
    void setTimeout(int timeoutUs) { _device.setTimeout(timeoutUs); }

public slots:
    void enableOnlineStimulationChange();
    void disableOnlineStimulationChange();

signals:
    void reportBatteryLevel(int level);
    void reportFirmwareVersion(int firmwareVersion, int is1000SPS);
    void newAccelerometerData(ChannelData data);
    void newStimulationData(ChannelData data);
    void newEEGData(ChannelData data);
    void newImpedanceData(ChannelData data, qulonglong timeStamp);
    void newDeviceStatus(int deviceStatus, QString macAddress);
    void startBlinking();
    void stopBlinking();
    void newPacketLossOverflowData(float percentageLoss, float percentageOverflow);
    void fwUploadProgress(int progress);

private:
    friend class DeviceManagerTestAccess;

    bool _lookForTessarin();
    void _stopPolling();
    void _startPolling();
    bool _sendRequest(const QByteArray &frame);
    int _poll();
    bool _doBatteryRequest();
    bool _doNullRequest();
    int _receive(int maxBytes);
    bool _handleFrame();
    void _handleEEG(TessarinData *d, bool samplesDropped, int step);
    int _stampStep(unsigned previous, unsigned current) const;
    static int _batteryLevel(int batteryWord);
    bool _streamStimulationFile();
    void _readStimulationBlock(QByteArray &frame, int &n, bool &endOfFile);
    bool _enterBootloader(int pageCount);
    int _demo();
    bool _refuseEmpty(const QByteArray &frame, const char *what);
    QString _addressText() const { return addressText(_macAddress); }
    RegisterCell *_bankCells(int bank, int *size);
    bool _openWith(const unsigned char *address, bool forcePair, bool makerOnly);
    // The stop of a device that may be stimulating, for the close and the destructor.
    void _stopBeforeClosing(const char *why);

    // While set (ms), _sendRequest gives up on a link that delivers no byte for that long
    // and marks it silent. Set for the duration of a scope by SilenceLimit.
    class SilenceLimit
    {
    public:
        explicit SilenceLimit(DeviceManager &m) : _m(m), _previous(m._silenceLimitMs.exchange(SilentLinkMs)) {}
        ~SilenceLimit() { _m._silenceLimitMs.store(_previous); }

    private:
        DeviceManager &_m;
        int _previous;
    };

    // Packet statistics since the last report.
    std::atomic<int> _lostSamples {0};
    std::atomic<int> _overflowSamples {0};
    std::atomic<int> _expectedSamples {0};

    RFCOMMDevice _device;
    TessarinProtocol _protocol;
    unsigned char _rxBuffer[ChunkSize] = {};
    int _rxCount = 0; // bytes of the last chunk read into _rxBuffer
    int _rxPos = 0;   // the next of them to parse
    int _lastReceiveBytes = 0; // bytes the last _receive read (touched by the reading thread)
    // Reads on the manager's own thread that are parsing now. Their frames reach direct
    // receivers, which may send requests of their own: the poll task must not start
    // again until the outermost read is done, or two threads would read the link.
    int _ownerReadDepth = 0;
    std::atomic<int> _silenceLimitMs {0};
    std::atomic<bool> _linkSilent {false};
    std::atomic<bool> _startUnconfirmed {false};
    std::atomic<bool> _validFrameSeen {false};
    std::atomic<bool> _ackReceived {false};
    RegisterCell _eegRegisters[128];
    RegisterCell _stimRegisters[256];
    RegisterCell _accelRegisters[256];
    QFuture<int> _pollFuture;
    std::atomic<bool> _pollRunning {false};
    std::atomic<int> _deviceStatus {NoDevice};
    int _realTimeStimulationMode = 0;
    std::atomic<bool> _onlineStreaming {false};
    bool _onlineChangeEnabled = false;
    int _numberOfChannels = 0;
    std::atomic<int> _streamState {0};
    std::atomic<int> _batteryCounter {10000};
    std::atomic<unsigned> _streamCounter {0};
    std::atomic<unsigned> _requestCounter {0};
    SampleRateCorrector _rateCorrector;
    StimulationFileReader _stimulationFile;
    unsigned char _macAddress[6] = {};
    bool _firstEEGPending = true;
    // Cleared by a start of stimulation only: the next stimulation sample anchors the
    // stamps, and every later one, through stops of the stimulation or of the EEG, follows.
    bool _stimDataSeen = false;
    qint64 _eegStartTime = 0;
    qint64 _stimStartTime = 0;
    qint64 _eegTime = 0;
    qint64 _stimTime = 0;
    quint32 _currentEEGStamp = 0;
    ChannelData _lastSample;
    ChannelData _stimSample;
    ChannelData _accelSample;
    std::atomic<bool> _isOpen {false};
    bool _isStimulating = false;
    bool _fullStimulation = false;
    bool _streamingEEG = false;
    bool _streamingAccelerometer = false;
    bool _demoMode = false;
    QFile _demoFile;
    QFuture<int> _demoFuture;
    std::atomic<bool> _demoRunning {false};
    std::atomic<int> _firmwareVersion {0};
    std::atomic<int> _is1000SPS {0};
    std::atomic<bool> _stimulationDevice {false};
    std::atomic<int> _samplesPerBeacon {1};
    bool _lookForTessarinFailed = false;
    SampleRateEstimator _rateEstimator;
    ClockOffsetEstimator _clockOffset;
    double _requestSendTime = 0;
    double _replyTime = 0;
    quint32 _replyStamp1 = 0;
    quint32 _replyStamp2 = 0;
    std::atomic<bool> _clockSyncEnabled {false};

    // Stamp-restart detection: the last rejected stamp and the run of rejected frames
    // that stepped normally from one to the next.
    quint32 _rejectedStamp = 0;
    int _rejectedRun = 0;

    // Held by each task while it runs and taken by the stopping thread after the wait,
    // so everything a task wrote is visibly ordered before what follows its stop.
    std::mutex _pollExit;
    std::mutex _demoExit;

    // Demo replay state.
    ElapsedClock _demoElapsed;
    WallClock _demoWall;
};
