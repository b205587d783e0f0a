// Zoom steps, their refusals and the time scale.
#include "windowtesthelpers.h"

#include <QLabel>
#include <QLineEdit>
#include "signalspy.h"
#include <QSlider>

#include <qwt_plot.h>
#include <qwt_scale_div.h>

using windowtest::makeWindow;
using windowtest::widget;

TEST(WindowZoom, YStepsAndRefusals)
{
    auto window = makeWindow();
    SignalSpy messages(window.get(), SIGNAL(newMessage(int,QString)));
    // Each case names the value label, the press, step and release slots, the label's starting
    // text, the texts expected after the press and after each further step, and the refusal
    // message, where an empty string means no refusal is expected.
    struct Case { const char *label; const char *press; const char *step; const char *release; QString from; QList<int> values; QString refusal; };
    // In the second case the label starts at 90: the press shows 100 and one step shows 200. In
    // the fourth, 400000 is refused at the press itself, so its value list is empty.
    const QList<Case> cases{
        {"uVMonitoring", "on_zoomInYT_pressed", "whileZoomInYTPressed", "on_zoomInYT_released", "20", {10}, "You cannot zoom in more."},
        {"uVMonitoring", "on_zoomOutYT_pressed", "whileZoomOutYTPressed", "on_zoomOutYT_released", "90", {100, 200}, QString()},
        {"uVMonitoring", "on_zoomOutYT_pressed", "whileZoomOutYTPressed", "on_zoomOutYT_released", "9000", {10000, 20000}, QString()},
        {"uVMonitoring", "on_zoomOutYT_pressed", "whileZoomOutYTPressed", "on_zoomOutYT_released", "400000", {}, "You cannot zoom out more."},
        {"uVMonitoring", "on_zoomInYT_pressed", "whileZoomInYTPressed", "on_zoomInYT_released", "abc", {}, "You cannot zoom in more."},
        {"uVMonitoring", "on_zoomOutYT_pressed", "whileZoomOutYTPressed", "on_zoomOutYT_released", "abc", {10}, QString()},
        {"uVChSpectrum", "on_zoomOutYChSpectrum_pressed", "whileZoomOutYChSpectrumPressed", "on_zoomOutYChSpectrum_released", "10000", {11000}, QString()},
        {"uVChSP", "on_zoomOutYChSP_pressed", "whileZoomOutYChSPPressed", "on_zoomOutYChSP_released", "10000", {11000}, QString()},
        {"uVChSP", "on_zoomInYChSP_pressed", "whileZoomInYChSPPressed", "on_zoomInYChSP_released", "1000", {900}, QString()},
        {"uVChSpectrum", "on_zoomInYChSpectrum_pressed", "whileZoomInYChSpectrumPressed", "on_zoomInYChSpectrum_released", "100", {90}, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.step) + " from " + c.from.toStdString());
        auto *label = widget<QLabel>(*window, c.label);
        label->setText(c.from);
        // Clearing the spy keeps message counts per case instead of cumulative over the loop.
        messages.clear();
        QMetaObject::invokeMethod(window.get(), c.press);
        // The text the label must keep once the steps end: the last listed value, or the untouched
        // start text when the press changed nothing.
        QString expected = c.values.isEmpty() ? c.from : QString::number(c.values.last());
        const QString first = c.values.isEmpty() ? c.from : QString::number(c.values.first());
        EXPECT_EQ(label->text(), first);
        // The held button's next steps come from its step routine.
        for (int i = 1; i < c.values.size(); ++i) {
            QMetaObject::invokeMethod(window.get(), c.step);
            EXPECT_EQ(label->text(), QString::number(c.values.at(i)));
        }
        if (!c.refusal.isEmpty()) {
            // With listed values the press and steps succeeded silently, so one more step is
            // needed to reach the limit. In the first case 20 becomes 10 on the press, and the
            // next step is refused.
            if (!c.values.isEmpty()) {
                EXPECT_EQ(messages.count(), 0);
                QMetaObject::invokeMethod(window.get(), c.step); // the step past the limit
            }
            // ASSERT ends this case when the count is wrong, so reading message 0 below can never
            // run past the recorded emissions.
            ASSERT_EQ(messages.count(), 1);
            EXPECT_EQ(messages.at(0).at(1).toString(), c.refusal);
            // A refused step ends the repeat: a further step changes nothing.
            QMetaObject::invokeMethod(window.get(), c.step);
            EXPECT_EQ(label->text(), expected);
        } else {
            EXPECT_EQ(messages.count(), 0);
        }
        QMetaObject::invokeMethod(window.get(), c.release);
        const QString after = label->text();
        // After the release, a late step call must leave the label exactly as the release left it.
        QMetaObject::invokeMethod(window.get(), c.step); // released: the chain ends
        EXPECT_EQ(label->text(), after);
    }
}

