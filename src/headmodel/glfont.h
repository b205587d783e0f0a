#pragma once

#include "glfontbase.h"

// Texture font read from the file system with C stdio; linear filtering and
// the glyph sizes stored in the file.
class GLFont : public GLFontBase
{
public:
    GLFont() = default;
    ~GLFont() override;

    void load(QString path, GLuint textureName);
};
