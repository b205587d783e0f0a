/*
 * Exercises FileReader's conversions between text recordings (.easy with .info), ZVDF and SD-card
 * sessions, and its temporary copies of a time range. The checks cover values, timestamps,
 * triggers, accelerometer, permissions, refusal texts and what is left on disk. Each test writes
 * its inputs with the fixtures into a fresh QTemporaryDir, opens them with startOpening, calls
 * exportToFile, convertToZvdf or createTemporaryFile, and reads the results from SignalSpy
 * recordings of the reader's signals. In reducedFileFinished, argument 0 is the copy's path and
 * argument 3 is set when the copy failed.
 */
#include "easyfixture.h"
#include "filereader.h"
#include "sessionfixtures.h"
#include "sessionwriters.h"
#include "testutil.h"
#include "zvdfcodec.h"
#include "zvdffixture.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include "signalspy.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing target reads
// the same as an empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Splits on '\n' and drops the empty piece after a final newline, so N terminated lines give N
// entries; each '\r' stays on its line.
QList<QByteArray> linesOf(const QString &path)
{
    QList<QByteArray> lines = readAll(path).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

class ConversionTest : public ::testing::Test
{
protected:
    QString path(const QString &n) const { return dir.path() + "/" + n; }

    // A text recording with its ".info", `seconds` long, 8 channels with accelerometer.
    EasyFixture writeText(const QString &base, int seconds, const QByteArray &units = "nV")
    {
        EasyFixture fx;
        // At 500 lines per second, matching the rate the .info below states.
        fx.samples = seconds * 500;
        fx.accelerometer = true;
        fx.triggers[3] = 7;
        fx.triggers[1001] = 300;
        fx.triggers[2002] = 255;
        fx.absent[5] = 2;
        EXPECT_TRUE(fx.write(path(base + ".easy")));
        EXPECT_TRUE(EasyFixture::writeBytes(path(base + ".info"),
                                            "StartDate (first EEG timestamp): 1600000000000\r\n"
                                            "Total number of channels: 8\r\n"
                                            "EEG sampling rate: 500 Samples/second\r\n"
                                            "EEG units: " + units + "\r\n"
                                            "Number of channels of Accelerometer: 3\r\n"));
        return fx;
    }

    // Collects argument 1, the message text, of each newMessage emission.
    static QStringList messagesOf(const SignalSpy &spy)
    {
        QStringList m;
        for (const QList<QVariant> &a : spy)
            m << a.at(1).toString();
        return m;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(ConversionTest, TextToZvdfToTextKeepsValuesTriggersAndAccelerometer)
{
    // 4 seconds at 500 lines per second make 2000 lines.
    const EasyFixture fx = writeText("rec", 4);
    FileReader reader;
    ASSERT_TRUE(reader.startOpening(path("rec.easy")));
    SignalSpy done(&reader, &FileReader::conversionFinished);
    SignalSpy messages(&reader, &FileReader::newMessage);
    reader.exportToFile(path("out.zvdf"));
    EXPECT_EQ(done.count(), 1);
    EXPECT_TRUE(messages.isEmpty()) << messagesOf(messages).join("|").toStdString();
    ASSERT_TRUE(QFileInfo::exists(path("out.zvdf")));
    // No hidden .out.zvdf* part file may be left once the export finishes.
    EXPECT_TRUE(QDir(dir.path()).entryList(QStringList{".out.zvdf*"}, QDir::Hidden | QDir::Files).isEmpty());

    FileReader z;
    SignalSpy finished(&z, &FileReader::openingFinished);
    ASSERT_TRUE(z.startOpening(path("out.zvdf")));
    EXPECT_EQ(finished.at(0).at(1).toInt(), 8);
    EXPECT_TRUE(finished.at(0).at(4).toBool());
    EXPECT_EQ(z.getFirstTimeStamp(), fx.firstTimeStamp);
    z.exportToFile(path("back.easy"));
    const QList<QByteArray> lines = linesOf(path("back.easy"));
    ASSERT_EQ(lines.size(), fx.samples);
    // The 13 columns are 8 channels, 3 accelerometer values, the trigger and the timestamp.
    const EasyLayout layout = easyLayoutForColumns(13);
    for (int n = 0; n < fx.samples; ++n) {
        const EasyLine l = parseEasyLine(lines[n], layout);
        ASSERT_EQ(l.status, EasyLine::Ok) << n;
        ASSERT_EQ(l.timeStamp, fx.timeStamp(n)) << n;
        ASSERT_EQ(l.trigger, fx.triggers.value(n, 0)) << n;
        for (int c = 0; c < 8; ++c) {
            const qint32 want = fx.absent.value(n, -5) == c ? 0 : EasyFixture::value(c, n); // -1 becomes 0
            // Each value may differ from the original by up to 48 after passing through ZVDF
            // codes.
            ASSERT_LE(std::abs(l.channels[c] - want), 48) << n << " " << c;
        }
        const int held = n - n % 5; // the accelerometer of every fifth line
        ASSERT_EQ(l.accelerometer[1], EasyFixture::accelerometerValue(1, held)) << n;
    }
    EXPECT_TRUE(QFileInfo::exists(path("back.info")));

    // A recording in a folder whose name holds ".easy": the header still comes from the
    // recording's own ".info".
    ASSERT_TRUE(QDir(dir.path()).mkdir("day.easy.d"));
    writeText("day.easy.d/rec", 1);
    FileReader inFolder;
    ASSERT_TRUE(inFolder.startOpening(path("day.easy.d/rec.easy")));
    SignalSpy folderMessages(&inFolder, &FileReader::newMessage);
    inFolder.exportToFile(path("day.easy.d/out.zvdf"));
    EXPECT_TRUE(folderMessages.isEmpty()) << messagesOf(folderMessages).join("|").toStdString();
    FileReader folderZ;
    ASSERT_TRUE(folderZ.startOpening(path("day.easy.d/out.zvdf")));
    EXPECT_EQ(folderZ.getFirstTimeStamp(), 1600000000000ull);
}

// Every export gets the permissions any new file of this process gets (with the common
// umask 022: 0644), also the ZVDF file that is assembled in a part file first.
TEST_F(ConversionTest, ExportsGetTheUsualPermissionsForNewFiles)
{
    // Sets umask 022 for this test and restores the previous mask on exit, so the expected
    // permissions do not depend on the environment.
    const mode_t previousMask = ::umask(022);
    const auto restoreMask = qScopeGuard([previousMask] { ::umask(previousMask); });
    writeText("rec", 1);
    QFile probe(path("probe"));
    ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
    probe.close();
    // The permissions of a freshly created probe file are the reference that both exports must
    // match.
    const QFileDevice::Permissions usual = QFileInfo(path("probe")).permissions();
    EXPECT_TRUE(usual & QFileDevice::ReadOther);

    FileReader text;
    ASSERT_TRUE(text.startOpening(path("rec.easy")));
    text.exportToFile(path("out.zvdf"));
    ASSERT_TRUE(QFileInfo::exists(path("out.zvdf")));
    EXPECT_EQ(QFileInfo(path("out.zvdf")).permissions(), usual);

    FileReader zvdf;
    ASSERT_TRUE(zvdf.startOpening(path("out.zvdf")));
    zvdf.exportToFile(path("back.easy"));
    ASSERT_TRUE(QFileInfo::exists(path("back.easy")));
    EXPECT_EQ(QFileInfo(path("back.easy")).permissions(), usual);
}

TEST_F(ConversionTest, RefusalsGiveTheirTextsAndFinish)
{
    writeText("rec", 1);
    ASSERT_TRUE(zvdffixture::write(path("card.sdeeg"), sdfixture::file("008", 8, false, 0, 100)));
    struct Case
    {
        const char *open;
        const char *target;
        const char *message;
    };
    // Each case is {file opened, target, the one message expected}, where nullptr means a
    // conversion that must succeed without messages. Same-format targets, .info targets, SD card
    // to ZVDF, and a target that would overwrite the recording's own .easy are refused.
    const Case cases[] = {
        {"rec.easy", "x.easy", "Conversion from .easy to .easy is not allowed."},
        {"rec.easy", "x.info", "Conversion from .easy to .info is not allowed."},
        {"card.sdeeg", "x.zvdf", "Conversion is not possible."},
        {"rec.easy", "rec.easy", "Conversion from .easy to .easy is not allowed."},
        {"rec.info", "rec.easy", "Conversion is not possible: it would overwrite rec.easy, a file of the recording itself."},
        {"card.sdeeg", "card.easy", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.open) + " -> " + c.target);
        FileReader reader;
        // The result of startOpening is not checked; only what exportToFile does afterwards
        // matters here.
        reader.startOpening(path(c.open), false, true);
        SignalSpy done(&reader, &FileReader::conversionFinished);
        SignalSpy messages(&reader, &FileReader::newMessage);
        // A missing target reads as empty, so the unchanged check also proves that nothing was
        // written.
        const QByteArray before = readAll(path(c.target));
        reader.exportToFile(path(c.target));
        // conversionFinished fires exactly once, even when the conversion is refused.
        EXPECT_EQ(done.count(), 1);
        if (c.message) {
            EXPECT_EQ(messagesOf(messages), QStringList{QString::fromUtf8(c.message)});
            EXPECT_EQ(readAll(path(c.target)), before);
        } else {
            EXPECT_TRUE(messages.isEmpty());
        }
    }
    // A ZVDF target equal to the open ZVDF recording: refused, the recording untouched.
    SessionFacts f = sessionfixtures::amplifier();
    ASSERT_TRUE(zvdffixture::write(path("z.zvdf"), zvdffixture::file(QByteArray(), 10240, zvdffixture::records(50, 8, false, false, true))));
    ASSERT_TRUE(writeZvdfHeader(path("z.zvdf"), f));
    const QByteArray zBefore = readAll(path("z.zvdf"));
    FileReader z;
    ASSERT_TRUE(z.startOpening(path("z.zvdf")));
    SignalSpy zm(&z, &FileReader::newMessage);
    // Exporting onto the open ZVDF gives the same-format refusal, and the file's bytes stay
    // identical.
    z.exportToFile(path("z.zvdf"));
    EXPECT_EQ(messagesOf(zm), QStringList{"Conversion from .zvdf to .zvdf is not allowed."});
    EXPECT_EQ(readAll(path("z.zvdf")), zBefore);
}

TEST_F(ConversionTest, FailedConversionReportsAndLeavesNoPartialFile)
{
    writeText("rec", 1);
    FileReader reader;
    ASSERT_TRUE(reader.startOpening(path("rec.easy")));
    SignalSpy messages(&reader, &FileReader::newMessage);
    // A target inside a folder that does not exist fails with one message and leaves no file of
    // that name.
    reader.exportToFile(path("nofolder/out.zvdf"));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.at(0).at(1).toString().startsWith("The conversion to out.zvdf failed:"));
    EXPECT_FALSE(QFileInfo::exists(path("nofolder/out.zvdf")));

    // Without a session information file no header can be made: said so, nothing written.
    QFile::rename(path("rec.info"), path("rec.info.away"));
    messages.clear();
    reader.exportToFile(path("noinfo.zvdf"));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(1).toString(),
              QStringLiteral("The conversion to noinfo.zvdf failed: the header could not be made from the session "
                             "information file rec.info."));
    EXPECT_FALSE(QFileInfo::exists(path("noinfo.zvdf")));
    QFile::rename(path("rec.info.away"), path("rec.info"));

    // The text file vanished after opening: refused, the old target is left as it was.
    ASSERT_TRUE(EasyFixture::writeBytes(path("old.zvdf"), "previous"));
    // Removing the source after it was opened makes the next export fail, and the existing target
    // keeps its old contents.
    QFile::remove(path("rec.easy"));
    messages.clear();
    reader.exportToFile(path("old.zvdf"));
    EXPECT_EQ(messages.count(), 1);
    EXPECT_EQ(readAll(path("old.zvdf")), QByteArray("previous"));
}

