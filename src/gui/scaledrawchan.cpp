#include "scaledrawchan.h"

#include <cmath>

void ScaleDrawChan::setChannelNames(const QStringList &names)
{
    for (int j = 0; j < MaxChannels && j < names.size(); ++j)
        _channelNames[j] = names.at(j);
}

void ScaleDrawChan::setChannelName(int entry, const QString &name)
{
    if (entry >= 0 && entry < MaxChannels)
        _channelNames[entry] = name;
}

// Channel names come from recordings and the user: drawn as they are written, never
// interpreted as markup.
QwtText ScaleDrawChan::label(double value) const
{
    const QwtText blank(QStringLiteral(" "), QwtText::PlainText);
    const double row = std::trunc(value / RowSpacing);
    // Also catches NaN and values beyond the int range.
    if (!(row >= 1.0) || row > _channelCount)
        return blank;
    const int entry = int(row) - 1;
    if (entry >= MaxChannels)
        return QwtText(QString(), QwtText::PlainText);
    return QwtText(_channelNames[entry], QwtText::PlainText);
}
