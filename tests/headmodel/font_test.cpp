/*
 * Tests the label font file and its two loaders. The first test reads the embedded bytes directly:
 * a 24-byte header of little-endian integers, then 96 records of six floats for codes 32 to 127,
 * then two bytes per texel of a 256 by 256 atlas. The second test loads the file into a
 * PixelPerfectGLFont on an off-screen GL context and checks the glyph sizes it derives from the
 * atlas. The third gives damaged or missing files to both PixelPerfectGLFont and GLFont, and
 * checks that a font left unloaded refuses to bind or draw.
 */
#include <gtest/gtest.h>

#include "glfont.h"
#include "headmodelresources.h"
#include "headmodeltestutil.h"
#include "pixelperfectglfont.h"

#include <QFile>
#include <QRect>
#include <QtEndian>
#include <cmath>
#include <cstring>

using namespace headtest;

namespace {

// The shared resources must be registered before the path opens. An unopenable file gives an empty
// array, which the size assertion reports.
QByteArray fontBytes()
{
    HeadModelResources::ensureRegistered();
    QFile file(QString::fromLatin1(HeadModelFiles::labelFont()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads a little-endian signed 32-bit integer at a byte offset; the caller must keep at + 4 within
// the array.
qint32 le32(const QByteArray &b, int at)
{
    return qFromLittleEndian<qint32>(reinterpret_cast<const uchar *>(b.constData() + at));
}

// Moves a little-endian 32-bit pattern into a float through memcpy rather than through a pointer
// cast.
float lef(const QByteArray &b, int at)
{
    const quint32 bits = qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(b.constData() + at));
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

} // namespace

TEST(LabelFont, EmbeddedFileHasTheAtlasLayout)
{
    const QByteArray b = fontBytes();
    // 133400 bytes is 24 + 96 × 24 = 2328 bytes of header and records, plus 65536 texels of two
    // bytes each.
    ASSERT_EQ(b.size(), 133400);
    EXPECT_EQ(le32(b, 4), 256);
    EXPECT_EQ(le32(b, 8), 256);
    EXPECT_EQ(le32(b, 12), 32);
    EXPECT_EQ(le32(b, 16), 127);

    QVector<QRect> boxes;
    int minWidth = 1000, maxWidth = 0;
    for (int k = 0; k < 96; ++k) {
        // Offsets 0 and 4 of a record hold the stored width and height. Offsets 8 to 20 hold left,
        // top, right and bottom as fractions of the 256-texel atlas.
        const int at = 24 + 24 * k;
        const float left = lef(b, at + 8), top = lef(b, at + 12), right = lef(b, at + 16), bottom = lef(b, at + 20);
        // Fractions become texels by multiplying by 256; for example, a left of 0.5 gives x = 128.
        const int x = int(left * 256), y = int(top * 256), w = int(right * 256) - x, h = int(bottom * 256) - y;
        EXPECT_EQ(h, 36) << k;
        // Rows start every 37 texels: 36 for the glyph and one for the gap. The last row starts at
        // 222 (6 × 37).
        EXPECT_EQ(y % 37, 0) << k;
        EXPECT_LE(y, 222) << k;
        EXPECT_LE(x + w, 256) << k;
        // The stored width is the texel width over 14, and the height is 36 over 14 for every
        // glyph.
        EXPECT_FLOAT_EQ(lef(b, at), w / 14.0f) << k;
        EXPECT_FLOAT_EQ(lef(b, at + 4), 36 / 14.0f) << k;
        minWidth = std::min(minWidth, w);
        maxWidth = std::max(maxWidth, w);
        boxes.append(QRect(x, y, w, h));
    }
    EXPECT_GE(minWidth, 6);
    EXPECT_LE(maxWidth, 32);
    EXPECT_EQ(boxes.last().y(), 222);
    // Pairwise checks over all 96 boxes, 4560 pairs, prove that no two glyphs share a texel.
    for (int i = 0; i < boxes.size(); ++i)
        for (int j = i + 1; j < boxes.size(); ++j)
            ASSERT_FALSE(boxes[i].intersects(boxes[j])) << i << " and " << j;

    // Texels begin after the header and records; each is two equal bytes, and both are 0 or 255.
    const int texels = 24 + 96 * 24;
    for (int i = texels; i < b.size(); i += 2) {
        ASSERT_EQ(b[i], b[i + 1]) << i;
        ASSERT_TRUE(uchar(b[i]) == 0 || uchar(b[i]) == 255) << i;
    }
    // 'A' has glyph pixels, the space none.
    auto ink = [&](const QRect &r) {
        int count = 0;
        // Rows stop at 255 because a box in the last row, 222 plus 36 tall, reaches row 257.
        for (int y = r.top(); y <= r.bottom() && y < 256; ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                count += uchar(b[texels + 2 * (y * 256 + x)]) ? 1 : 0;
        return count;
    };
    // Subtracting 32 turns a character code into a record index, since the records start at code
    // 32.
    EXPECT_GT(ink(boxes['A' - 32]), 50);
    EXPECT_EQ(ink(boxes[0]), 0);
}

TEST(LabelFont, PixelPerfectSizesAreTexelsOverOneHundred)
{
    GLTarget gl;
    ASSERT_TRUE(gl.ok());
    const QByteArray b = fontBytes();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    PixelPerfectGLFont font;
    EXPECT_FALSE(font.isLoaded());
    font.load(QString::fromLatin1(HeadModelFiles::labelFont()), texture);
    ASSERT_TRUE(font.isLoaded());
    EXPECT_EQ(font.glyphCount(), 96);
    for (int code = 32; code <= 127; ++code) {
        const GLFontGlyph *g = font.glyph(code);
        ASSERT_NE(g, nullptr);
        const int at = 24 + 24 * (code - 32);
        // The glyph's width in texels is recomputed from the raw record to predict the loader's
        // size.
        const float texelWidth = 256 * (lef(b, at + 16) - lef(b, at + 8));
        // Unlike the stored 36/14, the pixel-perfect height is 36 texels over 100, that is 0.36.
        EXPECT_FLOAT_EQ(g->height, 0.36f) << code;
        // The width is truncated to whole texels before dividing by 100; for example, 20.6 texels
        // give 0.20.
        EXPECT_FLOAT_EQ(g->width, float(std::trunc(texelWidth) / 100.0)) << code;
    }
    // Codes outside 32 to 127 have no glyph.
    EXPECT_EQ(font.glyph(31), nullptr);
    EXPECT_EQ(font.glyph(128), nullptr);

    // A second load replaces the first.
    GLuint second = 0;
    glGenTextures(1, &second);
    // Loading again into a second texture must leave bind() selecting that second texture.
    font.load(QString::fromLatin1(HeadModelFiles::labelFont()), second);
    EXPECT_TRUE(font.isLoaded());
    EXPECT_NO_THROW(font.bind());
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), second);
    glDeleteTextures(1, &texture);
    glDeleteTextures(1, &second);
}

TEST(LabelFont, DamagedOrMissingFilesAreRefusedAndUnloadedFontsRefuseToDraw)
{
    QTemporaryDir dir;
    const QByteArray b = fontBytes();
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    // hugeCount writes 2^30 into the field at offset 16, which the case below names the glyph
    // count. negativeSize writes -4 into the atlas width at offset 4.
    QByteArray hugeCount = b;
    qToLittleEndian<qint32>(1 << 30, reinterpret_cast<uchar *>(hugeCount.data() + 16));
    QByteArray negativeSize = b;
    qToLittleEndian<qint32>(-4, reinterpret_cast<uchar *>(negativeSize.data() + 4));
    const QVector<Case> cases = {
        {"empty", QByteArray()},
        {"header only", b.left(24)},
        {"short texel block", b.left(b.size() - 1)},
        {"glyph count beyond the file", hugeCount},
        {"negative atlas size", negativeSize},
    };
    // Each case rewrites the same temporary file, so both loaders read identical bytes. Both must
    // throw InvalidFile, and the pixel-perfect font must also report itself unloaded.
    for (const Case &c : cases) {
        PixelPerfectGLFont font;
        EXPECT_THROW(font.load(writeFile(dir, "font.glf", c.bytes), 1), GLFontError::InvalidFile) << c.what;
        EXPECT_FALSE(font.isLoaded()) << c.what;
        GLFont stdioFont;
        EXPECT_THROW(stdioFont.load(writeFile(dir, "font.glf", c.bytes), 1), GLFontError::InvalidFile) << c.what;
    }
    PixelPerfectGLFont font;
    EXPECT_THROW(font.load(dir.filePath("missing.glf"), 1), GLFontError::InvalidFile);
    // With only a failed load behind it, the font has nothing to bind or draw, so bind, drawText
    // and drawSurfaceLabel all throw InvalidFont.
    EXPECT_THROW(font.bind(), GLFontError::InvalidFont);
    EXPECT_THROW(font.drawText("AB", 0, 0, 0), GLFontError::InvalidFont);
    EXPECT_THROW(font.drawSurfaceLabel("CZ", QVector<QVector3D>(4), 0), GLFontError::InvalidFont);

    // The stdio font reads the file system and keeps the stored sizes.
    GLFont stdioFont;
    stdioFont.load(writeFile(dir, "font.glf", b), 1);
    ASSERT_TRUE(stdioFont.isLoaded());
    EXPECT_FLOAT_EQ(stdioFont.glyph('A')->height, 36 / 14.0f);
}
