#pragma once

#include "dialog.h"

#include <QTimer>

#include <functional>

// Progress box of long jobs that write output. update(0) opens it, update(100)
// closes it once it has been visible for at least three seconds, a negative
// value closes it at once. Its close button asks for confirmation and announces
// a confirmed cancellation through cancelConfirmed().
class OutputProgressDialog : public Dialog
{
    Q_OBJECT

public:
    static constexpr int MinimumVisibleMs = 3000;

    OutputProgressDialog();
    ~OutputProgressDialog() override;

    void update(int value);
    void setProgress(int value);
    void increase(int delta);
    void setConfirmationQuestion(const QString &question);

    bool isConfirming() const { return _confirming; }
    bool isHidePending() const { return _hideTimer.isActive(); }
    int hideDelay() const { return _hideTimer.interval(); }

    // Wall clock in milliseconds since the epoch; tests put in their own.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock);

signals:
    void cancelConfirmed();

public slots:
    void confirm();

protected:
    void cancelHandled() override;

private:
    bool _confirming = false;
    qint64 _shownAt = 0;
    QString _question;
    QTimer _hideTimer;
    Clock _clock;
    // The job's layout, kept across the cancellation question.
    QString _titleBeforeQuestion;
    QString _lineBeforeQuestion;
    bool _lineShownBeforeQuestion = false;
};
