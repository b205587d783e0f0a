// Export of the open recording: refusals, the save dialog and its default names,
// the EDF+ hand-over, the thread-safe dialog title and the electrode labels.
#include "guitestprobe.h"
#include "windowtesthelpers.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include "signalspy.h"
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>

using windowtest::makeWindow;
using windowtest::widget;

namespace
{
// Builds a window whose save dialog is replaced by a lambda. The lambda records
// "caption|directory|filter" and returns the proposed directory when answer is "take-default";
// otherwise it returns answer, and an empty answer acts as a cancelled dialog. ledBluetooth
// enabled stands for an open recording, and ledOnSDCard marks SD-card input.
struct ExportWindow
{
    std::unique_ptr<GUI> window = makeWindow();
    QStringList offered; // default names the save dialog was given
    QString answer = QStringLiteral("take-default");

    ExportWindow(const QString &path, bool sdCard)
    {
        FileDialogs dialogs;
        dialogs.saveFile = [this](QWidget *, const QString &caption, const QString &directory, const QString &filter) {
            offered << caption + QStringLiteral("|") + directory + QStringLiteral("|") + filter;
            return answer == QLatin1String("take-default") ? directory : answer;
        };
        window->setFileDialogs(dialogs);
        widget<QWidget>(*window, "ledBluetooth")->setEnabled(true);
        widget<QWidget>(*window, "ledOnSDCard")->setEnabled(sdCard);
        widget<QTextEdit>(*window, "lEInputFile")->setPlainText(path);
        auto *targets = widget<QComboBox>(*window, "cbExport");
        targets->clear();
        // Replaces the targets with four fixed entries so exportTo can select them by exact text.
        targets->addItems({".easy", ".zvdf", ".edf", ".easy (uV)"});
    }
    void exportTo(const char *target)
    {
        widget<QComboBox>(*window, "cbExport")->setCurrentText(QString::fromLatin1(target));
        // Calls the click handler directly after picking the target by text.
        window->on_btnExport_clicked();
    }
};
} // namespace

