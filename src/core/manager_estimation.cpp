/*
 * Derives the clock-drift and sample-rate corrections from the device's measurements through
 * ControllerPreferences. The settings are keyed by the device address. When the GUI's custom
 * trigger-sync correction is enabled it replaces the estimate; otherwise the GUI is shown the
 * estimate.
 */
#include "manager.h"

#include "gui/gui.h"

#include <QDebug>

QString Manager::_deviceKeyPrefix() const
{
    return ControllerPreferences::deviceKeyPrefix(_deviceAddress);
}

void Manager::_estimateClockDrift()
{
    int seconds = 0;
    const double drift = _device.getClockDrift(&seconds);
    _clockDriftCorrection = ControllerPreferences::estimateClockDrift(_settings, _deviceKeyPrefix(), drift, seconds);
    // _gui is used without a null check, so this needs the GUI to exist.
    if (_gui->isCustomTriggerSyncCorrectionEnabled())
        _clockDriftCorrection = _gui->getCustomTriggerSyncCorrectionValue();
    else
        _gui->setCustomTriggerSyncCorrectionValue(_clockDriftCorrection);
}

void Manager::_estimateSampleRate()
{
    int numSamples = 0;
    const QString prefix = _deviceKeyPrefix();
    // Once DriftMeasuredTime is stored for this device, the sample rate is no longer re-estimated.
    if (_settings.contains(prefix + QStringLiteral("/DriftMeasuredTime")))
        return;
    const double rate = _device.getEffectiveSampleRate(&numSamples);
    float corrector = 0.0f;
    // When the estimate is rejected, the corrector and the GUI stay unchanged.
    if (!ControllerPreferences::estimateSampleRate(_settings, prefix, _device.is1000SPS() != 0, rate, numSamples,
                                                   &corrector))
        return;
    _driftClockCorrector = corrector;
    if (_gui->isCustomTriggerSyncCorrectionEnabled())
        _driftClockCorrector = _gui->getCustomTriggerSyncCorrectionValue();
    else
        _gui->setCustomTriggerSyncCorrectionValue(_driftClockCorrector);
    qDebug() << "********** _driftClockCorrector" << _driftClockCorrector << "***********";
}
