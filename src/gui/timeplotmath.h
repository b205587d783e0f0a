#pragma once

#include <QString>
#include <QStringList>

// Arithmetic and texts of the time plot, its navigation and its zoom, as pure
// functions of their inputs; the window applies them to its widgets.
namespace TimePlotMath
{
// The time scales (seconds) the window accepts; anything else is brought into it.
constexpr int MinScale = 2;
constexpr int MaxScale = 30;
int boundedScale(int seconds);

// Seconds shown by the time plot, read from the time-scale box: a whole number
// within the accepted scales, otherwise the scale in use (itself kept in range).
int shownSeconds(const QString &timeScaleText, int currentScale);

// "HH:mm:ss" of the seconds counted from midnight, wrapping after 24 hours.
QString timeText(int seconds);

// Left edge of a slider's time label: the handle's place for value v on a slider of
// range [minimum, maximum] and width pixels, centred for a label of labelWidth.
// An empty range puts the label at the slider's start.
int sliderLabelX(int value, int minimum, int maximum, int sliderWidth, int labelWidth, int panelX, int sliderX);

// Paging by the window length d (at least 1).
int pageUpTarget(int value, int d, int maximum);
int pageDownTarget(int value, int d);

// Replot interval of the time plot: (rate / seconds) * factor, truncated.
int replotInterval(int samplingRate, int seconds, double factor);

// Y-zoom label steps. The time plot has one more decade than the channel views.
int zoomInTimePlot(int v);
int zoomOutTimePlot(int v);
int zoomInChannelView(int v);
int zoomOutChannelView(int v);
constexpr int MinZoomLabel = 10;
constexpr int MaxZoomLabel = 400000;

// Text of a marker label: code, ": " and the description of its table row (rows
// hold codes 1..), the stimulation event names for 201..205, or the code alone.
QString markerText(int code, const QStringList &descriptions);

// Tick interval of the file sliders for a recording of that many seconds.
int sliderTickInterval(int durationSeconds);

// Export targets offered for a recording with that file suffix.
QStringList exportItems(const QString &suffix, bool isSDCardFile, const QString &eegUnits);

// Default channel names of text and SD-card recordings (20 and 32 channels).
const QStringList &defaultNames20();
const QStringList &defaultNames32();
// Default channel names of the 20- and 32-channel devices.
const QStringList &deviceNames20();
const QStringList &deviceNames32();
} // namespace TimePlotMath
