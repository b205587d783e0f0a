/*
 * Tests InputDialogWithText in its two modes. Question mode answers through Yes, No, the cancel
 * button, keypad Enter or a window close. completed is emitted once per answer, and the typed text
 * is kept only for Yes. Edit mode finishes only through an enabled Ok, refusing Escape and window
 * closes. Dragging, label text and label font scaling are checked as well.
 */
#include "inputdialogwithtext.h"

#include <QApplication>
#include <QCloseEvent>
#include "keyfocus.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include "signalspy.h"
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace
{
template <class T>
T *part(QWidget &d, const char *name)
{
    return d.findChild<T *>(QString::fromLatin1(name));
}

// A key pressed in `w`, given the focus first; Enter is the keypad's.
void key(QWidget *w, Qt::Key k)
{
    // The Enter key event carries KeypadModifier, as a real keypad press does.
    EXPECT_TRUE(keyfocus::pressKey(w, k, k == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier));
}

bool closeFromWindowSystem(QWidget *w)
{
    // A QCloseEvent starts out accepted, so this returns false only if the dialog ignored it.
    QCloseEvent e;
    QApplication::sendEvent(w, &e);
    return e.isAccepted();
}
} // namespace

TEST(InputDialogWithText, SkippingTheQuestion)
{
    InputDialogWithText d;
    SignalSpy done(&d, &InputDialogWithText::completed);
    d.Show(false);
    EXPECT_EQ(done.count(), 1);
    EXPECT_FALSE(d.isVisible());
    // Null, unlike the empty string of an answered dialog, marks that no question was asked.
    EXPECT_TRUE(d.text().isNull());
}

TEST(InputDialogWithText, QuestionModeAnswers)
{
    struct Case
    {
        const char *button;
        const char *typed;
        const char *text;
        int result;
    };
    const Case cases[] = {{"yesButton", "Subject slept", "Subject slept", QDialog::Accepted},
                          {"yesButton", "", "", QDialog::Accepted},
                          {"noButton", "Subject slept", "", QDialog::Rejected},
                          {"cancelButton", "Subject slept", "", QDialog::Rejected}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.button);
        InputDialogWithText d;
        SignalSpy done(&d, &InputDialogWithText::completed);
        d.Show(true);
        ASSERT_TRUE(d.isVisible());
        part<QTextEdit>(d, "textEdit")->setPlainText(k.typed);
        part<QAbstractButton>(d, k.button)->click();
        EXPECT_EQ(done.count(), 1);
        EXPECT_EQ(d.text(), k.text);
        EXPECT_FALSE(d.text().isNull());
        EXPECT_EQ(d.result(), k.result);
        EXPECT_FALSE(d.isVisible());
        EXPECT_TRUE(part<QTextEdit>(d, "textEdit")->toPlainText().isEmpty());
    }
}

TEST(InputDialogWithText, EditModeLayoutAndOk)
{
    InputDialogWithText d;
    d.setEditMode(true);
    auto *ok = part<QPushButton>(d, "okButton");
    EXPECT_EQ(ok->pos(), QPoint(165, 130));
    // In edit mode Ok waits for text: disabled while the notes are empty, enabled as soon as they
    // are not.
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_TRUE(part<QPushButton>(d, "yesButton")->isHidden());
    EXPECT_FALSE(part<QToolButton>(d, "cancelButton")->isEnabled());
    EXPECT_TRUE(d.isModal());
    d.Show(true);
    auto *editor = part<QTextEdit>(d, "textEdit");
    editor->setPlainText("x");
    EXPECT_TRUE(ok->isEnabled());
    editor->clear();
    EXPECT_FALSE(ok->isEnabled());

    // The window system cannot close it before "Ok".
    EXPECT_FALSE(closeFromWindowSystem(&d));
    EXPECT_TRUE(d.isVisible());
    // Escape never closes or finishes it.
    SignalSpy done(&d, &InputDialogWithText::completed);
    key(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible());
    // The keypad Enter does not get past the disabled "Ok" with empty notes.
    key(&d, Qt::Key_Enter);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(done.count(), 0);

    editor->setPlainText("Electrode Cz loose after 10 min");
    key(&d, Qt::Key_Enter);
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(d.text(), "Electrode Cz loose after 10 min");
    EXPECT_FALSE(d.isVisible());
    // Once completed, closing is allowed again.
    EXPECT_TRUE(closeFromWindowSystem(&d));

    d.setEditMode(false);
    EXPECT_FALSE(ok->isVisible());
    // Leaving edit mode hides Ok and makes the dialog modeless.
    EXPECT_FALSE(d.isModal());
}

