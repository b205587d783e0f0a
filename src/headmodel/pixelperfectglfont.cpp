#include "pixelperfectglfont.h"

PixelPerfectGLFont::~PixelPerfectGLFont()
{
    releaseGlyphs();
}

void PixelPerfectGLFont::load(QString, GLuint)
{
    releaseGlyphs();
    throw GLFontError::InvalidFile();
}
