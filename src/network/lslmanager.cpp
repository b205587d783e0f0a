/*
 * Publishes up to four Lab Streaming Layer outlets (EEG, accelerometer, quality and outgoing
 * markers) whose handles are created and destroyed under one mutex per stream, and pushes samples
 * only while a consumer is connected, markers also when forced. Incoming marker streams live in
 * index-addressed slots: configuring a slot registers its name with a resolver worker on its own
 * thread and starts a receiver thread. The resolver's streamStateChanged drives
 * checkStreamReceiver, which emits startReceiving or stopReceiving, and receivers report their
 * state back through lslStreamState. initResolver starts the resolver after construction, and the
 * destructor releases every thread with a bounded wait.
 */
#include "lslmanager.h"

#include "lslresolverworker.h"
#include "timebase.h"

#include <QDebug>
#include <QMutexLocker>
#include <QThread>

#include <vector>

namespace {
// Seconds per resolver pass; read when a manager builds its resolver and again when its destructor
// computes the resolver wait.
double s_resolverWaitTime = 5.0;
}

// The resolver receives the value when it is built, so existing resolvers keep their old wait, but
// any manager's destructor timeout uses the new value.
void LSLManager::setResolverWaitTimeForTesting(double seconds) { s_resolverWaitTime = seconds; }

// The resolver is built and wired here, but its thread is not started; initResolver does that.
LSLManager::LSLManager(QObject *parent) : QObject(parent)
{
    _createResolver();
    qDebug() << "LSLManager created in thread" << QThread::currentThreadId();
}

LSLManager::~LSLManager()
{
    qDebug() << "LSLManager::~LSLManager destructor";
    _destroyEEGStream();
    _destroyAccelerometerStream();
    _destroyQualityStream();
    _destroyOutMarkersStream();

    // Resolving is disabled and every slot index is told to stop before any thread is asked to
    // quit, so these queued signals are posted first.
    emit setResolverEnabled(false);
    for (int index = 0; index < _markerStreams.size(); index++)
        emit stopReceiving(static_cast<uint>(index));

    // Every thread is asked to finish and waited for, long enough for one resolver pass
    // (half the wait time per wanted stream) or one pull; a thread still running then is
    // logged and left alive, since deleting a running thread would end the program.
    int wanted = 0;
    for (const MarkerStreamSlot &slot : qAsConst(_markerStreams))
        wanted += slot.streamName.isEmpty() ? 0 : 1;
    if (_resolverWorker)
        _resolverWorker->stopResolveTimer();
    // With a 5 s wait and two named slots: 500 × 5 × (2 + 1) + 1500 = 9000 ms.
    _releaseThread(_resolverThread, _resolverWorker,
                   static_cast<unsigned long>(500 * s_resolverWaitTime * (wanted + 1) + 1500));
    _resolverThread = nullptr;
    _resolverWorker = nullptr;
    for (MarkerStreamSlot &slot : _markerStreams) {
        // Receivers get 3 s plus their time-correction timeout, which is multiplied by 1000 into
        // milliseconds.
        _releaseThread(slot.receiverThread, slot.receiver, 3000 + 1000 * LSLMarkersReceiver::TimeCorrectionTimeout);
        slot.receiverThread = nullptr;
        slot.receiver = nullptr;
    }
    // Receivers retired by reconfigured slots are released the same way, after the live ones.
    for (const auto &retired : qAsConst(_retiredReceivers))
        _releaseThread(retired.first, retired.second, 3000 + 1000 * LSLMarkersReceiver::TimeCorrectionTimeout);
    _retiredReceivers.clear();
    qDebug() << "LSLManager::~LSLManager destructor finished";
}

