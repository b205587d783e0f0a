/*
 * Holds helpers over a ProtocolSessionConfiguration's electrodes: role counts, positions, current
 * power estimates, Basic/Advanced type mapping, peak limits, comparisons, and convertToAdvanced,
 * which rewrites a Basic protocol as the equivalent Advanced one. isSameProtocolConfiguration
 * converts copies of both records first, so a Basic and an Advanced record compare by their
 * Advanced electrodes. Amplitude arithmetic runs in 64 bits, and saturate clamps results back to
 * int.
 */
#include "protocolsessionconfiguration.h"

#include <QDebug>

#include <algorithm>
#include <limits>

namespace {

int clampAtZero(int v)
{
    return v < 0 ? 0 : v;
}

// Clamps a 64-bit value to the int range; values inside it pass through unchanged.
int saturate(qint64 v)
{
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(v);
}

} // namespace

// After a plain copy, every negative duration becomes 0, so a copied record never has a negative
// duration; for example, rampSham -1 becomes 0.
ProtocolSessionConfiguration::ProtocolSessionConfiguration(const ProtocolSessionConfiguration &other)
{
    *this = other;
    stimulationDuration = clampAtZero(stimulationDuration);
    rampUpDuration = clampAtZero(rampUpDuration);
    rampDownDuration = clampAtZero(rampDownDuration);
    preEEG = clampAtZero(preEEG);
    postEEG = clampAtZero(postEEG);
    rampSham = clampAtZero(rampSham);
}

int ProtocolSessionConfiguration::countBasicElectrodeType(int type) const
{
    return int(std::count_if(std::begin(electrodes), std::end(electrodes),
                             [type](const ProtocolElectrode &e) { return e.electrodeTypeBasic == type; }));
}

int ProtocolSessionConfiguration::countAdvancedElectrodeType(int type) const
{
    return int(std::count_if(std::begin(electrodes), std::end(electrodes),
                             [type](const ProtocolElectrode &e) { return e.electrodeTypeAdv == type; }));
}

// In Basic, the stimulation role counts anodal and cathodal electrodes together. In Advanced, the
// anodal and cathodal roles count 0, and any other protocol type gives 0 for every role.
int ProtocolSessionConfiguration::countElectrodesOfType(int role) const
{
    if (protocolType == Basic) {
        switch (role) {
        case RoleNotUsed: return countBasicElectrodeType(ProtocolElectrode::BasicNotUsed);
        case RoleEEG: return countBasicElectrodeType(ProtocolElectrode::BasicEEG);
        case RoleStimulation:
            return countBasicElectrodeType(ProtocolElectrode::BasicAnodal)
                   + countBasicElectrodeType(ProtocolElectrode::BasicCathodal);
        case RoleAnodal: return countBasicElectrodeType(ProtocolElectrode::BasicAnodal);
        case RoleCathodal: return countBasicElectrodeType(ProtocolElectrode::BasicCathodal);
        case RoleReturn: return countBasicElectrodeType(ProtocolElectrode::BasicReturn);
        default: return 0;
        }
    }
    if (protocolType == Advanced) {
        switch (role) {
        case RoleNotUsed: return countAdvancedElectrodeType(ProtocolElectrode::AdvancedNotUsed);
        case RoleEEG: return countAdvancedElectrodeType(ProtocolElectrode::AdvancedEEG);
        case RoleStimulation: return countAdvancedElectrodeType(ProtocolElectrode::AdvancedStimulation);
        case RoleReturn: return countAdvancedElectrodeType(ProtocolElectrode::AdvancedReturn);
        default: return 0;
        }
    }
    return 0;
}

// Returns the first Advanced return electrode in index order, or an empty string if there is none.
QString ProtocolSessionConfiguration::returnElectrodePosition() const
{
    for (const ProtocolElectrode &e : electrodes)
        if (e.electrodeTypeAdv == ProtocolElectrode::AdvancedReturn)
            return e.position;
    return QString();
}

