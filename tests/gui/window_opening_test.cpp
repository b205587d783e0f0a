// Opening recordings through the real reader on its own thread, the pre-filter and
// the display filter; drops, the SD-card question and the time controls.
#include "windowtesthelpers.h"
#include "window_timeplot_fixture.h"

#include "../widgets/modalanswer.h"

#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include "signalspy.h"
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimeEdit>
#include <QUrl>

#include <qwt_plot.h>
#include <qwt_scale_draw.h>

using windowtest::makeWindow;
using windowtest::widget;

namespace
{
// The combo's item texts, in order.
QStringList items(QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// Each row's label sits at 50 times its row number on the left axis, with the highest row first;
// for 8 rows the labels are read at 400, 350 and so on down to 50, so the first channel comes
// first.
QStringList axisNames(GUI &window, int rows)
{
    const QwtScaleDraw *draw = widget<QwtPlot>(window, "plotEEG")->axisScaleDraw(QwtPlot::yLeft);
    QStringList names;
    for (int r = rows; r >= 1; --r)
        names << draw->label(50.0 * r).text();
    return names;
}

// Only seeks to the given second with 0 as the second argument are counted.
int countSeeks(const SignalSpy &spy, int second)
{
    int n = 0;
    for (const QList<QVariant> &args : spy)
        n += args.at(0).toInt() == second && args.at(1).toInt() == 0 ? 1 : 0;
    return n;
}
} // namespace

TEST(WindowOpening, RecordingsOf8_20And32ChannelsThroughTheReader)
{
    QTemporaryDir dir;
    auto window = makeWindow();
    timeplotfixture::Chain chain(window.get());
    // On failure, the connections that could not be made are printed.
    ASSERT_TRUE(chain.allWired()) << chain.failed().join("\n").toStdString();
    struct Case { int channels; bool e20, e32; int axisPoint; };
    // The 8-channel case is repeated last to check that going back from 32 channels hides the
    // larger channel groups again and restores the 12-point axis font.
    for (const Case &c : {Case{8, false, false, 12}, Case{20, true, false, 12}, Case{32, true, true, 8}, Case{8, false, false, 12}}) {
        SCOPED_TRACE(c.channels);
        timeplotfixture::Recording r;
        r.channels = c.channels;
        r.seconds = 6;
        // Each recording goes to its own path; an empty result means it could not be written.
        const QString path = r.write(dir.filePath(QStringLiteral("rec%1").arg(c.channels)));
        ASSERT_FALSE(path.isEmpty());
        ASSERT_TRUE(chain.open(path));
        const QStringList names = timeplotfixture::labels(c.channels);
        EXPECT_EQ(axisNames(*window, c.channels), names);
        for (int k = 1; k <= c.channels; ++k) {
            auto *button = window->findChild<QPushButton *>(QStringLiteral("btnChanE%1").arg(k));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text(), names.at(k - 1));
        }
        EXPECT_FALSE(widget<QWidget>(*window, "wdgEnableChannel_E8")->isHidden());
        // The E20 group is shown from 20 channels up, and the E32 group only for 32.
        EXPECT_EQ(!widget<QWidget>(*window, "wdgEnableChannel_E20")->isHidden(), c.e20);
        EXPECT_EQ(!widget<QWidget>(*window, "wdgEnableChannel_E32")->isHidden(), c.e32);
        const QFont axisFont = widget<QwtPlot>(*window, "plotEEG")->axisFont(QwtPlot::yLeft);
        EXPECT_EQ(axisFont.pointSize(), c.axisPoint);
        // 75 is QFont::Bold on Qt 5's weight scale.
        EXPECT_EQ(axisFont.weight(), 75);
        // Both reference combos list None, then every channel, then Average.
        QStringList reference = QStringList{"None"} + names + QStringList{"Average"};
        EXPECT_EQ(items(widget<QComboBox>(*window, "comboRefChan")), reference);
        EXPECT_EQ(items(widget<QComboBox>(*window, "comboRefChan_2")), reference);
        EXPECT_EQ(items(widget<QComboBox>(*window, "comboChanSP")), names);
        EXPECT_EQ(items(widget<QComboBox>(*window, "comboChanBPF")), names);
        EXPECT_EQ(items(widget<QComboBox>(*window, "cbExport")), (QStringList{".zvdf", ".edf", ".easy (uV)"}));
        // The remaining time equals the recording's 6 seconds.
        EXPECT_EQ(widget<QLabel>(*window, "lblRemainingTime")->text(), QStringLiteral("00:00:06"));
        EXPECT_TRUE(widget<QLabel>(*window, "ledBluetooth")->isEnabled());
        EXPECT_EQ(chain.preFilter().numOfChannels(), c.channels);
        EXPECT_EQ(widget<QTextEdit>(*window, "lEInputFile")->toPlainText(), path);
    }
}

