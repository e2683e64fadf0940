// Font file, text width and text drawing.
#include "gl/gl_extensions.h"

#include "opengl/font.h"

#include <cstring>
#include <cstdio>

#include "framework/base_app.h"
#include "opengl/opengl_app.h"
#include "renderer/renderer.h"
#include "utilities/file_system.h"

static_assert(sizeof(FontChar) == 20, "a glyph record is five 32-bit floats");

bool readFontFile(FontChar font[FONT_CHAR_COUNT], const char *fileName) {
    // Only a regular file is read, and opening it never waits.
    std::FILE *file = files::openForReading(fileName);
    if (file == nullptr) return false;
    char header[4];
    const bool hasHeader = std::fread(header, 1, sizeof(header), file) == sizeof(header);
    char records[FONT_CHAR_COUNT * sizeof(FontChar)];
    const size_t got = hasHeader ? std::fread(records, 1, sizeof(records), file) : 0;
    std::fclose(file);
    // Only whole records are taken: a torn last record would leave half a
    // float in a glyph.
    const size_t whole = got / sizeof(FontChar);
    std::memcpy(font, records, whole * sizeof(FontChar));
    return true;
}

float getTextWidth(const FontChar font[FONT_CHAR_COUNT], const char *text, int length) {
    if (length < 0) length = (int) std::strlen(text);
    float width = 0;
    for (int i = 0; i < length; i++) width += font[(unsigned char) text[i]].ratio;
    return width;
}

void drawFontText(const FontChar font[FONT_CHAR_COUNT], const char *text, float x, float y, float charWidth,
                  float charHeight, float r, float g, float b) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 1, 0, -1, 1);

    glColor3f(r, g, b);
    glBegin(GL_QUADS);
    const float startX = x;
    for (const unsigned char *c = (const unsigned char *) text; *c != '\0'; c++) {
        if (*c == '\n') {
            y += charHeight;
            x = startX;
            continue;
        }
        const FontChar &e = font[*c];
        const float w = e.ratio * charWidth;
        // Clockwise on screen, front-facing under the context's GL_CW.
        glTexCoord2f(e.s0, e.t0);
        glVertex2f(x, y);
        glTexCoord2f(e.s1, e.t0);
        glVertex2f(x + w, y);
        glTexCoord2f(e.s1, e.t1);
        glVertex2f(x + w, y + charHeight);
        glTexCoord2f(e.s0, e.t1);
        glVertex2f(x, y + charHeight);
        x += w;
    }
    glEnd();
}

bool BaseApp::loadFont(const char *fontFile, const char *textureFile) {
    if (!readFontFile(font, fontFile)) return false;
    if (renderer == nullptr) {
        fontTexture = TEXTURE_NONE;
        return false;
    }
    fontTexture = renderer->addTexture(textureFile, 0);
    return fontTexture != TEXTURE_NONE;
}

void OpenGLApp::drawText(const char *text, float x, float y, float charWidth, float charHeight, float r, float g,
                         float b) {
    drawFontText(font, text, x, y, charWidth, charHeight, r, g, b);
}
