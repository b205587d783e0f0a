// The folder batch with the real reader: every ".info" below a folder is opened
// and converted to ZVDF and EDF+ (answered by the fixture in place of the
// controller); files that cannot be opened or converted are passed over and the
// batch still ends. Also the repair of a 32-channel header's montage block.
#include "guitestprobe.h"
#include "window_report_fixture.h"
#include "windowtesthelpers.h"

#include "montagerepair.h"
#include "widgets/dialog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QComboBox>
#include <QFileInfo>
#include <QTextEdit>
#include <QRegularExpression>
#include <QSet>
#include "signalspy.h"
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

using windowtest::makeWindow;
using windowtest::widget;

namespace
{
void useFolder(GUI &window, const QString &folder, QStringList *offered = nullptr)
{
    FileDialogs dialogs;
    dialogs.folder = [folder](QWidget *, const QString &, const QString &) { return folder; };
    dialogs.saveFile = [offered](QWidget *, const QString &, const QString &directory, const QString &) {
        if (offered)
            *offered << directory;
        return directory;
    };
    window.setFileDialogs(dialogs);
}

QString folderInfo(GUI &window)
{
    auto *line = window.findChild<QTextEdit *>(QStringLiteral("lEFolderInfo"));
    return line ? line->toPlainText() : QString();
}

// Runs the event loop until `done` holds or `ms` pass; the result of `done`.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

QStringList thirtyTwoNames() { return timeplotfixture::labels(32); }

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeAll(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile f(path);
    return f.open(mode) && f.write(bytes) == bytes.size();
}

// An SD-card file as the amplifier writes it: a 12-byte header naming the channel
// count, records of 24-bit EEG codes and three 16-bit accelerometer counts, and 7
// trailing bytes.
QByteArray sdCardFile(int channels, int records)
{
    QByteArray out = "SDRECORD " + QByteArray::number(channels).rightJustified(3, '0');
    for (int r = 0; r < records; ++r) {
        for (int c = 0; c < channels; ++c) {
            const qint32 code = (r * 97 + c * 1009) % 20000 - 10000;
            out.append(char((code >> 16) & 0xFF)).append(char((code >> 8) & 0xFF)).append(char(code & 0xFF));
        }
        out.append(QByteArray(6, '\x01'));
    }
    return out + QByteArray(7, '\x5A');
}

// Answers the window's "SD file or easy file" question with "SD file" whenever it
// is asked, as long as it lives.
class SdFileAnswer
{
public:
    explicit SdFileAnswer(GUI &window) : _dialog(&GUITestProbe(window).modalStatusDialog())
    {
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            if (QApplication::activeModalWidget() != _dialog)
                return;
            auto *accept = _dialog->findChild<QAbstractButton *>(QStringLiteral("buttonAccept"));
            if (accept && accept->text() == QLatin1String("SD file")) {
                ++answers;
                accept->click();
            }
        });
        _timer.start(10);
    }
    int answers = 0;

private:
    QWidget *_dialog;
    QTimer _timer;
};

// The header's lines as they are, line ends removed.
QList<QByteArray> headerLines(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}
} // namespace

