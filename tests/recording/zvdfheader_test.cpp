#include "filereader.h"
#include "sessionfixtures.h"
#include "sessionwriters.h"
#include "zvdffixture.h"
#include "zvdfheader.h"
#include "easyformat.h"

#include "signalspy.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// What one opening produced: the result of startOpening, the arguments of the first
// openingFinished (empty if none came), every message and label text in order, and the first
// marker list.
struct Opened
{
    bool ok = false;
    QList<QVariant> finished;
    QStringList messages;
    QStringList labels;
    QVector<QString> markers;
};

// The spies are attached before startOpening and read right after it, so only what is emitted
// before the call returns is captured.
Opened openZvdf(FileReader &reader, const QString &path)
{
    SignalSpy finished(&reader, &FileReader::openingFinished);
    SignalSpy messages(&reader, &FileReader::newMessage);
    SignalSpy labels(&reader, &FileReader::updateElectrodeLabel);
    SignalSpy markers(&reader, &FileReader::setMarkers);
    Opened o;
    o.ok = reader.startOpening(path);
    if (!finished.isEmpty())
        o.finished = finished.first();
    for (const QList<QVariant> &a : messages)
        o.messages << a.at(1).toString();
    for (const QList<QVariant> &a : labels)
        o.labels << a.at(1).toString();
    if (!markers.isEmpty())
        o.markers = markers.first().at(0).value<QVector<QString>>();
    return o;
}

class ZvdfHeaderTest : public ::testing::Test
{
protected:
    // Joins a file name to this test's temporary folder, which is removed with the fixture.
    QString path(const QString &n) const { return dir.path() + "/" + n; }
    QTemporaryDir dir;
};

} // namespace

TEST_F(ZvdfHeaderTest, VersionSelectsTheDataStart)
{
    struct Case
    {
        const char *version;
        qint64 start;
    };
    // Only exactly "1.2" and "1.3" select 10240; a leading blank, a longer number or no version
    // all give 5120.
    const Case cases[] = {{"1.2", 10240}, {"1.3", 10240}, {"1.1", 5120}, {"", 5120}, {" 1.2", 5120}, {"1.21", 5120}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(zvdfheader::dataStart(QString::fromLatin1(c.version)), c.start);
        const QByteArray header = zvdffixture::flatHeader(QString::fromLatin1(c.version), 8, 10, 500, false, false);
        // The records use the current layout only with the 10240 start, matching what each version
        // implies.
        ASSERT_TRUE(zvdffixture::write(path("v.zvdf"), zvdffixture::file(header, c.start, zvdffixture::records(10, 8, false, false, c.start == 10240))));
        FileReader reader;
        const Opened o = openZvdf(reader, path("v.zvdf"));
        ASSERT_TRUE(o.ok) << o.messages.join("|").toStdString();
        EXPECT_EQ(reader.binaryDataStart(), c.start);
        // The version text is reported as written, even " 1.2"; a header without one reports
        // "1.1".
        EXPECT_EQ(reader.getZVDFVersion(), QString::fromLatin1(*c.version ? c.version : "1.1"));
    }
}

