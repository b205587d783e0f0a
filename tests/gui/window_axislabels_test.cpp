// Channel names on the time plot's left axis, as a recording brings them: drawn as
// written, markup included.
#include "window_timeplot_fixture.h"
#include "windowtesthelpers.h"

#include "labelink.h"

#include <QPushButton>
#include <QTemporaryDir>

#include <qwt_plot.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

using windowtest::makeWindow;
using windowtest::widget;

TEST(WindowAxisLabels, ChannelNamesWithMarkupAreDrawnAsPlainText)
{
    QTemporaryDir dir;
    auto window = makeWindow();
    timeplotfixture::Chain chain(window.get());
    timeplotfixture::Recording r;
    r.seconds = 1;
    r.names = QStringList{"<b>Fp1</b>", "<img src=\"x.png\">", "C3", "C4", "P3", "P4", "O1", "O2"};
    ASSERT_TRUE(chain.open(r.write(dir.filePath("tags"))));
    auto *plot = widget<QwtPlot>(*window, "plotEEG");
    plot->replot();
    const QwtScaleDraw *draw = plot->axisScaleDraw(QwtPlot::yLeft);
    const QFont font = plot->axisWidget(QwtPlot::yLeft)->font();

    // Eight rows, the first channel highest: 400 is "<b>Fp1</b>", 350 "<img ...>".
    for (double height : {400.0, 350.0, 300.0}) {
        SCOPED_TRACE(height);
        const QwtText label = draw->label(height);
        const QString written = r.names.at(int(8 - height / 50));
        EXPECT_EQ(label.text(), written);
        // The ink of the drawn label spans about as wide as the written text.
        const int advance = QFontMetrics(font).horizontalAdvance(written);
        EXPECT_GE(labelink::inkWidth(label, font), advance * 7 / 10);
    }
    // The axis made room for the whole written name.
    EXPECT_GE(plot->axisWidget(QwtPlot::yLeft)->width(),
              QFontMetrics(font).horizontalAdvance(r.names.at(1)));

}
