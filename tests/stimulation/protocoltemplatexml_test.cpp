/*
 * Tests the XML reading and writing of stimulation protocol templates. It parses the shipped
 * predefined file, a hand-built Basic template with one piece swapped per case, and templates
 * broken one element at a time, and it writes templates with templatesToXml and reads them back.
 * The fixture sets the channel layout store's device type before each test, because position names
 * and codes are looked up in that store. TemplateText and channelXml build template text from
 * replaceable pieces. parseAll feeds every child of a root to the parser, while parseOne feeds a
 * single root element; the failure cases also check the one log line each failure writes.
 */
#include "protocoltemplatexml.h"
#include "recording/channellayoutstore.h"

#include "logcapture.h"

#include <QDomDocument>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Fixes the device type before each test so that every position code expected here, whether a
// literal or one from ChannelLayoutStore::getPositionCode, belongs to one layout.
class TemplateXml : public ::testing::Test
{
protected:
    void SetUp() override { ChannelLayoutStore::setDeviceType(1); }
};

// Parses every child of the root the way the template library does; failures are dropped.
QHash<QString, ProtocolTemplate> parseAll(const QString &xml, int *failures = nullptr)
{
    QDomDocument doc;
    // The check is non-fatal: on malformed text the document stays empty, the loop below never
    // runs, and an empty hash comes back.
    EXPECT_TRUE(doc.setContent(xml));
    QHash<QString, ProtocolTemplate> out;
    int failed = 0;
    // Walks all child nodes of the root, not only elements, so anything placed between templates
    // reaches the parser as well.
    for (QDomNode n = doc.documentElement().firstChild(); !n.isNull(); n = n.nextSibling()) {
        // A fresh template for each node, so fields left by one parse never leak into the next.
        ProtocolTemplate t;
        // Results are keyed by the parsed name, so two templates with the same name keep only the
        // later one and the hash size counts distinct names.
        if (parseStimProtocolTemplate(n, &t))
            out.insert(t.name, t);
        else
            ++failed;
    }
    // The count is optional; callers that only want the parsed templates pass nothing.
    if (failures)
        *failures = failed;
    return out;
}

// Builds one Channel element. The values and position text are pasted in verbatim after index and
// electrodeType, so a case can pass any elements, including wrong or missing ones. The two-string
// arg fills %3 and %4 in one pass, so a '%' inside the pasted text is not substituted again.
QString channelXml(int index, int type, const QString &values, const QString &position)
{
    return QStringLiteral("<Channel><index>%1</index><electrodeType>%2</electrodeType>%3%4</Channel>")
        .arg(index)
        .arg(type)
        .arg(values, position);
}

// A well-formed Basic template; parts can be replaced to break it.
struct TemplateText
{
    // Each field holds one run of elements, and a case breaks the template by replacing a single
    // run.
    QString name = QStringLiteral("<name>T</name>");
    // 0 selects a Basic template, which reads ampValue, offsetValue, freqValue and retValue in
    // each channel.
    QString advanced = QStringLiteral("<isAdvancedConfiguration>0</isAdvancedConfiguration>");
    // Order matters: the <rampUp> failure case only swaps rampUp and rampDown, and that alone
    // fails the parse.
    QString timing = QStringLiteral("<stimulationTime>600</stimulationTime><rampUp>10</rampUp>"
                                    "<rampDown>20</rampDown><preEEG>5</preEEG><postEEG>6</postEEG>"
                                    "<isSham>0</isSham><rampSham>30</rampSham>");
    // When this block is missing, the parse still succeeds with defaults but logs one line (see
    // the end of MalformedTemplatesAreLoggedAndSkipped).
    QString filter = QStringLiteral("<trns_filtering_fc1>1</trns_filtering_fc1><trns_filtering_fc2>100"
                                    "</trns_filtering_fc2><trns_filtering_type>BANDPASS</trns_filtering_type>");
    QString type = QStringLiteral("<type>0</type>");
    // Eight Channel elements built by the constructor. The <Channel> failure case drops one, which
    // shows that a template needs all eight.
    QStringList channels;
    // Extra text after the last channel, empty by default; cases put an Info element or an
    // unrelated element here.
    QString after;

