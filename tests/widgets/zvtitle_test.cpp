/*
 * Checks that a ZVTitle turns a left-button drag into newPosition signals and a double click into
 * one doubleClick signal, and that its text stays as set. The helper builds synthetic mouse events
 * and delivers them straight to the widget, so no window needs to be shown.
 */
#include "zvtitle.h"

#include <QApplication>
#include <QMouseEvent>
#include "signalspy.h"
#include <gtest/gtest.h>

namespace
{
void send(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButtons held)
{
    // Moves report no changing button, while presses and double clicks report the left one; held
    // gives the buttons down during the event.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
} // namespace

TEST(ZVTitle, MovesAndDoubleClicks)
{
    ZVTitle title;
    title.setText("Veyra OFFLINE 1.1");
    SignalSpy moved(&title, &ZVTitle::newPosition);
    SignalSpy doubled(&title, &ZVTitle::doubleClick);
    send(&title, QEvent::MouseButtonPress, QPoint(100, 10), Qt::LeftButton);
    send(&title, QEvent::MouseMove, QPoint(103, 8), Qt::LeftButton);
    send(&title, QEvent::MouseMove, QPoint(100, 10), Qt::LeftButton);
    ASSERT_EQ(moved.count(), 2);
    // Offsets are measured from the press point, not from the previous move: (103, 8) minus (100,
    // 10) gives (3, -2).
    EXPECT_EQ(moved.at(0).at(0).toPoint(), QPoint(3, -2));
    EXPECT_EQ(moved.at(1).at(0).toPoint(), QPoint(0, 0)); // zero differences too
    send(&title, QEvent::MouseButtonDblClick, QPoint(100, 10), Qt::LeftButton);
    EXPECT_EQ(doubled.count(), 1);
    EXPECT_EQ(title.text(), "Veyra OFFLINE 1.1");
}
