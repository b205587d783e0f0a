/*
 * Draws a vertical level bar with two draggable thumbs that mark upper and lower thresholds. Each
 * thumb is an invisible QtMultiSliderHelper child that holds its value and range; once paintEvent
 * places it, it is also the area that mouse presses are tested against. paintEvent derives
 * grooveRect from the thumb picture sizes, and both pixel mappings use that rectangle, so they
 * follow the last paint. Dragging and setTopValue/setBottomValue bound each thumb's range by the
 * other's value.
 */
#include "qtmultislider.h"

#include "qtmultisliderhelper.h"
#include "qtsvgpixmapcache.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <limits>

namespace
{
const char *const ImageFolder = ":/multislider/images/";
constexpr double ThumbScale = 0.4545;
} // namespace

QtMultiSlider::QtMultiSlider(QWidget *parent)
    : QProgressBar(parent)
    , topThumbImage(new QtSvgPixmapCache(this))
    , bottomThumbImage(new QtSvgPixmapCache(this))
    , grooveImage(new QtSvgPixmapCache(this))
{
    // topImage and bottomImage are guarded views on the two thumb caches, which this widget
    // parents.
    topImage = topThumbImage;
    bottomImage = bottomThumbImage;
    setAttribute(Qt::WA_MouseTracking);
    setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));

    topSlider = new QtMultiSliderHelper(this);
    topSlider->setRange(minimum(), maximum());
    topSlider->setValue(maximum());

    bottomSlider = new QtMultiSliderHelper(this);
    bottomSlider->setValue(minimum());
    bottomSlider->setRange(minimum(), maximum());

    connect(topSlider, &QAbstractSlider::valueChanged, this, &QtMultiSlider::checkMaximumRange);
    connect(bottomSlider, &QAbstractSlider::valueChanged, this, &QtMultiSlider::checkMinimumRange);
}

QtMultiSlider::~QtMultiSlider() = default;

QString QtMultiSlider::skin() const { return skinName; }

void QtMultiSlider::setSkin(const QString &skin)
{
    // The pictures always come from the fixed resource folder; the name is only stored and
    // returned.
    skinName = skin;
    const QString folder = QString::fromLatin1(ImageFolder);
    topThumbImage->load(folder + QStringLiteral("slider_max.svg"));
    bottomThumbImage->load(folder + QStringLiteral("slider_min.svg"));
    grooveImage->load(folder + QStringLiteral("groove.svg"));
    topImage = topThumbImage;
    bottomImage = bottomThumbImage;
    updateGeometry();
    update();
}

QSize QtMultiSlider::sizeHint() const { return QSize(40, 150); }
QSize QtMultiSlider::minimumSizeHint() const { return QSize(40, 100); }

