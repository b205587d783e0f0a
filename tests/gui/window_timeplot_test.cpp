// Time plot: samples into the curves, microvolt labels, the auxiliary switches, marker
// bars and labels, and the pure arithmetic behind the time plot's controls.
#include "windowtesthelpers.h"

#include "timeplotmath.h"
#include "widgets/plot.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include "signalspy.h"
#include <QSlider>
#include <QTableWidget>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_item.h>

using windowtest::makeWindow;
using windowtest::widget;

namespace
{
// Builds `samples` frames of `channels` sine waves. Each wave is shifted by c radians and scaled
// to ±20000, so neighbouring curves get different points. `start` carries on the waveform and
// timestamps of an earlier block: block(8, 100, 100) picks up where block(8, 100) ended.
// Timestamps advance by 2 per sample from a fixed base.
QVector<ChannelData> block(int channels, int samples, int start = 0)
{
    QVector<ChannelData> out(samples);
    for (int k = 0; k < samples; ++k) {
        ChannelData &d = out[k];
        // The mask sets the low `channels` bits, so 8 channels give 0xFF. At 32 or more the full
        // mask is used, because shifting 1u by 32 is undefined in C++.
        d.mask = channels >= 32 ? 0xFFFFFFFFu : ((1u << channels) - 1);
        for (int c = 0; c < channels; ++c)
            d.data[c] = qint32(20000 * std::sin((start + k) / 25.0 + c));
        d.timeStamp = 1700000000000LL + 2 * (start + k);
    }
    return out;
}

// Keeps only the curves on plotEEG titled "Plot Curve", in item-list order, which the tests read
// as channel order (at(2) is channel 2). Other curves on the same plot, such as the "Marker Index"
// bars, have other titles and stay out.
QList<QwtPlotCurve *> eegCurves(GUI &window)
{
    QList<QwtPlotCurve *> curves;
    for (QwtPlotItem *item : widget<QwtPlot>(window, "plotEEG")->itemList(QwtPlotItem::Rtti_PlotCurve)) {
        auto *curve = static_cast<QwtPlotCurve *>(item);
        if (curve->title().text() == QLatin1String("Plot Curve"))
            curves << curve;
    }
    return curves;
}

// Labels drawn over the time plot for the markers, in drawing order.
QList<QLabel *> markerLabels(GUI &window)
{
    QList<QLabel *> labels;
    // Only direct children of the tab are searched. The style-sheet prefix tells marker labels
    // apart from the tab's other labels, so any other label with that exact prefix would be
    // counted too.
    for (QLabel *label : widget<QWidget>(window, "tab_13")->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label->styleSheet().startsWith(QLatin1String("background: transparent;\nfont: bold 12pt 'Arial'")))
            labels << label;
    }
    return labels;
}

// A loaded 60-s, 8-channel recording without a reader: the window as the controller leaves it.
void loadSynthetic(GUI &window, int channels = 8, int seconds = 60)
{
    // The device call comes first, since the curve-count test shows it gives plotEEG one curve per
    // channel. The file is then announced as seconds × 500 samples at 500 per second, so 60 s
    // means 30000 samples.
    window.onNewDeviceConnected(0, channels);
    window.onNewFileOpen(channels, seconds * 500, false, false, 500);
}

// The window moved to end at `second`, and the reader's report that it has read up
// to there (the plots' clock: without a display delay the window ends right there).
void showWindowEndingAt(GUI &window, int second)
{
    // The slider moves first. The reader's report is then given in samples, not seconds: ending at
    // 20 s reports 20 × 500 = 10000.
    widget<QSlider>(window, "sliderFile")->setValue(second);
    window.latestSampleRead(second * 500);
}
} // namespace