    // Channel 1 is type 2 and named C3 through channelName. Channel 2 is type 4 with retValue 100
    // and channelpos 3. Channels 3 to 8 are type 1 with channelpos i + 20, so channel 3 gets 23
    // and channel 8 gets 28.
    TemplateText()
    {
        const QString values = QStringLiteral("<ampValue>1000</ampValue><offsetValue>0</offsetValue>"
                                              "<freqValue>10</freqValue><retValue>%1</retValue>");
        channels << channelXml(1, 2, values.arg(0), QStringLiteral("<channelName>C3</channelName>"));
        channels << channelXml(2, 4, values.arg(100), QStringLiteral("<channelpos>3</channelpos>"));
        for (int i = 3; i <= 8; ++i)
            channels << channelXml(i, 1, values.arg(0), QStringLiteral("<channelpos>%1</channelpos>").arg(i + 20));
    }
    // Joins the pieces in a fixed order under a <Template> root with no XML declaration; parseOne
    // uses this root directly, and MalformedTemplatesAreLoggedAndSkipped wraps several of them in
    // <ProtocolTemplates>.
    QString xml() const
    {
        return QStringLiteral("<Template>") + name + advanced + timing + filter + type + channels.join(QString())
               + after + QStringLiteral("</Template>");
    }
};

// Unlike parseAll, this hands the root element itself to the parser and returns its verdict. The
// caller's template keeps whatever the parser leaves in it, which AcceptedVariants uses to see
// which fields are reset.
bool parseOne(const QString &templateXml, ProtocolTemplate *t)
{
    QDomDocument doc;
    EXPECT_TRUE(doc.setContent(templateXml));
    return parseStimProtocolTemplate(doc.documentElement(), t);
}

} // namespace