TEST(InputDialogWithText, KeypadEnterAnswersYesInQuestionMode)
{
    InputDialogWithText d;
    SignalSpy done(&d, &InputDialogWithText::completed);
    d.Show(true);
    auto *editor = part<QTextEdit>(d, "textEdit");
    editor->setPlainText("notes");
    // While the editor has the focus the key is its own: a new line, no answer.
    key(editor, Qt::Key_Enter);
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(editor->toPlainText(), "\nnotes"); // at the cursor, still at the start
    editor->setPlainText("notes");
    // With the focus on the dialog, keypad Enter answers Yes with the editor's text.
    key(&d, Qt::Key_Enter);
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(d.text(), "notes");
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST(InputDialogWithText, WindowCloseInQuestionModeAnswersNo)
{
    InputDialogWithText d;
    SignalSpy done(&d, &InputDialogWithText::completed);
    d.Show(true);
    part<QTextEdit>(d, "textEdit")->setPlainText("half written");
    EXPECT_TRUE(closeFromWindowSystem(&d));
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(d.text(), "");
    // A close in question mode is accepted and answered as No: the text is dropped and the result
    // is Rejected.
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

TEST(InputDialogWithText, DragFromTitleOnlyAndLabelFont)
{
    InputDialogWithText d;
    d.move(100, 100);
    d.show();
    for (int y : {25, 26}) {
        const QPoint start = d.pos();
        QMouseEvent press(QEvent::MouseButtonPress, QPoint(50, y), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&d, &press);
        QMouseEvent move(QEvent::MouseMove, QPoint(55, y + 4), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&d, &move);
        // Same title rows as Dialog: a press at y 25 drags, at 26 nothing moves.
        EXPECT_EQ(d.pos(), y <= 25 ? start + QPoint(5, 4) : start) << y;
    }
    d.setLabelText("Add notes?");
    EXPECT_EQ(d.labelText(), "Add notes?");
    d.scaleLabelFont(1.5);
    EXPECT_EQ(part<QLabel>(d, "txtLbl")->font().pointSize(), 15);
    // Scaling is relative to the current size: 15 * 0.6 = 9, not 10 * 0.6.
    d.scaleLabelFont(0.6);
    EXPECT_EQ(part<QLabel>(d, "txtLbl")->font().pointSize(), 9);
}

TEST(InputDialogWithText, OwnerClosingFromCompletedKeepsTheAnswer)
{
    InputDialogWithText d;
    SignalSpy done(&d, &InputDialogWithText::completed);
    QStringList heard;
    QObject::connect(&d, &InputDialogWithText::completed, [&] {
        heard << d.text();
        d.close();
    });
    d.Show(true);
    part<QTextEdit>(d, "textEdit")->setPlainText("Impedance high on O2");
    part<QPushButton>(d, "yesButton")->click();
    EXPECT_EQ(done.count(), 1);
    // Closing from inside the handler does not turn the answer into a No: text and Accepted result
    // stay.
    EXPECT_EQ(heard, QStringList{"Impedance high on O2"});
    EXPECT_EQ(d.text(), "Impedance high on O2");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());
}

TEST(InputDialogWithText, EditModeRefusesTheCloseAgainOnEveryShowing)
{
    InputDialogWithText d;
    SignalSpy done(&d, &InputDialogWithText::completed);
    d.setEditMode(true);
    for (const char *notes : {"first session", "second session"}) {
        SCOPED_TRACE(notes);
        d.Show(true);
        // The refusal holds on each showing, not only the first.
        EXPECT_FALSE(closeFromWindowSystem(&d));
        EXPECT_TRUE(d.isVisible());
        part<QTextEdit>(d, "textEdit")->setPlainText(notes);
        part<QPushButton>(d, "okButton")->click();
        EXPECT_EQ(d.text(), notes);
        EXPECT_FALSE(d.isVisible());
    }
    EXPECT_EQ(done.count(), 2);
}

TEST(InputDialogWithText, ScaleLabelFontTruncatesFractionalSizes)
{
    InputDialogWithText d;
    auto *label = part<QLabel>(d, "txtLbl");
    QFont f = label->font();
    f.setPointSizeF(10.7);
    label->setFont(f);
    d.scaleLabelFont(1.0);
    // Sizes are truncated: 10.7 gives 10, and 10 * 0.95 = 9.5 gives 9.
    EXPECT_EQ(label->font().pointSize(), 10);
    d.scaleLabelFont(0.95);
    EXPECT_EQ(label->font().pointSize(), 9);
}
