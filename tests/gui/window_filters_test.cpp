// The visualisation filter panel: the 3 Hz rule, presets, highlighting, dragging,
// the display band and its limit, the on/off switch, the slide and the
// controller's start-up calls.
#include "guitestprobe.h"
#include "windowtesthelpers.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include "signalspy.h"
#include <QSlider>
#include <QTabWidget>

#include <qwt_plot.h>

using windowtest::makeWindow;
using windowtest::widget;

namespace
{
// Drives the visualisation filter panel through its slots and widgets and checks the bars, labels,
// twin widgets and emitted bands. Panel gathers the four frequency scroll bars, the filter LED and
// spies on the analysis band, display band and enable signals; lastBand and lastDisplay read the
// newest emission, so tests clear a spy before the step they measure. A bar's value is twice its
// frequency in hertz, 20 being 10 Hz, and the main bars keep the band at least 3 Hz wide by moving
// the bar that changed last. Other tests cover presets, highlighting, dragging, the plot-width
// limit, the on/off switch, the collapse slide and the controller's start-up calls.
struct Panel
{
    explicit Panel(GUI &w)
        : window(w)
        , lower(widget<QScrollBar>(w, "LowerFrecScrollBar"))
        , upper(widget<QScrollBar>(w, "UpperFrecScrollBar"))
        , lower2(widget<QScrollBar>(w, "LowerFrecScrollBar_2"))
        , upper2(widget<QScrollBar>(w, "UpperFrecScrollBar_2"))
        , led(widget<QLabel>(w, "ledOnEnableFilters"))
        , bandSpy(&w, SIGNAL(FilterFreq_changed(double,double)))
        , displaySpy(&w, SIGNAL(FilterVisFreq_changed(double,double)))
        , enableSpy(&w, SIGNAL(visualizationFiltersEnable(bool)))
    {
    }
    // text reads a QLabel and style a QPushButton, each looked up by object name in the window.
    QString text(const char *name) const { return widget<QLabel>(window, name)->text(); }
    QString style(const char *name) const { return widget<QPushButton>(window, name)->styleSheet(); }
    // Each spy entry is the list of one emission's arguments; the first two are the low and high
    // edges in hertz.
    static QPair<double, double> band(const SignalSpy &spy, int i)
    {
        return {spy.at(i).at(0).toDouble(), spy.at(i).at(1).toDouble()};
    }
    // Reads the newest emission, so the spy must have recorded at least one before this is called.
    QPair<double, double> lastBand() const { return band(bandSpy, bandSpy.count() - 1); }
    QPair<double, double> lastDisplay() const { return band(displaySpy, displaySpy.count() - 1); }

    GUI &window;
    QScrollBar *lower, *upper, *lower2, *upper2;
    QLabel *led;
    SignalSpy bandSpy, displaySpy, enableSpy;
};

// Dark marks a highlighted preset button or an ON switch; Grey marks the rest.
const QString Dark = QStringLiteral("background: rgb(70,70,70);");
const QString Grey = QStringLiteral("background: rgb(140,140,140);");
} // namespace

