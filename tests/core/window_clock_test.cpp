// The window's pictures on the recording's clock, as a user meets them through the real
// window and controller: pulses drawn under their marker bars with the display filter
// on (switched on, or on already when the recording opens), while a recording plays
// and in the picture playback leaves at its end, and the marker labels kept inside
// the plot after the slider is dragged back. A channel chosen while stopped is shown
// at once on the Spectrum and Spectrogram pages.
#include "simulateddevice.h"
#include "widgets/plot.h"
#include "windowviews.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStyleOptionSlider>

#include <qwt_plot_spectrogram.h>
#include <qwt_scale_div.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace timeplotprobe;
using namespace windowviews;

namespace
{
Plot *eegBuffer(CoreHarness &h)
{
    return widget<QwtPlot>(*h.gui, "plotEEG")->findChild<Plot *>(QString(), Qt::FindDirectChildrenOnly);
}

// Drags a slider's handle with the mouse from where it stands to `value`, and lets go.
void dragSlider(QSlider *slider, int value)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    option.upsideDown = slider->invertedAppearance();
    const QRect handle =
        slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    const QRect groove =
        slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
    const int span = groove.width() - handle.width();
    const QPoint from = handle.center();
    const QPoint to(groove.x() + handle.width() / 2
                        + QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), value, span),
                    from.y());
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, from);
    for (int k = 1; k <= 4; ++k) {
        const QPoint at = from + (to - from) * k / 4;
        QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
    }
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, to);
}

// The frequency of the strongest value of the spectrogram picture (-1 when it is empty).
double spectrogramPeak(CoreHarness &h)
{
    auto *plot = widget<QwtPlot>(*h.gui, "plotSpectrogram");
    for (QwtPlotItem *item : plot->itemList(QwtPlotItem::Rtti_PlotSpectrogram)) {
        const QwtRasterData *data = static_cast<QwtPlotSpectrogram *>(item)->data();
        if (!data)
            return -1;
        const QwtInterval time = data->interval(Qt::XAxis);
        double best = 0, at = -1;
        for (double x = time.minValue(); x <= time.maxValue(); x += 0.25)
            for (double y = 1; y <= 45; y += 0.25)
                if (data->value(x, y) > best) {
                    best = data->value(x, y);
                    at = y;
                }
        return at;
    }
    return -1;
}

// The accelerometer's X axis, drawn straight from the reader, stands on the clock of
// the filtered EEG above it: each point shows the recording's sample of the time it is
// drawn at, the window ending at `windowEnd` seconds of the recording; it spans the
// window from its start.
void expectAccelerometerOnTheClock(CoreHarness &h, double windowEnd, double length, int rate)
{
    // The first curve shown: the additional channel's is not, X is.
    QwtPlotCurve *axis = curveTitled(*h.gui, "Plot Additional", 0, "plotAdditionalChannel");
    ASSERT_NE(axis, nullptr);
    ASSERT_GT(axis->dataSize(), 10u);
    EXPECT_LE(axis->sample(0).x(), 0.05) << "the window is full from its start";
    const double step = axis->sample(1).x() - axis->sample(0).x();
    // The recording's X axis is 1000 sin(k / 200) at sample k: a time within a drawn
    // step of the right one gives a value within this much of the drawn one.
    const double tolerance = 1000.0 * rate / 200.0 * (step + 2.0 / rate);
    int worst = -1;
    double worstError = 0;
    for (size_t i = 0; i < axis->dataSize(); ++i) {
        const QPointF p = axis->sample(int(i));
        if (p.x() < 0 || p.x() > length)
            continue;
        const double k = std::round((windowEnd - length + p.x()) * rate);
        const double error = std::abs(p.y() * 9806.65 - 1000.0 * std::sin(k / 200.0));
        if (error > worstError) {
            worstError = error;
            worst = int(i);
        }
    }
    EXPECT_LE(worstError, tolerance) << "point " << worst << " at " << axis->sample(worst).x() << " s";
}

class FilteredWindow : public ShownWindow, public ::testing::WithParamInterface<int>
{
};
class PlaybackClock : public ShownWindow, public ::testing::WithParamInterface<std::tuple<int, bool>>
{
};
using MarkerLabels = ShownWindow;
using ChannelChoice = ShownWindow;
} // namespace

