#pragma once
// Answers the next modal dialog from a timer, so no test waits on a person.

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace modal
{
// Once a modal widget is active, runs `before` on it (may be empty) and clicks
// its child button named `buttonName`. Gives up after about two seconds.
inline void answer(const QString &buttonName, std::function<void(QWidget *)> before = {})
{
    auto *timer = new QTimer;
    auto attempts = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w) {
            if (++*attempts > 200) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        if (before)
            before(w);
        if (auto *button = w->findChild<QAbstractButton *>(buttonName))
            button->click();
    });
    timer->start(10);
}
// While it lives, answers every question that offers `buttonName`: clicks that button
// on the active modal widget once the widget shows it (and, with `buttonText`, only
// while the button reads so). A modal box that does not show it (a message: message
// boxes are modal too) is left alone, and so is everything once the answerer is gone.
class QuestionAnswerer
{
public:
    explicit QuestionAnswerer(const QString &buttonName, const QString &buttonText = QString())
    {
        QObject::connect(&_timer, &QTimer::timeout, [buttonName, buttonText] {
            QWidget *w = QApplication::activeModalWidget();
            auto *button = w ? w->findChild<QAbstractButton *>(buttonName) : nullptr;
            if (button && button->isVisible() && (buttonText.isEmpty() || button->text() == buttonText))
                button->click();
        });
        _timer.start(10);
    }

private:
    QTimer _timer;
};
} // namespace modal
