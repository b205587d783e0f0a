#pragma once

#include <QHostAddress>
#include <QSettings>
#include <QString>

#include <array>

// Small pieces of the controller's preference handling that need no controller:
// key prefixes, address parsing, the listen address and the estimation arithmetic.
namespace ControllerPreferences {

using DeviceAddress = std::array<unsigned char, 6>; // least significant byte first

// The per-device key prefix: the address from its most significant byte to its least
// significant, two lower-case hexadecimal digits each ("0007804b2a0f").
QString deviceKeyPrefix(const DeviceAddress &address);

// "XX:XX:XX:XX:XX:XX" (most significant first, single digits allowed) into the address.
// Exactly six parts, each a hexadecimal number from 0 to 255; anything else fails.
bool parseAdditionalChannelAddress(const QString &text, DeviceAddress &address);

// The address the data-streaming server listens on, from the "streamingListenAddress"
// preference: loopback by default; "0.0.0.0" (or "::") opens every interface. A value
// that is no address falls back to loopback; *valid tells which happened.
QHostAddress listenAddressFromText(const QString &text, bool *valid = nullptr);

// A salted, slow hash of a password for the store: "pbkdf2-sha256$<iterations>$<salt>$<hash>",
// salt and hash in base64. Two calls with the same password give different texts.
QString hashPassword(const QString &password);
// Whether a stored hash text was made from this password.
bool passwordMatches(const QString &password, const QString &stored);

// Reads key as an int, writing 0 first when it is missing.
int intWithDefaultZero(QSettings &settings, const QString &key);

// The clock-drift estimation step: stores an accepted measurement under prefix and
// returns the correction in parts per thousand before the window's custom value applies.
float estimateClockDrift(QSettings &settings, const QString &prefix, double drift, double seconds);

// The sample-rate estimation step. Returns false, touching nothing, when a drift
// measurement exists for the device; otherwise stores what it accepts and puts the
// correction in parts per thousand into *corrector.
bool estimateSampleRate(QSettings &settings, const QString &prefix, bool is1000SPS, double rate, int numSamples,
                        float *corrector);

} // namespace ControllerPreferences
