#pragma once
// The window's views as a user reaches and reads them: a recording opened with the Open
// button, a page chosen by a click on its tab, playback started and stopped with the
// buttons, and the Spectrum and Features pages read from the curves they draw.

#include "offline_fixture.h"

#include "../gui/guitestprobe.h"
#include "../gui/windowtesthelpers.h"
#include "timeplotprobe.h"
#include "timeplotrecordings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QByteArray>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include "signalspy.h"
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace windowviews
{
using windowtest::widget;

// The real window, shown and active at its form's size, with its controller, and a
// folder for the recordings the test writes.
class ShownWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        h.gui->resize(1032, 788);
        ASSERT_TRUE(windowtest::showActive(*h.gui));
    }

    QTemporaryDir dir;
    CoreHarness h;
};

// Opens the recording with the window's Open button, the file chooser answering `path`.
inline bool clickOpen(CoreHarness &h, const QString &path)
{
    FileDialogs dialogs;
    dialogs.openFile = [path](QWidget *, const QString &, const QString &, const QString &) { return path; };
    h.gui->setFileDialogs(dialogs);
    SignalSpy finished(h.manager.get(), &Manager::fileOpenFinished);
    QTest::mouseClick(widget<QPushButton>(*h.gui, "btnOpen"), Qt::LeftButton);
    // Waits here run events rather than a nested event loop, which a quit request left
    // by an earlier test of the program would end at once.
    if (!testutil::waitFor([&finished] { return !finished.isEmpty(); }))
        return false;
    offlinefixture::settle(h);
    // The opening's progress box took the focus; the user goes on in the window, which
    // is the active one again (its progress box goes after its least time on screen).
    return windowtest::showActive(*h.gui);
}

// Converts the open recording to `target` (an item of the export list) with the
// window's Export button, the item chosen in the list with the keyboard as a user
// may, the save dialog answered with `output`; true when the conversion has finished
// (the reader's, or the controller's for EDF+) and its answers reached the window.
inline bool exportByClick(CoreHarness &h, const QString &target, const QString &output)
{
    FileDialogs dialogs;
    dialogs.saveFile = [output](QWidget *, const QString &, const QString &, const QString &) { return output; };
    h.gui->setFileDialogs(dialogs);
    auto *targets = widget<QComboBox>(*h.gui, "cbExport");
    const int index = targets->findText(target);
    if (index < 0)
        return false;
    if (!windowtest::pressKey(targets, Qt::Key_Home))
        return false;
    for (int i = 0; i < index; ++i)
        QTest::keyClick(targets, Qt::Key_Down);
    if (targets->currentText() != target)
        return false;
    QObject answers;
    bool finished = false;
    QObject::connect(&h.manager->fileReader(), &FileReader::conversionFinished, &answers, [&finished] { finished = true; });
    QObject::connect(h.manager.get(), &Manager::conversionFinished, &answers, [&finished] { finished = true; });
    QTest::mouseClick(widget<QPushButton>(*h.gui, "btnExport"), Qt::LeftButton);
    if (!testutil::waitFor([&finished] { return finished; }))
        return false;
    offlinefixture::settle(h);
    return !h.manager->isEDFJobRunning();
}

// Runs Folder Processing over `folder` with its button, the folder dialog answered with
// it; true when the batch has ended. Its closing box is left shown.
inline bool runFolderProcessing(CoreHarness &h, const QString &folder)
{
    FileDialogs dialogs;
    dialogs.folder = [folder](QWidget *, const QString &, const QString &) { return folder; };
    h.gui->setFileDialogs(dialogs);
    auto *batch = widget<QAbstractButton>(*h.gui, "btnOpen_2");
    windowtest::reveal(batch);
    GUITestProbe probe(*h.gui);
    QTest::mouseClick(batch, Qt::LeftButton);
    if (!probe.batchRunning())
        return false;
    if (!QTest::qWaitFor([&] { return !probe.batchRunning(); }, testutil::WorkTimeoutMs))
        return false;
    offlinefixture::settle(h);
    return true;
}

