#pragma once
// Shared by the main-window tests: building a window, reaching its form widgets
// by object name and collecting the debug lines it writes.

#include "gui.h"
#include "keyfocus.h"
#include "logcapture.h"
#include "testutil.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStringList>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace windowtest
{
inline std::unique_ptr<GUI> makeWindow()
{
    return std::make_unique<GUI>(nullptr, false);
}

// The form widget of that name and class; fails the test when it is missing.
template <typename T> T *widget(const QWidget &window, const char *name)
{
    T *w = window.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << "no widget " << name;
    return w;
}

// Runs the application's own event loop, starts `action` from it and returns the
// loop's exit code (99 when nothing ended it within the limit of a wait on work). The
// application's loop, unlike a local QEventLoop, clears Qt's quit flag when it
// returns, so later event loops of the test program still run.
inline int runApplicationLoop(const std::function<void()> &action)
{
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(testutil::WorkTimeoutMs);
    QTimer::singleShot(0, action);
    return QCoreApplication::exec();
}

// Focus and keys, shared with the widget tests.
using keyfocus::giveFocus;
using keyfocus::pressKey;
using keyfocus::pressKeyIn;
using keyfocus::reveal;
using keyfocus::showActive;
using keyfocus::whereTheFocusIs;

// The visible top-level widgets of that class (the window's message boxes are
// "Dialog" windows of their own).
inline QList<QWidget *> shownWindowsOfClass(const char *className)
{
    QList<QWidget *> shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits(className))
            shown << w;
    return shown;
}

// A user's entry in a text box: a click into it, all of its text selected and
// replaced by `text`, then Return, every key going to the widget with the focus.
// Afterwards the events the entry caused (message boxes taking the focus) have run.
inline void typeEntry(QLineEdit *box, const QString &text)
{
    reveal(box);
    // The user's window is the one they type in: one behind another (a box that went
    // after its least time on screen, on a slow machine) is brought forward first, as a
    // click on it would.
    if (QApplication::activeWindow() != box->window())
        EXPECT_TRUE(showActive(*box->window())) << "the window was not made the active one";
    QTest::mouseClick(box, Qt::LeftButton);
    const ::testing::AssertionResult focused = pressKeyIn(box, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(focused) << "a click into the box";
    if (!focused)
        return;
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
    // A message box shown by the entry becomes the active window and takes the focus
    // (an accepted entry shows none: the short wait then simply ends).
    (void)QTest::qWaitFor([] { return QApplication::activeWindow() && QApplication::activeWindow()->inherits("Dialog"); },
                    300);
    QCoreApplication::processEvents();
}

// Closes the message boxes a test has counted and gives the window back its focus.
inline void closeMessageBoxes(QWidget &window)
{
    for (QWidget *box : shownWindowsOfClass("Dialog"))
        box->close();
    QCoreApplication::processEvents();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&window] {
        return QGuiApplication::focusWindow() == window.windowHandle() && QApplication::activeWindow() == &window;
    }, testutil::WorkTimeoutMs)) << (QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->objectName().toStdString() : std::string("none"));
}

// The shared debug-line capture, under the name these tests know it by.
using ::LogCapture;
} // namespace windowtest
