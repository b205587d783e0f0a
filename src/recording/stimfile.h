#pragma once

// The ".stim" stimulation text file: one line per stimulation sample, the current of
// every channel in microamperes followed by a TAB, then the sample's timestamp and LF.
// A channel whose mask bit is clear is written as -1. Pure functions, no file access.

#include "channeldata.h"

#include <QByteArray>
#include <QtGlobal>

namespace stimfile {

// The channel field of a stimulation channel: -1 when absent, else the current in uA
// of the raw 16-bit value.
qint32 channelField(const ChannelData &sample, int channel);

// Appends the line of `sample` with `channels` channel fields (8, 20 or 32), LF ended.
void appendLine(QByteArray &out, const ChannelData &sample, int channels);
QByteArray line(const ChannelData &sample, int channels);

// The ninth field of a line (0-based field 8): the timestamp of a file written with
// eight stimulation channels. Fields are split at TAB, empty ones dropped; a missing
// or non-numeric field reads as 0.
quint64 ninthFieldTimeStamp(const char *line, int length);

} // namespace stimfile
