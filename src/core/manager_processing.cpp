#include "manager.h"

#include "gui/gui.h"
#include "recording/channellayoutstore.h"

#include <QDebug>

// ---- noise filter -------------------------------------------------------------------------

// The cleaner stays connected between the raw streams and their consumers at all times;
// switching it in or out only changes the state it reads for each sample or block on
// the main thread. Samples queued between threads therefore meet a consistent chain:
// every one reaches the recording, the pre-filter and the streaming server exactly once,
// in order, and no switch has to wait for the reader.
void Manager::noiseFilterSliderChanged(int value)
{
    qDebug() << "Manager::noiseFilterSliderChanged" << value;
    _settings.setValue(QStringLiteral("noiseFilter"), value);
    if (value == 0 || value == 1) {
        if (!_powerLineCleaner.isEnabled()) {
            // The recording keeps the samples its option asks for: raw ones unless cleaned
            // ones were chosen, so the session files never name a line filter the data do
            // not have.
            _powerLineCleaner.setRecordingCleaned(_settings.value(QStringLiteral("noiseFilterRecording")).toBool());
        }
        _powerLineCleaner.enable(value == 1 ? 50 : 60);
        _powerLineCleaner.setPassThrough(false);
    } else if (value == 2) {
        if (_powerLineCleaner.isEnabled()) {
            _powerLineCleaner.disable();
            _powerLineCleaner.setPassThrough(true);
        }
    }
}

void Manager::noiseFilterRecordingSliderChanged(int value)
{
    qDebug() << "Manager::noiseFilterRecordingSliderChanged" << value;
    const bool cleaned = value != 1;
    _settings.setValue(QStringLiteral("noiseFilterRecording"), cleaned);
    // Cleaned samples reach the recording only while the cleaner is on.
    _powerLineCleaner.setRecordingCleaned(cleaned);
}

// ---- FIR filters ----------------------------------------------------------------------------

namespace {
QVector<double> designFromCutOffs(double fc1, double fc2)
{
    // A NaN lower cut-off is not 0: it takes the band-pass design. Both filters take
    // the pre-filter's output.
    constexpr int Taps = 500;
    if (fc1 == 0.0)
        return FirFilter::lowPassCoeff(fc2, Taps, PreFilter::OutputRate);
    return FirFilter::bandPassCoeff(fc1, fc2, Taps, PreFilter::OutputRate);
}
} // namespace

void Manager::updateVisFilterCoeff(double fc1, double fc2)
{
    _visFirFilter.setCoefficients(designFromCutOffs(fc1, fc2));
    _updateDisplayDelay();
    qDebug() << "Visualization Filter Updated" << fc1 << "-" << fc2;
}

void Manager::updateFilterCoeff(double fc1, double fc2)
{
    _hpFirFilter.setCoefficients(designFromCutOffs(fc1, fc2));
    _settings.setValue(QStringLiteral("BPF_Fc1"), fc1);
    _settings.setValue(QStringLiteral("BPF_Fc2"), fc2);
    qDebug() << "_hpFirFilter Filter Updated" << fc1 << "-" << fc2;
}

void Manager::visualizationFiltersEnable(bool enable)
{
    // The window's switch is the display filter's: the analysis filter keeps following the
    // cut-off bars, so band power stays band-passed while the plots show raw samples.
    _settings.setValue(QStringLiteral("visFiltersE"), enable);
    _visFirFilter.resetBuffers();
    if (enable)
        _visFirFilter.enable();
    else
        _visFirFilter.disable();
    _updateDisplayDelay();
}

// At the recording's end nothing follows for the filters to read, and the plots would
// stop their delay short of it: the pre-filter and the display filter are run out past
// the last sample with its value, as a zero-phase filter meets an edge, and the window
// draws what they give out up to the recording's end. The analysis filter takes none
// of it: band power is measured on recorded samples only.
void Manager::onEofReached()
{
    const QVector<ChannelData> tail = _visFirFilter.runOut(_preFilter.runOut());
    if (_gui && !tail.isEmpty())
        _gui->showDisplayTail(tail);
}

// ---- options the window also hands to the components directly -----------------------------

void Manager::invertPolaritySliderChanged(int value)
{
    _settings.setValue(QStringLiteral("invertPolarity"), value != 1);
}

void Manager::onSetEOGCorrection(bool enable)
{
    qDebug() << "Manager::onSetEOGCorrection" << enable;
    _settings.setValue(QStringLiteral("EOGCorrection"), enable);
}

void Manager::onSetEOGCorrectionDuration(int value)
{
    qDebug() << "Manager::onSetEOGCorrectionDuration" << value;
    _settings.setValue(QStringLiteral("EOGCorrectionDuration"), value);
}

void Manager::onSetChannelListOrder()
{
    const int order = ChannelLayoutStore::getChannelListOrder();
    qDebug() << "Manager::onSetChannelListOrder" << order;
    _settings.setValue(QStringLiteral("ChannelListOrder"), order);
}

void Manager::onTabWidgetCurrentChanged(int index)
{
    qDebug() << "Manager::onTabWidgetCurrentChanged" << index;
    if (index == 0)
        _bandPowerExtraction.setActive(false);
    else if (index == 1)
        _bandPowerExtraction.setActive(true);
}

void Manager::onComboChanSpectrumIndexChanged(int index)
{
    _bandPowerExtraction.setSpectrumChannel(index);
}

void Manager::onCustomTriggerSyncCorrectionEnabled(bool b)
{
    _settings.setValue(QStringLiteral("CustomTriggerSyncCorrection"), b);
    _estimateSampleRate();
}

void Manager::onCustomTriggerSyncCorrectionChanged()
{
    _settings.setValue(QStringLiteral("CustomTriggerSyncCorrectionValue"), _gui->getCustomTriggerSyncCorrectionValue());
    if (_gui->isCustomTriggerSyncCorrectionEnabled())
        _estimateSampleRate();
}
