// Title-strip moves, minimise and maximise, saved geometry, and the hand-made
// re-layout of the absolutely placed form whenever the window's size changes.
#include "gui.h"

#include "ui_gui.h"

#include "guilayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextBrowser>
#include <QTimeEdit>
#include <QDebug>
#include <QDesktopWidget>
#include <QIcon>
#include <QLabel>
#include <QResizeEvent>
#include <QTabWidget>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>

#include <algorithm>
#include <cmath>

namespace
{
// Widgets keep a box of at least 1 x 1.
void setBox(QWidget *widget, const QRect &rect)
{
    widget->setGeometry(QRect(rect.topLeft(), QSize(std::max(rect.width(), 1), std::max(rect.height(), 1))));
}

bool isDescendantOf(const QWidget *widget, const QWidget *ancestor)
{
    // A widget counts as its own descendant; the walk ends at a widget with no parent.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w == ancestor)
            return true;
    }
    return false;
}

bool coversDesktop(const QWidget *window)
{
    const QDesktopWidget *desktop = QApplication::desktop();
    // Only an exact match of both sides with the desktop counts.
    return window->height() == desktop->height() && window->width() == desktop->width();
}
} // namespace

void GUI::setMaximizeIcon(bool maximized)
{
    ui->maximize->setIcon(QIcon(maximized ? QStringLiteral(":/top/images/maximize2.PNG")
                                          : QStringLiteral(":/top/images/maximize.PNG")));
}

void GUI::onNewPosition(QPoint diff)
{
    // Title-strip drags are ignored while maximized. Each move sends the new geometry and state
    // out to be stored.
    if (windowState() == Qt::WindowMaximized)
        return;
    move(pos() + diff);
    emit newGuiGeometry(saveGeometry(), saveState(0));
}

void GUI::on_minimize_clicked()
{
    setWindowState(Qt::WindowMinimized);
}

void GUI::on_maximize_clicked()
{
    qDebug() << "GUI::on_maximize_clicked()";
    const QDesktopWidget *desktop = QApplication::desktop();
    qDebug() << desktop->width() << desktop->height() << width() << height();
    // Toggles between normal and maximized; the icon shows the state that was entered.
    if (windowState() == Qt::WindowMaximized) {
        showNormal();
        setMaximizeIcon(false);
    } else {
        qDebug() << "GUI::setWindowState(Qt::WindowMaximized)";
        setWindowState(Qt::WindowMaximized);
        setMaximizeIcon(true);
    }
}

void GUI::restoreGuiGeometry(QByteArray geometry, QByteArray state)
{
    restoreGeometry(geometry);
    restoreState(state, 0);
    // A saved size equal to the desktop's is restored as maximized, so the state and the icon
    // agree.
    if (coversDesktop(this)) {
        qDebug() << "GUI::setWindowState(Qt::WindowMaximized)";
        setWindowState(Qt::WindowMaximized);
        setMaximizeIcon(true);
    }
}

void GUI::resizeEvent(QResizeEvent *event)
{
    qDebug() << "GUI::resizeEvent";
    qDebug() << "event->size()" << event->size();
    qDebug() << "event->oldSize()" << event->oldSize();
    // A resize to the size last laid out does nothing; resolutionChanged moves that reference at
    // its end.
    if (width() == _referenceWidth && height() == _referenceHeight)
        return;
    resolutionChanged();
    emit newGuiGeometry(saveGeometry(), saveState(0));
}

