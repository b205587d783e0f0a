// The window at a recording's edges, as a user meets it through the real window and
// controller: the last half second of a filtered recording drawn with its markers at
// their times, after paging to the end and after playing to it; the time and the
// sliders at the recording's end once playback stops there, at 500 and 1000 samples
// per second; and marker bars on the samples of their own lines in a recording whose
// timestamps jump where the device lost frames.
#include "widgets/plot.h"
#include "windowviews.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSlider>

#include <qwt_plot_canvas.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>

using namespace timeplotprobe;
using namespace windowviews;

namespace
{
Plot *eegBuffer(CoreHarness &h)
{
    return widget<QwtPlot>(*h.gui, "plotEEG")->findChild<Plot *>(QString(), Qt::FindDirectChildrenOnly);
}

// Flat channels with a pulse of `pulseMs` at each of `seconds`, each with a marker
// in its first line.
timeplotfixture::Recording pulsesAt(int rate, int length, std::initializer_list<double> seconds, int pulseMs = 50)
{
    timeplotfixture::Recording r;
    r.rate = rate;
    r.seconds = length;
    r.pulsesAtTriggers = true;
    r.pulseSamples = pulseMs * rate / 1000;
    int code = 1;
    for (double s : seconds)
        r.triggers[int(std::lround(s * rate))] = code++;
    return r;
}

// The picture of the time plot against the recording: the window of `length` seconds
// ends at `windowEnd` seconds of the recording; every marker of `triggers` (sample ->
// code) inside it has its bar at its sample's time, within 1.5 pixels, and its pulse
// starts there within a drawn step; there is no other bar, and the trace spans the
// window to its right edge.
void expectTheRecordingsTimes(CoreHarness &h, const timeplotfixture::Recording &r, double windowEnd,
                              double length)
{
    const double start = windowEnd - length;
    const int canvas = widget<QwtPlot>(*h.gui, "plotEEG")->canvas()->width();
    ASSERT_GT(canvas, 100);
    const double pixel = length / canvas;
    QVector<double> expected;
    for (auto it = r.triggers.cbegin(); it != r.triggers.cend(); ++it) {
        const double t = double(it.key()) / r.rate;
        if (t > start + 1e-9 && t <= windowEnd)
            expected << t - start;
    }
    ASSERT_FALSE(expected.isEmpty()) << "the window holds markers";
    const QVector<double> bars = markerBars(*h.gui);
    EXPECT_EQ(bars.size(), expected.size()) << "one bar for each marker in the window";
    for (double x : expected)
        EXPECT_NEAR(nearest(bars, x), x, 1.5 * pixel) << "the marker of " << start + x << " s";
    for (int channel : {0, 7}) {
        SCOPED_TRACE("channel " + std::to_string(channel));
        const Trace t = traceOf(*h.gui, channel);
        ASSERT_GT(t.step, 0.0);
        EXPECT_NEAR(t.last, length, t.step + 2 * pixel) << "the trace reaches the window's right edge";
        EXPECT_LE(t.first, t.step + 2 * pixel) << "the trace starts at the window's left edge";
        EXPECT_EQ(t.starts.size(), expected.size()) << "one pulse for each marker";
        for (double x : expected)
            EXPECT_NEAR(nearest(t.starts, x), x, t.step + 1.5 * pixel) << "the pulse of " << start + x << " s";
    }
}

class RecordingEnd : public ShownWindow, public ::testing::WithParamInterface<std::tuple<int, bool>>
{
};

class StopWhilePlaying : public ShownWindow, public ::testing::WithParamInterface<int>
{
};

enum class Lost { EveryFiftiethFrame, ThreeSecondsAtOnce };
class LostFrames : public ShownWindow, public ::testing::WithParamInterface<Lost>
{
};
} // namespace

