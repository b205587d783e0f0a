/*
 * Builds and tears down the main window. The constructor loads the form, fills the electrode
 * combos and reads label positions from the name list, and configures every Qwt plot and the
 * spectrogram. Only then does it wire signals, because connectOwnSignals connects the Plot objects
 * that setUpPlots creates. It shows the window before choosing the scalp view's viewport with
 * probeOpenGL, then rearranges the tabs and disables the playback controls. The helpers in the
 * unnamed namespace style axes and make curves. The destructor deletes the curves that no plot
 * owns and the scalp scene, and Systemtray builds the tray icon and its menu when
 * setEnableSystemTray is called.
 */
#include "gui.h"

#include "ui_gui.h"

#include "guiformat.h"
#include "model.h"
#include "openglscene.h"
#include "scaledrawbar.h"
#include "scaledrawclean.h"
#include "scaledrawfeatures.h"
#include "widgets/plot.h"
#include "widgets/spectrogram.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QGLFormat>
#include <QGLFramebufferObject>
#include <QGLWidget>
#include <QGraphicsView>
#include <QIcon>
#include <QItemSelection>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTime>

#include <qwt_color_map.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_spectrogram.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_widget.h>

namespace
{
// Trace and feature-curve colour shared by the helpers and the set-up methods below.
const QColor Orange(255, 170, 0);

// Both text roles of every colour group of an axis widget in white.
void whiteAxis(QwtPlot *plot, int axis)
{
    // Leaves the plot untouched when it gives no scale widget for the axis.
    QwtScaleWidget *widget = plot->axisWidget(axis);
    if (!widget)
        return;
    QPalette palette = widget->palette();
    // Every colour group is set, so the labels stay white whether the window is active or inactive
    // and when the widget is disabled.
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        palette.setColor(QPalette::ColorGroup(group), QPalette::WindowText, Qt::white);
        palette.setColor(QPalette::ColorGroup(group), QPalette::Text, Qt::white);
    }
    widget->setPalette(palette);
}

QwtText axisTitle(const QString &text, const QFont &font, bool white)
{
    QwtText title(text);
    title.setFont(font);
    // With white false, the title keeps QwtText's default colour.
    if (white)
        title.setColor(QColor(255, 255, 255));
    return title;
}

QwtPlotCurve *lineCurve(const QString &title, const QColor &colour, double width)
{
    // The curve is returned unattached; the caller decides whether a plot owns it.
    auto *curve = new QwtPlotCurve(title);
    curve->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    curve->setStyle(QwtPlotCurve::Lines);
    curve->setPen(QPen(QBrush(colour), width));
    return curve;
}

// Tests force the QGLWidget viewport with this variable, as on a system without
// frame-buffer objects.
bool legacyViewportForced()
{
    // An unset or non-numeric variable reads as 0, so only a non-zero integer forces the legacy
    // path.
    return qEnvironmentVariableIntValue("VEYRA_LEGACY_GL_VIEWPORT") != 0;
}

enum class GLSupport { None, WithoutFrameBuffers, WithFrameBuffers };

// What OpenGL this system offers. The frame-buffer query needs a current context,
// so a short-lived one is made for it; a system where no context can be made has
// no OpenGL at all, whatever the platform claims.
GLSupport probeOpenGL()
{
    // Checked first, so a system without OpenGL never gets a context attempt.
    if (!QGLFormat::hasOpenGL())
        return GLSupport::None;
    // The surface and the context are locals, so both are destroyed when the probe returns.
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    // A failure in any of the three steps counts as no OpenGL, even when hasOpenGL said yes.
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
        return GLSupport::None;
    const bool frameBuffers = QGLFramebufferObject::hasOpenGLFramebufferObjects();
    // Released before the context goes out of scope at return.
    context.doneCurrent();
    return frameBuffers ? GLSupport::WithFrameBuffers : GLSupport::WithoutFrameBuffers;
}
} // namespace

