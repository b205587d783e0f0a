// Playback and navigation: Start and Stop by button and key, paging and stepping,
// the twin sliders, replot intervals, times and the time-window faults.
#include "windowtesthelpers.h"
#include "window_timeplot_fixture.h"

#include "widgets/plot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include "signalspy.h"
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <qwt_plot.h>

using windowtest::makeWindow;
using windowtest::widget;

namespace
{
// Loads a recording of `seconds` seconds at 500 samples per second; the default gives 30000
// samples over 8 channels.
void load(GUI &window, int seconds = 60, int channels = 8)
{
    window.onNewDeviceConnected(0, channels);
    window.onNewFileOpen(channels, seconds * 500, false, false, 500);
}

Plot *eegBuffer(GUI &window)
{
    // The EEG plot's `Plot` buffer is a direct child of the QwtPlot named "plotEEG"; only direct
    // children are searched.
    return widget<QwtPlot>(window, "plotEEG")->findChild<Plot *>(QString(), Qt::FindDirectChildrenOnly);
}
} // namespace

TEST(WindowPlayback, SpaceStartsAndStopsShiftSpaceDoesNothing)
{
    auto window = makeWindow();
    load(*window);
    // The spies count emissions by the signal's signature string.
    SignalSpy starts(window.get(), SIGNAL(startReadingLoop()));
    SignalSpy stops(window.get(), SIGNAL(stopReadingLoop()));
    // Shift+Space must neither start nor stop playback.
    ASSERT_TRUE(windowtest::pressKey(window.get(), Qt::Key_Space, Qt::ShiftModifier));
    EXPECT_EQ(starts.count(), 0);
    ASSERT_TRUE(windowtest::pressKey(window.get(), Qt::Key_Space));
    EXPECT_EQ(starts.count(), 1);
    // While playing, the file slider and paging buttons are disabled. After Stop, the twin slider
    // is enabled again.
    EXPECT_FALSE(widget<QSlider>(*window, "sliderFile")->isEnabled());
    EXPECT_FALSE(widget<QPushButton>(*window, "btnPgUp")->isEnabled());
    // The replot interval during playback is 500 / 5 * 0.05 = 5 with the 5-s window; after Stop it
    // returns to 25.
    EXPECT_EQ(eegBuffer(*window)->replotInterval(), 5);
    ASSERT_TRUE(windowtest::pressKey(window.get(), Qt::Key_Space, Qt::ShiftModifier));
    EXPECT_EQ(stops.count(), 0);
    ASSERT_TRUE(windowtest::pressKey(window.get(), Qt::Key_Space));
    EXPECT_EQ(stops.count(), 1);
    EXPECT_EQ(eegBuffer(*window)->replotInterval(), 25);
    EXPECT_TRUE(widget<QSlider>(*window, "sliderFile_2")->isEnabled());
    // Stop while stopped and Start twice do nothing more.
    window->on_btnStop_clicked();
    // Stop when already stopped emits nothing. The first Start emits one start; the second Start
    // while playing emits nothing, giving 2 starts in all.
    window->on_btnStart_clicked();
    window->on_btnStart_clicked();
    EXPECT_EQ(starts.count(), 2);
    EXPECT_EQ(stops.count(), 1);
}

TEST(WindowPlayback, SpaceStopsAndStartsWhereverTheFocusIsButInATextField)
{
    auto window = makeWindow();
    window->resize(1032, 788);
    load(*window);
    ASSERT_TRUE(windowtest::showActive(*window));
    SignalSpy starts(window.get(), SIGNAL(startReadingLoop()));
    SignalSpy stops(window.get(), SIGNAL(stopReadingLoop()));
    // Space where the focus stays after the click before it.
    auto space = [](QWidget *focus) { return windowtest::pressKeyIn(focus, Qt::Key_Space); };

    // Play clicked with the mouse keeps the focus; Space still stops and starts.
    auto *play = widget<QPushButton>(*window, "btnStart");
    // The button is scrolled into view before the mouse click, so the click lands on it.
    windowtest::reveal(play);
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_EQ(starts.count(), 1);
    // The mouse click leaves the focus on Play, so the next Space is delivered to the button
    // itself.
    ASSERT_EQ(QApplication::focusWidget(), play);
    ASSERT_TRUE(space(play));
    // Space on the focused Play button toggles playback: it stops the playback the click started
    // and does not start it again.
    EXPECT_EQ(stops.count(), 1);
    EXPECT_EQ(starts.count(), 1);
    ASSERT_TRUE(space(play));
    EXPECT_EQ(starts.count(), 2);

    // The same after Stop was clicked.
    auto *stop = widget<QPushButton>(*window, "btnStop");
    // Playback is running here after the previous Space, so this click is the second stop.
    QTest::mouseClick(stop, Qt::LeftButton);
    ASSERT_EQ(stops.count(), 2);
    ASSERT_EQ(QApplication::focusWidget(), stop);
    ASSERT_TRUE(space(stop));
    EXPECT_EQ(starts.count(), 3);
    ASSERT_TRUE(space(stop));
    EXPECT_EQ(stops.count(), 3);

    // In a text field Space is a character.
    auto *box = widget<QLineEdit>(*window, "txtTimeD");
    windowtest::reveal(box);
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), box);
    // The line edit takes the Space as text, so no start or stop signal is emitted.
    ASSERT_TRUE(space(box));
    EXPECT_EQ(starts.count(), 3);
    EXPECT_EQ(stops.count(), 3);
    EXPECT_TRUE(box->text().contains(QLatin1Char(' '))) << box->text().toStdString();
    // Removes the typed space again.
    QTest::keyClick(box, Qt::Key_Backspace);
}

