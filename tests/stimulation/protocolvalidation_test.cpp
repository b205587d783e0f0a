/*
 * Checks the protocol validator against configurations built from short electrode lists. Each
 * table case fixes the return value, the error flag, the exact rendered text, and that the input
 * is left unchanged. The helpers fill the eight electrodes in order and name every position. They
 * also set ramps and a duration that trigger no check on their own, so each case differs only in
 * what it tests. Further tests cover result flags and placeholder values, signed amplitudes,
 * out-of-range frequencies and integers, firmware-dependent online changes, and the two message
 * tables with their rendering.
 */
#include "protocolvalidation.h"

#include "logcapture.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Unit characters built from code points and appended to the expected texts. The table test
// compares the same squared sign as its UTF-8 bytes.
const QString micro(QChar(0x00B5));
const QString squared(QChar(0x00B2));

// Names given to electrodes 0 to 7 in order, so the names in rendered messages follow from where
// an entry sits in the list passed to advanced or basic.
const char *const names[] = {"C3", "Fp2", "Fp1", "C4", "P3", "P4", "O1", "O2"};

// One electrode of an Advanced configuration. The cases write the fields in brace order: type,
// direct current, alternating amplitude, frequency, phase, noise amplitude. So {2, 0, 500, 10.0,
// 180} means no direct current, amplitude 500 at frequency 10.0 and phase 180.
struct E
{
    int type, dc = 0, ac = 0;
    double f = 0.0;
    int phase = 0, rns = 0;
};

// Copies the entries into electrodes 0, 1, ... in order and leaves the rest at their defaults. The
// index is not checked, so a list holds at most eight entries. The 30-second ramps are not short
// enough to warn, and sham stays off, so a case fails only on what it sets.
ProtocolSessionConfiguration advanced(std::initializer_list<E> electrodes)
{
    ProtocolSessionConfiguration c;
    int i = 0;
    for (const E &e : electrodes) {
        ProtocolElectrode &x = c.electrodes[i];
        x.electrodeTypeAdv = e.type;
        x.Atdcs = e.dc;
        x.Atacs = e.ac;
        x.Ftacs = e.f;
        x.Ptacs = e.phase;
        x.Atrns = e.rns;
        ++i;
    }
    // Every position is named, unused ones included, because messages list electrodes by these
    // names.
    for (int k = 0; k < 8; ++k)
        c.electrodes[k].position = QLatin1String(names[k]);
    c.rampUpDuration = c.rampDownDuration = 30;
    c.stimulationDuration = 600;
    return c;
}

// One electrode of a Basic configuration: type, amplitude and return percentage in brace order, so
// {4, 0, 95} gives a return share of 95.
struct B
{
    int type, amp = 0, ret = 0;
};

// Same filling as advanced, but the configuration is marked Basic, so the Basic checks and the
// Basic message table apply.
ProtocolSessionConfiguration basic(std::initializer_list<B> electrodes)
{
    ProtocolSessionConfiguration c;
    c.protocolType = ProtocolSessionConfiguration::Basic;
    int i = 0;
    for (const B &e : electrodes) {
        c.electrodes[i].electrodeTypeBasic = e.type;
        c.electrodes[i].ampValue = e.amp;
        c.electrodes[i].retValue = e.ret;
        ++i;
    }
    for (int k = 0; k < 8; ++k)
        c.electrodes[k].position = QLatin1String(names[k]);
    c.rampUpDuration = c.rampDownDuration = 30;
    c.stimulationDuration = 600;
    return c;
}

// Takes the configuration by value and edits that copy, so a case can derive a variant inline in
// the array without a named variable.
template <typename F>
ProtocolSessionConfiguration with(ProtocolSessionConfiguration c, F change)
{
    change(c);
    return c;
}

// One table row. firmware goes to the validator, warnings turns the warning checks on, and
// rendered is the whole expected text, empty when nothing is recorded.
struct Case
{
    const char *what;
    ProtocolSessionConfiguration configuration;
    int firmware;
    bool warnings;
    bool valid;
    QString rendered;
};

