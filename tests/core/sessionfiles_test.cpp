// The session files the controller writes when a recording ends: the ".info" file and
// the ZVDF header, from the controller's own sources, compared with files written by
// hand from the layout tables.

#include "recordingprobe.h"

#include "platform/osname.h"
#include "recording/filereader.h"
#include "recording/zvdfheader.h"

#include <gtest/gtest.h>

namespace {

// Start of every sample timestamp the tests feed in. eegSample spaces EEG samples 2 ms from it,
// and stimSample spaces stimulation samples 1 ms from it.
const qint64 t0 = 1700000000000;

// Reads a reference file from the source tree's golden folder. An empty or unreadable file is
// recorded as a non-fatal failure naming it, and the test goes on with the empty bytes.
QByteArray golden(const char *name)
{
    const QByteArray bytes =
        recordingtest::readAll(QStringLiteral(VEYRA_SOURCE_DIR "/tests/core/golden/") + QLatin1String(name));
    EXPECT_FALSE(bytes.isEmpty()) << name;
    return bytes;
}

// Root element name by the rule: folder and last suffix gone, "<" and blanks gone, split
// at the first "_", "_" + after + "_" + before.
QString rootName(const QString &recording)
{
    // completeBaseName drops the folder and only the last suffix, so "a.b.easy" gives "a.b".
    QString base = QFileInfo(recording).completeBaseName();
    base.remove(QLatin1Char('<')).remove(QLatin1Char(' '));
    // The name is split at the first "_" only. "20240301121500_PreEEG_Patient01" gives l =
    // "20240301121500" and r = "PreEEG_Patient01", and returns "_PreEEG_Patient01_20240301121500".
    // With no "_", both halves are the whole name, so "Patient01" gives "_Patient01_Patient01".
    const int cut = base.indexOf(QLatin1Char('_'));
    const QString l = cut < 0 ? base : base.left(cut);
    const QString r = cut < 0 ? base : base.mid(cut + 1);
    return QLatin1Char('_') + r + QLatin1Char('_') + l;
}

// The golden text is taken by value and both placeholders are replaced everywhere they occur. They
// stand for the parts that vary: the operating system's name and the root name derived from the
// recording's file name.
QByteArray fill(QByteArray text, const QString &recording)
{
    text.replace("@OS@", Platform::operatingSystemName().toUtf8());
    text.replace("@ROOT@", rootName(recording).toUtf8());
    return text;
}

// The header text: the bytes before the first zero.
QByteArray headerOf(const QString &zvdf)
{
    // Only the bytes before the first zero are kept, so anything the file holds after the header
    // text is left out of the comparison. With no zero byte, the whole file is returned.
    const QByteArray bytes = recordingtest::readAll(zvdf);
    const int end = bytes.indexOf('\0');
    return end < 0 ? bytes : bytes.left(end);
}

// First differing offset, for a readable failure.
std::string firstDifference(const QByteArray &a, const QByteArray &b)
{
    // i stops at the first mismatch or at the shorter length. When one array is a prefix of the
    // other, that side's 40-byte excerpt is empty.
    int i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return "first difference at byte " + std::to_string(i) + ": got \"" + a.mid(i, 40).toStdString()
           + "\" expected \"" + b.mid(i, 40).toStdString() + "\"";
}

// The bytes against the golden file of that name, its placeholders filled for the recording.
::testing::AssertionResult matchesGolden(const QByteArray &actual, const char *name, const QString &recording)
{
    // Returning an AssertionResult lets EXPECT_TRUE print the golden file's name and the first
    // differing bytes instead of a bare false.
    const QByteArray expected = fill(golden(name), recording);
    if (actual == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name << ": " << firstDifference(actual, expected);
}

void setLabels(GUI &gui)
{
    // One label per channel of the 8-channel devices used here, set through the window before the
    // recording starts.
    const char *labels[] = {"Fp1", "Fp2", "C3", "C4", "P3", "P4", "O1", "O2"};
    for (int i = 0; i < 8; ++i)
        gui.updateElectrodeLabel(i, QLatin1String(labels[i]));
}

} // namespace

// A full EEG session whose ".info" file and ZVDF header text must equal the golden files byte for
// byte once the placeholders are filled.
TEST(SessionFiles, EEGSessionInfoAndHeaderEqualTheHandWrittenFiles)
{
    QTemporaryDir out;
    // The settings are written before the controller is built, so the recording picks them up at
    // start.
    CoreHarness h([&](QSettings &s) {
        s.setValue("DeviceType", "Kelora8");
        s.setValue("defaultOutDir", out.path());
        s.setValue("exportToZVDF", true);
        s.setValue("noiseFilter", 1);
        s.setValue("noiseFilterRecording", true);
        // Nine marker descriptions with blanks in the middle. The golden files hold whatever the
        // controller makes of the empty entries.
        s.beginWriteArray("markers");
        const char *texts[] = {"eyes open", "eyes closed", "", "", "", "", "", "", "end"};
        for (int i = 0; i < 9; ++i) {
            s.setArrayIndex(i);
            s.setValue("description", QLatin1String(texts[i]));
        }
        s.endArray();
    });
    Manager &m = *h.manager;
    setLabels(*h.gui);
    // Given least significant byte first; the probe copies the bytes into the controller's address
    // in that order.
    RecordingProbe::setDeviceAddress(m, {0x66, 0x55, 0x44, 0x33, 0x22, 0x11});
    // The user answers the request for notes.
    QObject::connect(&m, &Manager::startEEGNotes, &m,
                     [&m](bool) { m.eegNotesCompleted(QStringLiteral("first line\nsecond line")); });

    // 1000 samples 2 ms apart; stopping the recording is what writes the session files.
    m.startEEGRecording();
    recordingtest::sendEEG(m, 1000, t0);
    m.stopEEGRecording();

    // The ".easy" name is chosen at start. The ".info" and ".zvdf" files share its base, which the
    // sibling helper rebuilds by swapping the suffix.
    const QString easy = m.fileWriter().getEasyFileName();
    ASSERT_TRUE(QFile::exists(easy));
    EXPECT_TRUE(
        matchesGolden(recordingtest::readAll(recordingtest::sibling(easy, "info")), "eeg-session.info", easy));
    // Only the header text is compared for the ZVDF file, not what follows the first zero byte.
    EXPECT_TRUE(matchesGolden(headerOf(recordingtest::sibling(easy, "zvdf")), "eeg-session-header.xml", easy));
}

// A stimulation session whose descriptive fields must come from the controller's session
// configuration, compared with golden files.
TEST(SessionFiles, StimulationSessionTakesItsFactsFromTheSessionConfiguration)
{
    QTemporaryDir out;
    CoreHarness h([&](QSettings &s) {
        s.setValue("DeviceType", "Tessarin");
        s.setValue("defaultOutDir", out.path());
        s.setValue("exportToZVDF", true);
        s.setValue("exportToSTIM", true);
    });
    Manager &m = *h.manager;
    setLabels(*h.gui);
    RecordingProbe::setDeviceAddress(m, {0x66, 0x55, 0x44, 0x33, 0x22, 0x11});

    // A reference into the controller, so every change below is what the session writer reads at
    // the end.
    ProtocolSessionConfiguration &conf = RecordingProbe::sessionConfiguration(m);
    conf.setName(QStringLiteral("Alpha tACS"));
    conf.protocolType = ProtocolSessionConfiguration::Basic;
    conf.protocolBasicType = ProtocolSessionConfiguration::tACS;
    conf.stimulationDuration = 1200;
    conf.rampUpDuration = 30;
    conf.rampDownDuration = 20;
    conf.isSham = false;
    conf.rampSham = 7; // not written: sham is off
    conf.trnsFiltering = ProtocolSessionConfiguration::NONE;
    conf.fc1tRNS = 0;
    conf.fc2tRNS = 500;
    // Per-channel roles: the basic value is set, and the advanced value differs from it, so
    // reading the wrong one would change the output. The last three channels have no position and
    // basic role 0.
    const struct {
        const char *position;
        int basic;
        int advanced; // must not count: the protocol is basic
    } roles[8] = {{"F3", 2, 1}, {"F4", 3, 1}, {"Cz", 1, 2}, {"Pz", 1, 2}, {"O1", 4, 2}, {"", 0, 1}, {"", 0, 1}, {"", 0, 1}};
    for (int i = 0; i < 8; ++i) {
        ProtocolElectrode e;
        e.position = QLatin1String(roles[i].position);
        e.electrodeTypeBasic = roles[i].basic;
        e.electrodeTypeAdv = roles[i].advanced;
        e.ampValue = 1000;
        e.offsetValue = 0;
        e.freqValue = 10.0;
        e.retValue = 100;
        conf.setElectrode(e, i);
    }

    // With these arguments the recording is expected not to be EEG-only and to leave the recording
    // timer stopped.
    m.startEEGRecording(false, true, false);
    EXPECT_FALSE(RecordingProbe::recordingTimer(m).isActive());
    EXPECT_FALSE(RecordingProbe::eegOnly(m));
    // Turns on writing of stimulation data before any arrives, so the samples sent below reach the
    // files.
    RecordingProbe::startWritingStimData(m);
    // Three trigger codes appended to the session's list, a zero among them.
    RecordingProbe::sessionTriggerCodes(m) << 201 << 0 << 202;
    // EEG is sent on even i only, giving 1000 EEG samples at 2 ms and 2000 stimulation samples at
    // 1 ms from t0 + 4. For example, i = 10 sends eegSample(5) stamped t0 + 10 and stimSample(10)
    // stamped t0 + 14.
    for (int i = 0; i < 2000; ++i) {
        if (i % 2 == 0)
            emit m.device().newEEGData(recordingtest::eegSample(i / 2, t0));
        emit m.device().newStimulationData(recordingtest::stimSample(i, t0 + 4));
    }
    m.stopEEGRecording();

    const QString easy = m.fileWriter().getEasyFileName();
    ASSERT_TRUE(QFile::exists(easy));
    EXPECT_TRUE(
        matchesGolden(recordingtest::readAll(recordingtest::sibling(easy, "info")), "stimulation-session.info", easy));
    EXPECT_TRUE(matchesGolden(headerOf(recordingtest::sibling(easy, "zvdf")), "stimulation-session-header.xml", easy));
}

// The production rule and this file's rootName must agree on every example, because the golden
// files are filled with the latter. The third row shows that blanks are dropped.
TEST(SessionFiles, RootNamesOfTheExamples)
{
    const struct {
        const char *file;
        const char *root;
    } rows[] = {
        {"D:/data/20240301121500_Patient01.easy", "_Patient01_20240301121500"},
        {"D:/data/20240301121500_PreEEG_Patient01.easy", "_PreEEG_Patient01_20240301121500"},
        {"D:/data/20240301121500_Patient 01.easy", "_Patient01_20240301121500"},
        {"/data/Patient01.zvdf", "_Patient01_Patient01"},
    };
    // Each row is checked against both functions, and the file name is printed on failure.
    for (const auto &row : rows) {
        EXPECT_EQ(zvdfheader::rootNameForRecording(QLatin1String(row.file)).toStdString(), row.root) << row.file;
        EXPECT_EQ(rootName(QLatin1String(row.file)).toStdString(), row.root) << row.file;
    }
}

TEST(SessionFiles, UnwritableSessionFilesAreToldNamingTheFile)
{
    QTemporaryDir out;
    CoreHarness h([&](QSettings &s) {
        s.setValue("DeviceType", "Kelora8");
        s.setValue("defaultOutDir", out.path());
    });
    Manager &m = *h.manager;
    // No ZVDF export in these settings; the ten samples give the recording a file before the
    // folders are created.
    m.startEEGRecording();
    recordingtest::sendEEG(m, 10, t0);
    // Folders stand where the ".info" file and the ZVDF file must go (the ZVDF output is
    // chosen only now, so the header has to create its file).
    const QString info = recordingtest::sibling(m.fileWriter().getEasyFileName(), "info");
    const QString zvdf = recordingtest::sibling(m.fileWriter().getEasyFileName(), "zvdf");
    // Folders created at the exact paths where the two files must go, so opening either as a file
    // fails.
    ASSERT_TRUE(QDir().mkpath(info));
    ASSERT_TRUE(QDir().mkpath(zvdf));
    // Selected after the folders exist, so the header has to create its file at a path already
    // taken.
    m.zvdfSlider_valueChanged(0);
    // The spy starts just before the stop, so only the messages from ending the recording are
    // counted.
    SignalSpy messages(&m, &Manager::newMessage);
    m.stopEEGRecording();
    // Exactly two code-5 messages: the ZVDF failure first, then the ".info" failure, each naming
    // its own path.
    ASSERT_EQ(messages.count(), 2);
    EXPECT_EQ(messages.at(0).at(0).toInt(), 5);
    EXPECT_TRUE(messages.at(0).at(1).toString().contains(zvdf)) << messages.at(0).at(1).toString().toStdString();
    EXPECT_EQ(messages.at(1).at(0).toInt(), 5);
    EXPECT_TRUE(messages.at(1).at(1).toString().contains(info)) << messages.at(1).at(1).toString().toStdString();
    // The recording's own file is still there after the two failures.
    EXPECT_TRUE(QFile::exists(m.fileWriter().getEasyFileName()));
}

// An advanced protocol: channel counts and types come from the advanced roles, and sham and tRNS
// filter settings are written.
TEST(SessionFiles, AdvancedProtocolCountsItsOwnRolesAndWritesShamAndFilter)
{
    QTemporaryDir out;
    CoreHarness h([&](QSettings &s) {
        s.setValue("DeviceType", "TessarinTCS");
        s.setValue("defaultOutDir", out.path());
        s.setValue("exportToZVDF", true);
    });
    Manager &m = *h.manager;
    ProtocolSessionConfiguration &conf = RecordingProbe::sessionConfiguration(m);
    // The name holds "<", "&" and ">". The header is expected to escape the first two and leave
    // ">" as it is, while the ".info" file keeps the name raw.
    conf.setName(QStringLiteral("Montage <A&B>"));
    conf.protocolType = ProtocolSessionConfiguration::Advanced;
    conf.protocolBasicType = ProtocolSessionConfiguration::tDCS;
    conf.isSham = true;
    conf.rampSham = 15;
    conf.trnsFiltering = ProtocolSessionConfiguration::BANDPASS;
    conf.fc1tRNS = 100;
    conf.fc2tRNS = 640;
    // Role 1 appears once and role 2 twice, matching the expected one EEG channel and two
    // stimulation channels. By the expected lines, P1 (role 2) is written as Stimulation with its
    // currents, and P2 (role 3) as Return with none.
    const int advanced[8] = {2, 3, 1, 2, 0, 0, 0, 0};
    const int basic[8] = {1, 1, 1, 1, 1, 1, 1, 1}; // must not count: the protocol is advanced
    for (int i = 0; i < 8; ++i) {
        ProtocolElectrode e;
        e.position = QStringLiteral("P%1").arg(i + 1);
        e.electrodeTypeAdv = advanced[i];
        e.electrodeTypeBasic = basic[i];
        // 500 + i makes each channel's value distinct; the expected 503 belongs to the fourth
        // channel, i = 3.
        e.Atdcs = 500 + i;
        e.Atacs = 250;
        e.Ftacs = 6.5;
        e.Ptacs = 90;
        e.Atrns = 0;
        conf.setElectrode(e, i);
    }
    m.startEEGRecording(false, true, false);
    RecordingProbe::startWritingStimData(m);
    // 20 EEG samples and 40 stimulation samples; the stimulation timestamps run from t0 to t0 +
    // 39.
    for (int i = 0; i < 20; ++i) {
        emit m.device().newEEGData(recordingtest::eegSample(i, t0));
        emit m.device().newStimulationData(recordingtest::stimSample(2 * i, t0));
        emit m.device().newStimulationData(recordingtest::stimSample(2 * i + 1, t0));
    }
    m.stopEEGRecording();

    const QString easy = m.fileWriter().getEasyFileName();
    const QByteArray info = recordingtest::readAll(recordingtest::sibling(easy, "info"));
    const QByteArray header = headerOf(recordingtest::sibling(easy, "zvdf"));
    for (const char *line : {"Device class: Tessarin\r\n", "Number of EEG channels: 1\r\n",
                             "Number of stimulation channels: 2\r\n", "Protocol selected: Montage <A&B>\r\n",
                             "Sham ramp duration (s): 15\r\n", "tRNS Filter Band\r\nFc1 tRNS Filter (Hz): 100\r\n"
                                                               "Fc2 tRNS Filter (Hz): 640\r\n",
                             "\tChannel 1: \r\n\t\tPosition: P1\r\n\t\tType: Stimulation\r\n\t\tAtdcs (uA): 500\r\n"
                             "\t\tAtacs (uA): 250\r\n\t\tFtacs (Hz): 6.5\r\n\t\tPtacs (\xC2\xBA): 90\r\n"
                             "\t\tAtrns (uA): 0\r\n\tChannel 2: \r\n\t\tPosition: P2\r\n\t\tType: Return\r\n"
                             "\tChannel 3: \r\n"})
        EXPECT_TRUE(info.contains(line)) << line;
    // The basic type is set to tDCS, yet an advanced protocol must write no stimulation-type line.
    EXPECT_FALSE(info.contains("Type of stimulation: "));
    for (const char *element : {"<NumberOfEEGChannels>1</NumberOfEEGChannels>",
                                "<ProtocolSelected>Montage &lt;A&amp;B></ProtocolSelected>",
                                "<ShamRampDuration>15</ShamRampDuration>", "<tRNSFilter>BANDPASS</tRNSFilter>",
                                "<tAtdcs>503</tAtdcs>", "<tFtacs>6.5</tFtacs>"})
        EXPECT_TRUE(header.contains(element)) << element;
    // The header must not carry the basic stimulation type either.
    EXPECT_FALSE(header.contains("TypeOfStimulation"));
}

// Notes far longer than the header can hold: the header gets a shortened copy and a message, while
// the ".info" file keeps them whole.
TEST(SessionFiles, NotesTooLongForTheHeaderAreShortenedThereWithAMessageAndKeptInTheInfo)
{
    QTemporaryDir out;
    CoreHarness h([&](QSettings &s) {
        s.setValue("DeviceType", "Kelora8");
        s.setValue("defaultOutDir", out.path());
        s.setValue("exportToZVDF", true);
    });
    Manager &m = *h.manager;
    // 6000 characters, chosen to be too long for the header window.
    const QString notes = QString(6000, QLatin1Char('n'));
    QObject::connect(&m, &Manager::startEEGNotes, &m, [&m, &notes](bool) { m.eegNotesCompleted(notes); });
    m.startEEGRecording();
    recordingtest::sendEEG(m, 600, t0);
    SignalSpy messages(&m, &Manager::newMessage);
    m.stopEEGRecording();

    // The only message from the stop is the notice that the notes were shortened.
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.at(0).at(1).toString().startsWith(QStringLiteral("The notes were shortened")));
    const QString easy = m.fileWriter().getEasyFileName();
    const QByteArray header = headerOf(recordingtest::sibling(easy, "zvdf"));
    // The header text fits within the window the reader opens first.
    EXPECT_LE(header.size(), zvdfheader::OpeningWindow);
    EXPECT_TRUE(header.contains("<UserNotes>nnn"));
    // The ".info" file ends with the full notes, unshortened.
    EXPECT_TRUE(recordingtest::readAll(recordingtest::sibling(easy, "info")).endsWith("User notes:\r\n" + notes.toLatin1() + "\r\n"));
    // The records behind the header are untouched: the reader plays all of them.
    FileReader reader;
    // Opening the file and counting all 600 samples shows that shortening the notes left the
    // records readable.
    ASSERT_TRUE(reader.startOpening(recordingtest::sibling(easy, "zvdf"), false, false));
    EXPECT_EQ(reader.getNumOfSamples(), 600);
}
