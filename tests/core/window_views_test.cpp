// The window's views as a user meets them, through the real window and controller:
// a recording at 1000 samples per second drawn and analysed at its own pace, a
// recording shorter than the window, and a channel trace refilled after another
// channel was chosen. Recordings are opened with the Open button, windows typed into
// their boxes, pages turned and playback started with the real buttons.
#include "timeplotrecordings.h"
#include "windowviews.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace timeplotprobe;
using namespace windowviews;


class WindowAtTheRecordingsRate : public ShownWindow, public ::testing::WithParamInterface<int>
{
};
using ShortRecording = ShownWindow;
using ChannelTrace = ShownWindow;
using TimeWindowBox = ShownWindow;

TEST_P(WindowAtTheRecordingsRate, PulsesStartUnderTheirMarkersAfterOpeningTypingAndPaging)
{
    const int rate = GetParam();
    const QString path = pulses(rate, 20).write(dir.filePath(QStringLiteral("pulses")));
    ASSERT_FALSE(path.isEmpty());
    ASSERT_TRUE(clickOpen(h, path));

    auto *slider = widget<QSlider>(*h.gui, "sliderFile");
    auto *box = widget<QLineEdit>(*h.gui, "txtTimeD");
    auto check = [&](const QString &where) {
        offlinefixture::settle(h);
        SCOPED_TRACE(where.toStdString() + " at " + std::to_string(slider->value()) + " s");
        const double length = box->text().toDouble();
        expectPulsesUnderTheirMarkers(*h.gui, length, length);
    };
    check(QStringLiteral("opened"));
    picture(h, QStringLiteral("views-pulses-%1-opened").arg(rate));
    for (const char *length : {"7", "3", "13"}) {
        windowtest::typeEntry(box, QString::fromLatin1(length));
        check(QStringLiteral("typed %1 s").arg(length));
        picture(h, QStringLiteral("views-pulses-%1-%2s").arg(rate).arg(QLatin1String(length)));
        click(h, "btnPgUp");
        check(QStringLiteral("paged up in %1 s").arg(length));
        click(h, "btnPgDown");
        check(QStringLiteral("paged down in %1 s").arg(length));
        click(h, "btnRight");
        check(QStringLiteral("a second on in %1 s").arg(length));
    }
}

// A tone is analysed at its own frequency: the Spectrum page peaks on it and the band
// that holds it has the tallest bar on the Features page.
TEST_P(WindowAtTheRecordingsRate, AToneIsAnalysedAtItsOwnFrequency)
{
    const int rate = GetParam();
    timeplotfixture::Recording tone;
    tone.rate = rate;
    tone.seconds = 20;
    tone.toneHz = 11.0;
    const QString path = tone.write(dir.filePath(QStringLiteral("tone")));
    ASSERT_TRUE(clickOpen(h, path));
    offlinefixture::speedUpPlayback(h, 5);

    clickTab(h, "tabWidget", 1); // EEG ANALYSIS, its Spectrum page
    ASSERT_EQ(widget<QTabWidget>(*h.gui, "tabMonitoring")->currentIndex(), 0);
    playFor(h, 4);
    EXPECT_NEAR(spectrumPeak(*h.gui), 11.0, 1.0);
    picture(h, QStringLiteral("views-spectrum-%1").arg(rate));

    expectTallestBar(*h.gui, QStringLiteral("Alpha"));
}

INSTANTIATE_TEST_SUITE_P(Rates, WindowAtTheRecordingsRate, ::testing::Values(500, 1000),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::to_string(info.param) + "PerSecond";
                         });

