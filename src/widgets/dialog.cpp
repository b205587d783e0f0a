#include "dialog.h"

#include "ui_dialog.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <cmath>

namespace
{
// The title strip and the rows just below it start a drag.
constexpr int DragRows = 26;
} // namespace

Dialog::Dialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_Dialog)
{
    ui->setupUi(this);
    // Titles and questions may carry names from files: never markup.
    ui->label->setTextFormat(Qt::PlainText);
    ui->questionLabel->setTextFormat(Qt::PlainText);
    ui->cancel->hide();
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setModal(true);
    _contentRect = ui->contentTextEdit->geometry();
    _questionRect = ui->questionLabel->geometry();
    _acceptRect = ui->buttonAccept->geometry();
    _rejectRect = ui->buttonReject->geometry();
    _progressRect = ui->progressBar->geometry();
    const QRect form = rect();
    const int left = (form.left() + form.right()) / 2 - (_acceptRect.right() - _acceptRect.left()) / 2;
    _singleButtonRect = QRect(left, _acceptRect.top(), _acceptRect.width(), _acceptRect.height());
    resetDialog();
}

Dialog::~Dialog()
{
    delete ui;
}

void Dialog::setTitleText(const QString &text) { ui->label->setText(text); }
void Dialog::setAcceptText(const QString &text) { ui->buttonAccept->setText(text); }
void Dialog::setRejectText(const QString &text) { ui->buttonReject->setText(text); }

void Dialog::setAcceptVisible(bool visible)
{
    ui->buttonAccept->setVisible(visible);
    if (visible)
        placeButtons();
}

void Dialog::setRejectVisible(bool visible)
{
    ui->buttonReject->setVisible(visible);
    if (visible)
        placeButtons();
}

// A button alone sits centred; two sit side by side.
void Dialog::placeButtons()
{
    if (ui->buttonReject->isHidden()) {
        ui->buttonAccept->setGeometry(_singleButtonRect);
    } else if (ui->buttonAccept->isHidden()) {
        ui->buttonReject->setGeometry(_singleButtonRect);
    } else {
        ui->buttonAccept->setGeometry(_acceptRect);
        ui->buttonReject->setGeometry(_rejectRect);
    }
}

void Dialog::setCancelVisible(bool visible) { ui->cancel->setVisible(visible); }

void Dialog::showContent(const QString &text, Qt::TextFormat format)
{
    QTextEdit *box = ui->contentTextEdit;
    if (text.isEmpty()) {
        box->hide();
        return;
    }
    box->show();
    if (format == Qt::PlainText)
        box->setPlainText(text);
    else
        box->setText(text);
    if (ui->questionLabel->isHidden() && ui->progressBar->isHidden()) {
        box->resize(_contentRect.width(), _contentRect.height() + _questionRect.height());
    } else {
        ui->questionLabel->setGeometry(_questionRect);
        box->resize(_contentRect.size());
    }
}

void Dialog::setContentText(const QString &text) { showContent(text, Qt::AutoText); }

void Dialog::setContentPlainText(const QString &text)
{
    setContentLinksEnabled(false);
    showContent(text, Qt::PlainText);
}

void Dialog::setQuestionText(const QString &text)
{
    QLabel *question = ui->questionLabel;
    if (text.isEmpty()) {
        question->hide();
        return;
    }
    question->show();
    question->setText(text);
    if (ui->contentTextEdit->isHidden() && ui->progressBar->isHidden()) {
        // Alone, the question takes the content area's lower rows too: three rows tall.
        question->setGeometry(QRect(QPoint(_questionRect.left(), _questionRect.top() - 2 * _questionRect.height()),
                                    _questionRect.bottomRight()));
    } else {
        question->setGeometry(_questionRect);
        ui->contentTextEdit->setGeometry(_contentRect);
    }
}

void Dialog::setContentLinksEnabled(bool enabled)
{
    ui->contentTextEdit->setTextInteractionFlags(enabled ? Qt::TextBrowserInteraction
                                                         : Qt::TextSelectableByMouse);
}

void Dialog::setProgressBarVisible(bool visible)
{
    if (visible) {
        ui->progressBar->show();
        ui->contentTextEdit->hide();
        ui->questionLabel->hide();
    } else {
        ui->progressBar->hide();
    }
}

void Dialog::setProgressText(bool visible, const QString &text)
{
    if (visible && !text.isEmpty()) {
        ui->questionLabel->show();
        ui->questionLabel->setText(text);
    } else {
        ui->questionLabel->clear();
        ui->questionLabel->hide();
    }
    ui->progressBar->setTextVisible(visible);
}

void Dialog::setProgressValue(int value) { ui->progressBar->setValue(value); }
int Dialog::progressValue() const { return ui->progressBar->value(); }
QString Dialog::contentText() const { return ui->contentTextEdit->toPlainText(); }
QString Dialog::questionText() const { return ui->questionLabel->text(); }

void Dialog::scaleFonts(double factor)
{
    QFont font = ui->contentTextEdit->font();
    const int size = font.pointSize();
    if (size <= 0 || !(factor > 0.0))
        return; // a pixel-sized font or a senseless factor: keep the fonts
    font.setPointSize(std::max(1, int(std::floor(size * factor))));
    // The dialog's style sheet fixes the font size for every widget; a size in
    // the widget's own sheet overrides it, so the scaled font takes effect.
    for (QWidget *w : {static_cast<QWidget *>(ui->contentTextEdit), static_cast<QWidget *>(ui->questionLabel)}) {
        QString sheet = w->styleSheet();
        sheet.remove(QRegularExpression(QStringLiteral("\\s*font-size:[^;]*;")));
        w->setStyleSheet(sheet + QStringLiteral("\nfont-size: %1pt;").arg(font.pointSize()));
        w->setFont(font);
    }
}

void Dialog::on_buttonAccept_clicked()
{
    setContentLinksEnabled(false);
    accept();
    resetDialog();
}

void Dialog::on_buttonReject_clicked()
{
    setContentLinksEnabled(false);
    reject();
    resetDialog();
}

void Dialog::on_cancel_clicked()
{
    setContentLinksEnabled(false);
    emit canceled();
    resetDialog();
    cancelHandled();
}

void Dialog::resetDialog()
{
    ui->contentTextEdit->setGeometry(_contentRect);
    ui->questionLabel->setGeometry(_questionRect);
    ui->buttonAccept->setGeometry(_acceptRect);
    ui->buttonReject->setGeometry(_rejectRect);
    ui->progressBar->setGeometry(_progressRect);
    ui->contentTextEdit->hide();
    ui->questionLabel->hide();
    ui->progressBar->hide();
    setRejectVisible(false);
    setAcceptVisible(true);
    ui->buttonAccept->setText(QStringLiteral("Ok"));
    ui->buttonReject->setText(QStringLiteral("Cancel"));
    setTitleText(QStringLiteral("Status information"));
}

void Dialog::mousePressEvent(QMouseEvent *event)
{
    _pressPosition = event->localPos().toPoint();
}

void Dialog::mouseMoveEvent(QMouseEvent *event)
{
    if (_pressPosition.y() >= DragRows || event->buttons() == Qt::NoButton)
        return;
    move(pos() + (event->localPos().toPoint() - _pressPosition));
}

void Dialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
