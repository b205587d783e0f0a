#pragma once

#include <QString>
#include <QStringList>

#include <qwt_scale_draw.h>

// Channel names on the left axis of the multichannel time plot. Rows are 50 axis
// units apart; entry j names the row drawn at height 50 * (j + 1), so entry 0 is
// the lowest trace.
class ScaleDrawChan : public QwtScaleDraw
{
public:
    static constexpr int MaxChannels = 32;
    static constexpr int RowSpacing = 50;

    ScaleDrawChan() = default;
    ~ScaleDrawChan() override = default;

    // Copies up to 32 names into entries 0..; the others keep their text.
    void setChannelNames(const QStringList &names);
    void setChannelName(int entry, const QString &name);
    void setChannelCount(int count) { _channelCount = count; }
    int channelCount() const { return _channelCount; }

    QwtText label(double value) const override;

private:
    int _channelCount = 0;
    QString _channelNames[MaxChannels];
};
