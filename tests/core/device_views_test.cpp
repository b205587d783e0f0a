// The window's views of a live device as a user meets them: the simulated amplifier,
// brought up through the controller, streams a known tone at 500 or at 1000 samples
// per second, started as the controller starts it, and the window shows it on the
// time plot, the Spectrum page and the Features page at its own frequency. A recording
// opened after a device session, or a device after a recording, is analysed at its
// own rate, not at the last source's.
#include "simulateddevice.h"
#include "timeplotrecordings.h"
#include "windowviews.h"

#include "signalspy.h"
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace timeplotprobe;
using namespace windowviews;

namespace
{
// An 8-channel amplifier at `rate` samples per second with a 50 µV tone on every
// channel; its clock runs four times as fast as the wall clock.
SimulatedDevice::Config toneDevice(int rate, double toneHz)
{
    SimulatedDevice::Config c = SimulatedDevice::config("ZV-KELORA8", 1256, 8, rate == 1000);
    c.toneHz = toneHz;
    c.toneMicroVolts = 50.0;
    c.speed = 4.0;
    return c;
}

// Starts the device's EEG as the controller does, lets the window take `seconds` of it
// (at the 500 samples per second every view works at), and stops it again.
bool streamFor(CoreHarness &h, SimulatedDevice &dev, double seconds)
{
    Manager &m = *h.manager;
    SignalSpy shown(&m.visFirFilter(), &FirFilter::newProcessedData);
    if (!dev.startStreaming(m))
        return false;
    if (!testutil::waitFor([&] { return shown.count() >= int(seconds * 500); }))
        return false;
    m.stopStreaming();
    if (!testutil::waitFor([&] { return !m.device().isStreamingEEG(); }))
        return false;
    QCoreApplication::processEvents();
    return true;
}

// Closes the device as the panel's Close does and lets its link lamp come to rest. In
// this edition the lamp is also the window's recording-loaded flag: a blink of the idle
// link that ends after a recording has been opened disables it, and Start then plays
// nothing. Once the device is closed its link is polled no more, so the lamp's blinking
// goes on at most to its next step: it either rests there (disabled, with its own sheet
// again) or, when the link's last silence reached the window only after the close,
// blinks on and never disables it again.
bool closeDevice(CoreHarness &h)
{
    h.manager->onCloseCurrentDevice();
    QCoreApplication::processEvents();
    const QLabel *lamp = widget<QLabel>(*h.gui, "ledBluetooth");
    // A blinking lamp carries the bare on or off sheet; at rest it has its full one.
    const auto rests = [lamp] { return lamp->styleSheet().startsWith(QLatin1String("QLabel")); };
    const QString step = lamp->styleSheet();
    return testutil::waitFor([&] { return rests() || lamp->styleSheet() != step; });
}

// The drawn period of a tone on a channel's trace of the time plot: the mean spacing
// of the places where the trace rises through its middle. `span` is the time the
// trace covers and `periods` how many periods that mean is taken over.
double drawnPeriod(const QWidget &window, int channel, double *span, int *periods)
{
    *span = 0;
    *periods = 0;
    QwtPlotCurve *curve = curveTitled(window, "Plot Curve", channel, "plotEEG");
    if (!curve || curve->dataSize() < 2)
        return 0;
    double step = 0;
    const QVector<double> rises = pulseStarts(*curve, &step);
    *span = curve->sample(int(curve->dataSize()) - 1).x() - curve->sample(0).x();
    *periods = rises.size() - 1;
    return *periods > 0 ? (rises.last() - rises.first()) / *periods : 0;
}
} // namespace

class WindowAtTheDevicesRate : public ShownWindow, public ::testing::WithParamInterface<int>
{
};

// The tone is drawn at its real period and analysed at its own frequency: the Spectrum
// page peaks on it and the band that holds it has the tallest bar on the Features page.
TEST_P(WindowAtTheDevicesRate, AToneIsDrawnAndAnalysedAtItsOwnFrequency)
{
    const int rate = GetParam();
    const double toneHz = 11.0;
    SimulatedDevice dev;
    ASSERT_TRUE(dev.bringUp(*h.manager, toneDevice(rate, toneHz)));
    ASSERT_EQ(h.manager->device().is1000SPS(), rate == 1000);

    clickTab(h, "tabWidget", 1); // EEG ANALYSIS, its Spectrum page
    ASSERT_EQ(widget<QTabWidget>(*h.gui, "tabMonitoring")->currentIndex(), 0);
    // Longer than the time plot's 5-s window, so the trace shows the stream settled.
    ASSERT_TRUE(streamFor(h, dev, 7));
    picture(h, QStringLiteral("device-views-spectrum-%1").arg(rate));

    EXPECT_NEAR(spectrumPeak(*h.gui), toneHz, 1.0);
    expectTallestBar(*h.gui, QStringLiteral("Alpha"));

    clickTab(h, "tabWidget", 0);
    picture(h, QStringLiteral("device-views-timeplot-%1").arg(rate));
    for (int channel : {0, 7}) {
        SCOPED_TRACE("channel " + std::to_string(channel));
        double span = 0;
        int periods = 0;
        const double period = drawnPeriod(*h.gui, channel, &span, &periods);
        ASSERT_GT(span, 4.0) << "the trace fills most of the window";
        ASSERT_GE(periods, 20);
        EXPECT_NEAR(period, 1.0 / toneHz, 0.03 / toneHz) << "over " << periods << " periods";
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, WindowAtTheDevicesRate, ::testing::Values(500, 1000),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::to_string(info.param) + "PerSecond";
                         });

// One source after another in the same window, each with a tone of its own: every one
// is analysed at its own rate, whatever the rate of the one before.
TEST(OneSourceAfterAnother, EachToneIsAnalysedAtItsOwnFrequency)
{
    struct Source
    {
        bool device;
        int rate;
        double toneHz;
    };
    struct Order
    {
        const char *name;
        Source first, second;
    };
    const Order orders[] = {
        {"a device at 1000, then a recording at 500", {true, 1000, 11.0}, {false, 500, 7.0}},
        {"a recording at 1000, then a device at 500", {false, 1000, 7.0}, {true, 500, 11.0}},
    };
    for (const Order &order : orders) {
        SCOPED_TRACE(order.name);
        QTemporaryDir dir;
        CoreHarness h;
        h.gui->resize(1032, 788);
        ASSERT_TRUE(windowtest::showActive(*h.gui));
        SimulatedDevice dev;
        for (const Source *source : {&order.first, &order.second}) {
            SCOPED_TRACE((source->device ? "device at " : "recording at ") + std::to_string(source->rate));
            if (source->device) {
                ASSERT_TRUE(dev.bringUp(*h.manager, toneDevice(source->rate, source->toneHz)));
                clickTab(h, "tabWidget", 1);
                ASSERT_TRUE(streamFor(h, dev, 3));
            } else {
                timeplotfixture::Recording tone;
                tone.rate = source->rate;
                tone.seconds = 20;
                tone.toneHz = source->toneHz;
                ASSERT_TRUE(clickOpen(h, tone.write(dir.filePath(QStringLiteral("tone%1").arg(source->rate)))));
                offlinefixture::speedUpPlayback(h, 5);
                clickTab(h, "tabWidget", 1);
                playFor(h, 3);
            }
            EXPECT_NEAR(spectrumPeak(*h.gui), source->toneHz, 1.0);
            // The user closes the device before playing a recording.
            if (source->device && source == &order.first)
                ASSERT_TRUE(closeDevice(h));
        }
    }
}