// Takes ownership of both objects: frees both when the thread never started, frees only the thread
// after a timely finish, and frees neither when the wait times out.
void LSLManager::_releaseThread(QThread *thread, QObject *worker, unsigned long timeoutMs)
{
    if (!thread)
        return;
    if (!thread->isRunning() && !thread->isFinished()) {
        // never started: the worker was never handed to a running thread
        delete worker;
        delete thread;
        return;
    }
    // quit() only ends the thread's event loop; a worker inside a blocking call sees it when that
    // call returns, which is why the wait is bounded.
    thread->quit();
    if (!thread->wait(timeoutMs)) {
        qDebug() << "LSLManager: a thread did not finish in time and is left running";
        return;
    }
    // The thread's finished() has deleted its worker.
    delete thread;
}

// ---------------------------------------------------------------- outlets

void LSLManager::setOutletName(QString name) { _outMarkersStreamName = name; }

void LSLManager::setForceSendingTriggers(bool b)
{
    qDebug() << "LSLManager::setForceSendingTriggers" << (b ? "true" : "false");
    _forceSendingTriggers = b;
}

namespace {

// Per-stream constants: LSL content type, sample format, optional channel unit, and the type
// written into each channel element.
struct StreamKind
{
    const char *type;
    lsl_channel_format_t format;
    const char *unit; // null: no unit element
    const char *channelType;
};

// Writes the stream description: a manufacturer entry, then one channel element per channel with
// name, optional unit and type. The channel list is padded in place, so callers pass copies.
void describe(lsl_streaminfo info, const StreamKind &kind, quint32 count, QStringList &channels, bool withChannels)
{
    if (withChannels) {
        // Padding starts after the given names, e.g. two names and a count of 4 add ch3 and ch4;
        // names past the count are left unused.
        for (int k = channels.size(); k < static_cast<int>(count); k++)
            channels.append(QStringLiteral("ch%1").arg(k + 1));
    }
    lsl_xml_ptr root = lsl_get_desc(info);
    lsl_append_child_value(root, "manufacturer", "Zelvora");
    if (!withChannels)
        return;
    for (quint32 k = 0; k < count; k++) {
        lsl_xml_ptr channel = lsl_append_child(root, "channel");
        lsl_append_child_value(channel, "name", channels.at(static_cast<int>(k)).toLatin1().constData());
        if (kind.unit)
            lsl_append_child_value(channel, "unit", kind.unit);
        lsl_append_child_value(channel, "type", kind.channelType);
    }
}

// Describes and opens one outlet; on success writes both handles out, on failure logs
// lsl_last_error, leaves *info and *outlet as they were and returns false.
bool createStream(const QString &name, const StreamKind &kind, quint32 count, double rate, const QString &sourceID,
                  QStringList *channels, lsl_streaminfo *info, lsl_outlet *outlet)
{
    lsl_streaminfo created = lsl_create_streaminfo(name.toLocal8Bit().constData(), kind.type,
                                                   static_cast<int32_t>(count), rate, kind.format,
                                                   sourceID.toLatin1().constData());
    if (!created) {
        qDebug() << "LSLManager: the stream" << kind.type << "could not be described:" << lsl_last_error();
        return false;
    }
    // A null channels pointer is described without channel elements; none only gives the reference
    // parameter a target.
    QStringList none;
    describe(created, kind, count, channels ? *channels : none, channels != nullptr);
    // Chunk size 0 leaves chunking to the library; 360 bounds the outlet's buffer, which LSL
    // counts in seconds for regular-rate streams.
    lsl_outlet out = lsl_create_outlet(created, 0, 360);
    if (!out) {
        qDebug() << "LSLManager: the outlet" << kind.type << "could not be created:" << lsl_last_error();
        // No outlet took the description, so it is freed here.
        lsl_destroy_streaminfo(created);
        return false;
    }
    *info = created;
    *outlet = out;
    return true;
}

// Keyed on the outlet: with no outlet nothing is freed; otherwise both handles end up null, which
// the create and push paths read as no stream.
void destroyStream(const char *text, lsl_streaminfo *info, lsl_outlet *outlet)
{
    qDebug() << text;
    if (*outlet) {
        lsl_destroy_streaminfo(*info);
        lsl_destroy_outlet(*outlet);
        *info = nullptr;
        *outlet = nullptr;
    }
}

const StreamKind kEEG{"EEG", cft_float32, "microvolts", "EEG"};
const StreamKind kAcc{"Accelerometer", cft_float32, "mm/s2", "Acceleromter"};
const StreamKind kQuality{"Quality", cft_float32, nullptr, "Quality"};
// Marker outlets carry one int32 code per sample at irregular rate and get no channel elements.
const StreamKind kMarkers{"Markers", cft_int32, nullptr, nullptr};
const char *kAccRefusal = "LSLManager::_createAccelerometerStream _outMarkersStreamName cannot be empty";

} // namespace

