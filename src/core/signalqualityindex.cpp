/*
 * Turns per-channel contact features into the published figures: computePass asks the feature
 * object for each channel in turn, copies its five raw figures and adds the index from
 * qualityIndex, while isPassDue picks the sample counts on which a pass runs.
 */
#include "signalqualityindex.h"

#include "processing/signalqualityfeatures.h"

#include <cmath>

namespace SignalQualityIndex {

bool isPassDue(int samplesSinceReset)
{
    // Counts 1000, 2000 and so on are due; 0 and every count in between are not.
    return samplesSinceReset > 0 && samplesSinceReset % SamplesPerPass == 0;
}

double qualityIndex(double offsetMillivolts, float rms49_51, float rms59_61, float rms1_40)
{
    const float mains = float(double(rms49_51) + double(rms59_61));
    const float broad = rms1_40;
    const float mainsRatio = mains / 100.0f;
    const double mainsTerm = double(mainsRatio * mainsRatio);
    const double offsetRatio = offsetMillivolts / 280.0;
    const double broadRatio = double(broad) / 250.0;
    // Example: 280 mV offset with no mains or broadband noise gives tanh(1), about 0.76; all zero
    // gives 0. A NaN in any input carries through to q.
    const float q = float(std::tanh(std::sqrt(offsetRatio * offsetRatio + mainsTerm) + broadRatio * broadRatio));
    if (std::isnan(q))
        return 1.0;
    return double(q);
}

Pass computePass(SignalQualityFeatures &features, int channels)
{
    Pass pass;
    const int n = channels > 0 ? channels : 0;
    pass.offsets.reserve(n);
    pass.drifts.reserve(n);
    pass.rms49_51.reserve(n);
    pass.rms59_61.reserve(n);
    pass.rms1_40.reserve(n);
    pass.quality.reserve(n);
    for (int i = 0; i < n; ++i) {
        // Must run before the reads below: the feature members hold only the most recently
        // computed channel.
        features.computeChannelFeatures(i);
        pass.offsets.append(features.offset);
        pass.drifts.append(features.drift);
        pass.rms49_51.append(double(features.rms49_51));
        pass.rms59_61.append(double(features.rms59_61));
        pass.rms1_40.append(double(features.rms1_40));
        pass.quality.append(qualityIndex(features.offset, features.rms49_51, features.rms59_61, features.rms1_40));
    }
    return pass;
}

} // namespace SignalQualityIndex
