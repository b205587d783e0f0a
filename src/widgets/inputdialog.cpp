/*
 * A frameless modal prompt whose field stays hidden until setLineEditVisible shows it. The owner
 * gets the answer from text() or from textEdited(), which done() emits only on acceptance and
 * before QDialog::done hides the window.
 */
#include "inputdialog.h"

#include "ui_inputdialog.h"

InputDialog::InputDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_InputDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    setModal(true);
    ui->lineEdit->hide();
    // The title strip's close button declines, as in the session-notes dialog.
    connect(ui->cancel, &QToolButton::clicked, this, &QDialog::reject);
}

InputDialog::~InputDialog()
{
    delete ui;
}

void InputDialog::setLabelText(const QString &text)
{
    ui->textLabel->setText(text);
    ui->textLabel->adjustSize();
    // The label is centred horizontally after taking its text's size; its y stays as the form set
    // it.
    ui->textLabel->move((width() - ui->textLabel->width()) / 2, ui->textLabel->y());
}

void InputDialog::setLineEditVisible(bool visible)
{
    ui->lineEdit->setVisible(visible);
    ui->lineEdit->setFocus(Qt::OtherFocusReason);
}

void InputDialog::setText(const QString &text) { ui->lineEdit->setText(text); }
QString InputDialog::text() const { return ui->lineEdit->text(); }

void InputDialog::done(int result)
{
    if (result == QDialog::Accepted)
        emit textEdited(ui->lineEdit->text());
    QDialog::done(result);
}