TEST(WindowBatch, ThreeRecordingsInSubFolders)
{
    QTemporaryDir dir;
    for (const char *sub : {"a", "b/c", "d"}) {
        ASSERT_TRUE(QDir().mkpath(dir.path() + QLatin1Char('/') + QLatin1String(sub)));
        timeplotfixture::Recording recording;
        recording.seconds = 2;
        ASSERT_FALSE(recording.write(dir.path() + QLatin1Char('/') + QLatin1String(sub) + QStringLiteral("/s")).isEmpty());
    }
    // A folder named like a header is walked, not opened.
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/x.info")));

    auto window = makeWindow();
    reportfixture::ReportChain chain(window.get());
    ASSERT_TRUE(chain.linked()) << chain.linkFailures().join(QStringLiteral("\n")).toStdString();
    QStringList offered;
    useFolder(*window, dir.path(), &offered);
    windowtest::LogCapture log;
    SignalSpy files(window.get(), SIGNAL(exportToFile(QString)));
    SignalSpy edf(window.get(), SIGNAL(exportToEDF(QString,QString)));
    QMetaObject::invokeMethod(window.get(), "on_btnOpen_2_clicked");
    EXPECT_EQ(folderInfo(*window), QStringLiteral("Processed 0/3"));
    GUITestProbe probe(*window);
    EXPECT_TRUE(probe.batchRunning());
    ASSERT_TRUE(waitFor([&] { return !probe.batchRunning(); }, testutil::WorkTimeoutMs))
        << files.count() << " " << edf.count() << " " << probe.batchFileIndex() << "\n"
        << log.lines().join(QStringLiteral("\n")).right(3000).toStdString();
    EXPECT_EQ(files.count(), 3);
    EXPECT_EQ(edf.count(), 3);
    EXPECT_EQ(log.lines().filter(QStringLiteral("Processing done")).size(), 1);
    EXPECT_TRUE(offered.isEmpty()); // no save dialog during the batch
    EXPECT_EQ(folderInfo(*window), QStringLiteral("Batch finished: 3 of 3 files converted"));
    for (int i = 0; i < files.count(); ++i)
        EXPECT_TRUE(files.at(i).at(0).toString().endsWith(QStringLiteral(".infoConverted.zvdf")));
    chain.settle();

    // Afterwards a manual export asks for a name again.
    window->on_btnExport_clicked();
    EXPECT_EQ(offered.size(), 1);
}

