// The Placement tab's head picture: every electrode site of the picture lies under its
// marker, so no crescent of site shows beside a marker.
#include "windowtesthelpers.h"

#include <QImage>
#include <QLabel>
#include <QRegularExpression>

#include <cmath>

using windowtest::makeWindow;
using windowtest::widget;

namespace
{
// How much of the disc of that radius around `centre` has the picture's site colour.
double siteCover(const QImage &image, QPointF centre, double radius)
{
    int inside = 0, site = 0;
    for (int y = int(centre.y() - radius) - 1; y <= int(centre.y() + radius) + 1; ++y) {
        for (int x = int(centre.x() - radius) - 1; x <= int(centre.x() + radius) + 1; ++x) {
            if (std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) > radius || !image.rect().contains(x, y))
                continue;
            ++inside;
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - 226) + std::abs(c.green() - 228) + std::abs(c.blue() - 231) <= 18)
                ++site;
        }
    }
    return inside ? double(site) / inside : 0.0;
}
} // namespace

TEST(WindowPlacement, HeadPictureSitesLieUnderTheirMarkers)
{
    auto window = makeWindow();
    window->onNewDeviceConnected(0, 8);
    window->onNewFileOpen(8, 5000, false, false, 500);
    for (const QSize &size : {QSize(1032, 788), QSize(1400, 1000)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        QCoreApplication::processEvents();
        QWidget *picture = widget<QWidget>(*window, "capPosImg_3");
        // The picture as the tab's style sheet draws it, without the markers over it.
        QImage drawn(picture->size(), QImage::Format_RGB32);
        drawn.fill(Qt::black);
        picture->render(&drawn, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        int checked = 0;
        for (QLabel *marker : picture->findChildren<QLabel *>(QRegularExpression("^lblPosE\\d+$"))) {
            const QRectF place(QPointF(marker->mapTo(picture, QPoint(0, 0))), QSizeF(marker->size()));
            // The site fills the whole marker's disc (short of its anti-aliased edge).
            ++checked;
            EXPECT_GE(siteCover(drawn, place.center(), place.width() / 2.0 - 1.0), 0.97)
                << marker->objectName().toStdString();
        }
        EXPECT_EQ(checked, 43);
    }
}
