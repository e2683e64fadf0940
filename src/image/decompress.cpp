// Block decompression: DXT1, DXT3, DXT5 and ATI2 to plain 8-bit pixels.
//
// Each 4x4 block is decoded straight into the output through a small
// per-block palette; no intermediate image is built. Colour endpoints are
// expanded by shifting alone (no high bits copied into the low ones), so the
// results match the arithmetic of the hardware this data was made for.
#include "image/image.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

struct Rgb {
    int r, g, b;
};

Rgb expand565(unsigned int c) { return {int((c >> 11) << 3), int(((c >> 5) & 63) << 2), int((c & 31) << 3)}; }

// The four colours of a colour block, each as 4 bytes in output order
// (byte 3 is 255). `fourColour` forces the four-colour palette (DXT3/DXT5).
void colourPalette(const unsigned char *block, bool fourColour, bool useRGBA, unsigned char palette[4][4]) {
    unsigned int c0 = unsigned(block[0]) | unsigned(block[1]) << 8;
    unsigned int c1 = unsigned(block[2]) | unsigned(block[3]) << 8;
    Rgb col[4];
    col[0] = expand565(c0);
    col[1] = expand565(c1);
    if (c0 > c1 || fourColour) {
        col[2] = {(2 * col[0].r + col[1].r + 1) / 3, (2 * col[0].g + col[1].g + 1) / 3, (2 * col[0].b + col[1].b + 1) / 3};
        col[3] = {(col[0].r + 2 * col[1].r + 1) / 3, (col[0].g + 2 * col[1].g + 1) / 3, (col[0].b + 2 * col[1].b + 1) / 3};
    } else {
        col[2] = {(col[0].r + col[1].r + 1) >> 1, (col[0].g + col[1].g + 1) >> 1, (col[0].b + col[1].b + 1) >> 1};
        col[3] = {0, 0, 0};
    }
    for (int i = 0; i < 4; i++) {
        palette[i][0] = (unsigned char)(useRGBA ? col[i].r : col[i].b);
        palette[i][1] = (unsigned char)col[i].g;
        palette[i][2] = (unsigned char)(useRGBA ? col[i].b : col[i].r);
        palette[i][3] = 255;
    }
}

