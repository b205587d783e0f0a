/*
 * Parses a texture font: a 24-byte header whose bytes 4..19 hold texture width, height, first and
 * last character code, then 24 bytes per glyph of six little-endian floats, then width * height
 * two-byte luminance-alpha texels. parse must succeed before bind, drawText or drawSurfaceLabel,
 * which otherwise throw InvalidFont. The glyph array belongs to the object and is freed by
 * releaseGlyphs.
 */
#include "glfontbase.h"

#include "headmodelmath.h"

#include <QOpenGLContext>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace {
constexpr int kHeaderBytes = 24;
constexpr int kGlyphBytes = 24;
constexpr qint32 kMaxTextureSide = 16384;
constexpr qint32 kMaxGlyphs = 65536;

qint32 intAt(const QByteArray &data, int offset)
{
    // Reads four bytes at any alignment; the caller has checked that they lie inside data.
    return qFromLittleEndian<qint32>(reinterpret_cast<const uchar *>(data.constData() + offset));
}

float floatAt(const QByteArray &data, qint64 offset)
{
    // memcpy moves the bits into the float without breaking aliasing rules.
    const quint32 bits = qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(data.constData() + offset));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool finiteCorner(const QVector3D &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z());
}
} // namespace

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

const GLFontGlyph *GLFontBase::glyph(int code) const
{
    if (!loaded || code < firstChar || code > lastChar)
        return nullptr;
    // Example: with firstChar 32, code 65 is glyph index 33.
    return &glyphs[code - firstChar];
}

void GLFontBase::drawText(QString text, float x, float y, float z)
{
    if (!loaded)
        throw GLFontError::InvalidFont();
    glBegin(GL_QUADS);
    // Characters without a glyph are skipped and do not advance x.
    for (const QChar ch : text) {
        const GLFontGlyph *g = glyph(ch.unicode());
        if (!g)
            continue;
        // Each quad spans (x, y) to (x + width, y + height), with the glyph's top texture
        // coordinate at y.
        glTexCoord2f(g->left, g->top);
        glVertex3f(x, y, z);
        glTexCoord2f(g->left, g->bottom);
        glVertex3f(x, y + g->height, z);
        glTexCoord2f(g->right, g->bottom);
        glVertex3f(x + g->width, y + g->height, z);
        glTexCoord2f(g->right, g->top);
        glVertex3f(x + g->width, y, z);
        x += g->width;
    }
    glEnd();
}

void GLFontBase::drawSurfaceLabel(QString label, QVector<QVector3D> corners, int first)
{
    if (!loaded)
        throw GLFontError::InvalidFont();
    // Four corners from first must exist: 8 corners allow first up to 4; first 5 is rejected.
    if (first < 0 || first > corners.size() - 4 || label.isEmpty())
        return;
    const QVector3D &q0 = corners[first], &q1 = corners[first + 1], &q2 = corners[first + 2],
                    &q3 = corners[first + 3];
    if (!finiteCorner(q0) || !finiteCorner(q1) || !finiteCorner(q2) || !finiteCorner(q3))
        return;
    // One quad per character; the loop stops at the shorter of label and quads.
    const auto quads = HeadModelMath::splitLabelQuad(q0, q1, q2, q3, label.size());
    glBegin(GL_QUADS);
    for (int j = 0; j < label.size() && j < quads.size(); ++j) {
        const GLFontGlyph *g = glyph(label[j].unicode());
        if (!g)
            continue;
        const auto &s = quads[j];
        // The glyph's bottom edge maps to corners s[0] and s[1], its top to s[2] and s[3].
        glTexCoord2f(g->left, g->bottom);
        glVertex3f(s[0].x(), s[0].y(), s[0].z());
        glTexCoord2f(g->right, g->bottom);
        glVertex3f(s[1].x(), s[1].y(), s[1].z());
        glTexCoord2f(g->right, g->top);
        glVertex3f(s[2].x(), s[2].y(), s[2].z());
        glTexCoord2f(g->left, g->top);
        glVertex3f(s[3].x(), s[3].y(), s[3].z());
    }
    glEnd();
}

void GLFontBase::parse(const QByteArray &data, GLuint textureName, bool nearest)
{
    if (data.size() < kHeaderBytes)
        throw GLFontError::InvalidFile();
    const qint32 width = intAt(data, 4);
    const qint32 height = intAt(data, 8);
    const qint32 first = intAt(data, 12);
    const qint32 last = intAt(data, 16);
    // All sizes are checked before they are used, and at most 65536 glyphs caps the allocation.
    if (width <= 0 || height <= 0 || width > kMaxTextureSide || height > kMaxTextureSide || last < first ||
        qint64(last) - first + 1 > kMaxGlyphs)
        throw GLFontError::InvalidFile();
    const qint64 glyphCount = qint64(last) - first + 1;
    const qint64 texelOffset = kHeaderBytes + glyphCount * kGlyphBytes;
    // Example: 96 glyphs put the texels at 24 + 96 * 24 = 2328; a 256 x 256 texture needs 131072
    // more bytes. Bytes beyond that are ignored.
    const qint64 texelBytes = qint64(width) * height * 2;
    if (data.size() < texelOffset + texelBytes)
        throw GLFontError::InvalidFile();

    // The font's fields change only after the whole file has passed the checks.
    texture = textureName;
    texWidth = width;
    texHeight = height;
    firstChar = first;
    lastChar = last;
    glyphs = new GLFontGlyph[glyphCount];
    for (qint64 k = 0; k < glyphCount; ++k) {
        const qint64 at = kHeaderBytes + k * kGlyphBytes;
        glyphs[k] = GLFontGlyph{floatAt(data, at), floatAt(data, at + 4), floatAt(data, at + 8),
                                floatAt(data, at + 12), floatAt(data, at + 16), floatAt(data, at + 20)};
    }

    // Without a current context only the glyph table is loaded and no texture is uploaded; the
    // font still counts as loaded.
    if (QOpenGLContext::currentContext()) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        // Rows are 2 * width bytes, which need not be a multiple of 4.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Internal format 2 asks for two components, matching the luminance-alpha texels.
        glTexImage2D(GL_TEXTURE_2D, 0, 2, width, height, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
                     data.constData() + texelOffset);
    }
    loaded = true;
}