GUI::GUI(QWidget *parent, bool)
    : QMainWindow(parent)
    , ui(new Ui_GUI)
    , _reportParameters(0)
{
    // Set before setupUi creates the form, so every default-built QLocale afterwards writes
    // numbers in US English, e.g. 2.5 rather than 2,5.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Creates all ui widgets; every later ui-> access needs this call.
    ui->setupUi(this);

    _zoomButtonHeld = false;
    // The 43 names must be set before the next two calls, which read them. Each combo gets the
    // names as items, and the label lookups run from lblPosE1 to lblPosE43.
    _electrodeNames = QStringList{"Fp1", "Fpz", "Fp2", "AF7", "AF3", "AF4", "AF8", "F7",   "F3",   "Fz",  "F4",
                                  "F8",  "FC5", "FC1", "FC2", "FC6", "T7",  "C3",  "C1",   "Cz",   "C2",  "C4",
                                  "T8",  "CP5", "CP1", "CP2", "CP6", "P7",  "P3",  "Pz",   "P4",   "P8",  "PO7",
                                  "PO3", "PO4", "PO8", "O1",  "Oz",  "O2",  "EOG1", "EOG2", "ECG", "EXT"};
    setUpPositionCombos();

    _referenceWidth = 1024;
    _referenceHeight = 768;
    captureHeadLabelPositions();

    // Without a system frame, the window is moved and maximized through the title label's signals,
    // which are connected below.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    // setUpPlots creates the Plot objects that connectOwnSignals connects, so this order is
    // required.
    setUpPlots();
    setUpSpectrogram();
    connectOwnSignals();

    _statusDialog.setModal(false);
    _modalStatusDialog.setModal(true);
    // The two status dialogs look the same and differ only in the modality set just above.
    for (Dialog *dialog : {&_statusDialog, &_modalStatusDialog}) {
        dialog->setProgressBarVisible(false);
        dialog->setCancelVisible(false);
        dialog->setTitleText(QStringLiteral("Status information"));
    }
    _progressDialog.setModal(true);

    connect(ui->labelTitle, SIGNAL(newPosition(QPoint)), this, SLOT(onNewPosition(QPoint)));
    connect(ui->labelTitle, SIGNAL(doubleClick()), this, SLOT(on_maximize_clicked()));
    ui->labelSlider->hide();
    ui->labelSlider_2->hide();

    qDebug() << "Time after GUI" << QTime::currentTime();
    qRegisterMetaType<QItemSelection>("QItemSelection");

    _markerLabelOffset = 70;
    // Two montages of 18 bipolar pairs each; the arrays and the loop below share the bound 18.
    const char *longitudinal[18] = {"FP1-F7", "F7-T7", "T7-P7", "P7-O1", "FP2-F8", "F8-T8", "T8-P8", "P8-O2", "FP1-F3",
                                    "F3-C3",  "C3-P3", "P3-O1", "FP2-F4", "F4-C4", "C4-P4", "P4-O2", "FZ-CZ", "CZ-PZ"};
    const char *transverse[18] = {"F7-FP1", "FP1-FP2", "FP2-F8", "F7-F3", "F3-FZ", "FZ-F4", "F4-F8", "T7-C3", "C3-CZ",
                                  "CZ-C4",  "C4-T8",   "P7-P3",  "P3-PZ", "PZ-P4", "P4-P8", "P7-O1", "O1-O2", "O2-P8"};
    for (int i = 0; i < 18; ++i) {
        _longitudinalMontage[i] = QString::fromLatin1(longitudinal[i]);
        _transverseMontage[i] = QString::fromLatin1(transverse[i]);
    }

    connect(&_debugInfo, SIGNAL(resetDebugInfo()), this, SLOT(onResetDebugInfo()));
    _spectrumChannel = 0;
    ui->wdgCustomRange->hide();
    ui->wdgCustomRangeScalp->hide();
    _bandPowerSampleCount = 0;

    setUpBandPowerPlots();

    _monitoringTabIndex = 0;
    _eogTrained = false;
    ui->widgetEOG->hide();
    ui->tabMonitoring_2->setCurrentIndex(0);

    qDebug() << "GUI::showVeyra";
    // The window is shown before setUpScalpView, so the GL viewport is created and made current
    // for a window that is already shown.
    show();

    setUpScalpView();

    ui->lblSDCardPresent->hide();
    ui->ledOnSDCard->hide();
    ui->ledOnSDCard->setEnabled(false);
    for (QWidget *w : {static_cast<QWidget *>(ui->lblRampSham), static_cast<QWidget *>(ui->spinBoxRampSham),
                       static_cast<QWidget *>(ui->lblDosage), static_cast<QWidget *>(ui->timeEditPreEEG),
                       static_cast<QWidget *>(ui->timeEditPostEEG), static_cast<QWidget *>(ui->lblChannels_56),
                       static_cast<QWidget *>(ui->lblChannels_64)})
        w->hide();

    // The stimulation page leaves the tab bar but stays alive: the controller
    // still reads its widgets.
    ui->tabWidget->insertTab(0, ui->tabEEGSetup, QStringLiteral("EEG SETUP"));
    ui->tabWidget->insertTab(1, ui->tabDisplay, QStringLiteral("EEG ANALYSIS"));
    ui->tabWidget->insertTab(2, ui->tabSettings, QStringLiteral("SETTINGS"));
    // Once the three pages fill tabs 0 to 2, the page at index 3 is taken off the bar; removeTab
    // does not delete it.
    ui->tabWidget->removeTab(3);

    ui->wdgElecPos->hide();
    ui->wdgTCP->hide();
    setAcceptDrops(true);
    ui->centralWidget->setAcceptDrops(true);

    for (QWidget *w : {static_cast<QWidget *>(ui->btnStart), static_cast<QWidget *>(ui->btnStop),
                       static_cast<QWidget *>(ui->btnLeft), static_cast<QWidget *>(ui->btnRight),
                       static_cast<QWidget *>(ui->btnPgDown), static_cast<QWidget *>(ui->btnPgUp),
                       static_cast<QWidget *>(ui->wdgEEG)})
        w->setEnabled(false);

    _reportProgressDialog.setQuestionText(QStringLiteral("Close this dialog to abort report generation"));
    _reportProgressDialog.setCancelVisible(true);
    // The timer drives the report progress updates, and a confirmed cancel in the dialog aborts
    // the report.
    connect(&_reportProgressTimer, SIGNAL(timeout()), this, SLOT(updateOfflineReportProgress()));
    connect(&_reportProgressDialog, SIGNAL(cancelConfirmed()), this, SLOT(cancelOfflineReport()));

    ui->btnOpen_2->show();
    ui->lEFolderInfo->show();
}

