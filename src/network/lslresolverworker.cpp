/*
 * Periodically asks an LSL continuous resolver for streams of one type, keeps those whose names
 * are in the tested list, and probes each one with a short-lived inlet. Names that vanish from the
 * results, or whose probe fails, leave the active list with streamStateChanged(info, false). Newly
 * reachable names are appended with streamStateChanged(info, true). The resolve timer starts in
 * the constructor, but resolve does nothing until enable(true) sets the flag and creates the
 * resolver. The tested-name list is read under _testedStreamsMutex.
 */
#include "lslresolverworker.h"

#include <QDebug>
#include <QMutexLocker>
#include <QThread>

#include <memory>

LSLResolverWorker::LSLResolverWorker(QByteArray type, double waitTime) : QObject(nullptr), _waitTime(waitTime)
{
    if (!type.isEmpty())
        _streamType = type;
    qDebug() << "Resolving LSL markers of type " << _streamType << _waitTime;
    // The period is 100 × waitTime ms, so a wait of 2.0 resolves every 200 ms.
    _resolveTimer.setInterval(static_cast<int>(100 * _waitTime));
    connect(&_resolveTimer, &QTimer::timeout, this, &LSLResolverWorker::doResolve);
    _resolveTimer.start();
}

LSLResolverWorker::~LSLResolverWorker()
{
    delete _resolver;
    _resolver = nullptr;
    qDebug() << "Deleting resolver worker";
}

void LSLResolverWorker::stopResolveTimer() { _resolveTimer.stop(); }

void LSLResolverWorker::enable(bool enabled)
{
    _resolverEnabled = enabled;
    if (!enabled)
        return;
    qDebug() << "Starting LSL resolver in thread" << QThread::currentThreadId();
    // A second start replaces the first resolver.
    delete _resolver;
    _resolver = nullptr;
    try {
        // Matches on the "type" property; streams not seen for waitTime seconds drop out of
        // results().
        _resolver = new lsl::continuous_resolver("type", _streamType.toStdString(), _waitTime);
    } catch (const std::exception &e) {
        qDebug() << "Got an exception: " << e.what();
        _resolver = nullptr;
    }
    resolve();
}

void LSLResolverWorker::enable() { enable(true); }

void LSLResolverWorker::doResolve()
{
    // A tick that arrives while a resolve is still marked running is skipped.
    if (_resolving)
        return;
    resolve();
}

void LSLResolverWorker::addMarkerStream(QString stream)
{
    qDebug() << "Added" << stream << "to stream state tests";
    QMutexLocker lock(&_testedStreamsMutex);
    _testedStreamNames.append(stream);
}

void LSLResolverWorker::removeMarkerStream(QString stream)
{
    qDebug() << "Removed" << stream << "from stream state tests";
    int index = _testedStreamNames.indexOf(stream);
    if (index >= 0) {
        QMutexLocker lock(&_testedStreamsMutex);
        _testedStreamNames.remove(index);
    }
}

void LSLResolverWorker::resolve()
{
    if (!_resolverEnabled)
        return;
    _resolving = true;
    std::vector<lsl::stream_info> results;
    try {
        // A missing resolver (never enabled, or its creation failed) is handled like an empty
        // result, so every active stream is then reported lost.
        if (!_resolver)
            throw std::runtime_error("no resolver");
        results = _resolver->results();
    } catch (const std::exception &e) {
        qDebug() << "Got an exception: " << e.what();
        results.clear();
    }

    QVector<lsl::stream_info> matched;
    QVector<QString> foundNames;
    {
        QMutexLocker lock(&_testedStreamsMutex);
        for (const lsl::stream_info &info : results) {
            const std::string raw = info.name();
            // Latin-1 conversion, the same one used below, so that names compare consistently with
            // the tested list.
            QString name = QString::fromLatin1(raw.data(), static_cast<int>(raw.size()));
            if (_testedStreamNames.contains(name)) {
                matched.append(info);
                foundNames.append(name);
            }
        }
    }

    // Walks backwards so that remove(k) does not shift entries that have not been checked yet.
    for (int k = _activeStreams.size() - 1; k >= 0; k--) {
        const std::string raw = _activeStreams[k].name();
        if (!foundNames.contains(QString::fromLatin1(raw.data(), static_cast<int>(raw.size())))) {
            emit streamStateChanged(_activeStreams[k], false);
            _activeStreams.remove(k);
        }
    }

    for (const lsl::stream_info &info : matched) {
        const std::string name = info.name();
        std::unique_ptr<lsl::stream_inlet> probe;
        try {
            probe.reset(new lsl::stream_inlet(info, 360, 0, true));
            // Asking for the full info forces a round trip to the source and throws when it cannot
            // be reached within half the wait time; the catch below uses that to mark the stream
            // as lost.
            probe->info(0.5 * _waitTime);
            bool known = false;
            // Compared by name, so a stream republished under the same name is not announced
            // again.
            for (const lsl::stream_info &active : _activeStreams)
                known = known || active.name() == name;
            if (!known) {
                _activeStreams.append(info);
                emit streamStateChanged(info, true);
                qDebug() << QString::fromStdString("Marker stream " + name + " found");
            }
        } catch (const std::exception &) {
            for (int k = 0; k < _activeStreams.size(); k++) {
                if (_activeStreams[k].name() == name) {
                    _activeStreams.remove(k);
                    emit streamStateChanged(info, false);
                    qDebug() << QString::fromStdString("Lost connection with Marker stream " + name);
                    break;
                }
            }
        }
        // Each probe inlet is freed before the next stream is probed.
        probe.reset();
    }
    _resolving = false;
}
