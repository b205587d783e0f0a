#pragma once
// Small helpers shared by the test executables.

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace testutil {

// The limit of a test's wait on real work: a report, an export, an analysis, an opening, a
// conversion, a device session, a round trip through a server. Such a wait only guards
// against a hang and ends as soon as the work does, so its limit is minutes: a slow or
// loaded machine (a sanitizer build beside other builds) makes a test slower, never red.
// Waits whose point is a time (a watchdog, a promised time-out, "nothing arrives within
// X ms") keep their own short limits.
constexpr int WorkTimeoutMs = 180000;

// Compares two byte arrays and reports the first differing offset, so a golden-bytes
// failure says where the output went wrong instead of dumping both buffers.
inline ::testing::AssertionResult bytesEqual(const QByteArray &actual, const QByteArray &expected)
{
    const int n = qMin(actual.size(), expected.size());
    for (int i = 0; i < n; ++i) {
        if (actual[i] != expected[i]) {
            return ::testing::AssertionFailure()
                   << "first difference at offset " << i << ": got 0x" << std::hex
                   << (int(uchar(actual[i]))) << ", expected 0x" << (int(uchar(expected[i])))
                   << std::dec << " (sizes " << actual.size() << " and " << expected.size() << ")";
        }
    }
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "sizes differ: got " << actual.size() << ", expected "
                                             << expected.size() << " (equal up to offset " << n << ")";
    return ::testing::AssertionSuccess();
}

// Path of Debian's own python3, which has numpy and scipy from Debian's packages.
inline QString debianPython() { return QStringLiteral("/usr/bin/python3"); }

// Waits, running events, until the condition holds or the time-out passes.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = WorkTimeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    return true;
}

} // namespace testutil
