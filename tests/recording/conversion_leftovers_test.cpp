// Conversions and temporary copies that fail, or meet files of the user's with the names
// they would write: the user's files stay as they were, and what this program wrote is
// removed again.

#include "easyfixture.h"
#include "filereader.h"
#include "sessionfixtures.h"
#include "sessionwriters.h"
#include "zvdffixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include "signalspy.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ConversionLeftoversTest : public ::testing::Test
{
protected:
    ConversionLeftoversTest() : root(dir.path()) {}

    QString path(const QString &n) const { return root + "/" + n; }

    // Moves on to a new, empty folder inside the test's own.
    void freshFolder(const QString &name)
    {
        root = dir.path() + "/" + name;
        ASSERT_TRUE(QDir().mkpath(root));
    }

    // The folder's entries, hidden ones included, sorted and joined by "|".
    std::string entries() const
    {
        QStringList e = QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        e.sort();
        return e.join('|').toStdString();
    }

    // A ZVDF recording with stimulation: four lead-in records without EEG, then data.
    void writeStimulationZvdf(const QString &name)
    {
        const SessionFacts f = sessionfixtures::stimulating(SessionFacts::AdvancedConfiguration);
        QByteArray recs;
        for (int r = 0; r < 20; ++r) {
            for (int c = 0; c < 8; ++c)
                r < 4 ? recs.append("\xFF\xFF\xFF", 3) : (zvdffixture::put24(recs, 1000 * c + r), recs);
            for (int s = 0; s < 16; ++s)
                zvdffixture::put24(recs, r * 10 + s);
            zvdffixture::put32(recs, 0);
        }
        ASSERT_TRUE(zvdffixture::write(path(name), zvdffixture::file(QByteArray(), 10240, recs)));
        ASSERT_TRUE(writeZvdfHeader(path(name), f));
    }

    // A ZVDF recording of the plain amplifier, two seconds.
    void writeAmplifierZvdf(const QString &name)
    {
        SessionFacts f = sessionfixtures::amplifier();
        f.recordAccelerometer = false;
        ASSERT_TRUE(zvdffixture::write(path(name), zvdffixture::file(QByteArray(), 10240,
                                                                     zvdffixture::records(1000, 8, false, false, true))));
        ASSERT_TRUE(writeZvdfHeader(path(name), f));
    }

    QTemporaryDir dir;
    QString root;
};

} // namespace

TEST_F(ConversionLeftoversTest, TemporaryStimulationFileIsTheProgramsOwnOnly)
{
    writeStimulationZvdf("st.zvdf");
    FileReader reader;
    ASSERT_TRUE(reader.startOpening(path("st.zvdf")));
    ASSERT_TRUE(reader.hasStimulation());
    SignalSpy finished(&reader, &FileReader::reducedFileFinished);
    SignalSpy messages(&reader, &FileReader::newMessage);

    // A user's file of the temporary stimulation name beside the recording: the copy is
    // made elsewhere, and neither the copy nor the delete touches that file.
    ASSERT_TRUE(EasyFixture::writeBytes(path("st_temp.stim"), "mine"));
    reader.createTemporaryFile(0, 1);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(3).toBool());
    EXPECT_EQ(messages.count(), 0);
    // The copy with its stimulation file and its ".info", all in the copy's own folder.
    const QString copy = finished.at(0).at(0).toString();
    const QString copyFolder = QFileInfo(copy).absolutePath();
    EXPECT_NE(copyFolder, QFileInfo(root).absoluteFilePath());
    EXPECT_EQ(readAll(copy).count('\n'), 16);
    EXPECT_EQ(readAll(copyFolder + "/st_temp.stim").count('\n'), 40);
    EXPECT_TRUE(QFileInfo::exists(copyFolder + "/st_temp.info"));
    EXPECT_EQ(entries(), "st.zvdf|st_temp.stim");
    reader.deleteTemporaryFile();
    EXPECT_FALSE(QFileInfo::exists(copyFolder));
    EXPECT_EQ(readAll(path("st_temp.stim")), QByteArray("mine"));
    EXPECT_EQ(entries(), "st.zvdf|st_temp.stim");

    // A text recording of the same base name never takes a user's ".stim" of that name
    // for its own.
    EasyFixture fx;
    fx.samples = 600;
    ASSERT_TRUE(fx.write(path("st.easy")));
    ASSERT_TRUE(EasyFixture::writeBytes(path("st.info"), "Total number of channels: 8\r\n"
                                                         "EEG sampling rate: 500 Samples/second\r\n"
                                                         "EEG units: nV\r\n"));
    FileReader text;
    ASSERT_TRUE(text.startOpening(path("st.easy")));
    SignalSpy textFinished(&text, &FileReader::reducedFileFinished);
    text.createTemporaryFile(0, 1);
    ASSERT_EQ(textFinished.count(), 1);
    EXPECT_FALSE(textFinished.at(0).at(3).toBool());
    text.deleteTemporaryFile();
    EXPECT_EQ(readAll(path("st_temp.stim")), QByteArray("mine"));
}

