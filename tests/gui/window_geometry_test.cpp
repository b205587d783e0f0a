// Re-layout on the first show and on resizes, title-strip moves and maximising.
#include "windowtesthelpers.h"

#include "guilayout.h"
#include "ui_gui.h"

#include <QApplication>
#include <QGraphicsView>
#include <QMainWindow>
#include "signalspy.h"

#include <cmath>

#include "zvtitle.h"

using windowtest::makeWindow;
using windowtest::widget;

namespace
{
// Geometry of every named widget of the bare form, before any re-layout.
QHash<QString, QRect> formGeometry()
{
    // A bare main window gets the generated form but is never shown, so the rects are the
    // designer's, untouched by the window's own re-layout; the local window dies on return and
    // only the copied rects are kept.
    QMainWindow bare;
    Ui_GUI form;
    form.setupUi(&bare);
    QHash<QString, QRect> rects;
    // findChildren searches the whole tree, not just direct children; unnamed widgets are skipped
    // because they cannot be looked up again by name, and for a repeated name QHash::insert keeps
    // the last rect found.
    for (QWidget *w : bare.findChildren<QWidget *>()) {
        if (!w->objectName().isEmpty())
            rects.insert(w->objectName(), w->geometry());
    }
    return rects;
}

// A null QRect comes back when no child has that name, so a missing widget shows up as a failed
// comparison rather than a crash.
QRect rectOf(const GUI &window, const char *name)
{
    const QWidget *w = window.findChild<QWidget *>(QString::fromLatin1(name));
    return w ? w->geometry() : QRect();
}

// The second pass delivers events that were posted while the first pass ran, such as those a
// re-layout posts while handling a show or resize.
void settle()
{
    QApplication::processEvents();
    QApplication::processEvents();
}
} // namespace

TEST(WindowGeometry, FirstShowAtTheFormSizeMovesAnchoredWidgets)
{
    // The reference rects come from a separate form instance made before the window under test
    // exists.
    const QHash<QString, QRect> form = formGeometry();
    auto window = makeWindow();
    settle();
    // The 8 and 20 passed to the layout functions below are the width and height the window has
    // beyond the form; cancel, plotAdditionalChannel and tabWidget confirm those deltas one by
    // one.
    ASSERT_EQ(window->size(), QSize(1032, 788));
    int checked = 0;
    // Each anchor rule whose widget is in the form must match the pure layout function applied to
    // the form rect; wdgVisFilters is excluded from this comparison.
    for (const GuiLayout::AnchorRule &rule : GuiLayout::anchorRules()) {
        const QString name = QString::fromLatin1(rule.objectName);
        if (!form.contains(name) || name == QLatin1String("wdgVisFilters"))
            continue;
        ++checked;
        EXPECT_EQ(rectOf(*window, rule.objectName), GuiLayout::applyAnchor(form.value(name), rule.anchor, 8, 20))
            << rule.objectName;
    }
    // This keeps the loop from passing with nothing compared: if the rule names and the form's
    // names drifted apart, fewer than 80 widgets would be checked.
    EXPECT_GE(checked, 80);
    // Spot checks of the two deltas: cancel moves right by the whole extra width and
    // plotAdditionalChannel moves down by the whole extra height.
    EXPECT_EQ(rectOf(*window, "cancel").x(), form.value(QStringLiteral("cancel")).x() + 8);
    EXPECT_EQ(rectOf(*window, "plotAdditionalChannel").y(), form.value(QStringLiteral("plotAdditionalChannel")).y() + 20);
    // The three band-power plots are placed by their own functions rather than by a single anchor,
    // since they split the extra space among themselves.
    EXPECT_EQ(rectOf(*window, "plotBPFTemporal"),
              GuiLayout::bandTemporalRect(form.value(QStringLiteral("plotBPFTemporal")), 8, 20));
    EXPECT_EQ(rectOf(*window, "plotBandPowerFeature"),
              GuiLayout::bandFeatureRect(form.value(QStringLiteral("plotBandPowerFeature")), 8, 20));
    EXPECT_EQ(rectOf(*window, "plotBandPowerFeatureCustom"),
              GuiLayout::bandFeatureCustomRect(form.value(QStringLiteral("plotBandPowerFeatureCustom")), 8, 20));
    // These two images keep fixed sizes whatever the deltas are.
    EXPECT_EQ(rectOf(*window, "graphicsViewScalp").size(), QSize(603, 440));
    EXPECT_EQ(rectOf(*window, "capPosImg_3").size(), QSize(488, 548));
    EXPECT_EQ(rectOf(*window, "labelTitle").width(), 1032);
    EXPECT_EQ(rectOf(*window, "tabWidget").size(), form.value(QStringLiteral("tabWidget")).size() + QSize(8, 20));
}

