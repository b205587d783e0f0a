/*
 * Loads a font file into memory with C stdio and hands the bytes to the shared parser with linear
 * filtering.
 */
#include "glfont.h"

#include <QDebug>
#include <cstdio>

GLFont::~GLFont()
{
    releaseGlyphs();
}

void GLFont::load(QString path, GLuint textureName)
{
    // Old glyphs are freed first, so a failed open or parse leaves the font unloaded.
    releaseGlyphs();
    FILE *file = std::fopen(path.toUtf8().constData(), "rb");
    if (!file) {
        qDebug() << "cannot open" << path;
        throw GLFontError::InvalidFile();
    }
    QByteArray data;
    char buffer[65536];
    size_t got;
    // Reads in 64 KiB chunks until fread returns 0; a read error ends the loop like the end of the
    // file.
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        data.append(buffer, int(got));
    std::fclose(file);
    parse(data, textureName, false);
    qDebug() << "Num chars" << glyphCount();
    qDebug() << "Font.TexWidth" << texWidth << "Font.TexHeight" << texHeight;
}