TEST(TimePlotMath, TimeTextsSliderLabelsAndPaging)
{
    EXPECT_EQ(TimePlotMath::timeText(3725), QStringLiteral("01:02:05"));
    // 25 hours show as "01:00:00", so the hour field wraps at 24. The 3725 s above splits into 1
    // h, 2 min and 5 s.
    EXPECT_EQ(TimePlotMath::timeText(25 * 3600), QStringLiteral("01:00:00"));
    EXPECT_EQ(TimePlotMath::timeText(0), QStringLiteral("00:00:00"));
    // Label step w / (M - m) * 0.98; an empty range leaves the label at the slider's start.
    EXPECT_EQ(TimePlotMath::sliderLabelX(15, 5, 105, 500, 60, 100, 20), int(10 * 4.9) - 30 + 130);
    // Worked case above: value 15 on 5..105 is 10 steps of 500 / 100 × 0.98 = 4.9 pixels,
    // truncated to 49, then −30 and +130, giving 149. With minimum and maximum both 5 there is no
    // step to scale by, so only the offsets remain, 100 pixels; the out-of-range value 7 lands in
    // the same place.
    EXPECT_EQ(TimePlotMath::sliderLabelX(5, 5, 5, 500, 60, 100, 20), -30 + 130);
    EXPECT_EQ(TimePlotMath::sliderLabelX(7, 5, 5, 500, 60, 100, 20), -30 + 130);
    struct Page { int v, up, down; };
    // Each case pages by 5 with a maximum of 100, and every target is a multiple of 5. 12 goes up
    // to 15 and down to 5, 10 to 15 and 5, 7 to 10 and 0. From an off-grid value one direction
    // moves less than 5 and the other more.
    for (const Page &p : {Page{12, 15, 5}, Page{10, 15, 5}, Page{7, 10, 0}}) {
        EXPECT_EQ(TimePlotMath::pageUpTarget(p.v, 5, 100), p.up) << p.v;
        EXPECT_EQ(TimePlotMath::pageDownTarget(p.v, 5), p.down) << p.v;
    }
    // From 58 with a maximum of 60, paging up ends at 60, the maximum.
    EXPECT_EQ(TimePlotMath::pageUpTarget(58, 5, 60), 60);
    // The expected values match rate × fraction / seconds, truncated. For example, 500 × 0.05 / 5
    // = 5 and 500 × 0.25 / 30 ≈ 4.17 gives 4, while 500 × 0.05 / 30 ≈ 0.83 gives 0.
    EXPECT_EQ(TimePlotMath::replotInterval(500, 5, 0.05), 5);
    EXPECT_EQ(TimePlotMath::replotInterval(500, 5, 0.25), 25);
    EXPECT_EQ(TimePlotMath::replotInterval(500, 30, 0.05), 0);
    EXPECT_EQ(TimePlotMath::replotInterval(500, 30, 0.25), 4);
    // A zero-second window yields 0 instead of dividing by zero.
    EXPECT_EQ(TimePlotMath::replotInterval(500, 0, 0.25), 0);
    // The shown seconds: a refused or empty entry falls back to the scale in use.
    EXPECT_EQ(TimePlotMath::shownSeconds("7", 5), 7);
    EXPECT_EQ(TimePlotMath::shownSeconds("abc", 5), 5);
    // 31 is refused like non-numeric text and leaves 5, in line with the 30-second ceiling of
    // boundedScale below.
    EXPECT_EQ(TimePlotMath::shownSeconds("31", 5), 5);
    // A refused "0" falls back to the current scale of 0, which is raised to the 2-second floor.
    EXPECT_EQ(TimePlotMath::shownSeconds("0", 0), 2);
    // boundedScale clamps to 2..30 seconds: 0 becomes 2 and 100 becomes 30.
    EXPECT_EQ(TimePlotMath::boundedScale(0), 2);
    EXPECT_EQ(TimePlotMath::boundedScale(100), 30);
}

