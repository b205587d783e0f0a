/*
 * Receives markers from one Lab Streaming Layer stream and emits each one as a Trigger stamped
 * with the program's clock. startReceiving, addressed by receiver id, opens an inlet for the given
 * stream info and starts two timers. A zero-interval receive timer pulls one sample per tick
 * through receiveLoop, and a 2000 ms status timer drives restoreStreamStatus. String streams give
 * one code per sample through parseMarkerCode; other formats are read as int32 channels, one
 * trigger per channel. Reception states 0, 1 and 2 are reported through lslReceiving, and
 * stopReceiving drops the inlet and reports 0.
 */
#include "lslmarkersreceiver.h"

#include "timebase.h"

#include <QDebug>
#include <QThread>
#include <QTimer>
#include <QVector>

#include <cstdint>
#include <vector>

namespace {
// Function-local static, built on first use and shared by every receiver. An empty factory means
// inlets are built by the library directly.
LSLMarkersReceiver::InletFactory &inletFactory()
{
    static LSLMarkersReceiver::InletFactory factory;
    return factory;
}
} // namespace

// Replaces the shared factory for all receivers, including ones already constructed; their next
// _openInlet uses it.
void LSLMarkersReceiver::setInletFactoryForTesting(InletFactory factory) { inletFactory() = std::move(factory); }

LSLMarkersReceiver::LSLMarkersReceiver(uint id, QString name, QString tag)
    : QObject(nullptr), _markersName(name), _markerTag(tag), _receiverId(id)
{
    qDebug() << "LSLMarkersReceiver" << id << name;
    // Registered by name so that startReceiving, which takes a stream info, can be invoked through
    // queued connections.
    qRegisterMetaType<lsl::stream_info>("lsl::stream_info");
    // Its triggers reach the LSL manager's thread as queued calls, which need the type
    // known by name, whoever else has registered it or not.
    registerRecordingMetaTypes();
}

LSLMarkersReceiver::~LSLMarkersReceiver()
{
    // The timers exist only after startReceiving has run, so a receiver that was never started
    // skips the stop and its lslReceiving(…, 0).
    if (_receiveTimer) {
        stopReceiving(_receiverId);
        delete _receiveTimer;
        delete _restoreTimer;
        _receiveTimer = nullptr;
        _restoreTimer = nullptr;
    }
    qDebug() << _markersName << _receiverId << " destroyed";
    delete _inlet;
}

bool LSLMarkersReceiver::_openInlet()
{
    // The previous inlet is dropped first, so reopening on a restart or a retry never keeps two,
    // and a failed open leaves _inlet null.
    delete _inlet;
    _inlet = nullptr;
    try {
        if (inletFactory())
            _inlet = inletFactory()(_streamInfo);
        else
            _inlet = new lsl::stream_inlet(_streamInfo, 360, 0, true);
    } catch (const std::exception &e) {
        // A failure leaves the receiver without an inlet; restoreStreamStatus retries while the
        // receiver stays active.
        qDebug() << "Stream" << _markersName << "could not be opened:" << e.what();
        _inlet = nullptr;
    }
    return _inlet != nullptr;
}