TEST_F(ConversionLeftoversTest, FailedZvdfToTextKeepsAnEarlierInfo)
{
    // The samples cannot be written (their target name is taken by a folder): the ".info"
    // of the target's name that was there before is left unchanged, and nothing else of
    // the conversion stays behind.
    struct Case
    {
        const char *recording;
        const char *blocked; // the output name a folder takes
        bool stimulation;
    };
    const Case cases[] = {
        {"amp.zvdf", "out.easy", false},
        {"st.zvdf", "out.easy", true},
        {"st.zvdf", "out.stim", true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.recording) + " " + c.blocked);
        freshFolder(QStringLiteral("case%1").arg(++n));
        c.stimulation ? writeStimulationZvdf(c.recording) : writeAmplifierZvdf(c.recording);
        ASSERT_TRUE(QDir().mkpath(path(c.blocked)));
        ASSERT_TRUE(EasyFixture::writeBytes(path("out.info"), "an unrelated session\r\n"));
        const std::string before = entries();

        FileReader reader;
        ASSERT_TRUE(reader.startOpening(path(c.recording)));
        ASSERT_EQ(reader.hasStimulation(), c.stimulation);
        SignalSpy messages(&reader, &FileReader::newMessage);
        SignalSpy done(&reader, &FileReader::conversionFinished);
        reader.exportToFile(path("out.easy"));
        EXPECT_EQ(done.count(), 1);
        ASSERT_EQ(messages.count(), 1);
        EXPECT_TRUE(messages.at(0).at(1).toString().startsWith("The conversion to out.easy failed:"))
            << messages.at(0).at(1).toString().toStdString();
        EXPECT_EQ(readAll(path("out.info")), QByteArray("an unrelated session\r\n"));
        EXPECT_EQ(entries(), before);
    }

    // The same conversion with nothing in the way replaces the earlier ".info".
    freshFolder(QStringLiteral("clear"));
    writeAmplifierZvdf("amp.zvdf");
    ASSERT_TRUE(EasyFixture::writeBytes(path("out.info"), "an unrelated session\r\n"));
    FileReader reader;
    ASSERT_TRUE(reader.startOpening(path("amp.zvdf")));
    SignalSpy messages(&reader, &FileReader::newMessage);
    reader.exportToFile(path("out.easy"));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(readAll(path("out.info")).contains("Number of EEG channels: 8\r\n"));
    EXPECT_EQ(readAll(path("out.easy")).count('\n'), 1000);
    EXPECT_EQ(entries(), "amp.zvdf|out.easy|out.info");
}

TEST_F(ConversionLeftoversTest, FailedSdCardToTextKeepsEarlierFiles)
{
    ASSERT_TRUE(sdfixture::writeSession(root));
    FileReader reader;
    ASSERT_TRUE(reader.startOpening(path("s.info"), true, false));
    ASSERT_TRUE(EasyFixture::writeBytes(path("card.easy"), "an earlier text\n"));
    ASSERT_TRUE(EasyFixture::writeBytes(path("card.info"), "an earlier session\r\n"));

    // The session file is gone, so no session information can be made: the earlier text
    // and session files of the target's name stay as they were.
    ASSERT_TRUE(QFile::rename(path("s.info"), path("s.info.away")));
    SignalSpy messages(&reader, &FileReader::newMessage);
    reader.exportToFile(path("card.easy"));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.at(0).at(1).toString().startsWith("The conversion to card.easy failed:"));
    EXPECT_EQ(readAll(path("card.easy")), QByteArray("an earlier text\n"));
    EXPECT_EQ(readAll(path("card.info")), QByteArray("an earlier session\r\n"));
    EXPECT_EQ(entries(), "20200913123456.sdeeg|card.easy|card.info|s.info.away");

    // With the session file back both are replaced.
    ASSERT_TRUE(QFile::rename(path("s.info.away"), path("s.info")));
    messages.clear();
    reader.exportToFile(path("card.easy"));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(readAll(path("card.easy")).count('\n'), 1000);
    EXPECT_TRUE(readAll(path("card.info")).startsWith("StartDate (first EEG timestamp): 1600000000000\r\n"));
}
