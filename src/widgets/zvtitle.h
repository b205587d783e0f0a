#pragma once

#include <QLabel>
#include <QPoint>

// Title strip of the frameless main window: turns drags into move requests and a
// double click into a maximise request; the window does the moving.
class ZVTitle : public QLabel
{
    Q_OBJECT

public:
    explicit ZVTitle(QWidget *parent = nullptr);
    ~ZVTitle() override;

signals:
    void newPosition(QPoint diff);
    void doubleClick();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QPoint _pressPosition;
};
