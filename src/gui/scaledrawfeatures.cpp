#include "scaledrawfeatures.h"

// The custom band's name is typed by the user: drawn as written, never as markup.
QwtText ScaleDrawFeatures::label(double value) const
{
    if (_isCustom)
        return QwtText(value == 2 ? _customBandName : QStringLiteral(" "), QwtText::PlainText);
    if (value == 2)
        return QwtText(QStringLiteral("Delta"));
    if (value == 4)
        return QwtText(QStringLiteral("Theta"));
    if (value == 6)
        return QwtText(QStringLiteral("Alpha"));
    if (value == 8)
        return QwtText(QStringLiteral("Beta"));
    if (value == 10)
        return QwtText(QStringLiteral("Gamma"));
    if (value == 12)
        return QwtText(_customBandName, QwtText::PlainText);
    return QwtText(QStringLiteral(" "));
}
