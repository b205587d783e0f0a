#pragma once

#include <QMetaType>
#include <QVector>
#include <QtGlobal>

// One multichannel sample of up to 32 channels. A plain value: every field starts
// at zero/false and the whole value is copied when it crosses threads.
struct ChannelData
{
    static constexpr int MaxChannels = 32;

    quint32 mask = 0;                    // bit i set: channel i carries a value in data[i]
    qint32 data[MaxChannels] = {};       // channel values (EEG in nanovolts)
    qint64 timeStamp = 0;                // epoch milliseconds on the program's time base
    bool isFiller = false;               // copy of the previous sample standing in for a lost one
    bool isOverflow[MaxChannels] = {};   // channel reached the limit of the device's coding
};

Q_DECLARE_METATYPE(ChannelData)
Q_DECLARE_METATYPE(QVector<ChannelData>)