// Returns the first anodal or cathodal electrode in index order; convertToAdvanced reads the last
// one.
QString ProtocolSessionConfiguration::basicStimulationElectrodePosition() const
{
    for (const ProtocolElectrode &e : electrodes)
        if (e.electrodeTypeBasic == ProtocolElectrode::BasicAnodal
            || e.electrodeTypeBasic == ProtocolElectrode::BasicCathodal)
            return e.position;
    return QString();
}

// Both sums run over every electrode whatever its type.
qint64 ProtocolSessionConfiguration::sumAtrns() const
{
    qint64 sum = 0;
    for (const ProtocolElectrode &e : electrodes)
        sum += e.Atrns;
    return sum;
}

qint64 ProtocolSessionConfiguration::sumAtdcs() const
{
    qint64 sum = 0;
    for (const ProtocolElectrode &e : electrodes)
        sum += e.Atdcs;
    return sum;
}

// DC and noise amplitudes are summed separately by sign, and the larger magnitude is used; AC is
// summed with its sign and weighted by 1/8. Example: Atdcs 1000 and -1500 with Atacs 400 give
// 1500² + 400² x 0.125 = 2270000.
double ProtocolSessionConfiguration::returnCurrentPowerEstimate() const
{
    qint64 positiveDc = 0, negativeDc = 0, ac = 0, positiveRns = 0, negativeRns = 0;
    for (const ProtocolElectrode &e : electrodes) {
        if (e.Atdcs > 0)
            positiveDc += e.Atdcs;
        else
            negativeDc += e.Atdcs;
        ac += e.Atacs;
        if (e.Atrns > 0)
            positiveRns += e.Atrns;
        else
            negativeRns += e.Atrns;
    }
    if (positiveRns != 0 || negativeRns != 0)
        qDebug() << "RNSValue" << positiveRns << "RNSValueNegative" << negativeRns;
    const double rns = double(std::max(positiveRns, -negativeRns));
    const double dc = double(std::max(positiveDc, -negativeDc));
    const double a = double(ac);
    return rns * rns + a * a * 0.125 + dc * dc;
}

// Takes the amplitude and offset of the last anodal or cathodal electrode. Example for tACS: a =
// 1000 and b = 500 give (1000000 + 250000) x 0.125 = 156250.
double ProtocolSessionConfiguration::basicCurrentPowerEstimate() const
{
    double a = 0.0, b = 0.0;
    for (const ProtocolElectrode &e : electrodes) {
        if (e.electrodeTypeBasic == ProtocolElectrode::BasicAnodal
            || e.electrodeTypeBasic == ProtocolElectrode::BasicCathodal) {
            a = e.ampValue;
            b = e.offsetValue;
        }
    }
    switch (protocolBasicType) {
    case tDCS: return a * a;
    case tACS: return (a * a + b * b) * 0.125;
    case tRNS: return a * a + b * b;
    default: return 0.0;
    }
}

QString getName(const ProtocolSessionConfiguration &configuration)
{
    return configuration.getName();
}

void setName(ProtocolSessionConfiguration &configuration, const QString &name)
{
    configuration.setName(name);
}

// Matches convertToAdvanced: the Basic stimulation electrode becomes the Advanced return
// electrode, and Basic return electrodes become Advanced stimulation electrodes.
int basicToAdvancedElectrodeType(int basicType)
{
    switch (basicType) {
    case ProtocolElectrode::BasicEEG: return ProtocolElectrode::AdvancedEEG;
    case ProtocolElectrode::BasicAnodal:
    case ProtocolElectrode::BasicCathodal: return ProtocolElectrode::AdvancedReturn;
    case ProtocolElectrode::BasicReturn: return ProtocolElectrode::AdvancedStimulation;
    default: return ProtocolElectrode::AdvancedNotUsed; // not used, and anything unknown
    }
}

// Advanced return maps to not used, so an anodal or cathodal type does not survive a round trip.
// Unknown values above 3 map to return; negative values map to not used.
int advancedToBasicElectrodeType(int advancedType)
{
    switch (advancedType) {
    case ProtocolElectrode::AdvancedEEG: return ProtocolElectrode::BasicEEG;
    case ProtocolElectrode::AdvancedStimulation: return ProtocolElectrode::BasicReturn;
    case ProtocolElectrode::AdvancedNotUsed:
    case ProtocolElectrode::AdvancedReturn: return ProtocolElectrode::BasicNotUsed;
    default: return advancedType > 3 ? ProtocolElectrode::BasicReturn : ProtocolElectrode::BasicNotUsed;
    }
}