TEST(WindowBatch, AHeaderTheReaderRefusesIsPassedOver)
{
    QTemporaryDir dir;
    timeplotfixture::Recording recording;
    recording.seconds = 2;
    ASSERT_FALSE(recording.write(dir.path() + QStringLiteral("/a_good")).isEmpty());
    QFile bad(dir.path() + QStringLiteral("/b_bad.info"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a header\n");
    bad.close();

    auto window = makeWindow();
    reportfixture::ReportChain chain(window.get());
    useFolder(*window, dir.path());
    SignalSpy edf(window.get(), SIGNAL(exportToEDF(QString,QString)));
    QMetaObject::invokeMethod(window.get(), "on_btnOpen_2_clicked");
    GUITestProbe probe(*window);
    ASSERT_TRUE(waitFor([&] { return !probe.batchRunning(); }, testutil::WorkTimeoutMs));
    EXPECT_EQ(edf.count(), 1);
    chain.settle();
}

// Folder Processing over recordings that fail in each of the ways a batch meets: the
// batch ends with one box, which counts every file as converted or failed, names the
// folder once and each failed file on a line of its own, in the order of their names,
// and gives each one's reason; no box of a single file stacks up behind it.
TEST(WindowBatch, OneClosingBoxNamesEveryFailedFileWithItsReason)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    auto recording = [&folder](const char *name) {
        timeplotfixture::Recording r;
        r.seconds = 2;
        return r.write(folder + QLatin1Char('/') + QLatin1String(name));
    };
    // a: converts. b: its text file is missing. c: a folder stands where its ZVDF file
    // goes (which stops root as well). sub/d: a header the reader refuses (40 channels),
    // in a sub-folder, named from the chosen folder.
    ASSERT_FALSE(recording("a_good").isEmpty());
    ASSERT_FALSE(recording("b_noeasy").isEmpty());
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/b_noeasy.easy")));
    ASSERT_FALSE(recording("c_blocked").isEmpty());
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/c_blocked.infoConverted.zvdf")));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
    const QString bad = recording("sub/d_bad");
    ASSERT_FALSE(bad.isEmpty());
    QByteArray header = readAll(bad);
    ASSERT_TRUE(header.contains("Total number of channels: 8\r\n"));
    header.replace("Total number of channels: 8\r\n", "Total number of channels: 40\r\n");
    header.replace("Number of EEG channels: 8\r\n", "Number of EEG channels: 40\r\n");
    ASSERT_TRUE(writeAll(bad, header));

    auto window = makeWindow();
    window->resize(1032, 788);
    reportfixture::ReportChain chain(window.get());
    ASSERT_TRUE(chain.linked()) << chain.linkFailures().join(QStringLiteral("\n")).toStdString();
    useFolder(*window, folder);
    ASSERT_TRUE(windowtest::showActive(*window));
    auto *batchButton = widget<QAbstractButton>(*window, "btnOpen_2");
    windowtest::reveal(batchButton);
    ASSERT_TRUE(batchButton->isVisible() && batchButton->isEnabled());
    // Every box the batch brings up is counted as it appears.
    int boxesShown = 0;
    QTimer watch;
    QSet<QWidget *> seen;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget *box : windowtest::shownWindowsOfClass("Dialog"))
            if (!box->inherits("OutputProgressDialog") && !seen.contains(box))
                seen.insert(box), ++boxesShown;
    });
    watch.start(5);
    QTest::mouseClick(batchButton, Qt::LeftButton);
    GUITestProbe probe(*window);
    ASSERT_TRUE(probe.batchRunning());
    ASSERT_TRUE(waitFor([&] { return !probe.batchRunning(); }, testutil::WorkTimeoutMs));
    chain.settle();
    QCoreApplication::processEvents();
    watch.stop();

    QList<Dialog *> boxes;
    for (QWidget *box : windowtest::shownWindowsOfClass("Dialog"))
        if (!box->inherits("OutputProgressDialog"))
            boxes << static_cast<Dialog *>(box);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxesShown, 1);
    const QString text = boxes.first()->contentText();
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Counts: 1 converted and 3 failed make the 4 files met.
    EXPECT_EQ(lines.first(), QStringLiteral("Batch finished: 1 of 4 files converted, 3 failed")) << text.toStdString();
    EXPECT_EQ(folderInfo(*window), lines.first());
    // The folder is named once; below it the failed files by name, each on one short
    // line, and then each one's reason, with its paths named from the folder. The
    // converted file is not listed.
    EXPECT_EQ(lines.value(1), QStringLiteral("Folder: ") + QDir::toNativeSeparators(folder)) << text.toStdString();
    EXPECT_EQ(text.count(folder), 1) << text.toStdString();
    const int list = lines.indexOf(QStringLiteral("Not converted:"));
    ASSERT_GT(list, 1) << text.toStdString();
    EXPECT_EQ(lines.mid(list + 1, 4),
              (QStringList{QStringLiteral("- b_noeasy.info: could not be opened"),
                           QStringLiteral("- c_blocked.info: its ZVDF file was not written"),
                           QStringLiteral("- %1: could not be opened").arg(QDir::toNativeSeparators("sub/d_bad.info")),
                           QString()}))
        << text.toStdString();
    struct Failed { const char *file; QString reason; };
    const Failed failed[] = {
        {"b_noeasy.info", QStringLiteral("Error: file b_noeasy.easy not found.")},
        {"c_blocked.info", QStringLiteral("The conversion to c_blocked.infoConverted.zvdf failed: ")},
        {"sub/d_bad.info", QStringLiteral("Cannot open file d_bad.info: its session information gives 40 channels.")},
    };
    const int reasons = lines.indexOf(QStringLiteral("Messages:"));
    ASSERT_GT(reasons, list) << text.toStdString();
    for (const Failed &f : failed) {
        SCOPED_TRACE(f.file);
        const QString start =
            QStringLiteral("- ") + QDir::toNativeSeparators(QLatin1String(f.file)) + QStringLiteral(": ") + f.reason;
        EXPECT_EQ(lines.mid(reasons).filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(start)))
                      .size(),
                  1)
            << text.toStdString();
    }
    EXPECT_FALSE(text.contains(QStringLiteral("a_good"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Converted, with these messages"))) << text.toStdString();
    // VEYRA_PICTURES_DIR names a folder for the closing box as it is shown.
    const QString pictures = qEnvironmentVariable("VEYRA_PICTURES_DIR");
    if (!pictures.isEmpty())
        boxes.first()->grab().save(pictures + QStringLiteral("/batch-closing-box.png"));
}

TEST(WindowBatch, AFolderWithoutRecordingsSaysSoAndClearsTheLastResult)
{
    QTemporaryDir dir;
    const QString first = dir.path() + QStringLiteral("/first");
    ASSERT_TRUE(QDir().mkpath(first));
    timeplotfixture::Recording recording;
    recording.seconds = 2;
    ASSERT_FALSE(recording.write(first + QStringLiteral("/a")).isEmpty());
    // Folders with nothing a batch can take: nothing at all; a recording's text file
    // without its header, other files and a folder named like a header.
    const QString empty = dir.path() + QStringLiteral("/empty");
    const QString others = dir.path() + QStringLiteral("/others");
    ASSERT_TRUE(QDir().mkpath(empty) && QDir().mkpath(others + QStringLiteral("/x.info")));
    ASSERT_TRUE(writeAll(others + QStringLiteral("/b.easy"), "1\t2\t3\t4\t5\t6\t7\t8\t0\t1765699200000\n"));
    ASSERT_TRUE(writeAll(others + QStringLiteral("/notes.txt"), "notes"));

    auto window = makeWindow();
    window->resize(1032, 788);
    reportfixture::ReportChain chain(window.get());
    ASSERT_TRUE(chain.linked()) << chain.linkFailures().join(QStringLiteral("\n")).toStdString();
    ASSERT_TRUE(windowtest::showActive(*window));
    auto *batchButton = widget<QAbstractButton>(*window, "btnOpen_2");
    windowtest::reveal(batchButton);
    GUITestProbe probe(*window);
    useFolder(*window, first);
    QTest::mouseClick(batchButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !probe.batchRunning(); }, testutil::WorkTimeoutMs));
    chain.settle();
    ASSERT_EQ(folderInfo(*window), QStringLiteral("Batch finished: 1 of 1 files converted"));
    windowtest::closeMessageBoxes(*window);

    for (const QString &folder : {empty, others}) {
        SCOPED_TRACE(folder.toStdString());
        useFolder(*window, folder);
        SignalSpy opens(window.get(), SIGNAL(btnBrowseOffline_clicked(QString,bool,bool)));
        QTest::mouseClick(batchButton, Qt::LeftButton);
        EXPECT_FALSE(probe.batchRunning());
        EXPECT_EQ(opens.count(), 0);
        EXPECT_EQ(folderInfo(*window), QString());
        QStringList shown;
        for (QWidget *box : windowtest::shownWindowsOfClass("Dialog"))
            shown << static_cast<Dialog *>(box)->contentText();
        EXPECT_EQ(shown, QStringList{QStringLiteral("No recording (.info file) was found in the folder %1.")
                                         .arg(QDir::toNativeSeparators(folder))});
        // VEYRA_PICTURES_DIR names a folder for the message as it is shown.
        const QString pictures = qEnvironmentVariable("VEYRA_PICTURES_DIR");
        if (!pictures.isEmpty() && folder == empty)
            for (QWidget *box : windowtest::shownWindowsOfClass("Dialog"))
                box->grab().save(pictures + QStringLiteral("/batch-no-recording.png"));
        windowtest::closeMessageBoxes(*window);
    }
}

