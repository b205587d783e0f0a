/*
 * A frameless modal message box whose widgets start at the rectangles the designer form gives
 * them. The constructor records those rectangles and the form size, and every later change of text
 * or visibility re-places widgets from these baselines rather than from their current geometry.
 * The parts that are shown decide the layout: the content box alone also takes the question's
 * rows, the question alone is three of its own heights tall, and showing the progress bar hides
 * both. fitToContent runs after each such change, so callers only set texts and visibility.
 * resetDialog returns to a single centred Ok button with nothing else shown, and it runs after
 * every answer.
 */
#include "dialog.h"

#include "ui_dialog.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QTextDocument>
#include <QtMath>
#include <algorithm>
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
    // A question longer than a line breaks rather than running out of the box.
    ui->questionLabel->setWordWrap(true);
    // The title strip's close button stays hidden until setCancelVisible shows it.
    ui->cancel->hide();
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setModal(true);
    // Captured before any reset or fit, these rectangles are the baseline that every later layout
    // step starts from.
    _formSize = size();
    _contentRect = ui->contentTextEdit->geometry();
    _questionRect = ui->questionLabel->geometry();
    _acceptRect = ui->buttonAccept->geometry();
    _rejectRect = ui->buttonReject->geometry();
    _progressRect = ui->progressBar->geometry();
    const QRect form = rect();
    // Centres the single button: for a form from x 0 to 399 and a button 100 wide, (0 + 399) / 2 -
    // 99 / 2 = 199 - 49 = 150.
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
    // Only showing a button re-places the buttons; hiding one leaves the other where it is until
    // the next placeButtons.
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
    // The reject button is checked first, so when both buttons are hidden the accept button still
    // gets the centred rectangle.
    if (ui->buttonReject->isHidden()) {
        ui->buttonAccept->setGeometry(_singleButtonRect);
    } else if (ui->buttonAccept->isHidden()) {
        ui->buttonReject->setGeometry(_singleButtonRect);
    } else {
        ui->buttonAccept->setGeometry(_acceptRect);
        ui->buttonReject->setGeometry(_rejectRect);
    }
    // fitToContent then moves both buttons down by the text's growth, keeping the x positions set
    // here.
    fitToContent();
}

// Text needs more room than the form gives: the content box and the question grow
// downwards, the buttons and the dialog's bottom move with them. The form's size
// is the least; the screen's height is the most, the content box scrolling what
// does not fit then.
void Dialog::fitToContent()
{
    QTextEdit *box = ui->contentTextEdit;
    QLabel *question = ui->questionLabel;
    const bool content = !box->isHidden();
    const bool asked = !question->isHidden();
    const bool progress = !ui->progressBar->isHidden();
    // Polishing applies the style sheet's fonts before any text is measured.
    ensurePolished();

    // The rows each part has in the form's layout for what is shown.
    const bool contentAlone = content && !asked && !progress;
    const bool questionAlone = asked && !content && !progress;
    const int contentRows = contentAlone ? _contentRect.height() + _questionRect.height() : _contentRect.height();
    const int questionRows = questionAlone ? 3 * _questionRect.height() : _questionRect.height();

    int contentGrowth = 0;
    if (content) {
        QTextDocument *document = box->document();
        const int frame = box->frameWidth();
        // Lays the document out at the box's inner width, so its height is what the wrapped text
        // needs.
        document->setTextWidth(_contentRect.width() - 2 * frame);
        // For a document 150 high, a frame of 1 and 100 rows, the growth is 150 + 2 - 100 = 52;
        // text that already fits gives 0.
        contentGrowth = std::max(0, qCeil(document->size().height()) + 2 * frame - contentRows);
    }
    int questionGrowth = 0;
    if (asked)
        questionGrowth = std::max(0, question->heightForWidth(_questionRect.width()) - questionRows);

    // Never taller than the screen: the content box gives up rows (and scrolls) first.
    const int most = screen() ? screen()->availableGeometry().height() : _formSize.height();
    // Example: form 300, content growth 500, question growth 0, screen 600 gives over = 300 + 500
    // - 600 = 200. All of it is taken from the content, which keeps 300 and scrolls the rest; the
    // question only loses what the content cannot give.
    const int over = _formSize.height() + contentGrowth + questionGrowth - std::max(most, _formSize.height());
    if (over > 0) {
        const int fromContent = std::min(over, contentGrowth);
        contentGrowth -= fromContent;
        questionGrowth = std::max(0, questionGrowth - (over - fromContent));
    }

    if (content)
        box->setGeometry(_contentRect.x(), _contentRect.y(), _contentRect.width(), contentRows + contentGrowth);
    if (asked) {
        // The question shown alone starts two of its heights higher; in either case it moves down
        // by the content growth so it stays below the box.
        const int top = questionAlone ? _questionRect.y() - 2 * _questionRect.height() : _questionRect.y();
        question->setGeometry(_questionRect.x(), top + contentGrowth, _questionRect.width(),
                              questionRows + questionGrowth);
    }
    const int growth = contentGrowth + questionGrowth;
    for (QPushButton *button : {ui->buttonAccept, ui->buttonReject})
        button->move(button->x(), _acceptRect.y() + growth);
    // Only the height changes; the width stays the form's.
    resize(_formSize.width(), _formSize.height() + growth);

    // A box already on screen keeps its bottom on the screen.
    if (isVisible() && screen()) {
        const QRect free = screen()->availableGeometry();
        // The box moves up just far enough to fit, but never above the top of the free area.
        if (frameGeometry().bottom() > free.bottom())
            move(x(), std::max(free.top(), y() - (frameGeometry().bottom() - free.bottom())));
    }
}