// Renders into a fresh string, so the text holds only this validation's messages. The message
// table is chosen by the configuration's protocol type.
QString render(const ProtocolSessionConfiguration &c, const ProtocolValidationResult &r)
{
    QString out;
    renderValidationMessages(c.protocolType, r, out);
    return out;
}

} // namespace

// The edge cases of the checks, each with its exact rendered text.
TEST(ProtocolValidation, CasesWithRenderedMessages)
{
    // Worked bounds: Basic returns of 95 fail, while 96 and 60 + 40 = 100 pass. Two tRNS
    // amplitudes of 350 sum to 700, above 650. Density warns at 1300 but not at 1256, just under
    // 400 × π ≈ 1256.6. In-phase tACS of 500 + 500 sums to 1000, rendered as 1e+03, while the same
    // pair 180 apart cancels. Three injections of 1400 give 4.2 mA, above 4 mA, although the six
    // currents balance.
    const Case cases[] = {
        {"all zero, no sham", advanced({}), 0, false, true, QString()},
        {"tACS without frequency", advanced({{2, 0, 500, 0.0}, {3}}), 0, false, false,
         "The frequency of the TACS stimulation cannot be 0.\n"},
        {"balanced direct currents, no return", advanced({{2, 1000}, {2, -1000}}), 0, false, true, QString()},
        {"antiphase tACS, no return", advanced({{2, 0, 500, 10.0, 0}, {2, 0, 500, 10.0, 180}}), 0, false, true,
         QString()},
        {"channel above 2 mA", advanced({{2, 2001}, {3}}), 0, false, false,
         "The maximum current per channel cannot exceed 2mA.\nPlease check electrode C3.\n"},
        {"two return electrodes", advanced({{2, 100}, {3}, {3}}), 0, false, false,
         "Only one Return electrode can be used in Advanced protocols.\nPlease check electrodes Fp2,Fp1.\n"},
        {"tRNS without return, firmware 1243", advanced({{2, 0, 0, 0.0, 0, 100}}), 1243, false, false,
         "The TRNS stimulation on electrode C3 requires a return channel for firmware versions prior to 1243.\n"},
        {"tRNS without return, firmware 1244", advanced({{2, 0, 0, 0.0, 0, 100}}), 1244, false, false,
         "The sum of TRNS stimulation current (100 " + micro + "A) must be 0.\n"},
        {"tRNS without return, no device", advanced({{2, 0, 0, 0.0, 0, 100}}), 0, false, false,
         "The sum of TRNS stimulation current (100 " + micro + "A) must be 0.\n"},
        {"negative tRNS, firmware 1000", advanced({{2, 0, 0, 0.0, 0, -100}, {3}}), 1000, false, false,
         "Negative TRNS amplitudes in electrode C3 not supported by firmware version 1000.\n"},
        {"negative tRNS, no device", advanced({{2, 0, 0, 0.0, 0, -100}, {3}}), 0, false, true, QString()},
        {"tRNS sum above 650 with return", advanced({{2, 0, 0, 0.0, 0, 350}, {2, 0, 0, 0.0, 0, 350}, {3}}), 0,
         false, false, "The sum of TRNS stimulation current (700 " + micro + "A) cannot exceed 650 " + micro + "A. \n"},
        {"direct-current sum without return", advanced({{2, 300}}), 0, false, false,
         "The sum of TDCS stimulation current (300 " + micro + "A) must be 0.\n"},
        {"return without stimulation", advanced({{1}, {3}}), 0, false, false,
         "In Advanced protocols, Return electrodes can not be used without using a Stimulation electrode\n"},
        {"Basic returns add up to 95", basic({{2, 1000}, {4, 0, 95}}), 0, false, false,
         "Return percentages add up to 95%. They must add to 96% - 100%.\n"},
        {"Basic returns add up to 96", basic({{2, 1000}, {4, 0, 96}}), 0, false, true, QString()},
        {"Basic returns add up to 100", basic({{2, 1000}, {4, 0, 60}, {4, 0, 40}}), 0, false, true, QString()},
        {"Basic without return", basic({{2, 1000}, {1}}), 0, false, false,
         "In a Basic protocol, a Stimulation electrode can not be used without using at least one Return "
         "electrode.\n"},
        {"Basic with two stimulation electrodes", basic({{2, 1000}, {3, 1000}, {4, 0, 100}}), 0, false, false,
         "Only one Stimulation electrode can be used in a Basic protocol.\nPlease check electrodes C3,Fp2.\n"},
        {"sham ramps fill the duration",
         with(advanced({}),
              [](ProtocolSessionConfiguration &c) {
                  c.isSham = true;
                  c.rampSham = 30;
                  // With 30-second ramps a duration of exactly 120 fails and 121 in the next case
                  // passes, so the bound is strict at 120.
                  c.stimulationDuration = 120;
              }),
         0, false, false,
         "For sham, the stimulation duration (120 sec.) must be greater than three times the sham ramp time "
         "(30 sec.).\n"},
        {"sham ramps fit",
         with(advanced({}),
              [](ProtocolSessionConfiguration &c) {
                  c.isSham = true;
                  c.rampSham = 30;
                  c.stimulationDuration = 121;
              }),
         0, false, true, QString()},
        {"short ramp up is a warning only",
         with(advanced({}), [](ProtocolSessionConfiguration &c) { c.rampUpDuration = 2; }), 0, true, true,
         "With ramp up (2 seconds) shorter than 3 seconds stimulation could be uncomfortable or even dangerous.\n"},
        {"short ramps not checked without warnings",
         with(advanced({}), [](ProtocolSessionConfiguration &c) { c.rampUpDuration = c.rampDownDuration = 0; }), 0,
         false, true, QString()},
        {"negative ramps are clamped before the warnings",
         with(advanced({}), [](ProtocolSessionConfiguration &c) { c.rampDownDuration = -4; }), 0, true, true,
         "With ramp down (0 seconds) shorter than 3 seconds stimulation could be uncomfortable or even "
         "dangerous.\n"},
        {"current density warning", advanced({{2, 1300}, {3}}), 0, true, true,
         "Current intensity at electrodes C3,Fp2 can make stimulation uncomfortable or even dangerous for "
         "electrode sizes PI cm" + squared + " or smaller (refer to the chart in the Veyra manual).\n"},
        {"current density just below 400 pi", advanced({{2, 1256}, {3}}), 0, true, true, QString()},
        // Time simulation.
        {"simulated sum of tACS does not balance", advanced({{2, 0, 500, 10.0}, {2, 0, 500, 10.0}}), 0, false, false,
         "The sum of stimulation currents would not equal 0. Estimated sum at time 0 seconds is 1e+03 " + micro
             + "A.\n"},
        {"simulated channel peak on an EEG electrode", advanced({{2, 1000}, {1, -2100}, {3}}), 0, false, false,
         "The maximum current per channel will exceed the limit of 2mA after 0 seconds.\nPlease check electrode "
         "Fp2.\n"},
        {"a slow tACS reaches the limit after the first two seconds",
         advanced({{2, -1500}, {1, 1500, 600, 0.1, 180}, {3}}), 0, false, false,
         "The maximum current per channel will exceed the limit of 2mA after 4.1 seconds.\nPlease check electrode "
         "Fp2.\n"},
        {"return channel above 2 mA", advanced({{2, 1500}, {2, 1000}, {3}}), 0, false, false,
         "The maximum current through the Return channel in Fp1 will add up to 2.5 mA and exceed the limit of 2 "
         "mA after 0 seconds.\n"},
        {"Basic stimulation channel above 2 mA", basic({{2, 2500}, {4, 0, 50}, {4, 0, 50}}), 0, false, false,
         "The maximum current through the Stimulation channel in C3 will add up to -2.5 and exceed the limit of "
         "2mA after 0 seconds.\n"},
        {"injected current above 4 mA", advanced({{2, 1400}, {2, 1400}, {2, 1400}, {2, -1400}, {2, -1400}, {2, -1400}}),
         0, false, false,
         "The sum of injected currents cannot be greater than 4mA. . Estimated sum at time 0 is 4.2 mA.\n"},
        {"several messages in key order with their own placeholders",
         advanced({{2, 2001, 0, 0.0, 0, -1}, {3}}), 1000, false, false,
         "Negative TRNS amplitudes in electrode C3 not supported by firmware version 1000.\n"
         "The maximum current per channel cannot exceed 2mA.\nPlease check electrode C3.\n"},
    };
    for (const Case &c : cases) {
        // Adds the case name to every assertion message from this iteration.
        SCOPED_TRACE(c.what);
        ProtocolValidationResult result;
        // Copied before the call so that the last check can compare serialized forms and show that
        // the validator wrote nothing into its input.
        const ProtocolSessionConfiguration before = c.configuration;
        EXPECT_EQ(validateProtocolConfiguration(c.configuration, c.firmware, c.warnings, result), c.valid);
        // Return value and error flag must agree. Warnings alone, as in the ramp and density
        // cases, leave the configuration valid.
        EXPECT_EQ(result.hasError(), !c.valid);
        EXPECT_EQ(render(c.configuration, result), c.rendered);
        EXPECT_EQ(c.configuration.toString(), before.toString()); // the configuration is not changed
    }
}

