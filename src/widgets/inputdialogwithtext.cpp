/*
 * A frameless notes dialog with two modes chosen by setEditMode. Question mode shows Yes/No and
 * may be closed at any time; edit mode shows only Ok and refuses to close before Ok. Every answer
 * goes through finish, which stores the text, clears the editor, emits completed() and only then
 * accepts or rejects, so completed() handlers can read text() while the window is still shown.
 * _mayClose guards closing in edit mode, and _answering stops a close made during finish from
 * answering a second time.
 */
#include "inputdialogwithtext.h"

#include "ui_inputdialogwithtext.h"

#include <QCloseEvent>
#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cmath>

InputDialogWithText::InputDialogWithText(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_InputDialogWithText)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    ui->okButton->hide();
    _mayClose = true;
    _editMode = false;
}

InputDialogWithText::~InputDialogWithText()
{
    delete ui;
}

QString InputDialogWithText::text() const { return _enteredText; }

void InputDialogWithText::Show(bool showDialog)
{
    // Each showing starts with no text, so text() is empty until an answer; Show(false) emits
    // completed() without showing, with text() empty for that completion.
    _enteredText = QString();
    if (showDialog) {
        // Every showing in edit mode waits for its own "Ok" before it closes.
        if (_editMode)
            _mayClose = false;
        show();
        ui->textEdit->setFocus(Qt::PopupFocusReason);
    } else {
        emit completed();
    }
}

void InputDialogWithText::setEditMode(bool edit)
{
    _editMode = edit;
    // The dialog is modal only in edit mode, and there the title strip's cancel button is
    // disabled.
    setModal(edit);
    ui->cancelButton->setEnabled(!edit);
    // Entering edit mode blocks closing until Ok; leaving it allows closing again.
    _mayClose = !edit;
    if (edit) {
        ui->yesButton->hide();
        ui->noButton->hide();
        // Ok is centred horizontally on the row the Yes button uses.
        ui->okButton->move(width() / 2 - ui->okButton->width() / 2, ui->yesButton->y());
        // Enabled from the current text; on_textEdit_textChanged keeps it in step afterwards.
        ui->okButton->setEnabled(!ui->textEdit->toPlainText().isEmpty());
        ui->okButton->show();
    } else {
        ui->yesButton->show();
        ui->noButton->show();
        ui->okButton->hide();
    }
}

void InputDialogWithText::setLabelText(const QString &text)
{
    ui->txtLbl->setText(text);
    qDebug() << "Dialog::setLabelText" << text;
}

QString InputDialogWithText::labelText() const { return ui->txtLbl->text(); }

void InputDialogWithText::setTitleText(const QString &text) { ui->label->setText(text); }

void InputDialogWithText::scaleLabelFont(double factor)
{
    QFont font = ui->txtLbl->font();
    // The size is truncated to whole points; a pixel-sized font gives -1 and is left alone. For
    // example, size 9 with factor 1.5 gives 13.
    const int size = int(font.pointSizeF());
    if (size <= 0 || !(factor > 0.0))
        return;
    font.setPointSize(std::max(1, int(std::floor(size * factor))));
    ui->txtLbl->setFont(font);
}

void InputDialogWithText::on_textEdit_textChanged()
{
    ui->okButton->setEnabled(!ui->textEdit->toPlainText().isEmpty());
}

void InputDialogWithText::finish(const QString &text, bool accepted)
{
    _enteredText = text;
    // The editor is cleared so the next showing starts blank.
    ui->textEdit->clear();
    _answering = true;
    emit completed();
    if (accepted)
        accept();
    else
        reject();
    _answering = false;
}

void InputDialogWithText::on_yesButton_clicked()
{
    finish(ui->textEdit->toPlainText(), true);
}

void InputDialogWithText::on_noButton_clicked()
{
    // "No" always leaves text() empty, whatever the editor held.
    finish(QStringLiteral(""), false);
}

void InputDialogWithText::on_cancelButton_clicked()
{
    on_noButton_clicked();
}

void InputDialogWithText::on_okButton_clicked()
{
    // Set before finish, so no close from here on is refused.
    _mayClose = true;
    finish(ui->textEdit->toPlainText(), true);
}

void InputDialogWithText::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Enter) {
        // The keypad Enter answers like the visible button: "Yes" in question
        // mode, "Ok" in edit mode, and only while "Ok" could be pressed.
        if (!_editMode)
            on_yesButton_clicked();
        else if (ui->okButton->isEnabled())
            on_okButton_clicked();
        event->accept();
        return;
    }
    // Esc is consumed so that QDialog does not reject the dialog.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void InputDialogWithText::closeEvent(QCloseEvent *event)
{
    // In edit mode, a close before Ok is refused and the window stays open.
    if (_editMode && !_mayClose) {
        event->ignore();
        return;
    }
    _mayClose = true;
    // Closed by the window system while the question is open: that answers "No",
    // so the owner still hears completed(). A close from the owner's own
    // completed() handler only hides the dialog.
    if (!_editMode && isVisible() && !_answering) {
        on_noButton_clicked();
        event->accept();
        return;
    }
    event->accept();
}

void InputDialogWithText::mousePressEvent(QMouseEvent *event)
{
    _pressPosition = QPoint(qRound(event->localPos().x()), qRound(event->localPos().y()));
}

void InputDialogWithText::mouseMoveEvent(QMouseEvent *event)
{
    // Only presses in the top 26 rows (y 0 to 25) start a drag, and only while a button is held.
    if (_pressPosition.y() > 25 || event->buttons() == Qt::NoButton)
        return;
    const QPoint p(qRound(event->localPos().x()), qRound(event->localPos().y()));
    move(pos() + (p - _pressPosition));
}
