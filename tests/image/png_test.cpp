// PNG reader and writer: every colour type and bit depth ends in an 8-bit
// format; palettes (also 4-bit of odd width); byte order; corrupt files.
#include "file_test_support.h"

#include <csetjmp>
#include <png.h>

using namespace filetest;

namespace {

// The height must divide the size of rows evenly, because writePng works out the bytes per row
// from the two. A row ends on a whole byte: three 4-bit pixels take two bytes, such as 0x12 0x30,
// and the low half of the last one is filler.
struct PngLayout {
    int width, height, colourType, bitDepth;
    Bytes rows;  // packed rows as libpng takes them
    Bytes palette = {};  // red, green, blue triples
    int interlace = PNG_INTERLACE_NONE;
    Bytes transparency = {};  // tRNS: one alpha per palette entry
};

// Writes a PNG with libpng directly, so the reader meets files it did not make.
bool writePng(const std::string &path, const PngLayout &s) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point with a non-zero value. That second
    // return frees both structs and closes the file, so a failed write comes back as false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.bitDepth, s.colourType, s.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Stopping at i + 2 drops an incomplete triple at the end and copes with an empty palette. The
    // 12 bytes used in the tests give four entries, from i = 0, 3, 6 and 9.
    for (size_t i = 0; i + 2 < s.palette.size(); i += 3) palette.push_back({s.palette[i], s.palette[i + 1], s.palette[i + 2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    Bytes alpha = s.transparency;
    // The list may be shorter than the palette; PNG then takes the remaining entries as opaque.
    if (!alpha.empty()) png_set_tRNS(png, info, alpha.data(), int(alpha.size()), nullptr);
    // This writes the header, palette and transparency chunks, so all of them have to be set
    // before it.
    png_write_info(png, info);
    // Taken from the data and not from width and depth: 9 x 7 RGB has 189 bytes, so 27 per row. A
    // layout whose rows are too short would make libpng read past the buffer.
    size_t rowBytes = s.rows.size() / size_t(s.height);
    std::vector<png_bytep> rows;
    // libpng wants pointers to writable rows and the layout is const. The copy must not be resized
    // once the row pointers into it are taken.
    Bytes copy = s.rows;
    for (int y = 0; y < s.height; y++) rows.push_back(copy.data() + size_t(y) * rowBytes);
    // For an interlaced layout this call runs all the passes itself, so the same full rows serve
    // both kinds of file.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may only reach the disk here, so a failing close counts as a failed write.
    return std::fclose(f) == 0;
}

class PngTest : public ScratchDirTest {
protected:
    // A failed write is reported as a test failure of its own, so it can't be mistaken for the
    // reader refusing the file. The file and the image are reused, so a later load in the same
    // test replaces the earlier one.
    bool load(const PngLayout &layout, bool useRGBA = true) {
        EXPECT_TRUE(writePng(path("in.png"), layout));
        return image.loadPNG(path("in.png").c_str(), useRGBA, false);
    }
    Image image;
};

TEST_F(PngTest, EveryKindOfFileEndsInAnEightBitFormat) {
    // Four entries whose channels all differ, so a wrong index and a swapped channel both show:
    // index 1 is 20, 21, 22.
    const Bytes pal = {10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42};
    // Packed pixels start at the high bits. 0x12 0x30 holds the indices 1, 2, 3, 0, and at width 3
    // the last one is filler that must not appear. 0xa0 is 1, 0, 1. Grey is stretched to the full
    // range, so the 2-bit values 1 and 2 in 0x60 become 85 and 170. Samples of 16 bits are high
    // byte first: 0x8000 becomes 128.
    const struct {
        const char *name;
        PngLayout layout;
        bool useRGBA;
        FORMAT format;
        Bytes expected;
    } cases[] = {
        {"4-bit palette 0x12 0x30", {4, 1, PNG_COLOR_TYPE_PALETTE, 4, {0x12, 0x30}, pal}, true, FORMAT_RGB8,
         {20, 21, 22, 30, 31, 32, 40, 41, 42, 10, 11, 12}},
        {"4-bit palette of odd width", {3, 1, PNG_COLOR_TYPE_PALETTE, 4, {0x12, 0x30}, pal}, true, FORMAT_RGB8,
         {20, 21, 22, 30, 31, 32, 40, 41, 42}},
        {"1-bit palette", {3, 1, PNG_COLOR_TYPE_PALETTE, 1, {0xa0}, Bytes(pal.begin(), pal.begin() + 6)}, true, FORMAT_RGB8,
         {20, 21, 22, 10, 11, 12, 20, 21, 22}},
        {"8-bit palette", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {3, 0}, pal}, true, FORMAT_RGB8,
         {40, 41, 42, 10, 11, 12}},
        {"8-bit palette blue first", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {3, 0}, pal}, false, FORMAT_RGB8,
         {42, 41, 40, 12, 11, 10}},
        // A palette's transparency entries do not add an alpha channel.
        {"8-bit palette with transparency",
         {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {3, 0}, pal, PNG_INTERLACE_NONE, {0, 128, 255, 64}}, true, FORMAT_RGB8,
         {40, 41, 42, 10, 11, 12}},
        {"4-bit palette with transparency",
         {4, 1, PNG_COLOR_TYPE_PALETTE, 4, {0x12, 0x30}, pal, PNG_INTERLACE_NONE, {0}}, false, FORMAT_RGB8,
         {22, 21, 20, 32, 31, 30, 42, 41, 40, 12, 11, 10}},
        {"1-bit grey", {3, 1, PNG_COLOR_TYPE_GRAY, 1, {0xa0}}, true, FORMAT_I8, {255, 0, 255}},
        {"2-bit grey", {2, 1, PNG_COLOR_TYPE_GRAY, 2, {0x60}}, true, FORMAT_I8, {85, 170}},
        {"8-bit grey", {2, 1, PNG_COLOR_TYPE_GRAY, 8, {7, 9}}, true, FORMAT_I8, {7, 9}},
        {"16-bit grey scaled to 8", {2, 1, PNG_COLOR_TYPE_GRAY, 16, {0xff, 0xff, 0x80, 0x00}}, true, FORMAT_I8,
         {255, 128}},
        {"grey with alpha", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {50, 60}}, true, FORMAT_IA8, {50, 60}},
        {"16-bit grey with alpha", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {50, 0, 60, 0}}, true, FORMAT_IA8, {50, 60}},
        {"RGB", {1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}}, true, FORMAT_RGB8, {1, 2, 3}},
        {"RGB blue first", {1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}}, false, FORMAT_RGB8, {3, 2, 1}},
        {"16-bit RGB", {1, 1, PNG_COLOR_TYPE_RGB, 16, {1, 0, 2, 0, 3, 0}}, true, FORMAT_RGB8, {1, 2, 3}},
        {"RGBA", {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4}}, true, FORMAT_RGBA8, {1, 2, 3, 4}},
        {"RGBA blue first", {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4}}, false, FORMAT_RGBA8, {3, 2, 1, 4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A failed load ends the whole test, since the checks below would look at the wrong image.
        ASSERT_TRUE(load(c.layout, c.useRGBA));
        EXPECT_EQ(image.getFormat(), c.format);
        EXPECT_EQ(image.getWidth(), c.layout.width);
        EXPECT_EQ(level0(image), c.expected);
        EXPECT_EQ(image.getMipMapCount(), 1);
    }
}