TEST_F(ConversionTest, SdCardThroughItsInfoBecomesZvdfWithoutLeftovers)
{
    ASSERT_TRUE(sdfixture::writeSession(dir.path()));
    FileReader reader;
    ASSERT_TRUE(reader.startOpening(path("s.info"), true, false));
    SignalSpy messages(&reader, &FileReader::newMessage);
    reader.exportToFile(path("card.zvdf"));
    EXPECT_TRUE(messages.isEmpty()) << messagesOf(messages).join("|").toStdString();
    const QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Only the card's two files and the new card.zvdf remain, with no part files or temporary
    // copies.
    EXPECT_EQ(left, (QStringList{"20200913123456.sdeeg", "card.zvdf", "s.info"}));
    FileReader z;
    SignalSpy finished(&z, &FileReader::openingFinished);
    ASSERT_TRUE(z.startOpening(path("card.zvdf")));
    EXPECT_EQ(finished.at(0).at(2).toInt(), 1000); // the record count the copied ".info" carries
    SignalSpy eeg(&z, &FileReader::newMultipleEEGData);
    z.readMilliSecondsBinary(10);
    const QVector<ChannelData> s = eeg.at(0).at(0).value<QVector<ChannelData>>();
    // s[4] is the fifth sample and data[3] its channel 3, compared with the card's code for
    // channel 3, sample 4, converted to nanovolts.
    EXPECT_LE(std::abs(s[4].data[3] - zvdf::eegCodeToNanovolts(sdfixture::code(3, 4))), 48);
    // Sample 4 at 2 ms per sample is 8 ms past the start of 1600000000000.
    EXPECT_EQ(s[4].timeStamp, 1600000000008);

    // The same reader still converts from its own session file afterwards, to text and
    // to ZVDF again: the first conversion left it reading the ".info" it was opened with.
    messages.clear();
    reader.exportToFile(path("card.easy"));
    EXPECT_TRUE(messages.isEmpty()) << messagesOf(messages).join("|").toStdString();
    EXPECT_EQ(linesOf(path("card.easy")).size(), 1000);
    const QList<QByteArray> info = linesOf(path("card.info"));
    EXPECT_EQ(info.value(0), QByteArray("StartDate (first EEG timestamp): 1600000000000\r"));
    EXPECT_TRUE(info.contains("Number of records of EEG: 1000\r"));
    reader.exportToFile(path("again.zvdf"));
    EXPECT_TRUE(messages.isEmpty()) << messagesOf(messages).join("|").toStdString();
    // A second ZVDF export from the same reader must be byte for byte the first one.
    EXPECT_EQ(readAll(path("again.zvdf")), readAll(path("card.zvdf")));

    // A text copy named after the session would replace the session's own ".info".
    const QByteArray sessionInfo = readAll(path("s.info"));
    messages.clear();
    // s.easy would bring an s.info with it, which is the session file itself, so the export is
    // refused and neither file changes.
    reader.exportToFile(path("s.easy"));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messagesOf(messages).first().startsWith("Conversion is not possible: it would overwrite s."))
        << messagesOf(messages).first().toStdString();
    EXPECT_EQ(readAll(path("s.info")), sessionInfo);
    EXPECT_FALSE(QFileInfo::exists(path("s.easy")));
}