TEST(WindowFilters, ThreeHertzRuleMovesTheBarJustChanged)
{
    auto window = makeWindow();
    Panel p(*window);
    p.lower->setValue(20);
    p.upper->setValue(22); // 11 Hz: pushed back to 13 Hz
    // 13 Hz is value 26; the twin bar is moved with it and the lower bar is left at 20.
    EXPECT_EQ(p.upper->value(), 26);
    EXPECT_EQ(p.upper2->value(), 26);
    EXPECT_EQ(p.lower->value(), 20);
    EXPECT_EQ(p.text("UpperFrecLabel"), QStringLiteral("13.0 Hz"));
    EXPECT_EQ(p.text("UpperFrecLabel_3"), QStringLiteral("13.0 Hz"));
    // The band is emitted in hertz: values 20 and 26 give (10, 13).
    EXPECT_EQ(p.lastBand(), qMakePair(10.0, 13.0));

    p.upper->setValue(40);
    p.lower->setValue(38); // 19 Hz under a 20 Hz upper edge: back to 17 Hz
    // 17 Hz is value 34, three hertz under the 20 Hz upper edge at value 40.
    EXPECT_EQ(p.lower->value(), 34);
    EXPECT_EQ(p.lower2->value(), 34);
    EXPECT_EQ(p.upper->value(), 40);
    EXPECT_EQ(p.text("LowerFrecLabel"), QStringLiteral("17.0 Hz"));
    EXPECT_EQ(p.text("LowerFrecLabel_2"), QStringLiteral("17.0 Hz"));
    EXPECT_EQ(p.lastBand(), qMakePair(17.0, 20.0));
    // The report band follows the bars.
    EXPECT_DOUBLE_EQ(widget<QDoubleSpinBox>(*window, "spinOfflineBottom")->value(), 17.0);
    EXPECT_DOUBLE_EQ(widget<QDoubleSpinBox>(*window, "spinOfflineUp")->value(), 20.0);

    // The twin bars only forward to the main ones.
    p.lower2->setValue(10);
    EXPECT_EQ(p.lower->value(), 10);
    // Value 10 on the twin reaches the main bar and its label as 5.0 Hz.
    EXPECT_EQ(p.text("LowerFrecLabel"), QStringLiteral("5.0 Hz"));
}

TEST(WindowFilters, PresetsEndOnTheirBands)
{
    auto window = makeWindow();
    Panel p(*window);
    // The Delta preset leaves the bars at 0 and 8, that is 0 to 4 Hz.
    window->findChild<QPushButton *>(QStringLiteral("btnDelta"))->click();
    EXPECT_EQ(p.lower->value(), 0);
    EXPECT_EQ(p.upper->value(), 8);

    p.bandSpy.clear();
    window->on_btnTheta_clicked();
    // The first lower setting is refused under the old 4 Hz edge, the third applies it.
    EXPECT_TRUE(p.bandSpy.contains(QList<QVariant>{1.0, 4.0}));
    EXPECT_EQ(p.lower->value(), 8);
    EXPECT_EQ(p.upper->value(), 16);
    EXPECT_EQ(p.text("LowerFrecLabel"), QStringLiteral("4.0 Hz"));
    EXPECT_EQ(p.text("UpperFrecLabel"), QStringLiteral("8.0 Hz"));
    EXPECT_EQ(p.lastBand(), qMakePair(4.0, 8.0));
    // Both buttons of the chosen preset turn Dark.
    EXPECT_EQ(p.style("btnTheta"), Dark);
    EXPECT_EQ(p.style("btnTheta_2"), Dark);

    const struct
    {
        const char *button;
        int lower, upper;
    } presets[] = {{"btnAlpha_2", 16, 26}, {"btnBeta", 26, 50}, {"btnGamma_2", 52, 100}, {"btnDelta_3", 0, 8},
                   {"btnDefault", 4, 80}};
    for (const auto &preset : presets) {
        window->findChild<QPushButton *>(QString::fromLatin1(preset.button))->click();
        EXPECT_EQ(p.lower->value(), preset.lower) << preset.button;
        EXPECT_EQ(p.upper->value(), preset.upper) << preset.button;
    }
}

TEST(WindowFilters, HighlightingTable)
{
    auto window = makeWindow();
    Panel p(*window);
    // Each band has one button per twin panel, and both must carry the same style.
    const char *names[6][2] = {{"btnDelta", "btnDelta_3"}, {"btnTheta", "btnTheta_2"}, {"btnAlpha", "btnAlpha_2"},
                               {"btnBeta", "btnBeta_2"},   {"btnGamma", "btnGamma_2"}, {"btnDefault", "btnDefault_2"}};
    const struct
    {
        double fc1, fc2;
        int lit; // -1: none
    } cases[] = {{5, 7, 1}, {0.5, 4, 0}, {2, 40, 5}, {10, 13, 2}, {13, 25, 3}, {30, 50, 4}, {10, 40, -1}};
    for (const auto &c : cases) {
        // setDefaultFilter stays in effect for any later case, which is why the no-match case
        // comes last.
        if (c.lit < 0)
            window->setDefaultFilter(3, 45); // a default band the case does not match
        window->updateFilterButtons(c.fc1, c.fc2);
        for (int b = 0; b < 6; ++b) {
            for (const char *name : names[b])
                EXPECT_EQ(p.style(name), b == c.lit ? Dark : Grey) << c.fc1 << "-" << c.fc2 << " " << name;
        }
    }
}

