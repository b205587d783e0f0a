#pragma once

#include "channeldata.h"
#include "lslmarkersreceiver.h"
#include "markerstreamslot.h"
#include "trigger.h"

#include <lsl_c.h>
#include <lsl_cpp.h>

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class QThread;
class LSLResolverWorker;

// Publishes the program's EEG, accelerometer, signal-quality and marker streams on the
// Lab Streaming Layer, and receives other programs' marker streams as triggers.
// Lives on the creating thread, which must run an event loop; the marker resolver and
// every configured marker-stream slot's receiver run on threads of their own.
class LSLManager : public QObject
{
    Q_OBJECT
public:
    explicit LSLManager(QObject *parent = nullptr);
    ~LSLManager() override;

    // The most channels a stream can carry: the values of one ChannelData.
    static constexpr quint32 MaxChannels = 32;

    // Test hook: the resolver wait time of managers constructed from now on (5 s normally).
    static void setResolverWaitTimeForTesting(double seconds);

signals:
    void newTrigger(Trigger trigger);
    void lslReceiving(QString, uint);
    void startReceiving(uint streamId, lsl::stream_info info);
    void stopReceiving(uint streamId);
    void pauseReceiving(uint streamId, bool pause);
    void registerMarkerStream(QString stream);
    void unregisterMarkerStream(QString stream);
    void setResolverEnabled(bool enabled);

public slots:
    void lslStreamState(QString name, uint state);
    void setOutletName(QString name);
    void initResolver();
    void onNewEEGData(ChannelData data);
    void onNewAccelerometerData(ChannelData data);
    void onNewQualityData(QVector<double> quality, qulonglong receivedTimestamp);
    void onNewOutMarker(Trigger trigger);
    void configureEEGStream(uint numEEGChannels, uint sampleRate, QString sourceID, QStringList EEGChannels);
    void configureAccelerometerStream(uint numAccChannels, uint sampleRate, QString sourceID, QStringList AccChannels);
    void configureQualityStream(uint numChannels, uint sampleRate, QString sourceID, QStringList channels);
    void configureOutMarkersStream(QString sourceID);
    void setEEGChannels(QStringList EEGChannels);
    void configureMarkerStream(uint index, QString name, QString tag);
    void configureMarkerStream(uint index, QString name);
    void checkStreamReceiver(lsl::stream_info info, bool active);
    void receiverFinished(QString stream);
    void setForceSendingTriggers(bool);

private:
    friend class LSLManagerTestAccess;

    void _createEEGStream(uint count, uint sampleRate, QString sourceID, QStringList &channels);
    void _createAccelerometerStream(uint count, uint sampleRate, QString sourceID, QStringList &channels);
    void _createQualityStream(uint count, uint sampleRate, QString sourceID, QStringList &channels);
    void _createOutMarkersStream(QString sourceID);
    void _destroyEEGStream();
    void _destroyAccelerometerStream();
    void _destroyQualityStream();
    void _destroyOutMarkersStream();
    void _stopMarkersReception(int index);
    void _createResolver();
    void _releaseThread(QThread *thread, QObject *worker, unsigned long timeoutMs);

    lsl_streaminfo _eegStreamInfo = nullptr;
    lsl_streaminfo _accStreamInfo = nullptr;
    lsl_streaminfo _qualityStreamInfo = nullptr;
    lsl_streaminfo _outMarkersStreamInfo = nullptr;
    lsl_outlet _eegOutlet = nullptr;
    lsl_outlet _accOutlet = nullptr;
    lsl_outlet _qualityOutlet = nullptr;
    lsl_outlet _outMarkersOutlet = nullptr;
    quint32 _numEEGChannels = 0;
    quint32 _numAccChannels = 0;
    quint32 _eegSampleRate = 0;
    QString _eegSourceID;
    QStringList _EEGChannels;
    QString _outMarkersStreamName;
    QMutex _eegMutex;
    QMutex _accMutex;
    QMutex _qualityMutex;
    QMutex _outMarkersMutex;
    QThread *_resolverThread = nullptr;
    LSLResolverWorker *_resolverWorker = nullptr;
    QVector<MarkerStreamSlot> _markerStreams;
    bool _forceSendingTriggers = false;
    // Receiver threads of reconfigured slots, asked to finish and released at destruction.
    QVector<QPair<QThread *, LSLMarkersReceiver *>> _retiredReceivers;
};
