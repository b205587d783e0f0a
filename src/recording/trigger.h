#pragma once

#include <QLatin1String>
#include <QMetaType>
#include <QtGlobal>

// An event marker: a code and the time it happened on the program's time base.
class Trigger
{
public:
    // Text tags that frame a trigger code in what streaming clients send.
    static const QLatin1String startTag; // "<TRIGGER>"
    static const QLatin1String endTag;   // "</TRIGGER>"

    Trigger(int code = 0, qint64 timeStamp = 0) : code(code), timeStamp(timeStamp) {}

    int getCode() const { return code; }
    qint64 getTimeStamp() const { return timeStamp; }

    qint32 code;
    qint64 timeStamp;
};

Q_DECLARE_METATYPE(Trigger)

// Registers "ChannelData", "QVector<ChannelData>" and "Trigger" for queued connections.
// The controller calls it once at start-up; calling it again is harmless.
void registerRecordingMetaTypes();