void GUI::applyAnchorRules(bool analysisPages)
{
    // Offsets are measured from the last laid-out size: a window widened from 1280 to 1366 pixels
    // gives dw = 86.
    const int dw = width() - _referenceWidth;
    const int dh = height() - _referenceHeight;
    for (const GuiLayout::AnchorRule &rule : GuiLayout::anchorRules()) {
        QWidget *widget = findChild<QWidget *>(QString::fromLatin1(rule.objectName));
        // Each call handles one side only: widgets inside tabMonitoring when analysisPages is
        // true, all other widgets when false. Names that are not found are skipped.
        if (!widget || isDescendantOf(widget, ui->tabMonitoring) != analysisPages)
            continue;
        setBox(widget, GuiLayout::applyAnchor(widget->geometry(), rule.anchor, dw, dh));
    }
    if (!analysisPages)
        return;
    // The three band-power plots follow their own rectangles, and only on the analysis pass.
    setBox(ui->plotBPFTemporal, GuiLayout::bandTemporalRect(ui->plotBPFTemporal->geometry(), dw, dh));
    setBox(ui->plotBandPowerFeature, GuiLayout::bandFeatureRect(ui->plotBandPowerFeature->geometry(), dw, dh));
    setBox(ui->plotBandPowerFeatureCustom,
           GuiLayout::bandFeatureCustomRect(ui->plotBandPowerFeatureCustom->geometry(), dw, dh));
}

void GUI::placeMarkerLabels()
{
    QwtPlot *plot = ui->plotEEG;
    const int canvasWidth = plot->canvas()->width();
    // The time-scale box can hold an entry that was refused; the scale in use then counts.
    const int p = GuiLayout::markerPixelsPerSecond(canvasWidth, ui->txtTimeD->text(), _displayDuration);
    for (int i = 0; i < _markerLabels.size(); ++i) {
        QLabel *label = _markerLabels.at(i);
        // The marker curve holds three points per marker, and the first of them gives the time. A
        // label without its points is left where it is.
        if (!label || 3 * i >= _markerDisplayX.size())
            continue;
        const double t = _markerDisplayX.at(3 * i);
        const int left = GuiLayout::markerLabelLeft(p, t, plot->x(), plot->width(), canvasWidth);
        const int top = GuiLayout::markerLabelTop(label->y(), plot->height());
        label->setGeometry(left, top, label->width(), label->height());
    }
}

void GUI::placeScalpView()
{
    const QSize box = GuiLayout::scalpViewSize(width(), height());
    QWidget *view = ui->graphicsViewScalp;
    view->setGeometry(QRect(view->pos(), box));
}

void GUI::placeHeadPicture()
{
    const QSize box = GuiLayout::headPictureSize(width(), height());
    const int x = box.width();
    const int y = box.height();
    QWidget *picture = ui->capPosImg_3;
    picture->setGeometry(QRect(picture->pos(), box));

    for (int i = 1; i <= _electrodeNames.size(); ++i) {
        // Electrode labels are found by name as lblPosE1, lblPosE2 and so on, and the n-th takes
        // stored position n - 1. Missing labels or positions are skipped.
        QLabel *label = ui->centralWidget->findChild<QLabel *>(QStringLiteral("lblPosE%1").arg(i));
        if (!label || i - 1 >= _electrodeLabelPositions.size())
            continue;
        const QRect rect = GuiLayout::electrodeLabelRect(_electrodeLabelPositions.at(i - 1), x, y);
        setBox(label, rect);
        // A corner radius of half the width keeps each label round at its new size.
        label->setStyleSheet(GuiLayout::withBorderRadius(label->styleSheet(), label->width() / 2));
    }
    // Labels label_53 to label_96, except label_54, move with the head picture.
    for (int n = 53; n <= 96; ++n) {
        if (n == 54)
            continue;
        QLabel *label = ui->centralWidget->findChild<QLabel *>(QStringLiteral("label_%1").arg(n));
        if (!label)
            continue;
        label->move(GuiLayout::headLabelPosition(_headLabelPositions.value(n), x, y));
    }
}