TEST_F(ZvdfHeaderTest, BrokenAndHostileHeadersAreRefusedWithAMessage)
{
    const QString bad = QStringLiteral("The file cannot be opened because it has not been generated correctly.");
    // The case named "beyond the window": 5200 characters of notes make the header longer than the
    // reader accepts, and it is expected to be refused with the generic message.
    QByteArray longNotes = zvdffixture::flatHeader("1.2", 8, 10, 500, false, false,
                                                   " <UserNotes>" + QString(5200, QLatin1Char('n')) + "</UserNotes>\n");
    struct Case
    {
        const char *name;
        QByteArray header;
        QString message;
    };
    const Case cases[] = {
        {"not xml", "this is not a header", bad},
        {"cut", "<_S_1>\n <ZVDFversion>1.2</ZVDFversion>\n <TotalNumberOfChannels>8", bad},
        {"declaration", "<?xml version=\"1.0\"?>\n" + zvdffixture::flatHeader("1.2", 8, 10, 500, false, false), bad},
        {"beyond the window", longNotes, bad},
        {"negative channels", zvdffixture::flatHeader("1.2", -3, 10, 500, false, false),
         "The file c.zvdf cannot be opened: its header gives -3 channels."},
        {"huge channels", zvdffixture::flatHeader("1.2", 100000, 10, 500, false, false),
         "The file c.zvdf cannot be opened: its header gives 100000 channels."},
        {"rate 0", zvdffixture::flatHeader("1.2", 8, 10, 0, false, false),
         "Cannot open file c.zvdf: its sampling rate (0 samples per second) is not valid."},
        {"nested huge channels",
         "<R>\n <ZVDFversion>1.3</ZVDFversion>\n <EEGSettings>\n  <TotalNumberOfChannels>33</TotalNumberOfChannels>\n"
         " </EEGSettings>\n</R>\n",
         "The file c.zvdf cannot be opened: its header gives 33 channels."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.header;
        // Every header here is shorter than 10240 bytes, so each gets a 10240 data start and five
        // records behind it; a refusal then comes from the header alone.
        if (bytes.size() < 10240)
            bytes = zvdffixture::file(bytes, 10240, zvdffixture::records(5, 8, false, false, true));
        ASSERT_TRUE(zvdffixture::write(path("c.zvdf"), bytes));
        FileReader reader;
        const Opened o = openZvdf(reader, path("c.zvdf"));
        EXPECT_FALSE(o.ok);
        // Exactly one message per refusal: the generic text for headers that do not parse, or a
        // specific one naming the file and the bad value.
        EXPECT_EQ(o.messages, QStringList{c.message});
        ASSERT_FALSE(o.finished.isEmpty());
        // Argument 3 of openingFinished is the sampling rate (500 in the bare case below); a
        // refused opening still emits the signal, with 0.
        EXPECT_EQ(o.finished.at(3).toInt(), 0);
        // A refusal leaves no recording open, even though the file exists and has records.
        EXPECT_FALSE(reader.isAnyRecordingFileOpen());
    }
    // A header without any group still opens: 8 channels, the defaults.
    ASSERT_TRUE(zvdffixture::write(path("bare.zvdf"), zvdffixture::file("<x></x>", 5120, QByteArray())));
    // "<x></x>" has no version, so its data start at 5120, and there are no records; channels and
    // rate fall back to 8 and 500.
    FileReader reader;
    const Opened o = openZvdf(reader, path("bare.zvdf"));
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.finished.at(1).toInt(), 8);
    EXPECT_EQ(o.finished.at(3).toInt(), 500);
}