GUI::~GUI()
{
    qDebug() << "GUI::~GUI";
    _markerDisplayX.clear();
    _markerDisplayY.clear();
    _markerTimes.clear();
    _markerIds.clear();
    _markerLabelOffsets.clear();
    // The labels in this list are deleted here, and clearing the list afterwards leaves no
    // dangling pointers.
    qDeleteAll(_markerLabels);
    _markerLabels.clear();
    if (_debugInfo.isVisible())
        _debugInfo.close();

    // Curves of hidden channels are attached to no plot, so no plot deletes them.
    for (QwtPlotCurve *&curve : _eegCurves) {
        // A curve attached to a plot is deleted by that plot when the form's widgets are
        // destroyed. Only unattached curves are freed here, and the slot is nulled either way.
        if (curve && !curve->plot())
            delete curve;
        curve = nullptr;
    }
    for (QwtPlotCurve *&curve : _additionalCurves) {
        if (curve && !curve->plot())
            delete curve;
        curve = nullptr;
    }
    // The scene belongs to the window, not to the view that shows it.
    if (ui->graphicsViewScalp)
        ui->graphicsViewScalp->setScene(nullptr);
    // Deleted only after the view has let go of it, while ui is still valid.
    delete _openGLSceneScalp;
    _openGLSceneScalp = nullptr;

    // Deletes the form's pointer holder; the widgets themselves are children of the window and are
    // destroyed with it.
    delete ui;
    ui = nullptr;
    qDebug() << "GUI::~GUI finished";
}

void GUI::setUpPositionCombos()
{
    QList<QComboBox *> combos;
    // Up to 24 combos: numbers 1 to 8 under three name patterns. Names not found in the form are
    // skipped.
    for (int n = 1; n <= 8; ++n) {
        for (const char *prefix : {"cbxSChan%1", "comboPosStim%1", "comboPosStimA%1"}) {
            if (auto *combo = findChild<QComboBox *>(QString::fromLatin1(prefix).arg(n)))
                combos.append(combo);
        }
    }
    for (QComboBox *combo : combos) {
        // Blocks the combo's signals while it is refilled, so clear and addItem trigger no slot.
        const QSignalBlocker blocker(combo);
        combo->clear();
        // The first item names the channel by the last character of the object name, e.g.
        // comboPosStimA3 gives Ch3. One character is enough because n stays at most 8.
        combo->addItem(QStringLiteral("Ch") + combo->objectName().right(1));
        combo->addItems(_electrodeNames);
    }
}