TEST_F(ConversionTest, ZvdfWithStimulationGivesEasyStimAndInfo)
{
    SessionFacts f = sessionfixtures::stimulating(SessionFacts::AdvancedConfiguration);
    // Four records of no EEG data first (the stimulation lead-in), then data.
    QByteArray recs;
    // There are 20 records. The first 4 fill their eight three-byte EEG slots with 0xFF bytes, and
    // the rest hold 1000 * c + r. Every record also has 16 stimulation values and a 32-bit
    // trigger, which is 9 only on record 6.
    for (int r = 0; r < 20; ++r) {
        for (int c = 0; c < 8; ++c)
            r < 4 ? recs.append("\xFF\xFF\xFF", 3) : (zvdffixture::put24(recs, 1000 * c + r), recs);
        for (int s = 0; s < 16; ++s)
            zvdffixture::put24(recs, r * 10 + s);
        zvdffixture::put32(recs, r == 6 ? 9 : 0);
    }
    ASSERT_TRUE(zvdffixture::write(path("st.zvdf"), zvdffixture::file(QByteArray(), 10240, recs)));
    ASSERT_TRUE(writeZvdfHeader(path("st.zvdf"), f));
    FileReader reader;
    ASSERT_TRUE(reader.startOpening(path("st.zvdf")));
    ASSERT_TRUE(reader.hasStimulation());
    reader.exportToFile(path("st-out.easy"));
    const QList<QByteArray> easy = linesOf(path("st-out.easy"));
    const QList<QByteArray> stim = linesOf(path("st-out.stim"));
    EXPECT_TRUE(QFileInfo::exists(path("st-out.info")));
    // The 20 records less the 4 lead-in ones give 16 text lines. The 20 × 16 stimulation values
    // come out as 40 .stim lines of 8 values.
    ASSERT_EQ(easy.size(), 16);
    ASSERT_EQ(stim.size(), 40);
    // The first .stim line holds record 0's values 0..7, then its timestamp.
    EXPECT_TRUE(stim[0].startsWith("0\t1\t2\t3\t4\t5\t6\t7\t1600000000500"));
    EXPECT_TRUE(stim[1].startsWith("8\t9\t10\t"));
    const EasyLine l = parseEasyLine(easy[2], easyLayoutForColumns(10));
    EXPECT_EQ(l.trigger, 9);
    EXPECT_EQ(l.timeStamp, 1600000000004u);
    EXPECT_EQ(l.channels[1], zvdf::eegCodeToNanovolts(1006));
}

