/*
 * Renders a ProtocolElectrode as text: one "label: value" line per field in declaration order,
 * with the integers in decimal and the two frequencies in the short %g form.
 */
#include "protocolelectrode.h"

#include <QStringList>

namespace {
// %g keeps up to six significant digits and drops trailing zeros: 10.0 prints as "10", 0.5 as
// "0.5", and 1234567.0 as "1.23457e+06".
QString generalNumber(double v)
{
    return QString::asprintf("%g", v);
}
} // namespace

QString ProtocolElectrode::toString() const
{
    QStringList lines;
    lines << QStringLiteral("electrodeTypeBasic: ") + QString::number(electrodeTypeBasic)
          << QStringLiteral("ampValue: ") + QString::number(ampValue)
          << QStringLiteral("offsetValue: ") + QString::number(offsetValue)
          << QStringLiteral("freqValue: ") + generalNumber(freqValue)
          << QStringLiteral("retValue: ") + QString::number(retValue)
          << QStringLiteral("electrodeTypeAdv: ") + QString::number(electrodeTypeAdv)
          << QStringLiteral("Atdcs: ") + QString::number(Atdcs)
          << QStringLiteral("Atacs: ") + QString::number(Atacs)
          << QStringLiteral("Ftacs: ") + generalNumber(Ftacs)
          << QStringLiteral("Ptacs: ") + QString::number(Ptacs)
          << QStringLiteral("Atrns: ") + QString::number(Atrns)
          << QStringLiteral("position: ") + position;
    // Twelve lines joined this way hold eleven newlines, with none after the position line.
    return lines.join(QLatin1Char('\n'));
}