TEST(WindowFilters, DraggedUpperBarActsOnlyOnRelease)
{
    auto window = makeWindow();
    Panel p(*window);
    const QString before = p.text("UpperFrecLabel");
    // While the bar is held down, value changes emit no band and leave the twin bar and the labels
    // at their earlier values.
    p.upper->setSliderDown(true);
    p.upper->setValue(60);
    p.upper->setValue(64);
    EXPECT_EQ(p.bandSpy.count(), 0);
    EXPECT_EQ(p.upper2->value(), 90);
    EXPECT_EQ(p.text("UpperFrecLabel"), before);
    p.upper->setSliderDown(false); // sliderReleased
    // Release applies only the last value: one emission, and value 64 shows as 32.0 Hz on both
    // labels.
    EXPECT_EQ(p.bandSpy.count(), 1);
    EXPECT_EQ(p.upper2->value(), 64);
    EXPECT_EQ(p.text("UpperFrecLabel"), QStringLiteral("32.0 Hz"));
    EXPECT_EQ(p.text("UpperFrecLabel_3"), QStringLiteral("32.0 Hz"));

    // The lower bar has no guard: every intermediate value is applied.
    p.bandSpy.clear();
    p.lower->setSliderDown(true);
    p.lower->setValue(4);
    p.lower->setValue(6);
    // Each of the two values emits its own band; value 6 shows as 3.0 Hz.
    EXPECT_EQ(p.bandSpy.count(), 2);
    EXPECT_EQ(p.text("LowerFrecLabel_2"), QStringLiteral("3.0 Hz"));
    // The lower bar is released so it does not stay pressed for the rest of the test.
    p.lower->setSliderDown(false);
}

TEST(WindowFilters, DisplayBandKeepsToThePlotsLimit)
{
    auto window = makeWindow();
    Panel p(*window);
    GUITestProbe probe(*window);
    // The probe sets the plot width in pixels that the display limit is worked out from.
    probe.setPlotWidth(571);

    // Filter off: a low-pass up to min(200, L).
    window->updateVisualizationFilter();
    // With 571 pixels the low-pass edge is 57.1 Hz; with 5000 pixels it would be 500 and is held
    // at 200.
    EXPECT_EQ(p.lastDisplay(), qMakePair(0.0, 57.1));
    probe.setPlotWidth(5000);
    window->updateVisualizationFilter();
    EXPECT_EQ(p.lastDisplay(), qMakePair(0.0, 200.0));

    // Filter on, 571 pixels and 30 s: at most 571 / 60 Hz and still 3 Hz wide.
    probe.setPlotWidth(571);
    probe.setDisplayDuration(30);
    // Bars at 20 and 80 give an analysis band of 10 to 40 Hz.
    p.lower->setValue(20);
    p.upper->setValue(80);
    window->updateVisFiltersE(true);
    p.bandSpy.clear();
    window->updateVisualizationFilter();
    const auto display = p.lastDisplay();
    // The limit 571 / 60 is about 9.517 Hz, under the 10 Hz lower bar, so the display's lower edge
    // is pulled down to keep the band 3 Hz wide.
    EXPECT_LE(display.second, 9.52);
    EXPECT_NEAR(display.second, 571.0 / 60.0, 1e-12);
    EXPECT_NEAR(display.second - display.first, 3.0, 1e-12);
    // The analysis band keeps the bars.
    p.upper->setValue(82);
    // Value 82 is 41 Hz: the analysis band follows the bars while the display edge stays at the
    // plot's limit.
    EXPECT_EQ(p.lastBand(), qMakePair(10.0, 41.0));
    EXPECT_NEAR(p.lastDisplay().second, 571.0 / 60.0, 1e-12);
}