void LSLMarkersReceiver::startReceiving(uint streamId, lsl::stream_info info)
{
    qDebug().noquote() << "LSLMarkersReceiver::startReceiving: Checking if " << QString::fromStdString(info.name())
                       << streamId << " matches this receiver " << _receiverId << " thread "
                       << QThread::currentThreadId();
    // Calls carrying another receiver id are ignored, so one signal can be connected to several
    // receivers.
    if (streamId != _receiverId)
        return;
    // The timers are created on the first start, in the thread running this slot, so they live
    // there rather than in the constructor's thread; later starts reuse them.
    if (!_receiveTimer) {
        _receiveTimer = new QTimer();
        // Interval 0 fires whenever the event loop is idle; each tick then blocks up to 1 s in
        // pull_sample.
        _receiveTimer->setInterval(0);
        connect(_receiveTimer, &QTimer::timeout, this, &LSLMarkersReceiver::receiveLoop);
        _restoreTimer = new QTimer();
        _restoreTimer->setInterval(2000);
        connect(_restoreTimer, &QTimer::timeout, this, &LSLMarkersReceiver::restoreStreamStatus);
    }
    _receiveTimer->stop();
    _restoreTimer->stop();
    _markersName = QString::fromStdString(info.name());
    qDebug().noquote() << "Receiver for stream " << _markersName << "started in thread " << QThread::currentThreadId();
    _receiverActive = true;
    _receiverRunning = true;
    _streamInfo = info;
    bool opened = _openInlet();
    if (opened)
        _receiveTimer->start();
    _restoreTimer->start();
    // A stream that cannot be opened now is retried on the status tick while it stays active.
    _receiverState = opened ? 1 : 0;
    emit lslReceiving(_markersName, _receiverState);
}

void LSLMarkersReceiver::receiveLoop()
{
    if (!_receiverActive || !_receiverRunning)
        return;
    bool received = _receiveMarkers();
    // Only the change from 1 to 2 is announced, so a steady flow of markers emits one signal per
    // status tick rather than one per sample; restoreStreamStatus sets the state back to 1.
    if (received && _receiverState == 1) {
        _receiverState = 2;
        emit lslReceiving(_markersName, 2);
    }
}

bool LSLMarkersReceiver::_receiveMarkers()
{
    // A string stream carries one text per sample; any other format is read as channel_count int32
    // values.
    if (_streamInfo.channel_format() == lsl::cf_string)
        return _receiveStringMarker();
    return _receiveIntegerMarkers(_streamInfo.channel_count());
}

double LSLMarkersReceiver::_timeCorrection()
{
    try {
        // May block up to TimeCorrectionTimeout (3 s). On failure the last value is kept, which is
        // 0 before any success.
        _lastCorrection = _inlet->time_correction(TimeCorrectionTimeout);
    } catch (const std::exception &e) {
        qDebug() << "Stream" << _markersName << "time correction unavailable, using the last one"
                 << _lastCorrection << e.what();
    }
    return _lastCorrection;
}

bool LSLMarkersReceiver::_receiveIntegerMarkers(int count)
{
    // A negative channel count is clamped to an empty buffer.
    std::vector<int32_t> buffer(static_cast<size_t>(qMax(count, 0)), 0);
    if (!_inlet)
        return false;
    try {
        double timestamp = _inlet->pull_sample(buffer.data(), count, 1.0);
        // pull_sample returns 0 when no sample arrived within the 1 s timeout, so this is the
        // "nothing received" case.
        if (timestamp <= 0)
            return false;
        // All channels of one sample share one timestamp: the LSL time plus the correction, mapped
        // to the program's clock in ms.
        qint64 ms = localClockToTimeStamp(_timeCorrection() + timestamp);
        for (int32_t value : buffer) {
            Trigger trigger(value, ms);
            qDebug() << "Integer marker" << value << "received with timestamp" << ms;
            emit newTrigger(trigger);
        }
        return count > 0;
    } catch (const lsl::timeout_error &e) {
        qDebug().noquote() << "Stream " << _markersName << " time correction timed out" << e.what();
    } catch (const lsl::lost_error &e) {
        qDebug().noquote() << "Stream " << _markersName << " connection lost while receiving markers" << e.what();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Unknown exception " << e.what();
    }
    return false;
}