TEST_F(PngTest, InterlacedFileReadsLikeAPlainOne) {
    // Neither 9 nor 7 is a multiple of Adam7's 8 by 8 tile, so the reader has to place pixels of
    // partly filled tiles.
    Bytes rows = pattern(9, 7, 3);
    ASSERT_TRUE(load({9, 7, PNG_COLOR_TYPE_RGB, 8, rows, {}, PNG_INTERLACE_ADAM7}));
    EXPECT_EQ(level0(image), rows);
}

TEST_F(PngTest, AllocMipMapsLeavesRoomForTheChain) {
    ASSERT_TRUE(writePng(path("a.png"), {8, 4, PNG_COLOR_TYPE_GRAY, 8, pattern(8, 4, 1)}));
    ASSERT_TRUE(image.loadPNG(path("a.png").c_str(), true, true));
    // The chain is 8x4, 4x2, 2x1, 1x1. Only level 0 has its contents checked; for the last level
    // it is enough that it has an address.
    EXPECT_EQ(image.getMipMapCount(), 4);
    EXPECT_NE(image.getPixels(3), nullptr);
    EXPECT_EQ(level0(image), pattern(8, 4, 1));
}

TEST_F(PngTest, RefusesCorruptFiles) {
    ASSERT_TRUE(writePng(path("good.png"), {16, 16, PNG_COLOR_TYPE_RGB, 8, pattern(16, 16, 3)}));
    // Offsets used below: the signature is bytes 0 to 7, the IHDR data starts at 16 with the
    // width, its CRC is bytes 29 to 32, and the next chunk starts at 33.
    Bytes good = readFile(path("good.png"));
    Bytes badSignature = good;
    badSignature[1] = 'X';
    Bytes badCrc = good;
    badCrc[29] ^= 0xff;  // inside the IHDR CRC
    // Width is bytes 16 to 19 and height 20 to 23, high byte first, so 0x40 in the third byte
    // means 0x4000 = 16384.
    Bytes liar = good;
    // Claim 16384 x 16384 pixels: the 800 bytes of data could never hold them.
    liar[16] = 0, liar[17] = 0, liar[18] = 0x40, liar[19] = 0;
    liar[20] = 0, liar[21] = 0, liar[22] = 0x40, liar[23] = 0;
    // A text chunk after the header that claims 436 MB.
    Bytes hugeText(good.begin(), good.begin() + 33);
    // The length 0x1a000000 is 436207616 bytes. The real chunks are put back after it, so the
    // claimed text runs far past the end of the file.
    hugeText = cat(hugeText, {0x1a, 0x00, 0x00, 0x00, 't', 'E', 'X', 't', 'a', 0, 'b'});
    hugeText = cat(hugeText, Bytes(good.begin() + 33, good.end()));
    const struct {
        const char *name;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"text chunk longer than the file", hugeText},
        {"signature only", Bytes(good.begin(), good.begin() + 8)},
        {"wrong signature", badSignature},
        {"cut inside the image data", Bytes(good.begin(), good.begin() + long(good.size() / 2))},
        {"bad header checksum", badCrc},
        {"size the data could never hold", liar},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path("bad.png"), c.file);
        EXPECT_FALSE(image.loadPNG(path("bad.png").c_str(), true, false));
        // Nothing was loaded into this image before, so a refused file must not leave a buffer
        // behind, even when the reader gets as far as the image data.
        EXPECT_EQ(image.getPixels(), nullptr);
    }
    EXPECT_FALSE(image.loadPNG(path("missing.png").c_str(), true, false));
}

