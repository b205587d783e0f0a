/*
 * Encodes one sample as a big-endian record in a caller's buffer; size gives the exact byte count
 * that write then fills and returns.
 */
#include "streamrecord.h"

#include <QtEndian>

namespace StreamRecord {

int size(int channels, bool withTrigger, bool withTimestamp)
{
    // Example: 8 channels with trigger and timestamp take 32 + 4 + 8 = 44 bytes.
    return 4 * channels + (withTrigger ? 4 : 0) + (withTimestamp ? 8 : 0);
}

int write(char *out, const ChannelData &sample, int channels, bool withTrigger, qint32 triggerCode,
          bool withTimestamp)
{
    char *p = out;
    for (int i = 0; i < channels; ++i, p += 4) {
        const qint32 value = (sample.mask & (quint32(1) << i)) ? sample.data[i] : qint32(-1);
        qToBigEndian<qint32>(value, p);
    }
    if (withTrigger) {
        qToBigEndian<qint32>(triggerCode, p);
        p += 4;
    }
    if (withTimestamp) {
        qToBigEndian<qint64>(sample.timeStamp, p);
        p += 8;
    }
    return int(p - out);
}

} // namespace StreamRecord
