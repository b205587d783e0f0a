/*
 * Handles preference helpers: key text for a device, address parsing, the listen address, salted
 * password hashes, and the clock-drift and sample-rate estimates kept in QSettings. The two
 * estimates share the per-device prefix. Once estimateClockDrift has stored a measured time under
 * it, estimateSampleRate stops doing anything. Values read from settings are created with a
 * default when missing, so these functions also write the settings.
 */
#include "controllerpreferences.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include <cmath>

namespace ControllerPreferences {

namespace {
const int passwordIterations = 120000;
const int passwordHashBytes = 32;
} // namespace

QString deviceKeyPrefix(const DeviceAddress &address)
{
    QString prefix;
    // For example, the address 00:07:80:4B:2A:0F becomes "0007804b2a0f": no separators, most
    // significant byte first.
    for (int i = 5; i >= 0; --i)
        prefix += QStringLiteral("%1").arg(address[size_t(i)], 2, 16, QLatin1Char('0'));
    return prefix.toLower();
}

bool parseAdditionalChannelAddress(const QString &text, DeviceAddress &address)
{
    const QStringList parts = text.split(QLatin1Char(':'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() != 6)
        return false;
    DeviceAddress parsed{};
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        const int value = parts.at(i).toInt(&ok, 16);
        // Unlike AcquisitionRules::parseMacAddress, a bad part leaves the address untouched.
        if (!ok || value < 0 || value > 255)
            return false;
        parsed[size_t(5 - i)] = static_cast<unsigned char>(value);
    }
    address = parsed;
    return true;
}

QHostAddress listenAddressFromText(const QString &text, bool *valid)
{
    QHostAddress address;
    const bool ok = address.setAddress(text.trimmed());
    if (valid)
        *valid = ok;
    if (!ok)
        return QHostAddress(QHostAddress::LocalHost);
    // The IPv4 and IPv6 wildcard addresses both widen to Any, so the server listens on both
    // stacks.
    if (address == QHostAddress(QHostAddress::AnyIPv4) || address == QHostAddress(QHostAddress::AnyIPv6))
        return QHostAddress(QHostAddress::Any);
    return address;
}

QString hashPassword(const QString &password)
{
    QByteArray salt(16, '\0');
    // The 16-byte salt is filled as four 32-bit words from the system generator.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
    const QByteArray hash = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                                               passwordIterations, passwordHashBytes);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(passwordIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool passwordMatches(const QString &password, const QString &stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    // The iteration count and hash length are read from the stored text, so hashes made with other
    // settings still verify.
    const int iterations = parts.at(1).toInt(&ok);
    if (!ok || iterations <= 0)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts.at(2).toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts.at(3).toLatin1());
    if (expected.isEmpty())
        return false;
    const QByteArray hash = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                                               iterations, expected.size());
    return hash == expected;
}

int intWithDefaultZero(QSettings &settings, const QString &key)
{
    // A missing key is written as 0, so reading it also creates it.
    if (!settings.contains(key))
        settings.setValue(key, 0);
    return settings.value(key).toInt();
}

float estimateClockDrift(QSettings &settings, const QString &prefix, double drift, double seconds)
{
    const QString valueKey = prefix + QStringLiteral("/driftClockValue");
    const QString timeKey = prefix + QStringLiteral("/DriftMeasuredTime");
    // A drift is used only when it is a number, was measured over more than 120 s and is smaller
    // than 1%. It is stored negated and scaled by 1000, so a drift of -0.0002 becomes 0.2.
    const bool accepted = !std::isnan(drift) && seconds > 120 && std::fabs(drift) < 0.01;
    if (accepted) {
        const int stored = intWithDefaultZero(settings, timeKey);
        // Between 120 and 180 s, a measurement replaces the stored one only if it lasted at least
        // as long.
        if (stored <= seconds) {
            settings.setValue(valueKey, -1000.0 * drift);
            settings.setValue(timeKey, int(seconds));
        }
        // Over 180 s, the measurement is stored and returned even if an earlier one lasted longer.
        if (seconds > 180) {
            settings.setValue(valueKey, -1000.0 * drift);
            settings.setValue(timeKey, int(seconds));
            return float(-1000.0 * drift);
        }
        if (settings.contains(valueKey))
            return settings.value(valueKey).toFloat();
        return float(-1000.0 * drift);
    }
    if (settings.contains(valueKey))
        return settings.value(valueKey).toFloat();
    return 0.0f;
}

bool estimateSampleRate(QSettings &settings, const QString &prefix, bool is1000SPS, double rate, int numSamples,
                        float *corrector)
{
    // A stored clock-drift measurement takes precedence, and the corrector is then left unset.
    if (settings.contains(prefix + QStringLiteral("/DriftMeasuredTime")))
        return false;
    const double nominal = is1000SPS ? 1000.0 : 500.0;
    qDebug() << "*********** sampleRateEstimation" << rate << "numSamples" << numSamples;
    const QString rateKey = prefix + QStringLiteral("/sampleRateEstimation");
    const QString countKey = prefix + QStringLiteral("/NumSamples");
    // The count key is read, and created, only when numSamples is positive. A rate is used only
    // when it comes from at least as many samples as the stored one and lies within 0.1 of
    // nominal.
    const bool accepted = numSamples > 0 && intWithDefaultZero(settings, countKey) <= numSamples &&
                          !std::isnan(rate) && std::fabs(rate - nominal) < 0.1;
    float result = 0.0f;
    if (accepted) {
        settings.setValue(rateKey, rate);
        settings.setValue(countKey, numSamples);
        // For example, 500.05 at 500 samples/s gives 0.1.
        result = float((rate / nominal - 1.0) * 1000.0);
    } else {
        if (!settings.contains(rateKey))
            settings.setValue(rateKey, nominal);
        result = float((settings.value(rateKey).toDouble() / nominal - 1.0) * 1000.0);
    }
    if (corrector)
        *corrector = result;
    return true;
}

} // namespace ControllerPreferences
