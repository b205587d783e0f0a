// Axis labels of the report plots: names drawn as written, and cut to a bounded width.
#include "labelink.h"
#include "offlinereportplots.h"
#include "offlinereportscaledrawchan.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

// A name holding tags must come back as its literal text, and its ink must be at least 70% of the
// plain advance of that whole string; if the tags were rendered, the img tag would draw almost no
// text and the bold one would draw only Fp1, both far narrower.
TEST(OfflineReportAxis, NamesWithMarkupAreDrawnAsWritten)
{
    const QStringList names{"<img src=\"x.png\">", "<b>Fp1</b>", "Cz"};
    const OfflineReportScaleDrawChan draw(names, 25.0);
    QFont font;
    font.setPixelSize(20);
    for (double value : {0.0, 25.0, 50.0}) {
        SCOPED_TRACE(value);
        const QwtText label = draw.label(value);
        // Labels count up from the bottom in steps of 25: value 0 gives index 2 (Cz), 25 gives 1
        // and 50 gives 0, the image tag.
        const QString written = names.at(names.size() - 1 - int(value / 25.0));
        EXPECT_EQ(label.text(), written);
        // The 7/10 is integer arithmetic, a margin between drawn ink and font advance.
        EXPECT_GE(labelink::inkWidth(label, font), QFontMetrics(font).horizontalAdvance(written) * 7 / 10);
    }
}

TEST(OfflineReportAxis, LabelsAreCutWithAnEllipsisAtTheirBound)
{
    QFont font;
    font.setPixelSize(20);
    const QFontMetrics metrics(font);
    const QString longName = QString(199, QLatin1Char('x'));
    const int bound = offlinereportplots::axisLabelWidth(800, 800);
    // The bound follows the plot size; both sizes are pinned here, 800 by 800 giving 200 and 3200
    // by 1200 giving 300.
    EXPECT_EQ(bound, 200);
    EXPECT_EQ(offlinereportplots::axisLabelWidth(3200, 1200), 300);
    // At 20 px, 199 characters are far wider than 200, so only the long name is cut; the short one
    // and the empty one pass unchanged.
    const QStringList shown = offlinereportplots::boundedLabels({"Fp1", longName, ""}, font, bound);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.at(0), QStringLiteral("Fp1"));
    // U+2026 is the single-character horizontal ellipsis, appended after the kept prefix.
    EXPECT_TRUE(shown.at(1).endsWith(QChar(0x2026)));
    EXPECT_TRUE(shown.at(1).startsWith(QStringLiteral("xxxx")));
    EXPECT_LE(metrics.horizontalAdvance(shown.at(1)), bound);
    EXPECT_EQ(shown.at(2), QString());
}
