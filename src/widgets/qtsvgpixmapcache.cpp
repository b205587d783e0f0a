#include "qtsvgpixmapcache.h"

#include <QDebug>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

struct QtSvgPixmapCache::Record
{
    QSvgRenderer renderer;
    QPixmap pixmap;
    int renders = 0;
};

QtSvgPixmapCache::QtSvgPixmapCache(QObject *parent)
    : QObject(parent)
    , d(new Record)
{
}

QtSvgPixmapCache::QtSvgPixmapCache(const QString &fileName)
    : QObject(nullptr)
    , d(new Record)
{
    load(fileName);
}

QtSvgPixmapCache::~QtSvgPixmapCache()
{
    d->pixmap = QPixmap();
}

void QtSvgPixmapCache::load(const QString &fileName)
{
    d->renderer.load(fileName);
    d->pixmap = QPixmap();
    qDebug() << "is NULL" << fileName << d->pixmap.isNull();
}

bool QtSvgPixmapCache::isValid() const { return d->renderer.isValid(); }

QSize QtSvgPixmapCache::defaultSize() const
{
    return d->renderer.isValid() ? d->renderer.defaultSize() : QSize(-1, -1);
}

void QtSvgPixmapCache::render(const QSizeF &size)
{
    // The size is rounded to whole pixels; a zero or negative size still counts as a render but
    // leaves no pixmap.
    const QSize whole(qRound(size.width()), qRound(size.height()));
    ++d->renders;
    if (whole.width() <= 0 || whole.height() <= 0) {
        d->pixmap = QPixmap();
        return;
    }
    QPixmap pixmap(whole);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    d->renderer.render(&painter);
    painter.end();
    d->pixmap = pixmap;
}

void QtSvgPixmapCache::draw(QPainter *painter, const QRectF &rect)
{
    if (!d->renderer.isValid())
        return;
    const QSize wanted(qRound(rect.width()), qRound(rect.height()));
    // The sizes are compared after rounding, so a 20.4 by 10 rect reuses a 20 by 10 pixmap.
    if (d->pixmap.isNull() || d->pixmap.size() != wanted)
        render(rect.size());
    if (!d->pixmap.isNull())
        painter->drawPixmap(rect.topLeft(), d->pixmap);
}

int QtSvgPixmapCache::renderCount() const { return d->renders; }