TEST_F(TemplateXml, PredefinedFile)
{
    // The file is read from the Qt resource system (the ":/" path), and this call comes before
    // opening it.
    initStimulationResources();
    QFile f(QStringLiteral(":/myfiles/files/classicProtocols.tdb"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Starts at -1 so the check below also proves that parseAll wrote the count.
    int failures = -1;
    const QHash<QString, ProtocolTemplate> all = parseAll(QString::fromUtf8(f.readAll()), &failures);
    EXPECT_EQ(failures, 0);
    ASSERT_EQ(all.size(), 7);

    // Expected values for one shipped template. returns is how many channels right after channel 1
    // are return electrodes (type 4). info says whether displayText is filled.
    struct Row
    {
        const char *name;
        int time, ramp, stimType, amp;
        QStringList positions; // channel 1, the returns, then the EEG channels
        int returns;
        bool info;
    };
    // Worked case ST003: returns is 4, so channels 2 to 5 expect type 4 with retValue 100 / 4 =
    // 25, and channels 6 to 8 expect type 1 with retValue 0.
    const Row rows[] = {
        {"PA001", 1200, 15, 2, 2000, {"C3", "Fp2", "Fp1", "C4", "P3", "P4", "O1", "O2"}, 1, true},
        {"PA002", 1200, 15, 2, 2000, {"C4", "Fp1", "Fp2", "C3", "P3", "P4", "O1", "O2"}, 1, true},
        {"PA003", 1200, 15, 2, 2000, {"C3", "Fp2", "Fp1", "C4", "P3", "P4", "O1", "O2"}, 1, false},
        {"PA004", 1200, 15, 2, 2000, {"C4", "Fp1", "Fp2", "C3", "P3", "P4", "O1", "O2"}, 1, true},
        {"ST001", 1800, 5, 2, 1500, {"C3", "C4", "Fp1", "Fp2", "P3", "P4", "O1", "O2"}, 1, true},
        {"ST002", 1800, 5, 3, 1000, {"C4", "Fp1", "Fp2", "C3", "P3", "P4", "O1", "O2"}, 1, true},
        {"ST003", 1200, 5, 2, 1000, {"C3", "F7", "F8", "PO8", "PO7", "Cz", "Fpz", "Oz"}, 4, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // A fatal assertion inside the loop leaves the whole test body, so rows after a missing
        // name are not checked.
        ASSERT_TRUE(all.contains(QLatin1String(r.name)));
        const ProtocolTemplate &t = all[QLatin1String(r.name)];
        // These expectations are shared by every shipped template. The filter values 0, 0 and 500
        // equal the defaults a template takes when its filter block is missing.
        EXPECT_EQ(t.protocolId, 0);
        EXPECT_EQ(t.protocolType, 0);
        EXPECT_EQ(t.protocolBasicType, 0);
        EXPECT_EQ(t.stimulationDuration, r.time);
        EXPECT_EQ(t.rampUpDuration, r.ramp);
        EXPECT_EQ(t.rampDownDuration, r.ramp);
        EXPECT_EQ(t.preEEG, 0);
        EXPECT_EQ(t.postEEG, 0);
        EXPECT_FALSE(t.isSham);
        EXPECT_EQ(t.rampSham, 30);
        EXPECT_EQ(t.trnsFiltering, 0);
        EXPECT_EQ(t.fc1tRNS, 0);
        EXPECT_EQ(t.fc2tRNS, 500);
        EXPECT_EQ(t.channelPositionCount(), 8);
        for (int i = 0; i < 8; ++i) {
            const ProtocolElectrode &e = t.electrodes[i];
            EXPECT_EQ(e.position, r.positions[i]) << i;
            // The stored code must equal the store's lookup of the expected name under the device
            // type set in SetUp.
            EXPECT_EQ(t.channelPositions[i], ChannelLayoutStore::getPositionCode(r.positions[i])) << i;
            EXPECT_EQ(e.offsetValue, 0);
            EXPECT_EQ(e.freqValue, 10.0);
            // Channel 1 carries the row's stimulation type, the next returns channels are type 4,
            // and the rest are type 1. For PA001 that gives 2, 4, 1, 1, 1, 1, 1, 1.
            const int expectedType = i == 0 ? r.stimType : (i <= r.returns ? 4 : 1);
            EXPECT_EQ(e.electrodeTypeBasic, expectedType) << i;
            EXPECT_EQ(e.ampValue, i == 0 ? r.amp : 100) << i;
            // The 100 is split evenly over the return channels, and channel 1 and the remaining
            // channels have 0. With one return, channel 2 gets 100.
            EXPECT_EQ(e.retValue, i == 0 || i > r.returns ? 0 : 100 / r.returns) << i;
        }
        EXPECT_EQ(!t.displayText.isEmpty(), r.info);
        // Without display text, the reference and link must be empty too.
        if (!r.info) {
            EXPECT_TRUE(t.displayReference.isEmpty());
            EXPECT_TRUE(t.displayLink.isEmpty());
        }
    }
    // Pins one code to a literal, so a change in the store's layout is caught and the test does
    // not only compare the store with itself.
    EXPECT_EQ(all[QStringLiteral("PA001")].channelPositions[0], 10017);
}

TEST_F(TemplateXml, RoundTripKeepsStoredFields)
{
    ProtocolTemplate basic;
    // Markup characters, quotes and non-ASCII letters in the name test escaping on write and UTF-8
    // on read.
    basic.name = QStringLiteral("Basic <&> \"name\" \u00e9\u00b5");
    basic.protocolType = 0;
    basic.protocolBasicType = 1;
    basic.stimulationDuration = 1200;
    basic.rampUpDuration = -3; // stored as it is
    basic.rampDownDuration = 7;
    basic.preEEG = 60;
    basic.postEEG = 61;
    basic.isSham = true;
    basic.rampSham = 25;
    basic.fc1tRNS = 100;
    basic.fc2tRNS = 640;
    // Written as HIGHPASS, as checked below, and read back as 3.
    basic.trnsFiltering = 3;
    // The id is not written, so it comes back as 0.
    basic.protocolId = 77;
    basic.description = QStringLiteral("not stored");
    basic.displayText = QStringLiteral("not stored either");
    for (int i = 0; i < 8; ++i) {
        ProtocolElectrode &e = basic.electrodes[i];
        e.electrodeTypeBasic = i % 5;
        e.electrodeTypeAdv = i % 4; // a Basic file stores only the Basic type
        // Amplitudes run from -50 to 650, so a negative value is stored too.
        e.ampValue = 100 * i - 50;
        e.offsetValue = -i;
        // Written with two decimals: 10.126 becomes "10.13".
        e.freqValue = 10.126 + i;
        e.retValue = 10 * i;
    }
    // The last entry, -1, leaves the eighth electrode without a cap position, and its position
    // name becomes "Ch8" (checked below).
    ASSERT_TRUE(basic.setChannelPositions({10017, 10002, 11000, 10021, 10028, 10030, 10036, -1}));

    ProtocolTemplate advanced;
    advanced.name = QStringLiteral("Adv");
    advanced.protocolBasicType = 2;
    advanced.stimulationDuration = 300;
    for (int i = 0; i < 8; ++i) {
        ProtocolElectrode &e = advanced.electrodes[i];
        e.electrodeTypeAdv = i % 4;
        e.electrodeTypeBasic = i % 4;
        e.Atdcs = -100 * i;
        e.Atacs = 20 * i;
        e.Atrns = -3 * i;
        // At i = 1 this is 0.504, written as "0.50", which the contains check below matches.
        e.Ftacs = 0.5 * i + 0.004;
        e.Ptacs = 45 * i;
    }
    ASSERT_TRUE(advanced.setChannelPositions({10019, 10000, 10001, 10002, 10003, 10004, 10005, 11003}));

    QHash<QString, ProtocolTemplate> in;
    // The hash key differs from the name, so the lookup by name after reading shows that only the
    // name is written.
    in.insert(QStringLiteral("key is not written"), basic);
    in.insert(advanced.name, advanced);
    const QString xml = templatesToXml(in);
    // One space of indent per level, the root first and the name as the first element of a
    // template.
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<ProtocolTemplates>\n <Template>\n  <name>")));
    // Channels sit at two spaces and their contents at three, and indexes are written 1-based.
    EXPECT_TRUE(xml.contains(QStringLiteral("  <Channel>\n   <index>1</index>\n")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<freqValue>10.13</freqValue>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<atrnsValue>-3</atrnsValue>\n   <ftacsValue>0.50</ftacsValue>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<trns_filtering_type>HIGHPASS</trns_filtering_type>")));
    EXPECT_FALSE(xml.contains(QStringLiteral("<?xml")));
    // description and displayText are not written, so no Info element appears.
    EXPECT_FALSE(xml.contains(QStringLiteral("Info")));

    // Through UTF-8 bytes, as the file holds it.
    const QHash<QString, ProtocolTemplate> out = parseAll(QString::fromUtf8(xml.toUtf8()));
    // Two templates went in and both come back, each keyed by its parsed name.
    ASSERT_EQ(out.size(), 2);
    ASSERT_TRUE(out.contains(basic.name));
    const ProtocolTemplate &b = out[basic.name];
    EXPECT_EQ(b.protocolId, 0);
    EXPECT_EQ(b.protocolType, 0);
    EXPECT_EQ(b.protocolBasicType, 1);
    EXPECT_EQ(b.stimulationDuration, 1200);
    EXPECT_EQ(b.rampUpDuration, -3);
    EXPECT_EQ(b.rampDownDuration, 7);
    EXPECT_EQ(b.preEEG, 60);
    EXPECT_EQ(b.postEEG, 61);
    EXPECT_TRUE(b.isSham);
    EXPECT_EQ(b.rampSham, 25);
    EXPECT_EQ(b.fc1tRNS, 100);
    EXPECT_EQ(b.fc2tRNS, 640);
    EXPECT_EQ(b.trnsFiltering, 3);
    EXPECT_TRUE(b.description.isEmpty());
    EXPECT_TRUE(b.displayText.isEmpty());
    for (int i = 0; i < 8; ++i) {
        const ProtocolElectrode &e = b.electrodes[i];
        EXPECT_EQ(e.electrodeTypeBasic, basic.electrodes[i].electrodeTypeBasic) << i;
        // The stored type lands in both type fields for 0..3, only in the Basic one for 4.
        EXPECT_EQ(e.electrodeTypeAdv, e.electrodeTypeBasic == 4 ? 0 : e.electrodeTypeBasic) << i;
        EXPECT_EQ(e.ampValue, basic.electrodes[i].ampValue) << i;
        EXPECT_EQ(e.offsetValue, basic.electrodes[i].offsetValue) << i;
        // The expected value is rounded to two places, as it was written.
        EXPECT_DOUBLE_EQ(e.freqValue, QString::number(basic.electrodes[i].freqValue, 'f', 2).toDouble()) << i;
        EXPECT_EQ(e.retValue, basic.electrodes[i].retValue) << i;
        EXPECT_EQ(e.position, basic.electrodes[i].position) << i;
    }
    EXPECT_DOUBLE_EQ(b.electrodes[0].freqValue, 10.13);
    // The last electrode had no cap position: its channel name "Ch8" is no electrode name,
    // so it comes back with the store's default for its index.
    EXPECT_EQ(b.channelPositions, (QVector<int>{10017, 10002, 11000, 10021, 10028, 10030, 10036, 7}));
    // The name from setChannelPositions comes back unchanged.
    EXPECT_EQ(b.electrodes[7].position, QStringLiteral("Ch8"));

    const ProtocolTemplate &a = out[QStringLiteral("Adv")];
    // Read back as Advanced even though protocolType was never set on the original.
    EXPECT_EQ(a.protocolType, 1);
    EXPECT_EQ(a.protocolBasicType, 2);
    // Not set on the original, so the written type reads back as 0.
    EXPECT_EQ(a.trnsFiltering, 0);
    EXPECT_EQ(a.channelPositions, advanced.channelPositions);
    for (int i = 0; i < 8; ++i) {
        const ProtocolElectrode &e = a.electrodes[i];
        EXPECT_EQ(e.electrodeTypeAdv, advanced.electrodes[i].electrodeTypeAdv);
        EXPECT_EQ(e.Atdcs, advanced.electrodes[i].Atdcs);
        EXPECT_EQ(e.Atacs, advanced.electrodes[i].Atacs);
        EXPECT_EQ(e.Atrns, advanced.electrodes[i].Atrns);
        // Rounded the same way as freqValue in the Basic template.
        EXPECT_DOUBLE_EQ(e.Ftacs, QString::number(advanced.electrodes[i].Ftacs, 'f', 2).toDouble());
        EXPECT_EQ(e.Ptacs, advanced.electrodes[i].Ptacs);
        EXPECT_EQ(e.position, advanced.electrodes[i].position);
    }
    // Ftacs changed through rounding (0.004 became 0.00), so the read template and the original
    // compare different.
    EXPECT_TRUE(isSameProtocolConfiguration(a, advanced) == false); // frequencies were rounded
    // Rounding the original's frequencies the same way makes the two compare equal.
    ProtocolTemplate rounded = advanced;
    for (ProtocolElectrode &e : rounded.electrodes)
        e.Ftacs = QString::number(e.Ftacs, 'f', 2).toDouble();
    EXPECT_TRUE(isSameProtocolConfiguration(a, rounded));

    // Writing what was read gives the same text.
    QHash<QString, ProtocolTemplate> again;
    // Both hashes use the same key, so the two texts can differ only in the template content.
    again.insert(QStringLiteral("x"), a);
    QHash<QString, ProtocolTemplate> once;
    once.insert(QStringLiteral("x"), rounded);
    // Set to 0 because the read template has id 0.
    once[QStringLiteral("x")].protocolId = 0;
    EXPECT_EQ(templatesToXml(again), templatesToXml(once));
}

TEST_F(TemplateXml, AcceptedVariants)
{
    // change edits the default text and check inspects the parsed result. Each case starts from a
    // fresh TemplateText.
    struct Case
    {
        const char *what;
        std::function<void(TemplateText &)> change;
        std::function<void(const ProtocolTemplate &)> check;
    };
    // An amplitude of 1 is easy to tell from a default 0; the last case uses it to show that
    // values are still read when the electrode type is unknown.
    const QString values0 = QStringLiteral("<ampValue>1</ampValue><offsetValue>0</offsetValue>"
                                           "<freqValue>10</freqValue><retValue>0</retValue>");
    const Case cases[] = {
        {"isAdvancedConfiguration 2 is Advanced, isSham 5 is set",
         [](TemplateText &t) {
             // A value other than 0 and 1 still selects Advanced, and any nonzero isSham reads as
             // true.
             t.advanced = QStringLiteral("<isAdvancedConfiguration>2</isAdvancedConfiguration>");
             t.timing.replace(QStringLiteral("<isSham>0</isSham>"), QStringLiteral("<isSham>5</isSham>"));
             const QString adv = QStringLiteral("<atdcsValue>-5</atdcsValue><atacsValue>6</atacsValue>"
                                                "<atrnsValue>7</atrnsValue><ftacsValue>8.5</ftacsValue>"
                                                "<ptacsValue>90</ptacsValue>");
             // Every channel gets Advanced values, and electrode 4 is checked as a sample.
             for (int i = 0; i < 8; ++i)
                 t.channels[i] = channelXml(i + 1, 2, adv, QStringLiteral("<channelName>Cz</channelName>"));
         },
         [](const ProtocolTemplate &t) {
             EXPECT_EQ(t.protocolType, 1);
             EXPECT_TRUE(t.isSham);
             EXPECT_EQ(t.electrodes[4].Atdcs, -5);
             EXPECT_EQ(t.electrodes[4].Atrns, 7);
             EXPECT_EQ(t.electrodes[4].Ftacs, 8.5);
             EXPECT_EQ(t.electrodes[4].Ptacs, 90);
         }},
        {"tRNS_Filter 7 leaves the filter type",
         [](TemplateText &t) {
             // Older element names: the two limits are read, and a numeric filter 7 leaves
             // trnsFiltering at 0.
             t.filter = QStringLiteral("<Fc1_tRNS_Filtering>3</Fc1_tRNS_Filtering><Fc2_tRNS_Filtering>9"
                                       "</Fc2_tRNS_Filtering><tRNS_Filter>7</tRNS_Filter>");
         },
         [](const ProtocolTemplate &t) {
             EXPECT_EQ(t.trnsFiltering, 0);
             EXPECT_EQ(t.fc1tRNS, 3);
             EXPECT_EQ(t.fc2tRNS, 9);
         }},
        {"tRNS_Filter 2",
         [](TemplateText &t) {
             // New limit names mixed with the old numeric tRNS_Filter element are accepted.
             t.filter = QStringLiteral("<trns_filtering_fc1>3</trns_filtering_fc1><trns_filtering_fc2>9"
                                       "</trns_filtering_fc2><tRNS_Filter>2</tRNS_Filter>");
         },
         [](const ProtocolTemplate &t) { EXPECT_EQ(t.trnsFiltering, 2); }},
        {"lower-case filter word is accepted and ignored",
         [](TemplateText &t) { t.filter.replace(QStringLiteral("BANDPASS"), QStringLiteral("lowpass")); },
         [](const ProtocolTemplate &t) { EXPECT_EQ(t.trnsFiltering, 0); }},
        {"LOWPASS gives 1",
         [](TemplateText &t) { t.filter.replace(QStringLiteral("BANDPASS"), QStringLiteral("LOWPASS")); },
         [](const ProtocolTemplate &t) { EXPECT_EQ(t.trnsFiltering, 1); }},
        {"missing filter block takes the defaults",
         [](TemplateText &t) { t.filter.clear(); },
         [](const ProtocolTemplate &t) {
             EXPECT_EQ(t.trnsFiltering, 0);
             EXPECT_EQ(t.fc1tRNS, 0);
             EXPECT_EQ(t.fc2tRNS, 500);
         }},
        {"channelName in lower case, unknown name and channelpos beyond the list",
         [values0](TemplateText &t) {
             // The name match ignores case and stores the store's spelling: "cz" becomes "Cz" with
             // code 10019.
             t.channels[0] = channelXml(1, 2, values0, QStringLiteral("<channelName>cz</channelName>"));
             // These entries fall back to the slot's default, that is code = zero-based slot and
             // name "Ch" plus slot + 1. Unknown name Ch3 in slot 2 gives 2 and "Ch3", channelpos
             // 30 in slot 3 gives 3 and "Ch4", and channelpos 0 in slot 4 gives 4.
             t.channels[2] = channelXml(3, 1, values0, QStringLiteral("<channelName>Ch3</channelName>"));
             t.channels[3] = channelXml(4, 1, values0, QStringLiteral("<channelpos>30</channelpos>"));
             t.channels[4] = channelXml(5, 1, values0, QStringLiteral("<channelpos>0</channelpos>"));
             // The smallest int: no position, and no overflow on the way to the list index.
             t.channels[5] = channelXml(6, 1, values0, QStringLiteral("<channelpos>-2147483648</channelpos>"));
         },
         [](const ProtocolTemplate &t) {
             EXPECT_EQ(t.channelPositions[0], 10019);
             EXPECT_EQ(t.electrodes[0].position, QStringLiteral("Cz"));
             EXPECT_EQ(t.channelPositions[2], 2);
             EXPECT_EQ(t.electrodes[2].position, QStringLiteral("Ch3"));
             EXPECT_EQ(t.channelPositions[3], 3);
             EXPECT_EQ(t.electrodes[3].position, QStringLiteral("Ch4"));
             EXPECT_EQ(t.channelPositions[4], 4);
             EXPECT_EQ(t.channelPositions[5], 5);
             EXPECT_EQ(t.electrodes[5].position, QStringLiteral("Ch6"));
             EXPECT_EQ(t.channelPositions[1], 10002); // channelpos 3 is Fp2
         }},
        {"Info element",
         [](TemplateText &t) {
             // Extra children inside Info and a trailing element after it are ignored.
             t.after = QStringLiteral("<Info><displayText>Text</displayText><displayReference>Ref"
                                      "</displayReference><displayLink>Link</displayLink><extra/></Info><more/>");
         },
         [](const ProtocolTemplate &t) {
             EXPECT_EQ(t.displayText, QStringLiteral("Text"));
             EXPECT_EQ(t.displayReference, QStringLiteral("Ref"));
             EXPECT_EQ(t.displayLink, QStringLiteral("Link"));
         }},
        {"another element after the last channel is ignored",
         [](TemplateText &t) { t.after = QStringLiteral("<Notes><displayText>x</displayText></Notes>"); },
         [](const ProtocolTemplate &t) { EXPECT_TRUE(t.displayText.isEmpty()); }},
        {"type 5 leaves the stimulation type, electrodeType 9 sets nothing",
         [values0](TemplateText &t) {
             // An unknown type value leaves the fresh template's stimulation type at 0.
             t.type = QStringLiteral("<type>5</type>");
             // An unknown electrode type leaves electrodeTypeBasic at 0, yet the channel's
             // ampValue is still read.
             t.channels[7] = channelXml(8, 9, values0, QStringLiteral("<channelpos>1</channelpos>"));
         },
         [](const ProtocolTemplate &t) {
             EXPECT_EQ(t.protocolBasicType, 0);
             EXPECT_EQ(t.electrodes[7].electrodeTypeBasic, 0);
             EXPECT_EQ(t.electrodes[7].ampValue, 1);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TemplateText text;
        c.change(text);
        ProtocolTemplate t;
        // Stale values set before parsing show which fields the parser resets: the id always comes
        // back 0.
        t.protocolId = 5;
        t.displayText = QStringLiteral("stale");
        // A fatal failure here ends the whole test, not only this case.
        ASSERT_TRUE(parseOne(text.xml(), &t));
        EXPECT_EQ(t.protocolId, 0);
        EXPECT_EQ(t.name, QStringLiteral("T"));
        c.check(t);
    }
}

// One malformed template per failure line; each is logged and dropped, the others are kept.
TEST_F(TemplateXml, MalformedTemplatesAreLoggedAndSkipped)
{
    // Valid Advanced channel values, used for every channel except the one under test.
    const QString advValues = QStringLiteral("<atdcsValue>1</atdcsValue><atacsValue>2</atacsValue>"
                                             "<atrnsValue>3</atrnsValue><ftacsValue>4</ftacsValue>"
                                             "<ptacsValue>5</ptacsValue>");
    // Valid Basic channel values, used where a case breaks something else in the channel.
    const QString basicValues = QStringLiteral("<ampValue>1</ampValue><offsetValue>2</offsetValue>"
                                               "<freqValue>3</freqValue><retValue>4</retValue>");
    const QString pos = QStringLiteral("<channelpos>1</channelpos>");
    // Switches the template to Advanced (1) and puts the given values only in channel 6 (i == 5),
    // so each case has exactly one broken channel.
    auto advancedWith = [&](TemplateText &t, const QString &values) {
        t.advanced = QStringLiteral("<isAdvancedConfiguration>1</isAdvancedConfiguration>");
        for (int i = 0; i < 8; ++i)
            t.channels[i] = channelXml(i + 1, 2, i == 5 ? values : advValues, pos);
    };
    // line is the element named at the end of the log line the failure must produce.
    struct Case
    {
        const char *line;
        std::function<void(TemplateText &)> change;
    };
    // The rejected inputs include an exponent, a fraction, an empty or renamed element, hex, nan,
    // inf, a value beyond int range, a position given as a name, and a channel index out of order.
    const Case cases[] = {
        {"<name>", [](TemplateText &t) { t.name = QStringLiteral("<title>T</title>"); }},
        {"<isAdvancedConfiguration>",
         [](TemplateText &t) { t.advanced = QStringLiteral("<isAdvancedConfiguration>yes</isAdvancedConfiguration>"); }},
        {"<stimulationTime>", [](TemplateText &t) { t.timing.replace(QStringLiteral(">600<"), QStringLiteral(">6e2<")); }},
        {"<rampUp>",
         [](TemplateText &t) {
             // Swapping the pair is enough to fail, and the failure is reported at <rampUp>, the
             // first element out of place.
             t.timing.replace(QStringLiteral("<rampUp>10</rampUp><rampDown>20</rampDown>"),
                              QStringLiteral("<rampDown>20</rampDown><rampUp>10</rampUp>"));
         }},
        {"<rampDown>", [](TemplateText &t) { t.timing.replace(QStringLiteral(">20<"), QStringLiteral("><")); }},
        {"<preEEG>", [](TemplateText &t) { t.timing.replace(QStringLiteral("preEEG"), QStringLiteral("PreEEG")); }},
        {"<postEEG>", [](TemplateText &t) { t.timing.replace(QStringLiteral(">6<"), QStringLiteral(">6.5<")); }},
        {"<isSham>", [](TemplateText &t) { t.timing.replace(QStringLiteral("<isSham>0</isSham>"), QString()); }},
        {"<rampSham>", [](TemplateText &t) { t.timing.replace(QStringLiteral(">30<"), QStringLiteral(">x<")); }},
        {"<trns_filtering_fc1>", [](TemplateText &t) { t.filter.replace(QStringLiteral(">1<"), QStringLiteral(">one<")); }},
        {"<trns_filtering_fc2>",
         [](TemplateText &t) {
             // fc1 is present but fc2 is missing. Unlike a missing block, this fails the template.
             t.filter = QStringLiteral("<trns_filtering_fc1>1</trns_filtering_fc1><trns_filtering_type>NONE"
                                       "</trns_filtering_type>");
         }},
        {"<tRNS_Filter>", [](TemplateText &t) { t.filter.replace(QStringLiteral("trns_filtering_type"), QStringLiteral("filter")); }},
        {"<type>", [](TemplateText &t) { t.type = QStringLiteral("<type>tDCS</type>"); }},
        {"<Channel>", [](TemplateText &t) { t.channels.removeLast(); }},
        {"<index>", [&](TemplateText &t) { t.channels[3] = channelXml(9, 1, basicValues, pos); }},
        {"<electrodeType>",
         [&](TemplateText &t) {
             // The channel lacks electrodeType, so the values come right after index.
             t.channels[3] = QStringLiteral("<Channel><index>4</index>") + basicValues + pos
                             + QStringLiteral("</Channel>");
         }},
        {"<atdcsValue>", [&](TemplateText &t) { advancedWith(t, QString(advValues).replace(QStringLiteral(">1<"), QStringLiteral("><"))); }},
        {"<atacsValue>", [&](TemplateText &t) { advancedWith(t, QString(advValues).replace(QStringLiteral(">2<"), QStringLiteral(">2.0<"))); }},
        {"<atrnsValue>",
         [&](TemplateText &t) {
             // With atrnsValue removed, the next element is ftacsValue, and the parse fails at
             // <atrnsValue>.
             advancedWith(t, QString(advValues).replace(QStringLiteral("<atrnsValue>3</atrnsValue>"), QString()));
         }},
        {"<ftacsValue>", [&](TemplateText &t) { advancedWith(t, QString(advValues).replace(QStringLiteral(">4<"), QStringLiteral(">nan<"))); }},
        {"<ptacsValue>", [&](TemplateText &t) { advancedWith(t, QString(advValues).replace(QStringLiteral(">5<"), QStringLiteral(">99999999999<"))); }},
        {"<ampValue>", [&](TemplateText &t) { t.channels[5] = channelXml(6, 2, advValues, pos); }},
        {"<offsetValue>", [&](TemplateText &t) { t.channels[5] = channelXml(6, 2, QString(basicValues).replace(QStringLiteral(">2<"), QStringLiteral(">0x2<")), pos); }},
        {"<freqValue>", [&](TemplateText &t) { t.channels[5] = channelXml(6, 2, QString(basicValues).replace(QStringLiteral(">3<"), QStringLiteral(">inf<")), pos); }},
        {"<retValue>", [&](TemplateText &t) { t.channels[5] = channelXml(6, 2, QString(basicValues).replace(QStringLiteral("retValue"), QStringLiteral("returnValue")), pos); }},
        {"<channelpos> or <channelName>", [&](TemplateText &t) { t.channels[5] = channelXml(6, 2, basicValues, QStringLiteral("<channelpos>C3</channelpos>")); }},
        {"<displayText>",
         [](TemplateText &t) { t.after = QStringLiteral("<Info><displayReference/><displayLink/></Info>"); }},
        {"<displayReference>",
         [](TemplateText &t) { t.after = QStringLiteral("<Info><displayText>a</displayText><displayLink/></Info>"); }},
        {"<displayLink>",
         [](TemplateText &t) {
             // An Info element missing any of its three children fails the template; the next two
             // cases cover the other two children.
             t.after = QStringLiteral("<Info><displayText>a</displayText><displayReference/></Info>");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The broken template is renamed Broken, so it cannot be confused with the two good ones.
        TemplateText broken;
        c.change(broken);
        broken.name.replace(QStringLiteral(">T<"), QStringLiteral(">Broken<"));
        TemplateText good;
        good.name = QStringLiteral("<name>Good</name>");
        TemplateText later;
        later.name = QStringLiteral("<name>Later</name>");
        // The broken template sits between two good ones, which shows that parsing goes on after a
        // failure and that the one before it is kept.
        const QString file = QStringLiteral("<ProtocolTemplates>") + good.xml() + broken.xml() + later.xml()
                             + QStringLiteral("</ProtocolTemplates>");
        // Lines written during the parse are read back from this capture by prefix below.
        LogCapture log;
        int failures = 0;
        const QHash<QString, ProtocolTemplate> all = parseAll(file, &failures);
        EXPECT_EQ(failures, 1);
        EXPECT_EQ(all.size(), 2);
        EXPECT_TRUE(all.contains(QStringLiteral("Good")));
        EXPECT_TRUE(all.contains(QStringLiteral("Later")));
        const QStringList lines = log.withPrefix(QStringLiteral("parseStimProtocolTemplate"));
        // Exactly one line from the parser, so the good templates log nothing and the broken one
        // logs once.
        ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(lines.first(), QStringLiteral("parseStimProtocolTemplate ERROR parsing ") + QLatin1String(c.line));
    }

    // The missing filter block is logged but is not a failure.
    TemplateText noFilter;
    // Removes the whole filter block; this is the defaults case from AcceptedVariants.
    noFilter.filter.clear();
    LogCapture log;
    ProtocolTemplate t;
    // The parse succeeds, yet one line is still logged at the first filter element.
    EXPECT_TRUE(parseOne(noFilter.xml(), &t));
    EXPECT_EQ(log.withPrefix(QStringLiteral("parseStimProtocolTemplate")),
              QStringList(QStringLiteral("parseStimProtocolTemplate ERROR parsing <trns_filtering_fc1>")));

    // A refused position list cannot happen with eight channels; a null target is refused.
    EXPECT_FALSE(parseStimProtocolTemplate(QDomNode(), nullptr));
}
