#include "powerlinecleaner.h"

#include "sampleconversion.h"

#include <cstring>

// Standard notch at f0 for 500 samples/s, -3 dB width 1 Hz:
// a2 = (1 - t)/(1 + t), t = tan(pi/500); b0 = b2 = (1 + a2)/2; a1 = b1 = -(1 + a2) cos(2 pi f0/500).
const PowerLineCleaner::Coefficients PowerLineCleaner::Notch50Hz = {
    1.0f, -1.607931f, 0.987512f, 0.993756f, -1.607931f, 0.993756f};
const PowerLineCleaner::Coefficients PowerLineCleaner::Notch60Hz = {
    1.0f, -1.448834f, 0.987512f, 0.993756f, -1.448834f, 0.993756f};

// The same design for 1000 samples/s: t = tan(pi/1000), cos(2 pi f0/1000).
const PowerLineCleaner::Coefficients PowerLineCleaner::Notch50Hz1000 = {
    1.0f, -1.896156f, 0.993736f, 0.996868f, -1.896156f, 0.996868f};
const PowerLineCleaner::Coefficients PowerLineCleaner::Notch60Hz1000 = {
    1.0f, -1.853729f, 0.993736f, 0.996868f, -1.853729f, 0.996868f};

const PowerLineCleaner::Coefficients &PowerLineCleaner::coefficients() const
{
    if (rate == 1000)
        return frequency == 50 ? Notch50Hz1000 : Notch60Hz1000;
    return frequency == 50 ? Notch50Hz : Notch60Hz;
}

PowerLineCleaner::PowerLineCleaner() : QObject(nullptr)
{
    resetHistory();
}

void PowerLineCleaner::enable(int lineFrequency)
{
    enabled = true;
    frequency = lineFrequency;
}

void PowerLineCleaner::resetHistory()
{
    std::memset(inputHistory, 0, sizeof inputHistory);
    for (auto &row : outputHistory)
        row[0] = row[1] = row[2] = 0.0;
    ring = 0;
}

ChannelData PowerLineCleaner::cleanSample(ChannelData sample)
{
    const int j = ring;
    const int p1 = (j + 2) % 3;
    const int p2 = (j + 1) % 3;
    const Coefficients &k = coefficients();
    const double a1 = k.a1, a2 = k.a2, b0 = k.b0, b1 = k.b1, b2 = k.b2;
    for (int c = 0; c < ChannelData::MaxChannels; ++c) {
        if (!(sample.mask & (1u << c)))
            continue;
        const qint32 x = sample.data[c];
        inputHistory[c][j] = x;
        const double y = b0 * x + b1 * inputHistory[c][p1] + b2 * inputHistory[c][p2]
                         - a1 * outputHistory[c][p1] - a2 * outputHistory[c][p2];
        outputHistory[c][j] = y;
        sample.data[c] = sampleconversion::roundHalfUpToSample(y);
    }
    ring = j + 1 == 3 ? 0 : j + 1;
    return sample;
}

void PowerLineCleaner::onNewData(ChannelData data)
{
    // Both flags are read here, once per sample: a switch takes effect between two
    // samples, never inside the hand-over of one.
    if (!passThrough && enabled) {
        const ChannelData cleaned = cleanSample(data);
        emit newRecordingData(recordingCleaned ? cleaned : data);
        emit newProcessedData(cleaned);
        return;
    }
    emit newRecordingData(data);
    emit newProcessedData(data);
}

void PowerLineCleaner::onMultipleNewData(QVector<ChannelData> data)
{
    // In the chain, the block path cleans without looking at the enabled flag.
    if (!passThrough)
        for (ChannelData &sample : data)
            sample = cleanSample(sample);
    emit newMultipleProcessedData(data);
}
