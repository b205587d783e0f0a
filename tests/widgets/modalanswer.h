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
} // namespace modal
