// Pixel conversions: height map to normal map, colour to grey.
#include "image/image.h"

#include <cstdlib>
#include <cstring>

namespace {

// 1/sqrt(u) by the bit-level estimate and one Newton step. The order of
// the float operations is fixed: normal maps must come out the same to the bit.
float inverseSqrt(float u) {
    float half = 0.5f * u;
    uint32_t bits;
    std::memcpy(&bits, &u, 4);
    bits = 0x5f3759df - (bits >> 1);
    float r;
    std::memcpy(&r, &bits, 4);
    return r * (1.5f - half * r * r);
}

// One level of heights (w x h bytes) to normals of `bpp` bytes per pixel.
void normalLevel(const uint8_t *heights, int w, int h, bool useRGBA, bool keepHeight, uint8_t *out) {
    const int bpp = keepHeight ? 4 : 3;
    const int xByte = useRGBA ? 0 : 2, zByte = useRGBA ? 2 : 0;
    for (int y = 0; y < h; y++) {
        // Rows above and below wrap around the level's edges.
        const uint8_t *up = heights + size_t(y == 0 ? h - 1 : y - 1) * w;
        const uint8_t *row = heights + size_t(y) * w;
        const uint8_t *down = heights + size_t(y == h - 1 ? 0 : y + 1) * w;
        for (int x = 0; x < w; x++, out += bpp) {
            const int l = x == 0 ? w - 1 : x - 1, r = x == w - 1 ? 0 : x + 1;
            const int dx = 2 * (row[l] - row[r]) + up[l] - up[r] + down[l] - down[r];
            const int dy = 2 * (up[x] - down[x]) + up[l] - down[l] + up[r] - down[r];
            const float u = float(dx * dx + dy * dy + 65536);
            const int s = int(inverseSqrt(u) * 1044480.0f);  // 1044480 = 255 * 4096
            out[xByte] = uint8_t((s * dx + 1044480) >> 13);
            out[1] = uint8_t((s * dy + 1044480) >> 13);
            out[zByte] = uint8_t((s + 4080) >> 5);
            if (keepHeight) out[3] = row[x];
        }
    }
}

}  // namespace

bool Image::toNormalMap(bool useRGBA, bool keepHeight) {
    if (format != FORMAT_I8 || pixels == nullptr || width <= 0 || height <= 0) return false;
    const FORMAT result = keepHeight ? FORMAT_RGBA8 : FORMAT_RGB8;
    const int levels = mipMapCount > 0 ? mipMapCount : 1;
    size_t size = getMipMappedSize(0, levels, result);
    if (size == SIZE_MAX) return false;
    unsigned char *out = static_cast<unsigned char *>(std::malloc(size));
    if (out == nullptr) return false;

    const unsigned char *src = pixels;
    unsigned char *dst = out;
    for (int level = 0; level < levels; level++) {
        const int w = getWidth(level), h = getHeight(level);
        normalLevel(src, w, h, useRGBA, keepHeight, dst);
        src += size_t(w) * h;
        dst += size_t(w) * h * getBytesPerPixel(result);
        if (w == 1 && h == 1) break;
    }
    freeData();
    pixels = out;
    format = result;
    return true;
}

bool Image::toGrayScale(bool useRGBA, bool shrinkBuffer) {
    if (isFloatFormat(format) || format > FORMAT_RGBA16 || getChannelCount(format) < 3 || pixels == nullptr) return false;
    const size_t count = getPixelCount(0, mipMapCount > 0 ? mipMapCount : 1);
    if (count == SIZE_MAX) return false;
    const int channels = getChannelCount(format);
    const int rByte = useRGBA ? 0 : 2, bByte = useRGBA ? 2 : 0;

    // Grey bytes are written from the start of the buffer: each lands at or
    // before the pixel it comes from, so the conversion runs in place.
    if (is8BitFormat(format)) {
        const unsigned char *p = pixels;
        for (size_t i = 0; i < count; i++, p += channels)
            pixels[i] = uint8_t((77 * p[rByte] + 151 * p[1] + 28 * p[bByte] + 128) >> 8);
    } else {
        // 16-bit colour: the same weights on the 16-bit channels; the grey
        // keeps its high byte, so the result is FORMAT_I8 like any other.
        const unsigned char *p = pixels;
        auto channel = [&p](int k) { return uint32_t(p[2 * k]) | uint32_t(p[2 * k + 1]) << 8; };
        for (size_t i = 0; i < count; i++, p += 2 * channels) {
            uint32_t grey = (77 * channel(rByte) + 151 * channel(1) + 28 * channel(bByte) + 128) >> 8;
            pixels[i] = uint8_t(grey >> 8);
        }
    }
    format = FORMAT_I8;
    if (shrinkBuffer && ownsData && count > 0) {
        unsigned char *shrunk = static_cast<unsigned char *>(std::realloc(pixels, count));
        if (shrunk != nullptr) pixels = shrunk;
    }
    return true;
}