TEST_F(ConversionTest, LeadInEndsWhenTheStimulationFileDoes)
{
    // Stimulation flag from an open ZVDF stimulation recording; the text's ".stim" ends
    // long before the first EEG line.
    SessionFacts f = sessionfixtures::stimulating(SessionFacts::AdvancedConfiguration);
    // This ZVDF holds a header and no records; it serves only to give the reader its stimulation
    // flag.
    ASSERT_TRUE(zvdffixture::write(path("s.zvdf"), QByteArray(10240, '\0')));
    ASSERT_TRUE(writeZvdfHeader(path("s.zvdf"), f));
    FileReader reader;
    ASSERT_TRUE(reader.startOpening(path("s.zvdf")));
    EasyFixture fx;
    fx.samples = 20;
    ASSERT_TRUE(fx.write(path("t.easy")));
    ASSERT_TRUE(EasyFixture::writeBytes(path("t.stim"), "1\t2\t3\t4\t5\t6\t7\t8\t1000\n"
                                                         "1\t2\t3\t4\t5\t6\t7\t8\t1001\n"));
    // convertToZvdf takes the text recording named here, with its t.stim beside it, and not the
    // open ZVDF.
    ASSERT_TRUE(reader.convertToZvdf(path("t.zvdf"), path("t.easy")));
    // Two lead-in records took the two ".stim" lines (one record pairs two lines) ...
    const QByteArray bytes = readAll(path("t.zvdf"));
    // A record is 8 EEG values and 16 stimulation values of 3 bytes each plus a 4-byte trigger: 24
    // + 48 + 4 = 76. The 21 records are one lead-in record and the 20 text lines.
    const int record = 8 * 3 + 2 * 8 * 3 + 4;
    EXPECT_EQ(bytes.size(), 10240 + (1 + 20) * record);
}