// A 20 s recording with markers and pulses at 15.2, 17.9 and 19.85 s: paged to its end
// at several window lengths, and played to its end, the window ends at the recording's
// end with the display filter on as with it off. The filters are run out past the last
// sample, so its last half second is drawn, every marker in it at its time with its
// pulse under it; the current time and both sliders stand at the end.
TEST_P(RecordingEnd, TheLastSecondsAreDrawnWithTheirMarkersAtTheirTimes)
{
    const int rate = std::get<0>(GetParam());
    const bool filtered = std::get<1>(GetParam());
    const timeplotfixture::Recording r = pulsesAt(rate, 20, {2.3, 6.1, 9.45, 11.4, 13.05, 15.2, 17.9, 19.85});
    ASSERT_TRUE(clickOpen(h, r.write(dir.filePath(QStringLiteral("ending")))));
    clickTab(h, "tabWidget", 0);
    switchDisplayFilter(h, filtered ? "ON" : "OFF");
    auto *length = widget<QLineEdit>(*h.gui, "txtTimeD");

    for (int seconds : {5, 3, 7, 13}) {
        SCOPED_TRACE(std::to_string(seconds) + " s window, paged to the end");
        windowtest::typeEntry(length, QString::number(seconds));
        ASSERT_EQ(h.gui->getDisplayDuration(), seconds);
        pageToTheEnd(h);
        offlinefixture::settle(h);
        expectTheRecordingsTimes(h, r, 20.0, seconds);
        expectTimeAndSlidersAt(h, 20, QStringLiteral("00:00:20"));
    }
    picture(h, QStringLiteral("edge-paged-to-the-end-%1%2").arg(rate).arg(filtered ? "-filtered" : ""));

    // Back to 10-15 s of a 5 s window, and played from there.
    windowtest::typeEntry(length, QStringLiteral("5"));
    click(h, "btnPgDown");
    click(h, "btnPgDown");
    ASSERT_EQ(widget<QSlider>(*h.gui, "sliderFile")->value(), 10);
    click(h, "btnPgUp");
    ASSERT_EQ(widget<QSlider>(*h.gui, "sliderFile")->value(), 15);
    expectTheRecordingsTimes(h, r, 15.0, 5);
    {
        SCOPED_TRACE("played to the end");
        playToTheEnd(h);
        expectTheRecordingsTimes(h, r, 20.0, 5);
        expectTimeAndSlidersAt(h, 20, QStringLiteral("00:00:20"));
    }
    picture(h, QStringLiteral("edge-played-to-the-end-%1%2").arg(rate).arg(filtered ? "-filtered" : ""));

    // Play pressed again at the end reads nothing more and leaves the picture as it is.
    {
        SCOPED_TRACE("played again at the end");
        playToTheEnd(h);
        expectTheRecordingsTimes(h, r, 20.0, 5);
        expectTimeAndSlidersAt(h, 20, QStringLiteral("00:00:20"));
    }
    // A step back reads the window before the end as it is.
    click(h, "btnLeft");
    expectTheRecordingsTimes(h, r, 19.0, 5);
}

INSTANTIATE_TEST_SUITE_P(Rates, RecordingEnd, ::testing::Combine(::testing::Values(500, 1000), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>> &info) {
                             return std::to_string(std::get<0>(info.param)) + "PerSecond"
                                    + (std::get<1>(info.param) ? "Filtered" : "Raw");
                         });

// Stop pressed while playing, at the program's own playback tick: the plots are redrawn
// only every few samples while playing, and the picture left standing holds every
// sample they took, so each marker stands on its pulse and the trace reaches the
// window's right edge. Stop is pressed as soon as the window has taken a report of the
// reader, when no further tick of it is on its way to redraw the picture after the stop.
TEST_P(StopWhilePlaying, ThePictureLeftStandingHoldsEverySampleTaken)
{
    const int rate = GetParam();
    const timeplotfixture::Recording r =
        pulsesAt(rate, 20, {0.93, 1.77, 2.31, 3.06, 3.84, 4.47, 5.23, 5.96, 6.62, 7.38, 8.13, 8.86, 9.54});
    ASSERT_TRUE(clickOpen(h, r.write(dir.filePath(QStringLiteral("stopped")))));
    clickTab(h, "tabWidget", 0);
    switchDisplayFilter(h, "OFF");
    ASSERT_EQ(h.gui->getDisplayDuration(), 5);

    auto *play = widget<QPushButton>(*h.gui, "btnStart");
    auto *stop = widget<QPushButton>(*h.gui, "btnStop");
    FileReader &reader = h.manager->fileReader();
    // The reader waits on its own thread right after the report Stop is pressed at (that
    // report already on its way to the window and the test), until the press: on a loaded
    // machine its next tick could otherwise come before the stop reaches it, and that
    // late report would redraw the picture whatever Stop does.
    struct Hold
    {
        QSemaphore pressed;
        std::atomic<int> at{-1}, sent{0};
    };
    const auto holding = std::make_shared<Hold>();
    // The reader's reports, taken in the test's thread after the window's own.
    QObject receiver;
    int latest = 0, reports = 0, stopAt = -1;
    QObject::connect(&reader, &FileReader::latestSampleRead, &receiver, [&](int sample) {
        latest = sample;
        if (++reports == stopAt) {
            QTest::mouseClick(stop, Qt::LeftButton);
            holding->pressed.release();
        }
    });
    const QMetaObject::Connection hold = QObject::connect(
        &reader, &FileReader::latestSampleRead, &reader,
        [holding](int) {
            if (++holding->sent == holding->at.load())
                holding->pressed.tryAcquire(1, testutil::WorkTimeoutMs);
        },
        Qt::DirectConnection);
    struct Release
    {
        const QMetaObject::Connection &hold;
        Hold &holding;
        ~Release()
        {
            QObject::disconnect(hold);
            holding.pressed.release(1000);
        }
    } release{hold, *holding};
    // Several stops, each a few ticks after Play, land on different counts of samples
    // since the last redraw. A stop that a tick passed all the same shows nothing of
    // Stop's own redraw: the test goes on to another.
    int telling = 0;
    for (int ticks : {3, 4, 2, 5, 3, 4, 2, 5}) {
        stopAt = reports + ticks;
        holding->at = stopAt;
        QTest::mouseClick(play, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports >= stopAt; }, testutil::WorkTimeoutMs));
        offlinefixture::settle(h);
        ASSERT_TRUE(widget<QPushButton>(*h.gui, "btnPgDown")->isEnabled()) << "playback stopped";
        // The reader reads ahead by the delay of the chain behind it (the anti-alias
        // filter of a 1000/s recording): the picture ends that much before its position.
        const double end = double(latest) / rate - h.manager->preFilter().delaySeconds();
        SCOPED_TRACE("stopped at " + std::to_string(end) + " s");
        expectTheRecordingsTimes(h, r, end, 5);
        telling += reports == stopAt ? 1 : 0;
        if (telling == 4)
            break;
    }
    EXPECT_GE(telling, 2) << "stops that no later tick of the reader redrew";
    picture(h, QStringLiteral("edge-stopped-while-playing-%1").arg(rate));
}

