#include "glfont.h"

GLFont::~GLFont()
{
    releaseGlyphs();
}

void GLFont::load(QString, GLuint)
{
    releaseGlyphs();
    throw GLFontError::InvalidFile();
}