// With VEYRA_PICTURES_DIR set, the window as it stands is saved there as `name`.png,
// for a person to look at.
inline void picture(CoreHarness &h, const QString &name)
{
    const QString folder = qEnvironmentVariable("VEYRA_PICTURES_DIR");
    if (folder.isEmpty())
        return;
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.gui->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Text that says nothing a session information file says.
const QByteArray notSessionInformation = "Notes typed by hand, saved under the session's name.\r\n"
                                         "Subject 12, second run; electrodes checked twice.\r\n";

// The texts of the message boxes shown. With VEYRA_PICTURES_DIR set and a `picture`
// name, each box as it is shown is saved there as `picture`.png (-2, -3 ... after the
// first), for a person to look at.
inline QStringList shownBoxes(const QString &picture = QString())
{
    QCoreApplication::processEvents();
    const QString folder = qEnvironmentVariable("VEYRA_PICTURES_DIR");
    QStringList texts;
    for (QWidget *box : windowtest::shownWindowsOfClass("Dialog")) {
        if (box->inherits("OutputProgressDialog"))
            continue;
        texts << static_cast<Dialog *>(box)->contentText();
        if (!folder.isEmpty() && !picture.isEmpty()) {
            const QString number = texts.size() > 1 ? QStringLiteral("-%1").arg(texts.size()) : QString();
            EXPECT_TRUE(box->grab().save(folder + QLatin1Char('/') + picture + number + QStringLiteral(".png")));
        }
    }
    return texts;
}

inline std::string joined(const QStringList &texts) { return texts.join(QStringLiteral(" | ")).toStdString(); }

// Opens `path` with the Open button; the sampling rate the controller reported (0 for a
// refused recording, -1 when the opening never finished). The boxes it brought up are
// in `shown` (and in pictures named `picture`, when asked for), and closed.
inline int openByClick(CoreHarness &h, const QString &path, QStringList *shown, const QString &picture = QString())
{
    SignalSpy finished(h.manager.get(), &Manager::fileOpenFinished);
    if (!clickOpen(h, path) || finished.isEmpty())
        return -1;
    *shown = shownBoxes(picture);
    windowtest::closeMessageBoxes(*h.gui);
    return finished.last().at(4).toInt();
}

// The texts of the first `channels` channel buttons.
inline QStringList channelButtonTexts(CoreHarness &h, int channels)
{
    QStringList texts;
    for (int k = 1; k <= channels; ++k)
        texts << h.gui->findChild<QPushButton *>(QStringLiteral("btnChanE%1").arg(k))->text();
    return texts;
}

// "Ch1" to "Ch<channels>", the names of channels no header names.
inline QStringList defaultNames(int channels)
{
    QStringList names;
    for (int k = 1; k <= channels; ++k)
        names << QStringLiteral("Ch%1").arg(k);
    return names;
}

// The marker labels shown over the time plot.
inline QList<QLabel *> markerLabels(CoreHarness &h)
{
    QList<QLabel *> labels;
    for (QLabel *label :
         widget<QWidget>(*h.gui, "tab_13")->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label->isVisible() && label->styleSheet().startsWith(QLatin1String("background: transparent;\nfont: bold")))
            labels << label;
    }
    return labels;
}

// Chooses a page by a click on its tab.
inline void clickTab(CoreHarness &h, const char *tabWidget, int index)
{
    QTabBar *bar = widget<QTabWidget>(*h.gui, tabWidget)->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    QCoreApplication::processEvents();
}

// Plays until the reader has read about `seconds` more of the recording (or reached
// its end), then stops with the Stop button.
inline void playFor(CoreHarness &h, double seconds)
{
    SignalSpy read(&h.manager->fileReader(), &FileReader::latestSampleRead);
    SignalSpy end(&h.manager->fileReader(), &FileReader::eofReached);
    QTest::mouseClick(widget<QPushButton>(*h.gui, "btnStart"), Qt::LeftButton);
    // A reader tick reads 100 ms of the recording.
    EXPECT_TRUE(QTest::qWaitFor([&] { return read.count() >= int(seconds * 10) || !end.isEmpty(); },
                                testutil::WorkTimeoutMs));
    QTest::mouseClick(widget<QPushButton>(*h.gui, "btnStop"), Qt::LeftButton);
    offlinefixture::settle(h);
}

// The frequency at which the Spectrum page's curve peaks.
inline double spectrumPeak(const GUI &window)
{
    QwtPlotCurve *curve = timeplotprobe::curveTitled(window, "Plot Spectrum", 0, "plotSpectrum");
    if (!curve || curve->dataSize() == 0)
        return -1;
    size_t best = 0;
    for (size_t i = 1; i < curve->dataSize(); ++i)
        if (curve->sample(int(i)).y() > curve->sample(int(best)).y())
            best = i;
    return curve->sample(int(best)).x();
}

// The height of a band bar on the Features page (a four-point curve).
inline double barHeight(const GUI &window, const char *band)
{
    QwtPlotCurve *curve = timeplotprobe::curveTitled(window, band, 0, "plotBandPowerFeature");
    return curve && curve->dataSize() == 4 ? curve->sample(1).y() : -1;
}

