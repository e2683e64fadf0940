// Renders the overlay font with FreeType.
//
// Layout: a 512 x 512 texture of 32 x 32 cells, byte value c in row c / 16
// and column c % 16. Each glyph is drawn from the left edge of its cell on
// a common baseline; its record spans the cell's full height and the
// glyph's advance in width, and its ratio is that advance over the cell
// height (so a character width equal to the character height keeps the
// glyphs' proportions). Control characters (0-31, 127-159) get no glyph
// and a ratio of 0, which also keeps them out of the console's input.
// Texels are white with the glyph's coverage in alpha.
#include "font_asset.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/font_file.h"
#include "image/image.h"
#include "output_files.h"

const char *const defaultFontFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

namespace {

constexpr int TEXTURE_SIZE = 512;
constexpr int CELL = 32;
constexpr int PIXEL_SIZE = 24;

bool isControl(int c) { return c < 32 || (c >= 127 && c < 160); }

// Copies a rendered glyph bitmap into its cell, clipped to the cell.
void blit(const FT_Bitmap &bitmap, int cellX, int cellY, int left, int top, std::vector<unsigned char> &alpha) {
    for (unsigned int row = 0; row < bitmap.rows; row++) {
        const int y = top + (int) row;
        if (y < 0 || y >= CELL) continue;
        for (unsigned int col = 0; col < bitmap.width; col++) {
            const int x = left + (int) col;
            if (x < 0 || x >= CELL) continue;
            const unsigned char value = bitmap.buffer[(size_t) row * (size_t) bitmap.pitch + col];
            unsigned char &texel = alpha[(size_t) (cellY + y) * TEXTURE_SIZE + (size_t) (cellX + x)];
            if (value > texel) texel = value;
        }
    }
}

}  // namespace

bool writeFontAssets(const std::string &out, const char *facePath, std::string &error) {
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0) {
        error = "FreeType could not start";
        return false;
    }
    FT_Face face;
    if (FT_New_Face(library, facePath, 0, &face) != 0) {
        FT_Done_FreeType(library);
        error = std::string("cannot read the font face ") + facePath;
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, PIXEL_SIZE);
    const int ascender = (int) (face->size->metrics.ascender >> 6);
    const int descender = (int) (face->size->metrics.descender >> 6);  // negative
    const int lineHeight = ascender - descender;
    const int baseline = (CELL - lineHeight) / 2 + ascender;

    std::vector<unsigned char> alpha((size_t) TEXTURE_SIZE * TEXTURE_SIZE, 0);
    FontChar glyphs[256];
    std::memset(glyphs, 0, sizeof(glyphs));
    for (int c = 0; c < 256; c++) {
        if (isControl(c)) continue;
        // Latin-1 byte values are the first 256 Unicode code points.
        if (FT_Load_Char(face, (FT_ULong) c, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const int cellX = (c % 16) * CELL, cellY = (c / 16) * CELL;
        const int left = slot->bitmap_left > 0 ? slot->bitmap_left : 0;
        blit(slot->bitmap, cellX, cellY, left, baseline - slot->bitmap_top, alpha);
        int advance = (int) ((slot->advance.x + 32) >> 6);
        if (advance > CELL) advance = CELL;
        if (advance < 1) advance = 1;
        glyphs[c].s0 = (float) cellX / TEXTURE_SIZE;
        glyphs[c].t0 = (float) cellY / TEXTURE_SIZE;
        glyphs[c].s1 = (float) (cellX + advance) / TEXTURE_SIZE;
        glyphs[c].t1 = (float) (cellY + CELL) / TEXTURE_SIZE;
        glyphs[c].ratio = (float) advance / CELL;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    const std::string folder = out + "/Textures/Fonts";
    if (!makeFolders(folder)) {
        error = "cannot make " + folder;
        return false;
    }

    const std::vector<unsigned char> fontBytes = encodeFontFile(glyphs);
    const std::string fontPath = folder + "/Future.font";
    if (!writeFileAtomically(fontPath, fontBytes.data(), fontBytes.size())) {
        error = "cannot write " + fontPath;
        return false;
    }

    unsigned char *texels = static_cast<unsigned char *>(std::malloc(alpha.size() * 4));
    if (texels == nullptr) {
        error = "out of memory";
        return false;
    }
    for (size_t i = 0; i < alpha.size(); i++) {
        texels[4 * i] = texels[4 * i + 1] = texels[4 * i + 2] = 255;
        texels[4 * i + 3] = alpha[i];
    }
    Image texture;
    texture.loadFromMemory(texels, TEXTURE_SIZE, TEXTURE_SIZE, FORMAT_RGBA8, true, false);
    const std::string texturePath = folder + "/Future.dds";
    if (!texture.saveDDS(texturePath.c_str(), true)) {
        error = "cannot write " + texturePath;
        return false;
    }
    return true;
}
