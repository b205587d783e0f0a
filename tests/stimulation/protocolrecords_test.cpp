/*
 * Checks the plain records behind stimulation protocols: what a new session configuration holds,
 * how copying and assigning differ, how a template maps eight channel codes to electrode
 * positions, and how a Basic configuration is turned into its Advanced form. The conversion is
 * checked against the return current, peak current and power figures computed from the converted
 * electrodes, and sameness is checked through isSameProtocolConfiguration. Both summary text and
 * full text dumps are compared to exact strings. Templates read the channel layout from
 * ChannelLayoutStore, so every test that builds one sets the device type first.
 */
#include "protocolmanager.h"
#include "protocolsessionconfiguration.h"
#include "protocoltemplate.h"
#include "recording/channellayoutstore.h"

#include "logcapture.h"

#include <QVariant>

#include <gtest/gtest.h>

namespace {

// Fills only the Basic fields; all Advanced fields keep their defaults, so a converter has to
// derive them.
ProtocolElectrode basicElectrode(int type, int amp, int offset, double freq, int ret, const QString &pos = {})
{
    ProtocolElectrode e;
    e.electrodeTypeBasic = type;
    e.ampValue = amp;
    e.offsetValue = offset;
    e.freqValue = freq;
    e.retValue = ret;
    e.position = pos;
    return e;
}

// Fills only the Advanced fields, leaving electrodeTypeBasic and the other Basic values at their
// defaults.
ProtocolElectrode advancedElectrode(int type, int dc, int ac = 0, double f = 0.0, int phase = 0, int rns = 0)
{
    ProtocolElectrode e;
    e.electrodeTypeAdv = type;
    e.Atdcs = dc;
    e.Atacs = ac;
    e.Ftacs = f;
    e.Ptacs = phase;
    e.Atrns = rns;
    return e;
}

// Puts the listed electrodes into slots 0, 1, 2 and so on in order; unlisted slots keep default
// electrodes.
ProtocolSessionConfiguration basicConfiguration(int basicType, std::initializer_list<ProtocolElectrode> electrodes)
{
    ProtocolSessionConfiguration c;
    c.protocolType = ProtocolSessionConfiguration::Basic;
    c.protocolBasicType = basicType;
    int i = 0;
    for (const ProtocolElectrode &e : electrodes)
        c.electrodes[i++] = e;
    return c;
}

} // namespace

TEST(ProtocolRecords, DefaultsAndCopyRules)
{
    const ProtocolSessionConfiguration d;
    EXPECT_EQ(d.protocolType, 1);
    EXPECT_EQ(d.protocolId, -1);
    EXPECT_EQ(d.fc2tRNS, 500);
    EXPECT_EQ(d.fc1tRNS, 0);
    EXPECT_EQ(d.stimulationDuration, 0);
    EXPECT_FALSE(d.isSham);
    for (const ProtocolElectrode &e : d.electrodes) {
        EXPECT_EQ(e.electrodeTypeAdv, 0);
        EXPECT_EQ(e.Ftacs, 0.0);
        EXPECT_TRUE(e.position.isEmpty());
    }

    // Every field gets a negative value so the test can see which ones the copy constructor
    // clamps.
    ProtocolSessionConfiguration source;
    source.rampUpDuration = -5;
    source.stimulationDuration = -1;
    source.rampDownDuration = -2;
    source.preEEG = -3;
    source.postEEG = -4;
    source.rampSham = -6;
    source.fc1tRNS = -5;
    source.percentageSessionSkip = -7;
    source.electrodes[3].Atdcs = -900;
    // Copy construction clamps the six timing fields to 0 (-5 becomes 0), but copies fc1tRNS,
    // percentageSessionSkip and electrode currents as they are.
    const ProtocolSessionConfiguration copy(source);
    EXPECT_EQ(copy.rampUpDuration, 0);
    EXPECT_EQ(copy.stimulationDuration, 0);
    EXPECT_EQ(copy.rampDownDuration, 0);
    EXPECT_EQ(copy.preEEG, 0);
    EXPECT_EQ(copy.postEEG, 0);
    EXPECT_EQ(copy.rampSham, 0);
    EXPECT_EQ(copy.fc1tRNS, -5);
    EXPECT_EQ(copy.percentageSessionSkip, -7);
    EXPECT_EQ(copy.electrodes[3].Atdcs, -900);

    // Assignment does not clamp: rampUpDuration stays -5 here while the copy above holds 0.
    ProtocolSessionConfiguration assigned;
    assigned = source;
    EXPECT_EQ(assigned.rampUpDuration, -5);
    EXPECT_EQ(assigned.fc1tRNS, -5);
    EXPECT_EQ(assigned.rampSham, -6);

    // A configuration crosses queued connections as a registered value.
    registerStimulationMetaTypes();
    // The type is known by name only after registerStimulationMetaTypes has run, so the
    // registration must come first.
    EXPECT_NE(QMetaType::type("ProtocolSessionConfiguration"), int(QMetaType::UnknownType));
    source.name = QStringLiteral("via variant");
    const QVariant v = QVariant::fromValue(source);
    EXPECT_EQ(v.value<ProtocolSessionConfiguration>().name, QStringLiteral("via variant"));
}