TEST(TimePlotMath, ZoomMarkersTicksAndExports)
{
    // Each row holds a starting value and the expected results of zooming in and out, on the time
    // plot and on a channel view.
    struct Zoom { int v, inT, outT, inC, outC; };
    // Zooming in steps down by the decade below the value; zooming out steps up by the value's own
    // decade. So 100 goes in to 90 and out to 200, and 1000 to 900 and 2000. At 10000 the time
    // plot steps out by 10000 to 20000, but the channel view steps by only 1000, to 11000. From 0,
    // zooming in gives −10.
    for (const Zoom &z : {Zoom{20, 10, 30, 10, 30}, Zoom{90, 80, 100, 80, 100}, Zoom{100, 90, 200, 90, 200},
                          Zoom{1000, 900, 2000, 900, 2000}, Zoom{9000, 8000, 10000, 8000, 10000},
                          Zoom{10000, 9000, 20000, 9000, 11000}, Zoom{0, -10, 10, -10, 10}}) {
        EXPECT_EQ(TimePlotMath::zoomInTimePlot(z.v), z.inT) << z.v;
        EXPECT_EQ(TimePlotMath::zoomOutTimePlot(z.v), z.outT) << z.v;
        EXPECT_EQ(TimePlotMath::zoomInChannelView(z.v), z.inC) << z.v;
        EXPECT_EQ(TimePlotMath::zoomOutChannelView(z.v), z.outC) << z.v;
    }
    const QStringList rows{"a", "b", "third", "", "", "", "", "", "ninth"};
    // Marker 3 takes the third row, "third", so row numbering starts at 1.
    EXPECT_EQ(TimePlotMath::markerText(3, rows), QStringLiteral("3: third"));
    // 201 and 205 carry fixed names of their own, whatever the rows hold.
    EXPECT_EQ(TimePlotMath::markerText(201, rows), QStringLiteral("201: Start Stimulation"));
    EXPECT_EQ(TimePlotMath::markerText(205, rows), QStringLiteral("205: Corvane Phase Change"));
    // 12 lies past the nine rows and shows as its number alone, as do 42, 0 and 206.
    EXPECT_EQ(TimePlotMath::markerText(12, rows), QStringLiteral("12"));
    EXPECT_EQ(TimePlotMath::markerText(42, rows), QStringLiteral("42"));
    EXPECT_EQ(TimePlotMath::markerText(0, rows), QStringLiteral("0"));
    EXPECT_EQ(TimePlotMath::markerText(206, rows), QStringLiteral("206"));
    struct Tick { int duration, interval; };
    // The tick interval is 60 s below 600 s, 300 s from 600 through 7200 s, and 3600 s beyond. So
    // 7200 gives 300 but 7201 gives 3600.
    for (const Tick &t : {Tick{7200, 300}, Tick{7201, 3600}, Tick{599, 60}, Tick{600, 300}, Tick{3, 60}})
        EXPECT_EQ(TimePlotMath::sliderTickInterval(t.duration), t.interval) << t.duration;
    using L = QStringList;
    // In these cases a file's own format is not offered: a "zvdf" file gets no ".zvdf" and an
    // "easy" file gets no ".easy".
    EXPECT_EQ(TimePlotMath::exportItems("zvdf", true, "nV"), (L{".easy", ".edf"}));
    EXPECT_EQ(TimePlotMath::exportItems("sdeeg", true, "nV"), (L{".easy"}));
    EXPECT_EQ(TimePlotMath::exportItems("info", true, "nV"), (L{".zvdf", ".edf", ".easy", ".easy (uV)"}));
    EXPECT_EQ(TimePlotMath::exportItems("easy", false, "nV"), (L{".zvdf", ".edf", ".easy (uV)"}));
    // With "uV" units the ".easy (uV)" choice is dropped, leaving the two other formats.
    EXPECT_EQ(TimePlotMath::exportItems("easy", false, "uV"), (L{".zvdf", ".edf"}));
    EXPECT_EQ(TimePlotMath::exportItems("txt", true, "nV"), (L{".zvdf", ".edf", ".easy"}));
    EXPECT_EQ(TimePlotMath::exportItems("INFO", false, "nV"), (L{".zvdf", ".edf"}));
}

TEST(WindowTimePlot, BlockFillsOneCurvePerChannel)
{
    auto window = makeWindow();
    window->onNewDeviceConnected(0, 8);
    ASSERT_EQ(eegCurves(*window).size(), 8);
    // One call with 2500 frames of 8 channels fills all eight curves and sets the monitoring
    // microvolt label.
    window->onMultipleNewData(block(8, 2500), 2500);
    int filled = 0;
    for (QwtPlotCurve *curve : eegCurves(*window))
        filled += curve->dataSize() > 0 ? 1 : 0;
    EXPECT_EQ(filled, 8);
    EXPECT_FALSE(widget<QLabel>(*window, "uVMonitoring")->text().isEmpty());
}

