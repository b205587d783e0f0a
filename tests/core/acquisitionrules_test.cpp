/*
 * Pins the behaviour of the AcquisitionRules free functions with table-driven cases. It covers how
 * device entries and MAC addresses are written and parsed, and which register values, power masks
 * and multisample settings follow from firmware number and channel count. It also covers how
 * device status bits decode, how the firmware-too-new warning is remembered in QSettings, and how
 * device lists and monitor failure counters behave. Each row streams its inputs into the failure
 * message so a broken case names itself, and settings tests use a throwaway INI file so runs share
 * no stored state.
 */
#include "acquisitionrules.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace AcquisitionRules;

namespace {

// Gives each settings test its own INI file inside a temporary directory; dir is declared first so
// it is built before settings uses its path, and the file disappears with the directory when the
// struct is destroyed.
struct TempSettings {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
};

// Lets expected masks and length fields be written as hex byte lists; each int is narrowed to
// char, so 0xFF becomes the single byte 0xFF.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Bytes are held lowest first and printed in reverse, so this address reads 00:07:80:4B:2A:0F as
// text.
const DeviceAddress kelora{0x0F, 0x2A, 0x4B, 0x80, 0x07, 0x00};

} // namespace

// The entry is the name followed by the address in parentheses, parsing the entry gives the same
// bytes back, and the settings key prefix uses the same reversed order in lower-case hex without
// separators.
TEST(AcquisitionRules, EntryTextAndAddressBothWays)
{
    const QString entry = deviceEntryText(QStringLiteral("ZV-KELORA8"), kelora);
    EXPECT_EQ(entry, QStringLiteral("ZV-KELORA8 (00:07:80:4B:2A:0F)"));
    DeviceAddress parsed{};
    ASSERT_TRUE(macFromDeviceName(entry, parsed));
    EXPECT_EQ(parsed, kelora);
    EXPECT_EQ(deviceEntryText(QStringLiteral("ZV-KELORA8"), parsed), entry);
    EXPECT_EQ(ControllerPreferences::deviceKeyPrefix(parsed), QStringLiteral("0007804b2a0f"));

    // 0x0A at every position is written with its leading zero.
    for (int i = 0; i < 6; ++i) {
        // Byte i lands at character (5 - i) * 3 of the text because the text is reversed, e.g. i =
        // 0 is the last pair at offset 15.
        DeviceAddress address{0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
        address[size_t(i)] = 0x0A;
        const QString text = addressText(address);
        EXPECT_EQ(text.mid((5 - i) * 3, 2), QStringLiteral("0A")) << i;
        DeviceAddress back{};
        EXPECT_TRUE(parseMacAddress(text, back));
        EXPECT_EQ(back, address);
    }
    // A value-initialised DeviceAddress is all zeros; a single nonzero byte is enough to make it
    // non-zero.
    EXPECT_TRUE(isZeroAddress(DeviceAddress{}));
    EXPECT_FALSE(isZeroAddress(kelora));
}

// Two failure modes: a wrong count of colon-separated parts fails before the output is touched,
// while the right count with a bad part fails and leaves the output zeroed; parts may have one or
// two hex digits in either case.
TEST(AcquisitionRules, ParseMacAddressFailures)
{
    const DeviceAddress before{1, 2, 3, 4, 5, 6};
    const DeviceAddress zero{};
    struct Case {
        const char *text;
        bool ok;
        DeviceAddress expected;
    };
    const Case cases[] = {
        {"00:07:80:4B:2A:0F", true, kelora},
        {"0:7:80:4b:2a:f", true, kelora},
        {"AB:CD:EF:01:23", false, before},       // five parts: untouched
        {"AB:CD:EF:01:23:45:67", false, before}, // seven parts: untouched
        {"", false, before},
        {"AB:CD:XY:01:23:45", false, zero},      // a part that is no number: zeroed
        {"AB::EF:01:23:45", false, zero},
        {"AB:CD:EF:01:23:100", false, zero},     // more than one byte
        {"AB:CD:EF:01:23:-1", false, zero},
    };
    for (const Case &c : cases) {
        // Starting from a non-zero address lets an untouched output be told apart from a zeroed
        // one.
        DeviceAddress out = before;
        EXPECT_EQ(parseMacAddress(QString::fromLatin1(c.text), out), c.ok) << c.text;
        EXPECT_EQ(out, c.expected) << c.text;
    }
}

// The address must sit in the last parenthesised group, which must end the entry: a trailing space
// or a missing close fails without touching the output, and a bad address inside fails like
// parseMacAddress, leaving zeros.
TEST(AcquisitionRules, MacFromDeviceName)
{
    const DeviceAddress before{1, 2, 3, 4, 5, 6};
    struct Case {
        const char *entry;
        bool ok;
        DeviceAddress expected;
    };
    const Case cases[] = {
        {"ZV-KELORA8 (00:07:80:4B:2A:0F)", true, kelora},
        {"ZV-KELORA8 (lab) (00:07:80:4B:2A:0F)", true, kelora}, // the last parenthesis holds
        {"ZV-KELORA8", false, before},
        {"ZV-KELORA8 (00:07:80:4B:2A:0F", false, before},
        {"ZV-KELORA8 (00:07:80:4B:2A:0F) ", false, before},
        {"ZV-KELORA8 (00:07:80:4B:2A)", false, before},
        {"ZV-KELORA8 (00:07:80:4B:2A:QQ)", false, DeviceAddress{}},
    };
    for (const Case &c : cases) {
        DeviceAddress out = before;
        EXPECT_EQ(macFromDeviceName(QString::fromLatin1(c.entry), out), c.ok) << c.entry;
        EXPECT_EQ(out, c.expected) << c.entry;
    }
}

// The type comes from a case-sensitive name prefix; the longer -TCS form must win over its shorter
// prefix, and lower case, unknown prefixes and empty text give Wrong.
TEST(AcquisitionRules, DeviceTypeByNamePrefix)
{
    const std::pair<const char *, const char *> cases[] = {
        {"ZV-KELORA8 (00:07:80:4B:2A:0F)", "Kelora8"},
        {"ZV-KELORA20 (00:07:80:4B:2A:0F)", "Kelora20"},
        {"ZV-KELORA32 (00:07:80:4B:2A:0F)", "Kelora32"},
        {"ZV-TESSARIN-TCS (00:07:80:4B:2A:0F)", "TessarinTCS"},
        {"ZV-TESSARIN (00:07:80:4B:2A:0F)", "Tessarin"},
        {"zv-kelora8 (00:07:80:4B:2A:0F)", "Wrong"},
        {"ZV-OTHER (00:07:80:4B:2A:0F)", "Wrong"},
        {"", "Wrong"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(deviceTypeText(QString::fromLatin1(c.first)), QString::fromLatin1(c.second)) << c.first;
}

// The mask holds one bit per channel, lowest byte and bit first, set for each channel beyond the
// count: 1 channel gives 0xFE then three 0xFF, counts at or below 0 set all 32 bits, and counts of
// 32 or more clear them all.
TEST(AcquisitionRules, EEGRegisterValues)
{
    struct Case {
        int channels;
        QByteArray mask;
    };
    const Case cases[] = {
        {8, bytes({0x00, 0xFF, 0xFF, 0xFF})},
        {20, bytes({0x00, 0x00, 0xF0, 0xFF})},
        {31, bytes({0x00, 0x00, 0x00, 0x80})},
        {32, bytes({0x00, 0x00, 0x00, 0x00})},
        {1, bytes({0xFE, 0xFF, 0xFF, 0xFF})},
        {0, bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {-3, bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {64, bytes({0x00, 0x00, 0x00, 0x00})},
        {70, bytes({0x00, 0x00, 0x00, 0x00})},
    };
    for (const Case &c : cases)
        EXPECT_EQ(channelPowerMask(c.channels), c.mask) << c.channels;

    // With the first flag false, firmware 592 gives the same value whatever the third flag, and
    // from 593 on the third flag picks between two values; with the first flag true the third flag
    // picks them at firmware 500 too.
    EXPECT_EQ(eegRegister1(false, 592, false), 0xA6);
    EXPECT_EQ(eegRegister1(false, 592, true), 0xA6);
    EXPECT_EQ(eegRegister1(false, 593, false), 0x86);
    EXPECT_EQ(eegRegister1(false, 1256, true), 0x85);
    EXPECT_EQ(eegRegister1(true, 500, false), 0x86);
    EXPECT_EQ(eegRegister1(true, 500, true), 0x85);

    // The channel-count register is written from firmware 1206 on.
    EXPECT_FALSE(writesChannelCountRegister(1205));
    EXPECT_TRUE(writesChannelCountRegister(1206));
}

// At 500 samples/s, firmware 1201 on sends 3 samples per beacon and 1239 on sends 6, while
// firmware 1200 or 20 or fewer channels keep 1 with multisample off. With is1000SPS set, 2 per
// beacon is used even at 950 or with 8 channels. Compression starts at 1213 with more than 20
// channels.
TEST(AcquisitionRules, MultisampleAndCompressionByFirmwareAndChannels)
{
    struct Case {
        int firmware;
        bool is1000SPS;
        int channels;
        int perBeacon;
        int multisample;
        bool compression;
    };
    const Case cases[] = {
        {1200, false, 32, 1, 0, false},
        {1201, false, 32, 3, 1, false},
        {1212, false, 32, 3, 1, false},
        {1213, false, 32, 3, 1, true},
        {1238, false, 32, 3, 1, true},
        {1239, false, 32, 6, 1, true},
        {1256, false, 32, 6, 1, true},
        {1256, false, 20, 1, 0, false},
        {1256, false, 21, 6, 1, true},
        {1256, false, 8, 1, 0, false},
        {1256, true, 8, 2, 1, false},
        {950, true, 32, 2, 1, false},
        {1256, true, 32, 2, 1, true},
    };
    for (const Case &c : cases) {
        const MultisampleConfig config = multisampleConfig(c.firmware, c.is1000SPS, c.channels);
        EXPECT_EQ(config.samplesPerBeacon, c.perBeacon) << c.firmware << " " << c.channels << " " << c.is1000SPS;
        EXPECT_EQ(config.multisample, c.multisample) << c.firmware << " " << c.channels << " " << c.is1000SPS;
        EXPECT_EQ(switchesCompressionOn(c.firmware, c.channels), c.compression) << c.firmware << " " << c.channels;
    }
    // Configuring after the firmware report starts at 911, and the stimulation flag maps inversely
    // to 0x00 or 0x01.
    EXPECT_FALSE(configuresAfterFirmwareReport(910));
    EXPECT_TRUE(configuresAfterFirmwareReport(911));
    EXPECT_EQ(stimulationRegister115(true), 0x00);
    EXPECT_EQ(stimulationRegister115(false), 0x01);
}

// Firmware 485 and later is supported; the message wraps the given contact in a fixed two-line
// text, and the built-in contact is never empty.
TEST(AcquisitionRules, FirmwareSupportAndMessage)
{
    EXPECT_FALSE(isFirmwareSupported(0));
    EXPECT_FALSE(isFirmwareSupported(484));
    EXPECT_TRUE(isFirmwareSupported(485));
    EXPECT_EQ(unsupportedFirmwareMessage(QStringLiteral("support@example.org")),
              QStringLiteral("This firmware is not supported by Veyra.\nPlease contact support@example.org."));
    EXPECT_FALSE(defaultSupportContact().isEmpty());
}

// The first read stores the program's own version, 1256, with the flag false; a newer firmware
// warns once and sets the flag, so later newer ones stay silent; an unreadable stored value is
// replaced by 1256 with the flag cleared.
TEST(AcquisitionRules, FirmwareTooNewWarnsOnce)
{
    TempSettings t;
    QSettings &s = t.settings;
    EXPECT_EQ(latestSupportedFirmwareVersion(s), 1256);
    EXPECT_EQ(s.value(QStringLiteral("latestSupportedFWVersion")).toInt(), 1256);
    EXPECT_FALSE(s.value(QStringLiteral("latestSupportedFWVersionWarning")).toBool());

    EXPECT_FALSE(firmwareTooNewWarning(s, 1256));
    EXPECT_TRUE(firmwareTooNewWarning(s, 1300));
    EXPECT_TRUE(s.value(QStringLiteral("latestSupportedFWVersionWarning")).toBool());
    EXPECT_FALSE(firmwareTooNewWarning(s, 1300));
    EXPECT_FALSE(firmwareTooNewWarning(s, 1400));

    // A stored known version other than the program's own is forced back and the
    // warning may be given again.
    s.setValue(QStringLiteral("latestSupportedFWVersion"), 1250);
    EXPECT_TRUE(firmwareTooNewWarning(s, 1300));
    EXPECT_EQ(s.value(QStringLiteral("latestSupportedFWVersion")).toInt(), 1256);
    s.setValue(QStringLiteral("latestSupportedFWVersion"), QStringLiteral("garbage"));
    EXPECT_EQ(latestSupportedFirmwareVersion(s), 1256);
    EXPECT_FALSE(s.value(QStringLiteral("latestSupportedFWVersionWarning")).toBool());
}

// Status 255 marks the device gone with all other bits false; otherwise bit 0 is SD recording, bit
// 1 impedance, bit 2 EEG streaming and bit 3 stimulating, and reportsSDCard is set in these rows
// when bit 2 is set at firmware 1200 or later.
TEST(AcquisitionRules, DeviceStatusBits)
{
    struct Case {
        int status;
        int firmware;
        bool gone, reportsSD, sd, imp, eeg, stm;
    };
    const Case cases[] = {
        {255, 1256, true, false, false, false, false, false},
        {0, 1256, false, false, false, false, false, false},
        {5, 1199, false, false, true, false, true, false},
        {5, 1200, false, true, true, false, true, false},
        {4, 1200, false, true, false, false, true, false},
        {1, 1256, false, false, true, false, false, false},
        {2, 1256, false, false, false, true, false, false},
        {8, 1256, false, false, false, false, false, true},
        {15, 1256, false, true, true, true, true, true},
    };
    for (const Case &c : cases) {
        const DeviceStatusBits bits = decodeDeviceStatus(c.status, c.firmware);
        EXPECT_EQ(bits.deviceGone, c.gone) << c.status << "@" << c.firmware;
        EXPECT_EQ(bits.reportsSDCard, c.reportsSD) << c.status << "@" << c.firmware;
        EXPECT_EQ(bits.sdCardRecording, c.sd) << c.status << "@" << c.firmware;
        EXPECT_EQ(bits.impedance, c.imp) << c.status << "@" << c.firmware;
        EXPECT_EQ(bits.eegStreaming, c.eeg) << c.status << "@" << c.firmware;
        EXPECT_EQ(bits.stimulating, c.stm) << c.status << "@" << c.firmware;
    }

    // The stream restarts for the SD card only from firmware 1200 with the flag set.
    EXPECT_TRUE(restartsStreamForSDCard(1200, true));
    EXPECT_FALSE(restartsStreamForSDCard(1199, true));
    EXPECT_FALSE(restartsStreamForSDCard(1256, false));

    // Up to firmware 910 the watchdog arms with the other flags false; later firmware needs the
    // third or fourth flag.
    EXPECT_FALSE(armsStimulationWatchdog(900, true, true, true)); // 1000 samples/s never
    EXPECT_FALSE(armsStimulationWatchdog(911, false, false, false));
    EXPECT_TRUE(armsStimulationWatchdog(910, false, false, false));
    EXPECT_TRUE(armsStimulationWatchdog(1256, false, true, false));
    EXPECT_TRUE(armsStimulationWatchdog(1256, false, false, true));

    // Only abort codes 1 and 2 have texts; 0 and 3 give an empty string.
    EXPECT_EQ(stimulationAbortMessage(1),
              QStringLiteral("Stimulation was aborted by the ZVCBOX due to an impedance problem."));
    EXPECT_EQ(stimulationAbortMessage(2),
              QStringLiteral("Stimulation was aborted by the ZVCBOX due to a communication problem."));
    EXPECT_TRUE(stimulationAbortMessage(0).isEmpty());
    EXPECT_TRUE(stimulationAbortMessage(3).isEmpty());
}

// SD cards need firmware 1200; the file name is the timestamp as yyyyMMddhhmmss plus the
// extension, 20 characters; the length goes out as four little-endian bytes, e.g. 600 = 0x0258
// gives 58 02 00 00; any positive length selects mode 0x03, zero or below 0x01.
TEST(AcquisitionRules, SDCardBlock)
{
    EXPECT_FALSE(supportsSDCard(1199));
    EXPECT_TRUE(supportsSDCard(1200));
    const QString name = sdCardFileName(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7)));
    EXPECT_EQ(name, QStringLiteral("20261214090507.sdeeg"));
    EXPECT_EQ(name.size(), 20);
    EXPECT_EQ(experimentLengthBytes(600), bytes({0x58, 0x02, 0x00, 0x00}));
    EXPECT_EQ(experimentLengthBytes(0x12345678), bytes({0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(sdCardMode(600), 0x03);
    EXPECT_EQ(sdCardMode(1), 0x03);
    EXPECT_EQ(sdCardMode(0), 0x01);
    EXPECT_EQ(sdCardMode(-5), 0x01);
}

// The rate is samples per elapsed milliseconds times 1000, e.g. 1001 samples over 1001 ms gives
// 1000; zero or negative time gives 0 instead of dividing.
TEST(AcquisitionRules, EEGSampleRate)
{
    EXPECT_EQ(eegSampleRate(500, 0), 0.0f);   // first check after construction
    EXPECT_EQ(eegSampleRate(500, -10), 0.0f);
    EXPECT_FLOAT_EQ(eegSampleRate(500, 1000), 500.0f);
    EXPECT_FLOAT_EQ(eegSampleRate(1001, 1001), 1000.0f);
}

// Each index gets a fresh empty name and zero address; a false return drops the index even after a
// partial write, a success with no name keeps just the parenthesised zero address, and a null
// callback yields an empty list.
TEST(AcquisitionRules, DeviceEntriesSkipFailedCallsAndNeverReuseBuffers)
{
    // Index 1 fails after writing half its answer; index 2 succeeds without a name.
    int calls = 0;
    const QStringList entries = deviceEntries(4, [&](int index, QString &name, DeviceAddress &address) {
        ++calls;
        EXPECT_TRUE(name.isEmpty()) << index;
        EXPECT_TRUE(isZeroAddress(address)) << index;
        switch (index) {
        case 0:
            name = QStringLiteral("ZV-KELORA8");
            address = kelora;
            return true;
        case 1:
            name = QStringLiteral("ZV-HALF");
            return false;
        case 2:
            return true;
        default:
            name = QStringLiteral("ZV-KELORA32");
            address = {1, 2, 3, 4, 5, 6};
            return true;
        }
    });
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(entries, QStringList({QStringLiteral("ZV-KELORA8 (00:07:80:4B:2A:0F)"),
                                    QStringLiteral(" (00:00:00:00:00:00)"),
                                    QStringLiteral("ZV-KELORA32 (06:05:04:03:02:01)")}));
    EXPECT_TRUE(deviceEntries(0, nullptr).isEmpty());
    EXPECT_TRUE(deviceEntries(2, nullptr).isEmpty());
}

// The merged list keeps first-seen order over the three inputs, drops duplicates and leaves out
// the selected entry, so a list holding only the selection comes back empty.
TEST(AcquisitionRules, DeviceListOrderWithoutDuplicatesOrSelection)
{
    const QString a = QStringLiteral("ZV-KELORA8 (00:07:80:4B:2A:0F)");
    const QString b = QStringLiteral("ZV-KELORA20 (00:07:80:4B:2A:10)");
    const QString c = QStringLiteral("ZV-TESSARIN (00:07:80:4B:2A:11)");
    const QString d = QStringLiteral("ZV-KELORA32 (00:07:80:4B:2A:12)");
    EXPECT_EQ(deviceList({a, b}, {c, a}, {d, b, c}, QString()), QStringList({a, b, c, d}));
    EXPECT_EQ(deviceList({a, b}, {c, a}, {d, b, a}, a), QStringList({b, c, d}));
    EXPECT_TRUE(deviceList({a}, {a}, {a}, a).isEmpty());
}

TEST(AcquisitionRules, MonitorFailureCounters)
{
    // Four failed passes in a row rescan in passes 2 and 4 only.
    const bool rescans[] = {false, false, true, false, true, false, true};
    // Of the counts shown, rescans happen at 2, 4 and 6.
    for (int count = 0; count <= 6; ++count)
        EXPECT_EQ(rescansAfterFailure(count), rescans[count]) << count;

    // Refused openings: the first removes the pairing, later ones at counts 0, 4, 8.
    EXPECT_TRUE(removesPairing(false, 1));
    EXPECT_TRUE(removesPairing(false, 3));
    // With the first flag true the pairing is removed only at multiples of 4; with it false, at
    // every count tried.
    for (int count = 0; count <= 9; ++count)
        EXPECT_EQ(removesPairing(true, count), count % 4 == 0) << count;

    // Restart is asked at counts 2 and 4, not at 1 or 3.
    EXPECT_FALSE(asksToRestartConnectedDevice(1));
    EXPECT_TRUE(asksToRestartConnectedDevice(2));
    EXPECT_FALSE(asksToRestartConnectedDevice(3));
    EXPECT_TRUE(asksToRestartConnectedDevice(4));
    EXPECT_EQ(restartDeviceMessage(),
              QStringLiteral("Please, switch off the Kelora/Tessarin and, after 5 seconds, switch it on again."));
}