// The band named (e.g. "Alpha") has the tallest bar on the Features page, each of the
// others less than a tenth of it.
inline void expectTallestBar(const GUI &window, const QString &band)
{
    const auto height = [&window](const QString &name) {
        return barHeight(window, qPrintable(QStringLiteral("Band Power Feature: ") + name));
    };
    const double tallest = height(band);
    EXPECT_GT(tallest, 0.0) << qPrintable(band);
    for (const char *other : {"Delta", "Theta", "Alpha", "Beta", "Gamma"}) {
        if (band == QLatin1String(other))
            continue;
        const double bar = height(QLatin1String(other));
        EXPECT_LT(bar, 0.1 * tallest) << other << " beside " << qPrintable(band);
    }
}

inline void click(CoreHarness &h, const char *button)
{
    QTest::mouseClick(widget<QPushButton>(*h.gui, button), Qt::LeftButton);
    offlinefixture::settle(h);
}

// The display filter's OFF/ON button of the EEG SETUP page, pressed until it reads `state`.
inline void switchDisplayFilter(CoreHarness &h, const char *state)
{
    auto *button = widget<QPushButton>(*h.gui, "btnFilterEnable_2");
    if (button->text() != QLatin1String(state))
        click(h, "btnFilterEnable_2");
    ASSERT_EQ(button->text(), QLatin1String(state));
}

// Pages forward with the PgUp button until the window ends at the recording's end.
inline void pageToTheEnd(CoreHarness &h)
{
    auto *slider = widget<QSlider>(*h.gui, "sliderFile");
    for (int pages = 0; pages < 30 && slider->value() < slider->maximum(); ++pages)
        click(h, "btnPgUp");
    ASSERT_EQ(slider->value(), slider->maximum());
}

// Plays from where the window stands until the reader meets the recording's end and
// playback has stopped.
inline void playToTheEnd(CoreHarness &h)
{
    offlinefixture::speedUpPlayback(h, 5);
    SignalSpy end(&h.manager->fileReader(), &FileReader::eofReached);
    QTest::mouseClick(widget<QPushButton>(*h.gui, "btnStart"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !end.isEmpty(); }, testutil::WorkTimeoutMs));
    offlinefixture::settle(h);
    ASSERT_TRUE(widget<QPushButton>(*h.gui, "btnPgDown")->isEnabled()) << "playback stopped";
}

// The current time reads `text` and both file sliders stand at `seconds`.
inline void expectTimeAndSlidersAt(CoreHarness &h, int seconds, const QString &text)
{
    EXPECT_EQ(widget<QLabel>(*h.gui, "lblElapsedTime")->text(), text);
    EXPECT_EQ(widget<QSlider>(*h.gui, "sliderFile")->value(), seconds);
    EXPECT_EQ(widget<QSlider>(*h.gui, "sliderFile_2")->value(), seconds);
}

// Flat channels with a pulse at every marker, a marker every 1.37 s.
inline timeplotfixture::Recording pulses(int rate, int seconds, int extraSamples = 0)
{
    timeplotfixture::Recording r;
    r.rate = rate;
    r.seconds = seconds;
    r.extraSamples = extraSamples;
    r.pulsesAtTriggers = true;
    r.pulseSamples = 40 * rate / 500; // 80 ms: wider than the longest window's point spacing
    const int samples = seconds * rate + extraSamples;
    for (int k = 300 * rate / 500, n = 0; k < samples - r.pulseSamples; k += 685 * rate / 500, ++n)
        r.triggers[k] = 1 + n % 9;
    return r;
}

struct Trace
{
    QVector<double> starts; // where the pulses start
    double step = 0;        // between drawn points
    double first = 0, last = 0;
};

inline Trace traceOf(const QWidget &window, int channel, const char *plot = "plotEEG",
                     const char *title = "Plot Curve")
{
    Trace t;
    QwtPlotCurve *curve = timeplotprobe::curveTitled(window, title, plot == QLatin1String("plotEEG") ? channel : 0, plot);
    EXPECT_NE(curve, nullptr);
    if (!curve || curve->dataSize() < 2)
        return t;
    t.starts = timeplotprobe::pulseStarts(*curve, &t.step);
    t.first = curve->sample(0).x();
    t.last = curve->sample(int(curve->dataSize()) - 1).x();
    return t;
}