TEST_F(ZvdfHeaderTest, RootRenameTouchesOnlyTheRootTag)
{
    // The root name also stands in the notes and a label; it must stay there.
    const QByteArray header = "<_Ann_2020>\n <ZVDFversion>1.2</ZVDFversion>\n"
                              " <TotalNumberOfChannels>2</TotalNumberOfChannels>\n"
                              " <EEGMontage>\n  <Channel1>_Ann_2020</Channel1>\n  <Channel2>Cz</Channel2>\n </EEGMontage>\n"
                              " <UserNotes>about _Ann_2020 and &lt;_Ann_2020&gt;</UserNotes>\n</_Ann_2020>\n";
    // normalise renames only the opening and closing root tags to SessionData; the same text as a
    // channel label or inside escaped notes is left alone.
    const QString normalised = zvdfheader::normalise(QString::fromUtf8(header));
    EXPECT_TRUE(normalised.startsWith("<SessionData>\n"));
    EXPECT_TRUE(normalised.endsWith("</SessionData>\n"));
    EXPECT_TRUE(normalised.contains("<Channel1>_Ann_2020</Channel1>"));
    EXPECT_TRUE(normalised.contains("about _Ann_2020 and &lt;_Ann_2020&gt;"));

    ASSERT_TRUE(zvdffixture::write(path("r.zvdf"), zvdffixture::file(header, 10240, QByteArray())));
    FileReader reader;
    const Opened o = openZvdf(reader, path("r.zvdf"));
    ASSERT_TRUE(o.ok);
    // The label equal to the old root name survives reading as well as normalising.
    EXPECT_EQ(o.labels, (QStringList{"_Ann_2020", "Cz"}));

    // Legacy element names with blanks are renamed in tags only.
    const QString legacy = zvdfheader::normalise(
        "<X>\n <Device class>EEG montage</Device class>\n <Number of channels of  Accelerometer>3</Number of channels of  Accelerometer>\n</X>\n");
    // The words of a tag name are joined and capitalised, a double blank included, while the
    // element text "EEG montage" keeps its blank.
    EXPECT_TRUE(legacy.contains("<DeviceClass>EEG montage</DeviceClass>"));
    EXPECT_TRUE(legacy.contains("<NumberOfChannelsOfAccelerometer>3</NumberOfChannelsOfAccelerometer>"));
}

