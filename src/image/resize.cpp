// Resampling of level 0 to a new size: nearest, bilinear in 8.8 fixed
// point, and bicubic (cubic convolution with parameter -1) with 7
// fractional bits. Output (x, y) maps to source x * (W - 1) / (N - 1), so
// the corners of the output sit exactly on the corners of the source.
//
// Sizes of 1: an output of one column (row) samples the source's centre,
// where the step (W - 1) / (N - 1) has no meaning; a source of one column
// (row) gives every output that column. Neighbours past the last column or
// row, and bicubic samples outside the image, repeat the edge.
//
// 16-bit integer formats are resampled per 16-bit channel with the same
// arithmetic.
#include "image/image.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

// Source position of output i out of n, in fixed point with `bits`
// fractional bits, over a source of `size` samples.
int64_t sourcePosition(int64_t i, int64_t n, int64_t size, int bits) {
    if (n <= 1) return ((size - 1) << bits) / 2;
    return i * (size - 1) * (int64_t(1) << bits) / (n - 1);
}

int clampIndex(int64_t i, int size) { return i < 0 ? 0 : i >= size ? size - 1 : int(i); }

template <class T>
struct Source {
    const T *data;
    int w, h, c;
    int64_t at(int x, int y, int k) const { return data[(size_t(y) * w + x) * c + k]; }
};

template <class T>
void resizeNearest(const Source<T> &s, int n, int m, T *out) {
    for (int y = 0; y < m; y++) {
        int sy = int(sourcePosition(y, m, s.h, 0));
        for (int x = 0; x < n; x++) {
            int sx = int(sourcePosition(x, n, s.w, 0));
            const T *p = s.data + (size_t(sy) * s.w + sx) * s.c;
            for (int k = 0; k < s.c; k++) *out++ = p[k];
        }
    }
}

// C is the channel count when known at compile time, 0 to take it from s.
template <class T, int C>
void resizeBilinear(const Source<T> &s, int n, int m, T *out) {
    const int channels = C > 0 ? C : s.c;
    // 8-bit samples times weights of up to 65536 fit in 32 bits.
    using W = typename std::conditional<sizeof(T) == 1, uint32_t, uint64_t>::type;
    // Column positions are the same on every row: work them out once.
    const size_t columns = static_cast<size_t>(n);
    std::vector<size_t> left(columns), right(columns);
    std::vector<uint32_t> fraction(columns);
    for (int x = 0; x < n; x++) {
        int64_t sx = sourcePosition(x, n, s.w, 8);
        const int x0 = int(sx >> 8);
        left[size_t(x)] = size_t(x0) * s.c;
        right[size_t(x)] = size_t(clampIndex(x0 + 1, s.w)) * s.c;
        fraction[size_t(x)] = uint32_t(sx & 255);
    }
    const size_t pitch = size_t(s.w) * s.c;
    for (int y = 0; y < m; y++) {
        int64_t sy = sourcePosition(y, m, s.h, 8);
        // The last row would sit exactly on the last source row and need a
        // row below it; one step back blends rows H-2 and H-1 at 255/256.
        if (y == m - 1 && m > 1 && sy > 0) sy -= 1;
        const int y0 = int(sy >> 8);
        const T *row0 = s.data + size_t(y0) * pitch;
        const T *row1 = s.data + size_t(clampIndex(y0 + 1, s.h)) * pitch;
        const W fy = W(sy & 255);
        for (int x = 0; x < n; x++) {
            const W fx = fraction[size_t(x)];
            const W w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy, w11 = fx * fy;
            const T *a = row0 + left[size_t(x)], *b = row0 + right[size_t(x)];
            const T *c = row1 + left[size_t(x)], *d = row1 + right[size_t(x)];
            for (int k = 0; k < channels; k++) *out++ = T((a[k] * w00 + b[k] * w10 + c[k] * w01 + d[k] * w11) >> 16);
        }
    }
}

