// The ".font" file of the overlay's bitmap font: 256 glyph records, one per
// byte value, that say where each glyph sits in the font texture and how
// wide it is. The framework reads it; the asset builder writes it.
//
// A .font file is a 4-byte header word (not read) followed by 256 records
// of five little-endian 32-bit floats: s0, t0, s1, t1, ratio. A file of
// FONT_FILE_SIZE bytes is complete.
#pragma once

#include <vector>

struct FontChar {
    float s0, t0;  // left and top texture coordinates
    float s1, t1;  // right and bottom texture coordinates
    float ratio;   // glyph width as a multiple of the character width
};

constexpr int FONT_CHAR_COUNT = 256;
constexpr int FONT_FILE_SIZE = 4 + FONT_CHAR_COUNT * 20;

// Fills `font` from a .font file; false when the file cannot be opened. A
// shorter file fills the whole records it holds and leaves the others as
// they were; bytes past the last record are ignored.
bool readFontFile(FontChar font[FONT_CHAR_COUNT], const char *fileName);

// The bytes of a .font file holding `font` (FONT_FILE_SIZE of them; the
// header word says 256, the number of records).
std::vector<unsigned char> encodeFontFile(const FontChar font[FONT_CHAR_COUNT]);
