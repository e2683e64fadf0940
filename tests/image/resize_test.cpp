/*
 * Holds Image::resize to values worked out by hand on tiny images, for the nearest, bilinear and
 * bicubic methods. Most tests fill a grey image from a formula in x and y, resize it in place and
 * read single pixels back, so the expected value follows from the same formula. Corners map to
 * corners: going from 3 to 5 columns moves (3 - 1) / (5 - 1) = 0.5 source columns per output
 * column. The rest covers sides of one pixel, 16-bit channels, refused requests and the loss of
 * mipmap levels.
 */
#include "image/image.h"
#include "image_fixtures.h"

#include <gtest/gtest.h>

namespace {

// A w x h FORMAT_I8 image whose pixel (x, y) is value(x, y).
template <class F>
void grey(Image &image, int w, int h, F value) {
    // Rows go in from y = 0 with x running fastest, the order at() reads. A value above 255 would
    // wrap in the cast, so the formulas stay below that.
    std::vector<uint8_t> bytes;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) bytes.push_back(uint8_t(value(x, y)));
    fillImage(image, w, h, FORMAT_I8, bytes);
}

// Counts one byte per pixel, so it suits level 0 of FORMAT_I8 images only; x and y must lie inside
// the image.
int at(const Image &image, int x, int y) { return image.getPixels()[size_t(y) * image.getWidth() + x]; }

}  // namespace

TEST(Resize, NearestMapsColumnsByTheCornerToCornerStep) {
    Image image;
    grey(image, 3, 3, [](int x, int y) { return 10 * y + x; });
    ASSERT_TRUE(image.resize(4, 4, RESIZE_NEAREST));
    // The step is 2/3, so the outputs fall on 0, 0.67, 1.33 and 2. Cutting off the fraction gives
    // 0, 0, 1, 2, where rounding would give 0, 1, 1, 2.
    const int source[] = {0, 0, 1, 2};  // output column or row -> source
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) EXPECT_EQ(at(image, x, y), 10 * source[y] + source[x]) << x << "," << y;
}

TEST(Resize, BilinearCornersMidpointsAndLastRow) {
    Image image;
    auto value = [](int x, int y) { return x == 2 && y == 1 ? 100 : x == 2 && y == 2 ? 200 : 7 * x + 30 * y; };
    grey(image, 3, 3, value);
    ASSERT_TRUE(image.resize(5, 5, RESIZE_BILINEAR));
    EXPECT_EQ(at(image, 0, 0), value(0, 0));                           // top-left exact
    EXPECT_EQ(at(image, 2, 2), value(1, 1));                           // on a source pixel
    EXPECT_EQ(at(image, 1, 0), (value(0, 0) + value(1, 0)) / 2);       // halfway
    // The last row is still blended with the one above, so the corner is 51100 >> 8 = 199 and not
    // the source's 200.
    EXPECT_EQ(at(image, 4, 4), (100 + 255 * 200) >> 8);                // 255/256 below, 1/256 above
    EXPECT_EQ(at(image, 4, 0), value(2, 0));                           // last column: no right neighbour
    EXPECT_EQ(image.getWidth(), 5);
    EXPECT_EQ(image.getHeight(), 5);
    EXPECT_EQ(image.getMipMapCount(), 1);
}

TEST(Resize, BicubicClampsOvershootAtAStep) {
    Image image;
    fillImage(image, 4, 1, FORMAT_I8, {0, 0, 255, 255});
    // The step is 0.5, so even columns land on source pixels and column 3 halfway up the edge,
    // where 127.5 is cut to 127.
    ASSERT_TRUE(image.resize(7, 1, RESIZE_BICUBIC));
    // Column 1 undershoots to -32 and column 5 overshoots to 286 before the clamp.
    EXPECT_EQ(levelBytes(image, 0), (std::vector<uint8_t>{0, 0, 0, 127, 255, 255, 255}));
}

TEST(Resize, BicubicKeepsConstantsAndCorners) {
    Image flat, ramp;
    grey(flat, 5, 4, [](int, int) { return 77; });
    ASSERT_TRUE(flat.resize(9, 11, RESIZE_BICUBIC));
    for (int i = 0; i < 99; i++) ASSERT_EQ(flat.getPixels()[i], 77);
    grey(ramp, 4, 4, [](int x, int y) { return 16 * x + 60 * y; });
    ASSERT_TRUE(ramp.resize(7, 7, RESIZE_BICUBIC));
    EXPECT_EQ(at(ramp, 0, 0), 0);
    EXPECT_EQ(at(ramp, 6, 6), 16 * 3 + 60 * 3);
    EXPECT_EQ(at(ramp, 6, 0), 48);
}