bool LSLMarkersReceiver::_receiveStringMarker()
{
    if (!_inlet)
        return false;
    try {
        std::string text;
        double timestamp = _inlet->pull_sample(&text, 1, 1.0);
        if (timestamp <= 0)
            return false;
        double correction = _timeCorrection();
        // Latin-1 maps each byte to one character, so any byte sequence converts.
        int code = _parseMarkerCode(QString::fromLatin1(text.data(), static_cast<int>(text.size())));
        emit newTrigger(Trigger(code, localClockToTimeStamp(correction + timestamp)));
        return true;
    } catch (const lsl::timeout_error &e) {
        qDebug().noquote() << "Stream " << _markersName << " time correction timed out" << e.what();
    } catch (const lsl::lost_error &e) {
        qDebug().noquote() << "Stream " << _markersName << " connection lost while receiving markers" << e.what();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Unknown exception " << e.what();
    }
    return false;
}

// A plain number wins: "42" gives 42. Otherwise the text between the first <tag> and the first
// </tag> is used, both matched case-insensitively; with tag "code", "x<CODE>17</code>y" gives 17.
// An empty tag, a missing frame or a non-number between the tags all give 0.
int LSLMarkersReceiver::parseMarkerCode(const QString &text, const QString &tag)
{
    bool ok = false;
    int code = text.toInt(&ok, 10);
    if (ok)
        return code;
    if (tag.isEmpty())
        return 0;
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
    const QString close = QLatin1String("</") + tag + QLatin1Char('>');
    int start = text.indexOf(open, 0, Qt::CaseInsensitive);
    int end = text.indexOf(close, 0, Qt::CaseInsensitive);
    if (start < 0 || end < 0)
        return 0;
    start += open.size();
    // The close tag comes before the open one, e.g. "</t>5<t>" with tag t gives start 8 and end 0.
    // When start equals end the text between them is empty and fails toInt, so the result is also
    // 0.
    if (start > end)
        return 0;
    code = text.mid(start, end - start).toInt(&ok, 10);
    return ok ? code : 0;
}

int LSLMarkersReceiver::_parseMarkerCode(QString text) { return parseMarkerCode(text, _markerTag); }

// Serves two roles: it reopens an inlet that failed to open, and it lets state 2 decay back to 1
// on each 2000 ms tick.
void LSLMarkersReceiver::restoreStreamStatus()
{
    if (_receiverActive && !_inlet) {
        // The inlet could not be opened at the start: try again while the stream is active.
        if (_openInlet()) {
            // _receiverRunning gates the receive timer, as it gates receiveLoop.
            if (_receiverRunning)
                _receiveTimer->start();
            _receiverState = 1;
            emit lslReceiving(_markersName, 1);
        }
        return;
    }
    // Set to 2 by receiveLoop, so 2 is reported for at most one status period per burst of
    // markers.
    if (_receiverState == 2) {
        _receiverState = 1;
        emit lslReceiving(_markersName, 1);
    }
}

void LSLMarkersReceiver::pauseReceiving(uint requestedID, bool pause)
{
    if (requestedID != _receiverId)
        return;
    _receiverRunning = pause;
    if (_receiveTimer) {
        if (pause) {
            _receiveTimer->start();
            _restoreTimer->start();
        } else {
            _receiveTimer->stop();
            _restoreTimer->stop();
        }
    }
    // State 1 is reported whichever way this is called; a receiver never started has no timers, so
    // only the flag changes.
    _receiverState = 1;
    emit lslReceiving(_markersName, 1);
}

void LSLMarkersReceiver::stopReceiving(uint requestedID)
{
    if (requestedID != _receiverId)
        return;
    if (_receiveTimer) {
        _receiveTimer->stop();
        _restoreTimer->stop();
    }
    qDebug().noquote() << "Receiver for stream " << QString::fromStdString(_streamInfo.name()) << "stopped in thread "
                       << QThread::currentThreadId();
    // Once cleared, restoreStreamStatus no longer reopens the inlet and receiveLoop stops pulling,
    // until startReceiving sets it again.
    _receiverActive = false;
    delete _inlet;
    _inlet = nullptr;
    _receiverState = 0;
    emit lslReceiving(_markersName, 0);
}
