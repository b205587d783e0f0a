/*
 * Loads the head model's label font through QFile, hands the bytes to the shared parser, then
 * resizes every glyph from its texel bounds.
 */
#include "pixelperfectglfont.h"

#include "headmodelmath.h"

#include <QFile>

PixelPerfectGLFont::~PixelPerfectGLFont()
{
    releaseGlyphs();
}

void PixelPerfectGLFont::load(QString path, GLuint textureName)
{
    releaseGlyphs();
    QFile file(path);
    // Throws before any parsing when the file cannot be opened.
    if (!file.open(QIODevice::ReadOnly))
        throw GLFontError::InvalidFile();
    parse(file.readAll(), textureName, true);
    // Every glyph takes its size from its texels: one texel is 0.01 units.
    for (int k = 0; k <= lastChar - firstChar; ++k) {
        GLFontGlyph &g = glyphs[k];
        g.height = HeadModelMath::pixelPerfectGlyphSize(texHeight, g.top, g.bottom);
        g.width = HeadModelMath::pixelPerfectGlyphSize(texWidth, g.left, g.right);
    }
}