void GUI::captureHeadLabelPositions()
{
    _electrodeLabelPositions.clear();
    // One entry per electrode name. A missing label stores QPoint(), which keeps the indexes
    // aligned with _electrodeNames.
    for (int n = 1; n <= _electrodeNames.size(); ++n) {
        const QLabel *label = findChild<QLabel *>(QStringLiteral("lblPosE%1").arg(n));
        _electrodeLabelPositions.append(label ? label->pos() : QPoint());
    }
    // 120 slots indexed by each label's own number. Numbers not captured below, and labels not
    // found, stay at (0,0); the highest captured number is 97.
    _headLabelPositions = QVector<QPoint>(120, QPoint(0, 0));
    auto capture = [this](int n) {
        if (const QLabel *label = findChild<QLabel *>(QStringLiteral("label_%1").arg(n)))
            _headLabelPositions[n] = label->pos();
    };
    for (int n = 10; n <= 18; ++n)
        capture(n);
    for (int n = 27; n <= 47; ++n) {
        if (n != 32 && n != 33 && n != 40)
            capture(n);
    }
    for (int n = 53; n <= 97; ++n) {
        if (n != 54)
            capture(n);
    }
}

// Weight 75 equals QFont::Bold in Qt 5; the last argument turns italics off.
QFont GUI::arialFont(int pointSize, int weight)
{
    return QFont(QStringLiteral("Arial"), pointSize, weight, false);
}

void GUI::addPlotGrid(QwtPlot *plot)
{
    auto *grid = new QwtPlotGrid;
    // Pen width 0 draws cosmetic one-pixel dotted lines, whatever the plot's scale.
    grid->setPen(QPen(QBrush(Qt::gray), 0, Qt::DotLine));
    grid->enableX(true);
    grid->enableY(true);
    // Once attached, the plot owns the grid and deletes it.
    grid->attach(plot);
}

// Used by the band-power plots; setUpPlots repeats the same three steps inline for its own plots.
void GUI::stylePlotAxes(QwtPlot *plot)
{
    whiteAxis(plot, QwtPlot::yLeft);
    whiteAxis(plot, QwtPlot::xBottom);
    addPlotGrid(plot);
}

QwtPlotCurve *GUI::createFeatureCurve(QString title, QwtPlot *plot)
{
    // Works like lineCurve with width 2, plus the orange brush, which makes Qwt fill between the
    // curve and its baseline. Unlike lineCurve, it attaches the curve.
    auto *curve = new QwtPlotCurve(title);
    curve->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    curve->setStyle(QwtPlotCurve::Lines);
    curve->setPen(QPen(QBrush(Orange), 2));
    curve->setBrush(QBrush(Orange));
    curve->attach(plot);
    return curve;
}

