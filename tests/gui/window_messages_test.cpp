// Messages and questions, the busy state, the version text and the quit path.
#include "windowtesthelpers.h"

#include "../widgets/modalanswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include "signalspy.h"
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

#include <cmath>

using windowtest::makeWindow;
using windowtest::widget;

namespace
{
// findChildren searches recursively; only dialogs that are visible at the time of the call are
// returned.
QList<Dialog *> visibleDialogs(const GUI &window)
{
    QList<Dialog *> shown;
    for (Dialog *dialog : window.findChildren<Dialog *>()) {
        if (dialog->isVisible())
            shown.append(dialog);
    }
    return shown;
}

QString questionOf(const Dialog *dialog)
{
    // This assumes the label exists, since the lookup result is dereferenced directly.
    return dialog->findChild<QLabel *>(QStringLiteral("questionLabel"))->text();
}

// What of a shown box a reader cannot read: a text part cut at its bottom, a part
// reaching under the buttons or out of the box, a message that would need its
// scroll bar although the screen had room.
QStringList unreadable(QWidget *box, bool mayScroll = false)
{
    // Each problem is added as a readable sentence, so an empty list means the box is readable,
    // and a failed EXPECT_EQ prints every problem.
    QStringList wrong;
    const QRect inside = box->rect();
    QWidget *accept = box->findChild<QWidget *>(QStringLiteral("buttonAccept"));
    // The top of the accept button is the lowest row any text part may reach.
    const int buttonsTop = accept->y();
    if (!inside.contains(accept->geometry()))
        wrong << QStringLiteral("the buttons lie outside the box");
    if (auto *question = box->findChild<QLabel *>(QStringLiteral("questionLabel")); !question->isHidden()) {
        // heightForWidth gives the height the wrapped label needs at its current width; any less
        // means its bottom rows are cut off.
        if (question->height() < question->heightForWidth(question->width()))
            wrong << QStringLiteral("the question needs %1 rows, has %2")
                         .arg(question->heightForWidth(question->width()))
                         .arg(question->height());
        // bottom() is the last pixel row, so a value equal to buttonsTop already overlaps the
        // buttons' first row.
        if (question->geometry().bottom() >= buttonsTop || !inside.contains(question->geometry()))
            wrong << QStringLiteral("the question runs under the buttons");
    }
    if (auto *content = box->findChild<QTextEdit *>(QStringLiteral("contentTextEdit")); !content->isHidden()) {
        // The document height is rounded up to whole pixels before it is compared with the
        // viewport.
        const int needed = int(std::ceil(content->document()->size().height()));
        // With mayScroll an overflow is expected, so only the overlap checks still apply.
        if (!mayScroll && (needed > content->viewport()->height() || content->verticalScrollBar()->maximum() > 0))
            wrong << QStringLiteral("the message needs %1 rows, shows %2").arg(needed).arg(content->viewport()->height());
        if (content->geometry().bottom() >= buttonsTop || !inside.contains(content->geometry()))
            wrong << QStringLiteral("the message runs under the buttons");
    }
    return wrong;
}
} // namespace

TEST(WindowMessages, QuestionLineBreaksAndKinds)
{
    // Sixty characters with no space cannot wrap at a word, so kind 5 breaks them itself.
    const QString sixty(60, QLatin1Char('q'));
    QString broken = sixty;
    // The expected text has its break after the 47th character, leaving 13 characters on the
    // second line.
    broken.insert(47, QLatin1Char('\n'));
    const struct {
        int kind;
        QString question;
        int boxes;
        QString shownQuestion;
    } cases[] = {
        {5, sixty, 1, broken},
        {5, QString(48, QLatin1Char('q')), 1, QString(48, QLatin1Char('q'))},
        {5, QStringLiteral("early\n") + sixty, 1, QStringLiteral("early\n") + sixty},
        {5, QString(), 1, QString()},
        {0, sixty, 0, QString()},
        {3, sixty, 0, QString()},
        {7, sixty, 0, QString()},
        {-1, sixty, 0, QString()},
    };
    // Each case gets a fresh window, so no box carries over from the case before.
    for (const auto &c : cases) {
        auto window = makeWindow();
        // showMessage returns 0 for every kind here; kinds 0, 3, 7 and -1 show no box at all.
        EXPECT_EQ(window->showMessage(c.kind, QStringLiteral("content"), c.question), 0);
        const QList<Dialog *> shown = visibleDialogs(*window);
        ASSERT_EQ(shown.size(), c.boxes) << "kind " << c.kind;
        if (c.boxes == 1 && !c.shownQuestion.isEmpty())
            EXPECT_EQ(questionOf(shown.first()), c.shownQuestion);
    }
}

