#include "image/image_io.h"

#include "utilities/job_pool.h"
#include "utilities/file_system.h"
#include "utilities/str.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define TARVO_SSSE3_SWAP 1
#endif

namespace image_io {

namespace {

// Rough cost of reading a byte into place and putting it in order, in the
// units parallelRows takes (about a nanosecond): 12 MiB take about a
// millisecond on one thread.
const double kInPlaceCostPerByte = 0.08;

inline uint64_t load64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void store64(uint8_t *p, uint64_t v) { std::memcpy(p, &v, 8); }

// Masks of the bytes k of a 24-byte group of eight 3-byte pixels with
// k % 3 == c, for the 8-byte word w of the group (bytes 8w to 8w + 7).
constexpr uint64_t classMask(int w, int c) {
    uint64_t m = 0;
    for (int b = 0; b < 8; b++)
        if ((8 * w + b) % 3 == c) m |= uint64_t(0xff) << (8 * b);
    return m;
}

#ifdef TARVO_SSSE3_SWAP
// Shuffle masks for sixteen 3-byte pixels (48 bytes, three vectors): byte i
// of output vector j comes from byte s of the group (s = k + 2, k or k - 2
// for k = 16j + i by k % 3); mask v of output j picks those bytes that lie
// in input vector v and zeroes the others (0x80).
struct ShuffleMasks {
    alignas(16) uint8_t m[3][3][16];
    constexpr ShuffleMasks() : m() {
        for (int j = 0; j < 3; j++)
            for (int v = 0; v < 3; v++)
                for (int i = 0; i < 16; i++) {
                    const int k = 16 * j + i, from = k % 3 == 0 ? k + 2 : k % 3 == 1 ? k : k - 2;
                    m[j][v][i] = uint8_t(from / 16 == v ? from % 16 : 0x80);
                }
    }
};
constexpr ShuffleMasks kShuffle;

// Sixteen pixels per step; returns the pixels done. In place is safe: each
// step loads its 48 bytes before it stores them.
__attribute__((target("ssse3"))) size_t swapRGB8Shuffle(uint8_t *dst, const uint8_t *src, size_t count) {
    auto mask = [](int j, int v) { return _mm_load_si128(reinterpret_cast<const __m128i *>(kShuffle.m[j][v])); };
    const __m128i m00 = mask(0, 0), m01 = mask(0, 1), m10 = mask(1, 0), m11 = mask(1, 1), m12 = mask(1, 2),
                  m21 = mask(2, 1), m22 = mask(2, 2);
    size_t i = 0;
    for (; i + 16 <= count; i += 16, src += 48, dst += 48) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 32));
        const __m128i o0 = _mm_or_si128(_mm_shuffle_epi8(a, m00), _mm_shuffle_epi8(b, m01));
        const __m128i o1 =
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m10), _mm_shuffle_epi8(b, m11)), _mm_shuffle_epi8(c, m12));
        const __m128i o2 = _mm_or_si128(_mm_shuffle_epi8(b, m21), _mm_shuffle_epi8(c, m22));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), o0);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 16), o1);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 32), o2);
    }
    return i;
}

// Masks for weaving sixteen bytes of each of three planes into sixteen
// 3-byte pixels: byte i of output vector j is byte (16j + i) / 3 of plane
// (16j + i) % 3.
struct WeaveMasks {
    alignas(16) uint8_t m[3][3][16];
    constexpr WeaveMasks() : m() {
        for (int j = 0; j < 3; j++)
            for (int c = 0; c < 3; c++)
                for (int i = 0; i < 16; i++) {
                    const int k = 16 * j + i;
                    m[j][c][i] = uint8_t(k % 3 == c ? k / 3 : 0x80);
                }
    }
};
constexpr WeaveMasks kWeave;

// Sixteen pixels per step; returns the pixels done.
__attribute__((target("ssse3"))) size_t weaveShuffle(uint8_t *dst, const uint8_t *p0, const uint8_t *p1,
                                                     const uint8_t *p2, size_t count) {
    __m128i m[3][3];
    for (int j = 0; j < 3; j++)
        for (int c = 0; c < 3; c++) m[j][c] = _mm_load_si128(reinterpret_cast<const __m128i *>(kWeave.m[j][c]));
    size_t i = 0;
    for (; i + 16 <= count; i += 16, dst += 48) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p0 + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p1 + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p2 + i));
        for (int j = 0; j < 3; j++) {
            const __m128i o = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m[j][0]), _mm_shuffle_epi8(b, m[j][1])),
                                           _mm_shuffle_epi8(c, m[j][2]));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 16 * j), o);
        }
    }
    return i;
}

bool haveShuffle() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

