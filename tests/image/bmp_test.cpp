// BMP reader and writer: row padding, palettes, bit counts, header fields and
// files that lie about their size.
#include "file_test_support.h"

using namespace filetest;

namespace {

// The defaults describe the smallest plain file: one 24-bit pixel, uncompressed, with data at 54 =
// 14 + 40 bytes of headers. Width and height are signed because tests pass negative values.
struct BmpHeader {
    int width = 1, height = 1, bits = 24, compression = 0, coloursUsed = 0;
    uint32_t dataOffset = 54, infoSize = 40;
};

// Builds the 54 header bytes; callers append palette and pixels. The file size at offset 2 and the
// image size at offset 34 stay zero, so the loads that succeed show that the reader does not
// insist on them.
Bytes bmpHeader(const BmpHeader &h) {
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 10, h.dataOffset);
    put32(b, 14, h.infoSize);
    put32(b, 18, uint32_t(h.width));
    put32(b, 22, uint32_t(h.height));
    put16(b, 26, 1);
    put16(b, 28, unsigned(h.bits));
    put32(b, 30, uint32_t(h.compression));
    put32(b, 46, uint32_t(h.coloursUsed));
    return b;
}

class BmpTest : public ScratchDirTest {
protected:
    // Goes through a real file because the reader takes a path. The same image is reused by later
    // loads in a test, so each successful load has to replace the previous pixels and format.
    bool load(const Bytes &file, bool useRGBA = true) {
        writeFile(path("in.bmp"), file);
        return image.loadBMP(path("in.bmp").c_str(), useRGBA, false);
    }
    Image image;
};

TEST_F(BmpTest, ThreeByOneRowsArePaddedToTwelveBytesAndRoundTrip) {
    Image original;
    Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    makeImage(original, 3, 1, FORMAT_RGB8, pixels);
    ASSERT_TRUE(original.saveBMP(path("r.bmp").c_str(), true));
    Bytes file = readFile(path("r.bmp"));
    ASSERT_EQ(file.size(), 54u + 12u);
    EXPECT_EQ(get32(file, 34), 12u);  // image size
    // Three pixels take 9 bytes and rows are padded to a multiple of 4, hence 12. Each pixel is
    // stored blue first, so 1, 2, 3 becomes 3, 2, 1, and the padding is zero.
    EXPECT_EQ((Bytes(file.begin() + 54, file.end())), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0}));
    ASSERT_TRUE(image.loadBMP(path("r.bmp").c_str(), true, false));
    EXPECT_EQ(level0(image), pixels);
}

TEST_F(BmpTest, GreyFourByFourIs1094Bytes) {
    Image grey;
    makeImage(grey, 4, 4, FORMAT_I8, pattern(4, 4, 1));
    ASSERT_TRUE(grey.saveBMP(path("g.bmp").c_str(), true));
    Bytes f = readFile(path("g.bmp"));
    // 54 header bytes, 256 palette entries of 4 bytes and 16 pixels make 1094, and the pixels
    // start at 54 + 1024 = 1078. Rows of 4 bytes need no padding.
    ASSERT_EQ(f.size(), 1094u);
    const struct {
        size_t offset;
        uint32_t value;
    } fields[] = {{2, 1094}, {10, 1078}, {14, 40}, {18, 4}, {22, 4}, {34, 16}, {38, 2835}, {42, 2835}, {46, 0}};
    for (const auto &field : fields) EXPECT_EQ(get32(f, field.offset), field.value) << "offset " << field.offset;
    EXPECT_EQ(get16(f, 26), 1u);
    EXPECT_EQ(get16(f, 28), 8u);
    // Palette entry 77 starts at 54 + 4 * 77 = 362. The writer makes a grey ramp and sets the
    // fourth byte of an entry to the same value.
    EXPECT_EQ((Bytes(f.begin() + 54 + 4 * 77, f.begin() + 54 + 4 * 78)), (Bytes{77, 77, 77, 77}));
    // Reading it back gives grey colour: the reader makes RGB8 from palettes.
    ASSERT_TRUE(image.loadBMP(path("g.bmp").c_str(), true, false));
    EXPECT_EQ(image.getFormat(), FORMAT_RGB8);
    Bytes expected;
    for (uint8_t v : pattern(4, 4, 1)) expected.insert(expected.end(), {v, v, v});
    EXPECT_EQ(level0(image), expected);
}