TEST(WindowMessages, KindSixReturnsTheAnswerAndIgnoresEscape)
{
    auto window = makeWindow();
    // The button name and the check are registered before showMessage, because the kind-6 call
    // only returns once its box has been answered.
    modal::answer(QStringLiteral("buttonAccept"), [](QWidget *dialog) {
        // Escape does not close the question.
        EXPECT_TRUE(windowtest::pressKey(keyfocus::keyTarget(dialog), Qt::Key_Escape));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("questionLabel"))->text(), QStringLiteral("Proceed?"));
        EXPECT_TRUE(dialog->findChild<QAbstractButton *>(QStringLiteral("buttonReject"))->isVisible());
    });
    // Accept answers 1; with one text only, that text becomes the question.
    EXPECT_EQ(window->showMessage(6, QStringLiteral("Proceed?")), 1);

    modal::answer(QStringLiteral("buttonReject"), [](QWidget *dialog) {
        EXPECT_EQ(dialog->findChild<QTextEdit *>(QStringLiteral("contentTextEdit"))->toPlainText(),
                  QStringLiteral("A report exists."));
    });
    // With two texts, the first goes into the content area and the second is the question; reject
    // answers 0.
    EXPECT_EQ(window->showMessage(6, QStringLiteral("A report exists."), QStringLiteral("Replace it?")), 0);
    // The question's box is gone once the call returns.
    EXPECT_TRUE(visibleDialogs(*window).isEmpty());
}

TEST(WindowMessages, KindFiveGivesNewBoxesKindFourReusesOne)
{
    auto window = makeWindow();
    // Each kind-5 call adds another box under the window.
    window->showMessage(5, QStringLiteral("first"));
    window->showMessage(5, QStringLiteral("second"));
    EXPECT_EQ(visibleDialogs(*window).size(), 2);

    window->showMessage(4, QStringLiteral("one"));
    window->showMessage(4, QStringLiteral("two"));
    QList<Dialog *> statusBoxes;
    // The kind-4 box has no parent, so it is searched for among the top-level widgets; after two
    // calls there is still a single box, holding the latest text.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<Dialog *>(w);
        if (dialog && dialog->isVisible() && dialog->parent() == nullptr)
            statusBoxes.append(dialog);
    }
    ASSERT_EQ(statusBoxes.size(), 1);
    EXPECT_EQ(statusBoxes.first()->contentText(), QStringLiteral("two"));
}

TEST(WindowMessages, KindFiveShowsPlainTextWithoutLinks)
{
    auto window = makeWindow();
    // Markup and a link in the message must be shown literally, not rendered.
    const QString hostile = QStringLiteral("<a href=\"file:///etc/passwd\">click</a> <b>bold</b>");
    window->showMessage(5, hostile);
    const QList<Dialog *> shown = visibleDialogs(*window);
    ASSERT_EQ(shown.size(), 1);
    auto *content = shown.first()->findChild<QTextEdit *>(QStringLiteral("contentTextEdit"));
    EXPECT_EQ(content->toPlainText(), hostile);
    // The text is not link-interactive, and its HTML form contains no anchor, so the markup stayed
    // plain characters.
    EXPECT_FALSE(content->textInteractionFlags() & Qt::LinksAccessibleByMouse);
    EXPECT_FALSE(content->toHtml().contains(QStringLiteral("<a href")));
}

TEST(WindowMessages, KindFiveBoxDeletesItselfWhenClosed)
{
    auto window = makeWindow();
    window->showMessage(5, QStringLiteral("closing"));
    QList<Dialog *> shown = visibleDialogs(*window);
    ASSERT_EQ(shown.size(), 1);
    QPointer<Dialog> box = shown.first();
    box->findChild<QAbstractButton *>(QStringLiteral("buttonAccept"))->click();
    // Flushing deferred deletes destroys a box released with deleteLater, and the QPointer then
    // reads null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());
}

TEST(WindowMessages, OwnNewMessageShowsOnce)
{
    auto window = makeWindow();
    // The window's own signal must produce exactly one box, not one per connection.
    emit window->newMessage(5, QStringLiteral("from the window"));
    EXPECT_EQ(visibleDialogs(*window).size(), 1);
}

