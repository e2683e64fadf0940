/*
 * Builds mipmap chains with createMipMaps and compares them byte for byte with expected values,
 * for flat images and for volumes. A typical case fills level 0, creates the chain and reads
 * everything from getPixels(1) to the end of getMipMappedSize(). Because the comparison is exact,
 * it fixes the rounding of each format tested as well as the layout of the levels. Other cases
 * cover chains that already exist, borrowed buffers, odd sizes and formats that must be refused
 * without changing the image.
 */
#include "image/image.h"
#include "image_fixtures.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Stores each value low byte first, as 16-bit pixels lie in memory on a little-endian machine:
// 0x3c00 becomes 00 3c. Bits above the sixteenth are dropped.
std::vector<uint8_t> words(std::initializer_list<unsigned> values) {
    std::vector<uint8_t> v;
    for (unsigned x : values) {
        v.push_back(uint8_t(x));
        v.push_back(uint8_t(x >> 8));
    }
    return v;
}

// Copies the floats' own bytes, so the expected levels must match bit for bit. The cases therefore
// use values whose averages are exact in binary, such as 10.5 / 4 = 2.625.
std::vector<uint8_t> floats(std::initializer_list<float> values) {
    std::vector<uint8_t> v(values.size() * 4);
    std::memcpy(v.data(), values.begin(), v.size());
    return v;
}

// Each byte equals its index, wrapping after 255, so an average can be worked out from the
// positions alone.
std::vector<uint8_t> patternRamp(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) v[i] = uint8_t(i);
    return v;
}

}  // namespace

// Each filter on a small level: the expected bytes of the whole chain after level 0.
TEST(CreateMipMaps, BoxFilterOfEachFormat) {
    const struct {
        const char *name;
        int w, h;
        FORMAT format;
        // `rest` holds all levels after level 0, end to end. For 10 20 30 41 the first step gives
        // 15 and (30 + 41 + 1) >> 1 = 36, the second (15 + 36 + 1) >> 1 = 26. Averaging the four
        // original bytes would give 25, so each level must come from the rounded one above it.
        // RGB565 drops the fraction instead: reds 31 31 31 30 sum to 123, and 123 / 4 gives 30.
        std::vector<uint8_t> level0, rest;
    } cases[] = {
        {"I8 4x1 pairs horizontally", 4, 1, FORMAT_I8, {10, 20, 30, 41}, {15, 36, 26}},
        {"I8 1x4 pairs vertically", 1, 4, FORMAT_I8, {10, 20, 30, 41}, {15, 36, 26}},
        {"I8 rounds ties up", 2, 2, FORMAT_I8, {1, 1, 2, 2}, {2}},
        {"I8 rounds to nearest", 2, 2, FORMAT_I8, {1, 1, 1, 2}, {1}},
        {"IA8 per byte", 2, 1, FORMAT_IA8, {0, 255, 3, 0}, {2, 128}},
        {"RGB8 per byte", 2, 2, FORMAT_RGB8, {0, 10, 255, 4, 10, 255, 0, 10, 255, 4, 13, 254}, {2, 11, 255}},
        {"RGB565 truncates", 2, 2, FORMAT_RGB565, words({31u << 11, 31u << 11, 31u << 11, 30u << 11}), words({30u << 11})},
        {"RGB565 fields apart", 2, 1, FORMAT_RGB565, words({0xffff, 0x0000}), words({15u << 11 | 31u << 5 | 15u})},
        {"I16 rounds", 2, 2, FORMAT_I16, words({1000, 2000, 3000, 4001}), words({2500})},
        {"RGBA16 per channel", 2, 1, FORMAT_RGBA16, words({65535, 0, 1, 7, 65535, 0, 2, 8}), words({65535, 0, 2, 8})},
        {"I16F as floats", 2, 2, FORMAT_I16F, words({0x3c00, 0x4000, 0x4200, 0x4400}), words({0x4100})},  // 1 2 3 4 -> 2.5
        {"I32F exact quarter", 2, 2, FORMAT_I32F, floats({1.0f, 2.0f, 3.0f, 4.5f}), floats({2.625f})},
        {"IA32F per channel", 2, 1, FORMAT_IA32F, floats({1.0f, -1.0f, 2.0f, -3.0f}), floats({1.5f, -2.0f})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        fillImage(image, c.w, c.h, c.format, c.level0);
        ASSERT_TRUE(image.createMipMaps());
        ASSERT_EQ(image.getMipMapCount(), image.getMipMapCountFromDimensions());
        std::vector<uint8_t> rest(image.getPixels(1), image.getPixels() + image.getMipMappedSize());
        EXPECT_EQ(rest, c.rest);
        EXPECT_EQ(levelBytes(image, 0), c.level0);
    }
}

// The vector path (four RGBA8 pixels at a time) and its scalar tail
// against the rule itself, on widths around the vector size.
TEST(CreateMipMaps, RGBA8RowsOfEveryWidthMatchTheRule) {
    // All widths are even, so no column is dropped. The halves are 1, 3, 4, 5, 8, 9 and 17, which
    // gives rows shorter than a vector, whole vectors and vectors with a remainder.
    for (int w : {2, 6, 8, 10, 16, 18, 34}) {
        SCOPED_TRACE(w);
        const int h = 4;
        std::vector<uint8_t> src = patternBytes(size_t(w) * h * 4, uint32_t(w));
        Image image;
        fillImage(image, w, h, FORMAT_RGBA8, src);
        ASSERT_TRUE(image.createMipMaps());
        const uint8_t *level1 = image.getPixels(1);
        const int nw = w / 2;
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < nw; x++)
                for (int k = 0; k < 4; k++) {
                    auto at = [&](int sx, int sy) { return int(src[(size_t(sy) * w + sx) * 4 + k]); };
                    // Adding 2 before the shift rounds to nearest with ties up: a sum of 6 gives 8
                    // >> 2 = 2. The height of 4 makes two rows in level 1, so 2 * y + 1 stays
                    // within the source.
                    int want = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1) + 2) >> 2;
                    ASSERT_EQ(level1[(size_t(y) * nw + x) * 4 + k], want) << x << "," << y << " byte " << k;
                }
    }
}