TEST_F(ConversionTest, TemporaryCopiesOfARange)
{
    // 60 seconds make 30000 lines.
    const EasyFixture fx = writeText("rec", 60);
    const QStringList recording{"rec.easy", "rec.info"};
    for (const char *opened : {"rec.easy", "rec.info"}) {
        SCOPED_TRACE(opened);
        FileReader reader;
        ASSERT_TRUE(reader.startOpening(path(opened)));
        SignalSpy finished(&reader, &FileReader::reducedFileFinished);
        reader.createTemporaryFile(10, 20);
        ASSERT_EQ(finished.count(), 1);
        // The copy goes below the system's temporary folder, never beside the recording.
        const QString copy = finished.at(0).at(0).toString();
        const QString copyFolder = QFileInfo(copy).absolutePath();
        EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("rec_temp.easy"));
        // The copy's folder sits directly in QDir::tempPath(), and deleteTemporaryFile removes it
        // whole.
        EXPECT_EQ(QFileInfo(copyFolder).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        EXPECT_NE(copyFolder, QFileInfo(dir.path()).absoluteFilePath());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), recording);
        EXPECT_EQ(finished.at(0).at(1).toInt(), 8);
        EXPECT_TRUE(finished.at(0).at(2).toBool());
        EXPECT_FALSE(finished.at(0).at(3).toBool());
        const QList<QByteArray> lines = linesOf(copy);
        ASSERT_EQ(lines.size(), 5000);
        EXPECT_EQ(lines.first() + '\n', fx.line(5000));
        EXPECT_EQ(lines.last() + '\n', fx.line(9999));
        EXPECT_EQ(readAll(copyFolder + "/rec_temp.info"), readAll(path("rec.info")));
        reader.deleteTemporaryFile();
        EXPECT_FALSE(QFileInfo::exists(copyFolder));
    }

    // A user's files of the temporary names beside the recording are neither taken,
    // overwritten nor deleted, and do not stop the copy.
    ASSERT_TRUE(EasyFixture::writeBytes(path("rec_temp.easy"), "mine"));
    ASSERT_TRUE(EasyFixture::writeBytes(path("rec_temp.info"), "my info"));
    FileReader reader;
    ASSERT_TRUE(reader.startOpening(path("rec.easy")));
    SignalSpy finished(&reader, &FileReader::reducedFileFinished);
    SignalSpy messages(&reader, &FileReader::newMessage);
    // Seconds 0 to 5 give 2500 lines; the copy is made even though the user's files carry the
    // temporary names.
    reader.createTemporaryFile(0, 5);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(3).toBool());
    EXPECT_TRUE(messages.isEmpty()) << messagesOf(messages).join("|").toStdString();
    EXPECT_EQ(linesOf(finished.at(0).at(0).toString()).size(), 2500);
    reader.deleteTemporaryFile();
    EXPECT_EQ(readAll(path("rec_temp.easy")), QByteArray("mine"));
    EXPECT_EQ(readAll(path("rec_temp.info")), QByteArray("my info"));
    QFile::remove(path("rec_temp.easy"));
    QFile::remove(path("rec_temp.info"));

    // An SD-card recording opened through its ".sdeeg": refused, nothing written.
    ASSERT_TRUE(zvdffixture::write(path("c.sdeeg"), sdfixture::file("008", 8, false, 0, 100)));
    FileReader sd;
    ASSERT_TRUE(sd.startOpening(path("c.sdeeg")));
    SignalSpy sdFinished(&sd, &FileReader::reducedFileFinished);
    // An SD card opened through its .sdeeg sets the failure flag, and neither the copy nor its
    // .info exists.
    sd.createTemporaryFile(0, 1);
    EXPECT_TRUE(sdFinished.at(0).at(3).toBool());
    EXPECT_FALSE(QFileInfo::exists(sdFinished.at(0).at(0).toString()));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(sdFinished.at(0).at(0).toString()).absolutePath()
                                   + "/c_temp.info"));
    EXPECT_FALSE(QFileInfo::exists(path("c_temp.easy")));
}

