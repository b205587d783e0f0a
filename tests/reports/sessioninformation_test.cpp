// Session information read back from what our own writers produce.
#include "offlinesessionreport.h"
#include "sessioninformation.h"

#include "recording/sessionfacts.h"
#include "recording/sessionwriters.h"
#include "recording/zvdfheader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

SessionFacts amplifier(int channels)
{
    // Ten packets lost out of 2000 records is the 0.5% that the readers return as "0.50%".
    SessionFacts f;
    f.hasDeviceType = true;
    f.deviceType = QStringLiteral("Kelora8");
    // The 48-bit device address comes back from both readers as six colon-separated pairs of hex
    // digits.
    f.deviceAddress = 0x0007800A1B2Cull;
    f.firmwareVersion = 321;
    f.numberOfChannels = channels;
    f.eegRecords = 2000;
    f.packetsLost = 10;
    // Labels run L1 to Ln, so a test can check both the count and the last name, for example L20
    // for 20 channels.
    for (int i = 0; i < channels; ++i)
        f.electrodeLabels << QStringLiteral("L%1").arg(i + 1);
    f.recordingFileName = QStringLiteral("sub_20261214.zvdf");
    for (int i = 0; i < 9; ++i)
        f.markerDescriptions << QString();
    return f;
}

SessionFacts stimulator(bool eegOnly)
{
    // Stimulator facts start from an eight-channel amplifier; their stimulation positions replace
    // the L1 to L8 labels in what the readers return, except in EEG-only mode, where the labels
    // stay.
    SessionFacts f = amplifier(8);
    f.deviceType = QStringLiteral("Tessarin");
    f.eegOnlyMode = eegOnly;
    f.firstStimTimeStamp = 1700000000500ull;
    f.configurationMode = SessionFacts::StandardConfiguration;
    f.protocolName = QStringLiteral("Basic tDCS");
    static const char *const positions[] = {"Fp1", "Fp2", "F3", "F4", "C3", "C4", "P3", "Cz"};
    for (int i = 0; i < 8; ++i) {
        SessionStimulationChannel ch;
        ch.position = QLatin1String(positions[i]);
        // The first channel gets type 2, the last type 4 and the six between type 1, all with
        // amplitude 1000.
        ch.type = i == 0 ? 2 : i == 7 ? 4 : 1;
        ch.amplitude = 1000;
        f.stimulationChannels << ch;
    }
    return f;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only when the file opens and every byte is written; a short write counts as failure.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A ZVDF file: zeroed records area with the writer's header at byte 0.
bool writeZvdf(const QString &path, const SessionFacts &facts)
{
    // 12000 zero bytes stand for the records area, and the header is then written over it from
    // byte 0, as in a recorded file.
    if (!writeBytes(path, QByteArray(12000, '\0')))
        return false;
    return writeZvdfHeader(path, facts);
}

} // namespace

TEST(SessionInformation, InfoOfAnAmplifier)
{
    // The info text from the writer is parsed back; the software version is not in the facts, so
    // it is only checked for being non-empty.
    const SessionInformation info = sessioninformation::fromInfoText(makeInfoFile(amplifier(8)));
    ASSERT_TRUE(info.read);
    EXPECT_EQ(info.deviceClass, "Kelora8");
    EXPECT_EQ(info.deviceMac, "00:07:80:0A:1B:2C");
    EXPECT_FALSE(info.softwareVersion.isEmpty());
    EXPECT_EQ(info.firmwareVersion, "321");
    EXPECT_EQ(info.packetLoss, "0.50%");
    EXPECT_EQ(info.channelNames, (QStringList{"L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8"}));
}

