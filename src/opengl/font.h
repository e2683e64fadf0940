// The overlay's bitmap font: 256 glyph records (one per byte value) that
// say where each glyph sits in the font texture and how wide it is, read
// from a ".font" file, and the text drawing that uses them.
//
// A .font file is a 4-byte header word (not used) followed by 256 records
// of five little-endian 32-bit floats: s0, t0, s1, t1, ratio. A file of
// FONT_FILE_SIZE bytes is complete.
#pragma once

#include "framework/font_char.h"

constexpr int FONT_CHAR_COUNT = 256;
constexpr int FONT_FILE_SIZE = 4 + FONT_CHAR_COUNT * 20;

// Fills `font` from a .font file; false when the file cannot be opened. A
// shorter file fills the whole records it holds and leaves the others as
// they were; bytes past the last record are ignored.
bool readFontFile(FontChar font[FONT_CHAR_COUNT], const char *fileName);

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
