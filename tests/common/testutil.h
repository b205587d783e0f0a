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
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000)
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
