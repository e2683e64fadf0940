/*
 * Checks the two in-memory conversions, from grey heights to normals and from colour to grey. Each
 * test fills an image with known bytes, converts it, and compares format and level bytes with
 * values worked out by hand. Chains are covered as well as single levels, and unsupported formats
 * must be refused with the format unchanged.
 */
#include "image/image.h"
#include "image_fixtures.h"

#include <gtest/gtest.h>

// Neighbours wrap round the edges. In the x ramp, pixel 0 has 192 on its left and 64 on its right;
// the difference of 128 is scaled by 4 to 512. The expected bytes fit 127 + s * d / 8192, with 256
// as d for z: 1824 * 512 / 8192 = 114 gives 241 or 13, and 1824 * 256 / 8192 = 57 gives 184.
TEST(ToNormalMap, SlopesAndWrapAround) {
    const struct {
        const char *name;
        int w, h;
        std::vector<uint8_t> heights;
        bool useRGBA, keepHeight;
        std::vector<uint8_t> want;
    } cases[] = {
        // Flat: dx = dy = 0, s = 4073, so (127, 127, 254).
        {"flat", 2, 2, {9, 9, 9, 9}, true, false, {127, 127, 254, 127, 127, 254, 127, 127, 254, 127, 127, 254}},
        {"flat, blue first", 1, 1, {9}, false, false, {254, 127, 127}},
        {"flat, height kept", 1, 1, {200}, true, true, {127, 127, 254, 200}},
        // Rising to the right, wrapping at both ends: dx = +-512, s = 1824.
        {"ramp along x", 4, 1, {0, 64, 128, 192}, true, false, {241, 127, 184, 13, 127, 184, 13, 127, 184, 241, 127, 184}},
        {"ramp along y", 1, 4, {0, 64, 128, 192}, true, false, {127, 241, 184, 127, 13, 184, 127, 13, 184, 127, 241, 184}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        fillImage(image, c.w, c.h, FORMAT_I8, c.heights);
        ASSERT_TRUE(image.toNormalMap(c.useRGBA, c.keepHeight));
        EXPECT_EQ(image.getFormat(), c.keepHeight ? FORMAT_RGBA8 : FORMAT_RGB8);
        EXPECT_EQ(levelBytes(image, 0), c.want);
    }
}

// Slopes are taken from each level's own heights, not derived from level 0, which is why the flat
// levels stay flat. The chain has 16 + 4 + 1 = 21 pixels and grows from one to four bytes each,
// with the height kept in the fourth.
TEST(ToNormalMap, EveryLevelIsConverted) {
    Image image;
    const std::vector<uint8_t> chain = {
        0,  64, 128, 192, 0, 64, 128, 192, 0, 64, 128, 192, 0, 64, 128, 192,  // level 0 rises along x
        50, 50, 50,  50,  50,                                                  // levels 1 and 2 flat
    };
    fillImage(image, 4, 4, FORMAT_I8, chain, true);
    ASSERT_TRUE(image.toNormalMap(true, true));
    EXPECT_EQ(image.getMipMapCount(), 3);
    EXPECT_EQ(image.getMipMappedSize(), 21u * 4);
    EXPECT_EQ(std::vector<uint8_t>(image.getPixels(), image.getPixels() + 8), (std::vector<uint8_t>{241, 127, 184, 0, 13, 127, 184, 64}));
    EXPECT_EQ(levelBytes(image, 1), (std::vector<uint8_t>{127, 127, 254, 50, 127, 127, 254, 50, 127, 127, 254, 50, 127, 127, 254, 50}));
    EXPECT_EQ(levelBytes(image, 2), (std::vector<uint8_t>{127, 127, 254, 50}));
}

TEST(ToNormalMap, OnlyGreyHeightMaps) {
    for (FORMAT f : {FORMAT_IA8, FORMAT_RGB8, FORMAT_I16, FORMAT_DXT1}) {
        Image image;
        fillImage(image, 4, 4, f, patternBytes(64));
        EXPECT_FALSE(image.toNormalMap(true, false)) << f;
        EXPECT_EQ(image.getFormat(), f);
    }
}

// Red, green and blue weigh 77, 151 and 28, which add up to 256; 128 is added before the shift by
// 8. Pure green gives (151 * 255 + 128) >> 8 = 150, and 10, 20, 30 gives 4758 >> 8 = 18. Alpha has
// no influence, as the white pixel with zero alpha shows.
TEST(ToGrayScale, WeightsAndByteOrder) {
    const struct { FORMAT format; std::vector<uint8_t> pixel; bool useRGBA; int grey; } cases[] = {
        {FORMAT_RGB8, {255, 0, 0}, true, 77},   // red first
        {FORMAT_RGB8, {255, 0, 0}, false, 28},  // the same byte counted as blue
        {FORMAT_RGB8, {0, 0, 255}, false, 77},
        {FORMAT_RGB8, {0, 255, 0}, true, 150},
        {FORMAT_RGBA8, {255, 255, 255, 0}, true, 255},
        {FORMAT_RGBA8, {10, 20, 30, 255}, true, (770 + 3020 + 840 + 128) >> 8},
        {FORMAT_RGB16, {0, 0, 0, 0, 0xff, 0xff}, true, 28},  // high byte of the 16-bit grey 7168
        {FORMAT_RGBA16, {0, 0x80, 0, 0x80, 0, 0x80, 1, 2}, false, 128},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        Image image;
        fillImage(image, 1, 1, c.format, c.pixel);
        ASSERT_TRUE(image.toGrayScale(c.useRGBA, true));
        EXPECT_EQ(image.getFormat(), FORMAT_I8);
        EXPECT_EQ(image.getPixels()[0], c.grey);
    }
}

// Shrinking from four bytes to one moves level 1 from byte 16 to byte 4, so the levels must be
// repacked as well as converted. Equal channels keep their value because the weights total 256.
TEST(ToGrayScale, ConvertsTheWholeChainInPlace) {
    Image image;
    const std::vector<uint8_t> chain = {
        0, 0, 0, 9, 50, 50, 50, 9, 100, 100, 100, 9, 150, 150, 150, 9,  // level 0
        200, 200, 200, 9,                                                // level 1
    };
    fillImage(image, 2, 2, FORMAT_RGBA8, chain, true);
    ASSERT_TRUE(image.toGrayScale(true, false));
    EXPECT_EQ(image.getMipMapCount(), 2);
    EXPECT_EQ(levelBytes(image, 0), (std::vector<uint8_t>{0, 50, 100, 150}));
    EXPECT_EQ(levelBytes(image, 1), (std::vector<uint8_t>{200}));
}

// Formats that are already grey, float, packed or compressed are turned down before anything is
// altered, so the format still describes the pixels.
TEST(ToGrayScale, RefusesFormatsWithoutColour) {
    for (FORMAT f : {FORMAT_I8, FORMAT_IA8, FORMAT_RGB32F, FORMAT_RGB565, FORMAT_DXT1}) {
        Image image;
        fillImage(image, 2, 2, f, patternBytes(64));
        EXPECT_FALSE(image.toGrayScale(true, true)) << f;
        EXPECT_EQ(image.getFormat(), f);
    }
}
