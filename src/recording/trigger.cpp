/*
 * Defines the trigger tag texts and registers the recording value types by name with Qt's
 * meta-type system.
 */
#include "trigger.h"

#include "channeldata.h"

const QLatin1String Trigger::startTag("<TRIGGER>");
const QLatin1String Trigger::endTag("</TRIGGER>");

void registerRecordingMetaTypes()
{
    qRegisterMetaType<ChannelData>("ChannelData");
    qRegisterMetaType<QVector<ChannelData>>("QVector<ChannelData>");
    qRegisterMetaType<Trigger>("Trigger");
}
