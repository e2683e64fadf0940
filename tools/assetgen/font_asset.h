// The overlay font: 256 Latin-1 glyphs rendered from a TrueType face into
// one texture (a 16 x 16 grid of square cells) and the .font file that says
// where each glyph sits and how wide it is.
#pragma once

#include <string>

// Default face: DejaVu Sans from the fonts-dejavu-core package.
extern const char *const defaultFontFace;

// Writes <out>/Textures/Fonts/Future.font and Future.dds from the face at
// `facePath`. The output depends only on the face and the FreeType
// version. False, with the reason in `error`, on any failure; no file is
// left half-written.
bool writeFontAssets(const std::string &out, const char *facePath, std::string &error);