TEST(CreateMipMaps, FullChainIsRecomputedInPlace) {
    Image fresh, stale;
    std::vector<uint8_t> level0 = patternBytes(8 * 8 * 3);
    fillImage(fresh, 8, 8, FORMAT_RGB8, level0);
    ASSERT_TRUE(fresh.createMipMaps());

    // The length is taken from the finished chain of `fresh`, so the buffer has exactly the size
    // of a full chain. The true passed to fillImage below marks the data as such a chain.
    std::vector<uint8_t> chain = patternBytes(fresh.getMipMappedSize(), 99);  // garbage after level 0
    std::copy(level0.begin(), level0.end(), chain.begin());
    fillImage(stale, 8, 8, FORMAT_RGB8, chain, true);
    const size_t size = stale.getMipMappedSize();
    ASSERT_TRUE(stale.createMipMaps());
    EXPECT_EQ(stale.getMipMappedSize(), size);
    // Any level left uncomputed would still hold the filler bytes and differ from the fresh chain.
    for (int level = 0; level < fresh.getMipMapCount(); level++) EXPECT_EQ(levelBytes(stale, level), levelBytes(fresh, level));
}

TEST(CreateMipMaps, OddSizesStayInsideEachLevel) {
    // 5x3 -> 2x1 -> 1x1: the last column and row are dropped, nothing
    // outside a level is read (the sanitizer build checks the bounds).
    std::vector<uint8_t> src(5 * 3 * 3);
    // With byte value equal to index and 15 bytes a row, the neighbour to the right is 3 higher
    // and the one below 15 higher, which is where the sums below come from.
    for (size_t i = 0; i < src.size(); i++) src[i] = uint8_t(i);
    Image image;
    fillImage(image, 5, 3, FORMAT_RGB8, src);
    ASSERT_TRUE(image.createMipMaps());
    EXPECT_EQ(image.getMipMapCount(), 3);
    // Pixel (0,0) of level 1 from source pixels (0,0), (1,0), (0,1), (1,1).
    EXPECT_EQ(levelBytes(image, 1)[0], (0 + 3 + 15 + 18 + 2) >> 2);
    // Pixel (1,0) averages source columns 2 and 3: (60 + 2) >> 2 = 15. Column 4 and row 2 have no
    // partner and do not contribute.
    EXPECT_EQ(levelBytes(image, 1)[3], (6 + 9 + 21 + 24 + 2) >> 2);
}

