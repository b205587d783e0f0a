// Signal-quality monitoring: every device sample feeds the per-channel quality
// features, and every 1000 samples the controller publishes the raw figures and one
// quality index per channel (0 perfect contact, near 1 poor contact).
#include "manager.h"

#include "signalqualityindex.h"

void Manager::onNewEEGData(ChannelData data)
{
    // The data-rate check resets its own counter every second; the quality pass counts
    // for itself, so it still comes every 1000 samples at any rate.
    ++_eegSamplesCounter;
    ++_qualitySamplesCounter;
    _lastEEGTimestamp = data.timeStamp;
    const int channels = qBound(0, _numberOfChannels, int(ChannelData::MaxChannels));
    for (int i = 0; i < channels; ++i)
        if (data.mask & (1u << i))
            _signalQuality.addSample(double(data.data[i]), i);
    if (SignalQualityIndex::isPassDue(_qualitySamplesCounter)) {
        _qualitySamplesCounter = 0;
        _computeSignalQuality();
    }
}

void Manager::_computeSignalQuality()
{
    const SignalQualityIndex::Pass pass =
        SignalQualityIndex::computePass(_signalQuality, qBound(0, _numberOfChannels, int(ChannelData::MaxChannels)));
    emit newQualityData(pass.offsets, pass.drifts, pass.rms49_51, pass.rms59_61, pass.rms1_40);
    emit newQualityData(pass.quality, qulonglong(_lastEEGTimestamp));
}