// The display filter delays what it passes by half its length (half a second): the
// pulses are drawn under their bars all the same, over the whole window, whether the
// filter is switched on with a recording open or a recording is opened with it on,
// after the page keys, at the recording's end and with the filter off again.
TEST_P(FilteredWindow, PulsesStandUnderTheirBarsAndFillTheWindow)
{
    const int rate = GetParam();
    // The accelerometer shown too, as the user sets it on the SETTINGS page.
    auto *accelerometer = widget<QSlider>(*h.gui, "accelerometerSlider");
    ASSERT_TRUE(windowtest::pressKey(accelerometer, Qt::Key_Home));
    ASSERT_EQ(accelerometer->value(), 0);
    ASSERT_TRUE(clickOpen(h, pulses(rate, 20).write(dir.filePath(QStringLiteral("first")))));
    clickTab(h, "tabWidget", 0);
    auto *slider = widget<QSlider>(*h.gui, "sliderFile");
    const double length = widget<QLineEdit>(*h.gui, "txtTimeD")->text().toDouble();
    auto check = [&](const QString &where) {
        offlinefixture::settle(h);
        SCOPED_TRACE(where.toStdString() + " at " + std::to_string(slider->value()) + " s");
        expectPulsesUnderTheirMarkers(*h.gui, length, length);
        expectAccelerometerOnTheClock(h, slider->value(), length, rate);
    };
    switchDisplayFilter(h, "ON");
    check(QStringLiteral("switched on"));
    picture(h, QStringLiteral("clock-filtered-%1-switched-on").arg(rate));
    for (const char *button : {"btnPgUp", "btnPgUp", "btnPgDown", "btnRight"}) {
        click(h, button);
        check(QLatin1String(button));
    }
    picture(h, QStringLiteral("clock-filtered-%1-paged").arg(rate));

    ASSERT_TRUE(clickOpen(h, pulses(rate, 20).write(dir.filePath(QStringLiteral("second")))));
    clickTab(h, "tabWidget", 0);
    ASSERT_EQ(widget<QPushButton>(*h.gui, "btnFilterEnable_2")->text(), QStringLiteral("ON"));
    check(QStringLiteral("opened with the filter on"));
    picture(h, QStringLiteral("clock-filtered-%1-opened").arg(rate));
    // The recording's end: nothing after it for the filter to read.
    ASSERT_TRUE(windowtest::pressKey(slider, Qt::Key_End));
    ASSERT_EQ(slider->value(), 20);
    // The filters are run out past the last sample: the window ends at the recording's
    // end as everywhere else.
    check(QStringLiteral("at the end"));
    switchDisplayFilter(h, "OFF");
    check(QStringLiteral("switched off"));
}

INSTANTIATE_TEST_SUITE_P(Rates, FilteredWindow, ::testing::Values(500, 1000),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::to_string(info.param) + "PerSecond";
                         });

// Every picture drawn while a recording plays, and the one playback leaves when it
// reaches the end, has its bars standing on their pulses: bars and traces on one clock.
TEST_P(PlaybackClock, BarsStandOnTheirPulsesWhilePlayingAndAtTheEnd)
{
    const int rate = std::get<0>(GetParam());
    const bool filtered = std::get<1>(GetParam());
    ASSERT_TRUE(clickOpen(h, pulses(rate, 15).write(dir.filePath(QStringLiteral("played")))));
    clickTab(h, "tabWidget", 0);
    windowtest::typeEntry(widget<QLineEdit>(*h.gui, "txtTimeD"), QStringLiteral("10"));
    ASSERT_EQ(h.gui->getDisplayDuration(), 10);
    switchDisplayFilter(h, filtered ? "ON" : "OFF");
    offlinefixture::settle(h);
    offlinefixture::speedUpPlayback(h, 5);

    int pictures = 0;
    QStringList wrong;
    const QMetaObject::Connection each = QObject::connect(eegBuffer(h), &Plot::rePlotEEG, h.gui.get(), [&] {
        ++pictures;
        for (int channel : {0, 7})
            if (!timeplotprobe::markerBars(*h.gui).isEmpty())
                wrong << misplacedMarkers(*h.gui, channel);
    });
    SignalSpy end(&h.manager->fileReader(), &FileReader::eofReached);
    QTest::mouseClick(widget<QPushButton>(*h.gui, "btnStart"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !end.isEmpty(); }, testutil::WorkTimeoutMs));
    offlinefixture::settle(h);
    QObject::disconnect(each);
    EXPECT_GT(pictures, 20);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " misplaced in " << pictures << " pictures, first: "
                                 << qPrintable(wrong.mid(0, 3).join(QStringLiteral("; ")));

    // Playback has stopped at the end; the picture it leaves keeps every bar on its pulse.
    ASSERT_TRUE(widget<QPushButton>(*h.gui, "btnPgDown")->isEnabled()) << "playback stopped";
    picture(h, QStringLiteral("clock-played-to-the-end-%1%2").arg(rate).arg(filtered ? "-filtered" : ""));
    ASSERT_FALSE(markerBars(*h.gui).isEmpty());
    for (int channel : {0, 7}) {
        const QStringList left = misplacedMarkers(*h.gui, channel);
        EXPECT_TRUE(left.isEmpty()) << qPrintable(left.join(QStringLiteral("; ")));
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, PlaybackClock,
                         ::testing::Combine(::testing::Values(500, 1000), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>> &info) {
                             return std::to_string(std::get<0>(info.param)) + "PerSecond"
                                    + (std::get<1>(info.param) ? "Filtered" : "Raw");
                         });