TEST(SessionInformation, InfoOfAStimulatorAndEegOnlyMode)
{
    // A stimulating session has a second start-date line and positions instead of labels.
    const SessionInformation stim = sessioninformation::fromInfoText(makeInfoFile(stimulator(false)));
    EXPECT_EQ(stim.deviceClass, "Tessarin");
    EXPECT_EQ(stim.deviceMac, "00:07:80:0A:1B:2C");
    EXPECT_EQ(stim.firmwareVersion, "321");
    // Only the last eight names are compared, so names the info text lists before the positions do
    // not affect the check.
    EXPECT_EQ(stim.channelNames.mid(stim.channelNames.size() - 8),
              (QStringList{"Fp1", "Fp2", "F3", "F4", "C3", "C4", "P3", "Cz"}));

    const SessionInformation eegOnly = sessioninformation::fromInfoText(makeInfoFile(stimulator(true)));
    EXPECT_EQ(eegOnly.deviceClass, "Tessarin");
    // In EEG-only mode the amplifier labels are kept instead of the stimulation positions.
    EXPECT_EQ(eegOnly.channelNames.first(), "L1");

    const SessionInformation fromHeader = sessioninformation::fromZvdfHeader(makeZvdfHeader(stimulator(true)).bytes);
    EXPECT_EQ(fromHeader.deviceClass, "Tessarin");
}

TEST(SessionInformation, InfoLineRules)
{
    // The value is everything after the first ": ", so later colons stay in it; with no such
    // separator the first character is dropped, so "Xvalue" gives "value".
    EXPECT_EQ(sessioninformation::infoValue("Device MAC: a: b"), "a: b");
    EXPECT_EQ(sessioninformation::infoValue("Xvalue"), "value");
    EXPECT_EQ(sessioninformation::fileNameOf("a/b\\c.info"), "c.info");
    EXPECT_EQ(sessioninformation::fileNameOf("c.info"), "c.info");
    // Without a packet-loss line the last line is taken and no names are read.
    const QByteArray text = "S\r\nDevice class: K\r\nDevice MAC: M\r\nVeyra version: V\r\nOS: W\r\n"
                            "Firmware version: F\r\n\tChannel 1: Fp1\r\nlast (x\r\n";
    const SessionInformation info = sessioninformation::fromInfoText(text);
    // The value is read from what follows "(", so "last (x" gives "x", and "3(1.5%)" below gives
    // "1.5%".
    EXPECT_EQ(info.packetLoss, "x");
    EXPECT_TRUE(info.channelNames.isEmpty());
    // An empty channel line adds nothing; Latin-1 text comes back as the same characters.
    const QByteArray withEmpty = "S\nDevice class: K\xb5\nDevice MAC: M\nVeyra version: V\nOS: W\nFirmware version: F\n"
                                 "Number of packets lost: 3(1.5%)\n\tChannel 1: \n\tChannel 2: C\xe9\n\tCode\tDescription\n";
    const SessionInformation latin = sessioninformation::fromInfoText(withEmpty);
    // Bytes above 0x7F are read as Latin-1, so the single byte comes back as the same character,
    // whose UTF-8 form is two bytes.
    EXPECT_EQ(latin.deviceClass, QString::fromUtf8("K\xc2\xb5"));
    EXPECT_EQ(latin.packetLoss, "1.5%");
    // The empty Channel 1 line adds no name, so only Channel 2's name is listed.
    EXPECT_EQ(latin.channelNames, QStringList{QString::fromUtf8("C\xc3\xa9")});
}

TEST(SessionInformation, ZvdfHeaderOfTheWriter)
{
    SessionFacts f = amplifier(20);
    f.deviceType = QStringLiteral("Kelora20");
    // Notes make the header longer than 3000 bytes; the opening window holds it.
    f.notes = QString(2600, QLatin1Char('n'));
    const ZvdfHeader header = makeZvdfHeader(f);
    ASSERT_TRUE(header.ok);
    ASSERT_GT(header.bytes.size(), 3000);
    // The header must fit in the opening window, the span the reader is given from the start of a
    // file.
    ASSERT_LE(header.bytes.size(), zvdfheader::OpeningWindow);
    QByteArray window = header.bytes;
    // The 200 zero bytes stand for the zeroed records that follow a header in a file; the reader
    // must stop at the header's end.
    window.append(QByteArray(200, '\0'));
    const SessionInformation info = sessioninformation::fromZvdfHeader(window);
    ASSERT_TRUE(info.read);
    EXPECT_EQ(info.deviceClass, "Kelora20");
    EXPECT_EQ(info.deviceMac, "00:07:80:0A:1B:2C");
    EXPECT_EQ(info.firmwareVersion, "321");
    EXPECT_EQ(info.packetLoss, "0.50%");
    ASSERT_EQ(info.channelNames.size(), 20);
    EXPECT_EQ(info.channelNames.last(), "L20");

    // Stimulation positions replace the montage.
    const SessionInformation stim = sessioninformation::fromZvdfHeader(makeZvdfHeader(stimulator(false)).bytes);
    EXPECT_EQ(stim.channelNames, (QStringList{"Fp1", "Fp2", "F3", "F4", "C3", "C4", "P3", "Cz"}));
}