void GUI::resolutionChanged()
{
    qDebug() << "GUI::resolutionChanged()";

    // The analysis page takes the setup page's size.
    ui->tabEEGSetup->setGeometry(ui->tabEEGSetup->geometry());
    if (ui->tabEEGSetup->width() > ui->tabDisplay->width())
        ui->tabDisplay->setGeometry(QRect(ui->tabDisplay->pos(), ui->tabEEGSetup->size()));
    // The two copies of the filter panel keep one width: wdgVisFilters takes the width of
    // wdgVisFilters_2 when that is wider.
    if (ui->wdgVisFilters_2->width() > ui->wdgVisFilters->width())
        ui->wdgVisFilters->resize(ui->wdgVisFilters_2->width(), ui->wdgVisFilters->height());
    ui->tabMonitoring->setGeometry(ui->tabMonitoring_2->geometry());
    if (ui->tabMonitoring_2->width() > ui->tabMonitoring->width())
        ui->tabMonitoring->setGeometry(QRect(ui->tabMonitoring->pos(), ui->tabMonitoring_2->size()));

    // The offsets are taken before the reference moves at the end, so every placement below uses
    // the same offsets.
    const int dw = width() - _referenceWidth;
    const int dh = height() - _referenceHeight;
    qDebug() << width() << height();
    qDebug() << "widthDifference" << dw;
    qDebug() << "heightDifference" << dh;

    // If the new size equals the desktop's, the window is put in maximized state.
    if (coversDesktop(this)) {
        qDebug() << "GUI::setWindowState(Qt::WindowMaximized)";
        setWindowState(Qt::WindowMaximized);
        setMaximizeIcon(true);
    }

    // The title strip always spans the full window width.
    ui->labelTitle->resize(width(), ui->labelTitle->height());

    // Order matters. Outside widgets are placed first, then the filter panel is kept no lower than
    // its twin. Next, marker labels are placed from the plot's new size, and the analysis pages
    // are placed last.
    applyAnchorRules(false);
    if (ui->wdgVisFilters->y() > ui->wdgVisFilters_2->y())
        ui->wdgVisFilters->move(ui->wdgVisFilters->x(), ui->wdgVisFilters_2->y());
    placeMarkerLabels();
    applyAnchorRules(true);

    placeScalpView();
    // The electrode panel moves right by the width change and keeps its size.
    ui->wdgElecPos->move(ui->wdgElecPos->x() + dw, ui->wdgElecPos->y());
    placeHeadPicture();

    // The three tab widgets grow by the whole change in both directions.
    for (QWidget *w : {static_cast<QWidget *>(ui->tabMonitoring), static_cast<QWidget *>(ui->tabMonitoring_2),
                       static_cast<QWidget *>(ui->tabWidget)})
        setBox(w, QRect(w->pos(), QSize(w->width() + dw, w->height() + dh)));

    _referenceWidth = width();
    _referenceHeight = height();
    qDebug() << "Resolution changed finished";
}

namespace
{
void scaleFont(QWidget *widget, double factor)
{
    if (!widget)
        return;
    QFont font = widget->font();
    // Whole points are scaled and floored: 9.5 pt gives 9 * 1.33 = 11.97, so 11. A font sized in
    // pixels reports -1 and ends at 1.
    font.setPointSize(std::max(1, int(std::floor(std::trunc(font.pointSizeF()) * factor))));
    widget->setFont(font);
}

void fixFont(QWidget *widget, int pointSize)
{
    if (!widget)
        return;
    // Sets an absolute size, whatever the current one is.
    QFont font = widget->font();
    font.setPointSize(pointSize);
    widget->setFont(font);
}

template <typename T> QList<QWidget *> below(QWidget *parent)
{
    QList<QWidget *> found;
    // findChildren searches at every depth by default; a null parent gives an empty list.
    if (parent) {
        for (T *w : parent->findChildren<T *>())
            found.append(w);
    }
    return found;
}
} // namespace