// After the slider is dragged back by less than a window, no label of the window
// before stays beside the plot, and a marker near the plot's right edge keeps its
// label inside the plot, off the channel buttons.
TEST_F(MarkerLabels, StayInsideThePlotAfterTheSliderIsDraggedBack)
{
    // Markers every 1.37 s from 0.6 s: 11.56 s lies near the end of the window [7, 12]
    // and 12.93 s just after it.
    ASSERT_TRUE(clickOpen(h, pulses(500, 20).write(dir.filePath(QStringLiteral("labels")))));
    clickTab(h, "tabWidget", 0);
    click(h, "btnPgUp");
    click(h, "btnPgUp");
    auto *slider = widget<QSlider>(*h.gui, "sliderFile_2");
    ASSERT_EQ(slider->value(), 15);
    dragSlider(slider, 12);
    offlinefixture::settle(h);
    ASSERT_EQ(widget<QSlider>(*h.gui, "sliderFile")->value(), 12);
    picture(h, QStringLiteral("clock-labels-dragged-back"));

    QWidget *canvas = widget<QwtPlot>(*h.gui, "plotEEG")->canvas();
    const QRect inside(canvas->mapTo(widget<QWidget>(*h.gui, "tab_13"), QPoint(0, 0)), canvas->size());
    const QList<QLabel *> labels = markerLabels(h);
    EXPECT_EQ(labels.size(), markerBars(*h.gui).size()) << "a label for each bar, none for another window";
    for (QLabel *label : labels) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_GE(label->x(), inside.left());
        EXPECT_LE(label->geometry().right(), inside.right());
        EXPECT_GE(label->width(), label->sizeHint().width()) << "the text is whole";
    }
    for (double bar : markerBars(*h.gui)) {
        EXPECT_GE(bar, 0.0);
        EXPECT_LE(bar, 5.0);
    }
    const QStringList wrong = misplacedMarkers(*h.gui, 0);
    EXPECT_TRUE(wrong.isEmpty()) << qPrintable(wrong.join(QStringLiteral("; ")));
}

// On the Spectrum page, stopped, another channel is chosen: its trace fills the window
// at once, the spectrum is the new channel's (its peak inside the automatic range);
// on the Spectrogram page the same, with its picture.
TEST_F(ChannelChoice, TheChosenChannelIsShownAtOnceWhileStopped)
{
    // Channel c: a sine of 7 + 2c Hz, (c + 1) x 10 µV.
    const timeplotfixture::Recording r = timeplotfixture::tones(30, 7.0, 10.0, 2.0);
    ASSERT_TRUE(clickOpen(h, r.write(dir.filePath(QStringLiteral("tones")))));
    offlinefixture::speedUpPlayback(h, 5);
    clickTab(h, "tabWidget", 1);
    ASSERT_EQ(widget<QTabWidget>(*h.gui, "tabMonitoring")->currentIndex(), 0);
    playFor(h, 2);
    ASSERT_NEAR(spectrumPeak(*h.gui), 7.0, 1.0) << "the first channel's spectrum";
    const double window = widget<QLineEdit>(*h.gui, "txtTimeSpectrum")->text().toDouble();

    chooseChannel(h, "comboChanSpectrum", 3);
    picture(h, QStringLiteral("clock-channel-chosen-spectrum"));
    expectWholeTrace(*h.gui, "plotSpectrumCh", "uVChSpectrum", window, 80.0);
    EXPECT_NEAR(spectrumPeak(*h.gui), 13.0, 1.0) << "the new channel's spectrum";
    QwtPlotCurve *spectrum = curveTitled(*h.gui, "Plot Spectrum", 0, "plotSpectrum");
    ASSERT_NE(spectrum, nullptr);
    const double top = widget<QwtPlot>(*h.gui, "plotSpectrum")->axisScaleDiv(QwtPlot::yLeft).upperBound();
    EXPECT_GE(top, spectrum->maxYValue()) << "the peak is inside the automatic range";

    // The Spectrogram page, channel 6 from its own list.
    clickTab(h, "tabMonitoring", 1);
    chooseChannel(h, "comboChanSP", 5);
    picture(h, QStringLiteral("clock-channel-chosen-spectrogram"));
    expectWholeTrace(*h.gui, "plotSpectrogramCh", "uVChSP", window, 120.0);
    EXPECT_NEAR(spectrogramPeak(h), 17.0, 1.0) << "the new channel's spectrogram";
}

