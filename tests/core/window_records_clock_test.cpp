// Binary recordings on the window's clock with the display filter on, as a user meets
// them through the real window and controller: a ZVDF file (the program's own
// conversion) and an SD-card session, opened with the Open button, the display filter
// switched on with its OFF/ON button and the recording paged with the page buttons and
// keys. Every window is drawn full to its right edge, each pulse at the time it was
// recorded and, where the recording has markers, under its bar: inside the recording,
// and at its end after paging and after playing there.
#include "sdcardsession.h"
#include "windowviews.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <string>

using namespace windowviews;

namespace
{
enum class Format { Zvdf, SdCard };

struct Source
{
    Format format;
    int rate;
};

std::string nameOf(const ::testing::TestParamInfo<Source> &info)
{
    return std::string(info.param.format == Format::Zvdf ? "Zvdf" : "SdCard") + std::to_string(info.param.rate)
           + "PerSecond";
}

// Each pulse of `recording` that lies inside the window ending at `windowEnd` seconds of
// the recording is drawn at the time it was recorded (within a drawn step), each pulse
// drawn is one of the recording's, and the trace spans the whole window, its newest
// point at the window's right edge.
void expectPulsesAtTheirTimes(const QWidget &window, const timeplotfixture::Recording &recording, double windowEnd,
                              double length)
{
    using timeplotprobe::nearest;
    const double windowStart = windowEnd - length;
    for (int channel : {0, 7}) {
        SCOPED_TRACE("channel " + std::to_string(channel));
        const Trace t = traceOf(window, channel);
        ASSERT_GT(t.step, 0.0);
        // Within the pre-filter's delay at 1000 samples/s and the drawn steps.
        EXPECT_NEAR(t.last, length, 0.02 + t.step) << "the newest point ends the window";
        EXPECT_NEAR(t.last - t.first, length, 0.02 + 2 * t.step) << "the trace fills the window";
        const double tolerance = t.step * 1.0001;
        QVector<double> recorded; // every pulse's start, on the window's axis
        for (auto it = recording.triggers.cbegin(); it != recording.triggers.cend(); ++it)
            recorded << double(it.key()) / recording.rate - windowStart;
        int inside = 0;
        for (double x : recorded) {
            if (x <= t.first + t.step || x >= t.last - t.step)
                continue;
            ++inside;
            EXPECT_NEAR(nearest(t.starts, x), x, tolerance)
                << "the pulse recorded at " << x + windowStart << " s is drawn at " << nearest(t.starts, x) + windowStart
                << " s";
        }
        EXPECT_GT(inside, 0);
        for (double start : t.starts) {
            if (start <= t.first + t.step)
                continue;
            EXPECT_NEAR(nearest(recorded, start), start, tolerance)
                << "a pulse drawn at " << start + windowStart << " s, none was recorded there";
        }
    }
}

class FilteredRecords : public ShownWindow, public ::testing::WithParamInterface<Source>
{
protected:
    // Opens the recording of pulses in its format with the Open button: a ZVDF file the
    // program converted from its text recording, or an SD-card session answered "SD file".
    void openInItsFormat(const timeplotfixture::Recording &recording)
    {
        SignalSpy opened(h.manager.get(), &Manager::fileOpenFinished);
        if (GetParam().format == Format::Zvdf) {
            const QString info = recording.write(dir.filePath(QStringLiteral("pulses")));
            ASSERT_FALSE(info.isEmpty());
            ASSERT_TRUE(clickOpen(h, info));
            const QString zvdf = dir.filePath(QStringLiteral("pulses.zvdf"));
            ASSERT_TRUE(exportByClick(h, QStringLiteral(".zvdf"), zvdf));
            ASSERT_TRUE(clickOpen(h, zvdf));
        } else {
            const QString info =
                sdcardsession::write(recording, dir.filePath(QStringLiteral("session")), QStringLiteral("20261214101010.sdeeg"));
            ASSERT_FALSE(info.isEmpty());
            sdcardsession::AnswerSdFile answer;
            ASSERT_TRUE(clickOpen(h, info));
        }
        ASSERT_FALSE(opened.isEmpty());
        EXPECT_EQ(opened.last().at(3).toBool(), GetParam().format == Format::SdCard) << "opened as an SD-card file";
        ASSERT_EQ(opened.last().at(4).toInt(), recording.rate);
    }
};
} // namespace

// The display filter delays what it passes by half a second: a window sought inside the
// recording is read that much past its end, so it is drawn full to its right edge, each
// pulse at its own time and, in a ZVDF file, under its marker bar. At the recording's
// end the filters are run out past its last sample: the window ends there all the same.
TEST_P(FilteredRecords, EachWindowIsFullToItsRightEdgeWithThePulsesAtTheirTimes)
{
    const int rate = GetParam().rate;
    const timeplotfixture::Recording recording = pulses(rate, 20);
    openInItsFormat(recording);
    if (HasFatalFailure())
        return;
    clickTab(h, "tabWidget", 0);
    auto *slider = widget<QSlider>(*h.gui, "sliderFile");
    const double length = widget<QLineEdit>(*h.gui, "txtTimeD")->text().toDouble();
    ASSERT_GT(length, 0.0);
    auto check = [&](const QString &where, int windowEnd) {
        offlinefixture::settle(h);
        SCOPED_TRACE(where.toStdString() + ", the window ending at " + std::to_string(slider->value()) + " s");
        ASSERT_EQ(slider->value(), windowEnd);
        expectPulsesAtTheirTimes(*h.gui, recording, windowEnd, length);
        if (GetParam().format == Format::Zvdf)
            expectPulsesUnderTheirMarkers(*h.gui, length, length);
    };
    const int first = slider->value();
    switchDisplayFilter(h, "ON");
    check(QStringLiteral("switched on"), first);
    picture(h, QStringLiteral("records-filtered-%1-switched-on").arg(nameOf({GetParam(), 0}).c_str()));

    click(h, "btnPgUp");
    check(QStringLiteral("the page button"), first + 5);
    // The page keys, pressed on the page button just clicked (a slider would take them
    // itself). A progress box that came and went may have left no window active: the
    // user's window is brought forward first, as their click on it would.
    auto *pageButton = widget<QPushButton>(*h.gui, "btnPgUp");
    ASSERT_TRUE(windowtest::pressKey(pageButton, Qt::Key_PageUp));
    check(QStringLiteral("the Page Up key"), first + 10);
    ASSERT_TRUE(windowtest::pressKey(pageButton, Qt::Key_PageDown));
    check(QStringLiteral("the Page Down key"), first + 5);
    click(h, "btnRight");
    check(QStringLiteral("a second on"), first + 6);
    picture(h, QStringLiteral("records-filtered-%1-paged").arg(nameOf({GetParam(), 0}).c_str()));

    pageToTheEnd(h);
    check(QStringLiteral("paged to the end"), recording.seconds);
    click(h, "btnPgDown");
    playToTheEnd(h);
    check(QStringLiteral("played to the end"), recording.seconds);
    expectTimeAndSlidersAt(h, recording.seconds, QStringLiteral("00:00:20"));
    picture(h, QStringLiteral("records-filtered-%1-played-to-the-end").arg(nameOf({GetParam(), 0}).c_str()));
}

INSTANTIATE_TEST_SUITE_P(Formats, FilteredRecords,
                         ::testing::Values(Source{Format::Zvdf, 500}, Source{Format::Zvdf, 1000},
                                           Source{Format::SdCard, 500}, Source{Format::SdCard, 1000}),
                         nameOf);