TEST(WindowTimePlot, EmptyChannelListFeedsOnlyTheTimePlot)
{
    auto window = makeWindow();
    window->onNewDeviceConnected(0, 8);
    // Clearing the list leaves its current index at −1, so the spectrum channel view has no
    // channel to feed.
    widget<QComboBox>(*window, "comboChanSP")->clear();
    auto *spectrumCh = widget<QwtPlot>(*window, "plotSpectrumCh");
    const QwtPlotItemList before = spectrumCh->itemList(QwtPlotItem::Rtti_PlotCurve);
    ASSERT_FALSE(before.isEmpty());
    windowtest::LogCapture log;
    window->onMultipleNewData(block(8, 1000), 1000);
    int errors = 0;
    for (const QString &line : log.lines())
        errors += line.contains("ERROR ui->comboChanSP->currentIndex() = -1") ? 1 : 0;
    // One error line per sample: 1000 samples give 1000 lines. The call still goes on to feed the
    // time plot, as checked below.
    EXPECT_EQ(errors, 1000);
    for (QwtPlotItem *item : before)
        EXPECT_EQ(static_cast<QwtPlotCurve *>(item)->dataSize(), 0u);
    int filled = 0;
    for (QwtPlotCurve *curve : eegCurves(*window))
        filled += curve->dataSize() > 0 ? 1 : 0;
    EXPECT_EQ(filled, 8);
}

TEST(WindowTimePlot, MicroVoltLabelsAndCurveTargets)
{
    auto window = makeWindow();
    auto *monitoring = widget<QLabel>(*window, "uVMonitoring");
    auto *channelSP = widget<QLabel>(*window, "uVChSP");
    auto *channelSpectrum = widget<QLabel>(*window, "uVChSpectrum");
    const QString m = monitoring->text(), s = channelSP->text(), p = channelSpectrum->text();
    // Targets 3 and −1 fall outside the three labels and change none of them.
    window->updateMicroVolts(3, 7);
    window->updateMicroVolts(-1, 7);
    EXPECT_EQ(monitoring->text(), m);
    EXPECT_EQ(channelSP->text(), s);
    EXPECT_EQ(channelSpectrum->text(), p);
    // Target 0 writes the monitoring label, 1 the channel label and 2 the spectrum channel label.
    window->updateMicroVolts(1, 25);
    EXPECT_EQ(channelSP->text(), QStringLiteral("25"));
    window->updateMicroVolts(0, 50);
    window->updateMicroVolts(2, 75);
    EXPECT_EQ(monitoring->text(), QStringLiteral("50"));
    EXPECT_EQ(channelSpectrum->text(), QStringLiteral("75"));

    window->onNewDeviceConnected(0, 8);
    const QVector<double> y{1, 2, 3}, x{0, 1, 2};
    // A nonzero last argument, 5 here, leaves every curve empty. With 0, curve 2 takes the three
    // points.
    window->plotReady(y, x, 0, 3, 5);
    for (QwtPlotCurve *curve : eegCurves(*window))
        EXPECT_EQ(curve->dataSize(), 0u);
    window->plotReady(y, x, 2, 3, 0);
    EXPECT_EQ(eegCurves(*window).at(2)->dataSize(), 3u);
    window->plotReady(y, x, 2, 99, 0); // more points than handed over: only those given
    EXPECT_EQ(eegCurves(*window).at(2)->dataSize(), 3u);
    // Channel 40 has no curve; the test only requires that the call returns.
    window->plotReady(y, x, 40, 3, 0); // no such curve
}