// Stopped on the Spectrum page, a step of a second into a louder part of the recording:
// the automatic range takes the new spectrum at once, its peak not cut at the top; so
// does the first spectrum of a louder channel chosen while the recording plays.
TEST_F(ChannelChoice, TheSpectrumsRangeTakesTheNewSpectrumAfterASeek)
{
    timeplotfixture::Recording r = timeplotfixture::tones(30, 11.0, 10.0);
    r.toneLouderFrom = 10.5;
    r.toneGain = 8.0;
    ASSERT_TRUE(clickOpen(h, r.write(dir.filePath(QStringLiteral("louder")))));
    clickTab(h, "tabWidget", 1);
    click(h, "btnPgUp"); // the window [5, 10]: the quiet part
    QwtPlotCurve *spectrum = curveTitled(*h.gui, "Plot Spectrum", 0, "plotSpectrum");
    ASSERT_NE(spectrum, nullptr);
    ASSERT_GT(spectrum->dataSize(), 0u);
    auto *plot = widget<QwtPlot>(*h.gui, "plotSpectrum");
    const double quiet = spectrum->maxYValue();
    for (int step = 0; step < 2; ++step) {
        click(h, "btnRight");
        SCOPED_TRACE("window ending at " + std::to_string(widget<QSlider>(*h.gui, "sliderFile")->value()) + " s");
        EXPECT_GE(plot->axisScaleDiv(QwtPlot::yLeft).upperBound(), spectrum->maxYValue())
            << "the peak is inside the automatic range";
    }
    EXPECT_GT(spectrum->maxYValue(), 4 * quiet) << "the louder part is in the spectrum";
    picture(h, QStringLiteral("clock-spectrum-after-a-seek"));

    // Back in the quiet part, playing: another channel, four times as loud, is chosen; its
    // first spectra come inside the range.
    click(h, "btnPgDown");
    QTest::mouseClick(widget<QPushButton>(*h.gui, "btnStart"), Qt::LeftButton);
    SignalSpy read(&h.manager->fileReader(), &FileReader::latestSampleRead);
    ASSERT_TRUE(QTest::qWaitFor([&] { return read.count() >= 3; }, testutil::WorkTimeoutMs));
    chooseChannel(h, "comboChanSpectrum", 3);
    read.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return read.count() >= 2 && spectrum->dataSize() > 0; }, testutil::WorkTimeoutMs));
    const double peak = spectrum->maxYValue();
    const double top = plot->axisScaleDiv(QwtPlot::yLeft).upperBound();
    QTest::mouseClick(widget<QPushButton>(*h.gui, "btnStop"), Qt::LeftButton);
    EXPECT_GT(peak, 2 * quiet) << "the louder channel's spectrum";
    EXPECT_GE(top, peak) << "the peak is inside the automatic range while playing";
}

// The plots' delay follows the source in force: a device at 1000 samples/s after a
// recording at 500, then a recording at 500 again, whose pulses stand under their bars.
TEST(SourceAfterSource, TheDisplayDelayFollowsTheSourceInForce)
{
    QTemporaryDir dir;
    CoreHarness h;
    h.gui->resize(1032, 788);
    ASSERT_TRUE(windowtest::showActive(*h.gui));
    SimulatedDevice dev;
    ASSERT_TRUE(clickOpen(h, pulses(500, 20).write(dir.filePath(QStringLiteral("before")))));
    clickTab(h, "tabWidget", 0);
    switchDisplayFilter(h, "ON");
    const double filter = 249.5 / 500.0;
    EXPECT_NEAR(h.gui->displayDelay(), filter, 1e-9);

    SimulatedDevice::Config device = SimulatedDevice::config("ZV-KELORA8", 1256, 8, true);
    device.speed = 4.0;
    ASSERT_TRUE(dev.bringUp(*h.manager, device));
    EXPECT_NEAR(h.gui->displayDelay(), filter + 15.0 / 1000.0, 1e-9) << "the device's pre-filter delay counts";

    ASSERT_TRUE(clickOpen(h, pulses(500, 20).write(dir.filePath(QStringLiteral("after")))));
    clickTab(h, "tabWidget", 0);
    EXPECT_NEAR(h.gui->displayDelay(), filter, 1e-9);
    offlinefixture::settle(h);
    const double length = widget<QLineEdit>(*h.gui, "txtTimeD")->text().toDouble();
    expectPulsesUnderTheirMarkers(*h.gui, length, length);
}
