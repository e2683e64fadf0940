// Text in the overlay's bitmap font (its glyph records and file:
// formats/font_file.h): the width of a text and its drawing in GL.
#pragma once

#include "formats/font_file.h"

// Width of the first `length` bytes of `text` (all of it when negative), in
// units of the character width: the sum of their glyph ratios.
float getTextWidth(const FontChar font[FONT_CHAR_COUNT], const char *text, int length);

// Draws `text` as textured quads in a screen space running from 0 to 1
// left to right and top to bottom, with (x, y) the top left of the first
// glyph; a line feed starts a new line charHeight lower at x. Sets no
// texture, blend, depth or mask state (the caller applies those through the
// renderer) and leaves the projection matrix mode selected.
void drawFontText(const FontChar font[FONT_CHAR_COUNT], const char *text, float x, float y, float charWidth,
                  float charHeight, float r, float g, float b);
