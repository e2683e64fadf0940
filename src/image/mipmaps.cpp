// Mipmap chains: every level after 0 is the 2x2 (volumes: 2x2x2) box
// average of the level above it.
//
// Output pixel (x, y) of the next level averages source pixels (2x, 2y),
// (2x+1, 2y), (2x, 2y+1) and (2x+1, 2y+1); in a level one pixel wide or
// high the missing neighbour is the pixel itself. A level with an odd
// dimension above 1 simply drops its last column or row, so nothing outside
// a level is ever read or written.
//
// 8-bit channels round to nearest ((sum + 2) >> 2), 32-bit floats average
// exactly, 5:6:5 fields truncate. 16-bit integer channels round like the
// 8-bit ones, half floats are averaged as floats; FORMAT_X16 and FORMAT_X24
// average as unsigned 16- and 24-bit values.
#include "image/image.h"

#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

struct Level {
    int w, h;
    int nextW() const { return w > 1 ? w / 2 : 1; }
    int nextH() const { return h > 1 ? h / 2 : 1; }
};

// One output row of an 8-bit format with C bytes per pixel; `right` is the
// byte offset of the right neighbour (C, or 0 in a one-pixel-wide level).
template <int C>
void boxRow8(const uint8_t *r0, const uint8_t *r1, int outWidth, int right, uint8_t *dst) {
    int x = 0;
#ifdef __SSE2__
    if (C == 4 && right == 4) {
        // Four output pixels from eight source pixels of each row: widen to
        // 16 bits, add the rows, add neighbouring pixels, round and narrow.
        const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
        for (; x + 4 <= outWidth; x += 4) {
            __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r0 + 8 * x));
            __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r0 + 8 * x + 16));
            __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r1 + 8 * x));
            __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r1 + 8 * x + 16));
            __m128i s0 = _mm_add_epi16(_mm_unpacklo_epi8(a0, zero), _mm_unpacklo_epi8(b0, zero));  // pixels 0, 1
            __m128i s1 = _mm_add_epi16(_mm_unpackhi_epi8(a0, zero), _mm_unpackhi_epi8(b0, zero));  // pixels 2, 3
            __m128i s2 = _mm_add_epi16(_mm_unpacklo_epi8(a1, zero), _mm_unpacklo_epi8(b1, zero));
            __m128i s3 = _mm_add_epi16(_mm_unpackhi_epi8(a1, zero), _mm_unpackhi_epi8(b1, zero));
            __m128i p01 = _mm_add_epi16(s0, _mm_srli_si128(s0, 8));  // low half: pixel 0 + pixel 1
            __m128i p23 = _mm_add_epi16(s1, _mm_srli_si128(s1, 8));
            __m128i p45 = _mm_add_epi16(s2, _mm_srli_si128(s2, 8));
            __m128i p67 = _mm_add_epi16(s3, _mm_srli_si128(s3, 8));
            __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(p01, p23), two), 2);
            __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(p45, p67), two), 2);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 4 * x), _mm_packus_epi16(lo, hi));
        }
    }
#endif
    if (right == 0) {  // one pixel wide: the right neighbour is the pixel itself
        for (int k = 0; k < C; k++) dst[k] = uint8_t((2 * r0[k] + 2 * r1[k] + 2) >> 2);
        return;
    }
    const uint8_t *a = r0 + size_t(2 * x) * C, *b = r1 + size_t(2 * x) * C;
    uint8_t *out = dst + size_t(x) * C;
    for (; x < outWidth; x++, a += 2 * C, b += 2 * C, out += C)
        for (int k = 0; k < C; k++) out[k] = uint8_t((a[k] + a[k + C] + b[k] + b[k + C] + 2) >> 2);
}

template <int C>
void box8(const uint8_t *src, Level l, uint8_t *dst) {
    const size_t pitch = size_t(l.w) * C;
    const int right = l.w > 1 ? C : 0;
    const size_t below = l.h > 1 ? pitch : 0;
    const int nw = l.nextW(), nh = l.nextH();
    for (int y = 0; y < nh; y++) {
        const uint8_t *r0 = src + size_t(2 * y) * pitch * (l.h > 1);
        boxRow8<C>(r0, r0 + below, nw, right, dst + size_t(y) * nw * C);
    }
}

// The generic 2x2 walk: `avg(dst, a, b, c, d)` writes one pixel of `bpp`
// bytes from the four source pixels.
template <class Average>
void boxGeneric(const uint8_t *src, Level l, size_t bpp, uint8_t *dst, Average avg) {
    const size_t pitch = size_t(l.w) * bpp;
    const size_t right = l.w > 1 ? bpp : 0;
    const size_t below = l.h > 1 ? pitch : 0;
    const int nw = l.nextW(), nh = l.nextH();
    for (int y = 0; y < nh; y++) {
        const uint8_t *r0 = src + (l.h > 1 ? size_t(2 * y) * pitch : 0);
        for (int x = 0; x < nw; x++, dst += bpp) {
            const uint8_t *a = r0 + (l.w > 1 ? size_t(2 * x) * bpp : 0);
            avg(dst, a, a + right, a + below, a + below + right);
        }
    }
}

