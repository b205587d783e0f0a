/*
 * Works out the device class and channel counts from the session's facts, maps the line-filter
 * preferences to a status, and names event codes. The class is the first listed name that the
 * device type contains. The stimulating-session and EEG-group tests both build on that class, so
 * the order of names in deviceClass decides which one wins when a type text contains several.
 */
#include "sessionfacts.h"

QString SessionFacts::deviceClass() const
{
    if (!hasDeviceType)
        return QStringLiteral("Unknown");
    // The names are tried in this order, and the first one found inside the device type is
    // returned. An empty result means a type was given but matched no name.
    for (const char *name : {"Tessarin", "Kelora8", "Kelora20", "Kelora32"})
        if (deviceType.contains(QLatin1String(name)))
            return QLatin1String(name);
    return QString();
}

bool SessionFacts::isStimulatingSession() const
{
    return deviceClass() == QLatin1String("Tessarin") && !eegOnlyMode;
}

bool SessionFacts::hasEEGGroup() const
{
    const QString c = deviceClass();
    return c == QLatin1String("Kelora8") || c == QLatin1String("Kelora20") || c == QLatin1String("Kelora32")
           || (c == QLatin1String("Tessarin") && eegOnlyMode);
}

int SessionFacts::stimulationEEGChannels() const
{
    int n = 0;
    // Only the first numberOfChannels entries count, and the loop stops at the end of
    // stimulationChannels, so a shorter list gives a smaller count instead of reading past its
    // end.
    for (int c = 0; c < numberOfChannels && c < stimulationChannels.size(); ++c)
        if (stimulationChannels.at(c).type == 1)
            ++n;
    return n;
}

int SessionFacts::stimulationChannelCount() const
{
    int n = 0;
    for (int c = 0; c < numberOfChannels && c < stimulationChannels.size(); ++c) {
        const int t = stimulationChannels.at(c).type;
        // Standard mode counts anodal, cathodal and return channels (types 2, 3 and 4). Advanced
        // mode counts only type 2, so its return channels (type 3) are left out.
        if (configurationMode == StandardConfiguration ? (t == 2 || t == 3 || t == 4) : t == 2)
            ++n;
    }
    return n;
}

SessionFacts::LineFilter lineFilterFromPreferences(bool keysPresent, bool filterRecording, int choice)
{
    // Missing keys give Unknown before filtering is considered, and recording without filtering
    // gives Off whatever the choice.
    if (!keysPresent)
        return SessionFacts::LineFilterUnknown;
    if (!filterRecording)
        return SessionFacts::LineFilterOff;
    // Choice 0 is 60 Hz, 1 is 50 Hz and 2 is Off; any other value gives Unknown.
    switch (choice) {
    case 0:
        return SessionFacts::LineFilter60Hz;
    case 1:
        return SessionFacts::LineFilter50Hz;
    case 2:
        return SessionFacts::LineFilterOff;
    default:
        return SessionFacts::LineFilterUnknown;
    }
}

QString eventCodeDescription(int code)
{
    switch (code) {
    case 201:
        return QStringLiteral("Start Stimulation");
    case 202:
        return QStringLiteral("Stop Stimulation");
    case 203:
        return QStringLiteral("Corvane Amplitude Change");
    case 204:
        return QStringLiteral("Corvane Frequency Change");
    case 205:
        return QStringLiteral("Corvane Phase Change");
    default:
        return QString();
    }
}