// All four outlets share the name from setOutletName and are told apart by content type; without a
// name nothing is created. An existing outlet is destroyed first so its handles are replaced.
// Callers hold the stream's mutex.
void LSLManager::_createEEGStream(uint count, uint sampleRate, QString sourceID, QStringList &channels)
{
    if (_outMarkersStreamName.isEmpty()) {
        qDebug() << "LSLManager::_createEEGStream _outMarkersStreamName cannot be empty";
        return;
    }
    if (_eegOutlet)
        _destroyEEGStream();
    createStream(_outMarkersStreamName, kEEG, count, sampleRate, sourceID, &channels, &_eegStreamInfo, &_eegOutlet);
}

void LSLManager::_createAccelerometerStream(uint count, uint sampleRate, QString sourceID, QStringList &channels)
{
    if (_outMarkersStreamName.isEmpty()) {
        qDebug() << kAccRefusal;
        return;
    }
    if (_accOutlet)
        _destroyAccelerometerStream();
    createStream(_outMarkersStreamName, kAcc, count, sampleRate, sourceID, &channels, &_accStreamInfo, &_accOutlet);
}

void LSLManager::_createQualityStream(uint count, uint sampleRate, QString sourceID, QStringList &channels)
{
    if (_outMarkersStreamName.isEmpty()) {
        qDebug() << kAccRefusal;
        return;
    }
    if (_qualityOutlet)
        _destroyQualityStream();
    createStream(_outMarkersStreamName, kQuality, count, sampleRate, sourceID, &channels, &_qualityStreamInfo,
                 &_qualityOutlet);
}

void LSLManager::_createOutMarkersStream(QString sourceID)
{
    if (_outMarkersStreamName.isEmpty()) {
        qDebug() << kAccRefusal;
        return;
    }
    if (_outMarkersOutlet)
        _destroyOutMarkersStream();
    createStream(_outMarkersStreamName, kMarkers, 1, LSL_IRREGULAR_RATE, sourceID, nullptr, &_outMarkersStreamInfo,
                 &_outMarkersOutlet);
}

void LSLManager::_destroyEEGStream() { destroyStream("LSLManager::_destroyEEGStream", &_eegStreamInfo, &_eegOutlet); }
void LSLManager::_destroyAccelerometerStream()
{
    destroyStream("LSLManager::_destroyAccelerometerStream", &_accStreamInfo, &_accOutlet);
}
void LSLManager::_destroyQualityStream()
{
    destroyStream("LSLManager::_destroyQualityStream", &_qualityStreamInfo, &_qualityOutlet);
}
void LSLManager::_destroyOutMarkersStream()
{
    destroyStream("LSLManager::_destroyOutMarkersStream", &_outMarkersStreamInfo, &_outMarkersOutlet);
}

// Stores the configuration so setEEGChannels can rebuild the outlet later. A count of zero, or one
// above MaxChannels, leaves _numEEGChannels at 0, which also makes configureQualityStream close
// the quality outlet.
void LSLManager::configureEEGStream(uint numEEGChannels, uint sampleRate, QString sourceID, QStringList EEGChannels)
{
    QMutexLocker lock(&_eegMutex);
    if (numEEGChannels > MaxChannels) {
        // A sample carries 32 values: more channels would be read from past its end.
        qDebug() << "LSLManager::configureEEGStream refused:" << numEEGChannels << "channels, at most" << MaxChannels;
        _numEEGChannels = 0;
        _destroyEEGStream();
        return;
    }
    _numEEGChannels = numEEGChannels;
    _eegSampleRate = sampleRate;
    _eegSourceID = sourceID;
    _EEGChannels = EEGChannels;
    if (_numEEGChannels == 0) {
        _destroyEEGStream();
        return;
    }
    // A copy keeps describe's padding out of the stored names that setEEGChannels reuses.
    QStringList copy = _EEGChannels;
    _createEEGStream(_numEEGChannels, _eegSampleRate, _eegSourceID, copy);
}

