/*
 * Checks the template library: which templates it offers for a channel count, how it recognises
 * and restores predefined templates, how imports pick names, and how files are saved and read. The
 * fixture points the documents environment variable at a fresh temporary folder, so each manager
 * finds its user file there and starts with no user templates. makeTemplate builds Advanced
 * templates with a chosen current and channel count, and writeTemplateFile saves one of them
 * through the static saveTemplates so it can be imported. Offered templates change only through
 * setChannelCount, so several tests call it again after adding or removing a template.
 */
#include "protocoltemplatemanager.h"
#include "protocoltemplatexml.h"
#include "recording/channellayoutstore.h"

#include "logcapture.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>

#include <gtest/gtest.h>

namespace {

// Every test runs in a documents folder of its own.
class TemplateLibrary : public ::testing::Test
{
protected:
    // The earlier value of the variable is kept so TearDown can put it back for later tests.
    void SetUp() override
    {
        ChannelLayoutStore::setDeviceType(1);
        ASSERT_TRUE(_docs.isValid());
        _previous = qgetenv("VEYRA_DOCUMENTS");
        qputenv("VEYRA_DOCUMENTS", _docs.path().toUtf8());
    }
    void TearDown() override { qputenv("VEYRA_DOCUMENTS", _previous); }

    // The user file path the manager is expected to use inside the temporary documents folder.
    QString userFile() const { return _docs.path() + QStringLiteral("/Veyra/templates/protocols.tdb"); }
    QString path(const QString &name) const { return _docs.path() + QLatin1Char('/') + name; }

