#pragma once

#include <QVector>

#include "protocolsessionconfiguration.h"

// A stimulation protocol as stored in template files: a configuration plus one electrode
// position code per electrode (10000..10038 cap positions, 11000..11003 auxiliary inputs).
// Copying copies every field unchanged.
class ProtocolTemplate : public ProtocolSessionConfiguration
{
public:
    // The default configuration, positioned from the layout store's current channel order
    // (left without positions when that order does not hold exactly eight channels).
    ProtocolTemplate();
    ProtocolTemplate(const ProtocolTemplate &other);
    ProtocolTemplate &operator=(const ProtocolTemplate &other) = default;
    ~ProtocolTemplate() = default;

    int channelPositionCount() const { return channelPositions.size(); }
    QVector<int> getChannelPositions() const { return channelPositions; }

    // Takes exactly eight codes (false, template unchanged, otherwise) and names every
    // electrode from them; a value that is no position code is replaced by the store's
    // default channel for that index, whose channel name the electrode then gets.
    bool setChannelPositions(const QVector<int> &positions);

    QVector<int> channelPositions;
};

int channelPositionCount(const ProtocolTemplate &t);