// Rebuilds the outlet with the new names only while a channel count is configured; otherwise the
// names are only stored.
void LSLManager::setEEGChannels(QStringList EEGChannels)
{
    QMutexLocker lock(&_eegMutex);
    _EEGChannels = EEGChannels;
    if (_numEEGChannels != 0) {
        QStringList copy = _EEGChannels;
        _createEEGStream(_numEEGChannels, _eegSampleRate, _eegSourceID, copy);
    }
}

// Unlike EEG, only the count is stored; rate, source and names go straight into the outlet.
void LSLManager::configureAccelerometerStream(uint numAccChannels, uint sampleRate, QString sourceID,
                                              QStringList AccChannels)
{
    QMutexLocker lock(&_accMutex);
    if (numAccChannels > MaxChannels) {
        qDebug() << "LSLManager::configureAccelerometerStream refused:" << numAccChannels << "channels, at most"
                 << MaxChannels;
        _numAccChannels = 0;
        _destroyAccelerometerStream();
        return;
    }
    _numAccChannels = numAccChannels;
    if (_numAccChannels == 0) {
        _destroyAccelerometerStream();
        return;
    }
    QStringList copy = AccChannels;
    _createAccelerometerStream(_numAccChannels, sampleRate, sourceID, copy);
}

void LSLManager::configureQualityStream(uint numChannels, uint sampleRate, QString sourceID, QStringList channels)
{
    // configureEEGStream must have run first: with 8 EEG channels configured, the quality outlet
    // has 8 channels whatever numChannels says.
    Q_UNUSED(numChannels)
    QMutexLocker lock(&_qualityMutex);
    // The quality stream follows the EEG stream's channel count.
    if (_numEEGChannels == 0) {
        _destroyQualityStream();
        return;
    }
    QStringList copy = channels;
    _createQualityStream(_numEEGChannels, sampleRate, sourceID, copy);
}

void LSLManager::configureOutMarkersStream(QString sourceID)
{
    QMutexLocker lock(&_outMarkersMutex);
    // An empty source ID closes the marker outlet instead of opening one.
    if (sourceID.isEmpty()) {
        _destroyOutMarkersStream();
        return;
    }
    _createOutMarkersStream(sourceID);
}

// Samples are dropped while no consumer is connected. Each value is divided by 1000 before the
// float conversion, e.g. 12345 is pushed as 12.345; the timestamp goes through
// timeStampToLocalClock.
void LSLManager::onNewEEGData(ChannelData data)
{
    QMutexLocker lock(&_eegMutex);
    if (!_eegOutlet || lsl_have_consumers(_eegOutlet) < 1)
        return;
    float buffer[MaxChannels];
    // Only the first _numEEGChannels entries are filled; configureEEGStream keeps that count at
    // most MaxChannels, and the outlet reads exactly its own channel count.
    for (quint32 k = 0; k < _numEEGChannels && k < MaxChannels; k++)
        buffer[k] = static_cast<float>(static_cast<double>(data.data[k]) / 1000.0);
    lsl_push_sample_ft(_eegOutlet, buffer, timeStampToLocalClock(data.timeStamp));
}

void LSLManager::onNewAccelerometerData(ChannelData data)
{
    QMutexLocker lock(&_accMutex);
    if (!_accOutlet || lsl_have_consumers(_accOutlet) < 1)
        return;
    float buffer[MaxChannels];
    // Accelerometer values are pushed unscaled.
    for (quint32 k = 0; k < _numAccChannels && k < MaxChannels; k++)
        buffer[k] = static_cast<float>(data.data[k]);
    lsl_push_sample_ft(_accOutlet, buffer, timeStampToLocalClock(data.timeStamp));
}

