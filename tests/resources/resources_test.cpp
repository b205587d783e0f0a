// Every picture the forms and widgets load by resource path is in the bundle,
// loads, and has the size its form draws it at.
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct Picture
{
    const char *path;
    int width;
    int height;
};

const Picture pictures[] = {
    {":/icons/images/OfflinePlay.png", 34, 34},
    {":/icons/images/OfflineStop.png", 34, 34},
    {":/icons/images/OfflineRewind.png", 34, 34},
    {":/icons/images/OfflinePrevious.png", 34, 34},
    {":/icons/images/OfflineNext.png", 34, 34},
    {":/icons/images/OfflineFForward.png", 34, 34},
    {":/icons/images/zoomin.png", 23, 23},
    {":/icons/images/zoomout.png", 23, 23},
    {":/icons/images/zoomindis.png", 23, 23},
    {":/icons/images/zoomoutdis.png", 23, 23},
    {":/icons/images/uV.png", 20, 16},
    {":/icons/images/down_small.png", 10, 7},
    {":/icons/images/up_small.png", 10, 7},
    {":/icons/images/tick.PNG", 23, 23},
    {":/icons/images/tick_out.PNG", 23, 23},
    {":/icons/images/handle.png", 25, 25},
    {":/icons/images/zvicon Inverted.png", 64, 64},
    {":/top/images/close.png", 20, 20},
    {":/top/images/maximize.PNG", 20, 20},
    {":/top/images/maximize2.PNG", 20, 20},
    {":/top/images/minimize.PNG", 20, 20},
    {":/top/images/bar.png", 16, 432},
    {":/top/images/Cap.png", 490, 530},
    {":/top/images/zviconTransparent.png", 100, 46},
    {":/top/images/zviconWhiteTransparent.png", 100, 46},
    {":/top/images/logo_tessarin.png", 275, 50},
    // Pictures the form names without a path: the amplifier and the maker's logo.
    {":/top/images/kelora.png", 275, 50},
    {":/top/images/zelvora.png", 100, 46},
};

// Marker rectangles of the Placement tab, in the 480 x 540 widget the 490 x 530
// picture is stretched over. (The stimulation mount tab, whose markers stood up to
// 15 px away from these, is not part of this edition.)
struct Marker
{
    const char *name;
    int x, y;
};
const Marker placement[] = {
    {"Fp1", 207, 129}, {"Fpz", 256, 121}, {"Fp2", 307, 129}, {"AF7", 161, 151}, {"AF3", 199, 152},
    {"AF4", 317, 153}, {"AF8", 352, 147}, {"F7", 131, 179},  {"F3", 187, 187},  {"Fz", 257, 193},
    {"F4", 328, 189},  {"F8", 386, 179},  {"FC5", 143, 224}, {"FC1", 220, 227}, {"FC2", 295, 227},
    {"FC6", 370, 224}, {"T7", 102, 265},  {"C3", 178, 263},  {"C1", 218, 265},  {"Cz", 256, 265},
    {"C2", 299, 264},  {"C4", 337, 264},  {"T8", 416, 265},  {"CP5", 144, 305}, {"CP1", 220, 301},
    {"CP2", 294, 301}, {"CP6", 370, 304}, {"P7", 131, 349},  {"P3", 188, 339},  {"Pz", 255, 336},
    {"P4", 328, 339},  {"P8", 386, 349},  {"PO7", 165, 380}, {"PO3", 199, 375}, {"PO4", 319, 376},
    {"PO8", 351, 380}, {"O1", 207, 401},  {"Oz", 256, 407},  {"O2", 308, 401},  {"EOG1", 365, 65},
    {"EOG2", 402, 66}, {"ECG", 19, 46},   {"EXT", 19, 88},
};
bool isSiteFill(QRgb c)
{
    // The light fill of an electrode site.
    return std::abs(qRed(c) - 226) <= 4 && std::abs(qGreen(c) - 228) <= 4 && std::abs(qBlue(c) - 231) <= 4
           && qAlpha(c) == 255;
}

QPoint pictureCentre(const Marker &m, int size)
{
    const double cx = (m.x + size / 2.0) * 490.0 / 480.0;
    const double cy = (m.y + size / 2.0) * 530.0 / 540.0;
    return QPoint(int(std::floor(cx)), int(std::floor(cy)));
}
} // namespace