float halfToFloat(uint16_t h) {
    uint32_t sign = uint32_t(h & 0x8000) << 16, exponent = (h >> 10) & 31, mantissa = h & 0x3ff, bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {  // subnormal: normalise
            exponent = 127 - 15 + 1;
            while ((mantissa & 0x400) == 0) {
                mantissa <<= 1;
                exponent--;
            }
            bits = sign | exponent << 23 | (mantissa & 0x3ff) << 13;
        }
    } else if (exponent == 31) {
        bits = sign | 0x7f800000 | mantissa << 13;
    } else {
        bits = sign | (exponent + 127 - 15) << 23 | mantissa << 13;
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Round to nearest, ties to even; overflow becomes infinity, NaN stays NaN.
uint16_t floatToHalf(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    uint16_t sign = uint16_t((bits >> 16) & 0x8000);
    uint32_t abs = bits & 0x7fffffff;
    if (abs >= 0x7f800000) return uint16_t(sign | 0x7c00 | (abs > 0x7f800000 ? 0x200 : 0));
    if (abs >= 0x477ff000) return uint16_t(sign | 0x7c00);  // rounds past the largest half
    if (abs < 0x38800000) {                                   // subnormal half (or zero)
        if (abs < 0x33000000) return sign;
        uint32_t mantissa = (abs & 0x7fffff) | 0x800000;
        int shift = 113 - int(abs >> 23) + 13;
        uint32_t value = mantissa >> shift, rest = mantissa & ((1u << shift) - 1), half = 1u << (shift - 1);
        if (rest > half || (rest == half && (value & 1))) value++;
        return uint16_t(sign | value);
    }
    uint32_t value = ((abs >> 13) - ((127 - 15) << 10));
    uint32_t rest = abs & 0x1fff;
    if (rest > 0x1000 || (rest == 0x1000 && (value & 1))) value++;
    return uint16_t(sign | value);
}

uint16_t load16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
void store16(uint8_t *p, unsigned v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Filters one level of `format` into the next. False for formats that have
// no filter.
bool filterLevel(int format, const uint8_t *src, Level l, uint8_t *dst) {
    const size_t bpp = size_t(getBytesPerPixel(format));
    const int channels = getChannelCount(format);
    switch (format) {
        case FORMAT_I8: box8<1>(src, l, dst); return true;
        case FORMAT_IA8: box8<2>(src, l, dst); return true;
        case FORMAT_RGB8: box8<3>(src, l, dst); return true;
        case FORMAT_RGBA8: box8<4>(src, l, dst); return true;
        default: break;
    }
    if (is16BitFormat(format) || format == FORMAT_X16) {
        boxGeneric(src, l, bpp, dst, [bpp](uint8_t *o, const uint8_t *a, const uint8_t *b, const uint8_t *c, const uint8_t *d) {
            for (size_t k = 0; k < bpp; k += 2)
                store16(o + k, (unsigned(load16(a + k)) + load16(b + k) + load16(c + k) + load16(d + k) + 2) >> 2);
        });
        return true;
    }
    if (isHalfFloatFormat(format)) {
        boxGeneric(src, l, bpp, dst, [bpp](uint8_t *o, const uint8_t *a, const uint8_t *b, const uint8_t *c, const uint8_t *d) {
            for (size_t k = 0; k < bpp; k += 2) {
                float sum = halfToFloat(load16(a + k)) + halfToFloat(load16(b + k)) + halfToFloat(load16(c + k)) +
                            halfToFloat(load16(d + k));
                store16(o + k, floatToHalf(sum * 0.25f));
            }
        });
        return true;
    }
    if (isFloatFormat(format)) {
        boxGeneric(src, l, bpp, dst, [channels](uint8_t *o, const uint8_t *a, const uint8_t *b, const uint8_t *c, const uint8_t *d) {
            for (int k = 0; k < channels; k++) {
                float p[4];
                std::memcpy(&p[0], a + 4 * k, 4);
                std::memcpy(&p[1], b + 4 * k, 4);
                std::memcpy(&p[2], c + 4 * k, 4);
                std::memcpy(&p[3], d + 4 * k, 4);
                float r = (p[0] + p[1] + p[2] + p[3]) * 0.25f;
                std::memcpy(o + 4 * k, &r, 4);
            }
        });
        return true;
    }
    if (format == FORMAT_RGB565) {
        boxGeneric(src, l, bpp, dst, [](uint8_t *o, const uint8_t *a, const uint8_t *b, const uint8_t *c, const uint8_t *d) {
            unsigned p[4] = {load16(a), load16(b), load16(c), load16(d)};
            unsigned r = 0, g = 0, bl = 0;
            for (unsigned v : p) {
                r += v >> 11;
                g += (v >> 5) & 63;
                bl += v & 31;
            }
            store16(o, (r / 4) << 11 | (g / 4) << 5 | (bl / 4));
        });
        return true;
    }
    if (format == FORMAT_X24) {
        boxGeneric(src, l, bpp, dst, [](uint8_t *o, const uint8_t *a, const uint8_t *b, const uint8_t *c, const uint8_t *d) {
            auto v = [](const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; };
            uint32_t r = (v(a) + v(b) + v(c) + v(d) + 2) >> 2;
            o[0] = uint8_t(r);
            o[1] = uint8_t(r >> 8);
            o[2] = uint8_t(r >> 16);
        });
        return true;
    }
    return false;
}

// Grows a one-level buffer to hold the whole chain, keeping level 0's bytes.
// A borrowed buffer cannot be resized: the chain goes into a buffer of our
// own and the caller's stays as it was. On failure nothing changes.
bool growToChain(unsigned char *&pixels, bool &ownsData, size_t level0, size_t chain) {
    unsigned char *grown;
    if (ownsData) {
        grown = static_cast<unsigned char *>(std::realloc(pixels, chain));
    } else {
        grown = static_cast<unsigned char *>(std::malloc(chain));
        if (grown != nullptr) std::memcpy(grown, pixels, level0);
    }
    if (grown == nullptr) return false;
    pixels = grown;
    ownsData = true;
    return true;
}

}  // namespace

bool Image::createMipMaps() {
    if (isCompressedFormat(format) || getBytesPerPixel(format) == 0 || pixels == nullptr) return false;
    if (width <= 0 || height <= 0) return false;

    // One level (or a count short of the chain, which no operation leaves):
    // grow the buffer to the whole chain, level 0 keeping its bytes.
    if (mipMapCount < getMipMapCountFromDimensions()) {
        size_t chain = getMipMappedSize(0, ALL_MIPMAPS, FORMAT_NONE);
        if (chain == SIZE_MAX) return false;
        if (!growToChain(pixels, ownsData, getMipMappedSize(0, 1, FORMAT_NONE), chain)) return false;
        mipMapCount = getMipMapCountFromDimensions();
    }

    Level l{width, height};
    unsigned char *src = pixels;
    while (l.w > 1 || l.h > 1) {
        unsigned char *dst = src + size_t(l.w) * size_t(l.h) * size_t(getBytesPerPixel(format));
        filterLevel(format, src, l, dst);
        l = {l.nextW(), l.nextH()};
        src = dst;
    }
    return true;
}

bool Image3D::createMipMaps() {
    if (format < FORMAT_NONE || format > FORMAT_RGBA8) return false;
    const int channels = getChannelCount(format);
    if (channels == 0 || pixels == nullptr) return true;  // an empty image has nothing to filter
    if (width <= 0 || height <= 0 || depth <= 0) return false;

    // One level (or a count short of the chain, which no operation leaves):
    // grow the buffer to the whole chain, level 0 keeping its bytes.
    if (mipMapCount < getMipMapCountFromDimensions()) {
        size_t chain = getMipMappedSize(0, ALL_MIPMAPS, FORMAT_NONE);
        if (chain == SIZE_MAX) return false;
        if (!growToChain(pixels, ownsData, getMipMappedSize(0, 1, FORMAT_NONE), chain)) return false;
        mipMapCount = getMipMapCountFromDimensions();
    }

    int w = width, h = height, d = depth;
    unsigned char *src = pixels;
    while (w > 1 || h > 1 || d > 1) {
        const size_t pitch = size_t(w) * channels, slice = pitch * size_t(h);
        const size_t right = w > 1 ? size_t(channels) : 0, below = h > 1 ? pitch : 0, behind = d > 1 ? slice : 0;
        const int nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1, nd = d > 1 ? d / 2 : 1;
        unsigned char *dst = src + slice * size_t(d), *out = dst;
        for (int z = 0; z < nd; z++) {
            for (int y = 0; y < nh; y++) {
                const unsigned char *row = src + (d > 1 ? size_t(2 * z) * slice : 0) + (h > 1 ? size_t(2 * y) * pitch : 0);
                for (int x = 0; x < nw; x++) {
                    const unsigned char *p = row + (w > 1 ? size_t(2 * x) * channels : 0);
                    for (int k = 0; k < channels; k++, out++) {
                        const unsigned char *q = p + k;
                        unsigned sum = q[0] + q[right] + q[below] + q[below + right] + q[behind] + q[behind + right] +
                                       q[behind + below] + q[behind + below + right];
                        *out = uint8_t((sum + 4) >> 3);
                    }
                }
            }
        }
        w = nw;
        h = nh;
        d = nd;
        src = dst;
    }
    return true;
}