// Any byte order within 64 bytes in one instruction: 21 whole pixels per
// step, the 64th byte (the next pixel's first) passed through unchanged
// and rewritten by the next step. In place is safe: each step loads before
// it stores, and the passed-through byte is the one already there. Needs
// 64 bytes from each step's start, so it stops one pixel early.
struct PermuteOrder {
    alignas(64) uint8_t k[64];
    constexpr PermuteOrder() : k() {
        for (int i = 0; i < 63; i++) k[i] = uint8_t(i - i % 3 + 2 - i % 3);
        k[63] = 63;
    }
};
constexpr PermuteOrder kPermute;

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t swapRGB8Permute(uint8_t *dst, const uint8_t *src,
                                                                            size_t count) {
    const __m512i permute = _mm512_load_si512(kPermute.k);
    size_t i = 0;
    for (; i + 22 <= count; i += 21, src += 63, dst += 63)
        _mm512_storeu_si512(dst, _mm512_maskz_permutexvar_epi8(~__mmask64(0), permute, _mm512_loadu_si512(src)));
    return i;
}

// Eight 4-byte pixels per step, red and blue exchanged within each.
__attribute__((target("avx2"))) size_t swapRGBA8Shuffle(uint8_t *dst, const uint8_t *src, size_t count) {
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4, 7,
                                           10, 9, 8, 11, 14, 13, 12, 15);
    size_t i = 0;
    for (; i + 8 <= count; i += 8, src += 32, dst += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst), _mm256_shuffle_epi8(v, order));
    }
    return i;
}

bool havePermute() {
    static const bool have = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512vbmi");
    return have;
}

bool haveWideShuffle() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

}  // namespace

void copySwappingRedBlue(uint8_t *dst, const uint8_t *src, size_t count, int pixelBytes) {
    size_t i = 0;
    if (pixelBytes == 4) {
#ifdef TARVO_SSSE3_SWAP
        if (haveWideShuffle()) {
            i = swapRGBA8Shuffle(dst, src, count);
            src += 4 * i;
            dst += 4 * i;
        }
#endif
#ifdef __SSE2__
        const __m128i greenAlpha = _mm_set1_epi32(int(0xff00ff00u)), low = _mm_set1_epi32(0xff);
        for (; i + 4 <= count; i += 4, src += 16, dst += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
            __m128i redBlue = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low),
                                           _mm_slli_epi32(_mm_and_si128(v, low), 16));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_or_si128(_mm_and_si128(v, greenAlpha), redBlue));
        }
#endif
        for (; i < count; i++, src += 4, dst += 4) {
            uint32_t v;
            std::memcpy(&v, src, 4);
            v = (v & 0xff00ff00u) | ((v >> 16) & 0xffu) | ((v & 0xffu) << 16);
            std::memcpy(dst, &v, 4);
        }
        return;
    }
#ifdef TARVO_SSSE3_SWAP
    if (havePermute()) {
        i = swapRGB8Permute(dst, src, count);
        src += 3 * i;
        dst += 3 * i;
    }
    if (haveShuffle()) {
        const size_t more = swapRGB8Shuffle(dst, src, count - i);
        i += more;
        src += 3 * more;
        dst += 3 * more;
    }
#endif
    // Eight pixels are three words; taken as one 192-bit number X, the
    // result is X's green bytes, its red-or-blue bytes moved two places
    // down (X >> 16) into byte 0 of each pixel and two places up (X << 16)
    // into byte 2. Bytes that cross a word come from the neighbour word.
    for (; i + 8 <= count; i += 8, src += 24, dst += 24) {
        const uint64_t w0 = load64(src), w1 = load64(src + 8), w2 = load64(src + 16);
        store64(dst, (w0 & classMask(0, 1)) | (((w0 >> 16) | (w1 << 48)) & classMask(0, 0)) |
                         ((w0 << 16) & classMask(0, 2)));
        store64(dst + 8, (w1 & classMask(1, 1)) | (((w1 >> 16) | (w2 << 48)) & classMask(1, 0)) |
                             (((w1 << 16) | (w0 >> 48)) & classMask(1, 2)));
        store64(dst + 16, (w2 & classMask(2, 1)) | ((w2 >> 16) & classMask(2, 0)) |
                              (((w2 << 16) | (w1 >> 48)) & classMask(2, 2)));
    }
    for (; i < count; i++, src += 3, dst += 3) {
        const uint8_t r = src[0];
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = r;
    }
}

