// Re-layout arithmetic of the main window.
#include "guilayout.h"

#include <gtest/gtest.h>

#include <QSet>

using GuiLayout::Anchor;

// The rectangle is moved or resized by dx = 8 and dy = 20. For example, MoveRightTaller turns
// (10,20,100,50) into (18,20,100,70): x gains 8 and the height gains 20.
TEST(GuiLayout, AnchorRules)
{
    const QRect r(10, 20, 100, 50);
    const struct {
        Anchor anchor;
        QRect expected;
    } cases[] = {
        {Anchor::MoveRight, QRect(18, 20, 100, 50)},       {Anchor::MoveRightTaller, QRect(18, 20, 100, 70)},
        {Anchor::MoveRightDown, QRect(18, 40, 100, 50)},   {Anchor::Wider, QRect(10, 20, 108, 50)},
        {Anchor::WiderTaller, QRect(10, 20, 108, 70)},     {Anchor::WiderMoveDown, QRect(10, 40, 108, 50)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GuiLayout::applyAnchor(r, c.anchor, 8, 20), c.expected) << int(c.anchor);
    // Shrinking moves and narrows the other way.
    EXPECT_EQ(GuiLayout::applyAnchor(r, Anchor::WiderMoveDown, -8, -5), QRect(10, 15, 92, 50));
}

// A set of names as large as the rule list proves that no object name appears twice. The fixed 86
// must change whenever a rule is added or removed.
TEST(GuiLayout, EveryAnchoredWidgetOnce)
{
    QSet<QString> names;
    for (const auto &rule : GuiLayout::anchorRules())
        names.insert(QString::fromLatin1(rule.objectName));
    EXPECT_EQ(names.size(), GuiLayout::anchorRules().size());
    EXPECT_EQ(names.size(), 86);
}

// The cases split the extra width: with 90, the temporal plot gains all 90, the feature plot 60,
// and the custom plot moves right 60 and gains the remaining 30. Each plot's height gains half of
// the 60, and the feature plots move down by that same 30.
TEST(GuiLayout, FeaturePlotsShareTheExtraSpace)
{
    const QRect r(100, 200, 300, 150);
    EXPECT_EQ(GuiLayout::bandTemporalRect(r, 90, 60), QRect(100, 200, 390, 180));
    EXPECT_EQ(GuiLayout::bandFeatureRect(r, 90, 60), QRect(100, 230, 360, 180));
    EXPECT_EQ(GuiLayout::bandFeatureCustomRect(r, 90, 60), QRect(160, 230, 330, 180));
    // h = DH / 2 truncates toward zero: -5 gives -2.
    EXPECT_EQ(GuiLayout::bandTemporalRect(r, 0, -5), QRect(100, 200, 300, 148));
    // -10 splits into -6 for the move and -3 for the width. Both parts truncate toward zero, so
    // the width loses only 3.
    EXPECT_EQ(GuiLayout::bandFeatureCustomRect(r, -10, -5), QRect(94, 198, 297, 148));
}

// Fitting trims the side that is too long for the ratio: the width 595 drops to 594 for the scalp
// view, and the height 549 drops to 548 for the head picture.
TEST(GuiLayout, AspectFitInSinglePrecision)
{
    EXPECT_EQ(GuiLayout::scalpViewSize(1032, 788), QSize(603, 440));
    EXPECT_EQ(GuiLayout::headPictureSize(1032, 788), QSize(488, 548));
    EXPECT_EQ(GuiLayout::fitToRatio(595, 435, GuiLayout::scalpViewRatio()), QSize(594, 435));
    EXPECT_EQ(GuiLayout::fitToRatio(488, 549, GuiLayout::headPictureRatio()), QSize(488, 548));
    // Boxes that vanish keep 1 x 1 at least.
    EXPECT_EQ(GuiLayout::scalpViewSize(100, 100), QSize(1, 1));
    EXPECT_EQ(GuiLayout::fitToRatio(5, 0, 1.0f), QSize(1, 1));
    EXPECT_EQ(GuiLayout::fitToRatio(0, 5, 1.0f), QSize(1, 1));
}

// 480 x 540 is the size at which positions are unchanged. At 960 x 1080 the scale is 2, so both
// the position and the 22-pixel size double.
TEST(GuiLayout, HeadPictureLabels)
{
    // At the design size nothing moves; the labels keep 22 pixels.
    EXPECT_EQ(GuiLayout::electrodeLabelRect(QPoint(100, 200), 480, 540), QRect(100, 200, 22, 22));
    EXPECT_EQ(GuiLayout::headLabelPosition(QPoint(100, 200), 480, 540), QPoint(100, 200));
    // 488 x 548: rounded positions, size from the smaller scale.
    EXPECT_EQ(GuiLayout::electrodeLabelRect(QPoint(239, 269), 488, 548), QRect(243, 273, 22, 22));
    EXPECT_EQ(GuiLayout::headLabelPosition(QPoint(239, 269), 488, 548), QPoint(242, 272));
    EXPECT_EQ(GuiLayout::electrodeLabelRect(QPoint(240, 270), 960, 1080), QRect(480, 540, 44, 44));
}

TEST(GuiLayout, BorderRadius)
{
    // An existing radius is replaced in place, and a block ending in "}" gets the declaration
    // inserted before the brace. Plain text gets it appended at the end, and an empty sheet gets
    // the declaration alone.
    EXPECT_EQ(GuiLayout::withBorderRadius(QStringLiteral("background: red; border-radius: 11px; color: white;"), 12),
              QStringLiteral("background: red; border-radius: 12px; color: white;"));
    EXPECT_EQ(GuiLayout::withBorderRadius(QStringLiteral("QLabel{background: red;}"), 12),
              QStringLiteral("QLabel{background: red;border-radius: 12px;}"));
    EXPECT_EQ(GuiLayout::withBorderRadius(QStringLiteral("background: red;"), 7),
              QStringLiteral("background: red;border-radius: 7px;"));
    EXPECT_EQ(GuiLayout::withBorderRadius(QString(), 7), QStringLiteral("border-radius: 7px;"));
    // The compact form is rewritten with a space and no semicolon is added.
    EXPECT_EQ(GuiLayout::withBorderRadius(QStringLiteral("border-radius:3px"), 7), QStringLiteral("border-radius: 7px"));
}

TEST(GuiLayout, MarkerLabels)
{
    // 550 pixels over the 5 seconds typed in gives 110 per second.
    EXPECT_EQ(GuiLayout::markerPixelsPerSecond(550, QStringLiteral("5"), 10), 110);
    // A refused entry in the time-scale box falls back to the scale in use.
    EXPECT_EQ(GuiLayout::markerPixelsPerSecond(550, QStringLiteral("0"), 10), 55);
    EXPECT_EQ(GuiLayout::markerPixelsPerSecond(550, QStringLiteral("abc"), 10), 55);
    EXPECT_EQ(GuiLayout::markerPixelsPerSecond(550, QStringLiteral("-3"), 10), 55);
    // A scale in use of 0 with no usable entry gives 0 here.
    EXPECT_EQ(GuiLayout::markerPixelsPerSecond(550, QString(), 0), 0);
    // trunc(trunc(110 * 2.5) + 11 + (571 - 540) + 10 - 5) = 322
    EXPECT_EQ(GuiLayout::markerLabelLeft(110, 2.5, 11, 571, 540), 322);
    // The cases expect 500 and 381 to give their difference 119, while two equal values give 381
    // instead of 0.
    EXPECT_EQ(GuiLayout::markerLabelTop(500, 381), 119);
    EXPECT_EQ(GuiLayout::markerLabelTop(381, 381), 381);
}
