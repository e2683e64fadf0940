// JPEG reader and writer: grey and colour round trips within the codec's
// loss, byte order, quality, formats refused and corrupt files.
#include "file_test_support.h"

#include <cstdio>
#include <cstdlib>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

using namespace filetest;

namespace {

// A 16 x 16 flat colour picture coded by libjpeg itself, with arithmetic or
// Huffman coding, sequential or progressive.
Bytes encodeFlat(bool arithmetic, bool progressive) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error, so no return codes are
    // checked here.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    // Starting from a null pointer and size 0 makes libjpeg allocate the buffer and grow it as
    // needed. Ownership passes to this function, since jpeg_destroy_compress does not release it;
    // hence the free at the end.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = 16;
    c.image_height = 16;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    // Both choices come after jpeg_set_defaults, which would reset them, and before
    // jpeg_start_compress, which fixes the coding.
    c.arith_code = arithmetic ? TRUE : FALSE;
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // One row is 16 pixels of 3 bytes, 48 in all. The same row is written 16 times, because
    // jpeg_finish_compress raises an error if fewer lines than image_height arrived.
    unsigned char row[48];
    std::memset(row, 128, sizeof row);
    JSAMPROW rows[1] = {row};
    for (int y = 0; y < 16; y++) jpeg_write_scanlines(&c, rows, 1);
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The pointer and size are final only after jpeg_finish_compress has flushed the last data, so
    // the copy cannot be taken earlier.
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

// The same file with its frame made `size` x `size` and the coded data of
// every scan removed: headers, empty scans, the end marker.
Bytes withEmptyScans(const Bytes &file, unsigned size) {
    // The two-byte start marker has no length field, so it is copied apart from the segment walk.
    Bytes out(file.begin(), file.begin() + 2);
    size_t i = 2;
    while (i + 3 < file.size()) {
        const uint8_t marker = file[i + 1];
        if (marker == 0xD9) break;
        // The big-endian length counts its own two bytes but not the two marker bytes, so a
        // segment spans 2 + length bytes.
        const size_t length = size_t(file[i + 2]) << 8 | file[i + 3];
        Bytes segment(file.begin() + long(i), file.begin() + long(i + 2 + length));
        // These are the frame headers of the four codings encodeFlat can make. Counted from the
        // marker, byte 4 is the sample precision, bytes 5 and 6 the height and 7 and 8 the width,
        // high byte first: 16384 is stored as 0x40 0x00.
        if (marker == 0xC0 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA) {
            segment[5] = segment[7] = uint8_t(size >> 8);
            segment[6] = segment[8] = uint8_t(size);
        }
        out.insert(out.end(), segment.begin(), segment.end());
        i += 2 + length;
        // Coded data follows a scan header without any length, so its end is found by searching
        // for the next real marker. 0xFF 0x00 is a stuffed data byte and 0xFF 0xD0 to 0xFF 0xD7
        // are restart markers; both belong to the scan and are skipped. A progressive file has
        // several scans, so the outer loop then carries on.
        if (marker == 0xDA) {
            while (i + 1 < file.size() && !(file[i] == 0xFF && file[i + 1] != 0 && (file[i + 1] & 0xF8) != 0xD0)) i++;
        }
    }
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

// A smooth picture, which JPEG keeps close at high quality.
Bytes smooth(int width, int height, int channels) {
    // The steps are small enough not to wrap a byte at the sizes used here: the largest value, at
    // 24 x 16 with three channels, is 40 + 92 + 30 + 60 = 222. A wrap would make a sharp edge that
    // JPEG blurs beyond the tolerance.
    Bytes b(size_t(width) * height * channels);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int c = 0; c < channels; c++)
                b[(size_t(y) * width + x) * channels + c] = uint8_t(40 + x * 4 + y * 2 + c * 30);
    return b;
}

int largestDifference(const Bytes &a, const Bytes &b) {
    // Two bytes differ by at most 255, so 1000 makes a size mismatch fail whatever tolerance the
    // caller sets.
    if (a.size() != b.size()) return 1000;
    int most = 0;
    for (size_t i = 0; i < a.size(); i++) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

class JpegTest : public ScratchDirTest {
protected:
    // Target of most loads. Tests that loop reuse it, so a load must replace whatever the previous
    // case left there.
    Image image;
};

TEST_F(JpegTest, RoundTripsWithinTheCodecsLoss) {
    const struct {
        FORMAT format;
        bool useRGBA;
    } cases[] = {{FORMAT_I8, true}, {FORMAT_RGB8, true}, {FORMAT_RGB8, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " useRGBA " << c.useRGBA);
        Image original;
        Bytes pixels = smooth(24, 16, getChannelCount(c.format));
        makeImage(original, 24, 16, c.format, pixels);
        ASSERT_TRUE(original.saveJPEG(path("r.jpg").c_str(), c.useRGBA, 95));
        EXPECT_EQ(level0(original), pixels);  // the writer leaves the image as it was
        // Reading with the flag used for writing cancels the byte order out, so the pixels can be
        // compared directly for either value.
        ASSERT_TRUE(image.loadJPEG(path("r.jpg").c_str(), c.useRGBA, false));
        EXPECT_EQ(image.getFormat(), c.format);
        EXPECT_EQ(image.getWidth(), 24);
        EXPECT_EQ(image.getHeight(), 16);
        EXPECT_EQ(image.getMipMapCount(), 1);
        EXPECT_LE(largestDifference(level0(image), pixels), 6);
    }
}

TEST_F(JpegTest, ByteOrderFlagExchangesRedAndBlue) {
    Image red;
    Bytes pixels;
    for (int i = 0; i < 64; i++) pixels.insert(pixels.end(), {250, 10, 10});
    makeImage(red, 8, 8, FORMAT_RGB8, pixels);
    ASSERT_TRUE(red.saveJPEG(path("red.jpg").c_str(), true, 90));
    Image rgb, bgr;
    ASSERT_TRUE(rgb.loadJPEG(path("red.jpg").c_str(), true, false));
    ASSERT_TRUE(bgr.loadJPEG(path("red.jpg").c_str(), false, false));
    // The bounds are loose because coding shifts 250 and 10 a little. The two comparisons after
    // them are exact, as both images decode the same file and differ only in channel order.
    EXPECT_GT(rgb.getPixels()[0], 200);
    EXPECT_LT(rgb.getPixels()[2], 50);
    EXPECT_EQ(bgr.getPixels()[0], rgb.getPixels()[2]);
    EXPECT_EQ(bgr.getPixels()[2], rgb.getPixels()[0]);
}

TEST_F(JpegTest, QualityChangesTheFile) {
    Image picture;
    makeImage(picture, 32, 32, FORMAT_RGB8, pattern(32, 32, 3));
    ASSERT_TRUE(picture.saveJPEG(path("q10.jpg").c_str(), true, 10));
    ASSERT_TRUE(picture.saveJPEG(path("q95.jpg").c_str(), true, 95));
    EXPECT_LT(readFile(path("q10.jpg")).size(), readFile(path("q95.jpg")).size());
}

TEST_F(JpegTest, AllocMipMapsLeavesRoomForTheChain) {
    Image picture;
    makeImage(picture, 16, 8, FORMAT_I8, smooth(16, 8, 1));
    ASSERT_TRUE(picture.saveJPEG(path("a.jpg").c_str(), true, 75));
    ASSERT_TRUE(image.loadJPEG(path("a.jpg").c_str(), true, true));
    // 16x8, 8x4, 4x2, 2x1 and 1x1 make five levels. Only the room for them is checked, not what
    // the lower levels contain.
    EXPECT_EQ(image.getMipMapCount(), 5);
    EXPECT_NE(image.getPixels(4), nullptr);
}

TEST_F(JpegTest, RefusesCorruptFiles) {
    Image picture;
    makeImage(picture, 64, 64, FORMAT_RGB8, pattern(64, 64, 3));
    ASSERT_TRUE(picture.saveJPEG(path("good.jpg").c_str(), true, 75));
    // The truncated cases below are cut from a file that was written correctly, so the missing
    // tail is the one thing wrong with them.
    Bytes good = readFile(path("good.jpg"));
    const struct {
        const char *name;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"not a JPEG", {'h', 'e', 'l', 'l', 'o'}},
        {"header only", Bytes(good.begin(), good.begin() + 200)},
        {"cut inside the scan", Bytes(good.begin(), good.begin() + long(good.size() * 2 / 3))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path("bad.jpg"), c.file);
        EXPECT_FALSE(image.loadJPEG(path("bad.jpg").c_str(), true, false));
        EXPECT_EQ(image.getPixels(), nullptr);
    }
    EXPECT_FALSE(image.loadJPEG(path("missing.jpg").c_str(), true, false));
}

TEST_F(JpegTest, ScansWithoutDataAreRefusedWhateverTheCoding) {
    // A file of a few hundred bytes whose frame says 16384 x 16384 and whose
    // scans hold nothing must not decode to 768 MB of invented pixels.
    const struct {
        const char *name;
        bool arithmetic, progressive;
    } codings[] = {
        {"arithmetic", true, false},
        {"arithmetic progressive", true, true},
        {"Huffman", false, false},
        {"Huffman progressive", false, true},
    };
    for (const auto &c : codings) {
        SCOPED_TRACE(c.name);
        const Bytes good = encodeFlat(c.arithmetic, c.progressive);
        writeFile(path("good.jpg"), good);
        // Loading the intact file first shows that the reader supports this coding, so the
        // refusals below come from the emptied scans and not from an unknown format.
        ASSERT_TRUE(image.loadJPEG(path("good.jpg").c_str(), true, false));
        EXPECT_EQ(image.getWidth(), 16);
        EXPECT_EQ(level0(image)[0], 128);
        // Size 16 leaves the frame as it was and isolates the missing data; 16384 adds the huge
        // claim.
        for (unsigned size : {16u, 16384u}) {
            SCOPED_TRACE(size);
            const Bytes bomb = withEmptyScans(good, size);
            EXPECT_LT(bomb.size(), 700u);
            writeFile(path("bomb.jpg"), bomb);
            EXPECT_FALSE(image.loadJPEG(path("bomb.jpg").c_str(), true, false));
            EXPECT_EQ(image.getPixels(), nullptr);
        }
    }
}

}  // namespace