bool readRowsIntoPlace(InputFile &in, uint64_t offset, uint8_t *image, size_t rows, size_t rowBytes, bool bottomFirst,
                       int swapPixelBytes) {
    if (rows == 0 || rowBytes == 0) return true;
    const size_t perRead = rowBytes >= kReadChunk ? 1 : kReadChunk / rowBytes;
    const size_t pixelsPerRow = swapPixelBytes > 0 ? rowBytes / size_t(swapPixelBytes) : 0;
    const size_t reads = (rows + perRead - 1) / perRead;
    std::atomic<bool> ok{true};
    // Each read is a piece of its own: its rows come from their own place
    // in the file and go to their own place in the image, so the pieces are
    // shared out over threads. The file is read at given offsets, which
    // several threads may do at once.
    JobPool::process().forRanges(reads, double(perRead * rowBytes) * kInPlaceCostPerByte, [&](size_t firstRead, size_t endRead) {
        std::vector<uint8_t> spare(bottomFirst ? rowBytes : 0);
        for (size_t first = size_t(firstRead) * perRead; first < size_t(endRead) * perRead && first < rows;
             first += perRead) {
            if (!ok.load(std::memory_order_relaxed)) return;
            const size_t n = rows - first < perRead ? rows - first : perRead;
            // File rows first .. first + n - 1 go to image rows top .. top + n - 1.
            const size_t top = bottomFirst ? rows - first - n : first;
            uint8_t *block = image + top * rowBytes;
            if (!in.read(offset + uint64_t(first) * rowBytes, n * rowBytes, block)) {
                ok = false;
                return;
            }
            if (!bottomFirst) {
                if (swapPixelBytes > 0) copySwappingRedBlue(block, block, n * pixelsPerRow, swapPixelBytes);
                continue;
            }
            for (size_t a = 0; a < (n + 1) / 2; a++) {
                const size_t b = n - 1 - a;
                uint8_t *upper = block + a * rowBytes, *lower = block + b * rowBytes;
                if (a == b) {
                    if (swapPixelBytes > 0) copySwappingRedBlue(upper, upper, pixelsPerRow, swapPixelBytes);
                } else if (swapPixelBytes == 0) {
                    std::memcpy(spare.data(), upper, rowBytes);
                    std::memcpy(upper, lower, rowBytes);
                    std::memcpy(lower, spare.data(), rowBytes);
                } else {
                    copySwappingRedBlue(spare.data(), upper, pixelsPerRow, swapPixelBytes);
                    copySwappingRedBlue(upper, lower, pixelsPerRow, swapPixelBytes);
                    std::memcpy(lower, spare.data(), rowBytes);
                }
            }
        }
    });
    return ok;
}

void weavePlanes(uint8_t *dst, const uint8_t *p0, const uint8_t *p1, const uint8_t *p2, size_t count) {
    size_t i = 0;
#ifdef TARVO_SSSE3_SWAP
    if (haveShuffle()) i = weaveShuffle(dst, p0, p1, p2, count);
#endif
    for (dst += 3 * i; i < count; i++, dst += 3) {
        dst[0] = p0[i];
        dst[1] = p1[i];
        dst[2] = p2[i];
    }
}

void swapRedBlue(unsigned char *p, size_t count, size_t step) {
    if (step == 3 || step == 4) {
        copySwappingRedBlue(p, p, count, int(step));
        return;
    }
    for (size_t i = 0; i < count; i++, p += step) {
        unsigned char t = p[0];
        p[0] = p[2];
        p[2] = t;
    }
}

void copyRowToBlueFirst(uint8_t *dst, const unsigned char *src, int width, int channels, bool useRGBA) {
    if (useRGBA)
        copySwappingRedBlue(dst, src, size_t(width), channels);
    else
        std::memcpy(dst, src, size_t(width) * channels);
}

bool InputStream::read(void *into, size_t n) {
    uint8_t *out = static_cast<uint8_t *>(into);
    if (source.memoryBytes() != nullptr) {
        if (!source.read(next, n, out)) return false;
        next += n;
        return true;
    }
    while (n > 0) {
        if (at == held) {
            const uint64_t left = source.size() - next;
            const size_t want = left < kReadAhead ? size_t(left) : kReadAhead;
            buffer.resize(kReadAhead);
            if (want == 0 || !source.read(next, want, buffer.data())) return false;
            next += want;
            at = 0;
            held = want;
        }
        const size_t k = n < held - at ? n : held - at;
        std::memcpy(out, buffer.data() + at, k);
        at += k;
        out += k;
        n -= k;
    }
    return true;
}

bool InputFile::open(const char *filename) {
    close();
    if (filename == nullptr) return false;
    file = files::openForReading(filename);
    if (file == nullptr) return false;
    unsigned long long size = 0;
    if (!files::sizeOf(file, size)) {
        close();
        return false;
    }
    bytes = uint64_t(size);
    return true;
}

void InputFile::openMemory(const uint8_t *data, size_t size) {
    close();
    memory = data;
    bytes = data != nullptr ? size : 0;
}

void InputFile::close() {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
    memory = nullptr;
    bytes = 0;
}

bool InputFile::read(uint64_t offset, size_t n, void *into) {
    if ((file == nullptr && memory == nullptr) || offset > bytes || n > bytes - offset) return false;
    if (n == 0) return true;
    if (memory != nullptr) {
        std::memcpy(into, memory + offset, n);
        return true;
    }
    return files::readAt(file, offset, into, n);
}

unsigned char *allocateForReader(size_t bytes, size_t filled) {
    unsigned char *buffer = static_cast<unsigned char *>(std::malloc(bytes));
    if (buffer != nullptr && filled < bytes) std::memset(buffer + filled, 0, bytes - filled);
    return buffer;
}

bool extensionIs(const char *dot, const char *ext) { return dot != nullptr && equalsIgnoringCase(dot, ext); }

}  // namespace image_io
