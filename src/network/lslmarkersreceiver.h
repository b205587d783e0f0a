#pragma once

#include "trigger.h"

#include <lsl_cpp.h>

#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTimer;

Q_DECLARE_METATYPE(lsl::stream_info)

// Receives one marker stream of another program over the Lab Streaming Layer on its own
// thread and turns every marker into a Trigger stamped with the program's time.
// Reception states: 0 stopped, 1 receiving, 2 a marker arrived since the last status tick.
class LSLMarkersReceiver : public QObject
{
    Q_OBJECT
public:
    LSLMarkersReceiver(uint id, QString name, QString tag);
    ~LSLMarkersReceiver() override;

    bool isReceiverActive() const { return _receiverActive; }

    // The longest wait for a time correction; past it the last known correction is used.
    static constexpr double TimeCorrectionTimeout = 3.0;

    // Test hook: builds the inlets instead of the library (null restores the default).
    using InletFactory = std::function<lsl::stream_inlet *(const lsl::stream_info &)>;
    static void setInletFactoryForTesting(InletFactory factory);

    // A marker text as its code: a base-10 number, or a number framed by <tag>...</tag>.
    static int parseMarkerCode(const QString &text, const QString &tag);

signals:
    void newTrigger(Trigger trigger);
    void markersReceptionFinished(QString streamName);
    void lslReceiving(QString _markersName, uint state);

public slots:
    void restoreStreamStatus();
    void receiveLoop();
    void startReceiving(uint streamId, lsl::stream_info info);
    void pauseReceiving(uint requestedID, bool pause);
    void stopReceiving(uint requestedID);

private:
    bool _openInlet();
    bool _receiveMarkers();
    bool _receiveIntegerMarkers(int count);
    bool _receiveStringMarker();
    int _parseMarkerCode(QString text);
    double _timeCorrection();

    QTimer *_receiveTimer = nullptr;
    QTimer *_restoreTimer = nullptr;
    QString _markersName;
    QString _markerTag;
    quint32 _receiverId;
    lsl::stream_info _streamInfo;
    lsl::stream_inlet *_inlet = nullptr;
    bool _receiverActive = true;
    bool _receiverRunning = false;
    quint32 _receiverState = 0;
    double _lastCorrection = 0.0; // the last time correction obtained (0 before any)
};
