#pragma once

#include "channeldata.h"
#include "rfcommdevice.h"
#include "shimmerstreamprotocol.h"

#include <QByteArray>
#include <QFile>
#include <QFuture>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <wchar.h>

// The link to one Shimmer skin-resistance (GSR) sensor, the additional channel: pairs
// and opens the sensor over the Bluetooth serial profile, configures it with single-byte
// Shimmer commands, reads its packet stream on a pool thread and emits one one-channel
// sample per packet, stamped on the program's time base. A demo mode replays a text
// file instead. Every operation that writes to the sensor first stops the poll task.
class ShimmerManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int ChunkSize = 150;
    static constexpr int MaxSilentPasses = 20;
    static constexpr const char *MakerPrefix = "ZV-";
    // The sensor PIN setting: four digits from this environment variable, else "1234".
    static constexpr const char *PinVariable = "VEYRA_SHIMMER_PIN";
    static QByteArray sensorPin();

    ShimmerManager();
    ~ShimmerManager() override;

    bool scanBT();
    int countPairedDevices();
    int countNotPairedDevices();
    int getPairedDeviceInfo(int n, wchar_t *name, unsigned char *address);
    int getNotPairedDeviceInfo(int n, wchar_t *name, unsigned char *address);
    bool isPaired(const unsigned char *address);
    int pair(const unsigned char *address);

    bool openDevice(const unsigned char *address);
    bool startStreaming();
    bool stopStreaming();
    bool closeDevice();
    bool isConnected() const { return _connected.load(); }
    const unsigned char *getAddress() const { return _macAddress; }

    void setRecordAdditionalChannel(bool on) { _recordAdditionalChannel = on; }
    bool getRecordAdditionalChannel() const { return _recordAdditionalChannel; }
    void setAdditionalChannelEnabled(bool on) { _additionalChannelEnabled = on; }
    bool isAdditionalChannelEnabled() const { return _additionalChannelEnabled; }

    void setDemoMode(bool on, const char *fileName);
    bool openDemoFile();
    bool closeDemo();
    bool startDemo();
    bool stopDemo();
    // Milliseconds elapsed since the demo task started, and the wall clock in epoch ms;
    // replaceable by tests.
    void setDemoClocks(std::function<qint64()> elapsedMs, std::function<qint64()> wallMs);

    static int counterDifference8(quint8 a, quint8 b);

    int getDeviceStatus() const { return _deviceStatus.load(); }
    // Read time-out of the connection in microseconds (tests shorten it).
    void setTimeout(int timeoutUs) { _device.setTimeout(timeoutUs); }

signals:
    void newECGData(ChannelData data);
    void newDeviceStatus(int deviceStatus);

private:
    friend class ShimmerManagerTestAccess;

    bool _sendCommand(const QByteArray &bytes);
    int _receive(int maxBytes);
    int _poll();
    void _startPolling();
    void _stopPolling();
    int _demo();

    RFCOMMDevice _device;
    ShimmerStreamProtocol _protocol;
    unsigned char _rxBuffer[ChunkSize] = {};
    QFuture<int> _pollFuture;
    std::atomic<bool> _pollRunning {false};
    std::atomic<int> _deviceStatus {255};
    unsigned char _macAddress[6] = {};
    bool _firstPacketPending = false;
    quint16 _lastTickStamp = 0;
    qint64 _tickTotal = 0;
    qint64 _startTime = 0;
    qint64 _firstPacketTime = 0;
    ChannelData _sample;
    std::atomic<bool> _connected {false};
    bool _recordAdditionalChannel = false;
    bool _additionalChannelEnabled = false;
    bool _demoMode = false;
    QFuture<int> _demoFuture;
    std::atomic<bool> _demoRunning {false};
    QFile _demoFile;
    std::mutex _pollExit; // held by a running task, taken after its stop
    std::mutex _demoExit;
    std::function<qint64()> _demoElapsed;
    std::function<qint64()> _demoWall;
};
