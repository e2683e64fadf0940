// PCX reader and writer: the run codes, palettes, the 24-bit planar layout,
// runs that cross or overrun rows, and the exact bytes the writer makes.
#include "file_test_support.h"

using namespace filetest;

namespace {

// The defaults describe one 8-bit palette pixel, so a test sets only the fields it is about. A
// negative bytesPerLine means the width, that is, rows without padding.
struct PcxHeader {
    int width = 1, height = 1, planes = 1, bitsPerPlane = 8, bytesPerLine = -1, xMin = 0, yMin = 0;
};

Bytes pcxHeader(const PcxHeader &h) {
    Bytes b(128, 0);
    // The PCX identifier, version 5 and the flag for run-length coding. Fields not set below stay
    // zero.
    b[0] = 10;
    b[1] = 5;
    b[2] = 1;
    b[3] = uint8_t(h.bitsPerPlane);
    put16(b, 4, unsigned(h.xMin));
    put16(b, 6, unsigned(h.yMin));
    // The header stores inclusive corners rather than a size: xMin 10 and width 2 give a maximum
    // of 11.
    put16(b, 8, unsigned(h.xMin + h.width - 1));
    put16(b, 10, unsigned(h.yMin + h.height - 1));
    b[65] = uint8_t(h.planes);
    put16(b, 66, unsigned(h.bytesPerLine < 0 ? h.width : h.bytesPerLine));
    return b;
}

// A 768-byte palette whose entry k is (k, 100 + k, 200 - k) in red, green, blue.
Bytes testPalette() {
    // The sums wrap at 256, so entry 197 is (197, 41, 3). The red byte equals the index, which
    // makes a wrong lookup easy to read in a failure.
    Bytes p(768);
    for (int k = 0; k < 256; k++) {
        p[k * 3] = uint8_t(k);
        p[k * 3 + 1] = uint8_t(100 + k);
        p[k * 3 + 2] = uint8_t(200 - k);
    }
    return p;
}

// Must stay in step with testPalette, wrapping included, since expected pixels are built from it.
Bytes paletteColour(int k) { return {uint8_t(k), uint8_t(100 + k), uint8_t(200 - k)}; }

class PcxTest : public ScratchDirTest {
protected:
    // Writes the bytes under one fixed name and reads them into the shared `image`, so each call
    // replaces the previous file and picture.
    bool load(const Bytes &file, bool useRGBA = true) {
        writeFile(path("in.pcx"), file);
        return image.loadPCX(path("in.pcx").c_str(), useRGBA, false);
    }
    // The run-length data savePCX writes for one image (after the header).
    Bytes encoded(int width, int height, FORMAT format, const Bytes &pixels) {
        Image source;
        makeImage(source, width, height, format, pixels);
        // ASSERT_TRUE cannot be used here, because it returns without a value and this function
        // returns Bytes.
        EXPECT_TRUE(source.savePCX(path("out.pcx").c_str(), true));
        Bytes f = readFile(path("out.pcx"));
        // A grey file ends with a marker byte and 768 palette bytes, which are cut off here.
        // Colour files have no such tail.
        size_t tail = format == FORMAT_I8 ? 769 : 0;
        return Bytes(f.begin() + 128, f.end() - tail);
    }
    Image image;
};

TEST_F(PcxTest, DecodesRunCodes) {
    // A byte with both top bits set is a count in its low six bits and applies to the byte after
    // it, so 0xC3 means three. 0xC5 as a pixel value looks like a count itself and needs the
    // prefix 0xC1. A count of 0 still uses up its value: in 0xC0 8 6 the 8 vanishes and 6 is the
    // pixel.
    const struct {
        const char *name;
        int width, height;
        Bytes data;
        std::vector<int> indices;
    } cases[] = {
        {"0xC3 0x05 is three pixels of index 5", 3, 1, {0xc3, 0x05}, {5, 5, 5}},
        {"0xC1 0xC5 is one pixel of index 0xC5", 1, 1, {0xc1, 0xc5}, {0xc5}},
        {"values below 192 stand alone", 2, 1, {7, 191}, {7, 191}},
        {"a run crosses into the next row", 2, 2, {0xc3, 9, 4}, {9, 9, 9, 4}},
        {"a run past the last row is cut", 2, 1, {0xff, 3}, {3, 3}},
        {"a run with count 0 yields nothing", 1, 1, {0xc0, 8, 6}, {6}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PcxHeader h;
        h.width = c.width, h.height = c.height;
        // The palette follows the run data directly, without a marker byte, and the reader is
        // expected to find it there.
        ASSERT_TRUE(load(cat(cat(pcxHeader(h), c.data), testPalette())));
        EXPECT_EQ(image.getFormat(), FORMAT_RGB8);
        Bytes expected;
        for (int k : c.indices) expected = cat(expected, paletteColour(k));
        EXPECT_EQ(level0(image), expected);
    }
}

TEST_F(PcxTest, PlanarTwentyFourBitExample) {
    PcxHeader h;
    h.width = 2, h.planes = 3;
    // One row is stored as its red bytes 10 20, then green 30 40, then blue 50 60, so the first
    // pixel is 10 30 50. All are below 192 and need no run codes.
    Bytes file = cat(pcxHeader(h), {10, 20, 30, 40, 50, 60});
    ASSERT_TRUE(load(file, true));
    EXPECT_EQ(level0(image), (Bytes{10, 30, 50, 20, 40, 60}));
    ASSERT_TRUE(load(file, false));
    EXPECT_EQ(level0(image), (Bytes{50, 30, 10, 60, 40, 20}));
}

TEST_F(PcxTest, PaddedLinesAndMinimumCorner) {
    // Three pixels wide, four bytes per plane row: the fourth byte is padding.
    PcxHeader h;
    // Each plane row advances by bytesPerLine, not by width. Stepping by 3 would take the padding
    // zero as the first green value.
    h.width = 3, h.planes = 3, h.bytesPerLine = 4;
    ASSERT_TRUE(load(cat(pcxHeader(h), {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0})));
    EXPECT_EQ(level0(image), (Bytes{1, 4, 7, 2, 5, 8, 3, 6, 9}));

    PcxHeader corner;
    // Corners 10 and 11 make a width of 11 - 10 + 1 = 2. Taking the maximum alone as the size
    // would give 12.
    corner.width = 2, corner.xMin = 10, corner.yMin = 20;
    ASSERT_TRUE(load(cat(cat(pcxHeader(corner), {1, 2}), testPalette())));
    EXPECT_EQ(image.getWidth(), 2);
    EXPECT_EQ(image.getHeight(), 1);
}

TEST_F(PcxTest, RefusesBadFiles) {
    PcxHeader fourBit;
    fourBit.bitsPerPlane = 4;
    PcxHeader onePlaneBits;  // eight planes of one bit: 8 bits in total, but not 8-bit pixels
    onePlaneBits.bitsPerPlane = 1, onePlaneBits.planes = 8;
    PcxHeader eightByThree;  // 24 bits in total as 8 planes of 3 bits
    eightByThree.bitsPerPlane = 3, eightByThree.planes = 8;
    PcxHeader rgb;
    // Two pixels in three planes need six bytes. One case below supplies three; the other supplies
    // five and then a count whose value is missing.
    rgb.width = 2, rgb.planes = 3;
    PcxHeader big;
    // A hundred million pixels are claimed, while the data in that case, 0xFF 1, yields 63.
    big.width = 10000, big.height = 10000;
    Bytes inverted = pcxHeader(PcxHeader{});
    // The maximum stays 0 from the 1 x 1 header, so the width would come out as 0 - 5 + 1 = -4.
    put16(inverted, 4, 5);  // x minimum above the maximum
    const struct {
        const char *name;
        Bytes file;
    } cases[] = {
        {"header cut short", Bytes(100, 0)},
        {"4 bits in total", cat(cat(pcxHeader(fourBit), {1}), testPalette())},
        {"8 planes of 1 bit", cat(cat(pcxHeader(onePlaneBits), Bytes(8, 1)), testPalette())},
        {"8 planes of 3 bits", cat(cat(pcxHeader(eightByThree), Bytes(8, 1)), testPalette())},
        {"8-bit file shorter than its palette", cat(pcxHeader(PcxHeader{}), Bytes(500, 1))},
        {"data ends before the picture", cat(pcxHeader(rgb), {1, 2, 3})},
        {"data ends inside a run", cat(pcxHeader(rgb), {1, 2, 3, 4, 5, 0xc1})},
        {"size the data could never fill", cat(cat(pcxHeader(big), {0xff, 1}), testPalette())},
        {"minimum corner past the maximum", cat(cat(inverted, {1}), testPalette())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(load(c.file));
        // Besides returning false, a refused load must leave no partly decoded pixels behind.
        EXPECT_EQ(image.getPixels(), nullptr);
    }
}

TEST_F(PcxTest, WriterRunRules) {
    const struct {
        const char *name;
        Bytes row;
        // The exact codes matter, not just that they decode. A count holds at most 63, so 100
        // equal bytes become 0xFF and 0xC0 + 37 = 0xE5. After 64 equal bytes the last one is
        // written as 0xC1 7, although a lone 7 elsewhere is written bare.
        Bytes code;
    } cases[] = {
        {"single 0xC5 is escaped", {0xc5}, {0xc1, 0xc5}},
        {"single low value stands alone", {0x05}, {0x05}},
        {"100 equal bytes are 63 + 37", Bytes(100, 7), {0xff, 7, 0xe5, 7}},
        {"64 equal bytes leave a piece of one", Bytes(64, 7), {0xff, 7, 0xc1, 7}},
        {"mixed runs", {1, 1, 2, 200, 200, 200}, {0xc2, 1, 2, 0xc3, 200}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encoded(int(c.row.size()), 1, FORMAT_I8, c.row), c.code);
    }
    // Colour rows are encoded plane by plane; RGBA loses its alpha.
    EXPECT_EQ(encoded(2, 1, FORMAT_RGBA8, {1, 2, 3, 4, 1, 5, 6, 4}), (Bytes{0xc2, 1, 2, 5, 3, 6}));
}

TEST_F(PcxTest, WrittenHeaderAndPalette) {
    Image grey;
    makeImage(grey, 3, 2, FORMAT_I8, {1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(grey.savePCX(path("g.pcx").c_str(), true));
    Bytes f = readFile(path("g.pcx"));
    EXPECT_EQ(f[0], 10);
    EXPECT_EQ(f[1], 5);
    EXPECT_EQ(f[2], 1);
    EXPECT_EQ(f[3], 8);
    // Inclusive maximum corners: 3 x 2 pixels give 2 and 1.
    EXPECT_EQ(get16(f, 8), 2u);
    EXPECT_EQ(get16(f, 10), 1u);
    // Horizontal and vertical resolution, in dots per inch.
    EXPECT_EQ(get16(f, 12), 72u);
    EXPECT_EQ(get16(f, 14), 72u);
    // The 16-entry header palette starts at byte 16 with three bytes an entry, so its last entry
    // is at 16 + 45.
    EXPECT_EQ((Bytes(f.begin() + 16, f.begin() + 19)), (Bytes{15, 15, 15}));
    EXPECT_EQ((Bytes(f.begin() + 16 + 45, f.begin() + 16 + 48)), (Bytes{0, 0, 0}));
    EXPECT_EQ(f[65], 1);
    // Bytes per plane row equal the odd width 3; the writer adds no padding byte.
    EXPECT_EQ(get16(f, 66), 3u);
    EXPECT_EQ(get16(f, 68), 1u);
    // The palette marker, then grey entries, at the very end.
    ASSERT_EQ(f.size(), 128u + 6u + 1u + 768u);
    // Marker byte 12 sits just ahead of the 768 palette bytes. The six pixels before it are
    // distinct within their rows and below 192, so each takes a single byte.
    EXPECT_EQ(f[f.size() - 769], 12);
    EXPECT_EQ((Bytes(f.end() - 3, f.end())), (Bytes{255, 255, 255}));
}

TEST_F(PcxTest, RoundTrips) {
    for (bool useRGBA : {true, false}) {
        SCOPED_TRACE(useRGBA ? "red first" : "blue first");
        Image colour;
        Bytes pixels = pattern(7, 3, 3);
        // These are the first channel of the first three pixels, neighbours once the planes are
        // split. 250 is above 191, so the run has to come back from a count and a value that
        // itself looks like a count.
        pixels[0] = pixels[3] = pixels[6] = 250;  // a run of high values in one plane
        makeImage(colour, 7, 3, FORMAT_RGB8, pixels);
        ASSERT_TRUE(colour.savePCX(path("c.pcx").c_str(), useRGBA));
        ASSERT_TRUE(image.loadPCX(path("c.pcx").c_str(), useRGBA, false));
        EXPECT_EQ(level0(image), pixels);
    }
    Image grey;
    makeImage(grey, 2, 1, FORMAT_I8, {0, 200});
    ASSERT_TRUE(grey.savePCX(path("g.pcx").c_str(), true));
    ASSERT_TRUE(image.loadPCX(path("g.pcx").c_str(), true, false));
    // Grey does not come back as I8: the reader expands the palette, so each pixel returns as
    // three equal bytes.
    EXPECT_EQ(level0(image), (Bytes{0, 0, 0, 200, 200, 200}));
}

}  // namespace