TEST(ProtocolValidation, ResultFlagsAndPlaceholders)
{
    // tACS without a frequency skips the simulation: nothing else is recorded.
    ProtocolValidationResult r;
    // Key 1 is the only key recorded, and it holds the electrode name C3 even though the rendered
    // frequency line has no slot for it.
    EXPECT_FALSE(validateProtocolConfiguration(advanced({{2, 0, 500, 0.0}, {3}}), 0, false, r));
    EXPECT_EQ(r.messageValues.keys(), QList<int>{1});
    EXPECT_EQ(r.messageValues[1], QStringList{"C3"});

    // An error on entry makes the call fail and skips the simulation.
    ProtocolValidationResult preset;
    // A result that already carries the error flag makes the call return false. Key 15 being
    // absent shows that the later stage recorded nothing for the in-phase tACS pair.
    preset.flags = ProtocolValidationResult::ErrorFlag;
    EXPECT_FALSE(validateProtocolConfiguration(advanced({{2, 0, 500, 10.0}, {2, 0, 500, 10.0}}), 0, true, preset));
    EXPECT_FALSE(preset.messageValues.contains(15));

    // Warnings alone keep the configuration valid.
    ProtocolValidationResult w;
    EXPECT_TRUE(validateProtocolConfiguration(
        with(advanced({}), [](ProtocolSessionConfiguration &c) { c.rampUpDuration = c.rampDownDuration = 1; }), 0,
        true, w));
    // Ramps of 1 second set only the warning flag, compared as the whole word so no error bit
    // rides along. Placeholder $1 of key 18 carries the 3 shown in the message.
    EXPECT_EQ(w.flags, quint32(ProtocolValidationResult::WarningFlag));
    EXPECT_EQ(w.placeholderValues[18].first(), qMakePair(QStringLiteral("$1"), QStringList{"3"}));

    // The Basic check by itself.
    ProtocolValidationResult b;
    LogCapture log;
    // 50 + 51 = 101 is above the 100% upper bound. The sum is logged and stored as the value of
    // key 15.
    EXPECT_FALSE(checkBasicReturnPercentages(basic({{2, 1000}, {4, 0, 50}, {4, 0, 51}}), b));
    EXPECT_TRUE(log.hasLine(QStringLiteral("The sum is 101")));
    EXPECT_EQ(b.messageValues[15], QStringList{"101"});
    ProtocolValidationResult none;
    // An Advanced configuration fails this check without recording anything, while a Basic one
    // with no return percentages passes it.
    EXPECT_FALSE(checkBasicReturnPercentages(advanced({}), none));
    EXPECT_TRUE(none.messageValues.isEmpty());
    EXPECT_TRUE(checkBasicReturnPercentages(basic({{2, 1000}}), none));
}

