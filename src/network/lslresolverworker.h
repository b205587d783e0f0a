#pragma once

#include "lslmarkersreceiver.h"

#include <lsl_cpp.h>

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

// Watches the network for streams of one type on its own thread, checks that each wanted
// stream can be reached, and reports every change as streamStateChanged(info, active).
class LSLResolverWorker : public QObject
{
    Q_OBJECT
public:
    LSLResolverWorker(QByteArray type, double waitTime);
    ~LSLResolverWorker() override;

    // Stops the resolve timer; called on the thread that constructed the worker (the timer
    // stays there) before the worker's own thread is asked to finish.
    void stopResolveTimer();

signals:
    void streamStateChanged(lsl::stream_info sinfo, bool active);

public slots:
    void enable(bool enabled);
    void enable();
    void addMarkerStream(QString stream);
    void removeMarkerStream(QString stream);
    void resolve();
    void doResolve();

private:
    QMutex _testedStreamsMutex;
    QByteArray _streamType = "Markers";
    double _waitTime;
    QTimer _resolveTimer;
    QVector<lsl::stream_info> _activeStreams;
    QVector<QString> _testedStreamNames;
    bool _resolverEnabled = false;
    bool _resolving = false;
    lsl::continuous_resolver *_resolver = nullptr;
};
