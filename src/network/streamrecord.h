#pragma once

#include "channeldata.h"

#include <QtGlobal>

// The record the data-streaming server sends for one sample, all integers big-endian:
// one 4-byte signed value per channel (FF FF FF FF for a channel absent from the
// sample's mask), then, when enabled, a 4-byte trigger code (0 for none) and an
// 8-byte millisecond timestamp. A present channel whose value is -1 reads the same
// as an absent one; clients rely on this layout, so it stays.
namespace StreamRecord {

constexpr int MaxBytes = 4 * ChannelData::MaxChannels + 4 + 8;

// Bytes of one record.
int size(int channels, bool withTrigger, bool withTimestamp);

// Writes one record at out (room for size() bytes); returns the bytes written.
int write(char *out, const ChannelData &sample, int channels, bool withTrigger, qint32 triggerCode,
          bool withTimestamp);

} // namespace StreamRecord
