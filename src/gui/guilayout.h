#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

// The main window's hand-made layout: the form places every widget at absolute
// coordinates, and on every resize the window moves and stretches them by the
// size difference to the layout it was last laid out for. The arithmetic lives
// here, as pure functions; the window applies it to its widgets.
namespace GuiLayout
{
// How a widget follows a size change of dw by dh pixels.
enum class Anchor {
    MoveRight,       // left and right edge move by dw
    MoveRightTaller, // moved right, bottom edge moves by dh
    MoveRightDown,   // moved right and moved down
    Wider,           // right edge moves by dw
    WiderTaller,     // right edge by dw, bottom edge by dh
    WiderMoveDown,   // right edge by dw, top and bottom edge by dh
};

struct AnchorRule
{
    const char *objectName;
    Anchor anchor;
};

// Every anchored widget of the form, each listed once.
const QVector<AnchorRule> &anchorRules();

QRect applyAnchor(const QRect &rect, Anchor anchor, int dw, int dh);

// The three plots of the "Features" page share the extra height in halves and the
// extra width of the two bar plots in thirds.
QRect bandTemporalRect(const QRect &rect, int dw, int dh);
QRect bandFeatureRect(const QRect &rect, int dw, int dh);
QRect bandFeatureCustomRect(const QRect &rect, int dw, int dh);

// Shrinks a box of width x height (kept at least 1 x 1) one pixel at a time until
// its aspect ratio reaches the single-precision target: the height while the box
// is narrower than the target, the width while it is wider.
QSize fitToRatio(int width, int height, float target);

// Aspect targets of the scalp view (595 / 435) and the head picture (480 / 540).
float scalpViewRatio();
float headPictureRatio();

// Scalp view box for a window of that size.
QSize scalpViewSize(int windowWidth, int windowHeight);
// Head picture box for a window of that size.
QSize headPictureSize(int windowWidth, int windowHeight);

// An electrode label at its design position on the 480 x 540 picture, placed on a
// picture of x by y pixels (rounded), its size following the picture's scale.
QRect electrodeLabelRect(const QPoint &design, int x, int y);
// A head text label moved with the picture (truncated, size kept).
QPoint headLabelPosition(const QPoint &design, int x, int y);
// The label's style sheet with its corner radius set to r pixels.
QString withBorderRadius(const QString &styleSheet, int radius);

// Pixels per second of the time plot's canvas for the text of the time-scale box;
// a text that is not a positive whole number falls back to fallbackSeconds
// (0 when neither gives a scale).
int markerPixelsPerSecond(int canvasWidth, const QString &timeScaleText, int fallbackSeconds);
// Left edge of a marker text label for a marker t seconds into the window.
int markerLabelLeft(int pixelsPerSecond, double t, int plotX, int plotWidth, int canvasWidth);
// Top edge of a marker label after a re-layout.
int markerLabelTop(int top, int plotHeight);
} // namespace GuiLayout
