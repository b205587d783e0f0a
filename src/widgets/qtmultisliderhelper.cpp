#include "qtmultisliderhelper.h"

QtMultiSliderHelper::QtMultiSliderHelper(QWidget *parent)
    : QAbstractSlider(parent)
{
    setAttribute(Qt::WA_MouseTracking);
}

QtMultiSliderHelper::~QtMultiSliderHelper() = default;

void QtMultiSliderHelper::paintEvent(QPaintEvent *)
{
    // The slider draws the thumb pictures itself.
}
