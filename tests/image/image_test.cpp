/*
 * Checks the pixel format queries, the size arithmetic of mipmap chains and the ownership of pixel
 * buffers in Image and Image3D. The size tests load a null pointer that the image does not own, so
 * dimensions far beyond real memory can be used and no pixel is touched. The buffer tests either
 * hand over a malloc'd copy through fillImage, which the image must free, or lend a local array,
 * which it must leave alone. Expected sizes are worked out by hand from the rule that each level
 * halves the sides, rounding down but never below 1.
 */
#include "image/image.h"
#include "image_fixtures.h"

#include <gtest/gtest.h>

// For the block-compressed formats getBytesPerPixel gives the size of a block, so DXT1 has 8 in
// both columns. Float formats count as plain too, while RGB565 is neither plain nor compressed.
// The last row pair uses numbers that are no format, and these must give zeros and false.
TEST(ImageFormats, PropertiesByValue) {
    const struct { int format, channels, bytes, block; bool plain, flt, compressed; } cases[] = {
        {FORMAT_NONE, 0, 0, 0, false, false, false},   {FORMAT_I8, 1, 1, 0, true, false, false},
        {FORMAT_RGBA8, 4, 4, 0, true, false, false},   {FORMAT_I16, 1, 2, 0, true, false, false},
        {FORMAT_RGBA16, 4, 8, 0, true, false, false},  {FORMAT_I16F, 1, 2, 0, true, true, false},
        {FORMAT_RGBA16F, 4, 8, 0, true, true, false},  {FORMAT_RGB32F, 3, 12, 0, true, true, false},
        {FORMAT_RGBA32F, 4, 16, 0, true, true, false}, {FORMAT_RGB565, 3, 2, 0, false, false, false},
        {FORMAT_DXT1, 3, 8, 8, false, false, true},    {FORMAT_DXT3, 4, 16, 16, false, false, true},
        {FORMAT_DXT5, 4, 16, 16, false, false, true},  {FORMAT_ATI2, 2, 16, 16, false, false, true},
        {FORMAT_X16, 1, 2, 0, false, false, false},    {FORMAT_X24, 1, 3, 0, false, false, false},
        {24, 0, 0, 0, false, false, false},            {-1, 0, 0, 0, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(getChannelCount(c.format), c.channels);
        EXPECT_EQ(getBytesPerPixel(c.format), c.bytes);
        EXPECT_EQ(getBytesPerBlock(c.format), c.block);
        EXPECT_EQ(isPlainFormat(c.format), c.plain);
        EXPECT_EQ(isFloatFormat(c.format), c.flt);
        EXPECT_EQ(isCompressedFormat(c.format), c.compressed);
    }
}

// The first row is 4 bytes times 256*256 + 128*128 + ... + 1 = 87381 pixels, which is 349524.
// Compressed levels round up to whole blocks of 4 x 4, so the 2 x 2 and 1 x 1 levels still cost a
// full block.
TEST(ImageSizes, ChainWalk) {
    const struct { int w, h; FORMAT format; int levels; size_t chainBytes; } cases[] = {
        {256, 256, FORMAT_RGBA8, 9, 349524},
        {8, 2, FORMAT_RGB8, 4, 69},     // 8x2, 4x1, 2x1, 1x1
        {8, 8, FORMAT_DXT1, 4, 56},     // 4 + 1 + 1 + 1 blocks of 8
        {8, 8, FORMAT_DXT5, 4, 112},
        {300, 10, FORMAT_I8, 9, 0},     // only the count checked
        {1, 1, FORMAT_RGBA32F, 1, 16},
        {6, 1, FORMAT_DXT1, 3, 32},     // 2 blocks, then 1, then 1
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Image image;
        image.loadFromMemory(nullptr, c.w, c.h, c.format, false, true);
        EXPECT_EQ(image.getMipMapCountFromDimensions(), c.levels);
        EXPECT_EQ(image.getMipMapCount(), c.levels);
        // A zero in the table means that the byte total is not checked for that row.
        if (c.chainBytes) {
            EXPECT_EQ(image.getMipMappedSize(0, ALL_MIPMAPS, FORMAT_NONE), c.chainBytes);
        }
        // A count past the chain is harmless: the walk stops at 1x1.
        EXPECT_EQ(image.getMipMappedSize(0, c.levels + 5), image.getMipMappedSize(0, c.levels));
    }
}

// The chain has 16 + 4 + 2 + 1 = 23 pixels, the figure behind the totals below. A level beyond the
// end still reports a side of 1, and a size can be asked for in another format than the image's
// own.
TEST(ImageSizes, LevelDimensionsAndOtherFormats) {
    Image image;
    image.loadFromMemory(nullptr, 8, 2, FORMAT_RGB8, false, true);
    EXPECT_EQ(image.getWidth(0), 8);
    EXPECT_EQ(image.getHeight(1), 1);
    EXPECT_EQ(image.getHeight(3), 1);
    EXPECT_EQ(image.getWidth(3), 1);
    EXPECT_EQ(image.getWidth(40), 1);
    EXPECT_EQ(image.getMipMappedSize(1, 1), 12u);  // 4x1
    EXPECT_EQ(image.getMipMappedSize(0, ALL_MIPMAPS, FORMAT_RGBA16), 23u * 8);
    EXPECT_EQ(image.getPixelCount(0, ALL_MIPMAPS), 23u);
    EXPECT_EQ(image.getPixelCount(2, 2), 3u);

    Image one;
    one.loadFromMemory(nullptr, 1, 1, FORMAT_RGBA8, false, false);
    // Level 1 of a 1 x 1 image does not exist, yet a walk starting there still counts one pixel,
    // here 4 bytes.
    EXPECT_EQ(one.getMipMappedSize(1, 1, FORMAT_NONE), 4u);
}

// Depth halves along with the other sides, so the small volume has 32 + 4 + 1 = 37 voxels, and 16
// slices give the tall one five levels although its width and height reach 1 after two.
TEST(ImageSizes, VolumeWalk) {
    Image3D small;
    small.loadFromMemory(nullptr, 4, 4, 2, FORMAT_I8, false, true);
    EXPECT_EQ(small.getMipMapCount(), 3);                 // 4x4x2, 2x2x1, 1x1x1
    EXPECT_EQ(small.getMipMappedSize(0, ALL_MIPMAPS), 37u);
    EXPECT_EQ(small.getDepth(1), 1);
    Image3D tall;
    tall.loadFromMemory(nullptr, 2, 2, 16, FORMAT_I8, false, true);
    EXPECT_EQ(tall.getMipMapCount(), 5);  // depth decides

    Image3D lightMap;
    lightMap.loadFromMemory(nullptr, 128, 64, 128, FORMAT_I8, false, false);
    EXPECT_EQ(lightMap.getMipMappedSize(0, lightMap.getMipMapCount()), 1048576u);
}

// The 2D case needs about 2^66 bytes for level 0 alone, more than 64 bits can hold, so the size
// must stick at SIZE_MAX.
TEST(ImageSizes, HugeDimensionsSaturateInsteadOfWrapping) {
    Image image;
    image.loadFromMemory(nullptr, 0x7fffffff, 0x7fffffff, FORMAT_RGBA32F, false, true);
    EXPECT_EQ(image.getMipMappedSize(), SIZE_MAX);
    Image3D volume;
    volume.loadFromMemory(nullptr, 0x7fffffff, 0x7fffffff, 0x7fffffff, FORMAT_I8, false, false);
    EXPECT_EQ(volume.getMipMappedSize(0, 1), SIZE_MAX);
    uint64_t bytes = 7;
    // On overflow the function returns false and leaves its output as it was, which the 7 put
    // there beforehand shows.
    EXPECT_FALSE(computeMipMappedSize(0x7fffffff, 0x7fffffff, 0x7fffffff, 0, 1, FORMAT_RGBA8, bytes));
    EXPECT_EQ(bytes, 7u);
    EXPECT_TRUE(computeMipMappedSize(65536, 65536, 1, 0, ALL_MIPMAPS, FORMAT_RGBA32F, bytes));
    EXPECT_EQ(bytes, (uint64_t(65536) * 65536 * 4 - 1) / 3 * 16);  // sum of 4^k, 17 levels
}

// Levels lie one after another in a single buffer: 48 bytes for 4 x 4, 12 for 2 x 2 and 3 for 1 x
// 1, which makes the 63 bytes supplied. Level 1 therefore starts at 48 and level 2 at 60.
TEST(ImageBuffer, GetPixelsWalksTheLevels) {
    Image image;
    fillImage(image, 4, 4, FORMAT_RGB8, patternBytes(63), true);
    ASSERT_EQ(image.getMipMapCount(), 3);
    EXPECT_EQ(image.getPixels(0), image.getPixels());
    EXPECT_EQ(image.getPixels(1), image.getPixels() + 48);
    EXPECT_EQ(image.getPixels(2), image.getPixels() + 60);
    EXPECT_EQ(image.getPixels(3), nullptr);
    EXPECT_EQ(image.getPixels(-1), nullptr);
}

TEST(ImageBuffer, FreeDataOfBorrowedBufferLeavesItAlone) {
    unsigned char borrowed[16] = {1, 2, 3};
    {
        Image image;
        image.loadFromMemory(borrowed, 2, 2, FORMAT_RGBA8, false, false);
        EXPECT_FALSE(image.getOwnsData());
        // Freeing drops the pointer and puts the ownership flag back to true, its state in an
        // empty image. The buffer is then lent again so that the destructor also runs with a
        // borrowed one.
        image.freeData();
        EXPECT_EQ(image.getPixels(), nullptr);
        EXPECT_TRUE(image.getOwnsData());
        EXPECT_EQ(image.getWidth(), 2);  // dimensions stay
        EXPECT_EQ(image.getFormat(), FORMAT_RGBA8);
        image.loadFromMemory(borrowed, 2, 2, FORMAT_RGBA8, false, false);
    }  // destruction deletes nothing it does not own (the sanitizer build checks)
    EXPECT_EQ(borrowed[2], 3);
}

TEST(ImageBuffer, ClearEmptiesEverything) {
    Image image;
    fillImage(image, 4, 2, FORMAT_I8, patternBytes(8));
    // Unlike freeData, this also resets the dimensions, the level count and the format, so the
    // computed size falls to 0.
    image.clear();
    EXPECT_EQ(image.getPixels(), nullptr);
    EXPECT_EQ(image.getWidth(), 0);
    EXPECT_EQ(image.getHeight(), 0);
    EXPECT_EQ(image.getMipMapCount(), 0);
    EXPECT_EQ(image.getFormat(), FORMAT_NONE);
    EXPECT_TRUE(image.getOwnsData());
    EXPECT_EQ(image.getMipMappedSize(), 0u);
}
