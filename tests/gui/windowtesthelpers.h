#pragma once
// Shared by the main-window tests: building a window, reaching its form widgets
// by object name and collecting the debug lines it writes.

#include "gui.h"
#include "logcapture.h"

#include <QCoreApplication>
#include <QTimer>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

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
// loop's exit code (99 when nothing ended it within five seconds). The
// application's loop, unlike a local QEventLoop, clears Qt's quit flag when it
// returns, so later event loops of the test program still run.
inline int runApplicationLoop(const std::function<void()> &action)
{
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    QTimer::singleShot(0, action);
    return QCoreApplication::exec();
}

// The shared debug-line capture, under the name these tests know it by.
using ::LogCapture;
} // namespace windowtest