TEST(WindowMessages, BusyKeepsTheCurrentTab)
{
    auto window = makeWindow();
    auto *tabs = widget<QTabWidget>(*window, "tabWidget");
    tabs->setCurrentIndex(1);
    // The spy starts after the switch to tab 1, so that switch is not counted.
    SignalSpy changed(window.get(), &GUI::tabWidgetCurrentChanged);
    // Busy disables tabs 1 and 2 and leaves tab 0 usable without moving the current index, even
    // though the current tab is one of the disabled ones, and it emits no change.
    window->setBusy(true);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_FALSE(tabs->isTabEnabled(1));
    EXPECT_FALSE(tabs->isTabEnabled(2));
    EXPECT_TRUE(tabs->isTabEnabled(0));
    EXPECT_EQ(changed.count(), 0);
    window->setBusy(false);
    EXPECT_TRUE(tabs->isTabEnabled(1));
    EXPECT_TRUE(tabs->isTabEnabled(2));
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(changed.count(), 0);

    // A real tab change reaches the controller's signal.
    tabs->setCurrentIndex(0);
    ASSERT_EQ(changed.count(), 1);
    // The signal's argument is the new tab index.
    EXPECT_EQ(changed.first().first().toInt(), 0);
}

TEST(WindowMessages, VersionText)
{
    auto window = makeWindow();
    // The title strings carry only the major and minor numbers, 1.4 from v1.4.10, while the
    // version label keeps the full string with its leading v.
    window->setVersion(QStringLiteral("v1.4.10"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Veyra OFFLINE 1.4"));
    EXPECT_EQ(widget<QLabel>(*window, "labelTitle")->text(), QStringLiteral("Veyra OFFLINE 1.4"));
    EXPECT_EQ(widget<QLabel>(*window, "labelVersionNumber")->text(), QStringLiteral("Veyra OFFLINE v1.4.10"));
}

TEST(WindowMessages, CloseAndCancelStopTheControllerAndEndTheLoop)
{
    // Both routes are checked: a close event from the window system and the cancel button.
    for (bool byWindowSystem : {true, false}) {
        auto window = makeWindow();
        SignalSpy stop(window.get(), &GUI::stopManager);
        // The action runs inside the application loop, and the loop must end with exit code 0.
        EXPECT_EQ(windowtest::runApplicationLoop([&] {
                      if (byWindowSystem)
                          window->close();
                      else
                          widget<QToolButton>(*window, "cancel")->click();
                  }),
                  0);
        ASSERT_EQ(stop.count(), 1);
        // The stop request carries false as its only argument.
        EXPECT_EQ(stop.first().first().toBool(), false);
        // The window is not destroyed by the quit path.
        EXPECT_TRUE(window->isVisible());
    }
}

TEST(WindowMessages, TrayModeOnlyHides)
{
    for (bool byWindowSystem : {true, false}) {
        auto window = makeWindow();
        // With the tray enabled, both routes only hide the window; the controller is not stopped.
        window->setEnableSystemTray();
        SignalSpy stop(window.get(), &GUI::stopManager);
        if (byWindowSystem)
            window->close();
        else
            widget<QToolButton>(*window, "cancel")->click();
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(stop.count(), 0);
    }
}

TEST(WindowMessages, TrayMenuAndQuit)
{
    auto window = makeWindow();
    // No tray icon exists until the tray is enabled.
    EXPECT_EQ(window->findChild<QSystemTrayIcon *>(), nullptr);
    window->setEnableSystemTray();
    auto *tray = window->findChild<QSystemTrayIcon *>();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->toolTip(), QStringLiteral("Veyra"));
    QMenu *menu = tray->contextMenu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction *> actions = menu->actions();
    // The menu order is fixed: minimise, maximise, restore, a separator, then quit; the & marks
    // each mnemonic letter.
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions.at(0)->text(), QStringLiteral("Mi&nimize"));
    EXPECT_EQ(actions.at(1)->text(), QStringLiteral("Ma&ximize"));
    EXPECT_EQ(actions.at(2)->text(), QStringLiteral("&Restore"));
    EXPECT_TRUE(actions.at(3)->isSeparator());
    EXPECT_EQ(actions.at(4)->text(), QStringLiteral("&Quit"));

    // "&Quit" ends the loop without the controller's stop.
    SignalSpy stop(window.get(), &GUI::stopManager);
    EXPECT_EQ(windowtest::runApplicationLoop([&] { actions.at(4)->trigger(); }), 0);
    EXPECT_EQ(stop.count(), 0);

    // After quit, the window still exists and the other actions still act on it.
    actions.at(0)->trigger();
    EXPECT_FALSE(window->isVisible());
    actions.at(2)->trigger();
    EXPECT_TRUE(window->isVisible());
}