TEST(WindowOpening, ShortRecordingShrinksTheWindowAndSeeksItsEnd)
{
    QTemporaryDir dir;
    auto window = makeWindow();
    timeplotfixture::Chain chain(window.get());
    timeplotfixture::Recording r;
    r.seconds = 3;
    const QString path = r.write(dir.filePath("short"));
    SignalSpy seeks(window.get(), SIGNAL(goToSecond(int,int)));
    ASSERT_TRUE(chain.open(path));
    // A 3-second recording is shorter than the display window, so the window shrinks to 3 seconds.
    EXPECT_EQ(widget<QSlider>(*window, "sliderFile")->value(), 3);
    EXPECT_EQ(widget<QSlider>(*window, "sliderFile_2")->value(), 3);
    EXPECT_EQ(widget<QLineEdit>(*window, "txtTimeD")->text(), QStringLiteral("3"));
    EXPECT_EQ(window->getDisplayDuration(), 3);
    EXPECT_GE(countSeeks(seeks, 3), 3); // the open's own pair, then the time-window refresh
    // Every seek goes to second 3, never to the 5-second default.
    for (const QList<QVariant> &args : seeks)
        EXPECT_EQ(args.at(0).toInt(), 3);
}

TEST(WindowOpening, TwoSecondRecordingKeepsTheFiveSecondWindow)
{
    auto window = makeWindow();
    window->onNewDeviceConnected(0, 8);
    SignalSpy seeks(window.get(), SIGNAL(goToSecond(int,int)));
    // 1000 samples at 500 Hz is 2 seconds; the display window still stays at 5, and the open seeks
    // to 5 twice.
    window->onNewFileOpen(8, 1000, false, false, 500);
    EXPECT_EQ(widget<QLineEdit>(*window, "txtTimeD")->text(), QStringLiteral("5"));
    EXPECT_EQ(countSeeks(seeks, 5), 2);
    // A report with sampling rate 0 opens nothing.
    window->cleanAllPlots();
    window->onNewFileOpen(8, 1000, false, false, 0);
    EXPECT_FALSE(widget<QLabel>(*window, "ledBluetooth")->isEnabled());
}

