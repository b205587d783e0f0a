/*
 * Helpers of the time plot: scale bounds, slider label placement, paging, zoom steps, marker and
 * export texts, and default channel lists. Nothing keeps state except the function-local static
 * name lists, which are built once on first use.
 */
#include "timeplotmath.h"

#include <QTime>

#include <cmath>

namespace TimePlotMath
{
int boundedScale(int seconds)
{
    return qBound(MinScale, seconds, MaxScale);
}

int shownSeconds(const QString &timeScaleText, int currentScale)
{
    bool ok = false;
    // Example: " 10 " gives 10; "40" or "abc" falls back to the current scale clamped to 2..30.
    const int v = timeScaleText.trimmed().toInt(&ok, 10);
    if (ok && v >= MinScale && v <= MaxScale)
        return v;
    return boundedScale(currentScale);
}

QString timeText(int seconds)
{
    // addSecs wraps around midnight: 3725 gives "01:02:05" and 86400 gives "00:00:00".
    return QTime(0, 0).addSecs(seconds).toString();
}

int sliderLabelX(int value, int minimum, int maximum, int sliderWidth, int labelWidth, int panelX, int sliderX)
{
    // Example: width 200 over range 0..100 gives step 1.96; value 50 with labelWidth 40 gives 98 -
    // 20 = 78, before the panel and slider offsets and 10 pixels are added.
    const double step = maximum > minimum ? double(sliderWidth) / double(maximum - minimum) * 0.98 : 0.0;
    const int x = int(std::trunc((value - minimum) * step - labelWidth / 2));
    return x + panelX + sliderX + 10;
}

int pageUpTarget(int value, int d, int maximum)
{
    d = qMax(1, d);
    // Steps up to the next multiple of d, capped at maximum: value 7, d 5 gives 10; value 10 gives
    // 15.
    return qMin(value + d - value % d, maximum);
}

int pageDownTarget(int value, int d)
{
    d = qMax(1, d);
    // Steps down to the multiple of d below: value 12, d 5 gives 5; value 10 gives 5. No lower
    // bound is applied: value 3 gives -5.
    return value - value % d - d;
}

int replotInterval(int samplingRate, int seconds, double factor)
{
    if (seconds <= 0)
        return 0;
    // The integer division runs before the factor: rate 250 over 30 seconds gives 8, then 8 *
    // factor is truncated.
    return int(std::trunc((samplingRate / seconds) * factor));
}

int zoomInTimePlot(int v)
{
    // The step is the decade v lies in, its upper bound included: 100 gives 90 and 1000 gives 900,
    // while zooming out from 100 gives 200. The MinZoomLabel and MaxZoomLabel bounds are not
    // applied here.
    if (v <= 100)
        return v - 10;
    if (v <= 1000)
        return v - 100;
    if (v <= 10000)
        return v - 1000;
    return v - 10000;
}

int zoomOutTimePlot(int v)
{
    if (v < 100)
        return v + 10;
    if (v < 1000)
        return v + 100;
    if (v < 10000)
        return v + 1000;
    return v + 10000;
}

int zoomInChannelView(int v)
{
    if (v <= 100)
        return v - 10;
    if (v <= 1000)
        return v - 100;
    return v - 1000;
}

int zoomOutChannelView(int v)
{
    if (v < 100)
        return v + 10;
    if (v < 1000)
        return v + 100;
    return v + 1000;
}

QString markerText(int code, const QStringList &descriptions)
{
    static const char *const stimulation[] = {"Start Stimulation", "Stop Stimulation", "Corvane Amplitude Change",
                                              "Corvane Frequency Change", "Corvane Phase Change"};
    const int rows = descriptions.size();
    // Table rows come first; a stimulation name is used only when the table has fewer rows than
    // the code.
    if (code >= 1 && code <= rows)
        return QString::number(code) + QStringLiteral(": ") + descriptions.at(code - 1);
    if (code > rows && code >= 201 && code <= 205)
        return QString::number(code) + QStringLiteral(": ") + QLatin1String(stimulation[code - 201]);
    return QString::number(code);
}

int sliderTickInterval(int durationSeconds)
{
    // Example: 7200 seconds gives 300, 7201 gives 3600, 599 gives 60.
    if (durationSeconds > 7200)
        return 3600;
    if (durationSeconds > 599)
        return 300;
    return 60;
}

QStringList exportItems(const QString &suffix, bool isSDCardFile, const QString &eegUnits)
{
    if (suffix == QLatin1String("zvdf"))
        return {QStringLiteral(".easy"), QStringLiteral(".edf")};
    if (suffix == QLatin1String("sdeeg"))
        return {QStringLiteral(".easy")};
    QStringList items{QStringLiteral(".zvdf"), QStringLiteral(".edf")};
    if (isSDCardFile)
        items << QStringLiteral(".easy");
    if ((suffix == QLatin1String("easy") || suffix == QLatin1String("info")) && eegUnits == QLatin1String("nV"))
        items << QStringLiteral(".easy (uV)");
    return items;
}

const QStringList &defaultNames20()
{
    static const QStringList names{"P7", "P4", "Cz", "Pz", "P3", "P8", "O1", "O2", "T8", "F8",
                                   "C4", "F4", "Fp2", "Fz", "C3", "F3", "Fp1", "T7", "F7", "EXT"};
    return names;
}

const QStringList &defaultNames32()
{
    static const QStringList names = [] {
        // The first 19 names, dropping "EXT", plus 13 more make 32.
        QStringList n = defaultNames20().mid(0, 19);
        n << "Oz" << "PO4" << "FC6" << "FC2" << "AF4" << "CP6" << "CP2" << "CP1" << "CP5" << "FC1" << "FC5" << "AF3"
          << "PO3";
        return n;
    }();
    return names;
}

const QStringList &deviceNames20()
{
    return defaultNames20();
}

const QStringList &deviceNames32()
{
    static const QStringList names = [] {
        // The same 19 names padded with 13 "X" entries to 32.
        QStringList n = defaultNames20().mid(0, 19);
        while (n.size() < 32)
            n << QStringLiteral("X");
        return n;
    }();
    return names;
}
} // namespace TimePlotMath
