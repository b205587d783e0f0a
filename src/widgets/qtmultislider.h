#pragma once

#include <QPointer>
#include <QProgressBar>
#include <QRect>

class QtMultiSliderHelper;
class QtSvgPixmapCache;

// Vertical level gauge with two draggable thumbs marking an upper and a lower
// threshold. The bar's value() is the level; the signals say when it lies above
// the upper or below the lower thumb, and when a thumb has moved.
class QtMultiSlider : public QProgressBar
{
    Q_OBJECT
    Q_PROPERTY(QString skin READ skin WRITE setSkin DESIGNABLE true SCRIPTABLE true STORED true)

public:
    explicit QtMultiSlider(QWidget *parent = nullptr);
    ~QtMultiSlider() override;

    QString skin() const;
    void setSkin(const QString &skin);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Views for owners and tests.
    QtMultiSliderHelper *topThumb() const { return topSlider; }
    QtMultiSliderHelper *bottomThumb() const { return bottomSlider; }
    QRect grooveRectangle() const { return grooveRect; }
    QRect grooveImageRect() const { return _grooveImageRect; }

signals:
    void maximumExceeded(bool exceeded);
    void minimumExceeded(bool exceeded);
    void valueTopChanged(int valueMax);
    void valueBottomChanged(int valueMin);

public slots:
    void setMaximumRange(int maximum);
    void setMinimumRange(int minimum);
    void setTopValue(int value);
    void setBottomValue(int value);

private slots:
    void checkMinimumRange(int value);
    void checkMaximumRange(int value);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int valueToPixel(int value) const;
    int pixelToValue(int pixel) const;

    QtSvgPixmapCache *topThumbImage;
    QtSvgPixmapCache *bottomThumbImage;
    QtSvgPixmapCache *grooveImage;
    QRect grooveRect;
    bool maximumExceededState = false;
    bool minimumExceededState = false;
    QPointer<QtMultiSliderHelper> topSlider;
    QPointer<QtMultiSliderHelper> bottomSlider;
    QPointer<QtSvgPixmapCache> topImage;
    QPointer<QtSvgPixmapCache> bottomImage;
    QPoint pressPosition;
    int pressValue = 0;
    QString skinName;
    int lastTopValue = 0;
    int lastBottomValue = 0;
    QRect _grooveImageRect;
};
