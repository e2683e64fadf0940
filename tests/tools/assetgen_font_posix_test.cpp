// assetgen's font: the files it writes, their sizes, the glyph records and
// that two runs give the same bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/image.h"
#include "opengl/font.h"
#include "support/scratch_dir.h"

namespace {

std::vector<char> readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs assetgen into a fresh data tree in `scratch`; the tree's path.
std::string runAssetgen(const ScratchDir &scratch, const char *name) {
    const std::string out = scratch.path(name);
    const std::string command = std::string("'") + TARVO_BUILD_DIR + "/bin/assetgen' '" + out + "'";
    EXPECT_EQ(0, std::system(command.c_str()));
    return out;
}

}  // namespace

TEST(AssetgenFont, WritesTheFontAndItsTextureDeterministically) {
    ScratchDir scratch;
    const std::string a = runAssetgen(scratch, "a"), b = runAssetgen(scratch, "b");
    const std::string font = "/Textures/Fonts/Future.font", texture = "/Textures/Fonts/Future.dds";
    EXPECT_EQ((size_t) FONT_FILE_SIZE, readAll(a + font).size());
    EXPECT_EQ(readAll(a + font), readAll(b + font));
    EXPECT_EQ(readAll(a + texture), readAll(b + texture));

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
