#include "qtmultislider.h"
#include "qtmultisliderhelper.h"
#include "qtsvgpixmapcache.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include "signalspy.h"
#include <gtest/gtest.h>

#include <limits>

namespace
{
void mouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void paint(QWidget *w)
{
    QPixmap target(w->size());
    w->render(&target);
}
} // namespace

TEST(QtSvgPixmapCache, RendersOnlyWhenTheSizeChanges)
{
    QtSvgPixmapCache cache(QStringLiteral(":/multislider/images/groove.svg"));
    ASSERT_TRUE(cache.isValid());
    EXPECT_EQ(cache.defaultSize(), QSize(24, 382));
    QPixmap target(40, 400);
    target.fill(Qt::transparent);
    QPainter painter(&target);
    cache.draw(&painter, QRectF(0, 0, 24, 382));
    cache.draw(&painter, QRectF(5, 5, 24, 382));
    EXPECT_EQ(cache.renderCount(), 1);
    cache.draw(&painter, QRectF(0, 0, 12, 191));
    EXPECT_EQ(cache.renderCount(), 2);
    painter.end();
    EXPECT_GT(qAlpha(target.toImage().pixel(12, 100)), 0);

    QtSvgPixmapCache missing(QStringLiteral(":/multislider/images/none.svg"));
    EXPECT_FALSE(missing.isValid());
    EXPECT_EQ(missing.defaultSize(), QSize(-1, -1));
}

TEST(QtMultiSlider, NewSliderStateAndSizes)
{
    QtMultiSlider slider;
    SignalSpy top(&slider, &QtMultiSlider::valueTopChanged);
    EXPECT_EQ(slider.topThumb()->value(), 100);
    EXPECT_EQ(slider.bottomThumb()->value(), 0);
    EXPECT_EQ(slider.sizeHint(), QSize(40, 150));
    EXPECT_EQ(slider.minimumSizeHint(), QSize(40, 100));
    // Before a skin nothing is drawn and the thumbs have no size.
    slider.resize(40, 150);
    paint(&slider);
    EXPECT_EQ(slider.topThumb()->size(), QSize(0, 0));
    // lastTopValue starts at 0 while the thumb stands at 100: the first move announces it.
    mouse(&slider, QEvent::MouseMove, QPoint(20, 70));
    ASSERT_EQ(top.count(), 1);
    EXPECT_EQ(top.at(0).at(0).toInt(), 100);
}

TEST(QtMultiSlider, GeometryAtHeight150AndDrag)
{
    QtMultiSlider slider;
    slider.setSkin(QStringLiteral("default"));
    EXPECT_EQ(slider.skin(), "default");
    slider.resize(40, 150);
    paint(&slider);
    EXPECT_EQ(slider.grooveRectangle(), QRect(QPoint(5, 16), QPoint(24, 132)));
    EXPECT_EQ(slider.topThumb()->geometry(), QRect(0, -1, 30, 17));
    EXPECT_EQ(slider.bottomThumb()->geometry(), QRect(0, 132, 30, 17));
    EXPECT_EQ(slider.grooveImageRect(), QRect(12, 12, 5, 132));

    SignalSpy top(&slider, &QtMultiSlider::valueTopChanged);
    mouse(&slider, QEvent::MouseButtonPress, QPoint(10, 5));
    EXPECT_TRUE(slider.topThumb()->isSliderDown());
    mouse(&slider, QEvent::MouseMove, QPoint(10, 63));
    EXPECT_EQ(slider.topThumb()->value(), 50);
    EXPECT_EQ(slider.bottomThumb()->maximum(), 50);
    ASSERT_FALSE(top.isEmpty());
    EXPECT_EQ(top.last().at(0).toInt(), 50);
    mouse(&slider, QEvent::MouseButtonRelease, QPoint(10, 63), Qt::RightButton);
    EXPECT_FALSE(slider.topThumb()->isSliderDown());

    // Another button than the left one neither presses nor moves a thumb.
    mouse(&slider, QEvent::MouseButtonPress, QPoint(5, 140), Qt::RightButton);
    EXPECT_FALSE(slider.bottomThumb()->isSliderDown());
}

TEST(QtMultiSlider, SlotsAndThresholds)
{
    QtMultiSlider slider;
    slider.setValue(60);
    SignalSpy top(&slider, &QtMultiSlider::valueTopChanged);
    SignalSpy bottom(&slider, &QtMultiSlider::valueBottomChanged);
    SignalSpy above(&slider, &QtMultiSlider::maximumExceeded);
    SignalSpy below(&slider, &QtMultiSlider::minimumExceeded);

    slider.setTopValue(150); // clamped to 100, announced as asked
    slider.setTopValue(150);
    ASSERT_EQ(top.count(), 1);
    EXPECT_EQ(top.at(0).at(0).toInt(), 150);

    slider.setTopValue(50); // level 60 now lies above the upper thumb
    ASSERT_EQ(above.count(), 1);
    EXPECT_TRUE(above.at(0).at(0).toBool());
    EXPECT_EQ(slider.bottomThumb()->maximum(), 50);

    slider.setBottomValue(70); // clamped by the upper thumb to 50
    EXPECT_EQ(slider.bottomThumb()->value(), 50);
    ASSERT_EQ(bottom.count(), 1);
    EXPECT_EQ(below.count(), 0); // 60 is not below 50

    slider.setMaximumRange(80); // moves the thumb, announces nothing yet
    EXPECT_EQ(slider.topThumb()->value(), 80);
    EXPECT_EQ(top.count(), 2);
    ASSERT_EQ(above.count(), 2);
    EXPECT_FALSE(above.at(1).at(0).toBool());

    // A change of the level alone re-evaluates nothing.
    slider.setValue(99);
    EXPECT_EQ(above.count(), 2);
}