void GUI::setUpPlots()
{
    const QFont font12 = arialFont(12, 75);

    // Multichannel time plot.
    QwtPlot *eeg = ui->plotEEG;
    eeg->setAxisTitle(QwtPlot::xBottom, axisTitle(QStringLiteral("Time (Seconds)"), font12, false));
    eeg->setAxisTitle(QwtPlot::yLeft, axisTitle(QStringLiteral("Voltage (uV)"), font12, false));
    eeg->setAxisFont(QwtPlot::xBottom, font12);
    eeg->setAxisFont(QwtPlot::yLeft, font12);
    // A step of 0 lets Qwt choose the tick spacing.
    eeg->setAxisScale(QwtPlot::xBottom, 0, 5, 0);
    eeg->setAxisScale(QwtPlot::yLeft, 0, 250, 0);
    eeg->setAxisScaleDraw(QwtPlot::xBottom, new ScaleDrawClean);
    whiteAxis(eeg, QwtPlot::yLeft);
    whiteAxis(eeg, QwtPlot::xBottom);
    addPlotGrid(eeg);
    // These curves are made but not attached here, so they have no owner until attached; the
    // destructor frees any that are still unattached.
    for (QwtPlotCurve *&curve : _eegCurves)
        curve = lineCurve(QStringLiteral("Plot Curve"), Orange, 0.75);
    _markerCurve = lineCurve(QStringLiteral("Marker Index"), QColor(140, 140, 140), 6);
    // Sticks draws one vertical line per point from the baseline, and width 6 makes each marker a
    // grey bar.
    _markerCurve->setStyle(QwtPlotCurve::Sticks);
    _markerCurve->attach(eeg);
    // The Plot objects have the plot widget as their parent, so they are destroyed with it. They
    // must exist before connectOwnSignals runs.
    _eegPlotData = new Plot(nullptr);
    _eegPlotData->setParent(eeg);

    // Additional channel and accelerometer.
    QwtPlot *additional = ui->plotAdditionalChannel;
    _additionalPlotData = new Plot(nullptr);
    _additionalPlotData->setParent(additional);
    additional->setAxisTitle(QwtPlot::xBottom, axisTitle(QStringLiteral("Time (Seconds)"), font12, false));
    additional->setAxisTitle(QwtPlot::yLeft, axisTitle(QStringLiteral("ECG"), font12, false));
    additional->setAxisFont(QwtPlot::xBottom, font12);
    additional->setAxisFont(QwtPlot::yLeft, font12);
    additional->setAxisScale(QwtPlot::xBottom, 0, 5, 0);
    // Autoscale is turned off, so the fixed range of −1.2 to 1.2, with ticks every 1.0, holds
    // whatever data arrives.
    additional->setAxisAutoScale(QwtPlot::yLeft, false);
    additional->setAxisScale(QwtPlot::yLeft, -1.2, 1.2, 1.0);
    additional->setAxisScaleDraw(QwtPlot::xBottom, new ScaleDrawClean);
    additional->setAxisScaleDraw(QwtPlot::yLeft, new ScaleDrawClean);
    whiteAxis(additional, QwtPlot::yLeft);
    whiteAxis(additional, QwtPlot::xBottom);
    addPlotGrid(additional);
    for (QwtPlotCurve *&curve : _additionalCurves) {
        curve = lineCurve(QStringLiteral("Plot Additional"), Orange, 0.75);
        curve->attach(additional);
    }
    // Only the first additional curve is recoloured green; the others keep orange.
    _additionalCurves[0]->setPen(QPen(QBrush(QColor(92, 200, 159)), 0.75));

    // Spectrum channel trace.
    QwtPlot *spectrumCh = ui->plotSpectrumCh;
    spectrumCh->setAxisTitle(QwtPlot::xBottom, axisTitle(QStringLiteral("Time (Sec)"), font12, false));
    spectrumCh->setAxisTitle(QwtPlot::yLeft, axisTitle(QStringLiteral("Voltage (uV)"), font12, false));
    spectrumCh->setAxisFont(QwtPlot::xBottom, font12);
    spectrumCh->setAxisFont(QwtPlot::yLeft, font12);
    spectrumCh->setAxisScale(QwtPlot::yLeft, 0, 100, 50);
    spectrumCh->setAxisScale(QwtPlot::xBottom, 0, 5, 1);
    whiteAxis(spectrumCh, QwtPlot::yLeft);
    whiteAxis(spectrumCh, QwtPlot::xBottom);
    addPlotGrid(spectrumCh);
    _spectrumChCurve = lineCurve(QStringLiteral("Plot Spectrum"), Orange, 1);
    _spectrumChCurve->attach(spectrumCh);
    _spectrumPlotData = new Plot(nullptr);
    _spectrumPlotData->setParent(spectrumCh);
    spectrumCh->replot();

    // Spectrum.
    QwtPlot *spectrum = ui->plotSpectrum;
    QwtText frequencyTitle = axisTitle(QStringLiteral("Frequency (Hz)"), font12, false);
    QwtText energyTitle = axisTitle(QStringLiteral("Energy (uV2/Hz)"), font12, false);
    // The titles are built with the 12-point font and then switched to a 6-point bold one.
    frequencyTitle.setFont(arialFont(6, 75));
    energyTitle.setFont(arialFont(6, 75));
    spectrum->setAxisTitle(QwtPlot::xBottom, frequencyTitle);
    spectrum->setAxisTitle(QwtPlot::yLeft, energyTitle);
    spectrum->setAxisFont(QwtPlot::xBottom, arialFont(8, 75));
    spectrum->setAxisFont(QwtPlot::yLeft, arialFont(8, 75));
    // Base 10 for the linear engine's tick steps.
    spectrum->setAxisScaleEngine(QwtPlot::yLeft, new QwtLinearScaleEngine(10));
    spectrum->setAxisScale(QwtPlot::xBottom, 2, 50, 5);
    spectrum->setAxisScale(QwtPlot::yLeft, 0, 1000, 100);
    whiteAxis(spectrum, QwtPlot::yLeft);
    whiteAxis(spectrum, QwtPlot::xBottom);
    addPlotGrid(spectrum);
    _spectrumCurve = lineCurve(QStringLiteral("Plot Spectrum"), Orange, 2);
    _spectrumCurve->attach(spectrum);
    spectrum->replot();

    _displayDuration = 5;
    // Taken before the constructor calls show().
    _eegPlotWidth = ui->plotEEG->width();
    ui->spinSpectrumLimit->setSingleStep(100);
    spectrumCh->setAxisScaleDraw(QwtPlot::xBottom, new ScaleDrawClean);
    spectrumCh->setAxisScaleDraw(QwtPlot::yLeft, new ScaleDrawClean);

    // Spectrogram channel trace.
    QwtPlot *spectrogramCh = ui->plotSpectrogramCh;
    // Passing true makes these titles white, unlike the titles of the plots above.
    spectrogramCh->setAxisTitle(QwtPlot::xBottom, axisTitle(QStringLiteral("Time (Sec)"), font12, true));
    spectrogramCh->setAxisTitle(QwtPlot::yLeft, axisTitle(QStringLiteral("Voltage (uV)"), font12, true));
    spectrogramCh->setAxisFont(QwtPlot::xBottom, font12);
    spectrogramCh->setAxisFont(QwtPlot::yLeft, font12);
    spectrogramCh->setAxisScale(QwtPlot::yLeft, 0, 100, 50);
    spectrogramCh->setAxisScale(QwtPlot::xBottom, 0, 5, 1);
    spectrogramCh->setAxisScaleDraw(QwtPlot::xBottom, new ScaleDrawClean);
    spectrogramCh->setAxisScaleDraw(QwtPlot::yLeft, new ScaleDrawClean);
    whiteAxis(spectrogramCh, QwtPlot::yLeft);
    whiteAxis(spectrogramCh, QwtPlot::xBottom);
    addPlotGrid(spectrogramCh);
    _spectrogramChCurve = lineCurve(QStringLiteral("Plot Spectrum"), Orange, 1);
    _spectrogramChCurve->attach(spectrogramCh);
    _spectrogramPlotData = new Plot(nullptr);
    _spectrogramPlotData->setParent(spectrogramCh);
    spectrogramCh->replot();

    QwtPlot *spectrogram = ui->plotSpectrogram;
    spectrogram->setAxisTitle(QwtPlot::xBottom, axisTitle(QStringLiteral("Time (Sec)"), font12, true));
    spectrogram->setAxisTitle(QwtPlot::yLeft, axisTitle(QStringLiteral("Frequency (Hz)"), font12, true));
    spectrogram->setAxisFont(QwtPlot::xBottom, font12);
    spectrogram->setAxisFont(QwtPlot::yLeft, font12);
}

