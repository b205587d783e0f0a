#pragma once

#include <QString>

#include <qwt_scale_draw.h>

// Band names under the band-power bars. The band plot has its five bars at 2, 4,
// 6, 8 and 10 (and the custom band at 12); the custom plot one bar at 2.
class ScaleDrawFeatures : public QwtScaleDraw
{
public:
    ScaleDrawFeatures() = default;
    ~ScaleDrawFeatures() override = default;

    void setIsCustom(bool custom) { _isCustom = custom; }
    void setCustomBandName(const QString &name) { _customBandName = name; }
    bool isCustom() const { return _isCustom; }
    QString customBandName() const { return _customBandName; }

    QwtText label(double value) const override;

private:
    bool _isCustom = false;
    QString _customBandName;
};
