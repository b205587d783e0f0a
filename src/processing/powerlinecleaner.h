#pragma once

#include "recording/channeldata.h"

#include <QObject>
#include <QVector>

// Second-order IIR notch at 50 or 60 Hz for 500 samples/s (or 1000 samples/s when the
// device runs at that rate), run per channel.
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
    // The same notches designed for 1000 samples/s.
    static const Coefficients Notch50Hz1000;
    static const Coefficients Notch60Hz1000;

    PowerLineCleaner();

    void enable(int lineFrequency);
    void disable() { enabled = false; }
    bool isEnabled() const { return enabled; }
    // Out of the chain: both slots hand their input on unchanged and the histories stay
    // as they are. The controller keeps the cleaner connected at all times and switches
    // this instead, so no sample in flight between threads meets a half-changed routing.
    void setPassThrough(bool on) { passThrough = on; }
    bool isPassThrough() const { return passThrough; }
    // Which copy of each single sample newRecordingData carries: the cleaned one while
    // this is set and the sample was cleaned, the raw one otherwise.
    void setRecordingCleaned(bool cleaned) { recordingCleaned = cleaned; }
    bool isRecordingCleaned() const { return recordingCleaned; }
    void setNumOfChannels(int channels) { numChannels = channels; }
    int numOfChannels() const { return numChannels; }
    int lineFrequency() const { return frequency; }
    // The rate of the samples that reach the cleaner: 1000 selects the 1000-samples/s
    // sets, anything else the 500-samples/s ones. The histories are kept.
    void setSampleRate(int samplesPerSecond) { rate = samplesPerSecond == 1000 ? 1000 : 500; }
    int sampleRate() const { return rate; }
    // The set in use for the line frequency and sample rate.
    const Coefficients &coefficients() const;
    void resetHistory();

    ChannelData cleanSample(ChannelData sample);

public slots:
    void onNewData(ChannelData data);
    void onMultipleNewData(QVector<ChannelData> data);

signals:
    // Emitted before newProcessedData, for the same sample.
    void newRecordingData(ChannelData data);
    void newProcessedData(ChannelData data);
    void newMultipleProcessedData(QVector<ChannelData> data);

private:
    qint32 inputHistory[ChannelData::MaxChannels][3];
    double outputHistory[ChannelData::MaxChannels][3];
    int ring = 0;
    bool enabled = false;
    bool passThrough = false;
    bool recordingCleaned = false;
    int frequency = 50;
    int rate = 500;
    int numChannels = 0;
};