TEST_F(ZvdfHeaderTest, WrittenRootNamesAreValidXmlNames)
{
    struct Case
    {
        const char *file;
        const char *root;
    };
    // The root is "_" + subject + "_" + the part before the first underscore: folders and the last
    // extension are dropped, blanks, <, >, & and quotes are removed, and underscores and dots
    // inside the subject stay. A name without an underscore uses its whole base name for both
    // parts.
    const Case cases[] = {
        {"/d/20200913123456_Patient01.zvdf", "_Patient01_20200913123456"},
        {"nounderscore.zvdf", "_nounderscore_nounderscore"},
        {"20200913123456_Ann <b> & \"Bo\".zvdf", "_AnnbBo_20200913123456"},
        {"20200913123456_a_b.c.zvdf", "_a_b.c_20200913123456"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(zvdfheader::rootNameForRecording(QString::fromUtf8(c.file)), QString::fromUtf8(c.root));
    }
    // A subject name full of markup still gives a header that opens.
    SessionFacts f = sessionfixtures::amplifier();
    // Markup characters and a non-ASCII letter in the subject must not stop the written header
    // from parsing.
    f.recordingFileName = QStringLiteral("20200913123456_<x>&'\"é.zvdf");
    // The file is created first with 10240 zero bytes; writeZvdfHeader then puts the header into
    // it.
    ASSERT_TRUE(zvdffixture::write(path("m.zvdf"), QByteArray(10240, '\0')));
    ASSERT_TRUE(writeZvdfHeader(path("m.zvdf"), f));
    FileReader reader;
    EXPECT_TRUE(openZvdf(reader, path("m.zvdf")).ok);
}

TEST_F(ZvdfHeaderTest, FilterKindIsReadInEveryForm)
{
    struct Case
    {
        const char *text;
        int kind;
        int fc1; // cut-off read only when the kind is not 0
    };
    // Kinds are accepted as digits or names: NONE 0, LOWPASS 1, BANDPASS 2, HIGHPASS 3; with kind
    // 0 the cut-off of 40 is not read and stays 0.
    const Case cases[] = {{"0", 0, 0},       {"2", 2, 40},        {"NONE", 0, 0},
                          {"LOWPASS", 1, 40}, {"BANDPASS", 2, 40}, {"HIGHPASS", 3, 40}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Stimulation is on and there are no records; only the filter text varies between cases.
        const QByteArray header = zvdffixture::flatHeader("1.2", 8, 0, 500, false, true,
                                                          QStringLiteral(" <tRNSFilter>%1</tRNSFilter>\n <Fc1tRNSFiltering>40</Fc1tRNSFiltering>\n")
                                                              .arg(QLatin1String(c.text)));
        ASSERT_TRUE(zvdffixture::write(path("f.zvdf"), zvdffixture::file(header, 10240, QByteArray())));
        FileReader reader;
        ASSERT_TRUE(openZvdf(reader, path("f.zvdf")).ok);
        EXPECT_EQ(reader.getTRNSFilter(), c.kind);
        EXPECT_EQ(reader.getFc1tRNSFiltering(), c.fc1);
        // The ".info" conversion names the kind as well.
        QTemporaryDir d2;
        // Every kind, 0 included, gives a "tRNS Filter " line in the converted .info text.
        ASSERT_TRUE(reader.convertToInfo(d2.path() + "/f.info"));
        QFile info(d2.path() + "/f.info");
        ASSERT_TRUE(info.open(QIODevice::ReadOnly));
        const QByteArray text = info.readAll();
        EXPECT_TRUE(text.contains("tRNS Filter ")) << text.constData();
    }
}

TEST_F(ZvdfHeaderTest, NestedVersionReadsItsGroups)
{
    // A 1.3 header nests its facts in groups under a root of any name, and montage children need
    // not be named ChannelN.
    const QByteArray header = "<Whatever>\n <ZVDFversion>1.3</ZVDFversion>\n"
                              " <StepDetails>\n  <StepName>Step 1</StepName>\n"
                              "  <StartDate_firstEEGTimestamp>1600000000000</StartDate_firstEEGTimestamp>\n"
                              "  <StartDate_firstSTIMTimestamp>1600000000200</StartDate_firstSTIMTimestamp>\n"
                              " </StepDetails>\n"
                              " <EEGSettings>\n  <TotalNumberOfChannels>2</TotalNumberOfChannels>\n"
                              "  <NumberOfRecordsOfEEG>1000</NumberOfRecordsOfEEG>\n  <EEGSamplingRate>500</EEGSamplingRate>\n"
                              "  <EEGMontage>\n   <A>Fz</A>\n  </EEGMontage>\n </EEGSettings>\n"
                              " <AccelerometerData>ON</AccelerometerData>\n"
                              " <STIMSettings>\n  <tRNSFilter>BAND</tRNSFilter>\n  <tRNSLowFrequency>5</tRNSLowFrequency>\n"
                              "  <StimulationParameters>\n   <C1>\n    <Position>F3</Position>\n    <Type>Stimulation</Type>\n"
                              "    <tAtdcs>700</tAtdcs>\n   </C1>\n  </StimulationParameters>\n </STIMSettings>\n"
                              " <TriggerInformation>\n  <T1>one</T1>\n  <T2>two</T2>\n  <T3>three</T3>\n </TriggerInformation>\n"
                              "</Whatever>\n";
    ASSERT_TRUE(zvdffixture::write(path("n.zvdf"), zvdffixture::file(header, 10240, QByteArray())));
    FileReader reader;
    const Opened o = openZvdf(reader, path("n.zvdf"));
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.finished.at(1).toInt(), 2);
    EXPECT_EQ(o.finished.at(2).toInt(), 1000);
    // Argument 4 is the accelerometer flag, set here by "ON".
    EXPECT_TRUE(o.finished.at(4).toBool());
    EXPECT_TRUE(reader.hasStimulation());
    EXPECT_EQ(reader.getFirstStimTimeStamp(), 1600000000200ull);
    EXPECT_EQ(reader.binaryDataStart(), 10240);
    // Two EEG labels, the second empty because the montage names one channel, then the stimulation
    // position F3 from C1.
    EXPECT_EQ(o.labels, (QStringList{"Fz", "", "F3"}));
    // The trigger texts fill the nine marker slots in order; the rest stay empty.
    EXPECT_EQ(o.markers, (QVector<QString>{"one", "two", "three", "", "", "", "", "", ""}));
    // Two entries, as many as the channels, though only C1 is listed; its Type "Stimulation" reads
    // as role 2.
    ASSERT_EQ(reader.stimulationParameters().size(), 2);
    EXPECT_EQ(reader.stimulationParameters()[0].role, 2);
    EXPECT_EQ(reader.stimulationParameters()[0].tAtdcs, 700);
}