// p1 + T(p2 - p0) + T^2(2p0 - 2p1 + p2 - p3) + T^3(p3 + p1 - p0 - p2) with
// T = t / 128, in integers (the shift is arithmetic).
int64_t cubic(int64_t p0, int64_t p1, int64_t p2, int64_t p3, int64_t t) {
    return (t * (t * ((p0 - p1) * 128 + (t - 128) * (p3 + p1 - p0 - p2)) + (p2 - p0) * 16384) + p1 * 2097152) >> 21;
}

template <class T>
void resizeBicubic(const Source<T> &s, int n, int m, T *out, int64_t maxValue) {
    for (int y = 0; y < m; y++) {
        int64_t sy = sourcePosition(y, m, s.h, 7);
        const int y0 = int(sy >> 7);
        const int64_t ty = sy & 127;
        int rows[4];
        for (int j = 0; j < 4; j++) rows[j] = clampIndex(int64_t(y0) - 1 + j, s.h);
        for (int x = 0; x < n; x++) {
            int64_t sx = sourcePosition(x, n, s.w, 7);
            const int x0 = int(sx >> 7);
            const int64_t tx = sx & 127;
            int cols[4];
            for (int i = 0; i < 4; i++) cols[i] = clampIndex(int64_t(x0) - 1 + i, s.w);
            for (int k = 0; k < s.c; k++) {
                int64_t r[4];
                for (int j = 0; j < 4; j++)
                    r[j] = cubic(s.at(cols[0], rows[j], k), s.at(cols[1], rows[j], k), s.at(cols[2], rows[j], k),
                                 s.at(cols[3], rows[j], k), tx);
                int64_t v = cubic(r[0], r[1], r[2], r[3], ty);
                *out++ = T(v < 0 ? 0 : v > maxValue ? maxValue : v);
            }
        }
    }
}

template <class T>
void resample(const unsigned char *src, int w, int h, int channels, int n, int m, RESIZE_METHOD method,
              unsigned char *dst, int64_t maxValue) {
    Source<T> s{reinterpret_cast<const T *>(src), w, h, channels};
    T *out = reinterpret_cast<T *>(dst);
    switch (method) {
        case RESIZE_NEAREST: resizeNearest(s, n, m, out); break;
        case RESIZE_BILINEAR:
            switch (channels) {
                case 1: resizeBilinear<T, 1>(s, n, m, out); break;
                case 3: resizeBilinear<T, 3>(s, n, m, out); break;
                case 4: resizeBilinear<T, 4>(s, n, m, out); break;
                default: resizeBilinear<T, 0>(s, n, m, out); break;
            }
            break;
        default: resizeBicubic(s, n, m, out, maxValue); break;
    }
}

}  // namespace

bool Image::resize(int newWidth, int newHeight, RESIZE_METHOD method) {
    if (isFloatFormat(format) || format > FORMAT_RGBA16 || getChannelCount(format) == 0) return false;
    if (pixels == nullptr || width <= 0 || height <= 0 || newWidth <= 0 || newHeight <= 0) return false;
    if (method != RESIZE_NEAREST && method != RESIZE_BILINEAR && method != RESIZE_BICUBIC) return false;

    const int channels = getChannelCount(format);
    uint64_t size = 0;
    if (!computeMipMappedSize(newWidth, newHeight, 1, 0, 1, format, size) || size > uint64_t(SIZE_MAX)) return false;
    unsigned char *out = static_cast<unsigned char *>(std::malloc(size_t(size)));
    if (out == nullptr) return false;

    if (is16BitFormat(format)) {
        resample<uint16_t>(pixels, width, height, channels, newWidth, newHeight, method, out, 65535);
    } else {
        resample<uint8_t>(pixels, width, height, channels, newWidth, newHeight, method, out, 255);
    }

    freeData();
    pixels = out;
    width = newWidth;
    height = newHeight;
    mipMapCount = 1;
    return true;
}
