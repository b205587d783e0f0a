// Time windows typed by a user into the four time boxes, on a shown and active
// window with a recording open: one answer per entry, and no window longer than the
// recording.
#include "guitestprobe.h"
#include "windowtesthelpers.h"

#include "widgets/plot.h"

#include <QLineEdit>
#include "signalspy.h"
#include <QSlider>
#include <QTest>

#include <qwt_plot.h>
#include <qwt_scale_div.h>

using windowtest::makeWindow;
using windowtest::widget;

namespace
{
// Exact texts expected as newMessage's second argument: one for entries that are not numbers, one
// for values that are not multiples of 5.
const QString NotANumber = QStringLiteral("Wrong Time Value.\nPlease introduce a valid value in seconds.");
const QString NotAMultipleOf5 = QStringLiteral("Wrong Time Value.\nPlease introduce a valid value\nmultiple of 5 seconds.");

// Gives a shown, active 1032×788 window with an 8-channel recording of seconds × 500 samples at
// 500 per second. EXPECT is used rather than ASSERT because gtest's ASSERT macros only compile in
// functions returning void.
std::unique_ptr<GUI> shownWindowWithRecording(int seconds)
{
    auto window = makeWindow();
    window->resize(1032, 788);
    window->onNewDeviceConnected(0, 8);
    window->onNewFileOpen(8, seconds * 500, false, false, 500);
    EXPECT_TRUE(windowtest::showActive(*window));
    return window;
}

// Collects each message's text, the second argument of newMessage(int,QString).
QStringList texts(const SignalSpy &messages)
{
    QStringList shown;
    for (const QList<QVariant> &m : messages)
        shown << m.at(1).toString();
    return shown;
}

QList<int> firstArguments(const SignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &call : spy)
        values << call.at(0).toInt();
    return values;
}

// Upper bound of the plot's time axis, which follows the window length in use.
double shownAxisEnd(GUI &window, const char *plot)
{
    return widget<QwtPlot>(window, plot)->axisScaleDiv(QwtPlot::xBottom).upperBound();
}
} // namespace

