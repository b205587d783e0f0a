#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QVector3D>
#include <qopengl.h>

#include "glfonterror.h"

// One glyph of a texture font: its quad size in drawing units and its box in
// the texture atlas (s from left to right, t from top to bottom).
struct GLFontGlyph
{
    float width;
    float height;
    float left;
    float top;
    float right;
    float bottom;
};

// Texture font: a glyph table and one luminance-alpha atlas uploaded into a
// texture that belongs to the caller.
class GLFontBase
{
public:
    GLFontBase();
    virtual ~GLFontBase();

    GLFontBase(const GLFontBase &) = delete;
    GLFontBase &operator=(const GLFontBase &) = delete;

    void releaseGlyphs();
    void bind();
    void drawText(QString text, float x, float y, float z);
    // Stretches the label over the quad of the four corners starting at
    // `first` (bottom-left, bottom-right, top-right, top-left).
    void drawSurfaceLabel(QString label, QVector<QVector3D> corners, int first);

    bool isLoaded() const { return loaded; }
    int glyphCount() const { return loaded ? lastChar - firstChar + 1 : 0; }
    // The glyph of a character code, or null outside the loaded range.
    const GLFontGlyph *glyph(int code) const;

protected:
    // Parses a whole font file held in memory. Refuses (InvalidFile) a file
    // whose header, glyph table or texel block does not fit its size.
    void parse(const QByteArray &data, GLuint textureName, bool nearest);

    GLuint texture = 0;
    qint32 texWidth = 0;
    qint32 texHeight = 0;
    qint32 firstChar = 0;
    qint32 lastChar = -1;
    GLFontGlyph *glyphs = nullptr;
    bool loaded = false;
};