TEST(WindowPlayback, PagingAndSteppingTable)
{
    auto window = makeWindow();
    load(*window);
    auto *slider = widget<QSlider>(*window, "sliderFile");
    auto *twin = widget<QSlider>(*window, "sliderFile_2");
    struct Case { int from; Qt::Key key; int to; };
    // With the 5-s window and the slider between 5 and 60, the expected targets are: from 12 or
    // 10, PageUp gives 15 and PageDown gives 5; from 7, PageDown stops at 5; from 58, PageUp stops
    // at 60.
    for (const Case &c : {Case{12, Qt::Key_PageUp, 15}, Case{12, Qt::Key_PageDown, 5}, Case{10, Qt::Key_PageUp, 15},
                          Case{10, Qt::Key_PageDown, 5}, Case{7, Qt::Key_PageDown, 5}, Case{58, Qt::Key_PageUp, 60}}) {
        // The spy is created after `setValue`, so only the seek caused by the key press is
        // counted.
        slider->setValue(c.from);
        SignalSpy seeks(window.get(), SIGNAL(goToSecond(int,int)));
        ASSERT_TRUE(windowtest::pressKey(window.get(), c.key));
        EXPECT_EQ(slider->value(), c.to) << c.from;
        EXPECT_EQ(twin->value(), c.to) << c.from;
        ASSERT_EQ(seeks.count(), 1) << c.from;
        // The first argument of `goToSecond` is the second that was sought.
        EXPECT_EQ(seeks.at(0).at(0).toInt(), c.to);
    }
    // Right at the maximum and Left at the minimum change nothing.
    slider->setValue(60);
    SignalSpy seeks(window.get(), SIGNAL(goToSecond(int,int)));
    // No expectation on seeks follows this Right press. The spy is cleared before the next checks.
    window->on_btnRight_clicked();
    EXPECT_EQ(slider->value(), 60);
    slider->setValue(5);
    seeks.clear();
    // A marker at 4 s, below the slider minimum of 5, must not let Left or PageDown go past the
    // minimum.
    window->onNewMarker(1, 4.0);
    window->on_btnLeft_clicked();
    window->on_btnPgDown_clicked();
    EXPECT_EQ(slider->value(), 5);
    EXPECT_EQ(seeks.count(), 0);
    // Right and Left step by one second: 5 becomes 6, then 5 again.
    window->on_btnRight_clicked();
    EXPECT_EQ(slider->value(), 6);
    window->on_btnLeft_clicked();
    EXPECT_EQ(slider->value(), 5);
}

TEST(WindowPlayback, ThreeSeeksPerMoveWithBothAuxiliarySwitchesOn)
{
    auto window = makeWindow();
    load(*window);
    SignalSpy seeks(window.get(), SIGNAL(goToSecond(int,int)));
    // Moving the twin slider seeks once, like the main slider.
    widget<QSlider>(*window, "sliderFile_2")->setValue(20);
    EXPECT_EQ(seeks.count(), 1);
    // A value of 0 on both auxiliary sliders is the setting this test calls "on". With it, one
    // move of the file slider gives three `goToSecond` emissions instead of one.
    widget<QSlider>(*window, "accelerometerSlider")->setValue(0);
    widget<QSlider>(*window, "additionalChannelSlider")->setValue(0);
    seeks.clear();
    widget<QSlider>(*window, "sliderFile")->setValue(30);
    EXPECT_EQ(seeks.count(), 3);
    EXPECT_EQ(widget<QSlider>(*window, "sliderFile_2")->value(), 30);
    // No recording: nothing seeks.
    window->cleanAllPlots();
    seeks.clear();
    window->on_sliderFile_valueChanged(3);
    window->on_btnPgUp_clicked();
    EXPECT_EQ(seeks.count(), 0);
}

