// Text width and text drawing.
#include "gl/gl_extensions.h"

#include "opengl/font.h"

#include <cstring>
#include <cstdio>

#include "opengl/opengl_app.h"

// Measures and draws text from the same glyph ratios, so getTextWidth times charWidth is how far
// drawFontText advances over one line. A line feed differs: measuring adds its table entry's
// ratio, drawing moves down instead.
float getTextWidth(const FontChar font[FONT_CHAR_COUNT], const char *text, int length) {
    if (length < 0) length = (int) std::strlen(text);
    float width = 0;
    // The cast keeps the index in 0 to 255 where char is signed: byte 0xE9 picks entry 233, not
    // -23.
    for (int i = 0; i < length; i++) width += font[(unsigned char) text[i]].ratio;
    return width;
}

void drawFontText(const FontChar font[FONT_CHAR_COUNT], const char *text, float x, float y, float charWidth,
                  float charHeight, float r, float g, float b) {
    // Both matrices are overwritten without a push, so later drawing must load its own.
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
        // Ratio 0.5 with charWidth 0.02 gives a quad 0.01 wide, and x then advances by the same
        // amount.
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

void OpenGLApp::drawText(const char *text, float x, float y, float charWidth, float charHeight, float r, float g,
                         float b) {
    drawFontText(font, text, x, y, charWidth, charHeight, r, g, b);
}