    QTemporaryDir _docs;
    QByteArray _previous;
};

// An Advanced tDCS template on eight cap positions; dc is the current of electrode 1.
ProtocolTemplate makeTemplate(const QString &name, int dc = 1000, int channels = 8)
{
    // Slots 0 and 1 become stimulation and return, all the others EEG, so the current of electrode
    // 0 tells templates apart.
    ProtocolTemplate t;
    t.name = name;
    t.protocolType = ProtocolSessionConfiguration::Advanced;
    t.stimulationDuration = 600;
    t.rampUpDuration = 30;
    t.rampDownDuration = 30;
    QVector<int> codes;
    for (int i = 0; i < 8; ++i)
        codes << 10000 + 2 * i;
    // setChannelPositions accepts exactly eight codes, so wider templates get their remaining
    // positions appended directly below: channels 20 gives 12 more.
    EXPECT_TRUE(t.setChannelPositions(codes));
    for (int i = 0; i < 8; ++i)
        t.electrodes[i].electrodeTypeAdv = ProtocolElectrode::AdvancedEEG;
    t.electrodes[0].electrodeTypeAdv = ProtocolElectrode::AdvancedStimulation;
    t.electrodes[0].Atdcs = dc;
    t.electrodes[1].electrodeTypeAdv = ProtocolElectrode::AdvancedReturn;
    // Templates for the larger amplifiers carry one position per channel.
    for (int i = 8; i < channels; ++i)
        t.channelPositions << 10000 + i;
    return t;
}

QString writeTemplateFile(const QString &fileName, const ProtocolTemplate &t)
{
    // Keyed by the template name, so one file holds one template.
    QHash<QString, ProtocolTemplate> one;
    one.insert(t.name, t);
    EXPECT_TRUE(ProtocolTemplateManager::saveTemplates(one, fileName));
    return fileName;
}

QByteArray readAll(const QString &fileName)
{
    QFile f(fileName);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << fileName.toStdString();
    return f.readAll();
}

TEST_F(TemplateLibrary, OffersTheTemplatesOfTheDeviceChannelCount)
{
    ProtocolTemplateManager lib;
    // A new manager offers nothing until a channel count is set.
    EXPECT_EQ(lib.channelCount(), 0);
    EXPECT_TRUE(lib.loadAllTemplates());
    for (int n : {18, 20, 32}) {
        // The result is ignored: nothing of that width exists yet, so nothing is offered, but the
        // count is still taken for the setTemplate that follows.
        lib.setChannelCount(unsigned(n));
        ASSERT_TRUE(lib.setTemplate(makeTemplate(QStringLiteral("User%1").arg(n), 1000, n)));
    }
    ASSERT_TRUE(lib.setChannelCount(8));
    ASSERT_TRUE(lib.setTemplate(makeTemplate(QStringLiteral("User8"))));

    struct Case
    {
        unsigned count;
        bool result;
        int offered;
        int channelCountAfter;
    };
    // A count with no templates, such as 16 or 0, returns false and keeps the earlier count.
    const Case cases[] = {
        {8, true, 8, 8},    // the seven predefined templates and the user's one
        {18, true, 1, 18},  {20, true, 1, 20}, {32, true, 1, 32},
        {16, false, 0, 32}, // refused: the count stays, nothing is offered
        {0, false, 0, 32},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(lib.setChannelCount(c.count), c.result);
        EXPECT_EQ(lib.numberOfTemplates(), c.offered);
        EXPECT_EQ(lib.channelCount(), c.channelCountAfter);
        for (const QString &name : lib.templateNames()) {
            ProtocolTemplate t;
            ASSERT_TRUE(lib.getTemplate(name, t));
            EXPECT_EQ(t.channelPositionCount(), int(c.count));
        }
    }
    // An accepted count with nothing to offer.
    ProtocolTemplateManager empty;
    EXPECT_FALSE(empty.setChannelCount(18));
    EXPECT_EQ(empty.channelCount(), 18);

    // A template of another channel count is refused by setTemplate.
    ASSERT_TRUE(lib.setChannelCount(8));
    LogCapture log;
    // A 20-position template is refused while the count is 8, and the refusal is logged.
    EXPECT_FALSE(lib.setTemplate(makeTemplate(QStringLiteral("Wide"), 1000, 20)));
    EXPECT_TRUE(log.hasLine(QStringLiteral("Attempted setTemplate with incorrect number of channels")));
    EXPECT_FALSE(lib.contains(QStringLiteral("Wide")));
}

TEST_F(TemplateLibrary, PredefinedTemplatesAreRecognisedAndComeBackAfterRemoval)
{
    ProtocolTemplateManager lib;
    lib.loadAllTemplates();
    ASSERT_TRUE(lib.setChannelCount(8));
    ASSERT_EQ(lib.numberOfTemplates(), 7);
    ProtocolTemplate pa;
    ASSERT_TRUE(lib.getTemplate(QStringLiteral("PA001"), pa));
    // isPredefined compares the content and the name: a longer duration or a new name each make it
    // false.
    EXPECT_TRUE(lib.isPredefined(pa));
    ProtocolTemplate changed = pa;
    changed.stimulationDuration += 60;
    EXPECT_FALSE(lib.isPredefined(changed));
    ProtocolTemplate renamed = pa;
    renamed.name = QStringLiteral("PA001b");
    EXPECT_FALSE(lib.isPredefined(renamed));

    // Removing takes it out of the offered set only, so a second removal by name fails.
    EXPECT_TRUE(lib.removeTemplate(pa));
    EXPECT_FALSE(lib.contains(QStringLiteral("PA001")));
    EXPECT_FALSE(lib.removeTemplate(QStringLiteral("PA001")));
    ProtocolTemplate untouched;
    untouched.name = QStringLiteral("sentinel");
    // A failed lookup leaves the output template untouched.
    EXPECT_FALSE(lib.getTemplate(QStringLiteral("PA001"), untouched));
    EXPECT_EQ(untouched.name, QStringLiteral("sentinel"));
    // Setting the count again offers the predefined template once more.
    ASSERT_TRUE(lib.setChannelCount(8));
    EXPECT_TRUE(lib.contains(QStringLiteral("PA001")));

    // A user template of a predefined name replaces it in the offered set, and is no longer
    // predefined once its content differs.
    ProtocolTemplate mine = makeTemplate(QStringLiteral("PA001"), 700);
    // A user template with a predefined name replaces it in the offered set, so the count stays at
    // 7.
    ASSERT_TRUE(lib.setTemplate(mine));
    ASSERT_TRUE(lib.setChannelCount(8));
    ProtocolTemplate offered;
    ASSERT_TRUE(lib.getTemplate(QStringLiteral("PA001"), offered));
    EXPECT_EQ(offered.electrodes[0].Atdcs, 700);
    EXPECT_FALSE(lib.isPredefined(offered));
    EXPECT_EQ(lib.numberOfTemplates(), 7);
}

TEST_F(TemplateLibrary, ImportRenamesStoresOnceOverwritesAndRefusesOtherChannelCounts)
{
    ProtocolTemplateManager lib;
    lib.loadAllTemplates();
    ASSERT_TRUE(lib.setChannelCount(8));
    ASSERT_TRUE(lib.setTemplate(makeTemplate(QStringLiteral("Tmpl"), 500)));
    ASSERT_TRUE(lib.setTemplate(makeTemplate(QStringLiteral("Tmpl copy"), 600)));
    ASSERT_TRUE(lib.setTemplate(makeTemplate(QStringLiteral("Tmpl copy (1)"), 700)));
    const QString file = writeTemplateFile(path(QStringLiteral("tmpl.tdb")), makeTemplate(QStringLiteral("Tmpl"), 1000));
    const int before = lib.numberOfTemplates();

    ProtocolTemplate out;
    // The return value is the channel count of the file. "Tmpl" exists with other content, and
    // "Tmpl copy" and "Tmpl copy (1)" are taken, so the import gets "Tmpl copy (2)".
    EXPECT_EQ(lib.importTemplate(file, out, false), 8);
    EXPECT_EQ(out.name, QStringLiteral("Tmpl copy (2)"));
    ProtocolTemplate stored;
    ASSERT_TRUE(lib.getTemplate(QStringLiteral("Tmpl copy (2)"), stored));
    EXPECT_EQ(stored.electrodes[0].Atdcs, 1000);
    ASSERT_TRUE(lib.getTemplate(QStringLiteral("Tmpl"), stored));
    EXPECT_EQ(stored.electrodes[0].Atdcs, 500);
    EXPECT_EQ(lib.numberOfTemplates(), before + 1);

    // Overwrite replaces the user's template of that name without a comparison.
    EXPECT_EQ(lib.importTemplate(file, out, true), 8);
    EXPECT_EQ(out.name, QStringLiteral("Tmpl"));
    ASSERT_TRUE(lib.getTemplate(QStringLiteral("Tmpl"), stored));
    EXPECT_EQ(stored.electrodes[0].Atdcs, 1000);
    EXPECT_EQ(lib.numberOfTemplates(), before + 1);

    // An 8-channel file while a 32-channel amplifier is in use: refused, nothing changes.
    ASSERT_FALSE(lib.setChannelCount(32));
    {
        LogCapture log;
        ProtocolTemplate refused;
        // The file is still read and its count returned, but nothing is added while the counts
        // differ.
        EXPECT_EQ(lib.importTemplate(file, refused, false), 8);
        EXPECT_TRUE(log.hasLine(QStringLiteral("Attempted to load a 8 channel template while using a 32 device")));
        EXPECT_EQ(lib.numberOfTemplates(), 0);
    }
    ASSERT_TRUE(lib.setChannelCount(8));
    EXPECT_EQ(lib.numberOfTemplates(), before + 1);

    // Nothing to read.
    ProtocolTemplate none;
    // A missing file and truncated XML both return 0 and add nothing.
    EXPECT_EQ(lib.importTemplate(path(QStringLiteral("missing.tdb")), none, false), 0);
    QFile notXml(path(QStringLiteral("bad.tdb")));
    ASSERT_TRUE(notXml.open(QIODevice::WriteOnly));
    notXml.write("<ProtocolTemplates><Template>");
    notXml.close();
    EXPECT_EQ(lib.importTemplate(notXml.fileName(), none, false), 0);
    EXPECT_EQ(lib.numberOfTemplates(), before + 1);
}

TEST_F(TemplateLibrary, ImportingTheSameFileTwiceStoresItOnce)
{
    ProtocolTemplateManager lib;
    // No templates have been loaded or added, so nothing is offered yet and the call returns
    // false.
    ASSERT_FALSE(lib.setChannelCount(8));
    const QString file = writeTemplateFile(path(QStringLiteral("a.tdb")), makeTemplate(QStringLiteral("Alpha"), 900));
    ProtocolTemplate out;
    EXPECT_EQ(lib.importTemplate(file, out, false), 8);
    // A second import with identical content keeps the name and stores nothing new.
    EXPECT_EQ(lib.importTemplate(file, out, false), 8);
    EXPECT_EQ(out.name, QStringLiteral("Alpha"));
    EXPECT_EQ(lib.templateNames(), QStringList{QStringLiteral("Alpha")});

    // A changed template of the same name is kept beside it.
    const QString changed = writeTemplateFile(path(QStringLiteral("b.tdb")), makeTemplate(QStringLiteral("Alpha"), 950));
    // The same name with different content gets " copy" appended and is stored as well.
    EXPECT_EQ(lib.importTemplate(changed, out, false), 8);
    EXPECT_EQ(out.name, QStringLiteral("Alpha copy"));
    EXPECT_EQ(lib.numberOfTemplates(), 2);
}

TEST_F(TemplateLibrary, SavingCreatesTheFolderAndReplacesAnEmptyDirectory)
{
    {
        ProtocolTemplateManager lib;
        QString user;
        lib.userTemplatesFile(user);
        EXPECT_EQ(user, userFile());
        QString predefined;
        lib.predefinedTemplatesFile(predefined);
        // Predefined templates come from a Qt resource path, not from the documents folder.
        EXPECT_EQ(predefined, QStringLiteral(":/myfiles/files/classicProtocols.tdb"));

        ASSERT_FALSE(QDir(_docs.path() + QStringLiteral("/Veyra")).exists());
        lib.setChannelCount(8);
        ASSERT_TRUE(lib.setTemplate(makeTemplate(QStringLiteral("Mine"))));
        LogCapture log;
        // The missing folder is created and its absence logged.
        EXPECT_TRUE(lib.saveTemplates());
        EXPECT_FALSE(log.withPrefix(QStringLiteral("Directory does not exist")).isEmpty());
        EXPECT_TRUE(QFileInfo(userFile()).isFile());
    }
    {
        ProtocolTemplateManager lib;
        lib.loadAllTemplates();
        ASSERT_TRUE(lib.setChannelCount(8));
        EXPECT_TRUE(lib.contains(QStringLiteral("Mine")));
        // Seven predefined templates plus the saved "Mine" are offered.
        EXPECT_EQ(lib.numberOfTemplates(), 8);
    }

    // An empty directory in the file's place is removed and the file written there.
    const QString target = path(QStringLiteral("dir.tdb"));
    ASSERT_TRUE(QDir().mkpath(target));
    // An empty directory at the target path is removed so the file can take its place.
    EXPECT_TRUE(ProtocolTemplateManager::saveTemplates({{QStringLiteral("X"), makeTemplate(QStringLiteral("X"))}}, target));
    EXPECT_TRUE(QFileInfo(target).isFile());

    // A directory that holds something is left alone, and the save reports failure.
    const QString full = path(QStringLiteral("full.tdb"));
    ASSERT_TRUE(QDir().mkpath(full + QStringLiteral("/inner")));
    // A directory with content stays as it is and the save returns false.
    EXPECT_FALSE(ProtocolTemplateManager::saveTemplates({{QStringLiteral("X"), makeTemplate(QStringLiteral("X"))}}, full));
    EXPECT_TRUE(QFileInfo(full + QStringLiteral("/inner")).isDir());
}

TEST_F(TemplateLibrary, SavingNeverTruncatesTheEarlierFileInPlace)
{
    // The new file is written beside the old one and renamed over it: a reader of the earlier
    // file still sees all of it, which a file truncated and rewritten in place would not give.
    ProtocolTemplateManager lib;
    lib.setChannelCount(8);
    ASSERT_TRUE(lib.setTemplate(makeTemplate(QStringLiteral("First"))));
    ASSERT_TRUE(lib.saveTemplates());
    const QByteArray first = readAll(userFile());
    QFile earlier(userFile());
    // This handle is opened before the second save and must still read the whole first file.
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));

    ASSERT_TRUE(lib.setTemplate(makeTemplate(QStringLiteral("Second"))));
    ASSERT_TRUE(lib.saveTemplates());
    EXPECT_TRUE(testutil::bytesEqual(earlier.readAll(), first));
    EXPECT_TRUE(readAll(userFile()).contains("<name>Second</name>"));
    QDir folder(QFileInfo(userFile()).absolutePath());
    // Only the final file is left; no temporary file remains beside it.
    EXPECT_EQ(folder.entryList(QDir::Files), QStringList{QStringLiteral("protocols.tdb")});
}