TEST(ProtocolRecords, TemplateCopiesKeepEverything)
{
    // Device type 1 gives the eight-channel layout, which a template needs before it will hold any
    // positions.
    ChannelLayoutStore::setDeviceType(1);
    ProtocolTemplate t;
    EXPECT_EQ(t.channelPositionCount(), 8);
    t.rampUpDuration = -5;
    t.displayLink = QStringLiteral("link");
    // Each code becomes a position name on the electrode of the same slot; the first code here
    // turns into "C3" on electrode 0.
    ASSERT_TRUE(t.setChannelPositions({10017, 10002, 10000, 10021, 10028, 10030, 10036, 10038}));
    const ProtocolTemplate copy(t);
    EXPECT_EQ(copy.rampUpDuration, -5);
    EXPECT_EQ(copy.displayLink, QStringLiteral("link"));
    EXPECT_EQ(copy.getChannelPositions(), t.getChannelPositions());
    EXPECT_EQ(copy.electrodes[0].position, QStringLiteral("C3"));
    ProtocolTemplate assigned;
    assigned = t;
    EXPECT_EQ(assigned.rampUpDuration, -5);
    // The free functions channelPositionCount, getName and setName give the same results as the
    // members of the same name.
    EXPECT_EQ(channelPositionCount(assigned), 8);
    EXPECT_EQ(getName(assigned), QString());
    setName(assigned, QStringLiteral("N"));
    EXPECT_EQ(assigned.getName(), QStringLiteral("N"));
}

TEST(ProtocolRecords, TemplateWithoutEightChannelLayoutHasNoPositions)
{
    // After the check, device type 1 is set again so later tests get the eight-channel layout; an
    // EXPECT failure does not stop the test, so this reset still runs.
    ChannelLayoutStore::setDeviceType(4); // 20 channels
    const ProtocolTemplate t;
    EXPECT_EQ(t.channelPositionCount(), 0);
    ChannelLayoutStore::setDeviceType(1);
}

TEST(ProtocolRecords, SetChannelPositions)
{
    ChannelLayoutStore::setDeviceType(1);
    ProtocolTemplate t;
    const QVector<int> good{10017, 10002, 10000, 10021, 10028, 10030, 10036, 11003};
    // Code 11003 in slot 7 turns into the position "EXT".
    ASSERT_TRUE(t.setChannelPositions(good));
    // Exactly eight codes are accepted; seven or nine are refused and leave the stored positions
    // as they were, as the next check shows.
    EXPECT_FALSE(t.setChannelPositions(good.mid(0, 7)));
    EXPECT_FALSE(t.setChannelPositions(good + QVector<int>{10001}));
    EXPECT_EQ(t.getChannelPositions(), good);
    EXPECT_EQ(t.electrodes[7].position, QStringLiteral("EXT"));

    QVector<int> withInvalid = good;
    withInvalid[2] = -1;
    withInvalid[5] = 10039; // just beyond the cap positions
    // An unknown code is still accepted: its slot stores its own index and is named "Ch" plus
    // index + 1, so slot 2 gives 2 and "Ch3", slot 5 gives 5 and "Ch6".
    ASSERT_TRUE(t.setChannelPositions(withInvalid));
    EXPECT_EQ(t.channelPositions[2], 2);
    EXPECT_EQ(t.electrodes[2].position, QStringLiteral("Ch3"));
    EXPECT_EQ(t.channelPositions[5], 5);
    EXPECT_EQ(t.electrodes[5].position, QStringLiteral("Ch6"));
    EXPECT_EQ(t.electrodes[0].position, QStringLiteral("C3"));
}