// A recording shorter than the window keeps the window's length; its pulses are drawn
// once each, under their markers, ending where the recording ends, also when it does
// not end on a whole second, right after opening and after the page keys; so are its
// accelerometer axes.
TEST_F(ShortRecording, EachPulseIsDrawnOnceUnderItsMarker)
{
    struct Case
    {
        int rate, seconds, extraSamples;
    };
    // The accelerometer shown too, as the user sets it on the SETTINGS page.
    auto *accelerometer = widget<QSlider>(*h.gui, "accelerometerSlider");
    windowtest::reveal(accelerometer);
    accelerometer->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home); // the left end: "Yes"
    ASSERT_EQ(accelerometer->value(), 0);
    clickTab(h, "tabWidget", 0);
    // Opened one after the other in the same window.
    for (const Case c : {Case{500, 2, 0}, Case{500, 2, 200}, Case{1000, 2, 400}, Case{500, 1, 300}}) {
        const double length = c.seconds + double(c.extraSamples) / c.rate;
        SCOPED_TRACE(std::to_string(length) + " s at " + std::to_string(c.rate));
        timeplotfixture::Recording r = pulses(c.rate, c.seconds, c.extraSamples);
        r.triggers.clear();
        // Pulses close to both ends and between them.
        for (double at : {0.1, 0.9, 1.55, 2.2})
            if (at < length - 0.1)
                r.triggers[int(at * c.rate)] = 1 + int(at * 10) % 9;
        const QString name = QStringLiteral("short-%1-%2").arg(c.rate).arg(int(length * 1000));
        ASSERT_TRUE(clickOpen(h, r.write(dir.filePath(name))));

        auto *box = widget<QLineEdit>(*h.gui, "txtTimeD");
        const double window = box->text().toDouble();
        ASSERT_EQ(window, 5.0) << "the window keeps its length";
        picture(h, QStringLiteral("views-short-%1ms-%2").arg(int(length * 1000)).arg(c.rate));
        for (const char *step : {"opened", "btnPgDown", "btnPgUp"}) {
            if (QLatin1String(step) != QLatin1String("opened"))
                click(h, step);
            SCOPED_TRACE(step);
            EXPECT_EQ(markerBars(*h.gui).size(), r.triggers.size());
            for (int channel : {0, 7})
                EXPECT_EQ(traceOf(*h.gui, channel).starts.size(), r.triggers.size()) << "channel " << channel;
            expectPulsesUnderTheirMarkers(*h.gui, window, length);
            // The accelerometer axes show the recording too, ending with the window.
            QwtPlotCurve *axis = curveTitled(*h.gui, "Plot Additional", 1, "plotAdditionalChannel");
            ASSERT_NE(axis, nullptr);
            ASSERT_GT(axis->dataSize(), 10u);
            const double first = axis->sample(0).x();
            const double last = axis->sample(int(axis->dataSize()) - 1).x();
            EXPECT_NEAR(last, window, 0.05);
            EXPECT_NEAR(last - first, length, 0.05);
            // Its points are the recording's (well under 1 g), none of an emptied window.
            for (size_t i = 0; i < axis->dataSize(); ++i)
                ASSERT_LT(std::abs(axis->sample(int(i)).y()), 1.0) << "point " << i;
        }
    }
}

