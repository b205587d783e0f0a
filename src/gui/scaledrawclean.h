#pragma once

#include <qwt_scale_draw.h>

// An axis that keeps its ticks and its width but shows no numbers.
class ScaleDrawClean : public QwtScaleDraw
{
public:
    ScaleDrawClean() = default;
    ~ScaleDrawClean() override = default;

    QwtText label(double value) const override;
};