void Dialog::setCancelVisible(bool visible) { ui->cancel->setVisible(visible); }

void Dialog::showContent(const QString &text, Qt::TextFormat format)
{
    QTextEdit *box = ui->contentTextEdit;
    // Empty text hides the box, and the re-fit lets the other parts take back its rows.
    if (text.isEmpty()) {
        box->hide();
        fitToContent();
        return;
    }
    box->show();
    if (format == Qt::PlainText)
        box->setPlainText(text);
    else
        box->setText(text);
    // Shown alone, the box also takes the question's rows; otherwise the question is put back at
    // its baseline.
    if (ui->questionLabel->isHidden() && ui->progressBar->isHidden()) {
        box->resize(_contentRect.width(), _contentRect.height() + _questionRect.height());
    } else {
        ui->questionLabel->setGeometry(_questionRect);
        box->resize(_contentRect.size());
    }
    fitToContent();
}

void Dialog::setContentText(const QString &text) { showContent(text, Qt::AutoText); }

void Dialog::setContentPlainText(const QString &text)
{
    // Outside text also loses link interaction: only mouse selection is left.
    setContentLinksEnabled(false);
    showContent(text, Qt::PlainText);
}

void Dialog::setQuestionText(const QString &text)
{
    QLabel *question = ui->questionLabel;
    if (text.isEmpty()) {
        question->hide();
        fitToContent();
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
        // With both parts shown, the content box goes back to its baseline, undoing any earlier
        // alone-layout.
        ui->contentTextEdit->setGeometry(_contentRect);
    }
    fitToContent();
}

void Dialog::setContentLinksEnabled(bool enabled)
{
    ui->contentTextEdit->setTextInteractionFlags(enabled ? Qt::TextBrowserInteraction
                                                         : Qt::TextSelectableByMouse);
}

void Dialog::setProgressBarVisible(bool visible)
{
    if (visible) {
        // The progress bar replaces the content and the question; setProgressText can bring the
        // question back as the progress text.
        ui->progressBar->show();
        ui->contentTextEdit->hide();
        ui->questionLabel->hide();
    } else {
        ui->progressBar->hide();
    }
    fitToContent();
}

void Dialog::setProgressText(bool visible, const QString &text)
{
    // Empty text hides the label even when visible is true, while the bar's own percentage text
    // still follows visible.
    if (visible && !text.isEmpty()) {
        ui->questionLabel->show();
        ui->questionLabel->setText(text);
    } else {
        ui->questionLabel->clear();
        ui->questionLabel->hide();
    }
    ui->progressBar->setTextVisible(visible);
    fitToContent();
}

void Dialog::setProgressValue(int value) { ui->progressBar->setValue(value); }
int Dialog::progressValue() const { return ui->progressBar->value(); }
QString Dialog::contentText() const { return ui->contentTextEdit->toPlainText(); }
QString Dialog::questionText() const { return ui->questionLabel->text(); }

void Dialog::scaleFonts(double factor)
{
    QFont font = ui->contentTextEdit->font();
    const int size = font.pointSize();
    // pointSize is -1 for a pixel-sized font, and !(factor > 0.0) also rejects NaN.
    if (size <= 0 || !(factor > 0.0))
        return; // a pixel-sized font or a senseless factor: keep the fonts
    // Rounded down and at least 1: size 10 with factor 1.25 gives 12, and factor 0.01 gives
    // floor(0.1) = 0, raised to 1.
    font.setPointSize(std::max(1, int(std::floor(size * factor))));
    // The dialog's style sheet fixes the font size for every widget; a size in
    // the widget's own sheet overrides it, so the scaled font takes effect.
    for (QWidget *w : {static_cast<QWidget *>(ui->contentTextEdit), static_cast<QWidget *>(ui->questionLabel)}) {
        QString sheet = w->styleSheet();
        // Any earlier font-size is removed first, so repeated calls replace the declaration rather
        // than stacking more of them.
        sheet.remove(QRegularExpression(QStringLiteral("\\s*font-size:[^;]*;")));
        w->setStyleSheet(sheet + QStringLiteral("\nfont-size: %1pt;").arg(font.pointSize()));
        w->setFont(font);
    }
    fitToContent();
}

void Dialog::on_buttonAccept_clicked()
{
    // Links are switched off after every answer, so the next message starts without them unless it
    // enables them again.
    setContentLinksEnabled(false);
    accept();
    // accept() has already hidden the box; resetDialog restores the default state for its next
    // use.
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
    // The close button neither accepts nor rejects: it signals canceled(), resets, and leaves
    // anything further to cancelHandled in a subclass.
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
    // Hiding reject and then showing accept makes placeButtons centre the accept button; with
    // every part hidden, fitToContent shrinks the box back to the form size.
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
    // Drags only when the press began in the top rows and a button is still held; moving by the
    // offset from the press point keeps that point under the cursor.
    if (_pressPosition.y() >= DragRows || event->buttons() == Qt::NoButton)
        return;
    move(pos() + (event->localPos().toPoint() - _pressPosition));
}

void Dialog::keyPressEvent(QKeyEvent *event)
{
    // Esc is consumed here so that QDialog does not reject the box.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