TEST(WindowZoom, XStepsRefusalsAndTheRecordingLength)
{
    auto window = makeWindow();
    // Opens 60 s of data, 60 * 500 samples at 500 per second, so the 30-s zoom-out limit is
    // reached before the recording's length.
    window->onNewDeviceConnected(0, 8);
    window->onNewFileOpen(8, 60 * 500, false, false, 500);
    auto *box = widget<QLineEdit>(*window, "txtTimeD");
    SignalSpy messages(window.get(), SIGNAL(newMessage(int,QString)));
    // 3 and 30 are the bounds the typed-scale message names, so zooming in at 3 and out at 30 are
    // each refused with one message.
    window->updateEEGTimeScale(3);
    window->on_zoomInXT_pressed();
    window->on_zoomInXT_released();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(1).toString(), QStringLiteral("You cannot zoom in more."));
    window->updateEEGTimeScale(30);
    window->on_zoomOutXT_pressed();
    window->on_zoomOutXT_released();
    EXPECT_EQ(messages.at(1).at(1).toString(), QStringLiteral("You cannot zoom out more."));
    window->updateEEGTimeScale(5);
    window->on_zoomInXSP_pressed(); // 5 - 5 = 0: "in"
    window->on_zoomInXSP_released();
    EXPECT_EQ(messages.at(2).at(1).toString(), QStringLiteral("You cannot zoom in more."));
    // The band-power buttons step the one time scale from the spectrogram's length (5 s).
    window->on_zoomOutXBPF_pressed();
    window->on_zoomOutXBPF_released();
    EXPECT_EQ(window->getDisplayDuration(), 10);
    // Stepping the scale from 5 to 10 adds no message, so the count is still the three refusals
    // above.
    ASSERT_EQ(messages.count(), 3);
    window->updateEEGTimeScale(5);
    window->on_zoomOutXT_pressed();
    // Zooming out by the T buttons from 5 moves in 1-s steps: 6 on the press, 7 on the held step.
    // After the release a step keeps 7, and the EEG plot's x axis ends at 7.
    EXPECT_EQ(box->text(), QStringLiteral("6"));
    window->whileZoomXPressed();
    EXPECT_EQ(box->text(), QStringLiteral("7"));
    window->on_zoomOutXT_released();
    window->whileZoomXPressed();
    EXPECT_EQ(box->text(), QStringLiteral("7"));
    EXPECT_EQ(widget<QwtPlot>(*window, "plotEEG")->axisScaleDiv(QwtPlot::xBottom).upperBound(), 7.0);
    EXPECT_EQ(messages.count(), 3);

    // A 10-s recording at a 10-s scale: zooming out stops silently.
    window->onNewFileOpen(8, 10 * 500, false, false, 500);
    window->updateEEGTimeScale(10);
    messages.clear();
    window->on_zoomOutXT_pressed();
    window->on_zoomOutXT_released();
    // Here the limit is the 10-s recording, not the 30-s scale bound, and no message is expected.
    EXPECT_EQ(messages.count(), 0);
    EXPECT_EQ(window->getDisplayDuration(), 10);
}

