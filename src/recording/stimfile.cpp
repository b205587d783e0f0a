/*
 * Builds the ".stim" text lines from ChannelData samples, and reads the timestamp back out of a
 * line written with eight channels.
 */
#include "stimfile.h"

#include "easyformat.h"
#include "zvdfcodec.h"

namespace stimfile {

qint32 channelField(const ChannelData &sample, int channel)
{
    // A channel outside the valid range gives -1, and so does a channel whose mask bit is clear.
    if (channel < 0 || channel >= ChannelData::MaxChannels || !(sample.mask & (1u << channel)))
        return -1;
    return zvdf::stimulationCurrent(quint16(sample.data[channel]));
}

void appendLine(QByteArray &out, const ChannelData &sample, int channels)
{
    const int n = qBound(0, channels, int(ChannelData::MaxChannels));
    for (int i = 0; i < n; ++i) {
        out.append(QByteArray::number(channelField(sample, i)));
        // Every channel field is followed by a TAB, the last one too, so with eight channels the
        // timestamp is field nine.
        out.append('\t');
    }
    out.append(QByteArray::number(quint64(sample.timeStamp)));
    out.append('\n');
}

QByteArray line(const ChannelData &sample, int channels)
{
    QByteArray out;
    appendLine(out, sample, channels);
    return out;
}

quint64 ninthFieldTimeStamp(const char *line, int length)
{
    int starts[9];
    int lengths[9];
    const int fields = splitEasyFields(line, length, 9, starts, lengths);
    if (fields < 9)
        return 0;
    return parseEasyUnsigned(line + starts[8], lengths[8]);
}

} // namespace stimfile
