// Block decompression: DXT1, DXT3, DXT5 and ATI2 to plain 8-bit pixels.
//
// Each 4x4 block is decoded straight into the output through a small
// per-block palette of whole pixels; no intermediate image is built. Colour
// endpoints are expanded by shifting alone (no high bits copied into the
// low ones), so the results match the arithmetic of the hardware this data
// was made for.
//
// Speed: a palette entry is one 32-bit word holding the pixel's bytes in
// output order, so a block row of four pixels is put together in registers
// and stored with two writes. Blocks that lie wholly inside the level take
// that path; blocks at the right and bottom edges write pixel by pixel and
// only the pixels inside the level. Large levels are decoded on several
// threads, each taking a band of block rows.
#include "image/image.h"
#include "utilities/job_pool.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Blocks are read and pixels written as little-endian words.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the block decoders assume a little-endian host"
#endif

namespace {

inline uint64_t load64(const unsigned char *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Bytes 0..2 of a pixel in output order; byte 3 stays 0 for alpha.
template <bool RGBA>
inline uint32_t packRGB(uint32_t r, uint32_t g, uint32_t b) {
    return RGBA ? (r | g << 8 | b << 16) : (b | g << 8 | r << 16);
}

// The four colours of a colour block (its first 8 bytes as one word).
// `fourColour` forces the four-colour palette (DXT3/DXT5).
template <bool RGBA>
[[gnu::always_inline]] inline void colourPalette(uint64_t block, bool fourColour, uint32_t palette[4]) {
    const uint32_t c0 = uint32_t(block & 0xffff), c1 = uint32_t((block >> 16) & 0xffff);
    const uint32_t r0 = (c0 >> 11) << 3, g0 = ((c0 >> 5) & 63) << 2, b0 = (c0 & 31) << 3;
    const uint32_t r1 = (c1 >> 11) << 3, g1 = ((c1 >> 5) & 63) << 2, b1 = (c1 & 31) << 3;
    palette[0] = packRGB<RGBA>(r0, g0, b0);
    palette[1] = packRGB<RGBA>(r1, g1, b1);
    if (c0 > c1 || fourColour) {
        palette[2] = packRGB<RGBA>((2 * r0 + r1 + 1) / 3, (2 * g0 + g1 + 1) / 3, (2 * b0 + b1 + 1) / 3);
        palette[3] = packRGB<RGBA>((r0 + 2 * r1 + 1) / 3, (g0 + 2 * g1 + 1) / 3, (b0 + 2 * b1 + 1) / 3);
    } else {
        palette[2] = packRGB<RGBA>((r0 + r1 + 1) >> 1, (g0 + g1 + 1) >> 1, (b0 + b1 + 1) >> 1);
        palette[3] = 0;
    }
}

// The eight values of a DXT5-style alpha block (given as one word), each
// shifted left by `shift`; returns the block's 48 bits of indices.
[[gnu::always_inline]] inline uint64_t alphaPalette(uint64_t block, uint32_t values[8], int shift) {
    const uint32_t a0 = uint32_t(block & 0xff), a1 = uint32_t((block >> 8) & 0xff);
    values[0] = a0 << shift;
    values[1] = a1 << shift;
    if (a0 > a1) {
        for (uint32_t i = 2; i < 8; i++) values[i] = (((8 - i) * a0 + (i - 1) * a1) / 7) << shift;
    } else {
        for (uint32_t i = 2; i < 6; i++) values[i] = (((6 - i) * a0 + (i - 1) * a1) / 5) << shift;
        values[6] = 0;
        values[7] = 255u << shift;
    }
    return block >> 16;
}

// Four pixels of three bytes, given as words with byte 3 clear, stored as
// twelve bytes.
inline void store3x4(unsigned char *o, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint64_t low = uint64_t(a) | uint64_t(b) << 24 | uint64_t(c) << 48;
    const uint32_t high = (c >> 16) | (d << 8);
    std::memcpy(o, &low, 8);
    std::memcpy(o + 8, &high, 4);
}

inline void store4x4(unsigned char *o, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint64_t low = uint64_t(a) | uint64_t(b) << 32, high = uint64_t(c) | uint64_t(d) << 32;
    std::memcpy(o, &low, 8);
    std::memcpy(o + 8, &high, 8);
}

inline void storePixel(unsigned char *o, uint32_t pixel, int bytes) {
    o[0] = (unsigned char)pixel;
    o[1] = (unsigned char)(pixel >> 8);
    o[2] = (unsigned char)(pixel >> 16);
    if (bytes == 4) o[3] = (unsigned char)(pixel >> 24);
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

// Decodes one block and hands its rows to `row(y, a, b, c, d)`, top row
// first: the four pixels of row y as words in output order (byte 3 alpha
// for the four-byte formats).
template <FORMAT F, bool RGBA, typename Row>
inline void decodeBlock(const unsigned char *src, const unsigned char *zTable, Row row) {
    if (F == FORMAT_ATI2) {
        // Green and red as separate bytes, then blue looked up from both.
        uint32_t green[8], red[8];
        uint64_t gBits = alphaPalette(load64(src), green, 0);
        uint64_t rBits = alphaPalette(load64(src + 8), red, 0);
        auto pixel = [&](int i) {
            const uint32_t r = red[(rBits >> (3 * i)) & 7], g = green[(gBits >> (3 * i)) & 7];
            return packRGB<RGBA>(r, g, zTable[r * 256 + g]);
        };
#pragma GCC unroll 4
        for (int y = 0; y < 4; y++) row(y, pixel(4 * y), pixel(4 * y + 1), pixel(4 * y + 2), pixel(4 * y + 3));
        return;
    }
    const uint64_t colour = load64(F == FORMAT_DXT1 ? src : src + 8);
    uint32_t palette[4];
    colourPalette<RGBA>(colour, F != FORMAT_DXT1, palette);
    const uint32_t indices = uint32_t(colour >> 32);
    if (F == FORMAT_DXT1) {
#pragma GCC unroll 4
        for (int y = 0; y < 4; y++) {
            const uint32_t i = indices >> (8 * y);
            row(y, palette[i & 3], palette[(i >> 2) & 3], palette[(i >> 4) & 3], palette[(i >> 6) & 3]);
        }
    } else if (F == FORMAT_DXT3) {
        const uint64_t alpha = load64(src);
#pragma GCC unroll 4
        for (int y = 0; y < 4; y++) {
            const uint32_t i = indices >> (8 * y), a = uint32_t(alpha >> (16 * y));
            row(y, palette[i & 3] | (a & 15) * 17 << 24, palette[(i >> 2) & 3] | ((a >> 4) & 15) * 17 << 24,
                palette[(i >> 4) & 3] | ((a >> 8) & 15) * 17 << 24, palette[(i >> 6) & 3] | ((a >> 12) & 15) * 17 << 24);
        }
    } else {
        uint32_t values[8];
        const uint64_t aBits = alphaPalette(load64(src), values, 24);
#pragma GCC unroll 4
        for (int y = 0; y < 4; y++) {
            const uint32_t i = indices >> (8 * y), a = uint32_t(aBits >> (12 * y));
            row(y, palette[i & 3] | values[a & 7], palette[(i >> 2) & 3] | values[(a >> 3) & 7],
                palette[(i >> 4) & 3] | values[(a >> 6) & 7], palette[(i >> 6) & 3] | values[(a >> 9) & 7]);
        }
    }
}

// Decodes block rows [firstRow, endRow) of a level of w x h pixels from
// `src` (rows of blocks, top first) into `dst` (rows of w pixels).
template <FORMAT F, bool RGBA>
void decodeBlockRows(const unsigned char *src, int w, int h, unsigned char *dst, int firstRow, int endRow) {
    const int p = (F == FORMAT_DXT1 || F == FORMAT_ATI2) ? 3 : 4;
    const size_t blockBytes = F == FORMAT_DXT1 ? 8 : 16;
    const size_t pitch = size_t(w) * p;
    const int blocksX = (w + 3) / 4;
    const int wholeX = w / 4;  // blocks wholly inside in each block row
    const unsigned char *zTable = F == FORMAT_ATI2 ? normalZTable() : nullptr;

    for (int by = firstRow; by < endRow; by++) {
        const unsigned char *block = src + size_t(by) * blocksX * blockBytes;
        const int rows = h - 4 * by < 4 ? h - 4 * by : 4;
        unsigned char *out = dst + size_t(4 * by) * pitch;
        int bx = 0;
        if (rows == 4) {
            for (; bx < wholeX; bx++, block += blockBytes, out += 4 * p) {
                decodeBlock<F, RGBA>(block, zTable, [&](int y, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
                    if (p == 3)
                        store3x4(out + y * pitch, a, b, c, d);
                    else
                        store4x4(out + y * pitch, a, b, c, d);
                });
            }
        }
        for (; bx < blocksX; bx++, block += blockBytes, out += 4 * p) {
            const int cols = w - 4 * bx < 4 ? w - 4 * bx : 4;
            decodeBlock<F, RGBA>(block, zTable, [&](int y, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
                if (y >= rows) return;
                const uint32_t px[4] = {a, b, c, d};
                for (int x = 0; x < cols; x++) storePixel(out + y * pitch + x * p, px[x], p);
            });
        }
    }
}

// Rough cost of one block in nanoseconds on one core, output included, for
// sharing out.
template <FORMAT F>
constexpr double blockCost() {
    return F == FORMAT_DXT1 ? 12 : 20;
}

template <FORMAT F>
void decodeLevel(const unsigned char *src, int w, int h, bool useRGBA, unsigned char *dst) {
    const int blocksX = (w + 3) / 4, blocksY = (h + 3) / 4;
    JobPool::process().forRanges(size_t(blocksY), blocksX * blockCost<F>(), [&](size_t first, size_t end) {
        if (useRGBA)
            decodeBlockRows<F, true>(src, w, h, dst, int(first), int(end));
        else
            decodeBlockRows<F, false>(src, w, h, dst, int(first), int(end));
    });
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
