// Conversions as a user meets them, through the real window, controller, reader and
// exporter: Folder Processing counts a file only when all its outputs were written,
// a recording cut short by a power loss exports its complete lines to EDF+, and a
// recording in a folder the program may not write exports into a writable one
// without writing anything beside it.
#include "offline_fixture.h"

#include "../gui/guitestprobe.h"
#include "../gui/windowtesthelpers.h"
#include "readonlyrun.h"

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest/QTest>

#include <edflib.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <mutex>

using namespace offlinefixture;

namespace {

bool showWindow(CoreHarness &h)
{
    h.gui->resize(1032, 788);
    return windowtest::showActive(*h.gui);
}

// A click on the named button of the shown window, its tab made current first.
void click(CoreHarness &h, const char *name)
{
    auto *button = windowtest::widget<QAbstractButton>(*h.gui, name);
    ASSERT_NE(button, nullptr);
    windowtest::reveal(button);
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

// Opens `path` through the Open button; true when the controller reported it open.
bool openByClick(CoreHarness &h, const QString &path)
{
    FileDialogs dialogs;
    dialogs.openFile = [path](QWidget *, const QString &, const QString &, const QString &) { return path; };
    h.gui->setFileDialogs(dialogs);
    SignalSpy opened(h.manager.get(), &Manager::fileOpenFinished);
    click(h, "btnOpen");
    if (opened.isEmpty() && !opened.wait(testutil::WorkTimeoutMs))
        return false;
    settle(h);
    return opened.first().at(4).toInt() > 0;
}

// Exports the open recording to EDF+ through the Export button, the save dialog
// answered with `output`; true when the controller reported the conversion finished.
bool exportEdfByClick(CoreHarness &h, const QString &output)
{
    FileDialogs dialogs;
    dialogs.saveFile = [output](QWidget *, const QString &, const QString &, const QString &) { return output; };
    h.gui->setFileDialogs(dialogs);
    auto *targets = h.gui->findChild<QComboBox *>(QStringLiteral("cbExport"));
    const int edf = targets->findText(QStringLiteral(".edf"));
    if (edf < 0)
        return false;
    targets->setCurrentIndex(edf);
    SignalSpy finished(h.manager.get(), &Manager::conversionFinished);
    click(h, "btnExport");
    if (finished.isEmpty() && !finished.wait(testutil::WorkTimeoutMs))
        return false;
    settle(h);
    return !h.manager->isEDFJobRunning();
}

// Runs Folder Processing on `folder` through its button, the folder chooser answered;
// true when the batch started and has ended, and the answers have reached the window.
bool runBatchByClick(CoreHarness &h, const QString &folder)
{
    FileDialogs dialogs;
    dialogs.folder = [folder](QWidget *, const QString &, const QString &) { return folder; };
    h.gui->setFileDialogs(dialogs);
    GUITestProbe probe(*h.gui);
    click(h, "btnOpen_2");
    if (!probe.batchRunning() || !QTest::qWaitFor([&] { return !probe.batchRunning(); }, testutil::WorkTimeoutMs))
        return false;
    settle(h);
    return true;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool append(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::Append) && f.write(bytes) == bytes.size();
}

// Every entry below `folder`, hidden ones included, as paths relative to it.
QStringList everythingIn(const QString &folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    names.sort();
    return names;
}

long long edfRecords(const QString &path)
{
    edf_hdr_struct hdr;
    if (edfopen_file_readonly(path.toLocal8Bit().constData(), &hdr, EDFLIB_READ_ALL_ANNOTATIONS) != 0)
        return -1;
    const long long records = hdr.datarecords_in_file;
    edfclose_file(hdr.handle);
    return records;
}

QString folderInfo(CoreHarness &h)
{
    return h.gui->findChild<QTextEdit *>(QStringLiteral("lEFolderInfo"))->toPlainText();
}

} // namespace

TEST(OfflineBatch, OnlyFilesWhoseOutputsWereAllWrittenCountAsConverted)
{
    QTemporaryDir dir;
    // a: converts. b: a folder sits where its ZVDF file goes. c: too short for one
    // second of filtered EDF+ data. d: a header the reader refuses, passed over.
    const QString good = writeRecording(dir.filePath(QStringLiteral("a_good")), 500, 3.0);
    const QString blocked = writeRecording(dir.filePath(QStringLiteral("b_blocked")), 500, 3.0);
    const QString brief = writeRecording(dir.filePath(QStringLiteral("c_short")), 500, 1.2);
    ASSERT_FALSE(good.isEmpty() || blocked.isEmpty() || brief.isEmpty());
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("b_blocked.infoConverted.zvdf"))));
    QFile bad(dir.filePath(QStringLiteral("d_bad.info")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a header\n");
    bad.close();

    CoreHarness h;
    ASSERT_TRUE(showWindow(h));
    ASSERT_TRUE(runBatchByClick(h, dir.path()));

    EXPECT_EQ(folderInfo(h), QStringLiteral("Batch finished: 1 of 4 files converted, 3 failed"));
    // VEYRA_PICTURES_DIR names a folder for the window as the batch left it.
    const QString pictures = qEnvironmentVariable("VEYRA_PICTURES_DIR");
    if (!pictures.isEmpty()) {
        h.gui->grab().save(pictures + QStringLiteral("/batch-finished-window.png"));
        h.gui->findChild<QTextEdit *>(QStringLiteral("lEFolderInfo"))
            ->grab()
            .save(pictures + QStringLiteral("/batch-finished-box.png"));
    }
    auto info = [](const QString &easy) { return easy.left(easy.size() - 4) + QStringLiteral("info"); };
    EXPECT_GT(edfRecords(info(good) + QStringLiteral("Converted.edf")), 0);
    EXPECT_TRUE(QFileInfo(info(good) + QStringLiteral("Converted.zvdf")).isFile());
    EXPECT_TRUE(QFileInfo(info(brief) + QStringLiteral("Converted.zvdf")).isFile());
    EXPECT_FALSE(QFile::exists(info(brief) + QStringLiteral("Converted.edf")));
    // One box closes the batch and tells why each failed file failed, the EDF+ exporter's
    // reason included; the refused header counts as failed.
    const QStringList shown = shownMessages(h);
    ASSERT_EQ(shown.size(), 1) << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("Batch finished: 1 of 4 files converted, 3 failed\n")));
    EXPECT_EQ(countContaining(shown, QStringLiteral("- b_blocked.info: The conversion to b_blocked.infoConverted.zvdf "
                                                    "failed")),
              1)
        << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(countContaining(shown, QStringLiteral("- c_short.info: EDF export failed: c_short.easy holds less than "
                                                    "one whole second")),
              1)
        << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(countContaining(shown, QStringLiteral("- d_bad.info: ")), 1) << shown.join(QStringLiteral(" | ")).toStdString();
    // Above the reasons, each failed file on a short line of its own, in name order.
    EXPECT_EQ(countContaining(shown, QStringLiteral("\nNot converted:\n"
                                                    "- b_blocked.info: its ZVDF file was not written\n"
                                                    "- c_short.info: its EDF+ file was not written\n"
                                                    "- d_bad.info: could not be opened\n")),
              1)
        << shown.join(QStringLiteral(" | ")).toStdString();
}