TEST(SessionInformation, ZvdfChannelCountIsBounded)
{
    // A channel count of two billion does not decide how many names come back; only the two
    // channels present, A and B, are returned.
    const QByteArray huge = "<_s_d><TotalNumberOfChannels>2000000000</TotalNumberOfChannels>"
                            "<EEGMontage><Channel1>A</Channel1><Channel2>B</Channel2></EEGMontage></_s_d>";
    EXPECT_EQ(sessioninformation::fromZvdfHeader(huge).channelNames, (QStringList{"A", "B"}));
    const QByteArray before = "<_s_d><EEGMontage><Channel1>A</Channel1></EEGMontage>"
                              "<TotalNumberOfChannels>1</TotalNumberOfChannels></_s_d>";
    // When the montage comes before the channel count, no names are read at all.
    EXPECT_TRUE(sessioninformation::fromZvdfHeader(before).channelNames.isEmpty());
    // A header cut off inside a tag is reported as not read.
    EXPECT_FALSE(sessioninformation::fromZvdfHeader("<_s_d><Device").read);
}

TEST(SessionInformation, ReportPicksTheReaderAndClearsEveryField)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder name holds a dot, so the extension must come from the file name and not from the
    // first dot in the path.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("a.b")));
    ASSERT_TRUE(writeInfoFile(dir.filePath("a.b/rec.info"), amplifier(8)));
    ASSERT_TRUE(writeZvdf(dir.filePath("rec.zvdf"), amplifier(8)));

    OfflineSessionReport report;
    // A .easy path is read through its .info file of the same base name: infoFileName gives
    // rec.info and zvdfFileName stays empty.
    EXPECT_TRUE(report.readSessionInfo(dir.filePath("a.b/rec.easy")));
    EXPECT_EQ(report.infoFileName(), "rec.info");
    EXPECT_EQ(report.zvdfFileName(), "");
    EXPECT_EQ(report.deviceClass(), "Kelora8");
    EXPECT_EQ(report.channelNames().size(), 8);

    // Reading a .zvdf path switches to the header reader and clears the info file name set by the
    // earlier read.
    EXPECT_TRUE(report.readSessionInfo(dir.filePath("rec.zvdf")));
    EXPECT_EQ(report.zvdfFileName(), "rec.zvdf");
    EXPECT_EQ(report.infoFileName(), "");
    EXPECT_EQ(report.packetLoss(), "0.50%");

    // Another extension, upper case, or a file that is not there: none of the earlier values stay.
    for (const QString &path : {dir.filePath("a.b/rec.EASY"), dir.filePath("missing.info"),
                                dir.filePath("rec.sdeeg"), dir.filePath("missing.zvdf")}) {
        // Each pass first fills every field with a good read, so the failing read that follows
        // must clear them itself.
        ASSERT_TRUE(report.readSessionInfo(dir.filePath("a.b/rec.info")));
        EXPECT_FALSE(report.readSessionInfo(path)) << qPrintable(path);
        EXPECT_EQ(report.deviceClass(), "");
        EXPECT_EQ(report.deviceMac(), "");
        EXPECT_EQ(report.softwareVersion(), "");
        EXPECT_EQ(report.firmwareVersion(), "");
        EXPECT_EQ(report.packetLoss(), "");
        EXPECT_TRUE(report.channelNames().isEmpty());
    }
    // After a failed read, both file names are empty as well.
    EXPECT_FALSE(report.readSessionInfo(dir.filePath("a.b/rec.EASY")));
    EXPECT_EQ(report.infoFileName(), "");
    EXPECT_EQ(report.zvdfFileName(), "");
}
