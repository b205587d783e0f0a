#pragma once

#include "recording/channeldata.h"

#include <QObject>
#include <QVector>

// Second-order IIR notch at 50 or 60 Hz for 500 samples/s, run per channel.
// Results return into the samples as floor(y + 0.5), saturating at the 32-bit range.
class PowerLineCleaner : public QObject
{
    Q_OBJECT
public:
    // One notch coefficient set, stored in single precision; a0 is taken as 1.
    struct Coefficients
    {
        float a0, a1, a2, b0, b1, b2;
    };
    static const Coefficients Notch50Hz;
    static const Coefficients Notch60Hz;

    PowerLineCleaner();

    void enable(int lineFrequency);
    void disable() { enabled = false; }
    bool isEnabled() const { return enabled; }
    void setNumOfChannels(int channels) { numChannels = channels; }
    int numOfChannels() const { return numChannels; }
    int lineFrequency() const { return frequency; }
    void resetHistory();

    ChannelData cleanSample(ChannelData sample);

public slots:
    void onNewData(ChannelData data);
    void onMultipleNewData(QVector<ChannelData> data);

signals:
    void newProcessedData(ChannelData data);
    void newMultipleProcessedData(QVector<ChannelData> data);

private:
    qint32 inputHistory[ChannelData::MaxChannels][3];
    double outputHistory[ChannelData::MaxChannels][3];
    int ring = 0;
    bool enabled = false;
    int frequency = 50;
    int numChannels = 0;
};
