// The program's icon: each size a square RGBA picture of the flame on a
// dark tile with transparent corners, and an .ico file the system can read
// (a directory of four images, bitmaps with their mask below 256 pixels, a
// PNG stream at 256).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "icon.h"

namespace {

uint32_t u16(const std::vector<unsigned char> &b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }
uint32_t u32(const std::vector<unsigned char> &b, size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

TEST(AssetgenIcon, EachSizeIsTheFlameOnATileWithClearCorners) {
    for (const int size : ICON_SIZES) {
        const std::vector<unsigned char> rgba = drawIcon(size);
        ASSERT_EQ(rgba.size(), size_t(size) * size_t(size) * 4);
        auto pixel = [&](int x, int y) { return &rgba[(size_t(y) * size_t(size) + size_t(x)) * 4]; };
        EXPECT_EQ(pixel(0, 0)[3], 0) << size;                // rounded corner
        EXPECT_EQ(pixel(size - 1, size - 1)[3], 0) << size;
        EXPECT_EQ(pixel(size / 2, size / 8)[3], 255) << size;  // the tile
        // The flame: bright warm pixels in the middle, none in the corners' band.
        int warm = 0;
        for (int y = 0; y < size; y++) {
            for (int x = 0; x < size; x++) {
                const unsigned char *p = pixel(x, y);
                if (p[3] == 255 && p[0] > 220 && p[1] > 60 && p[2] < 120 && p[0] > p[2] + 120) warm++;
            }
        }
        EXPECT_GT(warm, size * size / 40) << size;
    }
}

TEST(AssetgenIcon, IcoFileHoldsEverySize) {
    std::vector<std::vector<unsigned char>> images;
    std::vector<int> sizes;
    for (const int size : ICON_SIZES) {
        images.push_back(drawIcon(size));
        sizes.push_back(size);
    }
    const std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3};
    const std::vector<unsigned char> ico = makeIcoFile(images, sizes, png);
    ASSERT_GE(ico.size(), 6u + 16u * 4u);
    EXPECT_EQ(u16(ico, 0), 0u);
    EXPECT_EQ(u16(ico, 2), 1u);  // an icon
    ASSERT_EQ(u16(ico, 4), 4u);
    size_t expectedOffset = 6 + 16 * 4;
    for (size_t i = 0; i < 4; i++) {
        const size_t entry = 6 + 16 * i;
        const int size = sizes[i];
        EXPECT_EQ(ico[entry], size >= 256 ? 0 : size) << size;  // 0 stands for 256
        EXPECT_EQ(ico[entry + 1], size >= 256 ? 0 : size) << size;
        EXPECT_EQ(u16(ico, entry + 6), 32u);
        const uint32_t length = u32(ico, entry + 8), offset = u32(ico, entry + 12);
        EXPECT_EQ(offset, expectedOffset) << size;
        ASSERT_LE(size_t(offset) + length, ico.size());
        if (size >= 256) {
            EXPECT_EQ(length, png.size());
            EXPECT_EQ(std::memcmp(&ico[offset], png.data(), png.size()), 0);
        } else {
            // BITMAPINFOHEADER, the height counting the mask rows too, then
            // the BGRA rows and a 1-bit mask with rows of whole 32-bit words.
            EXPECT_EQ(u32(ico, offset), 40u);
            EXPECT_EQ(u32(ico, offset + 4), uint32_t(size));
            EXPECT_EQ(u32(ico, offset + 8), uint32_t(size * 2));
            EXPECT_EQ(u16(ico, offset + 14), 32u);
            const uint32_t maskRow = uint32_t((size + 31) / 32 * 4);
            EXPECT_EQ(length, 40u + uint32_t(size * size * 4) + maskRow * uint32_t(size)) << size;
            // The bottom-left pixel comes first and is a transparent corner:
            // alpha 0, and its mask bit (first mask row, top bit) set.
            EXPECT_EQ(ico[offset + 40 + 3], 0) << size;
            EXPECT_EQ(ico[offset + 40 + size_t(size) * size_t(size) * 4] & 0x80, 0x80) << size;
            // Low in the middle stands the pedestal: opaque.
            const size_t row = size_t(size / 16);
            const size_t middle = offset + 40 + (row * size_t(size) + size_t(size / 2)) * 4;
            EXPECT_EQ(ico[middle + 3], 255) << size;
        }
        expectedOffset += length;
    }
    EXPECT_EQ(expectedOffset, ico.size());
}

}  // namespace