// The noise amplitude counts three times. Example: Atdcs -500, Atacs 300 and Atrns 200 give 500 +
// 300 + 600 = 1400, which is within 2000.
int electrodePeakCurrent(const ProtocolElectrode &electrode)
{
    const qint64 peak = qAbs(qint64(electrode.Atdcs)) + qAbs(qint64(electrode.Atacs))
                        + 3 * qAbs(qint64(electrode.Atrns));
    return saturate(peak);
}

bool isElectrodePeakWithinLimit(const ProtocolElectrode &electrode)
{
    return electrodePeakCurrent(electrode) <= 2000;
}

// Types must match at every index; amplitudes, frequency and phase are compared only for
// stimulation electrodes, with the frequency compared exactly.
bool compareAdvancedElectrodes(const ProtocolSessionConfiguration &a, const ProtocolSessionConfiguration &b)
{
    for (int i = 0; i < ProtocolSessionConfiguration::electrodeCount; ++i) {
        const ProtocolElectrode &x = a.electrodes[i];
        const ProtocolElectrode &y = b.electrodes[i];
        if (x.electrodeTypeAdv != y.electrodeTypeAdv)
            return false;
        if (x.electrodeTypeAdv == ProtocolElectrode::AdvancedStimulation
            && (x.Atdcs != y.Atdcs || x.Atacs != y.Atacs || !(x.Ftacs == y.Ftacs) || x.Ptacs != y.Ptacs
                || x.Atrns != y.Atrns))
            return false;
    }
    return true;
}

bool equalAdvancedElectrodes(const ProtocolSessionConfiguration &a, const ProtocolSessionConfiguration &b)
{
    return a.protocolType == ProtocolSessionConfiguration::Advanced
           && b.protocolType == ProtocolSessionConfiguration::Advanced && compareAdvancedElectrodes(a, b);
}

// The Basic fields are compared for every electrode, whatever its type.
bool equalBasicElectrodes(const ProtocolSessionConfiguration &a, const ProtocolSessionConfiguration &b)
{
    if (a.protocolType != ProtocolSessionConfiguration::Basic || b.protocolType != ProtocolSessionConfiguration::Basic
        || a.protocolBasicType != b.protocolBasicType)
        return false;
    for (int i = 0; i < ProtocolSessionConfiguration::electrodeCount; ++i) {
        const ProtocolElectrode &x = a.electrodes[i];
        const ProtocolElectrode &y = b.electrodes[i];
        if (x.electrodeTypeBasic != y.electrodeTypeBasic || x.ampValue != y.ampValue
            || x.offsetValue != y.offsetValue || !(x.freqValue == y.freqValue) || x.retValue != y.retValue)
            return false;
    }
    return true;
}

// Electrodes are compared on converted copies, while sham settings and durations are compared on
// the records as given; rampSham matters only for sham sessions.
bool isSameProtocolConfiguration(const ProtocolSessionConfiguration &a, const ProtocolSessionConfiguration &b)
{
    ProtocolSessionConfiguration ca(a);
    ProtocolSessionConfiguration cb(b);
    convertToAdvanced(ca);
    convertToAdvanced(cb);
    if (ca.protocolType != ProtocolSessionConfiguration::Advanced
        || cb.protocolType != ProtocolSessionConfiguration::Advanced)
        return false;
    if (!compareAdvancedElectrodes(ca, cb))
        return false;
    if (a.isSham != b.isSham)
        return false;
    if (a.isSham && a.rampSham != b.rampSham)
        return false;
    return a.stimulationDuration == b.stimulationDuration && a.rampDownDuration == b.rampDownDuration
           && a.rampUpDuration == b.rampUpDuration && a.preEEG == b.preEEG && a.postEEG == b.postEEG;
}

