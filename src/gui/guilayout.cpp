/*
 * Computes widget geometry for a window that has grown by dw and dh pixels from its design size. A
 * static table maps object names to Anchor kinds, and applyAnchor turns one rect into its moved or
 * grown rect. The band helpers split the growth among three band-power areas. fitToRatio trims a
 * size to an aspect ratio for the scalp view and head picture, and the label helpers scale points
 * given in 480 by 540 design coordinates. The remaining functions patch a style sheet's border
 * radius and place time-marker labels on a plot.
 */
#include "guilayout.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace GuiLayout
{
const QVector<AnchorRule> &anchorRules()
{
    using A = Anchor;
    // Built once on the first call and kept from then on; later calls return the same table.
    static const QVector<AnchorRule> rules = {
        {"cancel", A::MoveRight},
        {"maximize", A::MoveRight},
        {"minimize", A::MoveRight},
        {"ZVImg", A::MoveRight},
        {"keloraImg", A::MoveRight},
        {"wdgEnableChannel_E8", A::MoveRight},
        {"wdgEnableChannel_E20", A::MoveRight},
        {"wdgEnableChannel_E32", A::MoveRight},
        {"lblTime_16", A::MoveRight},
        {"zoomInYT", A::MoveRight},
        {"zoomOutYT", A::MoveRight},
        {"uVMonitoring", A::MoveRight},
        {"uVCh1_7", A::MoveRight},
        {"uv_5", A::MoveRight},
        {"autoscaleCh", A::MoveRight},
        {"lblTime_65", A::MoveRight},
        {"btnDelta", A::MoveRight},
        {"btnTheta", A::MoveRight},
        {"btnAlpha", A::MoveRight},
        {"btnBeta", A::MoveRight},
        {"btnGamma", A::MoveRight},
        {"btnDefault", A::MoveRight},
        {"btnDelta_3", A::MoveRight},
        {"btnTheta_2", A::MoveRight},
        {"btnAlpha_2", A::MoveRight},
        {"btnBeta_2", A::MoveRight},
        {"btnGamma_2", A::MoveRight},
        {"btnDefault_2", A::MoveRight},
        {"line_29", A::MoveRight},
        {"line_12", A::MoveRight},
        {"LowerFrecLabel", A::MoveRight},
        {"LowerFrecLabel_2", A::MoveRight},
        {"UpperFrecLabel", A::MoveRight},
        {"UpperFrecLabel_3", A::MoveRight},
        {"lblTime_54", A::MoveRight},
        {"txtTimeSpectrum", A::MoveRight},
        {"lblTime_64", A::MoveRight},
        {"zoomInXSpectrum", A::MoveRight},
        {"zoomOutXSpectrum", A::MoveRight},
        {"zoomInXSP", A::MoveRight},
        {"zoomOutXSP", A::MoveRight},
        {"lblTime_53", A::MoveRight},
        {"txtTimeSP", A::MoveRight},
        {"lblTime_61", A::MoveRight},
        {"zoomInXBPF", A::MoveRight},
        {"zoomOutXBPF", A::MoveRight},
        {"lblTime_55", A::MoveRight},
        {"txtTimeBPF", A::MoveRight},
        {"lblTime_66", A::MoveRight},
        {"widgetColorBarScalp", A::MoveRight},
        {"controlWidget", A::MoveRightTaller},
        {"wdgEnableAdditionalChannels", A::MoveRightDown},
        {"labelVersionNumber", A::MoveRightDown},
        {"uVChSP_2", A::MoveRightDown},
        {"wdgVisualizationFilters", A::Wider},
        {"wdgVisualizationFilters_2", A::Wider},
        {"sliderFile", A::Wider},
        {"sliderFile_2", A::Wider},
        {"UpperFrecScrollBar", A::Wider},
        {"UpperFrecScrollBar_2", A::Wider},
        {"LowerFrecScrollBar", A::Wider},
        {"LowerFrecScrollBar_2", A::Wider},
        {"label_33", A::Wider},
        {"widgetSpectrumConfig", A::Wider},
        {"wdgSpectrumConfig", A::Wider},
        {"plotSpectrumCh", A::Wider},
        {"widget_8", A::Wider},
        {"label_32", A::Wider},
        {"wdgSPConfig", A::Wider},
        {"plotSpectrogramCh", A::Wider},
        {"wdgTPFConfig", A::Wider},
        {"widget_35", A::Wider},
        {"labelBPF", A::Wider},
        {"wdgTPFConfig_2", A::Wider},
        {"labelBPF_2", A::Wider},
        {"tabSettingOptions", A::WiderTaller},
        {"plotEEG", A::WiderTaller},
        {"tab_4", A::WiderTaller},
        {"Spectrogram", A::WiderTaller},
        {"plotSpectrum", A::WiderTaller},
        {"plotSpectrogram", A::WiderTaller},
        {"plotAdditionalChannel", A::WiderMoveDown},
        {"wdgVisFilters_2", A::WiderMoveDown},
        {"wdgVisFilters", A::WiderMoveDown},
        {"widgetSPSignal", A::WiderMoveDown},
        {"widgetSpecSignal", A::WiderMoveDown},
    };
    return rules;
}

QRect applyAnchor(const QRect &rect, Anchor anchor, int dw, int dh)
{
    QRect r = rect;
    // Moves keep the size, and growing keeps the top-left corner. For (10,20) 100×50 with dw 40
    // and dh 30: MoveRightDown gives (50,50) 100×50, WiderTaller gives (10,20) 140×80 and
    // WiderMoveDown gives (10,50) 140×50.
    switch (anchor) {
    case Anchor::MoveRight:
        r.translate(dw, 0);
        break;
    case Anchor::MoveRightTaller:
        r.translate(dw, 0);
        r.setHeight(r.height() + dh);
        break;
    case Anchor::MoveRightDown:
        r.translate(dw, dh);
        break;
    case Anchor::Wider:
        r.setWidth(r.width() + dw);
        break;
    case Anchor::WiderTaller:
        r.setWidth(r.width() + dw);
        r.setHeight(r.height() + dh);
        break;
    case Anchor::WiderMoveDown:
        r.setWidth(r.width() + dw);
        r.translate(0, dh);
        break;
    }
    return r;
}

QRect bandTemporalRect(const QRect &rect, int dw, int dh)
{
    // Half the height growth, truncated, so dh 31 gives 15; the temporal band takes all of dw and
    // this half.
    const int h = dh / 2;
    return QRect(rect.x(), rect.y(), rect.width() + dw, rect.height() + h);
}

QRect bandFeatureRect(const QRect &rect, int dw, int dh)
{
    const int h = dh / 2;
    // Top lower by h, bottom lower by 2h: taller by h; right edge further by 2dw/3.
    return QRect(rect.x(), rect.y() + h, rect.width() + 2 * dw / 3, rect.height() + h);
}

QRect bandFeatureCustomRect(const QRect &rect, int dw, int dh)
{
    const int h = dh / 2;
    // The custom band starts where the feature band's extra width ends and takes the rest of dw.
    // With dw 90 the feature band grows by 60, and the custom one moves 60 right and grows by 30.
    return QRect(rect.x() + 2 * dw / 3, rect.y() + h, rect.width() + dw / 3, rect.height() + h);
}

QSize fitToRatio(int width, int height, float target)
{
    // Sizes below 1 are taken as 1. A shape narrower than the target loses height one pixel at a
    // time, and a wider one loses width, until the ratio crosses the target or that side reaches
    // 1. For example, 600×500 against 595/435 ends at 600×438.
    int v = std::max(width, 1);
    int w = std::max(height, 1);
    const double t = double(target);
    if (double(v) / w < t) {
        while (w > 1 && double(v) / w < t)
            --w;
    } else if (double(v) / w > t) {
        while (v > 1 && double(v) / w > t)
            --v;
    }
    return QSize(v, w);
}

float scalpViewRatio()
{
    return 595.0f / 435.0f;
}

float headPictureRatio()
{
    return 480.0f / 540.0f;
}

QSize scalpViewSize(int windowWidth, int windowHeight)
{
    // The window size less fixed margins is fitted to the scalp view's ratio; a window smaller
    // than the margins gives 1×1.
    return fitToRatio(windowWidth - 429, windowHeight - 333, scalpViewRatio());
}

QSize headPictureSize(int windowWidth, int windowHeight)
{
    return fitToRatio(windowWidth - 544, windowHeight - 228, headPictureRatio());
}

QRect electrodeLabelRect(const QPoint &design, int x, int y)
{
    // Each axis is scaled separately, and the 22-pixel side is scaled by the smaller factor.
    // Adding 0.5 before truncation rounds halves up: design (100,200) in 240×270 gives (50,100)
    // with side 11.
    const double s = std::min(double(x) / 480.0, double(y) / 540.0);
    const int left = int(std::trunc(design.x() / 480.0 * x + 0.5));
    const int top = int(std::trunc(design.y() / 540.0 * y + 0.5));
    const int side = int(std::trunc(22.0 * s + 0.5));
    return QRect(left, top, side, side);
}

QPoint headLabelPosition(const QPoint &design, int x, int y)
{
    // Unlike electrodeLabelRect this truncates without rounding: design (101,200) in 240×270 gives
    // x 50 rather than 51.
    return QPoint(int(std::trunc(design.x() / 480.0 * x)), int(std::trunc(design.y() / 540.0 * y)));
}

QString withBorderRadius(const QString &styleSheet, int radius)
{
    const QString setting = QStringLiteral("border-radius: %1px").arg(radius);
    QString sheet = styleSheet;
    // Only the first border-radius declaration is replaced, up to its semicolon or to the end of
    // the sheet.
    const int at = sheet.indexOf(QLatin1String("border-radius:"));
    if (at >= 0) {
        const int end = sheet.indexOf(QLatin1Char(';'), at);
        sheet.replace(at, (end < 0 ? sheet.length() : end) - at, setting);
    } else if (sheet.contains(QLatin1String("QLabel"))) {
        // Drops the last character, taken as the closing brace: "QLabel{color: red;}" with radius
        // 4 becomes "QLabel{color: red;border-radius: 4px;}".
        sheet.chop(1);
        sheet += setting + QStringLiteral(";}");
    } else {
        sheet += setting + QStringLiteral(";");
    }
    return sheet;
}

int markerPixelsPerSecond(int canvasWidth, const QString &timeScaleText, int fallbackSeconds)
{
    bool ok = false;
    int seconds = timeScaleText.trimmed().toInt(&ok, 10);
    // Text that is not a positive whole number falls back to fallbackSeconds. If that is not
    // positive either, the function returns 0, so the division never sees zero. A 900-pixel canvas
    // with "10" gives 90.
    if (!ok || seconds <= 0)
        seconds = fallbackSeconds;
    if (seconds <= 0)
        return 0;
    return canvasWidth / seconds;
}

int markerLabelLeft(int pixelsPerSecond, double t, int plotX, int plotWidth, int canvasWidth)
{
    // Example: 90 px/s, t 2.5, plotX 5, and a plot 950 wide with a canvas 900 wide give 225 + 5 +
    // 50 + 10 − 5 = 285.
    return int(std::trunc(std::trunc(pixelsPerSecond * t) + plotX + (plotWidth - canvasWidth) + 10 - 2 * t));
}

int markerLabelTop(int top, int plotHeight)
{
    // A top past the plot is moved up by one plot height: 320 in a 300-high plot gives 20, while
    // 700 gives 400 and stays past it.
    return top > plotHeight ? top - plotHeight : top;
}
} // namespace GuiLayout