TEST_F(ZvdfHeaderTest, OversizedHeadersAreShortenedOrRefusedNeverOverflow)
{
    SessionFacts f = sessionfixtures::amplifier();
    f.notes = QString(8000, QLatin1Char('x'));
    // 8000 characters of notes exceed ZvdfHeaderLimit; makeZvdfHeader shortens them to fit and
    // reports this in one warning instead of failing.
    ZvdfHeader h = makeZvdfHeader(f);
    ASSERT_TRUE(h.ok);
    EXPECT_LE(h.bytes.size(), ZvdfHeaderLimit);
    ASSERT_EQ(h.warnings.size(), 1);
    EXPECT_TRUE(h.warnings[0].contains("notes were shortened")) << h.warnings[0].toStdString();

    // Labels alone too large: refused, nothing written.
    f.notes.clear();
    // 32 labels of 200 characters are at least 6400 characters of label text, and unlike the notes
    // they are not shortened.
    f.numberOfChannels = 32;
    for (int i = 0; i < 32; ++i)
        f.electrodeLabels << QString(200, QLatin1Char('L'));
    h = makeZvdfHeader(f);
    EXPECT_FALSE(h.ok);
    EXPECT_TRUE(h.bytes.isEmpty());
    // A failed writeZvdfHeader must leave every one of these bytes as it was and set an error
    // text.
    QByteArray original(10240 + 100, '\x11');
    ASSERT_TRUE(zvdffixture::write(path("big.zvdf"), original));
    QString error;
    EXPECT_FALSE(writeZvdfHeader(path("big.zvdf"), f, nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
    QFile file(path("big.zvdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), original);
}

TEST_F(ZvdfHeaderTest, SdCardNameFromInfoStaysInTheRecordingFolder)
{
    struct Case
    {
        const char *value;
        const char *expected; // relative to the folder, "" for none
    };
    const Case cases[] = {{"rec.sdeeg", "rec.sdeeg"},
                          {"../../etc/passwd", "passwd"},
                          {"C:\\cards\\rec2.sdeeg", "rec2.sdeeg"},
                          {"/abs/path/rec3.sdeeg", "rec3.sdeeg"},
                          {"..", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        QFile info(path("s.info"));
        ASSERT_TRUE(info.open(QIODevice::WriteOnly | QIODevice::Truncate));
        info.write(QByteArray("SDCard Filename: ") + c.value + "\r\nTotal number of channels: 8\r\n");
        info.close();
        FileReader reader;
        // The result is not checked: the .sdeeg file is never created here, and only the name read
        // from the .info matters.
        reader.startOpening(path("s.info"), false, true);
        const QString expected = *c.expected ? path(QString::fromLatin1(c.expected)) : QString();
        EXPECT_EQ(reader.getSDCardFileName(), expected);
    }
}

TEST_F(ZvdfHeaderTest, TextEncodingsArePinned)
{
    SessionFacts f = sessionfixtures::amplifier();
    f.electrodeLabels[0] = QString::fromUtf8("F\xC3\xA9");       // "Fé"
    f.markerDescriptions[0] = QString::fromUtf8("\xC3\x84rger"); // "Ärger"
    const QByteArray info = makeInfoFile(f);
    EXPECT_TRUE(info.contains("\tChannel 1: F\xE9\r\n"));          // Latin-1 in ".info"
    EXPECT_TRUE(info.contains("\t1\t\xC4rger\r\n"));
    const ZvdfHeader h = makeZvdfHeader(f);
    EXPECT_TRUE(h.bytes.contains("<Channel1>F\xC3\xA9</Channel1>")); // UTF-8 in the header

    ASSERT_TRUE(zvdffixture::write(path("e.zvdf"), QByteArray(10240, '\0')));
    ASSERT_TRUE(writeZvdfHeader(path("e.zvdf"), f));
    FileReader z;
    const Opened oz = openZvdf(z, path("e.zvdf"));
    ASSERT_TRUE(oz.ok);
    // Reading back the UTF-8 header gives the original strings, for the label and the marker
    // alike.
    EXPECT_EQ(oz.labels.value(0), f.electrodeLabels[0]);
    EXPECT_EQ(oz.markers.value(0), f.markerDescriptions[0]);

    ASSERT_TRUE(writeInfoFile(path("e.info"), f));
    FileReader i;
    SignalSpy labels(&i, &FileReader::updateElectrodeLabel);
    i.startOpening(path("e.info"), false, true);
    ASSERT_FALSE(labels.isEmpty());
    // The .info is read back through its Latin-1 decoding to the same first label.
    EXPECT_EQ(labels.at(0).at(1).toString(), f.electrodeLabels[0]);
}

TEST_F(ZvdfHeaderTest, HeaderFromInfoFileOpensWithTheSameFacts)
{
    // A text recording's ".info" (as the controller writes it) becomes a ZVDF header.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        // Mode 0 is an EEG-only stimulator session; mode 1 stimulates with the advanced
        // configuration, whose stimulation parameters the header must carry as well.
        SessionFacts f = mode == 0 ? sessionfixtures::stimulatorEEGOnly()
                                   : sessionfixtures::stimulating(SessionFacts::AdvancedConfiguration);
        ASSERT_TRUE(writeInfoFile(path("t.info"), f));
        EasyLineState unused;
        Q_UNUSED(unused)
        // The reader describes the open recording: 8 channels, its first timestamps.
        FileReader reader;
        // Opening the .info gives the reader the recording's facts; convertToZvdfHeader then
        // writes them as a header into the prepared 10240-byte file.
        reader.startOpening(path("t.info"), false, true);
        ASSERT_TRUE(zvdffixture::write(path("t.zvdf"), QByteArray(10240, '\0')));
        ASSERT_TRUE(reader.convertToZvdfHeader(path("t.zvdf"), path("t.easy")));

        FileReader z;
        const Opened o = openZvdf(z, path("t.zvdf"));
        ASSERT_TRUE(o.ok) << o.messages.join("|").toStdString();
        // The new header must reopen with 8 channels, the fixture's record count, 500 samples per
        // second, its accelerometer setting and its first EEG timestamp.
        EXPECT_EQ(o.finished.at(1).toInt(), 8);
        EXPECT_EQ(o.finished.at(2).toInt(), int(f.eegRecords));
        EXPECT_EQ(o.finished.at(3).toInt(), 500);
        EXPECT_EQ(o.finished.at(4).toBool(), f.recordAccelerometer);
        EXPECT_EQ(z.getFirstTimeStamp(), f.firstEEGTimeStamp);
        EXPECT_EQ(o.markers.value(0), QStringLiteral("Eyes open"));
        EXPECT_EQ(o.markers.value(8), QStringLiteral("End"));
        if (mode == 0) {
            EXPECT_EQ(o.labels, (QStringList{"Fp1", "Fp2", "C3", "C4", "P3", "P4", "O1", "O2"}));
        } else {
            EXPECT_EQ(o.labels, (QStringList{"F3", "F4", "Cz", "Pz", "O1", "O2", "T7", "T8"}));
            EXPECT_EQ(z.getTRNSFilter(), 2);
            // Eight stimulation entries for the eight channels; the first has role 2 and tAtacs
            // 200.
            ASSERT_EQ(z.stimulationParameters().size(), 8);
            EXPECT_EQ(z.stimulationParameters()[0].role, 2);
            EXPECT_EQ(z.stimulationParameters()[0].tAtacs, 200);
        }
    }
}
