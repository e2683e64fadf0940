/*
 * Decodes small literal compressed blocks and compares the resulting pixels byte for byte with
 * literal expected values. Two builders pack endpoints and indices into colour and alpha blocks,
 * cat joins them with the alpha half first, and decodeRow0 runs one 4x4 block through an Image and
 * returns its top row. The later tests fill an Image themselves, because they need sizes below or
 * across block borders, or a whole chain. The last test sends in an uncompressed picture, which
 * must come through untouched.
 */
#include "image/image.h"
#include "image_fixtures.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Colour block: endpoints and one index byte per row (leftmost pixel lowest).
Bytes colourBlock(unsigned c0, unsigned c1, uint8_t r0, uint8_t r1 = 0, uint8_t r2 = 0, uint8_t r3 = 0) {
    return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), r0, r1, r2, r3};
}

// DXT5-style alpha block with the first indices given (pixel 0 first).
Bytes alphaBlock(uint8_t a0, uint8_t a1, std::initializer_list<unsigned> indices) {
    // Each index takes three bits, lowest first: {0, 1, 2, 7} sums to 8 + 128 + 3584 = 0x0E88, so
    // the index bytes begin 88 0E. Pixels without a given index keep index 0, which selects a0.
    uint64_t bits = 0;
    int shift = 0;
    for (unsigned i : indices) {
        bits |= uint64_t(i & 7) << shift;
        shift += 3;
    }
    Bytes b = {a0, a1};
    for (int i = 0; i < 6; i++) b.push_back(uint8_t(bits >> (8 * i)));
    return b;
}

Bytes cat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Row 0 of a decoded 4x4 block: pixels 0..3 in output bytes.
Bytes decodeRow0(FORMAT format, const Bytes &block, bool useRGBA = true) {
    Image image;
    fillImage(image, 4, 4, format, block);
    EXPECT_TRUE(image.decompress(useRGBA));
    // Read after decompress, because decoding changes the format: DXT1 and ATI2 give 3 bytes a
    // pixel here, DXT3 and DXT5 give 4.
    const int p = getBytesPerPixel(image.getFormat());
    return Bytes(image.getPixels(), image.getPixels() + 4 * p);
}

const uint8_t ROW_0123 = 0xE4;  // indices 0, 1, 2, 3 from the left

}  // namespace

// Five-bit channels expand by a shift of 3, so full red is 31 * 8 = 248. The thirds between 248
// and 0 round to nearest: 165.33 gives 165 and 82.67 gives 83. The three-colour form uses the
// half, 124.
TEST(Decompress, ColourPalettes) {
    const Bytes opaqueAlpha = Bytes(8, 0xff);
    const Bytes dxt5Opaque = alphaBlock(255, 255, {});
    const struct { const char *name; FORMAT format; Bytes block; Bytes row; } cases[] = {
        {"DXT1 four colours (c0 > c1)", FORMAT_DXT1, colourBlock(0xF800, 0x001F, ROW_0123),
         {248, 0, 0, 0, 0, 248, 165, 0, 83, 83, 0, 165}},
        {"DXT1 three colours and black (c0 <= c1)", FORMAT_DXT1, colourBlock(0x001F, 0xF800, ROW_0123),
         {0, 0, 248, 248, 0, 0, 124, 0, 124, 0, 0, 0}},
        {"DXT3 always four colours", FORMAT_DXT3, cat(opaqueAlpha, colourBlock(0x001F, 0xF800, ROW_0123)),
         {0, 0, 248, 255, 248, 0, 0, 255, 83, 0, 165, 255, 165, 0, 83, 255}},
        {"DXT5 always four colours", FORMAT_DXT5, cat(dxt5Opaque, colourBlock(0x001F, 0xF800, ROW_0123)),
         {0, 0, 248, 255, 248, 0, 0, 255, 83, 0, 165, 255, 165, 0, 83, 255}},
        // Shift-only expansion: 0xFFFF gives 248, 252, 248, never 255.
        {"DXT1 white endpoint", FORMAT_DXT1, colourBlock(0xFFFF, 0x0000, 0), {248, 252, 248, 248, 252, 248, 248, 252, 248, 248, 252, 248}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeRow0(c.format, c.block), c.row);
    }
}

TEST(Decompress, AlphaValues) {
    const Bytes black = colourBlock(0, 0, 0);
    auto alphas = [](const Bytes &row) { return Bytes{row[3], row[7], row[11], row[15]}; };
    // DXT3: 4 bits per pixel times 17. Row 0 word 0x08F0: pixels 0, 15, 8, 0.
    EXPECT_EQ(alphas(decodeRow0(FORMAT_DXT3, cat({0xF0, 0x08, 0, 0, 0, 0, 0, 0}, black))), (Bytes{0, 255, 136, 0}));

    // Alpha steps truncate instead: 6 * 255 / 7 = 218.57 is stored as 218. For equal endpoints
    // index 6 tells the forms apart, since the eight-value form would give 200 there, not 0.
    const struct { uint8_t a0, a1; std::initializer_list<unsigned> indices; Bytes want; } dxt5[] = {
        {255, 0, {0, 1, 2, 7}, {255, 0, 218, 36}},   // eight-value palette
        {0, 255, {2, 5, 6, 7}, {51, 204, 0, 255}},    // six values plus 0 and 255
        {200, 200, {0, 1, 2, 6}, {200, 200, 200, 0}}, // equal endpoints take the six-value form
    };
    for (const auto &c : dxt5) {
        SCOPED_TRACE(int(c.a0));
        EXPECT_EQ(alphas(decodeRow0(FORMAT_DXT5, cat(alphaBlock(c.a0, c.a1, c.indices), black))), c.want);
    }
}