TEST(Resources, EveryPictureLoadsAtItsSize)
{
    for (const Picture &p : pictures) {
        QImage image(QString::fromUtf8(p.path));
        EXPECT_FALSE(image.isNull()) << p.path;
        EXPECT_EQ(image.size(), QSize(p.width, p.height)) << p.path;
        EXPECT_TRUE(image.hasAlphaChannel() || QString(p.path).contains("bar.png")) << p.path;
    }
}

TEST(Resources, WindowAndTrayIcons)
{
    for (const char *path : {":/icons/images/VeyraOffline.ico", ":/icons/images/ZV.ico"}) {
        QIcon icon(QString::fromUtf8(path));
        ASSERT_FALSE(icon.isNull()) << path;
        const QList<QSize> sizes = icon.availableSizes();
        EXPECT_TRUE(sizes.contains(QSize(16, 16))) << path;
        EXPECT_TRUE(sizes.contains(QSize(32, 32))) << path;
        EXPECT_FALSE(icon.pixmap(32, 32).isNull()) << path;
    }
}

// The slider's thumb sizes come from these default sizes (65 x 38 gives 30 x 17).
TEST(Resources, SliderPictures)
{
    const Picture svgs[] = {{":/multislider/images/slider_max.svg", 65, 38},
                            {":/multislider/images/slider_min.svg", 65, 38},
                            {":/multislider/images/groove.svg", 24, 382}};
    for (const Picture &p : svgs) {
        QSvgRenderer r(QString::fromUtf8(p.path));
        EXPECT_TRUE(r.isValid()) << p.path;
        EXPECT_EQ(r.defaultSize(), QSize(p.width, p.height)) << p.path;
    }
    // The upper thumb points at its lower left corner, the lower at its upper left.
    QImage top(65, 38, QImage::Format_ARGB32_Premultiplied);
    top.fill(Qt::transparent);
    {
        QPainter painter(&top);
        QSvgRenderer(QStringLiteral(":/multislider/images/slider_max.svg")).render(&painter);
    }
    EXPECT_GT(qAlpha(top.pixel(2, 35)), 0);
    EXPECT_EQ(qAlpha(top.pixel(2, 2)), 0);
}

TEST(Resources, CapSitesLieUnderEveryMarker)
{
    const QImage cap = QImage(QStringLiteral(":/top/images/Cap.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(cap.size(), QSize(490, 530));
    // Each site is centred under its marker: its fill reaches 8 px out from the marker's
    // centre on every side, so none shows a crescent beside its marker.
    for (const Marker &m : placement) {
        const QPoint c = pictureCentre(m, 22);
        for (const QPoint &d : {QPoint(0, 0), QPoint(8, 0), QPoint(-8, 0), QPoint(0, 8), QPoint(0, -8)})
            EXPECT_TRUE(isSiteFill(cap.pixel(c + d)))
                << "placement " << m.name << " at " << c.x() + d.x() << "," << c.y() + d.y();
    }
    // Between sites there is no site: the middle of Fz-Cz and the picture corner.
    EXPECT_FALSE(isSiteFill(cap.pixel(QPoint(272, 232))));
    EXPECT_FALSE(isSiteFill(cap.pixel(QPoint(480, 520))));
}

TEST(Resources, ColourBarRunsFromDarkBlueToDarkRed)
{
    const QImage bar = QImage(QStringLiteral(":/top/images/bar.png")).convertToFormat(QImage::Format_ARGB32);
    const QRgb bottom = bar.pixel(8, 431);
    const QRgb top = bar.pixel(8, 0);
    EXPECT_GT(qBlue(bottom), qRed(bottom) + 50);
    EXPECT_LT(qBlue(bottom), 200); // dark blue
    EXPECT_GT(qRed(top), qGreen(top) + 50);
    EXPECT_LT(qRed(top), 200); // dark red
    const QRgb mid = bar.pixel(8, 432 / 2);
    EXPECT_GT(qGreen(mid), 200); // green-yellow in the middle
    // A darker shade along the left edge.
    for (int y : {10, 200, 400})
        EXPECT_LT(qGray(bar.pixel(0, y)), qGray(bar.pixel(8, y))) << y;
}
