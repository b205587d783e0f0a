/*
 * Tests the ControllerPreferences helpers: device key prefixes and address parsing, listen address
 * text, salted password hashes, and the per-device clock-drift and sample-rate estimates kept in
 * QSettings under the device key prefix. The storage tests use fresh INI files and check both the
 * returned value and the stored keys, because later estimates read what earlier calls wrote.
 */
#include "controllerpreferences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ControllerPreferences;

namespace {

// Each instance is an independent INI store in its own temporary directory, removed when the
// struct is destroyed.
struct TempSettings {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
};

} // namespace

TEST(ControllerPreferences, DeviceKeyPrefixAndAddressParsing)
{
    EXPECT_EQ(deviceKeyPrefix({0x0F, 0x2A, 0x4B, 0x80, 0x07, 0x00}), QStringLiteral("0007804b2a0f"));
    EXPECT_EQ(deviceKeyPrefix({0, 0, 0, 0, 0, 0}), QStringLiteral("000000000000"));

    struct Case {
        const char *text;
        bool ok;
        DeviceAddress expected;
    };
    // Unlike parseMacAddress, every failing case here leaves the address exactly as it was, even a
    // bad part with the right part count.
    const Case cases[] = {
        {"00:11:22:33:44:5", true, {0x05, 0x44, 0x33, 0x22, 0x11, 0x00}},
        {"00:07:80:4B:2A:0F", true, {0x0F, 0x2A, 0x4B, 0x80, 0x07, 0x00}},
        {"00:11:22:33:44", false, {}},
        {"00:11:22:33:44:100", false, {}},
        {"00:11:22:33:44:-1", false, {}},
        {"00:11:22:33:44:zz", false, {}},
        {"00:11:22:33:44:55:66", false, {}},
        {"00::22:33:44:55", false, {}},
        {"", false, {}},
    };
    for (const Case &c : cases) {
        DeviceAddress address{9, 9, 9, 9, 9, 9};
        EXPECT_EQ(parseAdditionalChannelAddress(QString::fromLatin1(c.text), address), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(address, c.expected) << c.text;
        else
            EXPECT_EQ(address, (DeviceAddress{9, 9, 9, 9, 9, 9})) << c.text << " changed the address";
    }
}

// Text is trimmed before parsing, and both IPv4 and IPv6 any-addresses map to Any; host names,
// out-of-range octets and empty text are invalid and give LocalHost.
TEST(ControllerPreferences, ListenAddressFromThePreference)
{
    struct Case {
        const char *text;
        QHostAddress expected;
        bool valid;
    };
    const Case cases[] = {
        {"127.0.0.1", QHostAddress(QHostAddress::LocalHost), true},
        {"0.0.0.0", QHostAddress(QHostAddress::Any), true},
        {"::", QHostAddress(QHostAddress::Any), true},
        {"::1", QHostAddress(QHostAddress::LocalHostIPv6), true},
        {" 127.0.0.1 ", QHostAddress(QHostAddress::LocalHost), true},
        {"localhost", QHostAddress(QHostAddress::LocalHost), false},
        {"300.1.1.1", QHostAddress(QHostAddress::LocalHost), false},
        {"", QHostAddress(QHostAddress::LocalHost), false},
    };
    for (const Case &c : cases) {
        // Starting valid opposite to the expectation proves the function writes the flag in every
        // case.
        bool valid = !c.valid;
        EXPECT_EQ(listenAddressFromText(QString::fromLatin1(c.text), &valid), c.expected) << c.text;
        EXPECT_EQ(valid, c.valid) << c.text;
    }
}

// Two hashes of one password differ, so each gets its own salt, yet both verify; the text carries
// the pbkdf2-sha256 tag and no part of the password, and a malformed stored hash never matches.
TEST(ControllerPreferences, PasswordsAreStoredOnlyAsSaltedHashes)
{
    const QString password = QStringLiteral("s3cret-Pässword");
    const QString a = hashPassword(password);
    const QString b = hashPassword(password);
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.contains(password));
    EXPECT_FALSE(a.contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(a.startsWith(QStringLiteral("pbkdf2-sha256$")));
    EXPECT_TRUE(passwordMatches(password, a));
    EXPECT_TRUE(passwordMatches(password, b));
    EXPECT_FALSE(passwordMatches(QStringLiteral("other"), a));
    EXPECT_FALSE(passwordMatches(password, QStringLiteral("garbage")));
}

// The correction is minus the drift times 1000, e.g. 2e-5 gives -0.02. Measurements over 120 s are
// accepted, but 0.01 and NaN are rejected. Up to 180 s an accepted one is stored only if longer
// than the stored time; beyond that any accepted one replaces it.
TEST(ControllerPreferences, ClockDriftAcceptanceAndStorage)
{
    const QString p = QStringLiteral("0007804b2a0f");
    {
        TempSettings t;
        EXPECT_NEAR(estimateClockDrift(t.settings, p, 2e-5, 200), -0.02, 1e-6);
        EXPECT_NEAR(t.settings.value(p + "/driftClockValue").toDouble(), -0.02, 1e-12);
        EXPECT_EQ(t.settings.value(p + "/DriftMeasuredTime").toInt(), 200);
        // A shorter measurement writes nothing and gives the stored value.
        EXPECT_NEAR(estimateClockDrift(t.settings, p, 3e-5, 150), -0.02, 1e-6);
        EXPECT_EQ(t.settings.value(p + "/DriftMeasuredTime").toInt(), 200);
        // Rejected measurements keep the stored value in force.
        EXPECT_NEAR(estimateClockDrift(t.settings, p, 0.01, 400), -0.02, 1e-6);
        EXPECT_NEAR(estimateClockDrift(t.settings, p, 1e-5, 120), -0.02, 1e-6);
        EXPECT_NEAR(estimateClockDrift(t.settings, p, std::numeric_limits<double>::quiet_NaN(), 400), -0.02, 1e-6);
        // Beyond 180 s every accepted measurement is stored, even a shorter one than before.
        t.settings.setValue(p + "/DriftMeasuredTime", 500);
        EXPECT_NEAR(estimateClockDrift(t.settings, p, 1e-5, 190), -0.01, 1e-6);
        EXPECT_EQ(t.settings.value(p + "/DriftMeasuredTime").toInt(), 190);
    }
    {
        TempSettings t;
        // With nothing stored, a rejected measurement returns 0 and writes no key.
        EXPECT_EQ(estimateClockDrift(t.settings, p, 0.02, 400), 0.0f); // nothing stored: 0
        EXPECT_FALSE(t.settings.contains(p + "/driftClockValue"));
        // 121..180 s on a new device: stored, correction from the measurement.
        EXPECT_NEAR(estimateClockDrift(t.settings, p, 4e-5, 150), -0.04, 1e-6);
        EXPECT_EQ(t.settings.value(p + "/DriftMeasuredTime").toInt(), 150);
    }
}

// 500.05 against the nominal 500 gives a corrector of about 0.1; an estimate is stored only when
// accepted, and otherwise the stored estimate sets the corrector.
TEST(ControllerPreferences, SampleRateAcceptanceAndStorage)
{
    const QString p = QStringLiteral("000000000000");
    {
        TempSettings t;
        float corrector = 99;
        EXPECT_TRUE(estimateSampleRate(t.settings, p, false, 500.05, 60000, &corrector));
        EXPECT_NEAR(corrector, 0.1, 1e-4);
        EXPECT_DOUBLE_EQ(t.settings.value(p + "/sampleRateEstimation").toDouble(), 500.05);
        EXPECT_EQ(t.settings.value(p + "/NumSamples").toInt(), 60000);
        // 500.1 is rejected: the stored estimate gives the correction.
        EXPECT_TRUE(estimateSampleRate(t.settings, p, false, 500.1, 90000, &corrector));
        EXPECT_NEAR(corrector, 0.1, 1e-4);
        EXPECT_EQ(t.settings.value(p + "/NumSamples").toInt(), 60000);
        // Fewer samples than stored is rejected too.
        EXPECT_TRUE(estimateSampleRate(t.settings, p, false, 500.02, 100, &corrector));
        EXPECT_DOUBLE_EQ(t.settings.value(p + "/sampleRateEstimation").toDouble(), 500.05);
    }
    {
        // No device, no samples: the nominal rate is written and the correction is 0.
        TempSettings t;
        float corrector = 99;
        EXPECT_TRUE(estimateSampleRate(t.settings, p, false, 0.0, 0, &corrector));
        EXPECT_EQ(corrector, 0.0f);
        EXPECT_DOUBLE_EQ(t.settings.value(p + "/sampleRateEstimation").toDouble(), 500.0);
        TempSettings u;
        // With the third argument true the nominal rate written is 1000.
        EXPECT_TRUE(estimateSampleRate(u.settings, p, true, 0.0, 0, &corrector));
        EXPECT_DOUBLE_EQ(u.settings.value(p + "/sampleRateEstimation").toDouble(), 1000.0);
    }
    {
        // A drift measurement stops the rate estimate before it touches anything.
        TempSettings t;
        t.settings.setValue(p + "/DriftMeasuredTime", 200);
        float corrector = 99;
        EXPECT_FALSE(estimateSampleRate(t.settings, p, false, 500.05, 60000, &corrector));
        EXPECT_EQ(corrector, 99.0f);
        EXPECT_FALSE(t.settings.contains(p + "/sampleRateEstimation"));
        EXPECT_FALSE(t.settings.contains(p + "/NumSamples"));
    }
}