TEST(WindowTimePlot, AuxiliarySwitchTable)
{
    auto window = makeWindow();
    auto *eeg = widget<QwtPlot>(*window, "plotEEG");
    auto *aux = widget<QwtPlot>(*window, "plotAdditionalChannel");
    auto *additional = widget<QSlider>(*window, "additionalChannelSlider");
    auto *accelerometer = widget<QSlider>(*window, "accelerometerSlider");
    SignalSpy auxSpy(window.get(), SIGNAL(accelerometerSlider_valueChanged(int)));
    // Start-up as the controller does it.
    const int formHeight = eeg->height();
    // The start-up pair grows plotEEG by 111 pixels and hides the auxiliary plot. `tall` keeps
    // that height for the later comparisons.
    window->setAdditionalChannel(false);
    window->hideAdditionalChannelSettings();
    EXPECT_EQ(eeg->height(), formHeight + 111);
    EXPECT_TRUE(aux->isHidden());
    const int tall = eeg->height();
    auto visible = [&](const char *name) { return !widget<QWidget>(*window, name)->isHidden(); };

    // Turning the accelerometer on emits the slider signal once and sets its slider to 0, so in
    // these expectations 0 means shown. The auxiliary plot takes back the 111 pixels and the ACC
    // title, and the time-axis title leaves plotEEG.
    window->setAccelerometer(true);
    ASSERT_EQ(auxSpy.count(), 1);
    EXPECT_EQ(accelerometer->value(), 0);
    EXPECT_FALSE(aux->isHidden());
    EXPECT_EQ(eeg->height(), tall - 111);
    EXPECT_EQ(aux->axisTitle(QwtPlot::yLeft).text(), QStringLiteral("ACC"));
    EXPECT_TRUE(eeg->axisTitle(QwtPlot::xBottom).text().isEmpty());
    EXPECT_TRUE(visible("btnChanACCX") && visible("btnChanACCY") && visible("btnChanACCZ"));
    EXPECT_FALSE(visible("btnChanADD"));
    EXPECT_FALSE(visible("LedCHADD"));

    // With both sources at 0, the auxiliary plot names both in a 7-point title, and plotEEG keeps
    // its shrunk height.
    additional->setValue(0);
    EXPECT_EQ(aux->axisTitle(QwtPlot::yLeft).text(), QStringLiteral("GSR&ACC"));
    EXPECT_EQ(aux->axisTitle(QwtPlot::yLeft).font().pointSize(), 7);
    EXPECT_EQ(eeg->height(), tall - 111);
    EXPECT_TRUE(visible("btnChanADD"));
    EXPECT_EQ(widget<QLabel>(*window, "LedCHADD")->styleSheet(), QStringLiteral("background: rgb(92,200,159)"));

    // Setting the accelerometer to 1 leaves only the additional channel: the title becomes ECG and
    // the axis buttons hide.
    accelerometer->setValue(1);
    EXPECT_EQ(aux->axisTitle(QwtPlot::yLeft).text(), QStringLiteral("ECG"));
    EXPECT_FALSE(visible("btnChanACCX"));
    EXPECT_TRUE(visible("btnChanADD"));

    // With both at 1 the auxiliary plot hides, plotEEG regains its full height and time-axis
    // title, and the settings panel stays hidden.
    additional->setValue(1);
    EXPECT_TRUE(aux->isHidden());
    EXPECT_EQ(eeg->height(), tall);
    EXPECT_EQ(eeg->axisTitle(QwtPlot::xBottom).text(), QStringLiteral("Time (Seconds)"));
    EXPECT_FALSE(visible("wdgEnableAdditionalChannels"));
}

TEST(WindowTimePlot, MarkersDrawnInsideTheWindowAndDroppedForGood)
{
    auto window = makeWindow();
    loadSynthetic(*window);
    showWindowEndingAt(*window, 20); // window [15, 20]
    window->onNewMarker(3, 15.0);   // P - W: drawn
    window->onNewMarker(201, 21.0); // P + 1: kept, drawn once the window reaches it
    window->onNewMarker(12, 21.5);  // P + 1.5: dropped
    window->onNewMarker(0, 17.0);
    window->rePlotEEG(0);
    QStringList texts;
    auto *canvas = widget<QwtPlot>(*window, "plotEEG")->canvas();
    // The canvas rectangle is taken in the tab's coordinates, because the marker labels are
    // children of the tab and their geometry is measured there.
    const QRect inside(canvas->mapTo(widget<QWidget>(*window, "tab_13"), QPoint(0, 0)), canvas->size());
    for (QLabel *label : markerLabels(*window)) {
        texts << label->text();
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->height(), 20);
        EXPECT_LE(label->width(), 200);
        // Inside the plot, whole: never over the channel buttons beside it.
        EXPECT_GE(label->width(), label->sizeHint().width()) << qPrintable(label->text());
        EXPECT_GE(label->x(), inside.left());
        EXPECT_LE(label->geometry().right(), inside.right()) << qPrintable(label->text());
    }
    // "3: " ends in nothing because no marker rows were set. 201 lies past the window end, and 12
    // has been dropped.
    EXPECT_EQ(texts, (QStringList{"3: ", "0"}));

    // Reaching its time later does not bring the dropped marker back.
    showWindowEndingAt(*window, 25);
    // The window is now [20, 25]. Marker 3 at 15 and marker 0 at 17 have left it, and 201 at 21
    // now shows. 12 at 21.5 stays out even though it lies inside.
    window->rePlotEEG(0);
    texts.clear();
    for (QLabel *label : markerLabels(*window))
        texts << label->text();
    EXPECT_EQ(texts, (QStringList{"201: Start Stimulation"}));
}

