// Axis-label classes: one table of cases per class, and replacing an installed
// scale draw many times.
#include "scaledrawbar.h"
#include "scaledrawchan.h"
#include "scaledrawclean.h"
#include "scaledrawfeatures.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <qwt_plot.h>
#include <qwt_scale_widget.h>

#include <cmath>
#include <limits>

namespace
{
// Pairs the value asked of a scale draw with the Latin-1 text its label must have.
struct LabelCase
{
    double value;
    const char *text;
};

// Only the label's text is compared; its format and font are ignored.
QString labelOf(const QwtScaleDraw &draw, double value)
{
    return draw.label(value).text();
}
} // namespace

// Every value, including NaN and infinity, must give one space rather than an empty string.
TEST(ScaleDrawClean, EveryValueIsOneBlank)
{
    const ScaleDrawClean draw;
    for (double v : {0.0, -1.0, 50.0, 1e9, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()})
        EXPECT_EQ(labelOf(draw, v), QStringLiteral(" ")) << v;
}

TEST(ScaleDrawBar, PadsToFourCharacters)
{
    // Labels shorter than four characters are padded on the left. Longer ones come out unpadded,
    // and large numbers appear with six significant digits in exponent form.
    const LabelCase cases[] = {
        {5, "   5"},      {50, "  50"},  {100, " 100"},        {0, "   0"},          {-5, "  -5"},
        {12.5, "12.5"},   {1000, "1000"}, {0.001, "0.001"},    {123456789, "1.23457e+08"}, {1234567, "1.23457e+06"},
    };
    const ScaleDrawBar draw;
    for (const LabelCase &c : cases)
        EXPECT_EQ(labelOf(draw, c.value), QString::fromLatin1(c.text)) << c.value;
}

TEST(ScaleDrawBar, PaddedTextRendersAsPlainText)
{
    // Padded labels carry the MathML format; without a MathML engine they lay out
    // like the same plain text.
    const ScaleDrawBar draw;
    const QFont font;
    EXPECT_DOUBLE_EQ(draw.label(5).textSize(font).width(),
                     QwtText(QStringLiteral("   5"), QwtText::PlainText).textSize(font).width());
}

// Row k (from 0) covers values from 50 * (k + 1) up to just below 50 * (k + 2). For example, 449
// falls in row 7, while 450 lies past the eight rows and reads one space, as values below 50 do.
TEST(ScaleDrawChan, RowsFiftyUnitsApart)
{
    ScaleDrawChan draw;
    QStringList names;
    for (int j = 0; j < 8; ++j)
        names << QStringLiteral("N%1").arg(j);
    draw.setChannelNames(names);
    draw.setChannelCount(8);
    const LabelCase cases[] = {
        {0, " "},   {49.9, " "}, {50, "N0"},  {75, "N0"},  {99.99, "N0"}, {100, "N1"}, {400, "N7"},
        {449, "N7"}, {450, " "}, {-25, " "}, {-50, " "},  {1e12, " "},
    };
    for (const LabelCase &c : cases)
        EXPECT_EQ(labelOf(draw, c.value), QString::fromLatin1(c.text)) << c.value;
    // NaN matches no row and reads one space.
    EXPECT_EQ(labelOf(draw, std::numeric_limits<double>::quiet_NaN()), QStringLiteral(" "));
}

TEST(ScaleDrawChan, RowsBeyondTheFilledNamesAreEmpty)
{
    ScaleDrawChan draw;
    draw.setChannelNames({QStringLiteral("Fp1"), QStringLiteral("Fp2")});
    draw.setChannelCount(4);
    EXPECT_EQ(labelOf(draw, 50), QStringLiteral("Fp1"));
    EXPECT_EQ(labelOf(draw, 100), QStringLiteral("Fp2"));
    // Rows within the channel count but past the names read an empty string, not the single space
    // that 250 gets past the count.
    EXPECT_EQ(labelOf(draw, 150), QString());
    EXPECT_EQ(labelOf(draw, 200), QString());
    EXPECT_EQ(labelOf(draw, 250), QStringLiteral(" "));
    // A count above the 32 entries reads no entry that does not exist.
    draw.setChannelCount(40);
    // 50 * 35 maps to row 34, which is past the 32 entries, so the label must be empty.
    EXPECT_EQ(labelOf(draw, 50 * 35), QString());
}

// Without the custom flag, exactly the values 2, 4, 6, 8 and 10 carry band names. 12 carries the
// custom name, which is empty until it is set, and 2.0000001 shows that matching is exact.
TEST(ScaleDrawFeatures, BandNamesAtTheBars)
{
    ScaleDrawFeatures bands;
    bands.setIsCustom(false);
    const LabelCase cases[] = {
        {2, "Delta"}, {4, "Theta"}, {6, "Alpha"}, {8, "Beta"}, {10, "Gamma"},
        {12, ""},     {3, " "},     {0, " "},     {11, " "},   {2.0000001, " "},
    };
    for (const LabelCase &c : cases)
        EXPECT_EQ(labelOf(bands, c.value), QString::fromLatin1(c.text)) << c.value;
    bands.setCustomBandName(QStringLiteral("SMR"));
    EXPECT_EQ(labelOf(bands, 12), QStringLiteral("SMR"));

    ScaleDrawFeatures custom;
    // In custom mode only the value 2 is labelled, and it shows the custom name.
    custom.setIsCustom(true);
    custom.setCustomBandName(QStringLiteral("SMR"));
    EXPECT_EQ(labelOf(custom, 2), QStringLiteral("SMR"));
    EXPECT_EQ(labelOf(custom, 4), QStringLiteral(" "));
    EXPECT_EQ(labelOf(custom, 12), QStringLiteral(" "));
}

TEST(ScaleDrawChan, ReplacingTheInstalledScaleDrawReleasesThePreviousOne)
{
    // Each installation hands ownership to the axis, which deletes the one it
    // replaces; under AddressSanitizer a leak here fails the run.
    static int alive = 0;
    // A local class cannot use the test's automatic variables, so the counter it changes is
    // static.
    struct Counted : ScaleDrawChan
    {
        Counted() { ++alive; }
        ~Counted() override { --alive; }
    };
    {
        QwtPlot plot;
        plot.resize(300, 200);
        for (int i = 0; i < 1000; ++i) {
            auto *draw = new Counted;
            draw->setChannelNames({QStringLiteral("Ch%1").arg(i)});
            draw->setChannelCount(1);
            plot.setAxisScaleDraw(QwtPlot::yLeft, draw);
            // Exactly one scale draw is alive after each installation, so the one replaced is
            // deleted at once rather than when the plot goes away.
            ASSERT_EQ(alive, 1);
        }
        plot.replot();
        // The label comes from the last installation: the value 50 is the first row, named Ch999.
        EXPECT_EQ(plot.axisScaleDraw(QwtPlot::yLeft)->label(50).text(), QStringLiteral("Ch999"));
    }
    // Destroying the plot also deletes the last scale draw it owns.
    EXPECT_EQ(alive, 0);
}
