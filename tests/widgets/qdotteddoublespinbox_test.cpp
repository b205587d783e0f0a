/*
 * Tests that QDottedDoubleSpinBox reads a comma as the decimal point under the US locale, both
 * through valueFromText and through typed keys, and beside a prefix or suffix. It also tests that
 * commas shown as digit-group marks are not read as a decimal point. A further test checks that
 * SubclassOfQStyledItemDelegate paints the same pixels with or without focus and hover. UsLocale
 * sets the default locale for one test and puts the earlier one back when it goes out of scope.
 */
#include "qdotteddoublespinbox.h"
#include "subclassofqstyleditemdelegate.h"
#include "keyfocus.h"

#include <QLineEdit>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
// The program runs with English (United States) as the default locale.
struct UsLocale
{
    // Initialised before the constructor body runs, so it holds the default locale in force before
    // the switch.
    QLocale previous;
    UsLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~UsLocale() { QLocale::setDefault(previous); }
};
} // namespace

TEST(QDottedDoubleSpinBox, ValueFromText)
{
    UsLocale us;
    QDottedDoubleSpinBox box;
    ASSERT_EQ(box.decimals(), 2);
    struct Case
    {
        const char *text;
        double value;
    };
    // With 2 decimals, "2,718" gives 2.71 (cut off, not rounded to 2.72), and "1,23,4" stops at
    // the second comma to give 1.23.
    const Case cases[] = {{"1,5", 1.5}, {"2,718", 2.71}, {"1,23,4", 1.23}, {"12.5", 12.5}, {"7", 7.0}};
    for (const Case &k : cases)
        EXPECT_DOUBLE_EQ(box.valueFromText(k.text), k.value) << k.text;
    EXPECT_EQ(box.textFromValue(1.5), "1.50");
}

TEST(QDottedDoubleSpinBox, TypingACommaGivesTheValue)
{
    UsLocale us;
    struct Case
    {
        const char *typed;
        double value;
    };
    const Case cases[] = {{"1,5", 1.5}, {"2,718", 2.71}, {"3.25", 3.25}};
    for (const Case &k : cases) {
        QDottedDoubleSpinBox box;
        box.setRange(0, 100);
        box.show();
        // The key clicks only reach the box if it has focus; the assert ends the case when focus
        // cannot be given.
        ASSERT_TRUE(keyfocus::giveFocus(&box));
        // Selecting the shown "0.00" first makes the typed text replace it rather than add to it.
        box.selectAll();
        QTest::keyClicks(&box, k.typed);
        QTest::keyClick(&box, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(box.value(), k.value) << k.typed;
        // After Return the box shows its own formatted text, which uses a point, not the comma
        // that was typed.
        EXPECT_FALSE(box.text().contains(QLatin1Char(','))) << k.typed;
    }
}

TEST(SubclassOfQStyledItemDelegate, NoFocusOrHoverPainting)
{
    QStandardItemModel model(1, 1);
    model.setItem(0, 0, new QStandardItem("Fp1"));
    const QModelIndex index = model.index(0, 0);
    SubclassOfQStyledItemDelegate delegate;

    // Paints one cell into a white 80×20 image so that two states can be compared pixel by pixel.
    auto render = [&](QStyle::State state) {
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 80, 20);
        option.state = state | QStyle::State_Enabled | QStyle::State_Active;
        option.showDecorationSelected = true;
        QImage image(80, 20, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate.paint(&painter, option, index);
        painter.end();
        EXPECT_FALSE(option.state & QStyle::State_HasFocus);
        EXPECT_FALSE(option.showDecorationSelected);
        return image;
    };
    const QImage plain = render(QStyle::State_Selected);
    const QImage busy = render(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
    // Equal images mean focus and mouse-over add nothing to a selected cell.
    EXPECT_EQ(plain, busy);
}

TEST(QDottedDoubleSpinBox, CommaBesidePrefixAndSuffix)
{
    UsLocale us;
    struct Case
    {
        const char *prefix, *suffix, *typed;
        double value;
    };
    // Covers a suffix with and without a leading space, a prefix and suffix together, and no
    // affixes at all.
    const Case cases[] = {{"", "Hz", "1,5", 1.5}, {"", " mV", "2,718", 2.71}, {"f=", "Hz", "12,25", 12.25},
                          {"", "", "0,5", 0.5}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.typed);
        QDottedDoubleSpinBox box;
        box.setRange(0, 100);
        box.setPrefix(k.prefix);
        box.setSuffix(k.suffix);
        // The full text including prefix and suffix is parsed, as the box would see it after
        // typing.
        EXPECT_DOUBLE_EQ(box.valueFromText(QString(k.prefix) + k.typed + k.suffix), k.value);
        box.show();
        ASSERT_TRUE(keyfocus::giveFocus(&box));
        box.selectAll();
        QTest::keyClicks(&box, k.typed);
        QTest::keyClick(&box, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(box.value(), k.value);
    }
}

TEST(QDottedDoubleSpinBox, GroupSeparatorsAreNotTakenForTheDecimalPoint)
{
    UsLocale us;
    QDottedDoubleSpinBox box;
    box.setRange(0, 100000);
    box.setGroupSeparatorShown(true);
    box.setValue(1234.5);
    // With group separators on, 1234.5 shows as "1,234.50", a comma and a point in one text.
    ASSERT_EQ(box.text(), "1,234.50");
    // Reading its own text back (as on every focus change) keeps the value.
    box.interpretText();
    EXPECT_DOUBLE_EQ(box.value(), 1234.5);
    struct Case
    {
        int decimals;
        const char *text;
        double value;
    };
    // Where the number has a point of its own, or the box shows no decimals,
    // a comma can only be a digit-group mark.
    const Case cases[] = {{2, "1,234.75", 1234.75}, {2, "12,345.5", 12345.5}, {0, "1,234", 1234}, {2, "1,5", 1.5}};
    for (const Case &k : cases) {
        box.setDecimals(k.decimals);
        EXPECT_DOUBLE_EQ(box.valueFromText(k.text), k.value) << k.text;
    }
}