// What a picture of the time plot gets wrong about its markers: a bar inside the drawn
// trace without its pulse under it (within a drawn step), or a pulse without its bar.
// Empty when every bar stands on its pulse. Bars in the trace's last step (their pulse
// may still wait for its first point) and pulses at its first point count for nothing.
inline QStringList misplacedMarkers(const QWidget &window, int channel)
{
    using timeplotprobe::nearest;
    QStringList wrong;
    const QVector<double> bars = timeplotprobe::markerBars(window);
    const Trace t = traceOf(window, channel);
    if (t.step <= 0)
        return bars.isEmpty() ? wrong : QStringList{QStringLiteral("bars but no trace")};
    const double tolerance = t.step * 1.0001;
    for (double bar : bars) {
        if (bar < t.first || bar > t.last - t.step)
            continue;
        if (std::abs(nearest(t.starts, bar) - bar) > tolerance)
            wrong << QStringLiteral("marker at %1 s, pulse drawn at %2 s, step %3")
                         .arg(bar).arg(nearest(t.starts, bar)).arg(t.step);
    }
    for (double start : t.starts) {
        if (start > t.first + t.step && std::abs(nearest(bars, start) - start) > tolerance)
            wrong << QStringLiteral("pulse drawn at %1 s without its marker (nearest bar %2 s)")
                         .arg(start).arg(nearest(bars, start));
    }
    return wrong;
}

// Every pulse the window shows starts under its marker bar (within a drawn step), every
// bar inside the window has its pulse, each pulse is drawn once, and the trace spans
// `span` seconds ending at the window's end. Where the recording ends within the
// filters' delay after the window, the trace may stop up to `endSlack` seconds before
// the window's end.
inline void expectPulsesUnderTheirMarkers(GUI &window, double length, double span, double endSlack = 0.0)
{
    const QVector<double> bars = timeplotprobe::markerBars(window);
    ASSERT_FALSE(bars.isEmpty());
    for (int channel : {0, 7}) {
        SCOPED_TRACE("channel " + std::to_string(channel));
        const Trace t = traceOf(window, channel);
        ASSERT_GT(t.step, 0.0);
        // Within the filters' delay (15 ms at 1000 samples/s) and the drawn steps.
        EXPECT_LE(t.last, length + 0.02 + t.step) << "the newest point ends the window";
        EXPECT_GE(t.last, length - endSlack - 0.02 - t.step) << "the newest point ends the window";
        EXPECT_NEAR(t.last - t.first, span - (length - t.last), 0.02 + 2 * t.step) << "the trace shows the window once";
        int drawn = 0;
        for (double bar : bars)
            drawn += bar <= t.last - t.step ? 1 : 0;
        EXPECT_GT(drawn, 0);
        const QStringList wrong = misplacedMarkers(window, channel);
        EXPECT_TRUE(wrong.isEmpty()) << qPrintable(wrong.join(QStringLiteral("\n")));
    }
}

// Chooses channel `index` from the list `list` with the keyboard, as a user does: the
// list takes the focus and Down moves on through it.
inline void chooseChannel(CoreHarness &h, const char *list, int index)
{
    auto *channels = widget<QComboBox>(*h.gui, list);
    ASSERT_TRUE(windowtest::giveFocus(channels));
    while (channels->currentIndex() < index && channels->currentIndex() + 1 < channels->count())
        ASSERT_TRUE(windowtest::pressKey(channels, Qt::Key_Down));
    ASSERT_EQ(channels->currentIndex(), index);
    offlinefixture::settle(h);
}

// The channel trace of `plot` spans the whole window, ends at its end and shows the
// sine of `microVolts` peak to peak at the scale its label names.
inline void expectWholeTrace(const QWidget &window, const char *plot, const char *microVoltsLabel,
                             double length, double microVolts)
{
    SCOPED_TRACE(plot);
    QwtPlotCurve *curve = timeplotprobe::curveTitled(window, "Plot Spectrum", 0, plot);
    ASSERT_NE(curve, nullptr);
    ASSERT_GT(curve->dataSize(), 10u);
    const double first = curve->sample(0).x();
    const double last = curve->sample(int(curve->dataSize()) - 1).x();
    EXPECT_NEAR(last, length, 0.05) << "the newest sample ends the window";
    EXPECT_NEAR(last - first, length, 0.1) << "the whole window is shown";
    const double perDivision = widget<QLabel>(window, microVoltsLabel)->text().toDouble();
    ASSERT_GT(perDivision, 0.0);
    double low = 1e9, high = -1e9;
    for (size_t i = 0; i < curve->dataSize(); ++i) {
        low = std::min(low, curve->sample(int(i)).y());
        high = std::max(high, curve->sample(int(i)).y());
    }
    EXPECT_NEAR((high - low) * perDivision / 50.0, microVolts, 0.15 * microVolts);
}

} // namespace windowviews