TEST(Resize, SizeOneEitherWay) {
    // With one output pixel there is no corner-to-corner step, so the centre is expected: 11 for
    // nearest, 66 / 4 = 16 for bilinear. The -1 means that only success is checked.
    const struct { RESIZE_METHOD method; int toOne; } methods[] = {
        {RESIZE_NEAREST, 11},                   // centre pixel (1, 1)
        {RESIZE_BILINEAR, (11 + 12 + 21 + 22) / 4},  // centre of the middle four
        {RESIZE_BICUBIC, -1},
    };
    for (const auto &m : methods) {
        SCOPED_TRACE(m.method);
        Image down;
        grey(down, 4, 4, [](int x, int y) { return 10 * y + x; });
        ASSERT_TRUE(down.resize(1, 1, m.method));
        if (m.toOne >= 0) {
            EXPECT_EQ(at(down, 0, 0), m.toOne);
        }

        Image up;
        fillImage(up, 1, 1, FORMAT_RGB8, {1, 2, 3});
        ASSERT_TRUE(up.resize(3, 2, m.method));
        for (int i = 0; i < 6; i++) EXPECT_EQ(levelBytes(up, 0)[3 * i + 2], 3) << i;
    }
    Image column;
    fillImage(column, 1, 2, FORMAT_I8, {0, 200});
    ASSERT_TRUE(column.resize(1, 3, RESIZE_BILINEAR));
    // The rows fall on 0, 0.5 and 1; the last keeps 255/256 of 200, which is 199.
    EXPECT_EQ(levelBytes(column, 0), (std::vector<uint8_t>{0, 100, (255 * 200) >> 8}));
}

TEST(Resize, SixteenBitChannelsKeepTheirRange) {
    Image image;
    fillImage(image, 2, 1, FORMAT_I16, {0, 0, 0xff, 0xff});
    ASSERT_TRUE(image.resize(3, 1, RESIZE_BILINEAR));
    std::vector<uint8_t> out = levelBytes(image, 0);
    ASSERT_EQ(out.size(), 6u);
    // Channels are low byte first. Half of 65535 is 32767; working in 8 bits would lose the low
    // byte.
    EXPECT_EQ(out[2] | out[3] << 8, 32767);
    EXPECT_EQ(out[4] | out[5] << 8, 65535);
}

TEST(Resize, RefusalsLeaveTheImageAlone) {
    const struct { FORMAT format; int w, h; } refused[] = {
        {FORMAT_RGBA32F, 4, 4}, {FORMAT_I16F, 4, 4}, {FORMAT_RGB565, 4, 4}, {FORMAT_DXT1, 4, 4}, {FORMAT_RGB8, 0, 4}, {FORMAT_RGB8, 4, -1},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.format);
        Image image;
        // 256 bytes is what 4 x 4 pixels of FORMAT_RGBA32F need, the largest format in the table.
        fillImage(image, 4, 4, r.format, patternBytes(256));
        unsigned char *before = image.getPixels();
        EXPECT_FALSE(image.resize(r.w, r.h, RESIZE_BILINEAR));
        // The same address shows that the refusal came before the buffer was replaced.
        EXPECT_EQ(image.getPixels(), before);
        EXPECT_EQ(image.getWidth(), 4);
    }
}

TEST(Resize, OnlyLevelZeroSurvives) {
    Image image;
    // 21 pixels are 16 + 4 + 1, the levels 4x4, 2x2 and 1x1.
    fillImage(image, 4, 4, FORMAT_RGBA8, patternBytes(4 * 21), true);
    ASSERT_EQ(image.getMipMapCount(), 3);
    ASSERT_TRUE(image.resize(8, 2, RESIZE_NEAREST));
    EXPECT_EQ(image.getMipMapCount(), 1);
    // 8 x 2 pixels of 4 bytes, with no room kept for further levels.
    EXPECT_EQ(image.getMipMappedSize(0, image.getMipMapCount()), 64u);
}