INSTANTIATE_TEST_SUITE_P(Rates, StopWhilePlaying, ::testing::Values(500, 1000),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::to_string(info.param) + "PerSecond";
                         });

// A recording whose device lost frames: the timestamps jump on where lines are missing,
// by 2 ms after every 50 lines, or by 3 s at once. Every marker bar stands on the pulse
// recorded in its own line, on the clock of the traces, after opening, paging, seeking
// with the slider and playing; the lost time moves no bar off its sample.
TEST_P(LostFrames, MarkerBarsStandOnTheSamplesOfTheirOwnLines)
{
    timeplotfixture::Recording r = pulses(500, 20);
    if (GetParam() == Lost::EveryFiftiethFrame)
        r.lostMilliseconds = [](int k) { return qint64(k / 50) * 2; };
    else
        r.lostMilliseconds = [](int k) { return k >= 2050 ? qint64(3000) : qint64(0); };
    ASSERT_TRUE(clickOpen(h, r.write(dir.filePath(QStringLiteral("lost")))));
    clickTab(h, "tabWidget", 0);
    // The lost time may be told; the user closes what is shown and goes on.
    windowtest::closeMessageBoxes(*h.gui);
    windowtest::typeEntry(widget<QLineEdit>(*h.gui, "txtTimeD"), QStringLiteral("5"));
    ASSERT_EQ(h.gui->getDisplayDuration(), 5);
    {
        SCOPED_TRACE("opened");
        expectTheRecordingsTimes(h, r, 5.0, 5);
    }
    click(h, "btnPgUp");
    click(h, "btnPgUp");
    {
        SCOPED_TRACE("paged forward twice");
        ASSERT_EQ(widget<QSlider>(*h.gui, "sliderFile")->value(), 15);
        expectTheRecordingsTimes(h, r, 15.0, 5);
    }
    picture(h, QStringLiteral("edge-lost-frames-%1").arg(int(GetParam())));
    auto *slider = widget<QSlider>(*h.gui, "sliderFile");
    ASSERT_TRUE(windowtest::pressKey(slider, Qt::Key_Home));
    offlinefixture::settle(h);
    {
        SCOPED_TRACE("the slider sought to its start");
        expectTheRecordingsTimes(h, r, 5.0, 5);
    }
    click(h, "btnPgUp");

    // While playing, every picture keeps its bars on its pulses.
    QStringList wrong;
    int pictures = 0;
    const QMetaObject::Connection each = QObject::connect(eegBuffer(h), &Plot::rePlotEEG, h.gui.get(), [&] {
        ++pictures;
        if (!markerBars(*h.gui).isEmpty())
            wrong << misplacedMarkers(*h.gui, 0);
    });
    playToTheEnd(h);
    QObject::disconnect(each);
    EXPECT_GT(pictures, 10);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " misplaced in " << pictures << " pictures, first: "
                                 << qPrintable(wrong.mid(0, 3).join(QStringLiteral("; ")));
    SCOPED_TRACE("played to the end");
    expectTheRecordingsTimes(h, r, 20.0, 5);
}

INSTANTIATE_TEST_SUITE_P(Timestamps, LostFrames, ::testing::Values(Lost::EveryFiftiethFrame, Lost::ThreeSecondsAtOnce),
                         [](const ::testing::TestParamInfo<Lost> &info) {
                             return info.param == Lost::EveryFiftiethFrame ? std::string("EveryFiftiethFrame")
                                                                           : std::string("ThreeSecondsAtOnce");
                         });