TEST_F(ConversionTest, ZvdfRangeKeepsItsTimestamps)
{
    SessionFacts f = sessionfixtures::amplifier();
    f.recordAccelerometer = false;
    ASSERT_TRUE(zvdffixture::write(path("r.zvdf"), zvdffixture::file(QByteArray(), 10240,
                                                                      zvdffixture::records(30 * 500, 8, false, false, true))));
    ASSERT_TRUE(writeZvdfHeader(path("r.zvdf"), f));
    FileReader reader;
    ASSERT_TRUE(reader.startOpening(path("r.zvdf")));
    SignalSpy finished(&reader, &FileReader::reducedFileFinished);
    // Seconds 10 to 12 of a 30-second ZVDF give 1000 lines, starting at sample 5000 and 10000 ms
    // past the start.
    reader.createTemporaryFile(10, 12);
    EXPECT_FALSE(finished.at(0).at(3).toBool());
    const QString copy = finished.at(0).at(0).toString();
    EXPECT_NE(QFileInfo(copy).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    const QList<QByteArray> lines = linesOf(copy);
    ASSERT_EQ(lines.size(), 1000);
    const EasyLine first = parseEasyLine(lines.first(), easyLayoutForColumns(10));
    EXPECT_EQ(first.timeStamp, 1600000000000u + 10000u);
    EXPECT_EQ(first.channels[2], zvdf::eegCodeToNanovolts(zvdffixture::code(2, 5000)));
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(copy).absolutePath() + "/r_temp.info"));
    reader.deleteTemporaryFile();
    EXPECT_FALSE(QFileInfo::exists(copy));

    // A range past the end stops at the data's end: no invented records.
    finished.clear();
    // A range of 28 to 40 in a 30-second file keeps only seconds 28 and 29, which is 1000 lines.
    reader.createTemporaryFile(28, 40);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(linesOf(finished.at(0).at(0).toString()).size(), 1000);
    reader.deleteTemporaryFile();
}

// The analysis works at 500 samples per second: the working copy of a faster recording
// keeps the first line of every rate / 500, so each second of the copy is 500 lines.
TEST_F(ConversionTest, TemporaryCopyOfAFasterRecordingHas500LinesPerSecond)
{
    EasyFixture fx;
    fx.samples = 20 * 1000;
    fx.stepMs = 1;
    ASSERT_TRUE(fx.write(path("fast.easy")));
    auto writeInfo = [this](int rate) {
        return EasyFixture::writeBytes(path("fast.info"), "StartDate (first EEG timestamp): 1600000000000\r\n"
                                                          "Total number of channels: 8\r\n"
                                                          "EEG sampling rate: " + QByteArray::number(rate)
                                                              + " Samples/second\r\nEEG units: nV\r\n");
    };
    ASSERT_TRUE(writeInfo(1000));
    FileReader text;
    ASSERT_TRUE(text.startOpening(path("fast.info")));
    ASSERT_EQ(text.getSamplingRate(), 1000);
    SignalSpy finished(&text, &FileReader::reducedFileFinished);
    text.createTemporaryFile(4, 7);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(3).toBool());
    const QList<QByteArray> lines = linesOf(finished.at(0).at(0).toString());
    ASSERT_EQ(lines.size(), 3 * 500);
    for (int k : {0, 1, 499, 500, 1499})
        EXPECT_EQ(lines.at(k) + '\n', fx.line(4000 + 2 * k)) << k;
    text.deleteTemporaryFile();

    // The same for a ZVDF recording at 1000 samples per second.
    SessionFacts f = sessionfixtures::amplifier();
    f.recordAccelerometer = false;
    f.samplingRate = 1000;
    ASSERT_TRUE(zvdffixture::write(path("fast.zvdf"), zvdffixture::file(QByteArray(), 10240,
                                                                         zvdffixture::records(10 * 1000, 8, false, false, true))));
    ASSERT_TRUE(writeZvdfHeader(path("fast.zvdf"), f));
    FileReader zvdf;
    ASSERT_TRUE(zvdf.startOpening(path("fast.zvdf")));
    ASSERT_EQ(zvdf.getSamplingRate(), 1000);
    SignalSpy zvdfFinished(&zvdf, &FileReader::reducedFileFinished);
    // Seconds 2 to 4 are samples 2000..3999, halved to 1000 lines. Line k is sample 2000 + 2k,
    // with a timestamp 2 ms later per line.
    zvdf.createTemporaryFile(2, 4);
    ASSERT_EQ(zvdfFinished.count(), 1);
    EXPECT_FALSE(zvdfFinished.at(0).at(3).toBool());
    const QList<QByteArray> zlines = linesOf(zvdfFinished.at(0).at(0).toString());
    ASSERT_EQ(zlines.size(), 2 * 500);
    for (int k : {0, 1, 999}) {
        const EasyLine line = parseEasyLine(zlines.at(k), easyLayoutForColumns(10));
        EXPECT_EQ(line.channels[2], zvdf::eegCodeToNanovolts(zvdffixture::code(2, 2000 + 2 * k))) << k;
        EXPECT_EQ(line.timeStamp, 1600000000000u + 2000u + 2u * k) << k;
    }
    zvdf.deleteTemporaryFile();

    // A rate the window does not show is refused at the opening, and by the copy too,
    // with the reason.
    EasyFixture slow;
    // Four seconds at 250 per second, 4 ms apart. startOpening returns false for this rate yet
    // still records 250 as the sampling rate.
    slow.samples = 4 * 250;
    slow.stepMs = 4;
    ASSERT_TRUE(slow.write(path("slow.easy")));
    ASSERT_TRUE(EasyFixture::writeBytes(path("slow.info"), "StartDate (first EEG timestamp): 1600000000000\r\n"
                                                           "Total number of channels: 8\r\n"
                                                           "EEG sampling rate: 250 Samples/second\r\n"));
    FileReader odd;
    EXPECT_FALSE(odd.startOpening(path("slow.info")));
    ASSERT_EQ(odd.getSamplingRate(), 250);
    SignalSpy oddFinished(&odd, &FileReader::reducedFileFinished);
    SignalSpy reasons(&odd, &FileReader::temporaryFileFailed);
    // The copy sets the failure flag, writes no file, and emits one temporaryFileFailed whose
    // reason names the rate.
    odd.createTemporaryFile(0, 2);
    ASSERT_EQ(oddFinished.count(), 1);
    EXPECT_TRUE(oddFinished.at(0).at(3).toBool());
    EXPECT_FALSE(QFileInfo::exists(oddFinished.at(0).at(0).toString()));
    ASSERT_EQ(reasons.count(), 1);
    EXPECT_TRUE(reasons.at(0).at(0).toString().contains("250 samples per second"))
        << reasons.at(0).at(0).toString().toStdString();
}