TEST(WindowConversion, RefusalsEmitNothing)
{
    // An empty with.info lets the first case reach the same-extension refusal. The fourth case's
    // s01.easy has no s01.info beside it, which triggers the missing-info message.
    QTemporaryDir dir;
    QFile info(dir.path() + QStringLiteral("/with.info"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.close();
    struct Case
    {
        QString path;
        bool sdCard;
        const char *target;
        QString message;
    };
    const Case cases[] = {
        {dir.path() + "/with.easy", false, ".easy", "Files with extension .easy cannot be converted to .easy."},
        {"/d/eeg/s01.zvdf", false, ".zvdf", "Files with extension .zvdf cannot be converted to .zvdf."},
        {"/d/eeg/s01.txt", false, ".zvdf", "Files with .txt extension cannot be converted."},
        {dir.path() + "/s01.easy", false, ".zvdf", "s01.info cannot be found. Conversion is not possible."},
        {"/d/eeg/s01.info", true, ".zvdf", "SD card files cannot be converted to the zvdf. Please convert to easy first."},
        {"/d/eeg/s01.info", true, ".edf", "SD card files cannot be converted to the EDF. Please convert to easy first."},
    };
    for (const Case &c : cases) {
        ExportWindow w(c.path, c.sdCard);
        SignalSpy messages(w.window.get(), SIGNAL(newMessage(int,QString)));
        SignalSpy files(w.window.get(), SIGNAL(exportToFile(QString)));
        SignalSpy edf(w.window.get(), SIGNAL(exportToEDF(QString,QString)));
        w.exportTo(c.target);
        // Each refusal emits exactly one message with code 5. No export signal is emitted and no
        // save dialog is opened.
        ASSERT_EQ(messages.count(), 1) << c.path.toStdString();
        EXPECT_EQ(messages.at(0).at(0).toInt(), 5);
        EXPECT_EQ(messages.at(0).at(1).toString(), c.message);
        EXPECT_EQ(files.count() + edf.count(), 0);
        EXPECT_TRUE(w.offered.isEmpty());
    }

    // No recording open: nothing at all.
    ExportWindow closed(QStringLiteral("/d/eeg/s01.info"), false);
    // With ledBluetooth disabled, the export returns without a message, a dialog or a signal.
    widget<QWidget>(*closed.window, "ledBluetooth")->setEnabled(false);
    SignalSpy files(closed.window.get(), SIGNAL(exportToFile(QString)));
    closed.exportTo(".zvdf");
    EXPECT_EQ(files.count(), 0);
    EXPECT_TRUE(closed.offered.isEmpty());
}

TEST(WindowConversion, SaveDialogDefaultNamesAndHandOver)
{
    ExportWindow w(QStringLiteral("/d/eeg/s01.info"), false);
    GUITestProbe probe(*w.window);
    SignalSpy files(w.window.get(), SIGNAL(exportToFile(QString)));
    SignalSpy edf(w.window.get(), SIGNAL(exportToEDF(QString,QString)));
    auto *title = probe.progressDialog().findChild<QLabel *>(QStringLiteral("label"));
    ASSERT_NE(title, nullptr);

    // A cancelled dialog: only the title changes.
    w.answer = QString();
    w.exportTo(".zvdf");
    EXPECT_EQ(files.count() + edf.count(), 0);
    EXPECT_EQ(title->text(), QStringLiteral("Converting file progress"));

    w.answer = QStringLiteral("take-default");
    // Each default name is the input path plus "Converted", then "_uV" for the µV easy target,
    // then the extension. The offered entry at index 1 comes from this call because index 0 came
    // from the cancelled call.
    w.exportTo(".zvdf");
    w.exportTo(".easy (uV)");
    w.exportTo(".easy");
    ASSERT_EQ(files.count(), 3);
    EXPECT_EQ(files.at(0).at(0).toString(), QStringLiteral("/d/eeg/s01.infoConverted.zvdf"));
    EXPECT_EQ(files.at(1).at(0).toString(), QStringLiteral("/d/eeg/s01.infoConverted_uV.easy"));
    EXPECT_EQ(files.at(2).at(0).toString(), QStringLiteral("/d/eeg/s01.infoConverted.easy"));
    EXPECT_EQ(w.offered.at(1), QStringLiteral("Select file name|/d/eeg/s01.infoConverted.zvdf|.zvdf"));

    auto *close = probe.progressDialog().findChild<QWidget *>(QStringLiteral("cancel"));
    ASSERT_NE(close, nullptr);
    // EDF goes out through exportToEDF, carrying the chosen output path and the input path. The
    // progress dialog's cancel button is hidden, and exportToFile is not emitted.
    w.exportTo(".edf");
    ASSERT_EQ(edf.count(), 1);
    EXPECT_EQ(edf.at(0).at(0).toString(), QStringLiteral("/d/eeg/s01.infoConverted.edf"));
    EXPECT_EQ(edf.at(0).at(1).toString(), QStringLiteral("/d/eeg/s01.info"));
    EXPECT_TRUE(close->isHidden());
    EXPECT_EQ(files.count(), 3);
}

TEST(WindowConversion, DialogTextFromAWorkerThreadWaitsForTheEventLoop)
{
    auto window = makeWindow();
    GUITestProbe probe(*window);
    auto *title = probe.progressDialog().findChild<QLabel *>(QStringLiteral("label"));
    auto *close = probe.progressDialog().findChild<QWidget *>(QStringLiteral("cancel"));
    window->setProcessDialogText(QStringLiteral("before"), false);
    EXPECT_EQ(title->text(), QStringLiteral("before"));
    EXPECT_TRUE(close->isHidden());

    GUI *w = window.get();
    // A call from another thread is queued rather than applied at once, so the title keeps
    // "before" until the main event loop runs.
    QThread *worker = QThread::create([w] { w->setProcessDialogText(QStringLiteral("EDF file generation"), true); });
    worker->start();
    // The wait is bounded so a stuck worker fails the test instead of hanging it.
    ASSERT_TRUE(worker->wait(testutil::WorkTimeoutMs));
    delete worker;
    EXPECT_EQ(title->text(), QStringLiteral("before"));
    // Processing pending events delivers the queued call, which sets the title and shows the
    // cancel button.
    QCoreApplication::processEvents();
    EXPECT_EQ(title->text(), QStringLiteral("EDF file generation"));
    EXPECT_FALSE(close->isHidden());
}

TEST(WindowConversion, ElectrodeLabelsOfTheOpenChannels)
{
    auto window = makeWindow();
    GUITestProbe probe(*window);
    probe.setChannels(8);
    // 32 labels are set but only 8 channels are open, so getElectrodeLabels returns L0 to L7 only.
    for (int i = 0; i < 32; ++i)
        probe.setLabel(i, QStringLiteral("L%1").arg(i));
    const QStringList labels = window->getElectrodeLabels();
    ASSERT_EQ(labels.size(), 8);
    EXPECT_EQ(labels.first(), QStringLiteral("L0"));
    EXPECT_EQ(labels.last(), QStringLiteral("L7"));
}
