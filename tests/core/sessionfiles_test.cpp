// The session files the controller writes when a recording ends: the ".info" file and
// the ZVDF header, from the controller's own sources, compared with files written by
// hand from the layout tables.

#include "recordingprobe.h"

#include "platform/osname.h"
#include "recording/zvdfheader.h"

#include <gtest/gtest.h>

namespace {

const qint64 t0 = 1700000000000;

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
    QString base = QFileInfo(recording).completeBaseName();
    base.remove(QLatin1Char('<')).remove(QLatin1Char(' '));
    const int cut = base.indexOf(QLatin1Char('_'));
    const QString l = cut < 0 ? base : base.left(cut);
    const QString r = cut < 0 ? base : base.mid(cut + 1);
    return QLatin1Char('_') + r + QLatin1Char('_') + l;
}

QByteArray fill(QByteArray text, const QString &recording)
{
    text.replace("@OS@", Platform::operatingSystemName().toUtf8());
    text.replace("@ROOT@", rootName(recording).toUtf8());
    return text;
}

// The header text: the bytes before the first zero.
QByteArray headerOf(const QString &zvdf)
{
    const QByteArray bytes = recordingtest::readAll(zvdf);
    const int end = bytes.indexOf('\0');
    return end < 0 ? bytes : bytes.left(end);
}

// First differing offset, for a readable failure.
std::string firstDifference(const QByteArray &a, const QByteArray &b)
{
    int i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return "first difference at byte " + std::to_string(i) + ": got \"" + a.mid(i, 40).toStdString()
           + "\" expected \"" + b.mid(i, 40).toStdString() + "\"";
}

void setLabels(GUI &gui)
{
    const char *labels[] = {"Fp1", "Fp2", "C3", "C4", "P3", "P4", "O1", "O2"};
    for (int i = 0; i < 8; ++i)
        gui.updateElectrodeLabel(i, QLatin1String(labels[i]));
}

} // namespace

TEST(SessionFiles, EEGSessionInfoAndHeaderEqualTheHandWrittenFiles)
{
    QTemporaryDir out;
    CoreHarness h([&](QSettings &s) {
        s.setValue("DeviceType", "Kelora8");
        s.setValue("defaultOutDir", out.path());
        s.setValue("exportToZVDF", true);
        s.setValue("noiseFilter", 1);
        s.setValue("noiseFilterRecording", true);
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
    RecordingProbe::setDeviceAddress(m, {0x66, 0x55, 0x44, 0x33, 0x22, 0x11});
    // The user answers the request for notes.
    QObject::connect(&m, &Manager::startEEGNotes, &m,
                     [&m](bool) { m.eegNotesCompleted(QStringLiteral("first line\nsecond line")); });

    m.startEEGRecording();
    recordingtest::sendEEG(m, 1000, t0);
    m.stopEEGRecording();

    const QString easy = m.fileWriter().getEasyFileName();
    ASSERT_TRUE(QFile::exists(easy));
    const QByteArray info = recordingtest::readAll(recordingtest::sibling(easy, "info"));
    const QByteArray expectedInfo = fill(golden("eeg-session.info"), easy);
    EXPECT_EQ(info, expectedInfo) << firstDifference(info, expectedInfo);
    const QByteArray header = headerOf(recordingtest::sibling(easy, "zvdf"));
    const QByteArray expectedHeader = fill(golden("eeg-session-header.xml"), easy);
    EXPECT_EQ(header, expectedHeader) << firstDifference(header, expectedHeader);
}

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

    m.startEEGRecording(false, true, false);
    EXPECT_FALSE(RecordingProbe::recordingTimer(m).isActive());
    EXPECT_FALSE(RecordingProbe::eegOnly(m));
    RecordingProbe::startWritingStimData(m);
    RecordingProbe::sessionTriggerCodes(m) << 201 << 0 << 202;
    for (int i = 0; i < 2000; ++i) {
        if (i % 2 == 0)
            emit m.device().newEEGData(recordingtest::eegSample(i / 2, t0));
        emit m.device().newStimulationData(recordingtest::stimSample(i, t0 + 4));
    }
    m.stopEEGRecording();

    const QString easy = m.fileWriter().getEasyFileName();
    ASSERT_TRUE(QFile::exists(easy));
    const QByteArray info = recordingtest::readAll(recordingtest::sibling(easy, "info"));
    const QByteArray expectedInfo = fill(golden("stimulation-session.info"), easy);
    EXPECT_EQ(info, expectedInfo) << firstDifference(info, expectedInfo);
    const QByteArray header = headerOf(recordingtest::sibling(easy, "zvdf"));
    const QByteArray expectedHeader = fill(golden("stimulation-session-header.xml"), easy);
    EXPECT_EQ(header, expectedHeader) << firstDifference(header, expectedHeader);
}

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
    for (const auto &row : rows) {
        EXPECT_EQ(zvdfheader::rootNameForRecording(QLatin1String(row.file)).toStdString(), row.root) << row.file;
        EXPECT_EQ(rootName(QLatin1String(row.file)).toStdString(), row.root) << row.file;
    }
}

TEST(SessionFiles, UnwritableInfoFileIsToldNamingTheFile)
{
    QTemporaryDir out;
    CoreHarness h([&](QSettings &s) {
        s.setValue("DeviceType", "Kelora8");
        s.setValue("defaultOutDir", out.path());
    });
    Manager &m = *h.manager;
    m.startEEGRecording();
    recordingtest::sendEEG(m, 10, t0);
    // A folder stands where the ".info" file must go.
    const QString info = recordingtest::sibling(m.fileWriter().getEasyFileName(), "info");
    ASSERT_TRUE(QDir().mkpath(info));
    QSignalSpy messages(&m, &Manager::newMessage);
    m.stopEEGRecording();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toInt(), 5);
    EXPECT_TRUE(messages.at(0).at(1).toString().contains(info)) << messages.at(0).at(1).toString().toStdString();
    EXPECT_TRUE(QFile::exists(m.fileWriter().getEasyFileName()));
}