TEST(WindowBatch, ARealSDCardSessionAnsweredSDFileIsPassedOver)
{
    QTemporaryDir dir;
    timeplotfixture::Recording good;
    good.seconds = 2;
    const QString goodInfo = good.write(dir.path() + QStringLiteral("/good"));
    ASSERT_FALSE(goodInfo.isEmpty());
    // A session whose header names the SD-card file beside it: the reader offers both.
    timeplotfixture::Recording card;
    card.seconds = 2;
    card.sdCardFileName = QStringLiteral("20261214101010.sdeeg");
    const QString cardInfo = card.write(dir.path() + QStringLiteral("/card"));
    ASSERT_FALSE(cardInfo.isEmpty());
    ASSERT_TRUE(writeAll(dir.path() + QStringLiteral("/20261214101010.sdeeg"), sdCardFile(8, 1000)));

    auto window = makeWindow();
    reportfixture::ReportChain chain(window.get());
    ASSERT_TRUE(chain.linked()) << chain.linkFailures().join(QStringLiteral("\n")).toStdString();
    useFolder(*window, dir.path());
    QStringList sdOpens; // recordings the reader opened as SD-card sessions
    QObject::connect(chain.reader, &FileReader::openingFinished, window.get(),
                     [&](QString name, int, int, int rate, bool, bool sd) {
                         if (sd && rate > 0)
                             sdOpens << name;
                     },
                     Qt::QueuedConnection);
    windowtest::LogCapture log;
    SignalSpy messages(window.get(), SIGNAL(newMessage(int,QString)));
    SignalSpy files(window.get(), SIGNAL(exportToFile(QString)));
    SignalSpy edf(window.get(), SIGNAL(exportToEDF(QString,QString)));
    SdFileAnswer answer(*window);
    QMetaObject::invokeMethod(window.get(), "on_btnOpen_2_clicked");
    GUITestProbe probe(*window);
    ASSERT_TRUE(waitFor([&] { return !probe.batchRunning(); }, testutil::WorkTimeoutMs))
        << log.lines().join(QStringLiteral("\n")).right(3000).toStdString();
    chain.settle();

    EXPECT_EQ(answer.answers, 1);
    EXPECT_EQ(sdOpens, QStringList{cardInfo});
    // The SD-card session is passed over with its reason, once; the other file is converted.
    QStringList shown;
    for (const QList<QVariant> &m : messages)
        shown << m.at(1).toString();
    EXPECT_EQ(shown, QStringList{QStringLiteral("SD card files cannot be converted to the zvdf. Please convert to easy first.")});
    ASSERT_EQ(files.count(), 1);
    EXPECT_EQ(files.at(0).at(0).toString(), goodInfo + QStringLiteral("Converted.zvdf"));
    ASSERT_EQ(edf.count(), 1);
    EXPECT_EQ(edf.at(0).at(1).toString(), goodInfo);
    EXPECT_EQ(log.lines().filter(QStringLiteral("Processing done")).size(), 1);
    EXPECT_EQ(probe.batchFileIndex(), 2);
    EXPECT_EQ(folderInfo(*window), QStringLiteral("Batch finished: 1 of 2 files converted, 1 failed"));
}