TEST_F(BmpTest, ReadsPalettesAndPixelsInBothByteOrders) {
    BmpHeader pal;
    pal.bits = 8, pal.width = 2, pal.dataOffset = 1078;
    Bytes palette(1024, 0);
    for (int k = 0; k < 4; k++) palette[4 * 3 + k] = uint8_t(10 + k);  // entry 3: blue 10, green 11, red 12
    // The row holds indices 3 and 0 plus two padding bytes. Index 3 gives 12, 11, 10 with red
    // first or 10, 11, 12 with blue first; the entry's fourth byte, 13, is dropped.
    Bytes palFile = cat(cat(bmpHeader(pal), palette), {3, 0, 0, 0});
    BmpHeader small;
    // With two colours used the palette takes 8 bytes, so pixels begin at 62 instead of 1078. A
    // reader that assumed 256 entries would run past the end of this file.
    small.bits = 8, small.coloursUsed = 2, small.dataOffset = 62;
    Bytes smallFile = cat(bmpHeader(small), {0, 0, 0, 0, 40, 50, 60, 0, 1, 0, 0, 0});
    BmpHeader p32;
    p32.bits = 32;
    const struct {
        const char *name;
        Bytes file;
        bool useRGBA;
        FORMAT format;
        Bytes expected;
    } cases[] = {
        {"8-bit palette", palFile, true, FORMAT_RGB8, {12, 11, 10, 0, 0, 0}},
        {"8-bit palette blue first", palFile, false, FORMAT_RGB8, {10, 11, 12, 0, 0, 0}},
        {"palette of two entries", smallFile, true, FORMAT_RGB8, {60, 50, 40}},
        {"24-bit", cat(bmpHeader(BmpHeader{}), {1, 2, 3, 0}), true, FORMAT_RGB8, {3, 2, 1}},
        {"24-bit blue first", cat(bmpHeader(BmpHeader{}), {1, 2, 3, 0}), false, FORMAT_RGB8, {1, 2, 3}},
        {"32-bit keeps alpha", cat(bmpHeader(p32), {1, 2, 3, 4}), true, FORMAT_RGBA8, {3, 2, 1, 4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(load(c.file, c.useRGBA));
        EXPECT_EQ(image.getFormat(), c.format);
        EXPECT_EQ(level0(image), c.expected);
    }
}

TEST_F(BmpTest, RowOrder) {
    BmpHeader h;
    h.height = 2;
    Bytes rows = {1, 1, 1, 0, 2, 2, 2, 0};  // file: bottom row 1, then top row 2
    // A positive height means the bottom row comes first in the file, so the rows swap places in
    // memory. Each row is one 3-byte pixel and one padding byte.
    ASSERT_TRUE(load(cat(bmpHeader(h), rows)));
    EXPECT_EQ(level0(image), (Bytes{2, 2, 2, 1, 1, 1}));
    h.height = -2;  // top row first
    ASSERT_TRUE(load(cat(bmpHeader(h), rows)));
    EXPECT_EQ(level0(image), (Bytes{1, 1, 1, 2, 2, 2}));
}

TEST_F(BmpTest, RefusesBadFiles) {
    BmpHeader b16;
    b16.bits = 16;
    BmpHeader rle8;
    rle8.bits = 8, rle8.compression = 1;
    BmpHeader lying;
    // At 24 bits this claims 300,000,000 bytes of pixels while the file carries 64. The size has
    // to be compared with the file before it is trusted for reading.
    lying.width = 10000, lying.height = 10000;
    BmpHeader huge;
    // The pixel bytes come to 30,000,000,000, more than 32 bits can hold, so a product computed in
    // 32 bits would wrap to a smaller number.
    huge.width = 100000, huge.height = 100000;
    BmpHeader negativeWidth;
    negativeWidth.width = -4;
    BmpHeader noPalette;
    noPalette.bits = 8;
    const Bytes plain = bmpHeader(BmpHeader{});
    // The same header and pixel bytes load in the palette and pixel test above, so the changed
    // first letter is the one reason for refusal.
    Bytes notBM = cat(plain, {1, 2, 3, 0});
    notBM[0] = 'X';
    const struct {
        const char *name;
        Bytes file;
    } cases[] = {
        {"16 bits per pixel", cat(bmpHeader(b16), Bytes(4, 0))},
        {"run-length 8-bit", cat(bmpHeader(rle8), Bytes(1028, 0))},
        {"no BM magic", notBM},
        {"header cut short", Bytes(plain.begin(), plain.begin() + 40)},
        {"dimensions the file cannot hold", cat(bmpHeader(lying), Bytes(64, 0))},
        {"more pixels than any texture", cat(bmpHeader(huge), Bytes(64, 0))},
        {"negative width", cat(bmpHeader(negativeWidth), Bytes(64, 0))},
        {"8-bit without its palette", cat(bmpHeader(noPalette), Bytes(8, 0))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(load(c.file));
        EXPECT_EQ(image.getPixels(), nullptr);
    }
}

// A width of 5 covers both row layouts: RGB rows of 15 bytes get one byte of padding, RGBA rows of
// 20 get none. The same useRGBA value goes to save and load, so any exchange made by one must be
// undone by the other.
TEST_F(BmpTest, RoundTripsColourInBothOrders) {
    for (FORMAT f : {FORMAT_RGB8, FORMAT_RGBA8}) {
        for (bool useRGBA : {true, false}) {
            SCOPED_TRACE(testing::Message() << "format " << f << " useRGBA " << useRGBA);
            Image original;
            Bytes pixels = pattern(5, 3, getChannelCount(f));
            makeImage(original, 5, 3, f, pixels);
            ASSERT_TRUE(original.saveBMP(path("r.bmp").c_str(), useRGBA));
            ASSERT_TRUE(image.loadBMP(path("r.bmp").c_str(), useRGBA, false));
            EXPECT_EQ(image.getFormat(), f);
            EXPECT_EQ(level0(image), pixels);
        }
    }
}

}  // namespace