TEST(WindowGeometry, GrowingShareTheExtraSpaceBetweenTheFeaturePlots)
{
    auto window = makeWindow();
    settle();
    // These rects after the first show are the baseline for the resize deltas.
    const QRect temporal = rectOf(*window, "plotBPFTemporal");
    const QRect bands = rectOf(*window, "plotBandPowerFeature");
    const QRect custom = rectOf(*window, "plotBandPowerFeatureCustom");
    const QRect cancel = rectOf(*window, "cancel");
    // The spy starts after the first layout, so only the resize's notification is counted.
    SignalSpy geometry(window.get(), &GUI::newGuiGeometry);
    // The window gets 90 more pixels of width and 60 more of height. The temporal plot gains all
    // 90 in width and half the height (30). The two lower plots move down 30 and grow 30. The
    // width is split 60/30: the band plot keeps its left edge and gains 60, and the custom plot's
    // left edge moves 60 while its right edge moves 90.
    window->resize(1032 + 90, 788 + 60);
    settle();
    ASSERT_EQ(window->size(), QSize(1122, 848));
    EXPECT_EQ(rectOf(*window, "plotBPFTemporal"), temporal.adjusted(0, 0, 90, 30));
    EXPECT_EQ(rectOf(*window, "plotBandPowerFeature"), bands.adjusted(0, 30, 60, 60));
    EXPECT_EQ(rectOf(*window, "plotBandPowerFeatureCustom"), custom.adjusted(60, 30, 90, 60));
    EXPECT_EQ(rectOf(*window, "cancel"), cancel.translated(90, 0));
    // One resize gives exactly one newGuiGeometry emission.
    EXPECT_EQ(geometry.count(), 1);

    // A resize to the size the layout already has changes nothing and sends nothing.
    window->resize(1122, 848);
    settle();
    EXPECT_EQ(geometry.count(), 1);
    // Cancel is still where the first resize left it, so the deltas were not applied a second
    // time.
    EXPECT_EQ(rectOf(*window, "cancel"), cancel.translated(90, 0));
}

TEST(WindowGeometry, TitleStripMovesTheWindowUnlessMaximised)
{
    auto window = makeWindow();
    settle();
    auto *title = widget<ZVTitle>(*window, "labelTitle");
    SignalSpy geometry(window.get(), &GUI::newGuiGeometry);
    const QPoint start = window->pos();
    // The title strip's newPosition is added to the window's position as an offset, so (15, 7)
    // moves it 15 right and 7 down.
    emit title->newPosition(QPoint(15, 7));
    EXPECT_EQ(window->pos(), start + QPoint(15, 7));
    ASSERT_EQ(geometry.count(), 1);
    // The notification's first argument is the geometry as a byte array, and it must not be empty.
    EXPECT_FALSE(geometry.first().at(0).toByteArray().isEmpty());

    // Once the window is maximised, the same signal leaves the position as it is and emits
    // nothing.
    window->setWindowState(Qt::WindowMaximized);
    settle();
    // clear() drops whatever notifications the maximise itself caused, so only the drag's are
    // counted.
    geometry.clear();
    const QPoint maximised = window->pos();
    emit title->newPosition(QPoint(30, 30));
    EXPECT_EQ(window->pos(), maximised);
    EXPECT_EQ(geometry.count(), 0);
}

TEST(WindowGeometry, MaximiseToggles)
{
    auto window = makeWindow();
    settle();
    // The slots are called directly, with no click events; each maximise call flips between
    // maximised and not.
    window->on_maximize_clicked();
    EXPECT_EQ(window->windowState(), Qt::WindowMaximized);
    window->on_maximize_clicked();
    EXPECT_NE(window->windowState(), Qt::WindowMaximized);
    window->on_minimize_clicked();
    // windowState is a flag set, so the minimised state is checked with a bit test rather than
    // equality.
    EXPECT_TRUE(window->windowState() & Qt::WindowMinimized);
}

TEST(WindowGeometry, RestoreTakesTheSavedGeometry)
{
    QByteArray geometry;
    QByteArray state;
    {
        auto window = makeWindow();
        settle();
        window->move(40, 30);
        settle();
        geometry = window->saveGeometry();
        // 0 is the version number stored with the state; QMainWindow::restoreState refuses state
        // saved under a different version.
        state = window->saveState(0);
    }
    auto window = makeWindow();
    settle();
    window->restoreGuiGeometry(geometry, state);
    settle();
    // The saved size comes back; the move changed only the position.
    EXPECT_EQ(window->size(), QSize(1032, 788));
    EXPECT_NE(window->windowState(), Qt::WindowMaximized);
    // No stored geometry (first start) leaves the form's size.
    window->restoreGuiGeometry(QByteArray(), QByteArray());
    // Empty arrays change nothing, so the window keeps the size it has.
    EXPECT_EQ(window->size(), QSize(1032, 788));
}

TEST(WindowGeometry, LargerFontsReclaimTheTitleStrip)
{
    auto window = makeWindow();
    settle();
    const QRect zv = rectOf(*window, "ZVImg");
    const QRect eeg = rectOf(*window, "plotEEG");
    const QRect additional = rectOf(*window, "plotAdditionalChannel");
    auto *title = widget<QWidget>(*window, "labelTitle");
    // The size is cut to whole points before scaling, so a 9.5-point title is expected at floor(9
    // * 1.33) = floor(11.97) = 11 points.
    const int titlePoints = int(title->font().pointSizeF());
    // After scaling, ZVImg moves up 24 into the title strip, plotEEG's bottom edge extends 24, and
    // the additional-channel plot below it moves down by the same 24.
    window->scaleChildWidgets();
    EXPECT_EQ(rectOf(*window, "ZVImg"), zv.translated(0, -24));
    EXPECT_EQ(rectOf(*window, "plotEEG"), eeg.adjusted(0, 0, 0, 24));
    EXPECT_EQ(rectOf(*window, "plotAdditionalChannel"), additional.translated(0, 24));
    // The version label ends at a fixed 12 points rather than at a scaled size.
    EXPECT_EQ(widget<QWidget>(*window, "labelVersionNumber")->font().pointSize(), 12);
    EXPECT_EQ(title->font().pointSize(), int(std::floor(titlePoints * 1.33)));
}
