#pragma once

#include <QMetaType>
#include <QString>
#include <QVector>

// A named frequency band; a spectral bin belongs to it when low <= f <= high, so a bin
// on the shared edge of two neighbouring bands counts in both.
struct FrequencyBand
{
    QString name;
    double low = 0.0;  // Hz
    double high = 0.0; // Hz

    FrequencyBand() = default;
    FrequencyBand(const QString &name, double low, double high) : name(name), low(low), high(high) {}
    bool operator==(const FrequencyBand &o) const { return name == o.name && low == o.low && high == o.high; }
};

Q_DECLARE_METATYPE(FrequencyBand)
Q_DECLARE_METATYPE(QVector<FrequencyBand>)