// A negative tRNS amplitude counts with its magnitude in every peak.
TEST(ProtocolValidation, NegativeTrnsFailsLikePositive)
{
    const QString expected = "The maximum current per channel cannot exceed 2mA.\nPlease check electrode C3.\n";
    for (int rns : {200, -200}) {
        SCOPED_TRACE(rns);
        ProtocolValidationResult r;
        const ProtocolSessionConfiguration c = advanced({{2, -1500, 0, 0.0, 0, rns}, {3}});
        EXPECT_FALSE(validateProtocolConfiguration(c, 0, false, r));
        EXPECT_EQ(render(c, r), expected);
    }
    // A negative tACS amplitude, too.
    ProtocolValidationResult r;
    EXPECT_FALSE(validateProtocolConfiguration(advanced({{2, -1500, -600, 10.0}, {3}}), 0, false, r));
    // |-1500| + |-600| = 2100 exceeds the 2000 limit, so a negative alternating amplitude fails
    // like a positive one and key 7 is recorded.
    EXPECT_TRUE(r.messageValues.contains(7));

    // The simulated peak of an electrode outside the static check: direct current and noise
    // add in magnitude whatever the noise amplitude's sign.
    for (int rns : {200, -200}) {
        SCOPED_TRACE(rns);
        ProtocolValidationResult s;
        // For both signs, 1900 + 200 = 2100 exceeds 2000 on Fp2 from the start, hence the message
        // gives 0 seconds.
        const ProtocolSessionConfiguration c = advanced({{2, 0}, {1, -1900, 0, 0.0, 0, rns}, {3}});
        EXPECT_FALSE(validateProtocolConfiguration(c, 0, false, s));
        EXPECT_EQ(render(c, s), "The maximum current per channel will exceed the limit of 2mA after 0 seconds.\n"
                                "Please check electrode Fp2.\n");
    }
}

