/*
 * Holds the controller's device, firmware and register rules as stateless functions. Most of them
 * map their inputs straight to a value, and the only state they touch is the QSettings passed in.
 * Device entries are built as text from a name and an address, and macFromDeviceName reads them
 * back through the same hex format. The two firmware-version functions share the two settings keys
 * below. latestSupportedFirmwareVersion resets the warning flag, and firmwareTooNewWarning sets
 * it.
 */
#include "acquisitionrules.h"

#include "device/devicemanager.h"

#include <QStringList>

namespace AcquisitionRules {

namespace {
const char *const latestVersionKey = "latestSupportedFWVersion";
const char *const latestWarningKey = "latestSupportedFWVersionWarning";
} // namespace

QString addressText(const DeviceAddress &address)
{
    QString text;
    // Counting down from 5 puts the most significant byte first, so an address stored as
    // {0x0F,0x2A,0x4B,0x80,0x07,0x00} prints as "00:07:80:4B:2A:0F".
    for (int i = 5; i >= 0; --i) {
        if (i != 5)
            text += QLatin1Char(':');
        text += QStringLiteral("%1").arg(address[size_t(i)], 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

QString deviceEntryText(const QString &name, const DeviceAddress &address)
{
    return name + QStringLiteral(" (") + addressText(address) + QLatin1Char(')');
}

bool parseMacAddress(const QString &text, DeviceAddress &out)
{
    // Keeping empty parts makes text such as "00::07:80:4B:2A" fail on the empty part instead of
    // collapsing into five parts.
    const QStringList parts = text.split(QLatin1Char(':'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() != 6)
        return false;
    DeviceAddress parsed{};
    for (int k = 0; k < 6; ++k) {
        bool ok = false;
        const uint value = parts.at(k).toUInt(&ok, 16);
        // A value above one byte would silently name another device: refuse it.
        if (!ok || value > 0xFF) {
            out.fill(0);
            return false;
        }
        parsed[size_t(5 - k)] = static_cast<unsigned char>(value);
    }
    out = parsed;
    return true;
}

bool macFromDeviceName(const QString &entry, DeviceAddress &out)
{
    // Only the text after the last "(" is used, so a name that itself contains parentheses still
    // gives the trailing address.
    const QStringList parts = entry.split(QLatin1Char('('), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() < 2)
        return false;
    QString last = parts.last();
    if (!last.endsWith(QLatin1Char(')')))
        return false;
    last.chop(1);
    return parseMacAddress(last, out);
}

bool isZeroAddress(const DeviceAddress &address)
{
    for (unsigned char byte : address)
        if (byte != 0)
            return false;
    return true;
}

QStringList deviceEntries(int count, const DeviceInfoCall &info)
{
    QStringList entries;
    for (int i = 0; i < count; ++i) {
        QString name;
        DeviceAddress address{};
        // The name and address are declared inside the loop, so each call starts from empty
        // values. A missing info call yields an empty list.
        if (!info || !info(i, name, address))
            continue;
        entries << deviceEntryText(name, address);
    }
    return entries;
}

QStringList deviceList(const QStringList &paired, const QStringList &notPaired, const QStringList &remembered,
                       const QString &selectedEntry)
{
    QStringList list = paired + notPaired + remembered;
    // removeDuplicates keeps the first occurrence, so a device that is both paired and remembered
    // stays in the paired position.
    list.removeDuplicates();
    list.removeAll(selectedEntry);
    return list;
}

QString quotedList(const QStringList &list)
{
    QStringList quoted;
    for (const QString &entry : list)
        quoted << QLatin1Char('"') + entry + QLatin1Char('"');
    return QLatin1Char('(') + quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
}

bool rescansAfterFailure(int failCount)
{
    // Fail counts 2, 4 and 6 rescan, while 1, 3 and 5 do not.
    return failCount > 1 && failCount % 2 == 0;
}

bool removesPairing(bool pairingRemovedBefore, int failCount)
{
    // Once a pairing has been removed, only fail counts 4, 8, 12 and so on remove it again. A
    // count of 0 also qualifies.
    return !pairingRemovedBefore || failCount % 4 == 0;
}

bool asksToRestartConnectedDevice(int alreadyConnectedCount)
{
    // A count of 0 also gives true.
    return alreadyConnectedCount % 2 == 0;
}

QString restartDeviceMessage()
{
    return QStringLiteral("Please, switch off the Kelora/Tessarin and, after 5 seconds, switch it on again.");
}

QString deviceTypeText(const QString &entry)
{
    const DeviceManager::DeviceTypeInfo *info =
        DeviceManager::deviceTypeInfo(DeviceManager::deviceTypeFromName(entry));
    // A name that matches no known device type gives a null info and so the text "Wrong".
    return info ? QString::fromLatin1(info->preferenceText) : QStringLiteral("Wrong");
}

unsigned char eegRegister1(bool stimulationDevice, int firmware, bool is1000SPS)
{
    // A stimulation device always takes the rate-dependent value, whatever its firmware.
    if (!stimulationDevice && firmware <= 592)
        return 0xA6;
    return is1000SPS ? 0x85 : 0x86;
}

QByteArray channelPowerMask(int channels)
{
    quint64 mask = ~quint64(0);
    if (channels >= 1) {
        // The shift stops below 64 because shifting a 64-bit value by 64 is undefined. For 8
        // channels, used is 0xFF and the bytes come out as 00 FF FF FF; for 0 or fewer channels,
        // every bit stays set.
        const quint64 used = channels >= 64 ? ~quint64(0) : (quint64(1) << channels) - 1;
        mask = ~used;
    }
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((mask >> (8 * i)) & 0xFF);
    return bytes;
}

bool writesChannelCountRegister(int firmware)
{
    return firmware > 1205;
}

bool isFirmwareSupported(int firmware)
{
    return firmware > 484;
}

QString unsupportedFirmwareMessage(const QString &contact)
{
    return QStringLiteral("This firmware is not supported by Veyra.\nPlease contact ") + contact +
           QLatin1Char('.');
}

QString defaultSupportContact()
{
    return QStringLiteral("your device supplier");
}

bool configuresAfterFirmwareReport(int firmware)
{
    return firmware > 910;
}

unsigned char stimulationRegister115(bool is1000SPS)
{
    return is1000SPS ? 0x00 : 0x01;
}

MultisampleConfig multisampleConfig(int firmware, bool is1000SPS, int channels)
{
    if (is1000SPS)
        return {2, 1};
    if (firmware > 1200 && channels > 20)
        return {firmware > 1238 ? 6 : 3, 1};
    return {1, 0};
}

bool switchesCompressionOn(int firmware, int channels)
{
    return firmware > 1212 && channels > 20;
}

int latestSupportedFirmwareVersion(QSettings &settings)
{
    const QString key = QLatin1String(latestVersionKey);
    bool ok = false;
    const int stored = settings.value(key).toInt(&ok);
    // A stored version that is missing, not a number, older or newer is overwritten, and its
    // warning flag is cleared with it.
    if (!settings.contains(key) || !ok || stored != LatestSupportedFirmware) {
        settings.setValue(key, LatestSupportedFirmware);
        settings.setValue(QLatin1String(latestWarningKey), false);
    }
    return settings.value(key).toInt();
}

bool firmwareTooNewWarning(QSettings &settings, int firmware)
{
    const int latest = latestSupportedFirmwareVersion(settings);
    if (firmware <= latest)
        return false;
    // For example, with the latest version at 1256, firmware 1260 warns on its first report only,
    // until the stored version changes and clears the flag.
    if (settings.value(QLatin1String(latestWarningKey), false).toBool())
        return false;
    settings.setValue(QLatin1String(latestWarningKey), true);
    return true;
}

DeviceStatusBits decodeDeviceStatus(int status, int firmware)
{
    DeviceStatusBits bits;
    // A vanished device reports only deviceGone, and every other bit stays false.
    if (status == DeviceManager::NoDevice) {
        bits.deviceGone = true;
        return bits;
    }
    bits.sdCardRecording = status & DeviceManager::SDCardRecording;
    bits.impedance = status & DeviceManager::ImpedanceMeasurement;
    bits.eegStreaming = status & DeviceManager::EEGStreaming;
    bits.stimulating = status & DeviceManager::Stimulating;
    bits.reportsSDCard = supportsSDCard(firmware) && bits.eegStreaming;
    return bits;
}

bool restartsStreamForSDCard(int firmware, bool sdCardRecordingPending)
{
    return supportsSDCard(firmware) && sdCardRecordingPending;
}

bool armsStimulationWatchdog(int firmware, bool is1000SPS, bool exportToSTIM, bool exportToZVDF)
{
    // At 1000 samples/s the watchdog is never armed, whatever the firmware or export settings.
    if (is1000SPS)
        return false;
    return firmware <= 910 || exportToSTIM || exportToZVDF;
}

QString stimulationAbortMessage(int result)
{
    switch (result) {
    case 1:
        return QStringLiteral("Stimulation was aborted by the ZVCBOX due to an impedance problem.");
    case 2:
        return QStringLiteral("Stimulation was aborted by the ZVCBOX due to a communication problem.");
    default:
        return QString();
    }
}

bool supportsSDCard(int firmware)
{
    return firmware > 1199;
}

QString sdCardFileName(const QDateTime &localTime)
{
    return localTime.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".sdeeg");
}

QByteArray experimentLengthBytes(qint32 seconds)
{
    // Converting to unsigned gives a negative length its two's-complement bytes. 3600 s gives 10
    // 0E 00 00.
    const quint32 value = quint32(seconds);
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

unsigned char sdCardMode(int timerDuration)
{
    // Zero or a negative duration means no length is set, so only the recording bit is sent.
    return timerDuration >= 1 ? 0x03 : 0x01;
}

float eegSampleRate(int samples, qint64 ms)
{
    if (ms <= 0)
        return 0.0f;
    // For example, 5000 samples over 10000 ms give 500 samples/s.
    return float(double(samples) * 1000.0 / double(ms));
}

} // namespace AcquisitionRules