TEST(Decompress, ATI2RebuildsBlue) {
    const struct { uint8_t red, green, blue; } cases[] = {
        {127, 127, 254}, {128, 128, 254}, {255, 127, 127}, {0, 0, 127}, {255, 255, 127}, {200, 127, 232},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.red) * 1000 + c.green);
        // First block green, second red; all indices 0.
        Bytes block = cat(alphaBlock(c.green, c.green, {}), alphaBlock(c.red, c.red, {}));
        EXPECT_EQ(decodeRow0(FORMAT_ATI2, block), (Bytes{c.red, c.green, c.blue, c.red, c.green, c.blue, c.red, c.green,
                                                        c.blue, c.red, c.green, c.blue}));
        Bytes swapped = decodeRow0(FORMAT_ATI2, block, false);
        EXPECT_EQ(swapped[0], c.blue);
        EXPECT_EQ(swapped[2], c.red);
    }
}

TEST(Decompress, LevelsSmallerThanABlockAndPartialBlocks) {
    // Index rows 0x1B = 3, 2, 1, 0 from the left, so every column differs.
    Bytes block = colourBlock(0xF800, 0x001F, 0x1B, 0x1B, 0x1B, 0x1B);
    // A 2x2 level still takes a whole block, but only columns 0 and 1 of its first two rows come
    // out, packed without row padding.
    Image small;
    fillImage(small, 2, 2, FORMAT_DXT1, block);
    ASSERT_TRUE(small.decompress(true));
    EXPECT_EQ(levelBytes(small, 0), (Bytes{83, 0, 165, 165, 0, 83, 83, 0, 165, 165, 0, 83}));

    Image single;
    fillImage(single, 1, 1, FORMAT_DXT1, block);
    ASSERT_TRUE(single.decompress(true));
    EXPECT_EQ(levelBytes(single, 0), (Bytes{83, 0, 165}));

    // 6x5: 2x2 blocks; the right and bottom blocks write only their top-left 2x1 pixels.
    Image partial;
    Bytes four = cat(cat(block, block), cat(block, block));
    fillImage(partial, 6, 5, FORMAT_DXT1, four);
    ASSERT_TRUE(partial.decompress(true));
    Bytes out = levelBytes(partial, 0);
    ASSERT_EQ(out.size(), 6u * 5 * 3);
    // A row is 6 * 3 = 18 bytes, so this range is pixels 4 and 5 of the last row, the only ones
    // the fourth block supplies.
    EXPECT_EQ(Bytes(out.begin() + 4 * 18 + 12, out.begin() + 4 * 18 + 18), (Bytes{83, 0, 165, 165, 0, 83}));
}

TEST(Decompress, WholeChainKeepsItsLevels) {
    // 8x8 DXT5 with its chain: 4 + 1 + 1 + 1 blocks; level i has alpha 10 * i.
    Bytes chain;
    // The 2x2 and 1x1 levels each still occupy a full 16-byte block, so the chain is 7 * 16 = 112
    // bytes. Alpha differs per level, which exposes a level decoded from the wrong block.
    const int blocksPerLevel[] = {4, 1, 1, 1};
    for (int level = 0; level < 4; level++)
        for (int b = 0; b < blocksPerLevel[level]; b++)
            chain = cat(chain, cat(alphaBlock(uint8_t(10 * level), 0, {}), colourBlock(0x07E0, 0, 0)));
    Image image;
    fillImage(image, 8, 8, FORMAT_DXT5, chain, true);
    ASSERT_EQ(image.getMipMapCount(), 4);
    ASSERT_TRUE(image.decompress(true));
    EXPECT_EQ(image.getFormat(), FORMAT_RGBA8);
    EXPECT_EQ(image.getMipMapCount(), 4);
    EXPECT_EQ(image.getMipMappedSize(), 256u + 64 + 16 + 4);
    for (int level = 0; level < 4; level++) {
        Bytes pixels = levelBytes(image, level);
        for (size_t i = 0; i < pixels.size(); i += 4)
            ASSERT_EQ(Bytes(pixels.begin() + i, pixels.begin() + i + 4), (Bytes{0, 252, 0, uint8_t(10 * level)})) << level;
    }
}

TEST(Decompress, PlainImagesAreLeftAsTheyAre) {
    Image image;
    Bytes pixels = patternBytes(12);
    fillImage(image, 2, 2, FORMAT_RGB8, pixels);
    // Kept to show that the call neither reallocates nor moves the pixels.
    unsigned char *before = image.getPixels();
    EXPECT_TRUE(image.decompress(true));
    EXPECT_EQ(image.getPixels(), before);
    EXPECT_EQ(image.getFormat(), FORMAT_RGB8);
    EXPECT_EQ(levelBytes(image, 0), pixels);
}