// The conversion examples and the return-current examples, one table: each configuration is
// converted to its Advanced form and the return electrode's current computed from that.
TEST(ProtocolRecords, ConversionAndReturnValueTable)
{
    // One expected electrode after conversion; slots not listed in a case are not checked.
    struct Expect
    {
        int index, typeAdv, dc, ac, rns, phase;
        double f;
    };
    // Builds a configuration in the default protocol type, the Advanced one judging by the summary
    // text checked below.
    auto advanced = [](std::initializer_list<ProtocolElectrode> electrodes) {
        ProtocolSessionConfiguration c;
        int i = 0;
        for (const ProtocolElectrode &e : electrodes)
            c.electrodes[i++] = e;
        // Slot 7 gets type 3 and a dc of 12345; the "nothing" case still returns 0, so that value
        // must be left out of the sum.
        c.electrodes[7] = advancedElectrode(3, 12345); // the return electrode's own values do not count
        return c;
    };
    struct Case
    {
        const char *what;
        ProtocolSessionConfiguration configuration;
        std::vector<Expect> expected;
        int returnValue;
    };
    // Basic return electrodes get the stimulation amplitude split by retValue percent, with the
    // opposite sign for anodal: -2000 * 60 / 100 = -1200 and -2000 * 40 / 100 = -800, and +1200 /
    // +800 when cathodal. In tACS the offset takes the dc slot (-200), the amplitude the ac slot
    // and the phase becomes 180; in tRNS 300 * 50 / 100 = 150 goes to rns. 999 * 33 / 100
    // truncates to 329.
    const Case cases[] = {
        {"tDCS anodal 2000, returns 60/40",
         basicConfiguration(0, {basicElectrode(2, 2000, 0, 0, 0), basicElectrode(4, 100, 0, 0, 60),
                                basicElectrode(4, 100, 0, 0, 40), basicElectrode(1, 100, 0, 0, 0)}),
         {{0, 3, 0, 0, 0, 0, 0.0}, {1, 2, -1200, 0, 0, 0, 0.0}, {2, 2, -800, 0, 0, 0, 0.0}, {3, 1, 0, 0, 0, 0, 0.0},
          {4, 0, 0, 0, 0, 0, 0.0}},
         2000},
        {"tDCS cathodal 2000, returns 60/40",
         basicConfiguration(0, {basicElectrode(3, 2000, 0, 0, 0), basicElectrode(4, 100, 0, 0, 60),
                                basicElectrode(4, 100, 0, 0, 40)}),
         {{0, 3, 0, 0, 0, 0, 0.0}, {1, 2, 1200, 0, 0, 0, 0.0}, {2, 2, 800, 0, 0, 0, 0.0}},
         -2000},
        {"tACS anodal 1000 offset 200 at 10 Hz, one return",
         basicConfiguration(1, {basicElectrode(2, 1000, 200, 10.0, 0), basicElectrode(4, 0, 0, 0, 100)}),
         {{0, 3, 0, 0, 0, 0, 0.0}, {1, 2, -200, 1000, 0, 180, 10.0}},
         -800},
        {"tRNS cathodal 300 offset -100, return 50",
         basicConfiguration(2, {basicElectrode(4, 0, 0, 0, 50), basicElectrode(3, 300, -100, 0, 0)}),
         {{0, 2, -50, 0, 150, 0, 0.0}, {1, 3, 0, 0, 0, 0, 0.0}},
         500},
        {"integer division truncates toward zero",
         basicConfiguration(0, {basicElectrode(2, 999, 0, 0, 0), basicElectrode(4, 0, 0, 0, 33)}),
         {{1, 2, -329, 0, 0, 0, 0.0}},
         329},
        {"products beyond the int range saturate",
         basicConfiguration(0, {basicElectrode(2, std::numeric_limits<int>::max(), 0, 0, 0),
                                basicElectrode(4, 0, 0, 0, 1000)}),
         {{1, 2, std::numeric_limits<int>::min(), 0, 0, 0, 0.0}},
         std::numeric_limits<int>::max()},
        {"Advanced: dc 1000, rns 100", advanced({advancedElectrode(2, 1000, 0, 0, 0, 100)}),
         {{0, 2, 1000, 0, 100, 0, 0.0}}, -1300},
        {"Advanced: dc -1000, rns 100", advanced({advancedElectrode(2, -1000, 0, 0, 0, 100)}),
         {{0, 2, -1000, 0, 100, 0, 0.0}}, 1300},
        {"Advanced: rns 100 only", advanced({advancedElectrode(2, 0, 0, 0, 0, 100)}), {}, -300},
        {"Advanced: nothing", advanced({advancedElectrode(2, 0)}), {}, 0},
        {"Advanced: only stimulation electrodes count",
         advanced({advancedElectrode(2, 500, 200, 10.0), advancedElectrode(2, 300), advancedElectrode(1, 5000)}),
         {{2, 1, 5000, 0, 0, 0, 0.0}}, -1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The conversion works on a copy so that the Basic original stays available for the
        // sameness check.
        ProtocolSessionConfiguration converted = c.configuration;
        EXPECT_TRUE(convertToAdvanced(converted));
        EXPECT_EQ(converted.protocolType, 1);
        for (const Expect &x : c.expected) {
            const ProtocolElectrode &e = converted.electrodes[x.index];
            EXPECT_EQ(e.electrodeTypeAdv, x.typeAdv) << "electrode " << x.index;
            EXPECT_EQ(e.Atdcs, x.dc) << "electrode " << x.index;
            EXPECT_EQ(e.Atacs, x.ac) << "electrode " << x.index;
            EXPECT_EQ(e.Atrns, x.rns) << "electrode " << x.index;
            EXPECT_EQ(e.Ptacs, x.phase) << "electrode " << x.index;
            EXPECT_EQ(e.Ftacs, x.f) << "electrode " << x.index;
            // The Basic description stays as it was.
            EXPECT_EQ(e.electrodeTypeBasic, c.configuration.electrodes[x.index].electrodeTypeBasic);
        }
        // The Basic form and its converted Advanced form must compare as the same protocol.
        EXPECT_TRUE(isSameProtocolConfiguration(c.configuration, converted));
        LogCapture log;
        EXPECT_EQ(ProtocolManager::calculateReturnValue(converted), c.returnValue);
        // Each call to calculateReturnValue writes exactly one log line with its prefix.
        EXPECT_EQ(log.withPrefix(QStringLiteral("ProtocolManager::calculateReturnValue()")).size(), 1);
    }
}

TEST(ProtocolRecords, ConvertingAdvancedChangesNothing)
{
    ProtocolSessionConfiguration c;
    c.electrodes[0] = advancedElectrode(2, 700, 100, 5.0, 90, 20);
    // The stale Basic type must not steer the conversion, because the configuration is already
    // Advanced.
    c.electrodes[0].electrodeTypeBasic = 2; // stale Basic fields are ignored in an Advanced configuration
    const ProtocolSessionConfiguration before = c;
    EXPECT_TRUE(convertToAdvanced(c));
    // Converting an Advanced configuration leaves every Advanced electrode value as it was, phase
    // 90 included.
    EXPECT_TRUE(equalAdvancedElectrodes(before, c));
    EXPECT_EQ(c.electrodes[0].Ptacs, 90);
}

TEST(ProtocolRecords, SameConfiguration)
{
    ProtocolSessionConfiguration basic = basicConfiguration(
        0, {basicElectrode(2, 2000, 0, 0, 0, QStringLiteral("C3")), basicElectrode(4, 100, 0, 0, 100)});
    basic.stimulationDuration = 1200;
    basic.rampUpDuration = 15;
    ProtocolSessionConfiguration advanced = basic;
    convertToAdvanced(advanced);
    EXPECT_TRUE(isSameProtocolConfiguration(basic, advanced));

    // Name, description, tRNS filtering, fc1tRNS and electrode positions do not take part in the
    // comparison.
    ProtocolSessionConfiguration other = advanced;
    other.name = QStringLiteral("other");
    other.description = QStringLiteral("d");
    other.trnsFiltering = 2;
    other.fc1tRNS = 4;
    other.electrodes[0].position = QStringLiteral("Cz");
    EXPECT_TRUE(isSameProtocolConfiguration(basic, other));

    // A differing rampSham is ignored while sham is off, but counts once both sides are sham.
    other.rampSham = 20;
    EXPECT_TRUE(isSameProtocolConfiguration(basic, other));
    ProtocolSessionConfiguration shamA = basic, shamB = other;
    shamA.isSham = shamB.isSham = true;
    EXPECT_FALSE(isSameProtocolConfiguration(shamA, shamB));
    shamA.isSham = false;
    // A sham flag that differs on the two sides is enough to make them different.
    EXPECT_FALSE(isSameProtocolConfiguration(shamA, shamB));

    other = advanced;
    // A difference of 1 uA in one current, or in postEEG, makes the protocols differ.
    other.electrodes[1].Atdcs += 1;
    EXPECT_FALSE(isSameProtocolConfiguration(basic, other));
    other = advanced;
    other.postEEG = 1;
    EXPECT_FALSE(isSameProtocolConfiguration(basic, other));
    // Timing compares as stored: -1 and 0 differ although both copies clamp to 0.
    ProtocolSessionConfiguration negative = advanced, zero = advanced;
    negative.preEEG = -1;
    EXPECT_FALSE(isSameProtocolConfiguration(negative, zero));

    ProtocolSessionConfiguration nan = advanced;
    nan.electrodes[1].Ftacs = std::numeric_limits<double>::quiet_NaN();
    // NaN never equals itself, so a configuration holding a NaN frequency is not the same as
    // itself.
    EXPECT_FALSE(isSameProtocolConfiguration(nan, nan));

    EXPECT_TRUE(equalBasicElectrodes(basic, basic));
    // The electrode comparisons look at raw fields, so a Basic configuration and its converted
    // form are not equal under either of them.
    EXPECT_FALSE(equalBasicElectrodes(basic, advanced));
    EXPECT_FALSE(equalAdvancedElectrodes(basic, advanced));
}

TEST(ProtocolRecords, PeakCurrentUsesMagnitudes)
{
    struct Case
    {
        int dc, ac, rns, peak;
        bool within;
    };
    // Peak is the sum of magnitudes with rns counted three times: 1500 + 200 + 3 * 100 = 2000. The
    // cases put the limit boundary between 2000, which is within, and 2003, which is not. An
    // INT_MIN dc saturates to INT_MAX.
    const Case cases[] = {
        {-1500, 200, 100, 2000, true},
        {-1500, 200, 101, 2003, false},
        {-1500, 0, 200, 2100, false},
        {-1500, 0, -200, 2100, false}, // a negative tRNS amplitude is no smaller
        {1000, -500, 0, 1500, true},
        {0, -1200, -300, 2100, false},
        {std::numeric_limits<int>::min(), 0, 0, std::numeric_limits<int>::max(), false},
    };
    for (const Case &c : cases) {
        const ProtocolElectrode e = advancedElectrode(2, c.dc, c.ac, 10.0, 0, c.rns);
        EXPECT_EQ(electrodePeakCurrent(e), c.peak) << c.dc << " " << c.ac << " " << c.rns;
        EXPECT_EQ(isElectrodePeakWithinLimit(e), c.within) << c.dc << " " << c.ac << " " << c.rns;
    }
}

TEST(ProtocolRecords, CountsTypeMapsAndEstimates)
{
    ProtocolSessionConfiguration basic = basicConfiguration(
        0, {basicElectrode(2, 1000, 0, 0, 0, QStringLiteral("C3")), basicElectrode(3, 1000, 0, 0, 0),
            basicElectrode(4, 0, 0, 0, 50, QStringLiteral("Fp2")), basicElectrode(1, 0, 0, 0, 0)});
    // Query codes do not map one to one onto stored types: in this Basic set query 2 finds two
    // electrodes although only one has type 2.
    EXPECT_EQ(basic.countElectrodesOfType(2), 2);
    EXPECT_EQ(basic.countElectrodesOfType(3), 1);
    EXPECT_EQ(basic.countElectrodesOfType(4), 1);
    EXPECT_EQ(basic.countElectrodesOfType(5), 1);
    EXPECT_EQ(basic.countElectrodesOfType(1), 1);
    EXPECT_EQ(basic.countElectrodesOfType(0), 4);
    EXPECT_EQ(basic.countElectrodesOfType(6), 0);
    EXPECT_EQ(basic.basicStimulationElectrodePosition(), QStringLiteral("C3"));

    ProtocolSessionConfiguration adv;
    adv.electrodes[0] = advancedElectrode(2, 100, 0, 0, 0, 10);
    adv.electrodes[1] = advancedElectrode(3, 0);
    adv.electrodes[1].position = QStringLiteral("Oz");
    adv.electrodes[2] = advancedElectrode(2, -300, 0, 0, 0, -30);
    // In the Advanced set query 3 finds nothing, even though electrode 1 has Advanced type 3.
    EXPECT_EQ(adv.countElectrodesOfType(3), 0);
    EXPECT_EQ(adv.countElectrodesOfType(4), 0);
    EXPECT_EQ(adv.countElectrodesOfType(2), 2);
    EXPECT_EQ(adv.countElectrodesOfType(5), 1);
    EXPECT_EQ(adv.returnElectrodePosition(), QStringLiteral("Oz"));
    EXPECT_EQ(ProtocolSessionConfiguration().returnElectrodePosition(), QString());
    // The sums are plain signed sums: 100 + (-300) = -200 and 10 + (-30) = -20.
    EXPECT_EQ(adv.sumAtdcs(), -200);
    EXPECT_EQ(adv.sumAtrns(), -20);
    // max(P, -N)^2 + A^2/8 + max(PR, -NR)^2 = 300^2 + 0 + 30^2
    EXPECT_DOUBLE_EQ(adv.returnCurrentPowerEstimate(), 90000.0 + 900.0);
    ProtocolSessionConfiguration other;
    // An unknown protocol type counts no electrodes at all, not even for query 0.
    other.protocolType = 7;
    EXPECT_EQ(other.countElectrodesOfType(0), 0);

    ProtocolSessionConfiguration tacs = basicConfiguration(1, {basicElectrode(2, 1000, 200, 10.0, 0)});
    // Type 1 gives (amp² + offset²) / 8 = 130000, type 0 amp² alone, and type 2 amp² + offset²
    // without the division.
    EXPECT_DOUBLE_EQ(tacs.basicCurrentPowerEstimate(), (1000000.0 + 40000.0) * 0.125);
    tacs.protocolBasicType = 0;
    EXPECT_DOUBLE_EQ(tacs.basicCurrentPowerEstimate(), 1000000.0);
    tacs.protocolBasicType = 2;
    EXPECT_DOUBLE_EQ(tacs.basicCurrentPowerEstimate(), 1040000.0);

    // Index is the Basic type and the value the Advanced type it maps to; toBasic below goes the
    // other way, and the two maps are not inverses of each other.
    const int toAdvanced[] = {0, 1, 3, 3, 2};
    for (int t = 0; t <= 4; ++t)
        EXPECT_EQ(basicToAdvancedElectrodeType(t), toAdvanced[t]);
    const int toBasic[] = {0, 1, 4, 0, 4, 4};
    for (int t = 0; t <= 5; ++t)
        EXPECT_EQ(advancedToBasicElectrodeType(t), toBasic[t]);
}

TEST(ProtocolRecords, TextForms)
{
    ProtocolSessionConfiguration pa = basicConfiguration(
        0, {basicElectrode(2, 2000, 0, 0, 0, QStringLiteral("C3")), basicElectrode(4, 100, 0, 0, 100, QStringLiteral("Fp2")),
            basicElectrode(1, 100, 0, 0, 0, QStringLiteral("Fp1"))});
    pa.name = QStringLiteral("PA001");
    // Only the type 2/3 and type 4 electrodes appear as "position/return position"; the type 1
    // electrode at Fp1 is left out.
    EXPECT_EQ(pa.summaryText(), QStringLiteral("PA001\tStimulation tDCS Anodal 2000uA C3/Fp2"));

    ProtocolSessionConfiguration two = basicConfiguration(
        1, {basicElectrode(3, 1, 0, 0, 0, QStringLiteral("A")), basicElectrode(4, 0, 0, 0, 0, QStringLiteral("R")),
            basicElectrode(3, 2, 0, 0, 0, QStringLiteral("B"))});
    two.name = QStringLiteral("T");
    // Several stimulation electrodes are listed from the last slot to the first with no separator,
    // then "/" and the return position.
    EXPECT_EQ(two.summaryText(), QStringLiteral("T\tStimulation tACS Cathodal 2uA BCathodal 1uA A/R"));

    ProtocolSessionConfiguration adv;
    adv.name = QStringLiteral("X");
    EXPECT_EQ(adv.summaryText(), QStringLiteral("X\tAdvanced configuration"));
    adv.protocolType = 5;
    // An unknown protocol type leaves only the name and the tab.
    EXPECT_EQ(adv.summaryText(), QStringLiteral("X\t"));

    ProtocolElectrode e = basicElectrode(2, 1500, -10, 0.1234567, 25, QStringLiteral("Cz"));
    e.Ftacs = 1e-7;
    e.Atrns = -4;
    // Doubles are written with six significant digits, so 0.1234567 prints as 0.123457 and 1e-7 as
    // 1e-07.
    EXPECT_EQ(e.toString(), QStringLiteral("electrodeTypeBasic: 2\nampValue: 1500\noffsetValue: -10\n"
                                           "freqValue: 0.123457\nretValue: 25\nelectrodeTypeAdv: 0\nAtdcs: 0\n"
                                           "Atacs: 0\nFtacs: 1e-07\nPtacs: 0\nAtrns: -4\nposition: Cz"));

    ProtocolSessionConfiguration c;
    c.name = QStringLiteral("N");
    c.errorBehavior = 2;
    c.isSham = true;
    c.isTACSorTRNS = true;
    c.displayText = QStringLiteral("never printed");
    const QString text = c.toString();
    const QString electrodeText = ProtocolElectrode().toString();
    // errorBehavior 2 prints as CONTINUE, protocolId is followed by a space, and displayText is
    // not written at all.
    QString expected = QStringLiteral("protocolId: -1 \nname: N\ndescription: \nprotocolType: 1\n"
                                      "errorBehavior: CONTINUE\npercentageSessionRestart: 0\n"
                                      "percentageSessionSkip: 0\nprotocolBasicType: 0\nstimulationDuration: 0\n"
                                      "rampUpDuration: 0\nrampDownDuration: 0\npreEEG: 0\npostEEG: 0\nisSham: 1\n"
                                      "rampSham: 0\ntrnsFiltering: 0\nfc1tRNS: 0\nfc2tRNS: 500\n");
    // Each of the eight electrodes adds a numbered header, its own dump and a newline, and
    // isTACSorTRNS comes last.
    for (int i = 0; i < 8; ++i)
        expected += QStringLiteral("--> Electrode%1\n").arg(i) + electrodeText + QLatin1Char('\n');
    expected += QStringLiteral("isTACSorTRNS: 1");
    EXPECT_EQ(text, expected);
    c.errorBehavior = 9;
    // An errorBehavior with no known name drops its whole line rather than printing a number.
    EXPECT_FALSE(c.toString().contains(QStringLiteral("errorBehavior")));
}
