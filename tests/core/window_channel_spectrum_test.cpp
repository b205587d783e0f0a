// A quieter channel chosen while the recording is stopped, as a user meets it through
// the real window and controller, on the Spectrum page and on the Spectrogram page:
// nothing of the last channel's spectrum curve or spectrogram picture is left, neither
// the moment the channel is chosen nor once the window has been read again for it.
#include "windowviews.h"

#include <QComboBox>
#include <QLineEdit>

#include <qwt_plot_spectrogram.h>
#include <qwt_raster_data.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace windowviews;

namespace
{
// The largest value the Spectrum page's curve draws within 1 Hz of `hz` (0 when it
// draws nothing there).
double spectrumNear(const GUI &window, double hz)
{
    QwtPlotCurve *curve = timeplotprobe::curveTitled(window, "Plot Spectrum", 0, "plotSpectrum");
    double most = 0;
    for (size_t i = 0; curve && i < curve->dataSize(); ++i) {
        const QPointF p = curve->sample(int(i));
        if (std::abs(p.x() - hz) <= 1.0)
            most = std::max(most, p.y());
    }
    return most;
}

// The largest value of the spectrogram picture within 1 Hz of `hz`, over all its time
// (0 when it holds no picture).
double spectrogramNear(const GUI &window, double hz)
{
    auto *plot = widget<QwtPlot>(window, "plotSpectrogram");
    double most = 0;
    for (QwtPlotItem *item : plot->itemList(QwtPlotItem::Rtti_PlotSpectrogram)) {
        const QwtRasterData *data = static_cast<QwtPlotSpectrogram *>(item)->data();
        if (!data)
            continue;
        const QwtInterval time = data->interval(Qt::XAxis);
        for (double x = time.minValue(); x <= time.maxValue(); x += 0.25)
            for (double y = hz - 1.0; y <= hz + 1.0; y += 0.25) {
                const double v = data->value(x, y);
                if (v == v) // not NaN
                    most = std::max(most, v);
            }
    }
    return most;
}

struct Page
{
    const char *name;
    int tab;            // of the analysis pages
    const char *list;   // its channel list
    const char *window; // its temporal window's box and the seconds typed there, if any
    const char *seconds;
};

using QuieterChannel = ShownWindow;
} // namespace

// Channel c of the recording is a sine of 7 + 2c Hz and (c + 1) x 10 µV. Stopped, the
// loud channel 6 (17 Hz) is chosen, then the quietest, channel 1 (7 Hz), with one key:
// at once nothing of 17 Hz stays on the spectrum curve or the spectrogram picture (a
// curve left behind would stand above the new channel's), and once the window has been
// read again the new channel's spectrum and picture are there, with nothing of the last.
TEST_F(QuieterChannel, NothingOfTheLastChannelsSpectrumOrPictureIsLeft)
{
    const timeplotfixture::Recording r = timeplotfixture::tones(30, 7.0, 10.0, 2.0);
    ASSERT_TRUE(clickOpen(h, r.write(dir.filePath(QStringLiteral("tones")))));
    clickTab(h, "tabWidget", 1);
    click(h, "btnPgUp"); // stopped, a window inside the recording

    // The spectrogram over 10 s, longer than the 5 s the time plot reads, so the picture
    // holds more than one reading of the window.
    const Page pages[] = {{"Spectrum", 0, "comboChanSpectrum", nullptr, nullptr},
                          {"Spectrogram", 1, "comboChanSP", "txtTimeSP", "10"}};
    for (const Page &page : pages) {
        SCOPED_TRACE(page.name);
        clickTab(h, "tabMonitoring", page.tab);
        if (page.window) {
            windowtest::typeEntry(widget<QLineEdit>(*h.gui, page.window), QLatin1String(page.seconds));
            ASSERT_EQ(widget<QLineEdit>(*h.gui, page.window)->text(), QLatin1String(page.seconds));
        }
        chooseChannel(h, page.list, 5);
        ASSERT_NEAR(spectrumPeak(*h.gui), 17.0, 1.0) << "the loud channel's spectrum";
        const double loudCurve = spectrumNear(*h.gui, 17.0);
        const double loudPicture = spectrogramNear(*h.gui, 17.0);
        ASSERT_GT(loudCurve, 0.0);
        ASSERT_GT(loudPicture, 0.0);

        // The quietest channel, the first of the list, with the Home key.
        auto *channels = widget<QComboBox>(*h.gui, page.list);
        ASSERT_TRUE(windowtest::pressKey(channels, Qt::Key_Home));
        ASSERT_EQ(channels->currentIndex(), 0);
        // Before anything else has happened: the reader has not answered yet.
        EXPECT_LT(spectrumNear(*h.gui, 17.0), 0.01 * loudCurve) << "the last channel's curve at once";
        EXPECT_LT(spectrogramNear(*h.gui, 17.0), 0.01 * loudPicture) << "the last channel's picture at once";

        offlinefixture::settle(h);
        picture(h, QStringLiteral("quieter-channel-%1").arg(QLatin1String(page.name)));
        EXPECT_NEAR(spectrumPeak(*h.gui), 7.0, 1.0) << "the new channel's spectrum";
        const double quietCurve = spectrumNear(*h.gui, 7.0);
        const double quietPicture = spectrogramNear(*h.gui, 7.0);
        EXPECT_GT(quietCurve, 0.0);
        EXPECT_GT(quietPicture, 0.0);
        EXPECT_LT(spectrumNear(*h.gui, 17.0), 0.05 * quietCurve) << "the last channel's curve, read again";
        EXPECT_LT(spectrogramNear(*h.gui, 17.0), 0.05 * quietPicture) << "the last channel's picture, read again";
    }
}
