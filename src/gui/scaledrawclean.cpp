/*
 * Every tick label is a single blank, so ticks and axis width stay while no number shows.
 */
#include "scaledrawclean.h"

#include <QString>

QwtText ScaleDrawClean::label(double) const
{
    return QwtText(QStringLiteral(" "));
}
