#pragma once

#include <QVector>

class SignalQualityFeatures;

// The electrode contact figures the controller publishes while a device streams:
// five raw figures per channel and one quality index between 0 (perfect contact) and
// 1 (poor contact). The index is
//   tanh( sqrt( (offset / 280 mV)^2 + ((mains49_51 + mains59_61) / 100 uV)^2 ) + (rms1_40 / 250 uV)^2 ).
namespace SignalQualityIndex {

// Samples between two quality passes.
constexpr int SamplesPerPass = 1000;

// Whether the sample with this running count (counted from 1 after a reset) triggers a pass.
bool isPassDue(int samplesSinceReset);

// The index of one channel. A channel with no usable figures (any of them NaN, as for a
// channel that never carried data) gets 1.0, a poor contact.
double qualityIndex(double offsetMillivolts, float rms49_51, float rms59_61, float rms1_40);

struct Pass
{
    QVector<double> offsets;  // millivolts
    QVector<double> drifts;   // microvolts per second
    QVector<double> rms49_51; // microvolts
    QVector<double> rms59_61;
    QVector<double> rms1_40;
    QVector<double> quality;
};

// One pass over channels 0 .. channels - 1 of the features' buffers. A channel whose
// buffer is empty keeps its NaN figures and gets the index 1.0.
Pass computePass(SignalQualityFeatures &features, int channels);

} // namespace SignalQualityIndex