// A temporary folder that cannot be written or found: the reader says so, and nothing is
// written beside the recording.
TEST_F(ConversionTest, TemporaryCopyNamesAnUnwritableTemporaryFolder)
{
    writeText("rec", 5);
    ASSERT_TRUE(EasyFixture::writeBytes(path("plainfile"), "x"));
    // TMPDIR is saved and restored on exit, because the cases point the system's temporary folder
    // at a plain file and at a missing path.
    const bool wasSet = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray before = qgetenv("TMPDIR");
    auto restore = qScopeGuard([wasSet, before] { wasSet ? qputenv("TMPDIR", before) : qunsetenv("TMPDIR"); });
    struct Case { QString tmp, message; };
    const Case cases[] = {
        {path("plainfile"), QStringLiteral("The temporary copy for the report cannot be made: the folder %1 cannot be "
                                           "written.")
                                .arg(QDir::toNativeSeparators(path("plainfile")))},
        {path("missing/tmp"), QStringLiteral("The temporary copy for the report cannot be made: the system's "
                                             "temporary folder cannot be found.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tmp.toStdString());
        qputenv("TMPDIR", QFile::encodeName(c.tmp));
        FileReader reader;
        ASSERT_TRUE(reader.startOpening(path("rec.info")));
        SignalSpy finished(&reader, &FileReader::reducedFileFinished);
        SignalSpy reasons(&reader, &FileReader::temporaryFileFailed);
        SignalSpy messages(&reader, &FileReader::newMessage);
        reader.createTemporaryFile(0, 2);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_TRUE(finished.at(0).at(3).toBool());
        ASSERT_EQ(reasons.count(), 1);
        EXPECT_EQ(reasons.at(0).at(0).toString(), c.message);
        EXPECT_EQ(messages.count(), 0); // the reason goes with the failure, not as a message of its own
        // The recording's folder holds only what was there before the copy was tried.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{"plainfile", "rec.easy", "rec.info"}));
    }
}

// What a conversion writes is in the unit its session information states: nanovolts,
// also where the session it was made from says microvolts of samples that read as
// nanovolts (a ZVDF header, an SD-card session file).
TEST_F(ConversionTest, ConversionsStateTheUnitTheirValuesAreIn)
{
    // A ZVDF header that says microvolts.
    writeText("rec", 2);
    FileReader text;
    ASSERT_TRUE(text.startOpening(path("rec.info")));
    text.exportToFile(path("rec.zvdf"));
    QByteArray zvdf = readAll(path("rec.zvdf"));
    ASSERT_TRUE(zvdf.contains("<EEGUnits>nV</EEGUnits>"));
    // The header now says uV, while the sample bytes are left exactly as written.
    zvdf.replace("<EEGUnits>nV</EEGUnits>", "<EEGUnits>uV</EEGUnits>");
    ASSERT_TRUE(EasyFixture::writeBytes(path("rec.zvdf"), zvdf));
    FileReader binary;
    ASSERT_TRUE(binary.startOpening(path("rec.zvdf")));
    SignalSpy fromBinary(&binary, &FileReader::newMultipleEEGData);
    // goToSecond(0, 0) makes the reader emit its first block of samples, which the spy keeps for
    // comparison.
    binary.goToSecond(0, 0);
    binary.exportToFile(path("back.easy"));
    // The text made from the edited ZVDF states nV.
    EXPECT_TRUE(readAll(path("back.info")).contains("EEG units: nV\r\n")) << readAll(path("back.info")).constData();
    FileReader back;
    ASSERT_TRUE(back.startOpening(path("back.info")));
    SignalSpy fromText(&back, &FileReader::newMultipleEEGData);
    back.goToSecond(0, 0);
    ASSERT_FALSE(fromBinary.isEmpty());
    ASSERT_FALSE(fromText.isEmpty());
    const QVector<ChannelData> want = fromBinary.at(0).at(0).value<QVector<ChannelData>>();
    const QVector<ChannelData> got = fromText.at(0).at(0).value<QVector<ChannelData>>();
    ASSERT_EQ(got.size(), want.size());
    // Channel 4 must match exactly in every sample, between the ZVDF reading and the text made
    // from it.
    for (int n = 0; n < got.size(); ++n)
        ASSERT_EQ(got[n].data[4], want[n].data[4]) << n;

    // An SD-card session file that says microvolts: the card's text and ZVDF copies.
    ASSERT_TRUE(sdfixture::writeSession(dir.path(), "EEG units: uV\r\n"));
    FileReader card;
    ASSERT_TRUE(card.startOpening(path("s.info"), true, false));
    card.exportToFile(path("card.easy"));
    // The .info lines keep their '\r' because linesOf splits only on '\n'.
    EXPECT_TRUE(linesOf(path("card.info")).contains("EEG units: nV\r"));
    card.exportToFile(path("card.zvdf"));
    EXPECT_TRUE(readAll(path("card.zvdf")).contains("<EEGUnits>nV</EEGUnits>"));
    FileReader z;
    ASSERT_TRUE(z.startOpening(path("card.zvdf")));
    SignalSpy eeg(&z, &FileReader::newMultipleEEGData);
    z.readMilliSecondsBinary(10);
    ASSERT_FALSE(eeg.isEmpty());
    const QVector<ChannelData> s = eeg.at(0).at(0).value<QVector<ChannelData>>();
    EXPECT_LE(std::abs(s[4].data[3] - zvdf::eegCodeToNanovolts(sdfixture::code(3, 4))), 48);
}

TEST_F(ConversionTest, MicrovoltCopy)
{
    QByteArray text;
    // The channel values lie near multiples of 1000 and have both signs, so the expected first
    // line pins the microvolt value of each one.
    const qint32 values[] = {1999, -1999, -1, 999, -999, -1000, -1500, 123456};
    for (int n = 0; n < 3; ++n) {
        for (qint32 v : values)
            text += QByteArray::number(v) + '\t';
        // Accelerometer 1, 2, 3, trigger 0 and timestamps 2 ms apart. Only these timestamps give
        // the rate, since the .info below has no rate line.
        text += "1\t2\t3\t0\t" + QByteArray::number(1000 + 2 * n) + "\n";
    }
    ASSERT_TRUE(EasyFixture::writeBytes(path("m.easy"), text));
    const QByteArray info = "Total number of channels: 8\r\nEEG units: nV\r\nNumber of channels of Accelerometer: 3\r\n";
    ASSERT_TRUE(EasyFixture::writeBytes(path("m.info"), info));
    FileReader reader;
    ASSERT_TRUE(reader.startOpening(path("m.info")));
    SignalSpy messages(&reader, &FileReader::newMessage);
    reader.exportToFile(path("m_uV.easy"));
    // Its session information gives no rate: the conversion says the one it took, as the
    // opening did, and nothing else.
    EXPECT_EQ(messagesOf(messages).join("|").toStdString(),
              "The session information in m.info gives no sampling rate: m.easy is shown and converted at 500 "
              "samples per second, the rate of its timestamps.");
    const QList<QByteArray> lines = linesOf(path("m_uV.easy"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QByteArray("1\t-2\t-1\t0\t0\t0\t-2\t123\t1\t2\t3\t0\t1000"));
    // The copy's .info is the source's own, with only the unit line changed to uV.
    EXPECT_EQ(readAll(path("m_uV.info")),
              QByteArray("Total number of channels: 8\r\nEEG units: uV\r\nNumber of channels of Accelerometer: 3\r\n"));
    EXPECT_EQ(readAll(path("m.easy")), text); // the source is untouched
}
