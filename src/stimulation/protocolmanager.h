#pragma once

#include <QObject>

#include "protocolsessionconfiguration.h"

// The stimulation session sequencer. Only the pure helper that the protocol records and the
// validation need is declared here so far; the timeline joins it in its own source files.
class ProtocolManager : public QObject
{
    Q_OBJECT

public:
    // The current through the return electrode of an Advanced configuration: with S the sum
    // of Atdcs and Atacs and R the sum of Atrns over the stimulation electrodes (type 2), the
    // negative of whichever of S + 3R and S - 3R is larger in magnitude (-(S + 3R) on a tie).
    // Reads only the record; saturates at the int range.
    static int calculateReturnValue(const ProtocolSessionConfiguration &configuration);
};
