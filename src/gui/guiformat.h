#pragma once

#include <QList>
#include <QString>
#include <QVector>

// Texts the main window shows, as pure functions of their inputs.
namespace GuiFormat
{
// A question longer than 48 characters without a line break at or before index
// 48 gets one inserted at index 47.
QString breakQuestion(const QString &question);

// "v1.4.10" -> "1.4": first character dropped, then cut before the last "."
// (empty without a ".").
QString shortVersion(const QString &version);

// The newest OpenGL version whose flag and every older one's is present, from the
// flags of QGLFormat::openGLVersionFlags().
QString openGLVersionText(int versionFlags);

// Link-statistics lines.
QString burstLine(int totalPackets, int countPackets, int maxPackets, int minPackets);
QString rateLine(int rate, int rateSum, int rateCount, int rateMax, int rateMin);
QString rate2Line(float rate, float rateSum, float rateCount, float rateMax, float rateMin);
QString lossLine(int lost, int totalPackets, int seconds);

// Streaming-server activity bar: clear gives 0, a negative value steps by 10 and
// wraps from 90 to 0, any other value is taken as it is.
int tcpProgressValue(int current, int value, bool clear);

// The fewest decimals, from 0 up to maxDecimals, at which every two neighbouring
// values of the list read differently in fixed notation; maxDecimals when none do.
int separatingDecimals(const QVector<double> &values, int maxDecimals);

// One client per line, in list order, no trailing line break.
QString clientsText(const QList<QString> &clients);
} // namespace GuiFormat