namespace
{
// Truncates toward zero into int, holding values beyond int's reach at its ends.
int truncated(double x)
{
    // The negated comparisons send NaN to the minimum, and 3e9 becomes the int maximum.
    if (!(x > double(std::numeric_limits<int>::min())))
        return std::numeric_limits<int>::min();
    if (!(x < double(std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::max();
    return int(x);
}
} // namespace

// The range is taken in double: a bar spanning all of int does not overflow.
// A widget lower than its thumbs (no scale) or an empty range maps every value
// to the bottom line and every pixel to the minimum.
int QtMultiSlider::valueToPixel(int value) const
{
    const int span = grooveRect.bottom() - grooveRect.top();
    const double range = double(maximum()) - double(minimum());
    // Before the first paint grooveRect is an empty QRect (top 0, bottom -1), so every value maps
    // to 0. For example, a range of 0 to 100 over a span of 200 maps 25 to 50.
    if (range == 0.0 || span <= 0)
        return 0;
    return truncated(double(value) / range * span);
}

int QtMultiSlider::pixelToValue(int pixel) const
{
    const int span = grooveRect.bottom() - grooveRect.top();
    const double range = double(maximum()) - double(minimum());
    if (pixel < 0 || span <= 0)
        return minimum();
    // Pixels past the groove's bottom line give the maximum; otherwise pixel 50, with the same
    // range and span, gives 25.
    if (pixel > grooveRect.bottom())
        return maximum();
    return truncated(range * (double(pixel) / span));
}

void QtMultiSlider::paintEvent(QPaintEvent *)
{
    auto thumbSize = [](QtSvgPixmapCache *image) {
        const QSize s = image ? image->defaultSize() : QSize(-1, -1);
        if (!s.isValid())
            return QSize(0, 0);
        return QSize(qRound(s.width() * ThumbScale), qRound(s.height() * ThumbScale));
    };
    const QSize top = thumbSize(topImage);
    const QSize bottom = thumbSize(bottomImage);
    const int h = height();
    // The groove leaves the top thumb's height above it and the bottom thumb's height below it. At
    // a widget height of 150 with 20-pixel thumbs, it runs from y 19 to 129, a span of 110.
    grooveRect = QRect(QPoint(5, top.height() - 1), QPoint(24, h - 1 - bottom.height()));

    QPainter painter(this);
    _grooveImageRect = QRect(12, top.height() - 5, 5, grooveRect.bottom());
    grooveImage->draw(&painter, _grooveImageRect);

    if (topSlider) {
        const int a = valueToPixel(topSlider->value());
        // The top thumb sits with its lower edge on its value's line and the bottom thumb with its
        // upper edge on it, so at equal values they meet without overlapping.
        topSlider->setGeometry(0, grooveRect.bottom() - a - top.height(), top.width(), top.height());
        if (topImage)
            topImage->draw(&painter, topSlider->geometry());
    }
    if (bottomSlider) {
        const int b = valueToPixel(bottomSlider->value());
        bottomSlider->setGeometry(0, grooveRect.bottom() - b, bottom.width(), bottom.height());
        if (bottomImage)
            bottomImage->draw(&painter, bottomSlider->geometry());
    }
}

void QtMultiSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Where the two thumb areas overlap, both thumbs are pressed and pressValue ends as the bottom
    // thumb's value.
    const QPoint p(qRound(event->localPos().x()), qRound(event->localPos().y()));
    const bool onTop = topSlider && topSlider->geometry().contains(p);
    const bool onBottom = bottomSlider && bottomSlider->geometry().contains(p);
    if (!onTop && !onBottom)
        return;
    pressPosition = p;
    if (onTop) {
        topSlider->setSliderDown(true);
        pressValue = topSlider->value();
    }
    if (onBottom) {
        bottomSlider->setSliderDown(true);
        pressValue = bottomSlider->value();
    }
}

void QtMultiSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!topSlider || !bottomSlider)
        return;
    const int y = qRound(event->localPos().y());
    if (topSlider->isSliderDown()) {
        // Screen y grows downward, so dragging up raises the value. With the example mapping,
        // pressValue 25 (pixel 50) dragged up 10 pixels gives pixel 60 and value 30.
        topSlider->setValue(pixelToValue(valueToPixel(pressValue) + pressPosition.y() - y));
        // Narrowing the other thumb's range keeps the bottom value at or below the top value.
        bottomSlider->setMaximum(topSlider->value());
    }
    if (bottomSlider->isSliderDown()) {
        bottomSlider->setValue(pixelToValue(valueToPixel(pressValue) + pressPosition.y() - y));
        topSlider->setMinimum(bottomSlider->value());
    }
    if (topSlider->value() != lastTopValue) {
        lastTopValue = topSlider->value();
        emit valueTopChanged(lastTopValue);
    }
    if (bottomSlider->value() != lastBottomValue) {
        lastBottomValue = bottomSlider->value();
        emit valueBottomChanged(lastBottomValue);
    }
}

void QtMultiSlider::mouseReleaseEvent(QMouseEvent *)
{
    if (topSlider)
        topSlider->setSliderDown(false);
    if (bottomSlider)
        bottomSlider->setSliderDown(false);
}

void QtMultiSlider::leaveEvent(QEvent *)
{
    update();
}

void QtMultiSlider::setTopValue(int value)
{
    qDebug() << "QtMultiSlider::setValueTop" << value << lastTopValue;
    if (!topSlider || !bottomSlider)
        return;
    topSlider->setValue(value);
    // setValue clamps to the helper's range, so a request outside it may leave the value unchanged
    // and emit nothing.
    if (topSlider->value() == lastTopValue)
        return;
    lastTopValue = topSlider->value();
    bottomSlider->setMaximum(lastTopValue);
    emit valueTopChanged(value);
}

void QtMultiSlider::setBottomValue(int value)
{
    qDebug() << "QtMultiSlider::setValueBottom" << value << lastBottomValue;
    if (!topSlider || !bottomSlider)
        return;
    bottomSlider->setValue(value);
    if (bottomSlider->value() == lastBottomValue)
        return;
    lastBottomValue = bottomSlider->value();
    topSlider->setMinimum(lastBottomValue);
    emit valueBottomChanged(value);
}

void QtMultiSlider::setMaximumRange(int maximum)
{
    qDebug() << "setMaximumRange topSlider" << maximum;
    // This moves the top thumb only through the helper: valueChanged runs checkMaximumRange, but
    // the bottom thumb's maximum and valueTopChanged are not updated.
    if (topSlider)
        topSlider->setValue(maximum);
}

void QtMultiSlider::setMinimumRange(int minimum)
{
    qDebug() << "setMinimumRange bottomSlider" << minimum;
    if (bottomSlider)
        bottomSlider->setValue(minimum);
}

void QtMultiSlider::checkMaximumRange(int value)
{
    // value() is the bar's level. The signal fires on each change of state, for example once when
    // a level of 80 first lies above a top thumb at 70.
    const bool exceeded = this->value() > value;
    if (exceeded != maximumExceededState) {
        maximumExceededState = exceeded;
        emit maximumExceeded(exceeded);
    }
}

void QtMultiSlider::checkMinimumRange(int value)
{
    const bool exceeded = this->value() < value;
    if (exceeded != minimumExceededState) {
        minimumExceededState = exceeded;
        emit minimumExceeded(exceeded);
    }
}
