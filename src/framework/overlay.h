// Layout of the overlay's text, in drawText coordinates: 0 to 1 across the
// screen from left to right and from top to bottom, y the top of a line.
#pragma once

#include "formats/font_file.h"

// Width of the first `length` bytes of text (all of it when length is
// negative) in units of the character width: the sum of the glyph ratios.
float overlayTextWidth(const FontChar *font, const char *text, int length = -1);

// Line height and first line's top of a menu page of n items: the smaller
// of 0.98 / n and 0.12, the list centred vertically.
float menuLineHeight(unsigned int n);
float menuTop(unsigned int n);
// Character width of a menu line w character widths wide: the smaller of
// 0.98 / w and 0.08, so that long lines still fit across the screen.
float menuCharWidth(float w);

// The console shows this many history lines, the newest at the bottom.
constexpr int CONSOLE_VISIBLE_LINES = 18;
