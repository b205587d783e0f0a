// The window's views as a user meets them, through the real window and controller:
// a recording at 1000 samples per second drawn and analysed at its own pace, a
// recording shorter than the window, a channel trace refilled after another channel
// was chosen, the line noise filter at each recording's rate and the time-window
// boxes. Recordings are opened with the Open button, windows typed into their boxes,
// pages turned and playback started with the real buttons.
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
using NoiseFilter = ShownWindow;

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
    ASSERT_TRUE(windowtest::pressKey(accelerometer, Qt::Key_Home)); // the left end: "Yes"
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
    // slower than its own pace here (100 ms of the recording every 400 ms): the rest of
    // the recording lasts minutes beyond the check, however slowly a loaded machine
    // draws what was read.
    offlinefixture::speedUpPlayback(h, 400);
    clickTab(h, "tabWidget", 0);
    QTest::mouseClick(widget<QPushButton>(*h.gui, "btnStart"), Qt::LeftButton);
    SignalSpy more(&h.manager->fileReader(), &FileReader::latestSampleRead);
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

// The line noise filter, on at 50 Hz as the program starts, cleans each recording at its
// own rate: recordings of a 50 Hz tone opened one after the other, at 500 and 1000
// samples per second, are drawn flat once the filter has settled; with the filter
// switched off the tone is drawn whole.
TEST_F(NoiseFilter, EachRecordingIsDrawnWithoutItsFiftyHertzAtItsOwnRate)
{
    auto *noise = widget<QSlider>(*h.gui, "noiseFilterSlider");
    ASSERT_EQ(noise->value(), 1) << "50 Hz";
    auto tone = [this](int rate) {
        timeplotfixture::Recording r;
        r.rate = rate;
        r.seconds = 6;
        r.toneHz = 50.0; // channel 8: 400 µV
        return r.write(dir.filePath(QStringLiteral("hum-%1").arg(rate)));
    };
    const QString at500 = tone(500), at1000 = tone(1000);
    ASSERT_FALSE(at500.isEmpty() || at1000.isEmpty());
    // The peak-to-peak size of channel 8 as drawn over the window's second half, in µV.
    auto drawnMicroVolts = [this] {
        QwtPlotCurve *curve = curveTitled(*h.gui, "Plot Curve", 7);
        EXPECT_NE(curve, nullptr);
        if (!curve || curve->dataSize() < 10)
            return -1.0;
        const double end = curve->sample(int(curve->dataSize()) - 1).x();
        double low = 1e9, high = -1e9;
        for (size_t i = 0; i < curve->dataSize(); ++i) {
            if (curve->sample(int(i)).x() < end / 2)
                continue;
            low = std::min(low, curve->sample(int(i)).y());
            high = std::max(high, curve->sample(int(i)).y());
        }
        return (high - low) * widget<QLabel>(*h.gui, "uVMonitoring")->text().toDouble() / 50.0;
    };
    struct Step
    {
        const QString &path;
        int rate;
        bool filterOn;
    };
    for (const Step &step : {Step{at500, 500, true}, Step{at1000, 1000, true}, Step{at500, 500, true},
                             Step{at1000, 1000, false}}) {
        SCOPED_TRACE(std::to_string(step.rate) + (step.filterOn ? " filtered" : " unfiltered"));
        if (!step.filterOn) {
            // The user moves the switch on the SETTINGS page to "No".
            ASSERT_TRUE(windowtest::pressKey(noise, Qt::Key_End));
            ASSERT_EQ(noise->value(), 2);
            clickTab(h, "tabWidget", 0);
        }
        ASSERT_TRUE(clickOpen(h, step.path));
        picture(h, QStringLiteral("views-noise-filter-%1-%2").arg(step.rate).arg(step.filterOn ? "on" : "off"));
        const double drawn = drawnMicroVolts();
        if (step.filterOn)
            EXPECT_LT(drawn, 40.0) << "a twentieth of the 800 µV tone";
        else
            EXPECT_NEAR(drawn, 800.0, 80.0);
    }
}

// Each view keeps its own window: 7 s on the time plot and the Spectrum page, 15 s on
// the Spectrogram page, 10 s on the Features page. A refused entry in any of the four
// boxes gives way to that box's own window and leaves the other boxes as they were.
TEST_F(TimeWindowBox, ARefusedEntryGivesWayToItsOwnViewsWindow)
{
    ASSERT_TRUE(clickOpen(h, pulses(500, 20).write(dir.filePath(QStringLiteral("twenty")))));
    const char *const boxes[] = {"txtTimeD", "txtTimeSpectrum", "txtTimeSP", "txtTimeBPF"};
    auto texts = [&] {
        QStringList shown;
        for (const char *name : boxes)
            shown << widget<QLineEdit>(*h.gui, name)->text();
        return shown.join(QLatin1Char(' ')).toStdString();
    };
    windowtest::typeEntry(widget<QLineEdit>(*h.gui, "txtTimeD"), QStringLiteral("7"));
    windowtest::typeEntry(widget<QLineEdit>(*h.gui, "txtTimeSP"), QStringLiteral("15"));
    windowtest::typeEntry(widget<QLineEdit>(*h.gui, "txtTimeBPF"), QStringLiteral("10"));
    const std::string inForce = "7 7 15 10";
    ASSERT_EQ(texts(), inForce);

    struct Entry
    {
        const char *box, *typed;
    };
    // Not a number, longer than the recording, and each box's own range or step.
    for (const Entry e : {Entry{"txtTimeD", "abc"}, Entry{"txtTimeD", "25"}, Entry{"txtTimeD", "2"},
                          Entry{"txtTimeSpectrum", "abc"}, Entry{"txtTimeSpectrum", "25"},
                          Entry{"txtTimeSpectrum", "1"}, Entry{"txtTimeSP", "abc"}, Entry{"txtTimeSP", "25"},
                          Entry{"txtTimeSP", "12"}, Entry{"txtTimeBPF", "abc"}, Entry{"txtTimeBPF", "25"},
                          Entry{"txtTimeBPF", "7"}}) {
        SCOPED_TRACE(std::string(e.box) + " " + e.typed);
        windowtest::typeEntry(widget<QLineEdit>(*h.gui, e.box), QString::fromLatin1(e.typed));
        int messages = 0;
        for (QWidget *box : windowtest::shownWindowsOfClass("Dialog"))
            messages += box->inherits("OutputProgressDialog") ? 0 : 1;
        EXPECT_EQ(messages, 1) << "the refusal is explained";
        EXPECT_EQ(texts(), inForce);
        EXPECT_EQ(h.gui->getDisplayDuration(), 7);
        windowtest::closeMessageBoxes(*h.gui);
    }
}
