#pragma once

#include "glfontbase.h"

// The label font of the head model: reads through QFile (resources work),
// samples with nearest-texel filtering and sizes every glyph by its texels
// (one texel is 0.01 drawing units).
class PixelPerfectGLFont : public GLFontBase
{
public:
    PixelPerfectGLFont() = default;
    ~PixelPerfectGLFont() override;

    void load(QString path, GLuint textureName);
};