// Frequencies that would stretch or stall the simulated window: every call returns.
TEST(ProtocolValidation, SimulationWindowIsBounded)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Freq
    {
        int ac;
        double f;
        bool valid;
        bool frequencyMessage;
    };
    // Every invalid row fails through the frequency message, key 1: 0, 1e-300, 1e-7, NaN and
    // infinity with amplitude ±500. From 1e-6 upward, -10 and 1e300 pass, and NaN passes when the
    // amplitude is 0.
    const Freq freqs[] = {
        {500, 0.0, false, true},     {-500, 0.0, false, true},   {500, 1e-300, false, true},
        {500, 1e-7, false, true},    {500, nan, false, true},    {500, inf, false, true},
        {500, 1e-6, true, false},    {500, 0.0009, true, false}, {500, 0.002, true, false},
        {500, -10.0, true, false},   {500, 1e300, true, false},  {0, nan, true, false},
    };
    for (const Freq &x : freqs) {
        SCOPED_TRACE(x.f);
        SCOPED_TRACE(x.ac);
        ProtocolValidationResult r;
        // tACS on the stimulation electrode, balanced by the return electrode.
        const ProtocolSessionConfiguration c = advanced({{2, 0, x.ac, x.f, 90}, {3}});
        EXPECT_EQ(validateProtocolConfiguration(c, 0, true, r), x.valid);
        EXPECT_EQ(r.messageValues.contains(1), x.frequencyMessage);
    }
    // An online change at 0.1 with amplitude 1000 must also return, and it passes.
    EXPECT_TRUE(validateOnlineChange(advanced({{2, 0, 1000, 0.1}, {3}}), 0));
}

// Values at the ends of the int range are judged, never overflowed.
TEST(ProtocolValidation, ExtremeValues)
{
    const int big = std::numeric_limits<int>::max();
    const int small = std::numeric_limits<int>::min();
    // Each entry puts int minimum or maximum into currents, phases, return shares or durations.
    // Each must be rejected and still render text.
    const ProtocolSessionConfiguration configurations[] = {
        advanced({{2, small, small, 10.0, small, small}, {2, big, big, 10.0, big, big}, {3}}),
        advanced({{2, big}, {2, big}, {2, small}, {2, small}}),
        basic({{2, big}, {4, 0, big}, {4, 0, big}}),
        with(advanced({}),
             [&](ProtocolSessionConfiguration &c) {
                 c.isSham = true;
                 c.rampSham = big;
                 c.rampUpDuration = c.rampDownDuration = big;
                 c.stimulationDuration = big;
             }),
    };
    for (const ProtocolSessionConfiguration &c : configurations) {
        ProtocolValidationResult r;
        // Firmware 1000 with warnings on, so the firmware and warning checks run beside the error
        // checks.
        EXPECT_FALSE(validateProtocolConfiguration(c, 1000, true, r));
        QString text;
        // A true return for each configuration shows that some message was rendered for these
        // values.
        EXPECT_TRUE(renderValidationMessages(c.protocolType, r, text));
    }
}

