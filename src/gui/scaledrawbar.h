#pragma once

#include <qwt_scale_draw.h>

// Tick labels of the spectrogram's colour-bar axis: numbers padded with leading
// blanks to at least four characters, so the axis keeps its width as the range
// changes.
class ScaleDrawBar : public QwtScaleDraw
{
public:
    ScaleDrawBar() = default;
    ~ScaleDrawBar() override = default;

    QwtText label(double value) const override;
};
