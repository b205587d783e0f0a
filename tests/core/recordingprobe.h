#pragma once
// Test access to the controller's recording state (a friend of Manager), and the small
// helpers the recording and session-file tests share.

#include "coreharness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include "signalspy.h"
#include <QTest>

#include <array>

struct RecordingProbe
{
    static void setDeviceAddress(Manager &m, const std::array<uchar, 6> &leastSignificantFirst)
    {
        for (int i = 0; i < 6; ++i)
            m._deviceAddress[i] = leastSignificantFirst[size_t(i)];
    }
    static ProtocolSessionConfiguration &sessionConfiguration(Manager &m) { return m._pSessionConf; }
    static QTimer &recordingTimer(Manager &m) { return m._recordingTimer; }
    static QVector<QString> markerDescriptions(Manager &m) { return m._markerDescriptions; }
    static QVector<QString> loadMarkers(Manager &m) { return m._loadMarkers(); }
    static QVector<int> &sessionTriggerCodes(Manager &m) { return m._sessionTriggerCodes; }
    static bool eegOnly(Manager &m) { return m._EEGonly; }
    static void setSDCardRecordingPending(Manager &m, bool pending) { m._isSDCardRecordingPending = pending; }
    static void startWritingStimData(Manager &m) { m._startWritingStimData(); }
    static bool isRecordingOpen(Manager &m) { return m._isRecordingOpen(); }
    // One tick of the recording timer, through its connection.
    static void tick(Manager &m) { QMetaObject::invokeMethod(&m._recordingTimer, "timeout", Qt::DirectConnection); }
};

namespace recordingtest {

// Sample i of the test's stream: 8 channels, 2 ms apart from t0, values that differ by
// channel and sample and reach both signs.
inline ChannelData eegSample(int i, qint64 t0)
{
    ChannelData d;
    d.mask = 0xFF;
    for (int c = 0; c < 8; ++c)
        d.data[c] = (c + 1) * 1000 * ((i % 7) - 3) + i * 13 - c * 101;
    d.timeStamp = t0 + 2 * qint64(i);
    return d;
}

inline ChannelData stimSample(int i, qint64 t0)
{
    ChannelData d;
    d.mask = 0xFF;
    for (int c = 0; c < 8; ++c)
        d.data[c] = (i % 2 ? 1 : -1) * (c + 1) * 10;
    d.timeStamp = t0 + qint64(i);
    return d;
}

// Sends samples as the device link does.
inline void sendEEG(Manager &m, int count, qint64 t0, int first = 0)
{
    for (int i = first; i < first + count; ++i)
        emit m.device().newEEGData(eegSample(i, t0));
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The recording's file with another suffix (the "." stays).
inline QString sibling(const QString &file, const QString &suffix)
{
    return file.left(file.size() - QFileInfo(file).suffix().size()) + suffix;
}

// Files in a folder, sorted.
inline QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Lets queued calls on the main thread run (the queued end-of-recording request).
inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace recordingtest
