#pragma once

#include <QStringList>

#include <qwt_scale_draw.h>

// Axis labels of the report plots: the tick at k spacings from zero shows the label k
// places from the end of the list, other ticks a blank.
class OfflineReportScaleDrawChan : public QwtScaleDraw
{
public:
    OfflineReportScaleDrawChan(const QStringList &labels, double spacing);
    ~OfflineReportScaleDrawChan() override;

    QwtText label(double value) const override;

    // The label text for an axis value (pure form of label()).
    static QString labelText(const QStringList &labels, double spacing, double value);

private:
    QStringList _labels;
    double _spacing;
};