TEST(QtMultiSlider, ShortWidgetsAndEmptyRangesDoNotDivideByZero)
{
    struct Case
    {
        int height, minimum, maximum;
    };
    const Case cases[] = {{150, 5, 5}, {20, 0, 100}, {34, 0, 100}, {1, 0, 0}, {0, -3, -3}};
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.height << " " << k.minimum << ".." << k.maximum);
        QtMultiSlider slider;
        slider.setRange(k.minimum, k.maximum);
        slider.setSkin(QString());
        slider.resize(40, std::max(k.height, 1));
        paint(&slider);
        mouse(&slider, QEvent::MouseButtonPress, QPoint(5, 0));
        mouse(&slider, QEvent::MouseMove, QPoint(5, 10));
        mouse(&slider, QEvent::MouseMove, QPoint(5, -50));
        mouse(&slider, QEvent::MouseButtonRelease, QPoint(5, -50));
        slider.setTopValue(3);
        slider.setBottomValue(-3);
        paint(&slider);
    }
}

TEST(QtMultiSlider, BarRangeSpanningAllOfInt)
{
    QtMultiSlider slider;
    slider.setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    slider.setSkin(QString());
    slider.resize(40, 150);
    paint(&slider);
    // The thumbs keep their 0..100 range; on a 2^32 - 1 wide scale both sit on
    // the bottom line, touching.
    EXPECT_EQ(slider.topThumb()->geometry(), QRect(0, 115, 30, 17));
    EXPECT_EQ(slider.bottomThumb()->geometry(), QRect(0, 132, 30, 17));
    // A drag to the top maps past the scale's end to the bar's maximum, held by
    // the thumb's range; a drag below the scale gives the lower thumb's value.
    mouse(&slider, QEvent::MouseButtonPress, QPoint(10, 120));
    ASSERT_TRUE(slider.topThumb()->isSliderDown());
    mouse(&slider, QEvent::MouseMove, QPoint(10, -200));
    EXPECT_EQ(slider.topThumb()->value(), 100);
    mouse(&slider, QEvent::MouseMove, QPoint(10, 60));
    EXPECT_EQ(slider.topThumb()->value(), 100);
    mouse(&slider, QEvent::MouseMove, QPoint(10, 125));
    EXPECT_EQ(slider.topThumb()->value(), 0);
}

TEST(QtMultiSlider, EventsOnAThumbReachTheSlider)
{
    QtMultiSlider slider;
    slider.setSkin(QString());
    slider.resize(40, 150);
    paint(&slider);
    SignalSpy top(&slider, &QtMultiSlider::valueTopChanged);
    SignalSpy bottom(&slider, &QtMultiSlider::valueBottomChanged);

    // A press on the thumb lands on its helper widget first and passes up to
    // the slider, which drags: (5, 5) in the slider is (5, 6) in the thumb.
    QtMultiSliderHelper *thumb = slider.topThumb();
    mouse(thumb, QEvent::MouseButtonPress, QPoint(5, 6));
    EXPECT_TRUE(thumb->isSliderDown());
    mouse(thumb, QEvent::MouseMove, QPoint(5, 64));
    EXPECT_EQ(thumb->value(), 50);
    mouse(thumb, QEvent::MouseButtonRelease, QPoint(5, 64));
    EXPECT_FALSE(thumb->isSliderDown());
    ASSERT_FALSE(top.isEmpty());
    EXPECT_EQ(top.last().at(0).toInt(), 50);

    // The wheel over the lower thumb moves it; the next movement announces it.
    paint(&slider);
    QtMultiSliderHelper *lower = slider.bottomThumb();
    QWheelEvent wheel(QPointF(5, 5), lower->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(lower, &wheel);
    EXPECT_GT(lower->value(), 0);
    EXPECT_TRUE(bottom.isEmpty());
    mouse(&slider, QEvent::MouseMove, QPoint(30, 70));
    ASSERT_EQ(bottom.count(), 1);
    EXPECT_EQ(bottom.at(0).at(0).toInt(), lower->value());
}

TEST(QtMultiSlider, PaintsFromTheCachedPicturesUntilTheSizeChanges)
{
    QtMultiSlider slider;
    slider.setSkin(QString());
    slider.resize(40, 150);
    auto renders = [&] {
        int count = 0;
        int caches = 0;
        for (QObject *child : slider.children())
            if (auto *cache = dynamic_cast<QtSvgPixmapCache *>(child)) {
                count += cache->renderCount();
                ++caches;
            }
        EXPECT_EQ(caches, 3);
        return count;
    };
    paint(&slider);
    EXPECT_EQ(renders(), 3); // groove and both thumbs, once each
    slider.setValue(40);
    slider.setTopValue(70);
    paint(&slider);
    paint(&slider);
    EXPECT_EQ(renders(), 3);
    slider.resize(40, 200); // only the groove picture changes size
    paint(&slider);
    EXPECT_EQ(renders(), 4);
}