TEST_F(TemplateLibrary, MissingUserFileAndUnknownExport)
{
    ProtocolTemplateManager lib;
    LogCapture log;
    // A missing user file still counts as success for the whole load, but two lines are logged.
    EXPECT_TRUE(lib.loadAllTemplates());
    EXPECT_TRUE(log.hasLine(QStringLiteral("Error loading User templates. Has any been defined yet?")));
    EXPECT_TRUE(log.hasLine(QStringLiteral("ProtocolTemplateManager::loadTemplates --> file ") + userFile()
                             + QStringLiteral(" does not exist")));
    EXPECT_FALSE(log.hasLine(QStringLiteral("Error loading Predefined templates. Has any been defined yet?")));
    // Loading the user file alone does fail when it does not exist.
    EXPECT_FALSE(lib.loadTemplates(userFile()));
    ASSERT_TRUE(lib.setChannelCount(8));
    EXPECT_EQ(lib.numberOfTemplates(), 7);

    // An unknown name writes no file and logs why.
    EXPECT_FALSE(lib.exportTemplate(QStringLiteral("Nope"), path(QStringLiteral("nope.tdb"))));
    EXPECT_TRUE(log.hasLine(QStringLiteral("Template Nope could not be exported (not found)")));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("nope.tdb"))));

    // A known name is written alone and reads back equal.
    ASSERT_TRUE(lib.exportTemplate(QStringLiteral("PA003"), path(QStringLiteral("pa3.tdb"))));
    QHash<QString, ProtocolTemplate> table;
    ASSERT_TRUE(ProtocolTemplateManager::loadTemplates(path(QStringLiteral("pa3.tdb")), table));
    ASSERT_EQ(table.keys(), QStringList{QStringLiteral("PA003")});
    ProtocolTemplate pa3;
    ASSERT_TRUE(lib.getTemplate(QStringLiteral("PA003"), pa3));
    // The exported file holds PA003 alone, and it reads back equal in configuration and positions.
    EXPECT_TRUE(isSameProtocolConfiguration(table.value(QStringLiteral("PA003")), pa3));
    EXPECT_EQ(table.value(QStringLiteral("PA003")).channelPositions, pa3.channelPositions);

    // Text that is not XML adds nothing.
    EXPECT_EQ(ProtocolTemplateManager::parseTemplates(QStringLiteral("not <xml"), table), 0);
    EXPECT_EQ(table.size(), 1);
}