TEST(WindowBatch, ThirtyTwoChannelHeadersAreRepairedOnceInsideTheBatch)
{
    QTemporaryDir dir;
    timeplotfixture::Recording recording;
    recording.channels = 32;
    recording.seconds = 1;
    for (int k = 1; k <= 32; ++k)
        recording.names << QStringLiteral("Bad%1").arg(k, 2, 10, QLatin1Char('0'));
    recording.descriptions[0] = QStringLiteral("Augen ge\u00f6ffnet"); // a Latin-1 byte in the header
    // Wrong montage: repaired, opened again, converted.
    const QString wrong = recording.write(dir.path() + QStringLiteral("/wrong"));
    // Wrong montage whose backup name is taken: left as it is, converted, the user told.
    const QString taken = recording.write(dir.path() + QStringLiteral("/taken"));
    // A second montage block the repair leaves alone: still wrong when opened again,
    // so the batch converts it as it is instead of repairing it forever.
    const QString twice = recording.write(dir.path() + QStringLiteral("/twice"));
    ASSERT_FALSE(wrong.isEmpty() || taken.isEmpty() || twice.isEmpty());
    ASSERT_TRUE(writeAll(taken + QStringLiteral("BAD"), "old"));
    QByteArray secondBlock = "EEG montage:\r\n";
    for (int k = 1; k <= 32; ++k)
        secondBlock += "\tChannel " + QByteArray::number(k) + ": " + recording.names.at(k - 1).toLatin1() + "\r\n";
    ASSERT_TRUE(writeAll(twice, secondBlock, QIODevice::Append));
    const QByteArray wrongBefore = readAll(wrong);
    const QByteArray takenBefore = readAll(taken);
    const QByteArray twiceBefore = readAll(twice);
    ASSERT_TRUE(wrongBefore.contains("Augen ge\xf6" "ffnet\r\n"));

    auto window = makeWindow();
    reportfixture::ReportChain chain(window.get());
    ASSERT_TRUE(chain.linked()) << chain.linkFailures().join(QStringLiteral("\n")).toStdString();
    useFolder(*window, dir.path());
    windowtest::LogCapture log;
    SignalSpy opens(window.get(), SIGNAL(btnBrowseOffline_clicked(QString,bool,bool)));
    SignalSpy messages(window.get(), SIGNAL(newMessage(int,QString)));
    SignalSpy files(window.get(), SIGNAL(exportToFile(QString)));
    SignalSpy edf(window.get(), SIGNAL(exportToEDF(QString,QString)));
    QMetaObject::invokeMethod(window.get(), "on_btnOpen_2_clicked");
    GUITestProbe probe(*window);
    ASSERT_TRUE(waitFor([&] { return !probe.batchRunning(); }, testutil::WorkTimeoutMs))
        << log.lines().join(QStringLiteral("\n")).right(3000).toStdString();
    chain.settle();

    auto count = [](const SignalSpy &spy, const QString &path) {
        int n = 0;
        for (const QList<QVariant> &call : spy)
            n += call.at(0).toString() == path || call.at(0).toString() == path + QStringLiteral("Converted.zvdf");
        return n;
    };
    EXPECT_EQ(count(opens, wrong), 2);
    EXPECT_EQ(count(opens, twice), 2);
    EXPECT_EQ(count(opens, taken), 1);
    for (const QString &path : {wrong, twice, taken})
        EXPECT_EQ(count(files, path), 1) << path.toStdString();
    EXPECT_EQ(edf.count(), 3);
    EXPECT_EQ(log.lines().filter(QStringLiteral("Processing done")).size(), 1);
    EXPECT_EQ(log.lines().filter(QStringLiteral("ERROR in Kelora32 file.")).size(), 4);

    // The repaired header: its backup holds the old bytes; the block holds exactly
    // the 32 names and nothing else changed.
    EXPECT_EQ(readAll(wrong + QStringLiteral("BAD")), wrongBefore);
    QByteArray expected = wrongBefore;
    for (int k = 1; k <= 32; ++k)
        expected.replace("\tChannel " + QByteArray::number(k) + ": " + recording.names.at(k - 1).toLatin1() + "\r\n",
                         "\tChannel " + QByteArray::number(k) + ": " + thirtyTwoNames().at(k - 1).toLatin1() + "\r\n");
    const QByteArray repaired = readAll(wrong);
    EXPECT_EQ(repaired, expected);
    const QList<QByteArray> lines = headerLines(repaired);
    const int block = lines.indexOf("EEG montage:");
    ASSERT_GE(block, 0);
    ASSERT_GT(lines.size(), block + 33);
    EXPECT_EQ(lines.at(block + 1), QByteArray("\tChannel 1: P7"));
    EXPECT_EQ(lines.at(block + 32), QByteArray("\tChannel 32: PO3"));
    for (int k = 1; k <= 32; ++k)
        EXPECT_EQ(lines.at(block + k), "\tChannel " + QByteArray::number(k) + ": " + thirtyTwoNames().at(k - 1).toLatin1());
    EXPECT_FALSE(lines.at(block + 33).startsWith("\tChannel"));

    // The backup name taken: nothing written; the twice-wrong header repaired once.
    EXPECT_EQ(readAll(taken), takenBefore);
    EXPECT_EQ(readAll(taken + QStringLiteral("BAD")), QByteArray("old"));
    EXPECT_EQ(readAll(twice + QStringLiteral("BAD")), twiceBefore);
    EXPECT_TRUE(readAll(twice).endsWith(secondBlock));
    QStringList shown;
    for (const QList<QVariant> &m : messages)
        shown << m.at(1).toString();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{
                         "The montage of taken.info could not be repaired (backup name already taken, header left as it "
                         "is); the file is converted with its own labels.",
                         "The montage of twice.info is still wrong after its repair; the file is converted with its own "
                         "labels."}));
}

