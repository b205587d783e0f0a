#pragma once
// The keyboard focus as a user meets it. A key goes to the widget with the focus, and
// to no widget when none has it: QtTest aborts the whole test program on a key sent to
// none. These helpers give a widget the focus first, or check that it has it, and
// report where the focus is instead of sending the key elsewhere.

#include "testutil.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace keyfocus
{
// Shows the window and makes it the active one, so that keys go where the focus
// really is (and window shortcuts see them); false when it never became active.
inline bool showActive(QWidget &window)
{
    window.show();
    window.activateWindow();
    if (QTest::qWaitFor([&window] { return QApplication::activeWindow() == &window; }, 1000))
        return true;
    // A virtual X server without a window manager may not pass the request on, and a
    // window system that still counts a dialog shown again as the focused window sends
    // no new activation: the application is then told itself.
    if (!QTest::qWaitForWindowExposed(&window, testutil::WorkTimeoutMs))
        return false;
    QApplication::setActiveWindow(&window);
    return QApplication::activeWindow() == &window;
}

// Makes every tab page on the way from the window down to `w` current, as a user
// would by choosing the tabs, so `w` is on screen.
inline void reveal(QWidget *w)
{
    for (QWidget *child = w, *parent = w ? w->parentWidget() : nullptr; parent;
         child = parent, parent = parent->parentWidget()) {
        auto *stack = qobject_cast<QStackedWidget *>(parent);
        if (auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr)
            tabs->setCurrentWidget(child);
    }
}

// Which widget holds the keyboard focus, and in which window, for a failure's message.
inline std::string whereTheFocusIs()
{
    const auto name = [](const QWidget *w) {
        return w ? std::string(w->metaObject()->className()) + " \"" + w->objectName().toStdString() + "\""
                 : std::string("none");
    };
    return "the focus is with " + name(QApplication::focusWidget()) + " in the active window "
           + name(QApplication::activeWindow());
}

// Gives `w` the keyboard focus as a user does by clicking into it: its page shown, its
// window brought forward and made the active one, then the widget focused. The
// failure, when the focus cannot be had, says where it is instead.
inline ::testing::AssertionResult giveFocus(QWidget *w)
{
    if (!w)
        return ::testing::AssertionFailure() << "no widget to give the focus to";
    reveal(w);
    QWidget &window = *w->window();
    // A window may lose its activation a moment later (a late event of a box that went
    // before it): it is brought forward again until the focus holds.
    bool shown = true;
    const bool focused = QTest::qWaitFor(
        [&] {
            if (QApplication::activeWindow() != &window)
                shown = showActive(window);
            if (shown && QApplication::focusWidget() != w)
                w->setFocus(Qt::OtherFocusReason);
            QCoreApplication::processEvents();
            return QApplication::activeWindow() == &window && QApplication::focusWidget() == w;
        },
        testutil::WorkTimeoutMs);
    if (!shown)
        return ::testing::AssertionFailure() << "the window \"" << window.objectName().toStdString()
                                             << "\" did not become the active one; " << whereTheFocusIs();
    if (!focused)
        return ::testing::AssertionFailure() << "\"" << w->objectName().toStdString()
                                             << "\" did not take the focus; " << whereTheFocusIs();
    return ::testing::AssertionSuccess();
}

// Where a key pressed in `window` lands: its focus child when that is shown, else the
// window itself.
inline QWidget *keyTarget(QWidget *window)
{
    QWidget *child = window ? window->focusWidget() : nullptr;
    return child && child->isVisible() ? child : window;
}

// A key pressed and released in `w`, which is given the focus first when it lacks it:
// a key reaches only the widget with the focus, as on a user's keyboard.
inline ::testing::AssertionResult pressKey(QWidget *w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (!w || QApplication::focusWidget() != w) {
        const ::testing::AssertionResult given = giveFocus(w);
        if (!given)
            return given;
    }
    QTest::keyClick(w, key, modifiers);
    return ::testing::AssertionSuccess();
}

// A key pressed where the focus should be already (after a click, say): the failure
// says where it is instead, and no key is sent.
inline ::testing::AssertionResult pressKeyIn(QWidget *expectedFocus, Qt::Key key,
                                             Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (!expectedFocus || QApplication::focusWidget() != expectedFocus)
        return ::testing::AssertionFailure()
               << "the key was meant for \"" << (expectedFocus ? expectedFocus->objectName().toStdString() : "")
               << "\", but " << whereTheFocusIs();
    QTest::keyClick(expectedFocus, key, modifiers);
    return ::testing::AssertionSuccess();
}

} // namespace keyfocus
