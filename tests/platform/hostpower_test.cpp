/*
 * Checks SysfsHostPower against fake power-supply folders built in a temporary directory: each
 * case writes one subfolder per supply, holding one file per entry, then reads the battery charge
 * the host derives from them. The table expects the capacity value only for a discharging or full
 * battery, and 255 in every other case, including no supplies, mains only, a charging, absent or
 * unreadable battery. Keep-awake requests are expected to fail in every case.
 */
#include "hostpower.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Creates the folder path if needed and writes the value with a trailing newline; a failed
// ASSERT_TRUE here only returns from this helper, so the write is skipped but the test goes on.
void writeEntry(const QString &folder, const char *name, const QByteArray &value)
{
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + QLatin1String(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(value + "\n");
}

} // namespace

TEST(SysfsHostPower, BatteryChargeFromThePowerSupplyEntries)
{
    struct Case {
        const char *name;
        QList<QPair<QString, QList<QPair<const char *, QByteArray>>>> supplies;
        int expected;
    };
    const QList<Case> cases = {
        {"no supplies at all", {}, 255},
        {"mains only", {{"AC", {{"type", "Mains"}, {"online", "1"}}}}, 255},
        {"discharging battery",
         {{"AC", {{"type", "Mains"}}}, {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "14"}}}},
         14},
        {"charging battery", {{"BAT0", {{"type", "Battery"}, {"status", "Charging"}, {"capacity", "5"}}}}, 255},
        {"full battery", {{"BAT0", {{"type", "Battery"}, {"status", "Full"}, {"capacity", "100"}}}}, 100},
        {"absent battery", {{"BAT0", {{"type", "Battery"}, {"present", "0"}, {"capacity", "40"}}}}, 255},
        {"unreadable charge", {{"BAT0", {{"type", "Battery"}, {"capacity", "lots"}}}}, 255},
    };
    for (const Case &c : cases) {
        // Each case gets its own temporary root, so entries from one case never reach the next.
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        for (const auto &supply : c.supplies)
            for (const auto &entry : supply.second)
                writeEntry(root.filePath(supply.first), entry.first, entry.second);
        Platform::SysfsHostPower host(root.path());
        EXPECT_EQ(host.batteryPercent(), c.expected) << c.name;
        EXPECT_FALSE(host.setKeepAwake(true)) << c.name;
    }
}
