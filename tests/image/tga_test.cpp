// TGA reader and writer: orientation, run-length packets, pixel sizes,
// colour maps, bad files and the written header.
#include "file_test_support.h"

using namespace filetest;

namespace {

// The defaults describe one uncompressed 24-bit pixel, bottom row first, with no ID field or
// colour map, so a test sets only the fields it is about.
struct TgaHeader {
    int idLength = 0, mapType = 0, imageType = 2, mapLength = 0, mapBits = 0;
    int width = 1, height = 1, bits = 24, descriptor = 0;
};

Bytes tgaHeader(const TgaHeader &h) {
    // Bytes not set below stay zero: the first colour map index at 3 and the image origin at 8 to
    // 11.
    Bytes b(18, 0);
    b[0] = uint8_t(h.idLength);
    b[1] = uint8_t(h.mapType);
    b[2] = uint8_t(h.imageType);
    put16(b, 5, unsigned(h.mapLength));
    b[7] = uint8_t(h.mapBits);
    put16(b, 12, unsigned(h.width));
    put16(b, 14, unsigned(h.height));
    b[16] = uint8_t(h.bits);
    b[17] = uint8_t(h.descriptor);
    return b;
}

class TgaTest : public ScratchDirTest {
protected:
    // Each call overwrites the same file and loads into the same image, so a second load in one
    // test also has to replace the first.
    bool load(const Bytes &file, bool useRGBA = true, bool allocMipMaps = false) {
        writeFile(path("in.tga"), file);
        return image.loadTGA(path("in.tga").c_str(), useRGBA, allocMipMaps);
    }
    Image image;
};

// Pixels of each kind the reader converts, from file bytes to image bytes.
struct PixelCase {
    const char *name;
    TgaHeader header;
    Bytes extra;  // colour map, after the header
    Bytes data;   // pixel data
    // Also decides the order of the expected bytes: true is red first, false is blue first.
    bool useRGBA;
    FORMAT format;
    Bytes expected;
};

TEST_F(TgaTest, ConvertsEveryPixelKind) {
    // Map entries lie blue first in the file, so entry 1 (40, 50, 60) reads as 60, 50, 40 when red
    // comes first. The indices 1, 0 put the second entry first, which shows that the map is really
    // looked up.
    TgaHeader mapped;
    mapped.mapType = 1, mapped.imageType = 1, mapped.mapLength = 2, mapped.mapBits = 24, mapped.bits = 8;
    mapped.width = 2;
    TgaHeader grey;
    grey.imageType = 3, grey.bits = 8, grey.width = 3;
    // Pixels are 16-bit words, low byte first: one alpha bit, then five bits each of red, green
    // and blue. 0x7c00 is full red with the alpha bit clear, 0x801f full blue with it set. Five
    // bits are widened by a shift, so 31 becomes 248, not 255, while the alpha bit becomes 0 or
    // 255.
    TgaHeader p16;
    p16.bits = 16, p16.width = 3;
    TgaHeader p24;
    p24.width = 1;
    TgaHeader p32;
    p32.bits = 32;
    const PixelCase cases[] = {
        {"16-bit white with alpha bit", p16, {}, {0xff, 0xff, 0x00, 0x7c, 0x1f, 0x80}, true, FORMAT_RGBA8,
         {248, 248, 248, 255, 248, 0, 0, 0, 0, 0, 248, 255}},
        {"16-bit blue first", p16, {}, {0xff, 0xff, 0x00, 0x7c, 0x1f, 0x80}, false, FORMAT_RGBA8,
         {248, 248, 248, 255, 0, 0, 248, 0, 248, 0, 0, 255}},
        {"24-bit", p24, {}, {1, 2, 3}, true, FORMAT_RGB8, {3, 2, 1}},
        {"24-bit blue first", p24, {}, {1, 2, 3}, false, FORMAT_RGB8, {1, 2, 3}},
        {"32-bit", p32, {}, {1, 2, 3, 4}, true, FORMAT_RGBA8, {3, 2, 1, 4}},
        {"grey 8-bit without colour map", grey, {}, {7, 8, 9}, true, FORMAT_I8, {7, 8, 9}},
        {"colour-mapped 8-bit", mapped, {10, 20, 30, 40, 50, 60}, {1, 0}, true, FORMAT_RGB8,
         {60, 50, 40, 30, 20, 10}},
        {"colour-mapped blue first", mapped, {10, 20, 30, 40, 50, 60}, {1, 0}, false, FORMAT_RGB8,
         {40, 50, 60, 10, 20, 30}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The order in the file is header, colour map, pixels; extra is empty for the kinds
        // without a map.
        ASSERT_TRUE(load(cat(cat(tgaHeader(c.header), c.extra), c.data), c.useRGBA));
        EXPECT_EQ(image.getFormat(), c.format);
        EXPECT_EQ(image.getWidth(), c.header.width);
        EXPECT_EQ(level0(image), c.expected);
    }
}

TEST_F(TgaTest, BottomRowOfTheFileIsTheLastImageRow) {
    TgaHeader h;
    h.width = 2, h.height = 2;
    // File rows: bottom B1 B2, then top T1 T2 (one blue-green-red triple each).
    Bytes file = cat(tgaHeader(h), {0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4});
    ASSERT_TRUE(load(file));
    // The 1 to 4 sit in the third byte of each triple, which is red, and so move to the front. The
    // file's second row (3, 4) comes out first.
    EXPECT_EQ(level0(image), (Bytes{3, 0, 0, 4, 0, 0, 1, 0, 0, 2, 0, 0}));

    // With the descriptor's top-left origin bit the first file row is the top.
    h.descriptor = 0x20;
    // The same pixel bytes as before, so only the descriptor bit can account for the different row
    // order.
    ASSERT_TRUE(load(cat(tgaHeader(h), {0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4})));
    EXPECT_EQ(level0(image), (Bytes{1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0}));
}

TEST_F(TgaTest, RunLengthPackets) {
    // The top bit of a packet's first byte marks a repeat, and the low seven bits hold the count
    // less one. 0x81 repeats one pixel twice, 0x01 is followed by two literal pixels, and 0xff
    // asks for 128. A packet with too many pixels is cut at the end of the image, but data with
    // too few makes the load fail: 0x01 needs six bytes and the fifth case has four.
    struct Case {
        const char *name;
        int width;
        Bytes data;
        bool loads;
        Bytes expected;
    } cases[] = {
        {"repeat packet 0x81 gives two equal pixels", 2, {0x81, 1, 2, 3}, true, {3, 2, 1, 3, 2, 1}},
        {"literal packet then repeat", 3, {0x00, 1, 2, 3, 0x81, 4, 5, 6}, true, {3, 2, 1, 6, 5, 4, 6, 5, 4}},
        {"repeat running past the image is cut", 2, {0xff, 9, 9, 9}, true, {9, 9, 9, 9, 9, 9}},
        {"literal running past the image is cut", 1, {0x01, 1, 2, 3, 4, 5, 6}, true, {3, 2, 1}},
        {"data ending inside a packet", 2, {0x01, 1, 2, 3, 4}, false, {}},
        {"data ending before the image is complete", 3, {0x81, 1, 2, 3}, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TgaHeader h;
        // Type 10 is run-length colour; the default height of 1 makes width the whole pixel count.
        h.imageType = 10, h.width = c.width;
        EXPECT_EQ(load(cat(tgaHeader(h), c.data)), c.loads);
        if (c.loads) {
            EXPECT_EQ(level0(image), c.expected);
        }
    }
}

TEST_F(TgaTest, IdFieldIsSkippedAndTheColourMapReadWhereItLies) {
    TgaHeader h;
    h.idLength = 3, h.mapType = 1, h.imageType = 1, h.mapLength = 1, h.mapBits = 24, h.bits = 8;
    // After the header come three ID bytes, one map entry and the index 0. A reader that didn't
    // skip the ID would take the letters for the map entry.
    ASSERT_TRUE(load(cat(tgaHeader(h), {'a', 'b', 'c', 10, 20, 30, 0})));
    EXPECT_EQ(level0(image), (Bytes{30, 20, 10}));

    // An ID field alone does not make a grey picture colour-mapped.
    TgaHeader g;
    // mapType stays 0. Taking the two ID bytes for pixels would give 'x' in place of 77.
    g.idLength = 2, g.imageType = 3, g.bits = 8;
    ASSERT_TRUE(load(cat(tgaHeader(g), {'x', 'y', 77})));
    EXPECT_EQ(image.getFormat(), FORMAT_I8);
    EXPECT_EQ(level0(image), (Bytes{77}));
}

TEST_F(TgaTest, RefusesBadFiles) {
    // Two bytes of data are enough for one pixel of 15 or 12 bits, so the depth itself has to be
    // the reason for refusing these two files.
    TgaHeader bits15;
    bits15.bits = 15;
    TgaHeader bits12;
    bits12.bits = 12;
    TgaHeader big;
    // Needs 100 x 100 x 3 = 30000 bytes and gets three.
    big.width = 100, big.height = 100;
    TgaHeader bigRle;
    // A packet of four bytes gives at most 128 pixels, so 100 million pixels need at least 781250
    // packets, about 3 MB. The file has one.
    bigRle.width = 10000, bigRle.height = 10000, bigRle.imageType = 10;
    TgaHeader huge;
    // The largest size the 16-bit fields can hold: about 4.29 billion pixels, whose byte count at
    // 24 bits no longer fits in 32 bits.
    huge.width = 65535, huge.height = 65535;
    TgaHeader zero;
    zero.width = 0;
    TgaHeader mapPastEnd;
    // The map claims 256 entries of three bytes, 768 in all, and three bytes follow the header.
    mapPastEnd.mapType = 1, mapPastEnd.imageType = 1, mapPastEnd.mapLength = 256, mapPastEnd.mapBits = 24,
    mapPastEnd.bits = 8;
    const struct {
        const char *name;
        Bytes file;
    } cases[] = {
        {"empty file", {}},
        {"header cut short", Bytes(17, 0)},
        {"15 bits per pixel", cat(tgaHeader(bits15), {0, 0})},
        {"12 bits per pixel", cat(tgaHeader(bits12), {0, 0})},
        {"raw pixels missing", cat(tgaHeader(big), {1, 2, 3})},
        {"run-length data far too short for the size", cat(tgaHeader(bigRle), {0xff, 1, 2, 3})},
        {"zero width", tgaHeader(zero)},
        {"more pixels than any texture", cat(tgaHeader(huge), Bytes(4096, 0))},
        {"colour map past the end of the file", cat(tgaHeader(mapPastEnd), {1, 2, 3})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(load(c.file));
        // No load in this test succeeds, so any buffer found here would be one that a refused file
        // left behind.
        EXPECT_EQ(image.getPixels(), nullptr);
    }
    EXPECT_FALSE(image.loadTGA(path("missing.tga").c_str(), true, false));
}

TEST_F(TgaTest, AllocMipMapsLeavesRoomForTheChain) {
    TgaHeader h;
    h.width = 4, h.height = 2;
    ASSERT_TRUE(load(cat(tgaHeader(h), pattern(4, 2, 3)), true, true));
    // The levels are 4x2, 2x1 and 1x1; asking for level 2 below checks that the last one has an
    // address.
    EXPECT_EQ(image.getMipMapCount(), 3);
    EXPECT_NE(image.getPixels(2), nullptr);
}

TEST_F(TgaTest, WrittenHeaderAndLayout) {
    Image grey;
    makeImage(grey, 2, 2, FORMAT_I8, {1, 2, 3, 4});
    ASSERT_TRUE(grey.saveTGA(path("g.tga").c_str(), true));
    Bytes g = readFile(path("g.tga"));
    // Grey is written as a colour-mapped file: header, 256 palette entries of three bytes, then
    // one index per pixel.
    ASSERT_EQ(g.size(), 18u + 768u + 4u);
    EXPECT_EQ(g[1], 1);  // colour map present
    EXPECT_EQ(g[2], 1);  // colour-mapped
    EXPECT_EQ(get16(g, 5), 256u);
    EXPECT_EQ(g[7], 24);
    EXPECT_EQ(g[16], 8);
    // Entry n holds the grey n, so a pixel's value can serve as its own index. This looks at the
    // first byte of entry 200, at offset 618.
    EXPECT_EQ(g[18 + 3 * 200], 200);  // grey palette entry 200
    EXPECT_EQ((Bytes(g.end() - 4, g.end())), (Bytes{3, 4, 1, 2}));  // last image row first

    Image colour;
    makeImage(colour, 1, 2, FORMAT_RGBA8, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(colour.saveTGA(path("c.tga").c_str(), true));
    Bytes c = readFile(path("c.tga"));
    // Colour gets no palette, so the two 4-byte pixels follow the header directly.
    ASSERT_EQ(c.size(), 18u + 8u);
    EXPECT_EQ(c[1], 0);
    EXPECT_EQ(c[2], 2);
    EXPECT_EQ(c[16], 32);
    // The lower pixel 5, 6, 7, 8 comes first, with red and blue swapped and alpha left in place:
    // 7, 6, 5, 8.
    EXPECT_EQ((Bytes(c.begin() + 18, c.end())), (Bytes{7, 6, 5, 8, 3, 2, 1, 4}));
    EXPECT_EQ(level0(colour), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));  // the image is unchanged
}

TEST_F(TgaTest, RoundTrips) {
    // Grey is left out because it does not come back in its own format; the end of the test covers
    // it.
    const struct {
        FORMAT format;
        bool useRGBA;
        FORMAT loadsAs;
    } cases[] = {
        {FORMAT_RGB8, true, FORMAT_RGB8},
        {FORMAT_RGB8, false, FORMAT_RGB8},
        {FORMAT_RGBA8, true, FORMAT_RGBA8},
        {FORMAT_RGBA8, false, FORMAT_RGBA8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " useRGBA " << c.useRGBA);
        Image original;
        Bytes pixels = pattern(5, 3, getChannelCount(c.format));
        makeImage(original, 5, 3, c.format, pixels);
        ASSERT_TRUE(original.saveTGA(path("r.tga").c_str(), c.useRGBA));
        // Reading with the same useRGBA cancels the writer's swap. The file's row order has to
        // cancel out too, or the three rows would come back upside down.
        ASSERT_TRUE(image.loadTGA(path("r.tga").c_str(), c.useRGBA, false));
        EXPECT_EQ(image.getFormat(), c.loadsAs);
        EXPECT_EQ(level0(image), pixels);
    }
    // Grey goes out through a grey palette and comes back as grey colour.
    Image grey;
    makeImage(grey, 3, 1, FORMAT_I8, {0, 128, 255});
    ASSERT_TRUE(grey.saveTGA(path("g.tga").c_str(), true));
    ASSERT_TRUE(image.loadTGA(path("g.tga").c_str(), true, false));
    // Each index is looked up in the palette, so three grey bytes come back as nine: 128 becomes
    // 128, 128, 128.
    EXPECT_EQ(level0(image), (Bytes{0, 0, 0, 128, 128, 128, 255, 255, 255}));
}

}  // namespace
