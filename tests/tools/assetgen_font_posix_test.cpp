// assetgen's font: the files it writes, their sizes and the glyph records
// (that two runs give the same bytes is checked for the whole data tree).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "generated_data.h"
#include "image/image.h"
#include "formats/font_file.h"

namespace {

std::vector<char> readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(AssetgenFont, WritesTheFontAndItsTexture) {
    const std::string &a = generatedData();
    ASSERT_FALSE(a.empty());
    const std::string font = "/Textures/Fonts/Future.font", texture = "/Textures/Fonts/Future.dds";
    EXPECT_EQ((size_t) FONT_FILE_SIZE, readAll(a + font).size());

    FontChar glyphs[FONT_CHAR_COUNT];
    ASSERT_TRUE(readFontFile(glyphs, (a + font).c_str()));
    for (int c : {0, 8, 9, 13, 27, 127, 150}) EXPECT_EQ(0.0f, glyphs[c].ratio) << "control byte " << c;
    for (int c : {(int) ' ', (int) 'A', (int) 'i', (int) 'W', 0xE9, 0xFF}) {
        EXPECT_GT(glyphs[c].ratio, 0.0f) << "byte " << c;
        EXPECT_LE(glyphs[c].ratio, 1.0f) << "byte " << c;
        EXPECT_FLOAT_EQ(glyphs[c].ratio / 16.0f, glyphs[c].s1 - glyphs[c].s0) << "byte " << c;
        EXPECT_FLOAT_EQ(1.0f / 16.0f, glyphs[c].t1 - glyphs[c].t0) << "byte " << c;
    }
    EXPECT_GT(glyphs['W'].ratio, glyphs['i'].ratio);

    // The texture loads as the renderer loads it: a full chain of RGBA8.
    Image image;
    ASSERT_TRUE(image.loadImage((a + texture).c_str(), true, MIPMAPS_CREATE));
    EXPECT_EQ(FORMAT_RGBA8, image.getFormat());
    EXPECT_EQ(512, image.getWidth());
    EXPECT_EQ(10, image.getMipMapCount());
}
