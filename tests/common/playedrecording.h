#pragma once
// Plays a whole open recording through the recording reader, 100 ms a call as the
// playback loop does, and collects what the reader emits.

#include "recording/filereader.h"

#include <QList>
#include <QPair>
#include "signalspy.h"
#include <QVector>

struct PlayedRecording
{
    QVector<ChannelData> eeg;
    QVector<ChannelData> accelerometer;
    QList<QPair<int, double>> markers; // code and time in seconds

    QList<int> markerCodes() const
    {
        QList<int> codes;
        for (const QPair<int, double> &m : markers)
            codes << m.first;
        return codes;
    }
};

inline PlayedRecording playRecording(FileReader &reader, bool binary)
{
    PlayedRecording p;
    SignalSpy eeg(&reader, &FileReader::newMultipleEEGData);
    SignalSpy acc(&reader, &FileReader::newMultipleAccelerometerData);
    SignalSpy markers(&reader, &FileReader::newMarker);
    SignalSpy eof(&reader, &FileReader::eofReached);
    for (int call = 0; call < 2000 && eof.isEmpty(); ++call) {
        if (binary)
            reader.readMilliSecondsBinary(100);
        else
            reader.readMilliSeconds(100);
    }
    for (const QList<QVariant> &a : eeg)
        p.eeg += a.at(0).value<QVector<ChannelData>>();
    for (const QList<QVariant> &a : acc)
        p.accelerometer += a.at(0).value<QVector<ChannelData>>();
    for (const QList<QVariant> &a : markers)
        p.markers.append(qMakePair(a.at(0).toInt(), a.at(1).toDouble()));
    return p;
}