void LSLManager::onNewQualityData(QVector<double> quality, qulonglong receivedTimestamp)
{
    QMutexLocker lock(&_qualityMutex);
    if (!_qualityOutlet || lsl_have_consumers(_qualityOutlet) < 1)
        return;
    if (static_cast<quint32>(quality.size()) != lsl_get_channel_count(_qualityStreamInfo) + 0u) {
        // The library reads one value per channel: a vector of another length is dropped.
        qDebug() << "LSLManager::onNewQualityData: dropped a quality sample of" << quality.size()
                 << "values for" << lsl_get_channel_count(_qualityStreamInfo) << "channels";
        return;
    }
    float buffer[MaxChannels];
    for (int k = 0; k < quality.size() && k < static_cast<int>(MaxChannels); k++)
        buffer[k] = static_cast<float>(quality[k]);
    // The receipt timestamp goes through the same clock conversion as the sample timestamps.
    lsl_push_sample_ft(_qualityOutlet, buffer, timeStampToLocalClock(static_cast<qint64>(receivedTimestamp)));
}

void LSLManager::onNewOutMarker(Trigger trigger)
{
    QMutexLocker lock(&_outMarkersMutex);
    if (!_outMarkersOutlet)
        return;
    // Unlike the data streams, a marker is also pushed with no consumer connected when
    // setForceSendingTriggers(true) was called.
    if (lsl_have_consumers(_outMarkersOutlet) > 0 || _forceSendingTriggers) {
        int32_t code = trigger.getCode();
        lsl_push_sample_it(_outMarkersOutlet, &code, timeStampToLocalClock(trigger.getTimeStamp()));
    }
}

// ---------------------------------------------------------------- marker reception

void LSLManager::_createResolver()
{
    // The worker is built on this thread and moved to its own; deleteLater on finished makes the
    // thread's end free it, which _releaseThread relies on. Connections to the worker's slots are
    // queued across the threads.
    _resolverThread = new QThread();
    _resolverWorker = new LSLResolverWorker("Markers", s_resolverWaitTime);
    _resolverWorker->moveToThread(_resolverThread);
    connect(this, &LSLManager::setResolverEnabled, _resolverWorker,
            static_cast<void (LSLResolverWorker::*)(bool)>(&LSLResolverWorker::enable));
    connect(_resolverWorker, &LSLResolverWorker::streamStateChanged, this, &LSLManager::checkStreamReceiver);
    connect(_resolverThread, &QThread::finished, _resolverWorker, &QObject::deleteLater);
    connect(this, &LSLManager::registerMarkerStream, _resolverWorker, &LSLResolverWorker::addMarkerStream);
    connect(this, &LSLManager::unregisterMarkerStream, _resolverWorker, &LSLResolverWorker::removeMarkerStream);
}

void LSLManager::initResolver()
{
    // Starts the resolver thread, then queues enable(true) to the worker.
    _resolverThread->start(QThread::InheritPriority);
    emit setResolverEnabled(true);
}

// Uses the tag "ecode".
void LSLManager::configureMarkerStream(uint index, QString name) { configureMarkerStream(index, name, "ecode"); }