// An Advanced record is returned untouched. A Basic one takes two passes: the first reads the
// stimulation amplitudes, the second rewrites every electrode. Both paths return true.
bool convertToAdvanced(ProtocolSessionConfiguration &configuration)
{
    if (configuration.protocolType == ProtocolSessionConfiguration::Advanced)
        return true;

    // The Basic stimulation electrode: the last anodal or cathodal one in index order.
    bool anodal = false;
    qint64 dc = 0, ac = 0, rns = 0;
    double frequency = 0.0;
    for (const ProtocolElectrode &e : configuration.electrodes) {
        if (e.electrodeTypeBasic != ProtocolElectrode::BasicAnodal
            && e.electrodeTypeBasic != ProtocolElectrode::BasicCathodal)
            continue;
        anodal = e.electrodeTypeBasic == ProtocolElectrode::BasicAnodal;
        // tDCS takes its DC level from ampValue. tACS and tRNS take it from offsetValue and their
        // alternating or noise amplitude from ampValue. An unknown type leaves every amplitude at
        // 0.
        switch (configuration.protocolBasicType) {
        case ProtocolSessionConfiguration::tDCS:
            dc = e.ampValue;
            ac = 0;
            rns = 0;
            frequency = 0.0;
            break;
        case ProtocolSessionConfiguration::tACS:
            dc = e.offsetValue;
            ac = e.ampValue;
            rns = 0;
            frequency = e.freqValue;
            break;
        case ProtocolSessionConfiguration::tRNS:
            dc = e.offsetValue;
            ac = 0;
            rns = e.ampValue;
            frequency = 0.0;
            break;
        default:
            break;
        }
    }

    for (ProtocolElectrode &e : configuration.electrodes) {
        switch (e.electrodeTypeBasic) {
        case ProtocolElectrode::BasicEEG:
            e.electrodeTypeAdv = ProtocolElectrode::AdvancedEEG;
            e.Atdcs = e.Atacs = e.Ptacs = e.Atrns = 0;
            e.Ftacs = 0.0;
            break;
        case ProtocolElectrode::BasicAnodal:
        case ProtocolElectrode::BasicCathodal:
            // The stimulation electrode balances the others as the Advanced return electrode.
            e.electrodeTypeAdv = ProtocolElectrode::AdvancedReturn;
            e.Atdcs = e.Atacs = e.Ptacs = e.Atrns = 0;
            e.Ftacs = 0.0;
            break;
        case ProtocolElectrode::BasicReturn: {
            // retValue is a percentage of the stimulation amplitudes, and the division truncates
            // toward zero. Example: dc = 1000 and r = 33 give Atdcs -330 for an anodal electrode
            // and 330 for a cathodal one.
            const qint64 r = e.retValue;
            e.electrodeTypeAdv = ProtocolElectrode::AdvancedStimulation;
            e.Ftacs = frequency;
            // Products in 64 bits: percentages and amplitudes read from files can be anything.
            e.Atacs = saturate((r * ac) / 100);
            e.Atrns = saturate((rns * r) / 100);
            if (anodal) {
                e.Atdcs = saturate((-dc * r) / 100);
                if (ac > 0)
                    e.Ptacs = 180;
            } else {
                e.Atdcs = saturate((dc * r) / 100);
                e.Ptacs = 0;
            }
            break;
        }
        // Not-used and unknown Basic types are cleared to unused Advanced electrodes.
        default:
            e.electrodeTypeAdv = ProtocolElectrode::AdvancedNotUsed;
            e.Atdcs = e.Atacs = e.Ptacs = e.Atrns = 0;
            e.Ftacs = 0.0;
            break;
        }
    }
    // The Basic fields are left as they were; only the Advanced fields and the protocol type
    // change.
    configuration.protocolType = ProtocolSessionConfiguration::Advanced;
    return true;
}

void registerStimulationMetaTypes()
{
    // Registering the type under its name lets queued signal connections and QVariant carry it.
    qRegisterMetaType<ProtocolSessionConfiguration>("ProtocolSessionConfiguration");
}