TEST_F(PngTest, RoundTripsEveryWritableFormat) {
    for (FORMAT f : {FORMAT_I8, FORMAT_IA8, FORMAT_RGB8, FORMAT_RGBA8}) {
        for (bool useRGBA : {true, false}) {
            SCOPED_TRACE(testing::Message() << "format " << f << " useRGBA " << useRGBA);
            Image original;
            Bytes pixels = pattern(6, 5, getChannelCount(f));
            makeImage(original, 6, 5, f, pixels);
            ASSERT_TRUE(original.savePNG(path("r.png").c_str(), useRGBA));
            // Reading with the same useRGBA must undo whatever swap the writer made. A swap
            // forgotten on both sides would go unnoticed here, which is why the next test looks at
            // the order in the file.
            ASSERT_TRUE(image.loadPNG(path("r.png").c_str(), useRGBA, false));
            EXPECT_EQ(image.getFormat(), f);
            EXPECT_EQ(level0(image), pixels);
            // The writer may swap channels for the file, but not in the caller's own pixels.
            EXPECT_EQ(level0(original), pixels);
        }
    }
}

TEST_F(PngTest, SavedColourIsRedFirstInTheFile) {
    // Memory blue first (useRGBA false) must still give a file red first.
    Image bgr;
    makeImage(bgr, 1, 1, FORMAT_RGB8, {3, 2, 1});
    ASSERT_TRUE(bgr.savePNG(path("c.png").c_str(), false));
    // Read red first on purpose: reading with false would swap back and hide the order in the
    // file.
    ASSERT_TRUE(image.loadPNG(path("c.png").c_str(), true, false));
    EXPECT_EQ(level0(image), (Bytes{1, 2, 3}));
}

}  // namespace
