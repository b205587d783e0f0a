// The time plot after the shown window changes: a recording with a pulse at every
// marker, opened through the reader on its own thread, its window length typed and
// paged through with the real buttons; every pulse must be drawn under its marker.
#include "windowtesthelpers.h"
#include "timeplotprobe.h"
#include "window_timeplot_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_item.h>

#include <algorithm>

using namespace timeplotprobe;
using windowtest::widget;

TEST(WindowTimePlotSeek, PulsesAreDrawnUnderTheirMarkersAfterEveryWindowChange)
{
    QTemporaryDir dir;
    auto window = windowtest::makeWindow();
    window->resize(1032, 788);
    window->setAdditionalChannel(false);
    timeplotfixture::Chain chain(window.get());
    ASSERT_TRUE(chain.allWired()) << chain.failed().join("\n").toStdString();
    chain.displayFilter().disable(); // as a user starts: the display filter off
    timeplotfixture::Recording recording;
    recording.seconds = 40;
    recording.pulsesAtTriggers = true;
    recording.pulseSamples = 40; // wider than the longest window's point spacing
    // A pulse every 1.37 s (so it falls on every fraction of a drawn step), the
    // last one close to the recording's end.
    for (int k = 300; k < recording.seconds * 500 - 40; k += 685)
        recording.triggers[k] = 1 + (k / 685) % 9;
    recording.triggers[recording.seconds * 500 - 60] = 5;
    const QString path = recording.write(dir.filePath(QStringLiteral("pulses")));
    ASSERT_FALSE(path.isEmpty());
    ASSERT_TRUE(windowtest::showActive(*window));
    ASSERT_TRUE(chain.open(path));

    auto *slider = widget<QSlider>(*window, "sliderFile");
    auto *box = widget<QLineEdit>(*window, "txtTimeD");
    auto check = [&](const QString &where) {
        chain.settle();
        SCOPED_TRACE(where.toStdString() + " at " + std::to_string(slider->value()) + " s");
        const double length = box->text().toDouble();
        const QVector<double> bars = markerBars(*window);
        ASSERT_FALSE(bars.isEmpty());
        for (int channel : {0, 7}) {
            QwtPlotCurve *trace = curveTitled(*window, "Plot Curve", channel);
            ASSERT_NE(trace, nullptr);
            double step = 0;
            const QVector<double> starts = pulseStarts(*trace, &step);
            ASSERT_GT(step, 0.0);
            int drawn = 0;
            for (double bar : bars) {
                // A marker in the last drawn step may still wait for its first point.
                if (bar > length - step)
                    continue;
                ++drawn;
                EXPECT_LE(std::abs(nearest(starts, bar) - bar), step * 1.0001)
                    << "marker at " << bar << " s, pulse drawn at " << nearest(starts, bar) << " s, step " << step;
            }
            EXPECT_GT(drawn, 0);
            for (double start : starts) {
                if (start > step)
                    EXPECT_LE(std::abs(nearest(bars, start) - start), step * 1.0001)
                        << "pulse drawn at " << start << " s without its marker";
            }
        }
        // The first channel's own view on the Spectrum tab shows the same window.
        QwtPlotCurve *single = curveTitled(*window, "Plot Spectrum", 0, "plotSpectrumCh");
        ASSERT_NE(single, nullptr);
        double step = 0;
        const QVector<double> starts = pulseStarts(*single, &step);
        const QVector<double> expected = pulseStarts(*curveTitled(*window, "Plot Curve", 0), &step);
        EXPECT_EQ(starts, expected);
    };

    check(QStringLiteral("opened"));
    for (const char *length : {"7", "3", "13", "30", "5"}) {
        windowtest::typeEntry(box, QString::fromLatin1(length));
        ASSERT_EQ(window->getDisplayDuration(), QString::fromLatin1(length).toInt());
        check(QStringLiteral("typed %1 s").arg(length));
        QTest::mouseClick(widget<QPushButton>(*window, "btnPgUp"), Qt::LeftButton);
        check(QStringLiteral("paged up in %1 s").arg(length));
        while (slider->value() < slider->maximum())
            QTest::mouseClick(widget<QPushButton>(*window, "btnPgUp"), Qt::LeftButton);
        check(QStringLiteral("at the end in %1 s").arg(length));
        QTest::mouseClick(widget<QPushButton>(*window, "btnPgDown"), Qt::LeftButton);
        check(QStringLiteral("paged down in %1 s").arg(length));
        QTest::mouseClick(widget<QPushButton>(*window, "btnRight"), Qt::LeftButton);
        check(QStringLiteral("a second on in %1 s").arg(length));
    }
}