// Online changes are checked against the connected device's firmware.
TEST(ProtocolValidation, OnlineChangeUsesDeviceFirmware)
{
    // Negative noise of -100 with a return is rejected by firmware 1000 and 1243 and accepted by
    // 1244. It is also accepted by 0, the value the table cases name as no device.
    const ProtocolSessionConfiguration changed = advanced({{2, 500, 0, 0.0, 0, -100}, {3}});
    EXPECT_FALSE(validateOnlineChange(changed, 1000));
    EXPECT_FALSE(validateOnlineChange(changed, 1243));
    EXPECT_TRUE(validateOnlineChange(changed, 1244));
    EXPECT_TRUE(validateOnlineChange(changed, 0));
}

TEST(ProtocolValidation, MessageTables)
{
    const QHash<int, QString> &a = advancedValidationMessages();
    const QHash<int, QString> &b = basicValidationMessages();
    // Both tables hold 20 entries, while keys 0 and 99 both read as empty text.
    EXPECT_EQ(a.size(), 20);
    EXPECT_EQ(b.size(), 20);
    EXPECT_EQ(a.value(0), QString());
    EXPECT_EQ(a.value(99), QString());
    // Texts carry two kinds of markers: %n for values recorded in the result and $n for
    // placeholders. Key 5's $1 appears as 650 in the rendered sum-limit case.
    EXPECT_EQ(a.value(5), "The sum of TRNS stimulation current (%1 " + micro + "A) cannot exceed $1 " + micro + "A. ");
    EXPECT_EQ(a.value(17).toUtf8(),
              QByteArray("Current intensity at electrode%2 %1 can make stimulation uncomfortable or even dangerous "
                         "for electrode sizes $1 cm\xc2\xb2 or smaller (refer to the chart in the Veyra manual)."));
    // Keys 2, 3, 8, 9, 14 and 15 are left out of the shared list. The Basic table puts the
    // return-percentage text under 2, 3 and 15.
    for (int key : {0, 1, 4, 5, 6, 7, 10, 11, 12, 13, 16, 17, 18, 19})
        EXPECT_EQ(a.value(key), b.value(key)) << key;
    for (int key : {2, 3, 15})
        EXPECT_EQ(b.value(key), QStringLiteral("Return percentages add up to %1%. They must add to $1% - $2%."));
    EXPECT_EQ(a.value(8), QStringLiteral("In Advanced protocols, Return electrodes can not be used without using a "
                                         "Stimulation electrode"));

    // Rendering: a key missing from the table renders as an empty line; values that look like
    // markers are inserted as they are.
    ProtocolValidationResult r;
    // Key 42 is in neither table, so it renders as an empty line, which is the final \n\n.
    r.addValue(42, QStringLiteral("x"));
    r.addValue(9, QStringLiteral("%2"));
    r.addValue(9, QStringLiteral("%1"));
    QString out = QStringLiteral("before\n");
    // Protocol type 1 selects the Advanced text for key 9. Its two values are joined with a comma
    // in insertion order and left as written, without a second substitution. The output is
    // appended after the existing before line.
    EXPECT_TRUE(renderValidationMessages(1, r, out));
    EXPECT_EQ(out, QStringLiteral("before\nOnly one Return electrode can be used in Advanced protocols.\n"
                                  "Please check electrodes %2,%1.\n\n"));
    QString empty;
    // An empty result renders nothing and returns false.
    EXPECT_FALSE(renderValidationMessages(0, ProtocolValidationResult(), empty));
}
