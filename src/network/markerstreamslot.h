#pragma once

#include <QString>
#include <QtGlobal>

class QThread;
class LSLMarkersReceiver;

// One numbered marker-stream slot of LSLManager: the wanted stream's name, the slot's
// receiver thread and receiver, and the last reception state the receiver reported.
class MarkerStreamSlot
{
public:
    QString streamName;                    // empty for a slot never configured
    QThread *receiverThread = nullptr;     // null until configured
    LSLMarkersReceiver *receiver = nullptr; // lives in receiverThread
    quint32 receptionState = 0;            // 0 stopped, 1 receiving, 2 a marker just arrived
};