TEST(WindowBatch, ARefusedExportEndsThatFileWithOneMessage)
{
    auto window = makeWindow();
    GUITestProbe probe(*window);
    probe.startBatch({QStringLiteral("/d/a.info"), QStringLiteral("/d/b.info")});
    windowtest::LogCapture log;
    SignalSpy messages(window.get(), SIGNAL(newMessage(int,QString)));
    SignalSpy files(window.get(), SIGNAL(exportToFile(QString)));
    // An SD-card session opened as "SD file": neither ZVDF nor EDF+ is possible.
    probe.batchFileOpened();
    widget<QWidget>(*window, "ledBluetooth")->setEnabled(true);
    widget<QWidget>(*window, "ledOnSDCard")->setEnabled(true);
    widget<QTextEdit>(*window, "lEInputFile")->setPlainText(QStringLiteral("/d/a.info"));
    auto *targets = widget<QComboBox>(*window, "cbExport");
    targets->clear();
    targets->addItems({".zvdf", ".edf", ".easy"});
    targets->setCurrentText(QStringLiteral(".zvdf"));
    window->on_btnExport_clicked();
    EXPECT_EQ(messages.count(), 1);
    EXPECT_EQ(files.count(), 0);
    EXPECT_EQ(probe.batchFileIndex(), 1);
    EXPECT_TRUE(probe.batchRunning());
    // The last file refused as well: the batch ends.
    window->on_btnExport_clicked();
    EXPECT_EQ(messages.count(), 2);
    EXPECT_FALSE(probe.batchRunning());
    EXPECT_EQ(log.lines().filter(QStringLiteral("Processing done")).size(), 1);
    // A late completion signal changes nothing.
    window->conversionFinished();
    EXPECT_EQ(probe.batchFileIndex(), 2);
}