TEST(WindowFilters, SwitchingSendsTheBandAndTheReportLimits)
{
    auto window = makeWindow();
    Panel p(*window);
    // Bars at 4 and 80 are 2 to 40 Hz.
    p.lower->setValue(4);
    p.upper->setValue(80);
    auto *button = widget<QPushButton>(*window, "btnFilterEnable");
    auto *bottom = widget<QDoubleSpinBox>(*window, "spinOfflineBottom");
    auto *top = widget<QDoubleSpinBox>(*window, "spinOfflineUp");

    p.bandSpy.clear();
    p.displaySpy.clear();
    // Switching on emits the bars' band once as display band and once as analysis band, plus
    // enable(true), and both LEDs and both buttons show ON; the report spin boxes take the band.
    window->updateVisFiltersE(true);
    EXPECT_TRUE(p.led->isEnabled());
    EXPECT_TRUE(widget<QLabel>(*window, "ledOnEnableFilters_2")->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("ON"));
    EXPECT_EQ(widget<QPushButton>(*window, "btnFilterEnable_2")->text(), QStringLiteral("ON"));
    EXPECT_EQ(button->styleSheet(), Dark);
    ASSERT_EQ(p.displaySpy.count(), 1);
    EXPECT_EQ(p.lastDisplay(), qMakePair(2.0, 40.0));
    EXPECT_EQ(p.lastBand(), qMakePair(2.0, 40.0));
    ASSERT_EQ(p.enableSpy.count(), 1);
    EXPECT_TRUE(p.enableSpy.at(0).at(0).toBool());
    EXPECT_DOUBLE_EQ(bottom->value(), 2.0);
    EXPECT_DOUBLE_EQ(top->value(), 40.0);

    // Switching off turns the button Grey and resets the report limits to 0 and 50.
    window->updateVisFiltersE(false);
    EXPECT_FALSE(p.led->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("OFF"));
    EXPECT_EQ(button->styleSheet(), Grey);
    EXPECT_FALSE(p.enableSpy.last().at(0).toBool());
    EXPECT_DOUBLE_EQ(bottom->value(), 0.0);
    EXPECT_DOUBLE_EQ(top->value(), 50.0);
}

TEST(WindowFilters, OnIsRefusedOnFeaturesAndScalpMapOnly)
{
    auto window = makeWindow();
    Panel p(*window);
    SignalSpy messages(window.get(), SIGNAL(newMessage(int,QString)));
    auto *tabs = widget<QTabWidget>(*window, "tabWidget");
    auto *pages = widget<QTabWidget>(*window, "tabMonitoring");
    // On the EEG ANALYSIS tab, pages 2 and 3 of tabMonitoring refuse turning on: one message at
    // level 5, the LED stays off and no enable signal is sent.
    tabs->setCurrentIndex(1);
    for (int page : {2, 3}) {
        pages->setCurrentIndex(page);
        messages.clear();
        p.enableSpy.clear();
        window->on_btnFilterEnable_clicked();
        ASSERT_EQ(messages.count(), 1) << page;
        EXPECT_EQ(messages.at(0).at(0).toInt(), 5);
        EXPECT_EQ(messages.at(0).at(1).toString(),
                  QStringLiteral("Filters are not available when visualizing the features or the scalp map."));
        EXPECT_FALSE(p.led->isEnabled());
        EXPECT_EQ(p.enableSpy.count(), 0);
    }
    // From EEG SETUP the switch works whatever the analysis page shows.
    tabs->setCurrentIndex(0);
    messages.clear();
    // The twin button toggles the same state as the main one, which then toggles it back off.
    window->on_btnFilterEnable_2_clicked();
    EXPECT_EQ(messages.count(), 0);
    EXPECT_TRUE(p.led->isEnabled());
    ASSERT_EQ(p.enableSpy.count(), 1);
    EXPECT_TRUE(p.enableSpy.at(0).at(0).toBool());
    window->on_btnFilterEnable_clicked();
    EXPECT_FALSE(p.led->isEnabled());
}

