/*
 * Checks a stimulation configuration in two stages and fills a ProtocolValidationResult with
 * message keys, values and $N placeholders for the message tables. validateProtocolConfiguration
 * works on a copy converted to Advanced fields. It first runs static checks of tACS frequencies,
 * current sums, per-electrode peaks, electrode roles and sham timing, which can record several
 * errors together. Only when none was recorded does simulateCurrents step through the waveform,
 * stopping at the first instant that breaks a limit. Comfort warnings come last and only on
 * request; checkBasicReturnPercentages and checkComfortWarnings can also be called on their own.
 */
#include "protocolvalidation.h"

#include "protocolmanager.h"

#include <QDebug>

#include <cmath>

namespace {

constexpr int channelPeakLimit = 2000;      // microamperes per channel
constexpr int returnChannelLimit = 2000;    // microamperes through the return channel
constexpr int injectedCurrentLimit = 4000;  // microamperes injected in total
// Applies only with a return channel; without one the tRNS amplitudes must cancel exactly, or on
// old firmware no amplitude may be positive.
constexpr qint64 trnsSumLimit = 650;        // microamperes of summed tRNS amplitude with a return channel
constexpr int lastOldFirmware = 1243;       // firmware versions up to this one have the old tRNS rules

// The simulated stretch of waveform. The window covers at least two seconds and one period of
// the slowest tACS frequency in use. A frequency whose period would exceed the longest window
// is refused as a zero frequency before the simulation runs, and the number of steps is
// bounded: the step grows beyond one millisecond only for periods above maxSteps milliseconds.
constexpr double minimumWindow = 2.0;        // seconds
constexpr double maximumWindow = 1.0e6;      // seconds
// 1e-6 Hz, whose period equals maximumWindow, so every frequency that passes this check has a
// period the window can hold.
constexpr double minimumTacsFrequency = 1.0 / maximumWindow; // hertz
constexpr double baseStep = 0.001;           // seconds
// With the window capped at 1e6 s, the step is at most 5 s. Example: a 0.001 Hz tACS gives a 1000
// s window and a step of max(0.001, 1000 / 200000) = 5 ms, so exactly maxSteps instants.
constexpr int maxSteps = 200000;

bool isOldFirmware(int firmwareVersion)
{
    // Version 0 means no stimulator is connected, and then the newer rules apply.
    return firmwareVersion != 0 && firmwareVersion <= lastOldFirmware;
}

// A tACS amplitude needs a frequency the stimulator can produce and the simulation can cover.
bool hasUnusableTacsFrequency(const ProtocolElectrode &e)
{
    // Without a tACS amplitude the frequency is never used, so 0 Hz passes there; a negative
    // frequency counts by its magnitude.
    if (e.Atacs == 0)
        return false;
    return !std::isfinite(e.Ftacs) || std::fabs(e.Ftacs) < minimumTacsFrequency;
}

QString significant(double v, int digits)
{
    // %g with the given significant digits, so 1.2345 with 2 digits gives "1.2".
    return QString::asprintf("%.*g", digits, v);
}

// Runs the currents over the simulated window. Records the first failure in result and
// returns false; true when the whole window passes.
bool simulateCurrents(const ProtocolSessionConfiguration &c, int returnCount, ProtocolValidationResult &result)
{
    constexpr int n = ProtocolSessionConfiguration::electrodeCount;
    double phase[n];
    double omega[n];
    double tacs[n];
    // The window grows to the longest tACS period in use. Example: 0.25 Hz gives a 4 s window
    // stepped at 1 ms, since 4 / maxSteps is smaller, so about 4000 instants are checked.
    double window = minimumWindow;
    for (int i = 0; i < n; ++i) {
        const ProtocolElectrode &e = c.electrodes[i];
        phase[i] = e.Ptacs * M_PI / 180.0;
        omega[i] = 2.0 * M_PI * e.Ftacs;
        if (e.Atacs != 0 && std::isfinite(e.Ftacs) && e.Ftacs != 0.0)
            window = std::max(window, 1.0 / std::fabs(e.Ftacs));
    }
    window = std::min(window, maximumWindow);
    const double step = std::max(baseStep, window / maxSteps);

    int steps = 0;
    // t is a float advanced by the double step; the step counter bounds the loop to maxSteps + 2
    // passes whatever the float sum does.
    for (float t = 0.0f; t < window && steps <= maxSteps + 1; t = float(double(t) + step), ++steps) {
        for (int i = 0; i < n; ++i) {
            const ProtocolElectrode &e = c.electrodes[i];
            // Kept per electrode for the sum checks below; Ptacs is in degrees and was converted
            // to radians above.
            tacs[i] = e.Atacs == 0 ? 0.0 : e.Atacs * std::cos(omega[i] * t + phase[i]);
            // The magnitude of direct and alternating parts together, plus the full tRNS
            // amplitude whatever its sign: noise adds to whichever polarity the channel has.
            const double peak = std::fabs(std::trunc(tacs[i] + e.Atdcs)) + std::fabs(double(e.Atrns));
            // Example: Atdcs 1000 and Atacs 900 at a cosine peak give 1900, plus an Atrns of 200
            // makes 2100, above 2000, so message 13 names the electrode with the 2 mA limit and
            // the time.
            if (peak > channelPeakLimit) {
                result.addValue(13, e.position);
                result.addPlaceholder(13, QStringLiteral("$1"), QStringLiteral("2"));
                result.addPlaceholder(13, QStringLiteral("$2"), significant(t, 2));
                result.recordError();
                return false;
            }
        }
        // s = 1 and then -1 put every tRNS amplitude at its positive and then its negative
        // extreme, so both signs are checked at each instant.
        for (int s = 1; s >= -1; s -= 2) {
            float sum = 0.0f;
            double injected = 0.0;
            for (int i = 0; i < n; ++i) {
                const ProtocolElectrode &e = c.electrodes[i];
                const float v = float(e.Atdcs + tacs[i] + double(s) * e.Atrns);
                sum += v;
                if (v > 0.0f)
                    injected += v;
            }
            if (returnCount == 0) {
                // Without a return channel the channel currents must cancel; 0.01 microamperes
                // leaves room for float rounding.
                if (std::fabs(sum) > 0.01f) {
                    result.addValue(15, significant(sum, 2));
                    result.addPlaceholder(15, QStringLiteral("$1"), QStringLiteral("0"));
                    result.addPlaceholder(15, QStringLiteral("$2"), significant(t, 6));
                    result.recordError();
                    return false;
                }
            } else {
                // With a return channel, sum is the current the return channel has to carry.
                if (std::fabs(sum) > returnChannelLimit) {
                    result.addValue(14, c.returnElectrodePosition());
                    result.addPlaceholder(14, QStringLiteral("$1"), QStringLiteral("2"));
                    result.addPlaceholder(14, QStringLiteral("$2"), significant(sum / 1000.0, 6));
                    result.addPlaceholder(14, QStringLiteral("$3"), significant(t, 6));
                    result.recordError();
                    return false;
                }
                // A negative sum means the return channel sources current, which then counts as
                // injected; channels at -1500 and +500 give sum -1000 and injected 500 + 1000 =
                // 1500.
                if (sum < 0.0f)
                    injected += std::fabs(std::trunc(double(sum)));
            }
            if (injected > injectedCurrentLimit) {
                // The injected total is shown in mA, so 4200 microamperes appear as 4.2.
                result.addValue(16, significant(injected / 1000.0, 2));
                result.addPlaceholder(16, QStringLiteral("$1"), QStringLiteral("4"));
                result.addPlaceholder(16, QStringLiteral("$2"), significant(t, 6));
                result.recordError();
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool checkBasicReturnPercentages(const ProtocolSessionConfiguration &configuration, ProtocolValidationResult &result)
{
    // Sums retValue over every BasicReturn electrode; with no return electrode nothing is checked.
    // Example: 50 + 48 = 98 passes, while 50 + 40 = 90 records message 15 with the range 96 to
    // 100.
    if (configuration.protocolType != ProtocolSessionConfiguration::Basic)
        return false;
    qint64 sum = 0;
    int returns = 0;
    for (const ProtocolElectrode &e : configuration.electrodes) {
        if (e.electrodeTypeBasic == ProtocolElectrode::BasicReturn) {
            sum += e.retValue;
            ++returns;
        }
    }
    qDebug() << "The sum is" << sum;
    if (returns > 0 && (sum < 96 || sum > 100)) {
        result.addValue(15, QString::number(sum));
        result.addPlaceholder(15, QStringLiteral("$1"), QStringLiteral("96"));
        result.addPlaceholder(15, QStringLiteral("$2"), QStringLiteral("100"));
        result.recordError();
    }
    return !result.hasError();
}

bool checkComfortWarnings(const ProtocolSessionConfiguration &configuration, ProtocolValidationResult &result)
{
    // Stimulation electrodes are judged by their peak current, a Return electrode by the magnitude
    // of ProtocolManager::calculateReturnValue for the whole configuration; other roles are
    // skipped. Every electrode whose current divided by pi exceeds 400 is listed under message 17,
    // recorded below as one warning.
    for (const ProtocolElectrode &e : configuration.electrodes) {
        double current;
        if (e.electrodeTypeAdv == ProtocolElectrode::AdvancedStimulation)
            current = electrodePeakCurrent(e);
        else if (e.electrodeTypeAdv == ProtocolElectrode::AdvancedReturn)
            current = std::fabs(double(ProtocolManager::calculateReturnValue(configuration)));
        else
            continue;
        if (current / M_PI > 400.0)
            result.addValue(17, e.position);
    }
    if (result.messageValues.contains(17)) {
        result.addPlaceholder(17, QStringLiteral("$1"), QStringLiteral("PI"));
        result.recordWarning();
    }
    // Each ramp shorter than 3 seconds adds its own warning, 18 or 19, showing the actual
    // duration.
    if (configuration.rampUpDuration < 3) {
        result.addValue(18, QString::number(configuration.rampUpDuration));
        result.addPlaceholder(18, QStringLiteral("$1"), QStringLiteral("3"));
        result.recordWarning();
    }
    if (configuration.rampDownDuration < 3) {
        result.addValue(19, QString::number(configuration.rampDownDuration));
        result.addPlaceholder(19, QStringLiteral("$1"), QStringLiteral("3"));
        result.recordWarning();
    }
    return result.hasWarning();
}

bool validateProtocolConfiguration(const ProtocolSessionConfiguration &configuration, int firmwareVersion,
                                   bool checkWarnings, ProtocolValidationResult &result)
{
    const QString firmware = QString::number(firmwareVersion);
    ProtocolSessionConfiguration c(configuration); // the copy clamps negative timing fields
    // The percentage check needs the Basic fields, so it reads the unconverted configuration; all
    // later checks read the Advanced fields of the converted copy c.
    if (configuration.protocolType == ProtocolSessionConfiguration::Basic) {
        checkBasicReturnPercentages(configuration, result);
        convertToAdvanced(c);
    }

    // tACS frequency.
    for (const ProtocolElectrode &e : c.electrodes) {
        // Every electrode with a tACS amplitude and an unusable frequency is listed, and since the
        // simulation runs only without errors, no such frequency reaches it.
        if (hasUnusableTacsFrequency(e)) {
            result.addValue(1, e.position);
            result.recordError();
        }
    }

    // Negative tRNS amplitudes on old firmware.
    if (isOldFirmware(firmwareVersion)) {
        for (const ProtocolElectrode &e : c.electrodes) {
            if (e.Atrns < 0) {
                result.addValue(6, e.position);
                result.addPlaceholder(6, QStringLiteral("$1"), firmware);
                result.recordError();
            }
        }
    }

    // Sums.
    const int returnCount = c.countAdvancedElectrodeType(ProtocolElectrode::AdvancedReturn);
    const qint64 trnsSum = c.sumAtrns();
    // With a return channel, the tRNS amplitudes may be unbalanced up to 650 in magnitude (message
    // 5). Without one, the tDCS amplitudes must sum to zero (message 2), and tRNS must either be
    // positive on no electrode on old firmware (message 4) or sum to zero (message 3).
    if (returnCount > 0) {
        if (qAbs(trnsSum) > trnsSumLimit) {
            result.addValue(5, QString::number(trnsSum));
            result.addPlaceholder(5, QStringLiteral("$1"), QString::number(trnsSumLimit));
            result.recordError();
        }
    } else {
        const qint64 dcSum = c.sumAtdcs();
        if (dcSum != 0) {
            result.addValue(2, QString::number(dcSum));
            result.recordError();
        }
        if (isOldFirmware(firmwareVersion)) {
            for (const ProtocolElectrode &e : c.electrodes) {
                if (e.Atrns > 0) {
                    result.addValue(4, e.position);
                    result.addPlaceholder(4, QStringLiteral("$1"), firmware);
                    result.recordError();
                }
            }
        } else if (trnsSum != 0) {
            result.addValue(3, QString::number(trnsSum));
            result.recordError();
        }
    }

    // Per-channel peak of every stimulation electrode.
    int stimulationCount = 0;
    // Counts the stimulation electrodes for the role check below while testing each against
    // isElectrodePeakWithinLimit.
    for (const ProtocolElectrode &e : c.electrodes) {
        if (e.electrodeTypeAdv != ProtocolElectrode::AdvancedStimulation)
            continue;
        ++stimulationCount;
        if (!isElectrodePeakWithinLimit(e)) {
            result.addValue(7, e.position);
            result.addPlaceholder(7, QStringLiteral("$1"), QStringLiteral("2"));
            result.recordError();
        }
    }

    // A return electrode without any stimulation electrode is an error, and so is more than one
    // return electrode, in which case all of them are listed.
    if (stimulationCount == 0 && returnCount > 0) {
        result.addValue(8, QString::number(returnCount));
        result.recordError();
    }

    if (returnCount > 1) {
        for (const ProtocolElectrode &e : c.electrodes)
            if (e.electrodeTypeAdv == ProtocolElectrode::AdvancedReturn)
                result.addValue(9, e.position);
        result.recordError();
    }

    // Sham timing: the two sham ramps and the stimulation ramps must fit into the duration.
    if (c.isSham
        && qint64(c.rampUpDuration) + c.rampDownDuration + 2 * qint64(c.rampSham) >= c.stimulationDuration) {
        // Example: ramps of 30 and 30 s with a 30 s sham ramp need 120 s, so a 120 s duration
        // fails and 121 s passes; the qint64 sum keeps large int fields from overflowing.
        result.addValue(12, QString::number(c.stimulationDuration));
        result.addPlaceholder(12, QStringLiteral("$1"), QString::number(c.rampSham));
        result.recordError();
    }

    // The simulation runs only after all static checks pass, since it reports just the first
    // failing instant; when it fails the function returns at once and no comfort warnings are
    // added.
    if (!result.hasError()) {
        if (!simulateCurrents(c, returnCount, result))
            return false;
    }

    if (checkWarnings)
        checkComfortWarnings(c, result);

    return !result.hasError();
}

bool validateOnlineChange(const ProtocolSessionConfiguration &changed, int firmwareVersion)
{
    // Only the yes or no answer is kept; the messages collected in this local result are
    // discarded.
    ProtocolValidationResult result;
    return validateProtocolConfiguration(changed, firmwareVersion, false, result);
}
