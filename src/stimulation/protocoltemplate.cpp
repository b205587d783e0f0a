/*
 * Gives a template's electrodes their position names from eight position codes, falling back to
 * the layout store's default channel order for any code outside the known ranges.
 */
#include "protocoltemplate.h"

#include "recording/channellayoutstore.h"

namespace {
bool isPositionCode(int code)
{
    return (code >= 10000 && code <= 10038) || (code >= 11000 && code <= 11003);
}
} // namespace

ProtocolTemplate::ProtocolTemplate()
{
    setChannelPositions(ChannelLayoutStore::getChannelOrderList());
}

// Starts from a plain base rather than the base copy constructor, so no timing field is clamped;
// the assignment then copies every field, positions included, without querying the layout store.
ProtocolTemplate::ProtocolTemplate(const ProtocolTemplate &other)
    : ProtocolSessionConfiguration()
{
    *this = other;
}

bool ProtocolTemplate::setChannelPositions(const QVector<int> &positions)
{
    if (positions.size() != electrodeCount)
        return false;
    channelPositions = positions;
    QVector<int> defaults;
    for (int i = 0; i < electrodeCount; ++i) {
        const int code = channelPositions.at(i);
        if (isPositionCode(code)) {
            electrodes[i].position = ChannelLayoutStore::getPositionName(code);
            continue;
        }
        if (defaults.isEmpty())
            defaults = ChannelLayoutStore::getChannelOrder(electrodeCount);
        const int channel = defaults.value(i, i);
        channelPositions[i] = channel;
        electrodes[i].position = ChannelLayoutStore::getChannelName(channel);
    }
    return true;
}

int channelPositionCount(const ProtocolTemplate &t)
{
    return t.channelPositionCount();
}
