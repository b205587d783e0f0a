/*
 * Remembers where a press lands in the label. Each later move emits the cursor's offset from that
 * point, and a double click emits doubleClick.
 */
#include "zvtitle.h"

#include <QMouseEvent>

ZVTitle::ZVTitle(QWidget *parent)
    : QLabel(parent)
{
}

ZVTitle::~ZVTitle() = default;

void ZVTitle::mousePressEvent(QMouseEvent *event)
{
    _pressPosition = event->localPos().toPoint();
}

void ZVTitle::mouseDoubleClickEvent(QMouseEvent *)
{
    emit doubleClick();
}

void ZVTitle::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->localPos().toPoint();
    emit newPosition(QPoint(p.x() - _pressPosition.x(), p.y() - _pressPosition.y()));
}