void GUI::scaleChildWidgets()
{
    // One factor serves every scaled font.
    const double factor = 1.33;
    auto scaleAll = [factor](const QList<QWidget *> &widgets) {
        for (QWidget *w : widgets)
            scaleFont(w, factor);
    };
    auto fixAll = [](const QList<QWidget *> &widgets, int size) {
        for (QWidget *w : widgets)
            fixFont(w, size);
    };

    scaleAll({ui->labelTitle, ui->tabWidget, ui->comboRefChan, ui->cbExport, ui->lEInputFile});
    scaleAll(below<QPushButton>(ui->controlWidget) + below<QLabel>(ui->controlWidget)
             + below<QTextBrowser>(ui->controlWidget));
    scaleAll({ui->timeEditFrom, ui->timeEditTo});
    // This combo box is not scaled itself; it takes the already scaled font of timeEditTo.
    ui->comboRefChan_2->setFont(ui->timeEditTo->font());
    scaleAll({ui->spinOfflineBottom, ui->spinOfflineUp, ui->comboBoxFeatureWindow_5, ui->doubleSpinBoxEpochRejection,
              ui->btnGenerateReport, ui->tabMonitoring, ui->tabEEGSettings, ui->tabMonitoring_2});
    for (QWidget *panel : {static_cast<QWidget *>(ui->wdgVisualizationFilters),
                           static_cast<QWidget *>(ui->wdgVisualizationFilters_2)})
        scaleAll(below<QPushButton>(panel) + below<QLabel>(panel));
    scaleAll(below<QLabel>(ui->wdgElecPos) + below<QLabel>(ui->tabMonitoring) + below<QLabel>(ui->tabMonitoring_2));
    scaleAll(below<QCheckBox>(ui->tabMonitoring) + below<QCheckBox>(ui->tabMonitoring_2)
             + below<QCheckBox>(ui->tabEEGSettings));
    scaleAll({ui->tabSettingOptions});
    scaleAll(below<QPushButton>(ui->tabSettingOptions) + below<QLabel>(ui->tabSettingOptions)
             + below<QCheckBox>(ui->tabSettingOptions) + below<QRadioButton>(ui->tabSettingOptions));
    scaleAll({ui->tableMarkers});

    // Fixed sizes are applied after all scaling, so they win for any widget that both kinds of
    // list touch.
    fixFont(ui->labelVersionNumber, 12);
    fixAll(below<QPushButton>(ui->wdgEnableAdditionalChannels), 11);
    fixAll({ui->labelSlider, ui->labelSlider_2}, 11);
    fixAll(below<QLabel>(ui->capPosImg_3), 11);
    fixAll(below<QSpinBox>(ui->tabMonitoring) + below<QDoubleSpinBox>(ui->tabMonitoring)
               + below<QSpinBox>(ui->tabMonitoring_2) + below<QDoubleSpinBox>(ui->tabMonitoring_2),
           12);
    fixAll(below<QTimeEdit>(ui->tabSettingOptions) + below<QDoubleSpinBox>(ui->tabSettingOptions), 12);
    fixAll(below<QSpinBox>(ui->tabAdvanced), 15);

    // The 24 pixel rows of the title strip go to the pages.
    const int strip = 24;
    // The two pictures move up into the freed strip.
    for (QWidget *w : {static_cast<QWidget *>(ui->ZVImg), static_cast<QWidget *>(ui->keloraImg)})
        w->move(w->x(), w->y() - strip);
    // These keep their bottom edge and extend their top by 24 pixels.
    for (QWidget *w : {static_cast<QWidget *>(ui->controlWidget), static_cast<QWidget *>(ui->tabWidget)})
        w->setGeometry(w->geometry().adjusted(0, -strip, 0, 0));
    for (QWidget *w : {static_cast<QWidget *>(ui->tabSettingOptions), static_cast<QWidget *>(ui->plotEEG),
                       static_cast<QWidget *>(ui->tab_4), static_cast<QWidget *>(ui->plotSpectrum),
                       static_cast<QWidget *>(ui->Spectrogram), static_cast<QWidget *>(ui->tabMonitoring),
                       static_cast<QWidget *>(ui->tabWidget)})
        w->resize(w->width(), w->height() + strip);
    // These move down by the strip height.
    for (QWidget *w : {static_cast<QWidget *>(ui->wdgEnableChannel_E8), static_cast<QWidget *>(ui->plotAdditionalChannel),
                       static_cast<QWidget *>(ui->wdgEnableAdditionalChannels), static_cast<QWidget *>(ui->wdgVisFilters),
                       static_cast<QWidget *>(ui->wdgVisFilters_2), static_cast<QWidget *>(ui->widgetSPSignal),
                       static_cast<QWidget *>(ui->uVChSP_2), static_cast<QWidget *>(ui->widgetSpecSignal)})
        w->move(w->x(), w->y() + strip);
}
