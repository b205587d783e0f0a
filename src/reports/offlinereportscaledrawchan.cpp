/*
 * Labels the ticks of a Qwt axis from a fixed list. label() divides the tick value by the spacing,
 * truncates the result, and counts that many places back from the list's end, drawing the text as
 * plain text; every other value gets a blank.
 */
#include "offlinereportscaledrawchan.h"

#include <cmath>

OfflineReportScaleDrawChan::OfflineReportScaleDrawChan(const QStringList &labels, double spacing)
    : _labels(labels), _spacing(spacing)
{
}

OfflineReportScaleDrawChan::~OfflineReportScaleDrawChan() = default;

QwtText OfflineReportScaleDrawChan::label(double value) const
{
    // Channel names come from the recording: drawn as written, never as markup.
    return QwtText(labelText(_labels, _spacing, value), QwtText::PlainText);
}

QString OfflineReportScaleDrawChan::labelText(const QStringList &labels, double spacing, double value)
{
    if (spacing == 0.0 || !std::isfinite(value / spacing))
        return QStringLiteral(" ");
    // Truncation is toward zero. With labels {A,B,C} and spacing 2, value 2 gives "B" and 5.9
    // gives "A", while -1 truncates to zero and gives "C".
    const double k = std::trunc(value / spacing);
    if (k >= 0.0 && k < labels.size())
        return labels.at(labels.size() - 1 - int(k));
    return QStringLiteral(" ");
}
