/*
 * Builds the strings and small numbers the main window shows, each as a pure function of its
 * arguments with no shared state. The texts cover a line-broken question, a short version number,
 * the supported OpenGL version, link-statistics lines built from packet counts and sampling rates,
 * and the connected-client list. The numbers are the streaming-server activity bar's value and how
 * many decimals tell neighbouring values of a list apart.
 */
#include "guiformat.h"

#include <QGLFormat>
#include <QStringList>

namespace GuiFormat
{
QString breakQuestion(const QString &question)
{
    QString text = question;
    // lastIndexOf searches backwards from index 48, so any break up to there counts; a
    // 60-character question without one becomes 47 characters, a line break and the remaining 13.
    if (text.length() > 48 && text.lastIndexOf(QLatin1Char('\n'), 48) < 0)
        text.insert(47, QLatin1Char('\n'));
    return text;
}

QString shortVersion(const QString &version)
{
    // An empty or one-character version leaves an empty text, and so an empty result.
    QString text = version.mid(1);
    const int dot = text.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : text.left(dot);
}

QString openGLVersionText(int versionFlags)
{
    if (!(versionFlags & QGLFormat::OpenGL_Version_1_1))
        return QStringLiteral("Not supported");
    static const struct {
        int flag;
        const char *previous;
    } steps[] = {
        {QGLFormat::OpenGL_Version_1_2, "1.1"}, {QGLFormat::OpenGL_Version_1_3, "1.2"},
        {QGLFormat::OpenGL_Version_1_4, "1.3"}, {QGLFormat::OpenGL_Version_1_5, "1.4"},
        {QGLFormat::OpenGL_Version_2_0, "1.5"}, {QGLFormat::OpenGL_Version_2_1, "2.0"},
        {QGLFormat::OpenGL_Version_3_0, "2.1"},
    };
    // Steps run from 1.2 upward, and the first missing flag names the version before it: flags up
    // to 2.0 without 2.1 give "2.0". With all seven present the loop ends and the last text is
    // returned.
    for (const auto &step : steps) {
        if (!(versionFlags & step.flag))
            return QString::fromLatin1(step.previous);
    }
    return QStringLiteral("3.0 or higher");
}

QString burstLine(int totalPackets, int countPackets, int maxPackets, int minPackets)
{
    // Shown with 6 significant digits: 1000 packets over 3 bursts reads 333.333.
    const double average = double(totalPackets) / double(countPackets);
    return QStringLiteral("EEG samples per burst:") + QStringLiteral(" Avg. ") + QString::number(average, 'g', 6)
           + QStringLiteral(" ;") + QStringLiteral(" Max. ") + QString::number(maxPackets) + QStringLiteral(" ;")
           + QStringLiteral(" Min. ") + QString::number(minPackets) + QStringLiteral(" ");
}

QString rateLine(int rate, int rateSum, int rateCount, int rateMax, int rateMin)
{
    // Integer average, truncated: 1000 over 3 readings gives 333; with no readings it shows 0.
    const int average = rateCount != 0 ? rateSum / rateCount : 0;
    return QStringLiteral("EEG sampling rate: ") + QString::number(rate) + QStringLiteral(" samples/sec.;")
           + QStringLiteral(" Avg. ") + QString::number(average) + QStringLiteral(" samples/sec.;")
           + QStringLiteral(" Max. ") + QString::number(rateMax) + QStringLiteral(" samples/sec.;")
           + QStringLiteral(" Min. ") + QString::number(rateMin) + QStringLiteral(" samples/sec.");
}

QString rate2Line(float rate, float rateSum, float rateCount, float rateMax, float rateMin)
{
    const auto g = [](float v) { return QString::number(double(v), 'g', 6); };
    return QStringLiteral("EEG sampling rate2: ") + g(rate) + QStringLiteral(" samples/sec.;")
           + QStringLiteral(" Avg. ") + g(rateSum / rateCount) + QStringLiteral(" samples/sec.;")
           + QStringLiteral(" Max. ") + g(rateMax) + QStringLiteral(" samples/sec.;") + QStringLiteral(" Min. ")
           + g(rateMin) + QStringLiteral(" samples/sec.");
}

QString lossLine(int lost, int totalPackets, int seconds)
{
    // Share of lost packets in percent: 5 lost of 200 gives 2.5.
    const double percent = double(lost) * 100.0 / double(totalPackets);
    return QStringLiteral("Packets lost ") + QString::number(lost) + QStringLiteral("/")
           + QString::number(totalPackets) + QStringLiteral("  ") + QString::number(percent, 'g', 6)
           + QStringLiteral("% \t\tTime: ") + QString::number(seconds) + QStringLiteral(" secs.");
}

int tcpProgressValue(int current, int value, bool clear)
{
    if (clear)
        return 0;
    // A negative value advances the current value: 35 steps to 45, and 90 wraps to 0.
    if (value < 0)
        return (current + 10) % 100;
    return value;
}

QString clientsText(const QList<QString> &clients)
{
    return QStringList(clients).join(QLatin1Char('\n'));
}

int separatingDecimals(const QVector<double> &values, int maxDecimals)
{
    for (int decimals = 0; decimals < maxDecimals; ++decimals) {
        bool apart = true;
        // Only neighbours are compared, and the inner loop stops at the first pair that reads the
        // same. For 1.0, 1.2, 2.0 at 0 decimals the texts are 1, 1, 2, which fails; at 1 decimal
        // they are 1.0, 1.2, 2.0, which gives 1. A list of fewer than two values gives 0 when
        // maxDecimals is above 0.
        for (int i = 1; i < values.size() && apart; ++i)
            apart = QString::number(values.at(i - 1), 'f', decimals) != QString::number(values.at(i), 'f', decimals);
        if (apart)
            return decimals;
    }
    return maxDecimals;
}
} // namespace GuiFormat
