#pragma once

#include "controllerpreferences.h"

#include <QByteArray>
#include <QDateTime>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>

// The controller's rules for choosing, configuring and watching a device, as plain
// functions: device entries and addresses, the stored device type, the EEG register
// values that depend on firmware and channel count, the firmware checks, the status
// bits, the SD-card register block and the link-rate figure. The controller calls
// them and does the register writes and signalling itself.
namespace AcquisitionRules {

using DeviceAddress = ControllerPreferences::DeviceAddress; // least significant byte first

// ---- Device entries and addresses ----

// "XX:XX:XX:XX:XX:XX": most significant byte first, two upper-case digits each.
QString addressText(const DeviceAddress &address);
// The text of a device entry: name, a blank and the address in parentheses,
// e.g. "ZV-KELORA8 (00:07:80:4B:2A:0F)".
QString deviceEntryText(const QString &name, const DeviceAddress &address);
// Parses "XX:XX:XX:XX:XX:XX" into out (first part = most significant byte = out[5]).
// Not six parts: false, out untouched. A part that is not a hexadecimal number from
// 0 to FF: false, out all zero.
bool parseMacAddress(const QString &text, DeviceAddress &out);
// The address of a device entry: the text after the last "(" up to a closing ")" at
// the very end, parsed as above. No "(" or no final ")": false, out untouched.
bool macFromDeviceName(const QString &entry, DeviceAddress &out);
// True when every byte is zero (no device selected).
bool isZeroAddress(const DeviceAddress &address);

// Asks the device link for the name and address of one list index; false when the
// link could not give them.
using DeviceInfoCall = std::function<bool(int index, QString &name, DeviceAddress &address)>;
// One entry per index 0 .. count - 1. The name and address are cleared before each call
// and an index whose call fails is skipped, so no entry repeats an earlier device or
// shows what was never filled in.
QStringList deviceEntries(int count, const DeviceInfoCall &info);
// The list offered for selection: paired, then not-paired, then remembered entries,
// each entry once (the first kept) and never the selected entry itself.
QStringList deviceList(const QStringList &paired, const QStringList &notPaired, const QStringList &remembered,
                       const QString &selectedEntry);
// A device list as the log shows it: ("first", "second").
QString quotedList(const QStringList &list);

// ---- Monitor pass ----

// After a failed pass has raised the fail count to failCount: whether it rescans
// (every second failure from the second on).
bool rescansAfterFailure(int failCount);
// Whether a refused opening removes the pairing: the first refusal always, afterwards
// whenever the fail count is a multiple of 4.
bool removesPairing(bool pairingRemovedBefore, int failCount);
// Whether the already-connected count asks the user to switch the device off and on
// (every second time).
bool asksToRestartConnectedDevice(int alreadyConnectedCount);
// The message shown when a device does not answer or stays connected elsewhere.
QString restartDeviceMessage();

// ---- Device type ----

// The "DeviceType" preference text for an entry by its name prefix ("Kelora8",
// "Kelora20", "Kelora32", "TessarinTCS", "Tessarin"), or "Wrong" for none.
QString deviceTypeText(const QString &entry);

// ---- EEG registers ----

// EEG register 1 (acquisition mode): an amplifier with firmware 592 or lower gets 0xA6;
// otherwise 0x85 at 1000 samples/s and 0x86 at 500 samples/s.
unsigned char eegRegister1(bool stimulationDevice, int firmware, bool is1000SPS);
// The channel-power mask for EEG registers 64..67, least significant byte first (register
// 64): the complement of the lowest `channels` bits; all ones for fewer than 1 channel.
// Computed in 64 bits, so 32 channels give four zero bytes.
QByteArray channelPowerMask(int channels);
// Whether EEG register 68 receives the channel count (firmware above 1205).
bool writesChannelCountRegister(int firmware);

// ---- Firmware-dependent configuration ----

constexpr int LatestSupportedFirmware = 1256;

// Firmware 484 or lower is not supported.
bool isFirmwareSupported(int firmware);
// The message shown before an unsupported device is closed; contact names who helps
// (the "supportContact" preference).
QString unsupportedFirmwareMessage(const QString &contact);
// Neutral default of the "supportContact" preference.
QString defaultSupportContact();

// Whether register 115, multi-sample and compression are configured after the
// firmware report (firmware above 910).
bool configuresAfterFirmwareReport(int firmware);
// Stimulation register 115: 0x00 at 1000 samples/s, else 0x01.
unsigned char stimulationRegister115(bool is1000SPS);

struct MultisampleConfig
{
    int samplesPerBeacon;
    int multisample;
};
// 1000 samples/s: 2 per beacon, multi-sample on. Firmware above 1200 with more than 20
// channels: 6 per beacon above firmware 1238, else 3, multi-sample on. Otherwise 1, off.
MultisampleConfig multisampleConfig(int firmware, bool is1000SPS, int channels);
// Whether compression is switched on (firmware above 1212 and more than 20 channels);
// false means the compression setting is left as it is.
bool switchesCompressionOn(int firmware, int channels);

// The "latestSupportedFWVersion" getter: forces the key to the newest known version,
// clearing "latestSupportedFWVersionWarning" when it had to, and returns it.
int latestSupportedFirmwareVersion(QSettings &settings);
// Whether a reported version earns the newer-than-known warning. The warning is given
// once: the first time it stores true under "latestSupportedFWVersionWarning".
bool firmwareTooNewWarning(QSettings &settings, int firmware);

// ---- Device status ----

struct DeviceStatusBits
{
    bool deviceGone = false;      // status 255
    bool reportsSDCard = false;   // firmware above 1199 and EEG streaming
    bool sdCardRecording = false; // bit value 1
    bool impedance = false;       // bit value 2
    bool eegStreaming = false;    // bit value 4
    bool stimulating = false;     // bit value 8
};
DeviceStatusBits decodeDeviceStatus(int status, int firmware);
// Whether an EEG-OFF restarts the stream for a pending SD-card recording.
bool restartsStreamForSDCard(int firmware, bool sdCardRecordingPending);
// Whether an STM-ON arms the stimulation data watchdog (not counting one already armed).
bool armsStimulationWatchdog(int firmware, bool is1000SPS, bool exportToSTIM, bool exportToZVDF);
// The user message for stimulation register 114 at the end of a stimulation: the
// impedance text for 1, the communication text for 2, empty for anything else.
QString stimulationAbortMessage(int result);

// ---- SD-card recording ----

// Whether SD-card recording exists for the firmware (above 1199).
bool supportsSDCard(int firmware);
// The SD-card file name: "yyyyMMddHHmmss.sdeeg" of the given local time.
QString sdCardFileName(const QDateTime &localTime);
// The experiment length as 4 bytes, least significant first.
QByteArray experimentLengthBytes(qint32 seconds);
// The mode byte: 1 (recording on), plus 2 when an experiment length of 1 s or more is set.
unsigned char sdCardMode(int timerDuration);

// ---- Link statistics ----

// Samples per second over the milliseconds since the last check; 0 when ms is 0 or less.
float eegSampleRate(int samples, qint64 ms);

} // namespace AcquisitionRules
