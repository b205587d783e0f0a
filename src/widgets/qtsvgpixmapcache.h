#pragma once

#include <QObject>
#include <QSize>
#include <memory>

class QPainter;
class QPixmap;
class QRectF;
class QSizeF;
class QSvgRenderer;

// One SVG renderer and the pixmap last rendered from it: the SVG is rendered
// again only when the size it is drawn at changes.
class QtSvgPixmapCache : public QObject
{
public:
    explicit QtSvgPixmapCache(QObject *parent = nullptr);
    explicit QtSvgPixmapCache(const QString &fileName);
    ~QtSvgPixmapCache() override;

    void load(const QString &fileName);
    bool isValid() const;
    QSize defaultSize() const;
    void render(const QSizeF &size);
    void draw(QPainter *painter, const QRectF &rect);

    // Times render() ran since construction (the expensive step).
    int renderCount() const;

private:
    struct Record;
    std::unique_ptr<Record> d;
};
