#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

// Stimulation settings of one channel as the session configured them.
struct SessionStimulationChannel
{
    QString position;          // electrode label of the channel
    // Standard configuration: 0 Not used, 1 EEG Recording, 2 Stimulation Anodal,
    // 3 Stimulation Cathodal, 4 Return. Advanced: 0 Not used, 1 EEG Recording,
    // 2 Stimulation, 3 Return.
    int type = 0;
    int amplitude = 0;         // standard, uA
    int offset = 0;            // standard, uA
    double frequency = 0.0;    // standard, Hz
    int percentageReturn = 0;  // standard, return channels
    int tAtdcs = 0;            // advanced: tDCS amplitude, uA
    int tAtacs = 0;            // advanced: tACS amplitude, uA
    double tFtacs = 0.0;       // advanced: tACS frequency, Hz
    int tPtacs = 0;            // advanced: tACS phase, degrees
    int tAtrns = 0;            // advanced: tRNS amplitude, uA
};

// Everything the session information file (".info") and the ZVDF header say about one
// recording. The controller fills it from its preferences, the device link, the window
// and the recording writer; the writers in sessionwriters.h turn it into bytes.
struct SessionFacts
{
    enum LineFilter { LineFilterUnknown, LineFilter50Hz, LineFilter60Hz, LineFilterOff };
    enum ConfigurationMode { StandardConfiguration = 0, AdvancedConfiguration = 1 };

    // Device.
    bool hasDeviceType = false;      // the "DeviceType" preference exists
    QString deviceType;              // its text
    bool eegOnlyMode = false;        // a stimulator that recorded EEG only
    quint64 deviceAddress = 0;       // Bluetooth address, 48 bits
    QString operatingSystem = QStringLiteral("Windows"); // "Windows 7", "Windows 8.1", ...
    int firmwareVersion = 0;         // 0 when the device reported none
    QString sdCardFileName;          // empty: no SD-card recording
    LineFilter lineFilter = LineFilterUnknown;
    bool eogCorrection = false;
    QVector<double> eog1Coefficients;
    QVector<double> eog2Coefficients;

    // Recording.
    QString recordingFileName;       // the ZVDF file (names the header's root element)
    quint64 firstEEGTimeStamp = 0;
    quint64 firstStimTimeStamp = 0;
    int numberOfChannels = 8;
    qint64 eegRecords = -1;          // -1: the writer has no count
    qint64 packetsLost = 0;
    qint64 packetsOverflow = 0;
    int samplingRate = 500;          // 500 or 1000
    QStringList electrodeLabels;     // one per channel as the window shows them
    bool recordAccelerometer = false;

    // Stimulation.
    int configurationMode = StandardConfiguration;
    qint64 stimulationRecords = 0;
    QString protocolName;
    int rampUpDuration = 0;
    int rampDownDuration = 0;
    bool sham = false;
    int shamRampDuration = 0;
    int stimulationDuration = 0;
    int tRNSFilter = 0;              // 0 none, 1 low, 2 band, 3 high
    int fc1tRNSFiltering = 0;
    int fc2tRNSFiltering = 0;
    int typeOfStimulation = 0;       // standard configuration: 0 tDCS, 1 tACS+, 2 tRNS+
    QVector<SessionStimulationChannel> stimulationChannels;

    // Markers and notes.
    QStringList markerDescriptions;  // nine, for marker codes 1 to 9
    QVector<int> eventCodes;         // codes recorded during the session, in order
    QString notes;

    // "Tessarin", "Kelora8", "Kelora20", "Kelora32" (the first the device type contains),
    // "" when it contains none, "Unknown" without a device type.
    QString deviceClass() const;
    bool isStimulatingSession() const;   // a stimulator that stimulated
    bool hasEEGGroup() const;            // an amplifier, or a stimulator in EEG-only mode
    // Channels the stimulation configuration uses for EEG and for stimulation.
    int stimulationEEGChannels() const;
    int stimulationChannelCount() const;
};

// Line filter status from the preferences "noiseFilterRecording" and "noiseFilter".
SessionFacts::LineFilter lineFilterFromPreferences(bool keysPresent, bool filterRecording, int choice);

// Description of an event code in the trigger tables.
QString eventCodeDescription(int code);