TEST(WindowPlayback, PositionReportsAndTimes)
{
    auto window = makeWindow();
    // A recording of 4000 s.
    load(*window, 4000);
    // 3725 s is 1 h 2 min 5 s, which gives "01:02:05".
    window->setElapsedSeconds(3725);
    EXPECT_EQ(widget<QLabel>(*window, "lblElapsedTime")->text(), QStringLiteral("01:02:05"));
    EXPECT_EQ(widget<QLabel>(*window, "lblRemainingTime")->text(), QStringLiteral("01:06:40"));
    SignalSpy seeks(window.get(), SIGNAL(goToSecond(int,int)));
    window->on_btnStart_clicked();
    // A report of sample 21000 at 500 samples per second is second 42. It moves both sliders and
    // the label, but requests no seek.
    window->latestSampleRead(500 * 42);
    EXPECT_EQ(widget<QSlider>(*window, "sliderFile")->value(), 42);
    EXPECT_EQ(widget<QSlider>(*window, "sliderFile_2")->value(), 42);
    EXPECT_EQ(widget<QLabel>(*window, "labelSlider")->text(), QStringLiteral("00:00:42"));
    EXPECT_EQ(seeks.count(), 0); // playback only displays
    window->on_btnStop_clicked();
    // After Stop, the report of sample 25000 still updates the elapsed time to 50 s but leaves the
    // slider at 42.
    window->latestSampleRead(500 * 50); // a late report after Stop moves no slider
    EXPECT_EQ(widget<QSlider>(*window, "sliderFile")->value(), 42);
    EXPECT_EQ(widget<QLabel>(*window, "lblElapsedTime")->text(), QStringLiteral("00:00:50"));
}

TEST(WindowPlayback, RecordingNoLongerThanTheWindowPlaysToItsEnd)
{
    auto window = makeWindow();
    // A 5-s recording fills exactly one 5-s window, so the slider's minimum and maximum are both
    // 5.
    load(*window, 5);
    auto *slider = widget<QSlider>(*window, "sliderFile");
    ASSERT_EQ(slider->minimum(), 5);
    ASSERT_EQ(slider->maximum(), 5);
    window->on_btnStart_clicked();
    // The reports run up to sample 2500, which is the recording's last second, second 5.
    for (int sample = 0; sample <= 2500; sample += 50)
        window->latestSampleRead(sample);
    auto *label = widget<QLabel>(*window, "labelSlider");
    // The expected label position puts the label's centre 10 px right of the slider's left edge,
    // measured in the `wdgVisFilters` container.
    const int expected = -label->width() / 2 + widget<QWidget>(*window, "wdgVisFilters")->x() + slider->x() + 10;
    EXPECT_EQ(label->x(), expected);
    EXPECT_EQ(label->text(), QStringLiteral("00:00:05"));
    EXPECT_EQ(slider->value(), 5);
}

TEST(WindowPlayback, OpenDuringPlaybackLeavesTheSlidersAbleToSeek)
{
    auto window = makeWindow();
    load(*window);
    window->on_btnStart_clicked();
    // The new recording resets the slider to 5. PageUp from 5 must then seek to 10, which shows
    // the sliders were left enabled.
    window->onNewFileOpen(8, 60 * 500, false, false, 500); // another recording, opened while playing
    SignalSpy seeks(window.get(), SIGNAL(goToSecond(int,int)));
    window->on_btnPgUp_clicked();
    ASSERT_EQ(seeks.count(), 1);
    EXPECT_EQ(seeks.at(0).at(0).toInt(), 10);
    EXPECT_TRUE(widget<QPushButton>(*window, "btnPgUp")->isEnabled());
}

