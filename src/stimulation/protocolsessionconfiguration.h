#pragma once

#include <QMetaType>
#include <QString>

#include "protocolelectrode.h"

// One stimulation protocol: timing in seconds, sham settings, the tRNS filter and eight
// electrode entries (channels 1 to 8 at indexes 0 to 7). A plain value: copying it by
// copy construction clamps the six timing fields at 0, assignment copies every field as it is.
class ProtocolSessionConfiguration
{
public:
    enum ProtocolType { Basic = 0, Advanced = 1 };
    enum ErrorBehavior { SKIP = 0, REPEAT = 1, CONTINUE = 2 };
    enum BasicStimulationType { tDCS = 0, tACS = 1, tRNS = 2 };
    enum TrnsFilterType { NONE = 0, LOWPASS = 1, BANDPASS = 2, HIGHPASS = 3 };
    // Roles understood by countElectrodesOfType.
    enum ElectrodeRole { RoleNotUsed = 0, RoleEEG = 1, RoleStimulation = 2, RoleAnodal = 3, RoleCathodal = 4,
                         RoleReturn = 5 };

    static constexpr int electrodeCount = 8;

    ProtocolSessionConfiguration() = default;
    ProtocolSessionConfiguration(const ProtocolSessionConfiguration &other);
    ProtocolSessionConfiguration &operator=(const ProtocolSessionConfiguration &other) = default;
    ~ProtocolSessionConfiguration() = default;

    QString getName() const { return name; }
    void setName(const QString &newName) { name = newName; }
    // Index 0 to 7; callers keep to the range.
    const ProtocolElectrode &electrodeAt(int index) const { return electrodes[index]; }
    void setElectrode(const ProtocolElectrode &electrode, int index) { electrodes[index] = electrode; }

    int countElectrodesOfType(int role) const;
    int countBasicElectrodeType(int type) const;
    int countAdvancedElectrodeType(int type) const;
    // Position of the first Advanced return electrode; empty when there is none.
    QString returnElectrodePosition() const;
    // Position of the first Basic anodal or cathodal electrode; empty when there is none.
    QString basicStimulationElectrodePosition() const;
    qint64 sumAtrns() const;
    qint64 sumAtdcs() const;
    double returnCurrentPowerEstimate() const;
    double basicCurrentPowerEstimate() const;

    // Name, a tab, and a one-line description of the currents.
    QString summaryText() const;
    // Multi-line text for the log.
    QString toString() const;

    int protocolId = -1;
    QString name;
    QString description;
    int protocolType = Advanced;
    int errorBehavior = SKIP;
    int percentageSessionRestart = 0;
    int percentageSessionSkip = 0;
    int protocolBasicType = tDCS;
    int stimulationDuration = 0;
    int rampUpDuration = 0;
    int rampDownDuration = 0;
    int preEEG = 0;
    int postEEG = 0;
    int fc1tRNS = 0;
    int fc2tRNS = 500;
    int trnsFiltering = NONE;
    bool isSham = false;
    int rampSham = 0;
    ProtocolElectrode electrodes[electrodeCount];
    bool isTACSorTRNS = false;
    QString displayText;
    QString displayReference;
    QString displayLink;
};

Q_DECLARE_METATYPE(ProtocolSessionConfiguration)

// The name accessors as free functions; they behave as the members.
QString getName(const ProtocolSessionConfiguration &configuration);
void setName(ProtocolSessionConfiguration &configuration, const QString &name);

// Electrode type mappings. Basic anodal and cathodal become the Advanced return electrode,
// a Basic return electrode becomes an Advanced stimulation electrode.
int basicToAdvancedElectrodeType(int basicType);
int advancedToBasicElectrodeType(int advancedType);

// Worst-case magnitude of one electrode's current: |Atdcs| + |Atacs| + 3 x |Atrns| microamperes.
// Every term counts with its magnitude, so a negative tACS or tRNS amplitude can never make a
// channel look weaker than it is. Saturates at the int range.
int electrodePeakCurrent(const ProtocolElectrode &electrode);
// True when electrodePeakCurrent is at most 2000 microamperes.
bool isElectrodePeakWithinLimit(const ProtocolElectrode &electrode);

// True when the eight Advanced entries match: the same electrodeTypeAdv, and for stimulation
// electrodes (type 2) the same Atdcs, Atacs, Ftacs, Ptacs and Atrns.
bool compareAdvancedElectrodes(const ProtocolSessionConfiguration &a, const ProtocolSessionConfiguration &b);
bool equalAdvancedElectrodes(const ProtocolSessionConfiguration &a, const ProtocolSessionConfiguration &b);
bool equalBasicElectrodes(const ProtocolSessionConfiguration &a, const ProtocolSessionConfiguration &b);
// True when both configurations deliver the same stimulation (compared in Advanced form with
// the same timing and sham settings); names, texts, positions and the tRNS filter do not count.
bool isSameProtocolConfiguration(const ProtocolSessionConfiguration &a, const ProtocolSessionConfiguration &b);
// Rewrites a Basic configuration in place as Advanced; an Advanced one is left as it is.
// Returns true, always.
bool convertToAdvanced(ProtocolSessionConfiguration &configuration);

// Registers "ProtocolSessionConfiguration" for queued connections; calling it again is harmless.
void registerStimulationMetaTypes();