TEST(WindowFilters, CollapseAndExpandSlideTwelveSteps)
{
    auto window = makeWindow();
    Panel p(*window);
    // A known band makes the info label's text predictable.
    window->setDefaultFilter(2, 40);
    window->updateVisFiltersE(true);
    auto *panel = widget<QWidget>(*window, "wdgVisFilters");
    auto *twin = widget<QWidget>(*window, "wdgVisFilters_2");
    auto *inner = widget<QWidget>(*window, "wdgVisualizationFilters");
    auto *eegPlot = widget<QWidget>(*window, "plotEEG");
    auto *features = widget<QWidget>(*window, "plotBandPowerFeature");
    auto *additional = widget<QWidget>(*window, "plotAdditionalChannel");
    // The slide starts from the full panel height of 101 pixels.
    ASSERT_EQ(panel->height(), 101);
    const QRect panelStart = panel->geometry();
    const QRect eegStart = eegPlot->geometry();
    const QRect featuresStart = features->geometry();
    const QPoint additionalStart = additional->pos();
    // alpha parses the last number in the inner widget's style sheet, between the last comma and
    // the final character, as the background's alpha.
    auto alpha = [&] {
        const QString s = inner->styleSheet();
        return s.mid(s.lastIndexOf(QLatin1Char(',')) + 1).chopped(1).toInt();
    };

    QVector<int> series;
    window->on_btnDelta_2_clicked(); // first step; the rest would follow on 50 ms timers
    series.append(alpha());
    EXPECT_EQ(widget<QLabel>(*window, "lblFiltersInfo")->text(),
              QStringLiteral("Filtering between 2.0 Hz. and 40.0 Hz."));
    EXPECT_EQ(widget<QLabel>(*window, "lblFiltersInfo_2")->text(),
              QStringLiteral("Filtering between 2.0 Hz. and 40.0 Hz."));
    // A header click during the slide is ignored.
    const QRect during = panel->geometry();
    window->on_btnDelta_4_clicked();
    EXPECT_EQ(panel->geometry(), during);
    // Steps 2 to 12 call the timer's step slot directly; alpha falls by about 21 per step from 212
    // to 0 while the height goes from 101 to 41.
    for (int step = 2; step <= 12; ++step) {
        window->moveVisualizationFiltersTabDownwards();
        series.append(alpha());
    }
    EXPECT_EQ(series, (QVector<int>{212, 191, 170, 148, 127, 106, 85, 63, 42, 21, 0, 0}));
    EXPECT_EQ(panel->height(), 41);
    EXPECT_EQ(twin->geometry(), panel->geometry());
    // The panel keeps its bottom edge and its top moves down, and the twin takes the same
    // geometry.
    EXPECT_EQ(panel->geometry().bottom(), panelStart.bottom());
    // The 60 freed pixels go to the plots: the EEG plot grows by 60, the additional plot moves
    // down 60, and the features plot's top moves 24 and its bottom 48.
    window->moveVisualizationFiltersTabDownwards(); // the end of the slide
    for (const char *name : {"btnDelta", "btnDelta_3", "btnTheta", "btnTheta_2", "btnAlpha", "btnAlpha_2"})
        EXPECT_TRUE(widget<QWidget>(*window, name)->isHidden()) << name;
    EXPECT_EQ(eegPlot->height(), eegStart.height() + 60);
    EXPECT_EQ(additional->pos(), additionalStart + QPoint(0, 60));
    EXPECT_EQ(features->geometry().top(), featuresStart.top() + 24);
    EXPECT_EQ(features->geometry().bottom(), featuresStart.bottom() + 48);

    series.clear();
    // Expanding clears the info labels and shows the preset buttons at once, then alpha rises by
    // about 18 per step from 80 to 255.
    window->on_btnDelta_2_clicked();
    series.append(alpha());
    EXPECT_EQ(widget<QLabel>(*window, "lblFiltersInfo")->text(), QString());
    EXPECT_FALSE(widget<QWidget>(*window, "btnDelta")->isHidden());
    for (int step = 2; step <= 12; ++step) {
        window->moveVisualizationFiltersTabUpwards();
        series.append(alpha());
    }
    EXPECT_EQ(series, (QVector<int>{80, 98, 116, 134, 153, 171, 189, 207, 225, 244, 255, 255}));
    window->moveVisualizationFiltersTabUpwards(); // stops at full height
    // Every geometry is back exactly where it started.
    EXPECT_EQ(panel->geometry(), panelStart);
    EXPECT_EQ(twin->geometry(), panelStart);
    EXPECT_EQ(eegPlot->geometry(), eegStart);
    EXPECT_EQ(features->geometry(), featuresStart);
    EXPECT_EQ(additional->pos(), additionalStart);
}