TEST_F(TemplateLibrary, NamesInAnyScriptSurviveAndOldCodePageFilesLoad)
{
    const QString name = QStringLiteral("Стимуляция α–β 刺激 é");
    ProtocolTemplateManager lib;
    lib.setChannelCount(8);
    ASSERT_TRUE(lib.setTemplate(makeTemplate(name)));
    ASSERT_TRUE(lib.saveTemplates());
    const QByteArray bytes = readAll(userFile());
    // The saved file holds the name's UTF-8 bytes.
    EXPECT_TRUE(bytes.contains(name.toUtf8()));
    {
        ProtocolTemplateManager again;
        again.loadAllTemplates();
        ASSERT_TRUE(again.setChannelCount(8));
        EXPECT_TRUE(again.contains(name));
    }

    // A file written by an older version in the Windows 8-bit code page: é is 0xE9 and the euro
    // sign 0x80 there, neither valid UTF-8.
    QHash<QString, ProtocolTemplate> one;
    one.insert(QStringLiteral("X"), makeTemplate(QStringLiteral("@NAME@")));
    // The placeholder name is written as XML first and then replaced by raw bytes, so the file
    // holds bytes that are not valid UTF-8.
    QByteArray legacy = templatesToXml(one).toUtf8();
    legacy.replace("@NAME@", QByteArray("Protocole r\xE9sum\xE9 \x80"));
    QFile f(path(QStringLiteral("legacy.tdb")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(legacy);
    f.close();
    QHash<QString, ProtocolTemplate> table;
    ASSERT_TRUE(ProtocolTemplateManager::loadTemplates(f.fileName(), table));
    // The key comes from the name read in the file, not from the key "X" used when it was written,
    // and the bytes are read in the 8-bit code page.
    EXPECT_EQ(table.keys(), QStringList{QStringLiteral("Protocole résumé €")});
}

} // namespace