// The eight values of a DXT5-style alpha block and its 48 bits of indices.
uint64_t alphaPalette(const unsigned char *block, unsigned char values[8]) {
    int a0 = block[0], a1 = block[1];
    values[0] = (unsigned char)a0;
    values[1] = (unsigned char)a1;
    if (a0 > a1) {
        for (int i = 2; i < 8; i++) values[i] = (unsigned char)(((8 - i) * a0 + (i - 1) * a1) / 7);
    } else {
        for (int i = 2; i < 6; i++) values[i] = (unsigned char)(((6 - i) * a0 + (i - 1) * a1) / 5);
        values[6] = 0;
        values[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 7; i >= 2; i--) bits = (bits << 8) | block[i];
    return bits;
}

// blue = trunc(sqrt(max(0, 127.5^2 - x^2 - y^2)) + 127.5) with x = red - 127.5
// and y = green - 127.5, for every red and green byte: 127..254.
struct NormalZTable {
    unsigned char z[256 * 256];
    NormalZTable() {
        for (int red = 0; red < 256; red++) {
            for (int green = 0; green < 256; green++) {
                double x = red - 127.5, y = green - 127.5;
                double v = 16256.25 - x * x - y * y;
                z[red * 256 + green] = (unsigned char)(int)(std::sqrt(v > 0 ? v : 0.0) + 127.5);
            }
        }
    }
};

const unsigned char *normalZTable() {
    static const NormalZTable table;
    return table.z;
}

// Decodes one level of w x h pixels from `src` (rows of blocks, top first)
// into `dst` (p bytes per pixel, rows of w pixels). Blocks at the right and
// bottom edges write only the pixels inside the level.
template <FORMAT F>
void decodeLevel(const unsigned char *src, int w, int h, bool useRGBA, unsigned char *dst) {
    const int p = (F == FORMAT_DXT1 || F == FORMAT_ATI2) ? 3 : 4;
    const int blockBytes = F == FORMAT_DXT1 ? 8 : 16;
    const size_t pitch = size_t(w) * p;
    const int blocksX = (w + 3) / 4, blocksY = (h + 3) / 4;
    const unsigned char *zTable = F == FORMAT_ATI2 ? normalZTable() : nullptr;
    const int redByte = useRGBA ? 0 : 2, blueByte = useRGBA ? 2 : 0;

    for (int by = 0; by < blocksY; by++) {
        const int rows = h - 4 * by < 4 ? h - 4 * by : 4;
        for (int bx = 0; bx < blocksX; bx++, src += blockBytes) {
            const int cols = w - 4 * bx < 4 ? w - 4 * bx : 4;
            unsigned char *out = dst + size_t(4 * by) * pitch + size_t(4 * bx) * p;

            if (F == FORMAT_ATI2) {
                unsigned char green[8], red[8];
                uint64_t gBits = alphaPalette(src, green);
                uint64_t rBits = alphaPalette(src + 8, red);
                for (int y = 0; y < rows; y++) {
                    unsigned char *o = out + size_t(y) * pitch;
                    for (int x = 0; x < cols; x++, o += 3) {
                        int shift = 3 * (4 * y + x);
                        unsigned char r = red[(rBits >> shift) & 7], g = green[(gBits >> shift) & 7];
                        o[redByte] = r;
                        o[1] = g;
                        o[blueByte] = zTable[r * 256 + g];
                    }
                }
                continue;
            }

            const unsigned char *colour = F == FORMAT_DXT1 ? src : src + 8;
            unsigned char palette[4][4];
            colourPalette(colour, F != FORMAT_DXT1, useRGBA, palette);

            if (F == FORMAT_DXT1) {
                for (int y = 0; y < rows; y++) {
                    unsigned int indices = colour[4 + y];
                    unsigned char *o = out + size_t(y) * pitch;
                    for (int x = 0; x < cols; x++, o += 3, indices >>= 2) std::memcpy(o, palette[indices & 3], 3);
                }
            } else if (F == FORMAT_DXT3) {
                for (int y = 0; y < rows; y++) {
                    unsigned int indices = colour[4 + y];
                    unsigned int alpha = unsigned(src[2 * y]) | unsigned(src[2 * y + 1]) << 8;
                    unsigned char *o = out + size_t(y) * pitch;
                    for (int x = 0; x < cols; x++, o += 4, indices >>= 2, alpha >>= 4) {
                        std::memcpy(o, palette[indices & 3], 3);
                        o[3] = (unsigned char)((alpha & 15) * 17);
                    }
                }
            } else {
                unsigned char alphas[8];
                uint64_t aBits = alphaPalette(src, alphas);
                for (int y = 0; y < rows; y++) {
                    unsigned int indices = colour[4 + y];
                    uint64_t a = aBits >> (12 * y);
                    unsigned char *o = out + size_t(y) * pitch;
                    for (int x = 0; x < cols; x++, o += 4, indices >>= 2, a >>= 3) {
                        std::memcpy(o, palette[indices & 3], 3);
                        o[3] = alphas[a & 7];
                    }
                }
            }
        }
    }
}

}  // namespace

bool Image::decompress(bool useRGBA) {
    FORMAT result;
    void (*decode)(const unsigned char *, int, int, bool, unsigned char *);
    switch (format) {
        case FORMAT_DXT1: result = FORMAT_RGB8; decode = decodeLevel<FORMAT_DXT1>; break;
        case FORMAT_DXT3: result = FORMAT_RGBA8; decode = decodeLevel<FORMAT_DXT3>; break;
        case FORMAT_DXT5: result = FORMAT_RGBA8; decode = decodeLevel<FORMAT_DXT5>; break;
        case FORMAT_ATI2: result = FORMAT_RGB8; decode = decodeLevel<FORMAT_ATI2>; break;
        default: return true;
    }
    if (pixels == nullptr) return true;
    size_t total = getMipMappedSize(0, mipMapCount, result);
    if (total == 0) return true;  // no level held: nothing to decode
    if (total == SIZE_MAX) return false;
    unsigned char *out = static_cast<unsigned char *>(std::malloc(total));
    if (out == nullptr) return false;

    int w = width, h = height;
    size_t offset = 0;
    for (int level = 0; getPixels(level) != nullptr; level++) {
        decode(getPixels(level), w, h, useRGBA, out + offset);
        offset += size_t(w) * size_t(h) * size_t(getBytesPerPixel(result));
        if (w > 1) w >>= 1;
        if (h > 1) h >>= 1;
    }
    format = result;
    freeData();
    pixels = out;
    return true;
}