// Grows the slot vector on demand, e.g. index 3 on an empty vector creates slots 0 to 3 with empty
// names. The same name again does nothing; otherwise the old name is unregistered and its
// reception stopped, and an empty name ends the call there.
void LSLManager::configureMarkerStream(uint index, QString name, QString tag)
{
    if (static_cast<int>(index) >= _markerStreams.size())
        _markerStreams.resize(static_cast<int>(index) + 1);
    if (_markerStreams[static_cast<int>(index)].streamName == name)
        return;
    // Emitted even for a slot never used before, with its empty name.
    emit unregisterMarkerStream(_markerStreams[static_cast<int>(index)].streamName);
    _stopMarkersReception(static_cast<int>(index));
    if (name.isEmpty())
        return;
    qDebug() << "Marker Stream" << name << "at" << index;
    MarkerStreamSlot &slot = _markerStreams[static_cast<int>(index)];
    if (slot.receiverThread) {
        // the old thread finishes by itself; it is released at destruction
        _retiredReceivers.append(qMakePair(slot.receiverThread, slot.receiver));
    }
    // A new receiver starts from state 0, the value checkStreamReceiver treats as not receiving on
    // an inactive report.
    slot.receptionState = 0;
    slot.streamName = name;
    slot.receiver = new LSLMarkersReceiver(index, name, tag);
    slot.receiverThread = new QThread();
    slot.receiver->moveToThread(slot.receiverThread);
    // startReceiving and stopReceiving reach every slot's receiver; each emission carries the slot
    // index.
    connect(this, &LSLManager::startReceiving, slot.receiver, &LSLMarkersReceiver::startReceiving);
    connect(slot.receiver, &LSLMarkersReceiver::newTrigger, this, &LSLManager::newTrigger);
    connect(slot.receiver, &LSLMarkersReceiver::lslReceiving, this, &LSLManager::lslStreamState);
    connect(slot.receiverThread, &QThread::finished, slot.receiver, &QObject::deleteLater);
    connect(this, &LSLManager::stopReceiving, slot.receiver, &LSLMarkersReceiver::stopReceiving);
    // The thread starts at once; checkStreamReceiver starts it again only when it is not running.
    slot.receiverThread->start(QThread::InheritPriority);
    qDebug() << "Marker receiver thread started";
    emit registerMarkerStream(name);
}

// Works on a slot without a thread too; the stop signal is emitted either way.
void LSLManager::_stopMarkersReception(int index)
{
    qDebug() << "LSLManager::_stopMarkersReception" << index;
    MarkerStreamSlot &slot = _markerStreams[index];
    if (slot.receiverThread)
        slot.receiverThread->quit();
    emit stopReceiving(static_cast<uint>(index));
}

// Runs on this thread through the queued connection from the resolver. For each slot with the
// detected name, an active stream is started unless the slot already reports state 2, and an
// inactive one is stopped unless the slot reports state 0.
void LSLManager::checkStreamReceiver(lsl::stream_info info, bool active)
{
    const QString name = QString::fromStdString(info.name());
    qDebug() << "Detected stream" << name << "in " << (active ? "active" : "inactive") << "state";
    for (int index = 0; index < _markerStreams.size(); index++) {
        MarkerStreamSlot &slot = _markerStreams[index];
        if (slot.streamName != name)
            continue;
        if (active) {
            if (slot.receptionState == 2)
                continue;
            // A slot whose thread has stopped running, e.g. after a quit, is started again before
            // the start request is sent.
            if (slot.receiverThread && !slot.receiverThread->isRunning()) {
                qDebug().nospace() << "Active Marker Stream " << name << " found";
                slot.receiverThread->start(QThread::InheritPriority);
            }
            emit startReceiving(static_cast<uint>(index), info);
        } else {
            if (slot.receptionState == 0)
                continue;
            qDebug().nospace() << "Active Marker Stream " << name << " stopped";
            emit stopReceiving(static_cast<uint>(index));
        }
    }
}

// Records the reported state on every slot with that name, the values checkStreamReceiver tests,
// then forwards it.
void LSLManager::lslStreamState(QString name, uint state)
{
    for (MarkerStreamSlot &slot : _markerStreams)
        if (slot.streamName == name)
            slot.receptionState = state;
    emit lslReceiving(name, state);
}

// Only logs; slot states change through lslStreamState.
void LSLManager::receiverFinished(QString stream)
{
    for (const MarkerStreamSlot &slot : qAsConst(_markerStreams))
        if (slot.streamName == stream)
            qDebug().nospace() << "Active Marker Stream " << stream << " stopped";
}