// On the Spectrum page with a 10-s window: play, stop, choose another channel and play
// on. The channel trace shows the new channel's window at once, and goes on with its
// samples as they come, at the window's end, on the Spectrogram page too; switching the
// display filter during playback fills the time plot's window again at once.
TEST_F(ChannelTrace, TheNewChannelIsDrawnAsPlaybackGoesOn)
{
    timeplotfixture::Recording r;
    r.seconds = 40;
    r.toneHz = 7.0;
    r.toneMicroVolts = 10.0; // channel c: (c + 1) x 10 µV
    ASSERT_TRUE(clickOpen(h, r.write(dir.filePath(QStringLiteral("channels")))));
    offlinefixture::speedUpPlayback(h, 5);

    clickTab(h, "tabWidget", 1);
    windowtest::typeEntry(widget<QLineEdit>(*h.gui, "txtTimeSpectrum"), QStringLiteral("10"));
    ASSERT_EQ(widget<QLineEdit>(*h.gui, "txtTimeSpectrum")->text(), QStringLiteral("10"));
    playFor(h, 3);

    chooseChannel(h, "comboChanSpectrum", 3);
    // The 40-µV sine of channel 4 over the whole window, nothing of the last channel.
    expectWholeTrace(*h.gui, "plotSpectrumCh", "uVChSpectrum", 10.0, 80.0);

    playFor(h, 2.5);
    expectWholeTrace(*h.gui, "plotSpectrumCh", "uVChSpectrum", 10.0, 80.0);
    picture(h, QStringLiteral("views-channel-trace-spectrum"));
    clickTab(h, "tabMonitoring", 1);
    expectWholeTrace(*h.gui, "plotSpectrogramCh", "uVChSP", 10.0, 80.0);
    picture(h, QStringLiteral("views-channel-trace-spectrogram"));

    // The display filter switched while the recording plays: the time plot's window is
    // read again at once, as a seek reads it, and playback goes on from there. Playback
    // at its own pace here: the rest of the recording lasts well beyond the check.
    offlinefixture::speedUpPlayback(h, 95);
    clickTab(h, "tabWidget", 0);
    QTest::mouseClick(widget<QPushButton>(*h.gui, "btnStart"), Qt::LeftButton);
    QSignalSpy more(&h.manager->fileReader(), &FileReader::latestSampleRead);
    ASSERT_TRUE(QTest::qWaitFor([&] { return more.count() >= 3; }, testutil::WorkTimeoutMs));
    QTest::mouseClick(widget<QPushButton>(*h.gui, "btnFilterEnable_2"), Qt::LeftButton);
    offlinefixture::settle(h);
    const double length = widget<QLineEdit>(*h.gui, "txtTimeD")->text().toDouble();
    ASSERT_TRUE(widget<QPushButton>(*h.gui, "btnStop")->isEnabled());
    ASSERT_FALSE(widget<QPushButton>(*h.gui, "btnPgDown")->isEnabled()) << "still playing";
    QCoreApplication::processEvents();
    const Trace playing = traceOf(*h.gui, 3);
    EXPECT_NEAR(playing.last, length, 0.1);
    EXPECT_NEAR(playing.last - playing.first, length, 0.1) << "the whole window, not a refill from its right";
    QTest::mouseClick(widget<QPushButton>(*h.gui, "btnStop"), Qt::LeftButton);
    offlinefixture::settle(h);
    picture(h, QStringLiteral("views-display-filter-switched"));
    const Trace t = traceOf(*h.gui, 3);
    EXPECT_NEAR(t.last, length, 0.1);
    EXPECT_NEAR(t.last - t.first, length, 0.1);
}

// A window length the recording cannot fill is refused; the box shows the window in
// force again, not the refused number.
TEST_F(TimeWindowBox, ARefusedLengthGivesWayToTheWindowInForce)
{
    ASSERT_TRUE(clickOpen(h, pulses(500, 20).write(dir.filePath(QStringLiteral("twenty")))));
    auto *box = widget<QLineEdit>(*h.gui, "txtTimeD");
    ASSERT_EQ(box->text(), QStringLiteral("5"));
    struct Entry
    {
        const char *box, *typed, *inForce;
    };
    for (const Entry e : {Entry{"txtTimeD", "25", "5"}, Entry{"txtTimeD", "abc", "5"}, Entry{"txtTimeD", "2", "5"},
                          Entry{"txtTimeSpectrum", "25", "5"}, Entry{"txtTimeSP", "25", "5"},
                          Entry{"txtTimeSP", "12", "5"}, Entry{"txtTimeBPF", "7", "5"}}) {
        SCOPED_TRACE(std::string(e.box) + " " + e.typed);
        auto *entry = widget<QLineEdit>(*h.gui, e.box);
        windowtest::typeEntry(entry, QString::fromLatin1(e.typed));
        int messages = 0;
        for (QWidget *box : windowtest::shownWindowsOfClass("Dialog"))
            messages += box->inherits("OutputProgressDialog") ? 0 : 1;
        EXPECT_EQ(messages, 1) << "the refusal is explained";
        EXPECT_EQ(entry->text(), QString::fromLatin1(e.inForce));
        EXPECT_EQ(h.gui->getDisplayDuration(), 5);
        windowtest::closeMessageBoxes(*h.gui);
    }
}