TEST(WindowTimePlot, ExpiredMarkersInARowAndLabelTexts)
{
    auto window = makeWindow();
    loadSynthetic(*window);
    QVector<QString> rows(9);
    rows[2] = QStringLiteral("<b>x</b>");
    // Only the third row has text, a markup fragment, used to check that it is shown as written.
    window->setMarkers(rows);
    showWindowEndingAt(*window, 30); // window [25, 30]
    window->onNewMarker(1, 10.0);
    window->onNewMarker(2, 11.0);
    window->onNewMarker(3, 26.0);
    window->onNewMarker(12, 27.0);
    // The window is [25, 30]. The markers at 10 and 11 lie well before it and get neither a label
    // nor a bar.
    window->rePlotEEG(0);
    QStringList texts;
    for (QLabel *label : markerLabels(*window))
        texts << label->text();
    // Marker labels are plain text, so the row's markup appears literally.
    EXPECT_EQ(texts, (QStringList{"3: <b>x</b>", "12"}));
    // The bars: three points per marker, the first marker starting from the axis.
    auto *plot = widget<QwtPlot>(*window, "plotEEG");
    QwtPlotCurve *bars = nullptr;
    for (QwtPlotItem *item : plot->itemList(QwtPlotItem::Rtti_PlotCurve)) {
        if (item->title().text() == QLatin1String("Marker Index"))
            bars = static_cast<QwtPlotCurve *>(item);
    }
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->dataSize(), 6u);
    // A bar's x counts seconds from the window start: 26 − 25 = 1 for the first marker and 27 − 25
    // = 2 for the second. Bars reach 51 × 9 = 459, and point 3, the second marker's first, starts
    // at that height instead of 0.
    EXPECT_DOUBLE_EQ(bars->sample(0).x(), 1.0);
    EXPECT_DOUBLE_EQ(bars->sample(0).y(), 0.0);
    EXPECT_DOUBLE_EQ(bars->sample(2).y(), 51.0 * 9);
    EXPECT_DOUBLE_EQ(bars->sample(3).x(), 2.0);
    EXPECT_DOUBLE_EQ(bars->sample(3).y(), 51.0 * 9);
}

TEST(WindowTimePlot, LabelOffsetsWrapOnTheCanvasAndRepeatedTimesAreIgnored)
{
    auto window = makeWindow();
    loadSynthetic(*window);
    auto *plot = widget<QwtPlot>(*window, "plotEEG");
    // A canvas of 300 pixels.
    for (int attempt = 0; attempt < 5 && plot->canvas()->height() != 300; ++attempt) {
        // Each pass resizes the plot by the canvas's shortfall from 300. The layout may not pass
        // the whole difference to the canvas at once, so this retries up to five times.
        plot->resize(plot->width(), plot->height() + 300 - plot->canvas()->height());
        plot->updateLayout();
    }
    ASSERT_EQ(plot->canvas()->height(), 300);
    showWindowEndingAt(*window, 20);
    // Six markers with id 1 at 15, 15.5, …, 17.5 s, all inside the window [15, 20].
    for (int i = 0; i < 6; ++i)
        window->onNewMarker(1, 15.0 + 0.5 * i);
    {
        windowtest::LogCapture log;
        window->onNewMarker(4, 16.0); // same time as the third
        EXPECT_TRUE(log.contains("\tMarker repeated"));
    }
    window->rePlotEEG(0);
    QList<int> tops;
    for (QLabel *label : markerLabels(*window))
        tops << label->y();
    // Labels step down 50 pixels from 70: 70, 120, 170, 220, 270. The sixth would sit at 320, past
    // the 300-pixel canvas, so it wraps back to 70. The repeated 16.0 marker adds no seventh
    // label.
    EXPECT_EQ(tops, (QList<int>{70, 120, 170, 220, 270, 70}));
}

TEST(WindowTimePlot, CleaningLeavesNoRecordingAndNoMarker)
{
    auto window = makeWindow();
    loadSynthetic(*window);
    showWindowEndingAt(*window, 20);
    window->onNewMarker(1, 18.0);
    window->rePlotEEG(0);
    ASSERT_EQ(markerLabels(*window).size(), 1);
    // Cleaning resets the file slider to 0..0, disables the Bluetooth indicator and removes the
    // drawn marker label.
    window->cleanAllPlots();
    auto *slider = widget<QSlider>(*window, "sliderFile");
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 0);
    EXPECT_FALSE(widget<QLabel>(*window, "ledBluetooth")->isEnabled());
    EXPECT_TRUE(markerLabels(*window).isEmpty());
}
