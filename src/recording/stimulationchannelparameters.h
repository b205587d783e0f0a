#pragma once

#include <QMetaType>
#include <QtGlobal>

// Stimulation settings of one channel, as a ZVDF header describes them.
struct StimulationChannelParameters
{
    qint32 role = 0;     // 0 not used, 1 EEG recording, 2 stimulation, 3 return
    qint32 tAtdcs = 0;   // tDCS amplitude, uA
    qint32 tAtacs = 0;   // tACS amplitude, uA
    double tFtacs = 0.0; // tACS frequency, Hz
    qint32 tPtacs = 0;   // tACS phase, degrees
    qint32 tAtrns = 0;   // tRNS amplitude, uA
    qint32 position = 0; // set to 0 when the channel's position is read
};

Q_DECLARE_METATYPE(StimulationChannelParameters)
