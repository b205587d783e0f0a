#include "glfontbase.h"

GLFontBase::GLFontBase() = default;

GLFontBase::~GLFontBase()
{
    releaseGlyphs();
}

void GLFontBase::releaseGlyphs()
{
    if (loaded)
        delete[] glyphs;
    glyphs = nullptr;
    loaded = false;
}

void GLFontBase::bind()
{
    if (!loaded)
        throw GLFontError::InvalidFont();
    glBindTexture(GL_TEXTURE_2D, texture);
}

void GLFontBase::drawText(QString, float, float, float)
{
    if (!loaded)
        throw GLFontError::InvalidFont();
}

void GLFontBase::drawSurfaceLabel(QString, QVector<QVector3D>, int)
{
    if (!loaded)
        throw GLFontError::InvalidFont();
}

const GLFontGlyph *GLFontBase::glyph(int code) const
{
    if (!loaded || code < firstChar || code > lastChar)
        return nullptr;
    return &glyphs[code - firstChar];
}

void GLFontBase::parse(const QByteArray &, GLuint, bool)
{
    throw GLFontError::InvalidFile();
}