TEST(CreateMipMaps, RefusesCompressedAndEmptyImages) {
    Image dxt;
    // 8x8 in DXT1 is four blocks of 8 bytes, 32 in all.
    std::vector<uint8_t> blocks = patternBytes(32);
    fillImage(dxt, 8, 8, FORMAT_DXT1, blocks);
    unsigned char *before = dxt.getPixels();
    EXPECT_FALSE(dxt.createMipMaps());
    // The same pointer, level count and bytes show that the refusal happens before anything is
    // reallocated or overwritten.
    EXPECT_EQ(dxt.getPixels(), before);
    EXPECT_EQ(dxt.getMipMapCount(), 1);
    EXPECT_EQ(levelBytes(dxt, 0), blocks);

    Image empty;
    EXPECT_FALSE(empty.createMipMaps());
}

TEST(CreateMipMaps, BorrowedBufferIsCopiedNotResized) {
    unsigned char borrowed[4] = {10, 20, 30, 41};
    Image image;
    // The chain needs 4 + 2 + 1 = 7 bytes but this stack buffer has 4 and does not belong to the
    // image. createMipMaps must therefore move to a buffer of its own and neither grow nor free
    // this one.
    image.loadFromMemory(borrowed, 4, 1, FORMAT_I8, false, false);
    ASSERT_TRUE(image.createMipMaps());
    EXPECT_NE(image.getPixels(), borrowed);
    EXPECT_TRUE(image.getOwnsData());
    EXPECT_EQ(levelBytes(image, 2), std::vector<uint8_t>{26});
    EXPECT_EQ(borrowed[3], 41);
}

TEST(CreateMipMaps, VolumeBoxFilter) {
    const struct {
        const char *name;
        int w, h, d;
        FORMAT format;
        // Up to eight voxels go into one, with half added before dividing: a sum of 4 gives (4 +
        // 4) >> 3 = 1. An axis of size 1 is not halved, so 1x1x4 averages pairs of slices: 0 8
        // gives 4, 16 17 gives 17, and those two give (21 + 1) >> 1 = 11.
        std::vector<uint8_t> level0, rest;
    } cases[] = {
        {"2x2x2 cube", 2, 2, 2, FORMAT_I8, {0, 0, 0, 0, 0, 0, 0, 4}, {1}},
        {"2x2x2 rounds ties up", 2, 2, 2, FORMAT_I8, {0, 0, 0, 0, 1, 1, 1, 1}, {1}},
        {"1x1x4 pairs slices", 1, 1, 4, FORMAT_I8, {0, 8, 16, 17}, {4, 17, 11}},
        {"2x1x1 RGB8", 2, 1, 1, FORMAT_RGB8, {0, 100, 255, 1, 100, 254}, {1, 100, 255}},
        {"4x4x2 chain", 4, 4, 2, FORMAT_I8, std::vector<uint8_t>(32, 8), std::vector<uint8_t>(5, 8)},
        // Odd sizes drop the last column, row and slice: voxels 0 1 3 4 9 10 12 13.
        {"3x3x3 stays inside", 3, 3, 3, FORMAT_I8, patternRamp(27), {(52 + 4) >> 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Image3D volume;
        fillImage3D(volume, c.w, c.h, c.d, c.format, c.level0);
        ASSERT_TRUE(volume.createMipMaps());
        EXPECT_EQ(volume.getMipMapCount(), volume.getMipMapCountFromDimensions());
        std::vector<uint8_t> rest(volume.getPixels(1), volume.getPixels() + volume.getMipMappedSize());
        EXPECT_EQ(rest, c.rest);
    }
}

TEST(CreateMipMaps, VolumeRefusesFormatsBeyond8Bit) {
    for (FORMAT f : {FORMAT_I16, FORMAT_RGBA32F, FORMAT_RGB565, FORMAT_DXT1}) {
        Image3D volume;
        // 256 bytes are enough for every format in the list; the largest, RGBA32F, takes 8 voxels
        // of 16 bytes, or 128.
        fillImage3D(volume, 2, 2, 2, f, patternBytes(256));
        EXPECT_FALSE(volume.createMipMaps()) << f;
        EXPECT_EQ(volume.getMipMapCount(), 1);
    }
}
