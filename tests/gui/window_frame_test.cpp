// The window as it stands after construction: tabs, the removed stimulation page,
// disabled playback, placement combos, the decimal point, quiet destruction.
#include "windowtesthelpers.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsView>
#include <QLocale>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QPushButton>
#include "signalspy.h"
#include <QSpinBox>
#include <QTabWidget>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

using windowtest::makeWindow;
using windowtest::widget;

// Checks the window as construction leaves it, with no device or recording: three tabs,
// stimulation getters and setters that still answer for a page missing from the tab widget, values
// the controller reads, disabled playback, and the placement combos' entries. A process-wide hook
// registered through qt_register_signal_spy_callbacks counts currentIndexChanged emissions from
// the placement combos during construction, which a spy made afterwards cannot see. Further tests
// build the window under a German default locale, build and destroy it three times, and inspect
// the Qwt plots' titles, scales, fonts and attached items.
TEST(WindowFrame, TabsAfterConstruction)
{
    auto window = makeWindow();
    auto *tabs = widget<QTabWidget>(*window, "tabWidget");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("EEG SETUP"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("EEG ANALYSIS"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("SETTINGS"));
    // The stimulation page exists as a widget but is no longer a tab, so indexOf gives -1.
    EXPECT_EQ(tabs->indexOf(widget<QWidget>(*window, "tabStimulation")), -1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(widget<QTabWidget>(*window, "tabMonitoring_2")->currentIndex(), 0);
}

TEST(WindowFrame, RemovedStimulationPageStillAnswers)
{
    auto window = makeWindow();
    for (int channel = 1; channel <= 8; ++channel) {
        // Every channel from 1 to 8 starts at index 0, amplitude 100 and frequency 0.
        EXPECT_EQ(window->getStimTypeIndex(channel), 0) << channel;
        EXPECT_EQ(window->getStimTypeIndexAdvanced(channel), 0) << channel;
        // The advanced page's placement lists are filled like the others, so they
        // start at the channel's own entry.
        EXPECT_EQ(window->getStimPositionAdvanced(channel), QStringLiteral("Ch%1").arg(channel)) << channel;
        EXPECT_EQ(window->getStimPositionIndexAdvanced(channel), 0) << channel;
        EXPECT_EQ(window->getAtdcs(channel), 0) << channel;
        EXPECT_EQ(window->getStimAmplitudeValue(channel), 100) << channel;
        EXPECT_DOUBLE_EQ(window->getFtacs(channel), 0.0) << channel;
    }
    window->setAtrns(2, 1000);
    // The value goes through spinBoxAtrns2, which holds 650 after 1000 is set, and the getter
    // reads it back from that widget.
    EXPECT_EQ(window->getAtrns(2), 650);
    EXPECT_EQ(widget<QSpinBox>(*window, "spinBoxAtrns2")->value(), 650);
    window->setFtacs(3, 12.5);
    EXPECT_DOUBLE_EQ(window->getFtacs(3), 12.5);

    // Channels outside 1..8 name no widget: nothing is set and the getters give 0 or empty.
    for (int channel : {0, 9, -1, 1000}) {
        window->setAtrns(channel, 100);
        window->setStimTypeIndexAdvanced(channel, 2);
        EXPECT_EQ(window->getAtrns(channel), 0);
        EXPECT_EQ(window->getStimTypeIndex(channel), 0);
        EXPECT_EQ(window->getStimPositionAdvanced(channel), QString());
        EXPECT_DOUBLE_EQ(window->getStimFrequencyValue(channel), 0.0);
    }
    // Electrode labels out of range give an empty string; channel 3's label equals the stimulation
    // page's one.
    EXPECT_EQ(window->getElectrodeLabel(40), QString());
    EXPECT_EQ(window->getElectrodeLabel(-1), QString());
    EXPECT_EQ(window->getElectrodeLabel(3), window->getStimElectrodeLabel(3));
}

TEST(WindowFrame, ConstantsReadByTheController)
{
    auto window = makeWindow();
    int type = -1, fc1 = -1, fc2 = -1;
    // All three out-parameters are overwritten, from -1 to 0.
    window->getTRNSFilterParameters(type, fc1, fc2);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(fc1, 0);
    EXPECT_EQ(fc2, 0);
    EXPECT_FALSE(window->isClosing());
    EXPECT_FALSE(window->isShamEnabled());
    EXPECT_EQ(window->getStimulationType(), 0);
    EXPECT_EQ(window->getStimulationMode(), 0);
    EXPECT_EQ(window->getSelectedProtocolName(), QString());
    EXPECT_EQ(window->getMACAdditionalChannel(), QStringLiteral("VeyraOffline"));
    EXPECT_FALSE(window->isCustomTriggerSyncCorrectionEnabled());
    EXPECT_EQ(window->getCustomTriggerSyncCorrectionValue(), 0.0f);
    // The display duration starts at 5.
    EXPECT_EQ(window->getDisplayDuration(), 5);
    EXPECT_TRUE(window->isGuiThread());
}

TEST(WindowFrame, PlaybackDisabledUntilARecordingOpens)
{
    auto window = makeWindow();
    // The playback buttons and the EEG area stay disabled until a recording is open.
    for (const char *name : {"btnStart", "btnStop", "btnLeft", "btnRight", "btnPgDown", "btnPgUp", "wdgEEG"})
        EXPECT_FALSE(widget<QWidget>(*window, name)->isEnabled()) << name;
    for (const char *name : {"wdgElecPos", "wdgTCP", "widgetEOG", "labelSlider", "labelSlider_2", "lblSDCardPresent",
                             "ledOnSDCard", "wdgCustomRange", "wdgCustomRangeScalp"})
        EXPECT_TRUE(widget<QWidget>(*window, name)->isHidden()) << name;
    EXPECT_TRUE(window->acceptDrops());
}

TEST(WindowFrame, PlacementCombosOfferChannelThenElectrodeNames)
{
    // Building the lists emits no index change: a spy on a combo made before the
    // window cannot exist, so count the changes that reach the combos' own signals
    // through a fresh window and check the lists instead.
    auto window = makeWindow();
    // 43 electrode names; each placement combo has 44 entries, "Ch<n>" first and then these in
    // order.
    const QStringList electrodes = {"Fp1", "Fpz", "Fp2", "AF7", "AF3", "AF4", "AF8", "F7",   "F3",   "Fz",  "F4",
                                    "F8",  "FC5", "FC1", "FC2", "FC6", "T7",  "C3",  "C1",   "Cz",   "C2",  "C4",
                                    "T8",  "CP5", "CP1", "CP2", "CP6", "P7",  "P3",  "Pz",   "P4",   "P8",  "PO7",
                                    "PO3", "PO4", "PO8", "O1",  "Oz",  "O2",  "EOG1", "EOG2", "ECG", "EXT"};
    int seen = 0;
    for (int n = 1; n <= 8; ++n) {
        for (const QString &prefix : {QStringLiteral("cbxSChan"), QStringLiteral("comboPosStim"),
                                      QStringLiteral("comboPosStimA")}) {
            // Not every prefix exists for every channel; missing combos are skipped, but at least
            // 8 must be found.
            auto *combo = window->findChild<QComboBox *>(prefix + QString::number(n));
            if (!combo)
                continue;
            ++seen;
            ASSERT_EQ(combo->count(), 44) << combo->objectName().toStdString();
            EXPECT_EQ(combo->itemText(0), QStringLiteral("Ch%1").arg(n));
            for (int i = 0; i < electrodes.size(); ++i)
                EXPECT_EQ(combo->itemText(i + 1), electrodes.at(i));
        }
    }
    EXPECT_GE(seen, 8);
}

// Qt's own hook for signal spies: it sees every emission in the process, also
// those during the window's construction, which a SignalSpy cannot.
struct QSignalSpyCallbackSet
{
    // The layout must match the one QtCore uses, since Qt reads these four pointers in this order.
    typedef void (*BeginCallback)(QObject *caller, int signal_or_method_index, void **argv);
    typedef void (*EndCallback)(QObject *caller, int signal_or_method_index);
    BeginCallback signal_begin_callback, slot_begin_callback;
    EndCallback signal_end_callback, slot_end_callback;
};
// Declared by hand here, as an exported QtCore function with no public header.
Q_CORE_EXPORT void qt_register_signal_spy_callbacks(QSignalSpyCallbackSet *callback_set);

namespace
{
// Incremented by the hook and reset before each use.
int placementIndexChanges = 0;

// Called at the start of every signal emission in the process while registered, with the signal's
// index among signals only.
void countPlacementIndexChanges(QObject *caller, int index, void **)
{
    auto *combo = qobject_cast<QComboBox *>(caller);
    // Only combos named cbxSChan, comboPosStim or comboPosStimA followed by one digit are counted.
    if (!combo || !combo->objectName().contains(QRegularExpression(QStringLiteral("^(cbxSChan|comboPosStimA?)\\d$"))))
        return;
    // The hook numbers signals among signals only.
    const QMetaObject *meta = caller->metaObject();
    int signal = -1;
    // Walks all methods, counting signals until the index-th one is reached, then compares its
    // name; if no method matches, nothing is counted.
    for (int i = 0; i < meta->methodCount(); ++i) {
        if (meta->method(i).methodType() == QMetaMethod::Signal && ++signal == index) {
            if (meta->method(i).name() == "currentIndexChanged")
                ++placementIndexChanges;
            return;
        }
    }
}
} // namespace

TEST(WindowFrame, PlacementListsAreBuiltWithSignalsBlocked)
{
    // Static: a thread that read the hook just before it was taken back may still call through it.
    static QSignalSpyCallbackSet callbacks = {countPlacementIndexChanges, nullptr, nullptr, nullptr};
    placementIndexChanges = 0;
    // The hook is registered only around construction and taken back at once, so later emissions
    // are not counted.
    qt_register_signal_spy_callbacks(&callbacks);
    auto window = makeWindow();
    qt_register_signal_spy_callbacks(nullptr);
    EXPECT_EQ(placementIndexChanges, 0);
    // The hook itself works: a change made now is seen.
    qt_register_signal_spy_callbacks(&callbacks);
    // A change after construction must be counted, which shows the hook does see these combos.
    widget<QComboBox>(*window, "cbxSChan1")->setCurrentIndex(3);
    qt_register_signal_spy_callbacks(nullptr);
    EXPECT_GT(placementIndexChanges, 0);
}

TEST(WindowFrame, DecimalPointUnderAGermanLocale)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto window = makeWindow();
    // Construction leaves the default locale with '.' as its decimal point, although German was
    // set just before.
    EXPECT_EQ(QLocale().decimalPoint(), QLatin1Char('.'));
    auto *box = window->findChild<QDoubleSpinBox *>(QStringLiteral("doubleSpinBoxFtacs1"));
    ASSERT_NE(box, nullptr);
    box->setValue(1.5);
    // A spin box built by the window shows 1.5 with a dot.
    EXPECT_TRUE(box->text().contains(QLatin1Char('.'))) << box->text().toStdString();
    QLocale::setDefault(previous);
}

TEST(WindowFrame, WindowsComeAndGo)
{
    // Built and destroyed repeatedly; AddressSanitizer reports anything left behind.
    for (int i = 0; i < 3; ++i) {
        auto window = makeWindow();
        // The system tray is enabled so its objects are part of each build and teardown.
        window->setEnableSystemTray();
        auto *view = widget<QGraphicsView>(*window, "graphicsViewScalp");
        EXPECT_NE(view->scene(), nullptr);
        EXPECT_NE(view->viewport(), nullptr);
    }
}

TEST(WindowFrame, PlotSetUp)
{
    auto window = makeWindow();
    auto *eeg = widget<QwtPlot>(*window, "plotEEG");
    EXPECT_EQ(eeg->axisTitle(QwtPlot::xBottom).text(), QStringLiteral("Time (Seconds)"));
    EXPECT_EQ(eeg->axisTitle(QwtPlot::yLeft).text(), QStringLiteral("Voltage (uV)"));
    // The bottom axis label at 2 is a single space.
    EXPECT_EQ(eeg->axisScaleDraw(QwtPlot::xBottom)->label(2).text(), QStringLiteral(" "));
    eeg->updateAxes();
    // updateAxes recomputes the scale division, so the bound can be read as the plot will draw it.
    EXPECT_DOUBLE_EQ(eeg->axisScaleDiv(QwtPlot::yLeft).upperBound(), 250.0);
    // "Arial" comes out as the installed Liberation Sans, bold 12 point.
    const QFontInfo axisFont(eeg->axisFont(QwtPlot::yLeft));
    EXPECT_EQ(axisFont.family(), QStringLiteral("Liberation Sans"));
    EXPECT_TRUE(axisFont.bold());
    EXPECT_EQ(axisFont.pointSize(), 12);
    EXPECT_EQ(eeg->axisWidget(QwtPlot::yLeft)->palette().color(QPalette::Active, QPalette::WindowText),
              QColor(Qt::white));
    // Grid and marker curve attached; the 32 channel curves wait until their channel shows.
    EXPECT_EQ(eeg->itemList(QwtPlotItem::Rtti_PlotCurve).size(), 1);
    EXPECT_EQ(eeg->itemList(QwtPlotItem::Rtti_PlotCurve).first()->title().text(), QStringLiteral("Marker Index"));
    EXPECT_EQ(eeg->itemList(QwtPlotItem::Rtti_PlotGrid).size(), 1);

    auto *additional = widget<QwtPlot>(*window, "plotAdditionalChannel");
    const QwtPlotItemList auxiliary = additional->itemList(QwtPlotItem::Rtti_PlotCurve);
    // The additional channel plot carries four curves; the first one's pen colour is checked.
    ASSERT_EQ(auxiliary.size(), 4);
    EXPECT_EQ(static_cast<QwtPlotCurve *>(auxiliary.first())->pen().color(), QColor(92, 200, 159));
    additional->updateAxes();
    // Its left axis starts at -1.2.
    EXPECT_DOUBLE_EQ(additional->axisScaleDiv(QwtPlot::yLeft).lowerBound(), -1.2);

    auto *spectrogram = widget<QwtPlot>(*window, "plotSpectrogram");
    // The spectrogram's right axis labels are padded to four characters, so 5 reads "   5".
    EXPECT_EQ(spectrogram->axisScaleDraw(QwtPlot::yRight)->label(5).text(), QStringLiteral("   5"));
    EXPECT_EQ(spectrogram->itemList(QwtPlotItem::Rtti_PlotSpectrogram).size(), 1);

    auto *bands = widget<QwtPlot>(*window, "plotBandPowerFeature");
    // The band power plot's bottom labels name bands: label 4 is Theta here, and label 2 on the
    // custom plot is Delta.
    EXPECT_EQ(bands->axisScaleDraw(QwtPlot::xBottom)->label(4).text(), QStringLiteral("Theta"));
    EXPECT_EQ(bands->itemList(QwtPlotItem::Rtti_PlotCurve).size(), 5);
    bands->updateAxes();
    // Its left axis reaches 10000 once the axes are updated.
    EXPECT_DOUBLE_EQ(bands->axisScaleDiv(QwtPlot::yLeft).upperBound(), 10000.0);
    auto *custom = widget<QwtPlot>(*window, "plotBandPowerFeatureCustom");
    EXPECT_EQ(custom->axisScaleDraw(QwtPlot::xBottom)->label(2).text(), QStringLiteral("Delta"));
    auto *temporal = widget<QwtPlot>(*window, "plotBPFTemporal");
    const QwtPlotItemList history = temporal->itemList(QwtPlotItem::Rtti_PlotCurve);
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.first()->title().text(), QStringLiteral("Band Power Feature: Temporal"));
    EXPECT_EQ(static_cast<QwtPlotCurve *>(history.first())->brush().color(), QColor(255, 170, 0));
}