TEST(MontageRepair, RewritesOnlyTheChannelLinesAndKeepsABackup)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/k.info");
    QByteArray before = "Device class: Kelora32\r\nEEG montage:\r\n";
    for (int k = 1; k <= 32; ++k)
        before += "\tChannel " + QByteArray::number(k) + ": X" + QByteArray::number(k) + "\r\n";
    const QByteArray after = "EEG units: nV\r\nComment: caf\xe9\r\n";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(before + after);
    f.close();

    EXPECT_EQ(MontageRepair::repair(path, thirtyTwoNames()), MontageRepair::Result::Repaired);
    QFile backup(path + QStringLiteral("BAD"));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), before + after);
    QFile repaired(path);
    ASSERT_TRUE(repaired.open(QIODevice::ReadOnly));
    QByteArray expected = "Device class: Kelora32\r\nEEG montage:\r\n";
    for (int k = 1; k <= 32; ++k)
        expected += "\tChannel " + QByteArray::number(k) + ": " + thirtyTwoNames().at(k - 1).toLatin1() + "\r\n";
    EXPECT_EQ(repaired.readAll(), expected + after);
    EXPECT_TRUE(expected.contains("\tChannel 1: P7\r\n"));
    EXPECT_TRUE(expected.contains("\tChannel 32: PO3\r\n"));

    // A second attempt in the same batch finds its backup and leaves the header.
    EXPECT_EQ(MontageRepair::repair(path, thirtyTwoNames()), MontageRepair::Result::BackupTaken);
}

