/*
 * Shows the progress of output-file generation and hides it again through update(): 0 records the
 * start time and shows the box, 100 hides it at once or arms the single-shot timer so it stays up
 * MinimumVisibleMs in all, other positive values keep it shown, and negative ones hide it unless
 * the cancel question is open. The close button leads to confirm(), which asks a modal question
 * and emits cancelConfirmed() on Yes. cancelHandled() restores the title and line that confirm()
 * saved.
 */
#include "outputprogressdialog.h"

#include "ui_dialog.h"

#include <QDateTime>
#include <QDebug>

OutputProgressDialog::OutputProgressDialog()
    : Dialog(nullptr)
    , _question(QStringLiteral("Do you really want to cancel the\ngeneration of the output files?"))
    , _clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    // A box closed before any job measures from its construction.
    _shownAt = _clock();
    // One hide timer for every job: a new job stops the previous job's timer.
    _hideTimer.setSingleShot(true);
    connect(&_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    // Cancelling asks first instead of closing.
    connect(this, &Dialog::canceled, this, &OutputProgressDialog::confirm);
    setAcceptVisible(false);
    setProgressBarVisible(true);
    setTitleText(QStringLiteral("Output file generation"));
}

OutputProgressDialog::~OutputProgressDialog() = default;

void OutputProgressDialog::update(int value)
{
    setProgressValue(value);
    if (value == 0) {
        _hideTimer.stop();
        _shownAt = _clock();
        // A new job drops a confirmation flag left from the previous one.
        _confirming = false;
        show();
    } else if (value == 100) {
        const qint64 elapsed64 = _clock() - _shownAt;
        // The clamp keeps the difference in int range; a clock that went back gives -1, which
        // hides at once.
        const int elapsed = int(qBound<qint64>(-1, elapsed64, 1 << 30));
        qDebug() << "OutputProgressDialog::update" << elapsed;
        if (elapsed >= 0 && elapsed <= MinimumVisibleMs - 1) {
            // Example: shown at 1000 ms, finished at 2200 ms, so elapsed is 1200 and the box hides
            // 1800 ms later.
            _hideTimer.start(MinimumVisibleMs - elapsed);
        } else {
            _hideTimer.stop();
            hide();
        }
    } else if (value > 0) {
        show();
    } else if (!_confirming) {
        _hideTimer.stop();
        hide();
    }
}

void OutputProgressDialog::setClock(Clock clock)
{
    // An empty function is ignored, so _clock is never left uncallable.
    if (clock)
        _clock = std::move(clock);
}

void OutputProgressDialog::setProgress(int value)
{
    update(value);
}

void OutputProgressDialog::increase(int delta)
{
    int value = progressValue() + delta;
    // Past 100 the bar wraps to 0 without update(), so visibility does not change.
    if (value > 100)
        value = 0;
    setProgressValue(value);
    qDebug() << "OutputProgressDialog::increase" << value;
}

void OutputProgressDialog::setConfirmationQuestion(const QString &question)
{
    _question = question;
}

void OutputProgressDialog::confirm()
{
    // While the flag is set, a negative update leaves the box shown.
    _confirming = true;
    _titleBeforeQuestion = ui->label->text();
    _lineBeforeQuestion = ui->questionLabel->text();
    _lineShownBeforeQuestion = !ui->questionLabel->isHidden();

    Dialog question;
    question.setTitleText(QStringLiteral("Confirm"));
    question.setQuestionText(_question);
    question.setRejectVisible(true);
    question.setAcceptText(QStringLiteral("Yes"));
    question.setCancelVisible(false);
    if (question.exec() == QDialog::Accepted) {
        setProgressValue(0);
        hide();
        emit cancelConfirmed();
    } else {
        _confirming = false;
    }
}

// After the question the box returns to its progress layout, so a declined
// cancellation, and the next job, still show the bar and the job's text.
void OutputProgressDialog::cancelHandled()
{
    setAcceptVisible(false);
    setProgressBarVisible(true);
    // An empty saved title falls back to the default title.
    setTitleText(_titleBeforeQuestion.isEmpty() ? QStringLiteral("Output file generation") : _titleBeforeQuestion);
    // The line comes back only if it was visible when the question opened.
    if (_lineShownBeforeQuestion) {
        ui->questionLabel->setText(_lineBeforeQuestion);
        ui->questionLabel->show();
    }
}