void GUI::setUpSpectrogram()
{
    QwtPlot *plot = ui->plotSpectrogram;
    _spectrogramItem = new QwtPlotSpectrogram(QString());
    _spectrogramItem->attach(plot);
    _spectrogram = new Spectrogram;
    // Parented to the window, which deletes it.
    _spectrogram->setParent(this);
    _spectrogram->setColorMapType(1);
    _spectrogramItem->setColorMap(_spectrogram->colorMap());
    whiteAxis(plot, QwtPlot::xBottom);
    whiteAxis(plot, QwtPlot::yLeft);
    // The right axis is whitened too, because it carries the ScaleDrawBar scale set below.
    whiteAxis(plot, QwtPlot::yRight);
    plot->setAxisScaleDraw(QwtPlot::xBottom, new ScaleDrawClean);
    plot->setAxisScaleDraw(QwtPlot::yRight, new ScaleDrawBar);
    _spectrogramAutoScale = true;
    _spectrogramHighLimit = 100.0;
    _spectrogramLowLimit = 0.0;
    _spectrogramGrid = new QwtPlotGrid;
    // Minor grid lines are turned off, so only the grey major pen shows; the black minor pen
    // applies only if minor lines are enabled.
    _spectrogramGrid->enableXMin(false);
    _spectrogramGrid->enableYMin(false);
    _spectrogramGrid->setMajorPen(QPen(QBrush(Qt::gray), 0, Qt::DotLine));
    _spectrogramGrid->setMinorPen(QPen(QBrush(Qt::black), 0, Qt::DotLine));
    _spectrogramGrid->attach(plot);
    ui->spinSpecHighLimit->setSingleStep(100);
    ui->spinSpecLowLimit->setSingleStep(100);
}