TEST(MontageRepair, ShortBlockAlreadyRightAndBackupTaken)
{
    QTemporaryDir dir;
    // A block shorter than 32 lines does not take the lines after it.
    const QString path = dir.path() + QStringLiteral("/short.info");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("EEG montage:\n\tChannel 1: A\n\tChannel 2: B\nEEG units: nV\nLast line\n");
    f.close();
    EXPECT_EQ(MontageRepair::repair(path, thirtyTwoNames()), MontageRepair::Result::Repaired);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    f.close();
    EXPECT_TRUE(text.endsWith("\tChannel 32: PO3\nEEG units: nV\nLast line\n")) << text.constData();
    EXPECT_EQ(text.count('\n'), 1 + 32 + 2);

    // Already right: nothing written, no backup.
    const QString right = dir.path() + QStringLiteral("/right.info");
    QByteArray block = "EEG montage:\n";
    for (int k = 1; k <= 32; ++k)
        block += "\tChannel " + QByteArray::number(k) + ": " + thirtyTwoNames().at(k - 1).toLatin1() + "\n";
    QFile r(right);
    ASSERT_TRUE(r.open(QIODevice::WriteOnly));
    r.write(block);
    r.close();
    EXPECT_EQ(MontageRepair::repair(right, thirtyTwoNames()), MontageRepair::Result::AlreadyRight);
    EXPECT_FALSE(QFile::exists(right + QStringLiteral("BAD")));

    // A backup name that is taken: the header stays as it is.
    const QString taken = dir.path() + QStringLiteral("/taken.info");
    QFile t(taken);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("EEG montage:\n\tChannel 1: A\n");
    t.close();
    QFile stale(taken + QStringLiteral("BAD"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old");
    stale.close();
    EXPECT_EQ(MontageRepair::repair(taken, thirtyTwoNames()), MontageRepair::Result::BackupTaken);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), QByteArray("EEG montage:\n\tChannel 1: A\n"));
    t.close();

}

// Writes that fail whoever runs the test (folder permissions do not stop root, which is
// how CI runs): each leaves the header as it was.
TEST(MontageRepair, UnwritableFolderLeavesTheHeader)
{
    const QByteArray header("EEG montage:\n\tChannel 1: A\n");
    struct Case {
        const char *what;
        int nameLength; // of the header's file name
        bool throughFdFolder;
        bool backupWritten; // the failure comes after the backup
    };
    const Case cases[] = {
        // The folder of open files: nothing can be created in it, not even by root.
        {"a folder where no file can be created", 6, true, false},
        // The backup takes the header's name plus "BAD": one past what a file name may be.
        {"a backup name too long for the file system", 253, false, false},
        // The backup fits; the new header's temporary copy (name plus a dot and six
        // characters) does not.
        {"a rewrite whose temporary name is too long", 250, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString real = dir.path() + QLatin1Char('/') + QString(c.nameLength - 5, QLatin1Char('l')) + ".info";
        QFile h(real);
        ASSERT_TRUE(h.open(QIODevice::ReadWrite));
        h.write(header);
        h.flush();
        const QString path = c.throughFdFolder ? QStringLiteral("/proc/self/fd/%1").arg(h.handle()) : real;
        ASSERT_TRUE(QFile::exists(path));
        EXPECT_EQ(MontageRepair::repair(path, thirtyTwoNames()), MontageRepair::Result::Unwritable);
        h.close();
        QFile after(real);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), header);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
                  c.backupWritten ? 2 : 1);
        if (c.backupWritten) {
            QFile backup(real + QStringLiteral("BAD"));
            ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
            EXPECT_EQ(backup.readAll(), header);
        }
    }
}