// A folder of recordings that nobody may write (a read-only mount, which holds for root
// too): each recording fails twice, its ZVDF and its EDF+ file, and the one box that
// closes the batch lists each once and gives both reasons of each, the EDF+ one naming
// its file and the folder by its name. The test
// runs itself again inside a mount namespace of its own where the folder is read-only.
TEST(OfflineBatch, AReadOnlyFolderGivesOneBoxWithEveryReasonOfEachRecording)
{
    const QByteArray inner = qgetenv("VEYRA_READONLY_BATCH");
    if (!inner.isEmpty()) {
        const QString folder = QFile::decodeName(inner);
        QFile probeFile(folder + QStringLiteral("/probe"));
        ASSERT_FALSE(probeFile.open(QIODevice::WriteOnly)) << "the folder is not read-only";
        const QStringList before = everythingIn(folder);
        CoreHarness h;
        ASSERT_TRUE(showWindow(h));
        ASSERT_TRUE(runBatchByClick(h, folder));

        const QStringList shown = shownMessages(h);
        ASSERT_EQ(shown.size(), 1) << shown.join(QStringLiteral(" | ")).toStdString();
        const QStringList lines = shown.first().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.first(), QStringLiteral("Batch finished: 0 of 2 files converted, 2 failed"));
        // The folder is named once, above the files; the reasons name it by its name.
        EXPECT_EQ(lines.value(1), QStringLiteral("Folder: ") + QDir::toNativeSeparators(folder));
        EXPECT_EQ(shown.first().count(folder), 1) << shown.first().toStdString();
        for (const QString &name : {QStringLiteral("a.info"), QStringLiteral("b.info")}) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(lines.filter(QStringLiteral("- %1: its ZVDF and EDF+ files were not written").arg(name)).size(), 1)
                << shown.first().toStdString();
            const QString zvdf = QStringLiteral("- %1: The conversion to %1Converted.zvdf failed: ").arg(name);
            const QString edf = QStringLiteral("- %1: EDF export failed: the EDF file %1Converted.edf cannot be "
                                               "written: the folder %2 cannot be written (")
                                    .arg(name, QFileInfo(folder).fileName());
            EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(zvdf))).size(), 1)
                << shown.first().toStdString();
            EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(edf))).size(), 1)
                << shown.first().toStdString();
        }
        EXPECT_EQ(everythingIn(folder), before);
        return;
    }

    QTemporaryDir dir;
    ASSERT_FALSE(writeRecording(dir.filePath(QStringLiteral("a")), 500, 2.0).isEmpty());
    ASSERT_FALSE(writeRecording(dir.filePath(QStringLiteral("b")), 500, 2.0).isEmpty());
    if (!readonlyrun::available(dir.path()))
        GTEST_SKIP() << "no mount namespace with a read-only bind mount can be made here (unshare -m, mount): "
                        "the read-only folder case is skipped";
    QString output;
    EXPECT_TRUE(readonlyrun::run(dir.path(), QStringLiteral("VEYRA_READONLY_BATCH"),
                                 QStringLiteral("OfflineBatch.AReadOnlyFolderGivesOneBoxWithEveryReasonOfEachRecording"),
                                 &output))
        << output.toStdString();
    EXPECT_EQ(everythingIn(dir.path()), (QStringList{"a.easy", "a.info", "b.easy", "b.info"}));
}