void GUI::setUpBandPowerPlots()
{
    const QFont font12 = arialFont(12, 75);

    QwtPlot *temporal = ui->plotBPFTemporal;
    temporal->setAxisTitle(QwtPlot::yLeft, axisTitle(QStringLiteral("Delta (uV2)"), font12, true));
    temporal->setAxisTitle(QwtPlot::xBottom, axisTitle(QStringLiteral("Time (Sec)"), font12, true));
    temporal->setAxisScale(QwtPlot::xBottom, 0, 5, 0);
    _bandPowerWindow = 5;
    stylePlotAxes(temporal);

    QwtPlot *bands = ui->plotBandPowerFeature;
    QwtText unit(QStringLiteral("(uV2)"), QwtText::PlainText);
    unit.setFont(font12);
    unit.setColor(QColor(255, 255, 255));
    bands->setAxisTitle(QwtPlot::yLeft, unit);
    // Gives a 0 to 10000 axis with a tick every 2000; the custom plot uses the same range on its
    // right axis.
    _bandPowerMax = 10000.0;
    bands->setAxisScale(QwtPlot::yLeft, 0, _bandPowerMax, _bandPowerMax / 5);
    // Eleven unit steps with ScaleDrawFeatures labels on the five-curve plot; the custom plot
    // below has four.
    bands->setAxisScale(QwtPlot::xBottom, 0, 11, 1);
    auto *bandNames = new ScaleDrawFeatures;
    bandNames->setIsCustom(false);
    bandNames->setCustomBandName(QString());
    bands->setAxisScaleDraw(QwtPlot::xBottom, bandNames);
    stylePlotAxes(bands);

    QwtPlot *custom = ui->plotBandPowerFeatureCustom;
    custom->setAxisTitle(QwtPlot::yRight, unit);
    custom->setAxisScale(QwtPlot::yRight, 0, _bandPowerMax, _bandPowerMax / 5);
    custom->setAxisScale(QwtPlot::xBottom, 0, 4, 1);
    auto *customName = new ScaleDrawFeatures;
    customName->setIsCustom(true);
    customName->setCustomBandName(QStringLiteral("Delta"));
    custom->setAxisScaleDraw(QwtPlot::xBottom, customName);
    stylePlotAxes(custom);

    // Seven curves, each attached on creation so its plot owns it: one temporal curve, five on the
    // band plot and one on the custom plot.
    _curveBandTemporal = createFeatureCurve(QStringLiteral("Band Power Feature: Temporal"), temporal);
    _curveBandDelta = createFeatureCurve(QStringLiteral("Band Power Feature: Delta"), bands);
    _curveBandTheta = createFeatureCurve(QStringLiteral("Band Power Feature: Theta"), bands);
    _curveBandAlpha = createFeatureCurve(QStringLiteral("Band Power Feature: Alpha"), bands);
    _curveBandBeta = createFeatureCurve(QStringLiteral("Band Power Feature: Beta"), bands);
    _curveBandGamma = createFeatureCurve(QStringLiteral("Band Power Feature: Gamma"), bands);
    _curveBandCustom = createFeatureCurve(QStringLiteral("Band Power Feature: Custom"), custom);
}

void GUI::connectOwnSignals()
{
    // SIGNAL/SLOT strings are checked at run time, so a mistyped signature only logs a warning.
    // With the default connection type, a signal emitted from another thread runs its slot later
    // in the window's thread.
    connect(this, SIGNAL(newMessage(int,QString)), this, SLOT(showMessage(int,QString)));
    connect(&_progressDialog, SIGNAL(cancelConfirmed()), this, SLOT(outputCancel()));
    connect(this, SIGNAL(changeSignalStatus(int,QColor)), this, SLOT(setColor(int,QColor)));
    connect(this, SIGNAL(keloraOFF()), this, SLOT(onKeloraOFF()));
    connect(_eegPlotData, SIGNAL(plotReady(QVector<double>,QVector<double>,int,int,int)), this,
            SLOT(plotReady(QVector<double>,QVector<double>,int,int,int)));
    connect(_eegPlotData, SIGNAL(rePlotEEG(double)), this, SLOT(rePlotEEG(double)));
    connect(_eegPlotData, SIGNAL(updateMicroVolts(int,int)), this, SLOT(updateMicroVolts(int,int)));
    connect(_additionalPlotData, SIGNAL(rePlotAdditional(int,double)), this, SLOT(rePlotAdditional(int,double)));
    connect(_additionalPlotData, SIGNAL(plotAdditionalReady(QVector<double>,QVector<double>,int,int)), this,
            SLOT(plotAdditionalReady(QVector<double>,QVector<double>,int,int)));
    // The spectrum and spectrogram buffers feed the same plotReady and updateMicroVolts slots as
    // the EEG buffer.
    for (Plot *buffer : {_spectrumPlotData, _spectrogramPlotData})
        connect(buffer, SIGNAL(plotReady(QVector<double>,QVector<double>,int,int,int)), this,
                SLOT(plotReady(QVector<double>,QVector<double>,int,int,int)));
    connect(_spectrumPlotData, SIGNAL(rePlotSpectrumChan(double)), this, SLOT(rePlotSpectrumChan(double)));
    connect(_spectrogramPlotData, SIGNAL(rePlotSpectrogramChan(double)), this, SLOT(rePlotSpectrogramChan(double)));
    for (Plot *buffer : {_spectrumPlotData, _spectrogramPlotData})
        connect(buffer, SIGNAL(updateMicroVolts(int,int)), this, SLOT(updateMicroVolts(int,int)));

    // Space starts and stops playback wherever the focus is in the window: a focused
    // button or slider would otherwise take the key. Text fields still take it for
    // typing, since they claim printable keys before any shortcut.
    auto *playbackKey = new QShortcut(QKeySequence(Qt::Key_Space), this);
    // Holding Space toggles playback once, not repeatedly.
    playbackKey->setAutoRepeat(false);
    connect(playbackKey, &QShortcut::activated, this, &GUI::togglePlayback);
}