TEST(WindowOpening, SliderTicksExportItemsAndSDCardIndicators)
{
    auto window = makeWindow();
    auto *text = widget<QTextEdit>(*window, "lEInputFile");
    struct Case { QString path; int seconds; bool sd; QString units; int tick; QStringList exports; };
    // The tick interval follows the length: 599 s gives 60, 600 and 7200 s give 300, and 7201 s
    // gives 3600. The export items depend on the file's extension and on whether it is on the SD
    // card.
    const QList<Case> cases{
        {"/d/a.zvdf", 7200, false, "nV", 300, {".easy", ".edf"}},
        {"/d/a.info", 7201, true, "nV", 3600, {".zvdf", ".edf", ".easy", ".easy (uV)"}},
        {"/d/a.easy", 599, false, "nV", 60, {".zvdf", ".edf", ".easy (uV)"}},
        {"/d/a.sdeeg", 600, true, "nV", 300, {".easy"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        text->setPlainText(c.path);
        window->onEEGUnits(c.units);
        // The sample count is seconds times the 500 Hz rate.
        window->onNewFileOpen(8, c.seconds * 500, false, c.sd, 500);
        EXPECT_EQ(widget<QSlider>(*window, "sliderFile")->tickInterval(), c.tick);
        EXPECT_EQ(widget<QSlider>(*window, "sliderFile_2")->tickInterval(), c.tick);
        EXPECT_EQ(items(widget<QComboBox>(*window, "cbExport")), c.exports);
        // The SD indicator is shown and enabled only when the SD flag is set.
        EXPECT_EQ(!widget<QLabel>(*window, "ledOnSDCard")->isHidden(), c.sd);
        EXPECT_EQ(widget<QLabel>(*window, "ledOnSDCard")->isEnabled(), c.sd);
    }
}

TEST(WindowOpening, SDCardQuestionAnsweredBothWays)
{
    auto window = makeWindow();
    widget<QTextEdit>(*window, "lEInputFile")->setPlainText("/d/session.info");
    SignalSpy opens(window.get(), SIGNAL(btnBrowseOffline_clicked(QString,bool,bool)));
    // Accept opens with flags (true, false) and reject with (false, true).
    modal::answer(QStringLiteral("buttonAccept"));
    window->openSDFileorEasyFile();
    modal::answer(QStringLiteral("buttonReject"));
    window->openSDFileorEasyFile();
    ASSERT_EQ(opens.count(), 2);
    EXPECT_EQ(opens.at(0), (QList<QVariant>{"/d/session.info", true, false}));
    EXPECT_EQ(opens.at(1), (QList<QVariant>{"/d/session.info", false, true}));
}

TEST(WindowOpening, OnlyTheFirstDroppedFileOpens)
{
    QTemporaryDir dir;
    auto window = makeWindow();
    SignalSpy opens(window.get(), SIGNAL(btnBrowseOffline_clicked(QString,bool,bool)));
    auto drop = [&](const QList<QUrl> &urls) {
        QMimeData data;
        data.setUrls(urls);
        // The event is sent straight through QObject::event, so no drag session is needed; the
        // cast reaches the public base virtual.
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        static_cast<QObject *>(window.get())->event(&event);
    };
    // Of two dropped files only the first opens, with both flags false.
    drop({QUrl::fromLocalFile(dir.filePath("a.info")), QUrl::fromLocalFile(dir.filePath("b.easy"))});
    ASSERT_EQ(opens.count(), 1);
    EXPECT_EQ(opens.at(0), (QList<QVariant>{dir.filePath("a.info"), false, false}));
    // An empty list and a non-local URL open nothing.
    drop({});
    drop({QUrl(QStringLiteral("http://example.invalid/x.info"))});
    EXPECT_EQ(opens.count(), 1);
    // Any other kind is accepted and leaves the window without a recording.
    drop({QUrl::fromLocalFile(dir.filePath("notes.pdf"))});
    EXPECT_EQ(opens.count(), 2);
    EXPECT_FALSE(widget<QLabel>(*window, "ledBluetooth")->isEnabled());
}

TEST(WindowOpening, HeaderTextsAreShownAsPlainText)
{
    QTemporaryDir dir;
    auto window = makeWindow();
    timeplotfixture::Chain chain(window.get());
    timeplotfixture::Recording r;
    r.seconds = 6;
    // The first channel's name is markup, to check that it is shown literally everywhere.
    r.names = QStringList{"<b>x</b>", "Fp2", "C3", "C4", "P3", "P4", "O1", "O2"};
    r.descriptions[0] = QStringLiteral("<b>x</b>");
    r.triggers[2000] = 1; // at 4 s
    const QString path = r.write(dir.filePath("tags"));
    ASSERT_TRUE(chain.open(path));
    // Index 2 selects Fp2, the second channel, as the reference, since index 0 is None; the
    // caption reads first channel Vs Fp2.
    widget<QComboBox>(*window, "comboRefChan")->setCurrentIndex(2);
    auto *caption = widget<QLabel>(*window, "lblChSP");
    EXPECT_EQ(caption->text(), QStringLiteral("<b>x</b> Vs Fp2"));
    EXPECT_EQ(caption->textFormat(), Qt::PlainText);
    EXPECT_EQ(widget<QPushButton>(*window, "btnChanE1")->text(), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(axisNames(*window, 8).first(), QStringLiteral("<b>x</b>"));
    // The reference goes back to None before the replot that draws the trigger labels.
    widget<QComboBox>(*window, "comboRefChan")->setCurrentIndex(0);
    chain.settle();
    window->rePlotEEG(0);
    QStringList texts;
    // Trigger labels are direct children of tab_13 and are recognised by their
    // transparent-background style; the only one expected shows trigger 1 with its markup
    // description as plain text.
    for (QLabel *label : widget<QWidget>(*window, "tab_13")->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label->styleSheet().startsWith(QLatin1String("background: transparent;"))) {
            texts << label->text();
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    EXPECT_EQ(texts, (QStringList{"1: <b>x</b>"}));
}

namespace
{
// The texts of the message boxes on screen, closed afterwards.
QStringList takeShownMessages(GUI &window)
{
    // Pending events are processed first, so boxes opened just before the call are on screen.
    QCoreApplication::processEvents();
    QStringList texts;
    for (QWidget *box : windowtest::shownWindowsOfClass("Dialog"))
        texts << static_cast<Dialog *>(box)->contentText();
    windowtest::closeMessageBoxes(window);
    return texts;
}
} // namespace

TEST(WindowOpening, AFailedOpenShowsNoRecordingAndPlayExportAndReportAskForOne)
{
    QTemporaryDir dir;
    auto window = makeWindow();
    // A fixed size keeps the layout the same from run to run.
    window->resize(1032, 788);
    timeplotfixture::Chain chain(window.get());
    ASSERT_TRUE(windowtest::showActive(*window));
    timeplotfixture::Recording first;
    first.seconds = 6;
    const QString firstPath = first.write(dir.filePath(QStringLiteral("first")));
    timeplotfixture::Recording broken;
    broken.seconds = 20;
    broken.names = QStringList{"N1", "N2", "N3", "N4", "N5", "N6", "N7", "N8"};
    const QString brokenPath = broken.write(dir.filePath(QStringLiteral("broken")));
    // The .easy part of the second recording is removed, so opening it fails with a not-found
    // message.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("broken.easy"))));

    ASSERT_TRUE(chain.open(firstPath));
    // PgUp moves the position, so the elapsed time is non-zero and the reset after the failed open
    // can be seen.
    widget<QPushButton>(*window, "btnPgUp")->click();
    chain.settle();
    ASSERT_EQ(widget<QLabel>(*window, "lblRemainingTime")->text(), QStringLiteral("00:00:06"));
    ASSERT_NE(widget<QLabel>(*window, "lblElapsedTime")->text(), QStringLiteral("00:00:00"));

    // The call still returns true; the failure is reported only by the message box.
    ASSERT_TRUE(chain.open(brokenPath));
    const QStringList opening = takeShownMessages(*window);
    ASSERT_EQ(opening.size(), 1);
    EXPECT_TRUE(opening.first().contains(QStringLiteral("not found"))) << opening.first().toStdString();

    // Nothing is shown as open: no times, no position, no channel of either file.
    EXPECT_FALSE(widget<QLabel>(*window, "ledBluetooth")->isEnabled());
    EXPECT_EQ(widget<QLabel>(*window, "lblElapsedTime")->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(widget<QLabel>(*window, "lblRemainingTime")->text(), QStringLiteral("00:00:00"));
    for (const char *name : {"sliderFile", "sliderFile_2"}) {
        EXPECT_EQ(widget<QSlider>(*window, name)->maximum(), 0) << name;
        EXPECT_EQ(widget<QSlider>(*window, name)->value(), 0) << name;
    }
    for (const QString &name : axisNames(*window, 8))
        EXPECT_TRUE(name.trimmed().isEmpty()) << name.toStdString();
    EXPECT_TRUE(widget<QPushButton>(*window, "btnChanE1")->isHidden());
    EXPECT_EQ(widget<QTimeEdit>(*window, "timeEditTo")->time(), QTime(0, 0));
    for (const char *name : {"comboChanSP", "comboChanSpectrum", "comboChanBPF"})
        EXPECT_EQ(widget<QComboBox>(*window, name)->count(), 0) << name;

    // Play (button and Space) and Export tell the user to open a recording and do nothing else.
    SignalSpy starts(window.get(), SIGNAL(startReadingLoop()));
    SignalSpy exports(window.get(), SIGNAL(exportToFile(QString)));
    SignalSpy edf(window.get(), SIGNAL(exportToEDF(QString,QString)));
    const QString ask = QStringLiteral("No recording is open.\nPlease open a recording first.");
    auto *play = widget<QPushButton>(*window, "btnStart");
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_EQ(takeShownMessages(*window), QStringList{ask});
    // Space where the click left the focus, once the message box has gone.
    ASSERT_TRUE(windowtest::pressKey(play, Qt::Key_Space));
    EXPECT_EQ(takeShownMessages(*window), QStringList{ask});
    QTest::mouseClick(widget<QPushButton>(*window, "btnExport"), Qt::LeftButton);
    EXPECT_EQ(takeShownMessages(*window), QStringList{ask});
    // The report as well (a question box that should not come is turned down; the
    // message box that should come, modal like every message box, is left for the test).
    SignalSpy copies(window.get(), SIGNAL(requestCreateTemporaryFile(int,int)));
    auto *report = widget<QPushButton>(*window, "btnGenerateReport");
    windowtest::reveal(report);
    {
        // The answerer lives only inside this block, turning down any question the click might
        // raise.
        const modal::QuestionAnswerer turnDown(QStringLiteral("buttonReject"));
        QTest::mouseClick(report, Qt::LeftButton);
        EXPECT_EQ(takeShownMessages(*window), QStringList{ask});
    }
    EXPECT_EQ(starts.count(), 0);
    EXPECT_EQ(exports.count() + edf.count() + copies.count(), 0);

    // Opening a good recording again brings everything back.
    ASSERT_TRUE(chain.open(firstPath));
    // The good file restores the indicator, times, axis labels and channel lists that the failed
    // open had cleared.
    EXPECT_TRUE(widget<QLabel>(*window, "ledBluetooth")->isEnabled());
    EXPECT_EQ(widget<QLabel>(*window, "lblRemainingTime")->text(), QStringLiteral("00:00:06"));
    EXPECT_EQ(axisNames(*window, 8), timeplotfixture::labels(8));
    EXPECT_EQ(widget<QComboBox>(*window, "comboChanSP")->count(), 8);
}