TEST(OfflineExport, ARecordingCutShortExportsItsCompleteLinesToEdf)
{
    QTemporaryDir dir;
    const QString intact = writeRecording(dir.filePath(QStringLiteral("intact")), 500, 3.0);
    ASSERT_FALSE(intact.isEmpty());
    const QByteArray lines = readAll(intact);
    CoreHarness h;
    ASSERT_TRUE(showWindow(h));
    ASSERT_TRUE(openByClick(h, intact));
    const QString reference = dir.filePath(QStringLiteral("intact.edf"));
    ASSERT_TRUE(exportEdfByClick(h, reference));
    const QByteArray expected = readAll(reference);
    ASSERT_GT(edfRecords(reference), 0);

    // What a power loss leaves at the end of the file, and a damaged line in the middle.
    const int middle = lines.indexOf('\n', lines.size() / 2) + 1;
    struct Case {
        const char *name;
        QByteArray text;
        bool exported;
    };
    const Case cases[] = {
        {"cut in a value", lines + "1234\t-56", true},
        {"cut before the timestamp", lines + "1\t2\t3\t4\t5\t6\t7\t8\t0\n", true},
        {"cut, then empty lines", lines + "1234\t-5\n\n\r\n", true},
        {"damaged in the middle", lines.left(middle) + "1\t2\t3\n" + lines.mid(middle), false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString base = dir.filePath(QStringLiteral("cut%1").arg(++n));
        ASSERT_TRUE(QFile::copy(intact.left(intact.size() - 4) + QStringLiteral("info"), base + QStringLiteral(".info")));
        QFile easy(base + QStringLiteral(".easy"));
        ASSERT_TRUE(easy.open(QIODevice::WriteOnly));
        ASSERT_EQ(easy.write(c.text), c.text.size());
        easy.close();
        ASSERT_TRUE(openByClick(h, easy.fileName()));
        windowtest::closeMessageBoxes(*h.gui); // the reader's note on the incomplete lines
        const QString output = base + QStringLiteral(".edf");
        ASSERT_TRUE(exportEdfByClick(h, output));
        EXPECT_EQ(h.manager->edfWriter().succeeded(), c.exported) << h.manager->edfWriter().errorString().toStdString();
        const QStringList shown = shownMessages(h);
        if (c.exported) {
            // The same file as from the recording without its last line.
            EXPECT_EQ(readAll(output), expected);
            EXPECT_EQ(countContaining(shown, QStringLiteral("EDF")), 0) << shown.join(QStringLiteral(" | ")).toStdString();
        } else {
            EXPECT_FALSE(QFile::exists(output));
            const QString line = QStringLiteral("line %1 ").arg(lines.left(middle).count('\n') + 1);
            EXPECT_EQ(countContaining(shown, line), 1) << shown.join(QStringLiteral(" | ")).toStdString();
        }
        windowtest::closeMessageBoxes(*h.gui);
    }
}

TEST(OfflineExport, ARecordingInAReadOnlyFolderExportsIntoAWritableOne)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("readonly"));
    const QString target = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(source) && QDir().mkpath(target));
    const QString easy = writeRecording(source + QStringLiteral("/rec"), 500, 4.0);
    ASSERT_FALSE(easy.isEmpty());
    const QStringList sourceBefore = everythingIn(source);
    // The folder's write bits are cleared; root passes them by, so the test also looks
    // at the folder while the export works in it.
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0555), 0);
    struct Restore {
        QByteArray path;
        ~Restore() { ::chmod(path.constData(), 0755); }
    } restore{QFile::encodeName(source)};

    CoreHarness h;
    ASSERT_TRUE(showWindow(h));
    ASSERT_TRUE(openByClick(h, source + QStringLiteral("/rec.info")));
    // Everything the two folders held at any progress report of the exporter's thread,
    // while it filters into its working copy and while it reads that copy back.
    std::mutex seenLock;
    QSet<QString> sourceSeen, targetSeen;
    auto look = [&] {
        std::lock_guard<std::mutex> lock(seenLock);
        for (const QString &name : everythingIn(source))
            sourceSeen.insert(name);
        for (const QString &name : everythingIn(target))
            targetSeen.insert(name);
    };
    QObject::connect(h.manager->edfWriter().getEdfFilter(), QOverload<int>::of(&edffilter::progress),
                     h.manager.get(), look, Qt::DirectConnection);
    QObject::connect(&h.manager->edfWriter(), QOverload<int>::of(&EDFWriter::progress), h.manager.get(), look,
                     Qt::DirectConnection);
    const QString output = target + QStringLiteral("/rec.edf");
    ASSERT_TRUE(exportEdfByClick(h, output));

    EXPECT_TRUE(h.manager->edfWriter().succeeded()) << h.manager->edfWriter().errorString().toStdString();
    EXPECT_GT(edfRecords(output), 0);
    EXPECT_EQ(countContaining(shownMessages(h), QStringLiteral("EDF")), 0);
    std::lock_guard<std::mutex> lock(seenLock);
    QStringList seen = sourceSeen.values();
    seen.sort();
    EXPECT_EQ(seen, sourceBefore);
    EXPECT_EQ(everythingIn(source), sourceBefore);
    // The working copy was beside the output, and went with the export.
    seen = targetSeen.values();
    EXPECT_EQ(seen.filter(QStringLiteral("_edfFiltered.easy")).size(), 1) << seen.join(QStringLiteral(" ")).toStdString();
    EXPECT_EQ(everythingIn(target), QStringList{QStringLiteral("rec.edf")});
}