TEST(WindowFilters, ControllerStartUpEndsOnTheDefaultBand)
{
    auto window = makeWindow();
    Panel p(*window);
    GUITestProbe probe(*window);
    // After construction the default band is 2 to 40 Hz.
    EXPECT_DOUBLE_EQ(probe.defaultLow(), 2.0);
    EXPECT_DOUBLE_EQ(probe.defaultHigh(), 40.0);
    // These spies watch signals the window forwards from its settings widgets.
    SignalSpy lowSpy(window.get(), SIGNAL(spinBoxDefFilterLow_valueChanged(double)));
    SignalSpy upSpy(window.get(), SIGNAL(spinBoxDefFilterUp_valueChanged(double)));
    SignalSpy polarity(window.get(), SIGNAL(invertPolaritySliderChanged(int)));
    SignalSpy noise(window.get(), SIGNAL(noiseFilterSlider_valueChanged(int)));

    // The controller's settings load with its defaults, in its order.
    window->setVisFilterFc1(2.5);
    // 2.5 Hz is value 5, and the label keeps one decimal.
    EXPECT_EQ(p.lower->value(), 5);
    EXPECT_EQ(p.text("LowerFrecLabel"), QStringLiteral("2.5 Hz"));
    window->setVisFilterFc2(50);
    EXPECT_EQ(p.upper->value(), 100);
    window->setInvertPolarity(false);
    window->setMarkersOnTCP(false);
    window->setTimestampsOnTCP(false);
    window->setNoiseFilter(1);
    window->setNoiseFilterRecording(false);
    window->updateVisFiltersE(false);
    window->setDefaultFilter(2, 40);

    // setDefaultFilter, called last, moves the bars to 4 and 80, emits (2, 40) and lights Default,
    // while the filter stays off.
    EXPECT_EQ(p.lower->value(), 4);
    EXPECT_EQ(p.upper->value(), 80);
    EXPECT_EQ(p.text("LowerFrecLabel"), QStringLiteral("2.0 Hz"));
    EXPECT_EQ(p.text("UpperFrecLabel"), QStringLiteral("40.0 Hz"));
    EXPECT_EQ(p.lastBand(), qMakePair(2.0, 40.0));
    EXPECT_EQ(p.style("btnDefault"), Dark);
    EXPECT_EQ(p.style("btnDefault_2"), Dark);
    EXPECT_FALSE(p.led->isEnabled());
    // Both defaults went back through the spin boxes, which started elsewhere.
    ASSERT_EQ(upSpy.count(), 1);
    EXPECT_DOUBLE_EQ(upSpy.at(0).at(0).toDouble(), 40.0);
    ASSERT_EQ(lowSpy.count(), 1);
    EXPECT_DOUBLE_EQ(lowSpy.at(0).at(0).toDouble(), 2.0);
    ASSERT_GE(polarity.count(), 1);
    // The mapping is inverted: setInvertPolarity(false) leaves the slider at 1, and true below
    // gives 0.
    EXPECT_EQ(polarity.last().at(0).toInt(), 1);
    EXPECT_EQ(widget<QSlider>(*window, "invertPolaritySlider")->value(), 1);
    ASSERT_EQ(noise.count(), 1);
    // setNoiseFilter(1) is forwarded once, with 1.
    EXPECT_EQ(noise.at(0).at(0).toInt(), 1);

    window->setInvertPolarity(true);
    EXPECT_EQ(widget<QSlider>(*window, "invertPolaritySlider")->value(), 0);
    EXPECT_EQ(polarity.last().at(0).toInt(), 0);

    // Editing a default moves the bars at once.
    widget<QDoubleSpinBox>(*window, "doubleSpinBoxDefFilterUp")->setValue(30);
    // 30 Hz puts the upper bar at 60 and is forwarded once more through the spin box's signal.
    EXPECT_EQ(p.upper->value(), 60);
    EXPECT_DOUBLE_EQ(upSpy.last().at(0).toDouble(), 30.0);
}