void GUI::setUpScalpView()
{
    QGraphicsView *view = ui->graphicsViewScalp;
    const GLSupport support = probeOpenGL();
    // QOpenGLWidget is used only when frame buffers are available and the test variable is not
    // set; every other case takes the branch below.
    if (support == GLSupport::WithFrameBuffers && !legacyViewportForced()) {
        _scalpGLWidget = new QOpenGLWidget;
        _scalpGLWidget->makeCurrent();
        view->setViewport(_scalpGLWidget);
    } else {
        qDebug() << "This system does not support OpenGL/framebuffer objects.";
        // The flag is cleared both for legacy OpenGL and for no OpenGL.
        _openGLAvailable = false;
        // Version flags are queried only on a system that has OpenGL; without it, 0 is passed to
        // the text formatter.
        const int versionFlags = support == GLSupport::None ? 0 : int(QGLFormat::openGLVersionFlags());
        qDebug() << "Current OpenGL version" << GuiFormat::openGLVersionText(versionFlags);
        // Without any OpenGL the view keeps its plain viewport: a GL widget cannot
        // be made there at all.
        if (support != GLSupport::None) {
            // QGL::SampleBuffers requests a multisampled format.
            _scalpLegacyGLWidget = new QGLWidget(QGLFormat(QGL::SampleBuffers));
            _scalpLegacyGLWidget->makeCurrent();
            view->setViewport(_scalpLegacyGLWidget);
        }
    }
    // Each update redraws the whole viewport, in every viewport case.
    view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    // The scene is owned by the window and deleted in the destructor after the view lets go of it.
    _openGLSceneScalp = new OpenGLScene;
    view->setScene(_openGLSceneScalp);
}

void GUI::setEnableSystemTray()
{
    _systemTrayEnabled = true;
    Systemtray();
}

void GUI::Systemtray()
{
    // The actions, the menu and the icon all have the window as their parent, so they are
    // destroyed with it.
    _minimizeAction = new QAction(tr("Mi&nimize"), this);
    connect(_minimizeAction, SIGNAL(triggered()), this, SLOT(hide()));
    _maximizeAction = new QAction(tr("Ma&ximize"), this);
    connect(_maximizeAction, SIGNAL(triggered()), this, SLOT(showMaximized()));
    _restoreAction = new QAction(tr("&Restore"), this);
    connect(_restoreAction, SIGNAL(triggered()), this, SLOT(showNormal()));
    _quitAction = new QAction(tr("&Quit"), this);
    // Quit ends the whole application through qApp, not just this window.
    connect(_quitAction, SIGNAL(triggered()), qApp, SLOT(quit()));

    _trayIconMenu = new QMenu(this);
    _trayIconMenu->addAction(_minimizeAction);
    _trayIconMenu->addAction(_maximizeAction);
    _trayIconMenu->addAction(_restoreAction);
    _trayIconMenu->addSeparator();
    _trayIconMenu->addAction(_quitAction);

    _trayIcon = new QSystemTrayIcon(this);
    _trayIcon->setContextMenu(_trayIconMenu);
    _trayIcon->setIcon(QIcon(QStringLiteral(":/icons/images/ZV.ico")));
    _trayIcon->setToolTip(QStringLiteral("Veyra"));

    _minimizeAction->setEnabled(true);
    _maximizeAction->setEnabled(true);
    _restoreAction->setEnabled(true);
    // Shown last, after its menu, icon and tooltip are set.
    _trayIcon->setVisible(true);
}
