#pragma once
// The window's views as a user reaches and reads them: a recording opened with the Open
// button, a page chosen by a click on its tab, playback started and stopped with the
// buttons, and the Spectrum and Features pages read from the curves they draw.

#include "offline_fixture.h"

#include "../gui/windowtesthelpers.h"
#include "timeplotprobe.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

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
    QSignalSpy finished(h.manager.get(), &Manager::fileOpenFinished);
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
    windowtest::reveal(targets);
    targets->setFocus(Qt::TabFocusReason);
    QTest::keyClick(targets, Qt::Key_Home);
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
    QSignalSpy read(&h.manager->fileReader(), &FileReader::latestSampleRead);
    QSignalSpy end(&h.manager->fileReader(), &FileReader::eofReached);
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
} // namespace windowviews
