/*
 * Checks the frameless Dialog by sending it synthetic mouse and key events and comparing widget
 * geometries with those of its 400 by 200 form. Cases cover dragging from the title rows and
 * Escape. They also cover placing message, question and buttons as these are switched, and the
 * cancel button. The rest cover plain-text handling of outside strings, font scaling, and growing
 * with long texts then shrinking back.
 */
#include "dialog.h"
#include "modalanswer.h"

#include "keyfocus.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include "signalspy.h"
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace
{
void press(QWidget *w, QPoint at)
{
    // Sent with sendEvent, so the dialog handles the press before the call returns.
    QMouseEvent e(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void dragTo(QWidget *w, QPoint at)
{
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Looks up a child by object name; a missing one is reported as a failure and null is returned.
template <class T>
T *part(Dialog &d, const char *name)
{
    T *w = d.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}
} // namespace

TEST(Dialog, DragsOnlyFromTheTitleRows)
{
    struct Case
    {
        int pressY;
        bool moves;
    };
    // Rows 0 to 25 are the title: a drag of (10, 7) from there moves the window by the same
    // amount; from row 26 down nothing moves.
    const Case cases[] = {{0, true}, {12, true}, {25, true}, {26, false}, {100, false}};
    for (const Case &k : cases) {
        Dialog d;
        d.move(200, 200);
        d.show();
        const QPoint start = d.pos();
        press(&d, QPoint(50, k.pressY));
        dragTo(&d, QPoint(60, k.pressY + 7));
        EXPECT_EQ(d.pos(), k.moves ? start + QPoint(10, 7) : start) << "press at y " << k.pressY;
        // A move with no button held never drags.
        QMouseEvent idle(QEvent::MouseMove, QPoint(90, 5), d.mapToGlobal(QPoint(90, 5)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        const QPoint before = d.pos();
        QApplication::sendEvent(&d, &idle);
        EXPECT_EQ(d.pos(), before);
    }
}

TEST(Dialog, EscapeNeverClosesIt)
{
    Dialog d;
    // Runs while exec waits; Escape must leave the box up, and exec still ends Accepted rather
    // than Rejected.
    modal::answer("buttonAccept", [](QWidget *w) {
        EXPECT_TRUE(keyfocus::pressKey(keyfocus::keyTarget(w), Qt::Key_Escape));
        EXPECT_TRUE(w->isVisible());
    });
    EXPECT_EQ(d.exec(), QDialog::Accepted);
}

TEST(Dialog, StartsAsStatusBoxWithOneCentredButton)
{
    Dialog d;
    EXPECT_EQ(part<QLabel>(d, "label")->text(), "Status information");
    auto *accept = part<QPushButton>(d, "buttonAccept");
    EXPECT_FALSE(accept->isHidden());
    // Centred in the 400-wide form: (400 - 120) / 2 = 140.
    EXPECT_EQ(accept->geometry(), QRect(140, 165, 120, 24));
    EXPECT_EQ(accept->text(), "Ok");
    EXPECT_TRUE(part<QPushButton>(d, "buttonReject")->isHidden());
    EXPECT_TRUE(part<QToolButton>(d, "cancel")->isHidden());
    EXPECT_TRUE(part<QProgressBar>(d, "progressBar")->isHidden());
    EXPECT_TRUE(d.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(d.isModal());
}

TEST(Dialog, LayoutOfContentQuestionAndButtons)
{
    Dialog d;
    auto *content = part<QTextEdit>(d, "contentTextEdit");
    auto *question = part<QLabel>(d, "questionLabel");
    auto *accept = part<QPushButton>(d, "buttonAccept");
    auto *reject = part<QPushButton>(d, "buttonReject");

    d.setContentText("Only a message");
    EXPECT_EQ(content->geometry(), QRect(10, 30, 380, 114));

    d.resetDialog();
    d.setQuestionText("Only a question?");
    // Alone, the question fills rows 82 to 153 inclusive, 380 by 72.
    EXPECT_EQ(question->geometry(), QRect(QPoint(10, 82), QPoint(389, 153)));

    d.setContentText("Now both");
    // With both, the message shrinks from 114 to 90 rows and the question sits under it at y 130.
    EXPECT_EQ(question->geometry(), QRect(10, 130, 380, 24));
    EXPECT_EQ(content->geometry(), QRect(10, 30, 380, 90));

    d.setRejectVisible(true);
    // Two buttons sit at 50 and 220, centres 110 and 280.
    EXPECT_EQ(accept->geometry(), QRect(50, 165, 120, 24));
    EXPECT_EQ(reject->geometry(), QRect(220, 165, 120, 24));
    d.setAcceptVisible(false);
    // Hiding one button does not re-place the other; the next setRejectVisible centres it at 140.
    EXPECT_EQ(reject->geometry(), QRect(220, 165, 120, 24)); // stays until the next show call
    d.setRejectVisible(true);
    EXPECT_EQ(reject->geometry(), QRect(140, 165, 120, 24));

    d.setContentText(QString());
    EXPECT_TRUE(content->isHidden());
    d.setProgressBarVisible(true);
    // A visible progress bar hides the question; an empty progress text keeps it hidden and lets
    // the bar show its own text, while a non-empty one becomes the question.
    EXPECT_TRUE(question->isHidden());
    d.setProgressText(true, QString());
    EXPECT_TRUE(question->isHidden());
    EXPECT_TRUE(part<QProgressBar>(d, "progressBar")->isTextVisible());
    d.setProgressText(true, "Writing file 2 of 3");
    EXPECT_EQ(d.questionText(), "Writing file 2 of 3");
}

TEST(Dialog, CloseButtonEmitsCanceledAndStaysOpen)
{
    Dialog d;
    d.setCancelVisible(true);
    d.show();
    d.setRejectVisible(true);
    d.setTitleText("Kelora message");
    SignalSpy spy(&d, &Dialog::canceled);
    part<QToolButton>(d, "cancel")->click();
    // The close button only signals: the box stays open, yet its title and reject button are back
    // to the defaults.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(part<QLabel>(d, "label")->text(), "Status information");
    EXPECT_TRUE(part<QPushButton>(d, "buttonReject")->isHidden());
}

TEST(Dialog, OutsideTextIsNeverMarkup)
{
    Dialog d;
    const QString name = "<a href=\"file:///etc\">recording</a><img src=\"x\">";
    d.setContentPlainText(name);
    EXPECT_EQ(d.contentText(), name);
    auto *content = part<QTextEdit>(d, "contentTextEdit");
    // Plain text is kept exactly, and with mouse selection only, its markup never becomes a
    // clickable link.
    EXPECT_EQ(content->textInteractionFlags(), Qt::TextSelectableByMouse);
    d.setQuestionText(name);
    EXPECT_EQ(part<QLabel>(d, "questionLabel")->textFormat(), Qt::PlainText);
    EXPECT_EQ(part<QLabel>(d, "label")->textFormat(), Qt::PlainText);
    // The program's own text may carry links, opened only when asked for.
    d.setContentText("See <a href=\"https://example.invalid\">the manual</a>");
    // The program's rich text is rendered, so contentText returns only its visible words.
    EXPECT_EQ(d.contentText(), "See the manual");
    d.setContentLinksEnabled(true);
    EXPECT_EQ(content->textInteractionFlags(), Qt::TextBrowserInteraction);
}

TEST(Dialog, ScaleFonts)
{
    Dialog d;
    d.show(); // style sheets take effect once the widgets are polished
    auto *content = part<QTextEdit>(d, "contentTextEdit");
    auto *question = part<QLabel>(d, "questionLabel");
    const int before = content->font().pointSize();
    // Scaling is checked against this 10-point base: 1.5 gives 15.
    ASSERT_EQ(before, 10);
    d.scaleFonts(1.5);
    content->ensurePolished();
    question->ensurePolished();
    EXPECT_EQ(content->font().pointSize(), 15);
    EXPECT_EQ(question->font().pointSize(), 15);
    d.scaleFonts(1.0); // replaces its own size, keeps the label's colours
    EXPECT_EQ(question->styleSheet().count("font-size"), 1);
    EXPECT_TRUE(question->styleSheet().contains("background-color: white"));
}

TEST(Dialog, GrowsWithItsTextsAndReturnsToTheFormSize)
{
    Dialog d;
    auto *content = part<QTextEdit>(d, "contentTextEdit");
    auto *question = part<QLabel>(d, "questionLabel");
    auto *accept = part<QPushButton>(d, "buttonAccept");
    const QString tenLines = QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10");

    // A message reused for a longer text, then for a short one again.
    d.setContentPlainText(tenLines);
    EXPECT_GT(d.height(), 200);
    EXPECT_GE(content->height(), int(content->document()->size().height()));
    EXPECT_GT(accept->y(), content->geometry().bottom());
    // 165 + 35 = 200 in the form.
    EXPECT_EQ(accept->y() + 35, d.height()); // the form's margin below the buttons
    d.setContentPlainText(QStringLiteral("Short"));
    // A short text gives back the form's size and geometries.
    EXPECT_EQ(d.size(), QSize(400, 200));
    EXPECT_EQ(content->geometry(), QRect(10, 30, 380, 114));
    EXPECT_EQ(accept->geometry(), QRect(140, 165, 120, 24));

    // A question of many lines under a message: both grow, in order.
    d.setQuestionText(tenLines);
    EXPECT_EQ(content->geometry(), QRect(10, 30, 380, 90));
    EXPECT_EQ(question->y(), 130);
    // The question grows to hold its wrapped lines at the 380 width.
    EXPECT_GE(question->height(), question->heightForWidth(380));
    EXPECT_GT(accept->y(), question->geometry().bottom());

    // The buttons answer: the box is the form's again.
    accept->click();
    EXPECT_EQ(d.size(), QSize(400, 200));
    EXPECT_EQ(question->geometry(), QRect(10, 130, 380, 24));
}
