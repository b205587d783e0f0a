#pragma once
// How wide a label really comes out when Qwt draws it: rendered into an image, the
// span of columns that carry ink.

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <qwt_text.h>

namespace labelink
{
inline int inkWidth(const QwtText &text, const QFont &font)
{
    QwtText drawn = text;
    drawn.setFont(font);
    drawn.setColor(Qt::black);
    const QSizeF size = drawn.textSize(font);
    const int width = qMax(8, 2 * QFontMetrics(font).horizontalAdvance(text.text()) + 16);
    const int height = qMax(8, int(size.height()) + 16);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        drawn.draw(&painter, QRectF(4, 4, width - 8, height - 8));
    }
    int left = width, right = -1;
    for (int y = 0; y < height; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (qGray(line[x]) < 128) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    }
    return right < left ? 0 : right - left + 1;
}
} // namespace labelink