TEST(WindowTypedEntry, OneWrongEntryGetsOneMessageBox)
{
    auto window = shownWindowWithRecording(20);
    struct Case { const char *box; QString text; QString message; };
    const QList<Case> cases{
        {"txtTimeD", QStringLiteral("abc"), NotANumber},
        {"txtTimeSP", QStringLiteral("7"), NotAMultipleOf5},
        {"txtTimeSpectrum", QStringLiteral("abc"), NotANumber},
        {"txtTimeBPF", QStringLiteral("12"), NotAMultipleOf5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        auto *box = widget<QLineEdit>(*window, c.box);
        // A fresh spy for each box, so counts start at zero in every case.
        SignalSpy messages(window.get(), SIGNAL(newMessage(int,QString)));
        windowtest::typeEntry(box, c.text);
        // Exactly one message per wrong entry, with exactly one dialog shown.
        EXPECT_EQ(texts(messages), QStringList{c.message});
        EXPECT_EQ(windowtest::shownWindowsOfClass("Dialog").size(), 1);
        windowtest::closeMessageBoxes(*window);
        EXPECT_EQ(messages.count(), 1);

        // The next entry, even the same text typed again, gets its own answer.
        windowtest::typeEntry(box, c.text);
        EXPECT_EQ(messages.count(), 2);
        EXPECT_EQ(windowtest::shownWindowsOfClass("Dialog").size(), 1);
        windowtest::closeMessageBoxes(*window);
    }
}

TEST(WindowTypedEntry, AWindowLongerThanTheRecordingIsRefused)
{
    auto window = shownWindowWithRecording(20);
    auto *timeBox = widget<QLineEdit>(*window, "txtTimeD");
    auto *slider = widget<QSlider>(*window, "sliderFile");
    auto *setupSlider = widget<QSlider>(*window, "sliderFile_2");
    SignalSpy messages(window.get(), SIGNAL(newMessage(int,QString)));
    SignalSpy seeks(window.get(), SIGNAL(goToSecond(int,int)));
    SignalSpy readerWindows(window.get(), SIGNAL(setFileReaderDisplayedTime(int)));

    windowtest::typeEntry(timeBox, QStringLiteral("30"));
    // 30 on a 20-second recording is refused with a message naming the length. The window stays 5
    // s, nothing is sent to the reader, and both sliders keep the range from 5, the window length,
    // to 20, the recording length.
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.at(0).at(1).toString().contains(QStringLiteral("20 seconds")))
        << messages.at(0).at(1).toString().toStdString();
    windowtest::closeMessageBoxes(*window);
    EXPECT_EQ(window->getDisplayDuration(), 5);
    EXPECT_EQ(shownAxisEnd(*window, "plotEEG"), 5.0);
    EXPECT_TRUE(seeks.isEmpty());
    EXPECT_TRUE(readerWindows.isEmpty());
    for (QSlider *s : {slider, setupSlider}) {
        EXPECT_EQ(s->minimum(), 5);
        EXPECT_EQ(s->maximum(), 20);
    }

    // The whole recording is the longest window; going back leaves the range as it was.
    windowtest::typeEntry(timeBox, QStringLiteral("20"));
    EXPECT_EQ(window->getDisplayDuration(), 20);
    // A 20-second window on a 20-second recording leaves the slider a single position, 20..20.
    EXPECT_EQ(slider->minimum(), 20);
    EXPECT_EQ(slider->maximum(), 20);
    windowtest::typeEntry(timeBox, QStringLiteral("5"));
    EXPECT_EQ(window->getDisplayDuration(), 5);
    // Going back to 5 restores 5..20 on both sliders. The only message is still the first one.
    for (QSlider *s : {slider, setupSlider}) {
        EXPECT_EQ(s->minimum(), 5);
        EXPECT_EQ(s->maximum(), 20);
    }
    EXPECT_EQ(messages.count(), 1);
    // No seek and no reader window of 30 was sent at any point.
    EXPECT_FALSE(firstArguments(seeks).contains(30));
    EXPECT_FALSE(firstArguments(readerWindows).contains(30));

    // The spectrum, spectrogram and features boxes refuse it the same way.
    struct Case { const char *box; QString tooLong; QString fits; };
    const QList<Case> cases{
        {"txtTimeSpectrum", QStringLiteral("25"), QStringLiteral("10")},
        {"txtTimeSP", QStringLiteral("25"), QStringLiteral("20")},
        {"txtTimeBPF", QStringLiteral("30"), QStringLiteral("15")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        auto *box = widget<QLineEdit>(*window, c.box);
        // Cleared so that each box's refusal is counted from zero.
        messages.clear();
        windowtest::typeEntry(box, c.tooLong);
        ASSERT_EQ(messages.count(), 1);
        EXPECT_TRUE(messages.at(0).at(1).toString().contains(QStringLiteral("20 seconds")));
        windowtest::closeMessageBoxes(*window);
        // The fitting value is accepted without a message and stays in the box.
        windowtest::typeEntry(box, c.fits);
        EXPECT_EQ(messages.count(), 1);
        EXPECT_EQ(box->text(), c.fits);
    }
    // The spectrogram axis shows 20 and the features plot 15, the accepted values.
    EXPECT_EQ(shownAxisEnd(*window, "plotSpectrogramCh"), 20.0);
    EXPECT_EQ(shownAxisEnd(*window, "plotBPFTemporal"), 15.0);
    // The other boxes leave the file slider's maximum at the recording length.
    EXPECT_LE(slider->minimum(), 20);
    EXPECT_EQ(slider->maximum(), 20);
    EXPECT_FALSE(firstArguments(seeks).contains(25));
    EXPECT_FALSE(firstArguments(readerWindows).contains(25));
}

TEST(WindowTypedEntry, TheSlidersLeastValueNeverPassesTheRecordingsLength)
{
    // A 2-s recording keeps the 5-s window; re-applying it (the polarity switch,
    // moved with the keyboard) must not stretch the sliders past the recording.
    auto window = shownWindowWithRecording(2);
    auto *polarity = widget<QSlider>(*window, "invertPolaritySlider");
    windowtest::reveal(polarity);
    // A click in the middle gives the slider keyboard focus for the key press that follows.
    QTest::mouseClick(polarity, Qt::LeftButton, {}, QPoint(polarity->width() / 2, polarity->height() / 2));
    ASSERT_TRUE(polarity->hasFocus());
    const int before = polarity->value();
    // End or Home is chosen from the current value, so the value always changes and the window
    // length is applied again.
    ASSERT_TRUE(windowtest::pressKeyIn(polarity, before == 0 ? Qt::Key_End : Qt::Key_Home));
    ASSERT_NE(polarity->value(), before);
    for (const char *name : {"sliderFile", "sliderFile_2"}) {
        auto *s = widget<QSlider>(*window, name);
        // The maximum stays at the 2-second length. The minimum must not pass it, even though the
        // window is 5 s.
        EXPECT_EQ(s->maximum(), 2) << name;
        EXPECT_LE(s->minimum(), 2) << name;
    }
}