TEST(WindowMessages, PauseAndResumeReachTheController)
{
    auto window = makeWindow();
    SignalSpy pause(window.get(), &GUI::pauseManager);
    SignalSpy resume(window.get(), &GUI::resumeManager);
    // Each call emits its signal once.
    window->pauseVeyra();
    window->resumeVeyra();
    EXPECT_EQ(pause.count(), 1);
    EXPECT_EQ(resume.count(), 1);
}

TEST(WindowMessages, BoxesGrowWithTheirTextsUpToTheScreen)
{
    auto window = makeWindow();
    // The window is shown so the boxes have a screen to size themselves against.
    window->show();
    // The report's abort box: a two-line question under its message.
    window->showMessage(5, QStringLiteral("Report generation aborted"),
                        QStringLiteral("Check integrity of required input files (.easy, .info)"));
    QList<Dialog *> shown = visibleDialogs(*window);
    ASSERT_EQ(shown.size(), 1);
    // Pending events are processed so the box's layout has run before anything is measured.
    QCoreApplication::processEvents();
    EXPECT_EQ(unreadable(shown.first()), QStringList());
    shown.first()->close();
    QCoreApplication::processEvents();

    // A short message keeps the form's size.
    window->showMessage(5, QStringLiteral("Short."), QStringLiteral("Fine?"));
    shown = visibleDialogs(*window);
    ASSERT_EQ(shown.size(), 1);
    // A short text leaves the box at its form size of 400 by 200.
    EXPECT_EQ(shown.first()->size(), QSize(400, 200));
    shown.first()->close();

    // A message taller than the screen: the box stops at the screen and the
    // message scrolls; the question and the button stay readable.
    QStringList lines;
    // Two hundred lines make a message far taller than a screen, so the box has to stop growing
    // and scroll.
    for (int i = 1; i <= 200; ++i)
        lines << QStringLiteral("Line %1").arg(i);
    window->showMessage(5, lines.join(QLatin1Char('\n')), QStringLiteral("Still readable?"));
    shown = visibleDialogs(*window);
    ASSERT_EQ(shown.size(), 1);
    QCoreApplication::processEvents();
    Dialog *box = shown.first();
    // The box is capped at the screen's available height but still grows well past its form
    // height.
    EXPECT_LE(box->height(), box->screen()->availableGeometry().height());
    EXPECT_GT(box->height(), 400);
    // frameGeometry includes the window frame, so the whole decorated box must fit on the screen.
    EXPECT_TRUE(box->screen()->availableGeometry().contains(box->frameGeometry())) << "not on the screen";
    EXPECT_EQ(unreadable(box, true), QStringList());
    // A scroll-bar maximum above 0 confirms the message scrolls instead of being cut.
    EXPECT_GT(box->findChild<QTextEdit *>(QStringLiteral("contentTextEdit"))->verticalScrollBar()->maximum(), 0);
    box->close();
}

TEST(WindowMessages, TheReportConfirmationShowsEveryParameter)
{
    auto window = makeWindow();
    // An 8-channel device and a 60-second file at 500 Hz (30000 samples) give the report's time
    // controls a range.
    window->onNewDeviceConnected(0, 8);
    window->onNewFileOpen(8, 60 * 500, false, false, 500);
    ASSERT_TRUE(windowtest::showActive(*window));
    // This selects 5 s to 60 s of the recording for the report.
    widget<QTimeEdit>(*window, "timeEditFrom")->setTime(QTime(0, 0, 5));
    widget<QTimeEdit>(*window, "timeEditTo")->setTime(QTime(0, 1, 0));
    auto *generate = widget<QPushButton>(*window, "btnGenerateReport");
    windowtest::reveal(generate);
    // The list starts as a failure, so the test fails if the confirmation never appears.
    QStringList wrong{QStringLiteral("no question came")};
    QString text;
    // The confirmation is turned down, so no report is generated.
    modal::answer(QStringLiteral("buttonReject"), [&](QWidget *box) {
        QCoreApplication::processEvents();
        wrong = unreadable(box);
        text = static_cast<Dialog *>(box)->contentText();
    });
    QTest::mouseClick(generate, Qt::LeftButton);
    // The confirmation's last line is the rejection threshold.
    EXPECT_TRUE(text.endsWith(QStringLiteral("Epoch rejection threshold: 75 uV"))) << text.toStdString();
    EXPECT_EQ(wrong, QStringList());
}