TEST(WindowPlayback, RefusedTimeScaleEntryDividesNothing)
{
    auto window = makeWindow();
    load(*window);
    auto *box = widget<QLineEdit>(*window, "txtTimeD");
    SignalSpy messages(window.get(), SIGNAL(newMessage(int,QString)));
    box->setText("abc");
    // The text "abc" is refused with one message, and the box shows the 5-s window again.
    window->on_txtTimeD_editingFinished();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(box->text(), QStringLiteral("5")); // the box shows the window in force again
    // Polarity re-applies the scale in use, not the text.
    widget<QSlider>(*window, "invertPolaritySlider")->setValue(1);
    // Changing the polarity re-applies the scale in force, so the duration stays 5.
    EXPECT_EQ(window->getDisplayDuration(), 5);
    EXPECT_EQ(box->text(), QStringLiteral("5"));
    box->setText("0");
    window->updateEEGTimeScale(0); // a stored scale of 0 is brought into range
    // A stored scale of 0 becomes a 2-s window.
    EXPECT_EQ(window->getDisplayDuration(), 2);
    box->setText("abc");
    // The box holds "abc", but the replot interval still comes from the 2-s scale in force.
    ASSERT_TRUE(windowtest::pressKey(window.get(), Qt::Key_Space));
    EXPECT_EQ(eegBuffer(*window)->replotInterval(), 12); // 500 / 2 * 0.05
    ASSERT_TRUE(windowtest::pressKey(window.get(), Qt::Key_Space));
    auto *slider = widget<QSlider>(*window, "sliderFile");
    slider->setValue(11);
    // With the 2-s window, PageUp from 11 gives 12, and PageDown from 12 gives 10.
    ASSERT_TRUE(windowtest::pressKey(window.get(), Qt::Key_PageUp));
    EXPECT_EQ(slider->value(), 12);
    ASSERT_TRUE(windowtest::pressKey(window.get(), Qt::Key_PageDown));
    EXPECT_EQ(slider->value(), 10);
    // No expectation follows these two calls; they run a marker and a replot with the 2-s scale in
    // force.
    window->onNewMarker(1, 9.5);
    window->rePlotEEG(0);
}

TEST(WindowPlayback, CloseWhilePlayingStopsPlaybackFirst)
{
    auto window = makeWindow();
    load(*window);
    QStringList order;
    // The lambdas record the order in which the two signals arrive while the window closes.
    QObject::connect(window.get(), &GUI::stopReadingLoop, [&] { order << "stopReadingLoop"; });
    QObject::connect(window.get(), &GUI::stopManager, [&](bool sd) { order << (sd ? "stopManager(true)" : "stopManager(false)"); });
    window->on_btnStart_clicked();
    // The window is closed from inside a running event loop; the loop must exit with code 0.
    const int code = windowtest::runApplicationLoop([&] { window->close(); });
    EXPECT_EQ(code, 0);
    // Playback must stop before the manager is stopped, and `stopManager` must be given false.
    EXPECT_EQ(order, (QStringList{"stopReadingLoop", "stopManager(false)"}));
}

// Under AddressSanitizer this is the check that hiding and showing channels while a
// 30-s window plays leaves no curve, buffer or label freed while in use.
TEST(WindowPlayback, ThirtySecondWindowPlaysWhileChannelsAreHiddenAndShown)
{
    // The written recording lives in this temporary directory, which is removed when the test
    // ends.
    QTemporaryDir dir;
    auto window = makeWindow();
    timeplotfixture::Chain chain(window.get());
    timeplotfixture::Recording r;
    r.seconds = 40;
    for (int s = 1; s < 40; s += 3)
        r.triggers[s * 500 + 100] = 1 + s % 9;
    const QString path = r.write(dir.filePath("long"));
    ASSERT_TRUE(chain.open(path));
    window->updateEEGTimeScale(30);
    chain.settle();
    // The reader runs in another thread. The blocking queued call returns only after the reader
    // has applied the 5-ms loop interval.
    QMetaObject::invokeMethod(chain.reader, [reader = chain.reader] { reader->setReadLoopInterval(5); },
                              Qt::BlockingQueuedConnection);
    SignalSpy positions(chain.reader, SIGNAL(latestSampleRead(int)));
    window->on_btnStart_clicked();
    for (int round = 0; round < 12; ++round) {
        // Waits at most 2000 ms for a position report in each round, whether or not one arrives.
        positions.wait(2000);
        // Each round toggles channels 3, 5, 8 and 1. Over 12 rounds, an even number, every channel
        // ends up visible again.
        for (int k : {3, 5, 8, 1})
            window->findChild<QPushButton *>(QStringLiteral("btnChanE%1").arg(k))->click();
        QCoreApplication::processEvents();
        window->rePlotEEG(0);
    }
    window->on_btnStop_clicked();
    // Lets the chain finish its queued work after Stop before the checks.
    chain.settle();
    EXPECT_GT(positions.count(), 0);
    EXPECT_EQ(window->getDisplayDuration(), 30);
    for (int k = 1; k <= 8; ++k)
        EXPECT_TRUE(window->findChild<QPushButton *>(QStringLiteral("btnChanE%1").arg(k))->isVisible());
}