TEST(WindowZoom, TypedScalesAndTheirMessages)
{
    auto window = makeWindow();
    auto *box = widget<QLineEdit>(*window, "txtTimeD");
    SignalSpy messages(window.get(), SIGNAL(newMessage(int,QString)));
    SignalSpy scales(window.get(), SIGNAL(EEGTimeScale_valueChanged(int)));
    box->setText("5");
    window->on_txtTimeD_editingFinished();
    EXPECT_EQ(messages.count(), 0);
    EXPECT_EQ(scales.count(), 0);
    // Non-numeric text draws the general message. The values 2 and 31 lie just outside 3 to 30 and
    // draw the range message.
    box->setText("x1");
    window->on_txtTimeD_editingFinished();
    EXPECT_EQ(messages.at(0).at(1).toString(), QStringLiteral("Wrong Time Value.\nPlease introduce a valid value in seconds."));
    for (const char *text : {"2", "31"}) {
        box->setText(text);
        window->on_txtTimeD_editingFinished();
        EXPECT_EQ(messages.last().at(1).toString(),
                  QStringLiteral("Wrong Time Value.\nPlease introduce a valid value\nbetween 3 and 30 seconds."));
    }
    // One message for each rejected entry: x1, 2 and 31.
    EXPECT_EQ(messages.count(), 3);
    box->setText("12");
    window->on_txtTimeD_editingFinished();
    ASSERT_EQ(scales.count(), 1);
    EXPECT_EQ(scales.at(0).at(0).toInt(), 12);
    // An accepted scale is copied into the spectrum's time box as well.
    EXPECT_EQ(widget<QLineEdit>(*window, "txtTimeSpectrum")->text(), QStringLiteral("12"));
    // 45 is above the 30-s maximum, and the display duration is expected to be brought down to 30.
    window->initializeEEGGraphs(45); // a stored scale out of range
    EXPECT_EQ(window->getDisplayDuration(), 30);
}

TEST(WindowZoom, NewScaleRaisesTheSliderMinimumSeeksAndDropsMarkers)
{
    auto window = makeWindow();
    window->onNewDeviceConnected(0, 8);
    window->onNewFileOpen(8, 60 * 500, false, false, 500);
    window->updateEEGTimeScale(3);
    auto *slider = widget<QSlider>(*window, "sliderFile");
    // The slider starts at 3, equal to the old scale, so raising the scale to 8 must pull both the
    // minimum and the value up to 8.
    slider->setValue(3);
    // A marker at 2 s is drawn by the replot. After the scale change, tab_13 must hold no direct
    // child label with the transparent style.
    window->onNewMarker(1, 2.0);
    window->rePlotEEG(0);
    SignalSpy seeks(window.get(), SIGNAL(goToSecond(int,int)));
    SignalSpy shown(window.get(), SIGNAL(setFileReaderDisplayedTime(int)));
    window->updateEEGTimeScale(8);
    EXPECT_EQ(slider->minimum(), 8);
    EXPECT_EQ(slider->value(), 8);
    EXPECT_EQ(widget<QSlider>(*window, "sliderFile_2")->minimum(), 8);
    ASSERT_GE(seeks.count(), 1);
    // The last seek goes to second 8 with 0 as its second argument, matching the raised slider
    // value.
    EXPECT_EQ(seeks.last(), (QList<QVariant>{8, 0}));
    EXPECT_EQ(shown.last().at(0).toInt(), 8);
    int labels = 0;
    for (QLabel *label : widget<QWidget>(*window, "tab_13")->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        labels += label->styleSheet().startsWith("background: transparent;") ? 1 : 0;
    EXPECT_EQ(labels, 0);
    // A value of 20 is above the new minimum of 10, so it is kept, and every seek emitted by the
    // scale change targets second 20.
    slider->setValue(20);
    seeks.clear();
    window->updateEEGTimeScale(10);
    ASSERT_GE(seeks.count(), 1); // the display band's own reload may seek once more
    for (const QList<QVariant> &args : seeks)
        EXPECT_EQ(args, (QList<QVariant>{20, 0}));
}
