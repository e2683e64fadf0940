// loadImage and saveImage: extension dispatch, power-of-two rounding, the
// three mipmap modes, DDS chains, and writes that are whole or absent.
#include "file_test_support.h"

using namespace filetest;

namespace {

// Fixture that pairs the scratch folder of its base class, reached through path() and entries(),
// with an Image to load into. gtest builds a new fixture for each test, but the cases of one table
// share `image`, so each load has to replace what the previous case left there.
class ImageFilesTest : public ScratchDirTest {
protected:
    // Writes a w x h RGB8 picture as `name` (through saveImage) and returns its path.
    std::string picture(const std::string &name, int width, int height, unsigned seed = 1) {
        Image source;
        makeImage(source, width, height, FORMAT_RGB8, pattern(width, height, 3, seed));
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this
        // function must return a string. After a failed save the path still comes back, and the
        // caller's load then fails as well.
        EXPECT_TRUE(source.saveImage(path(name).c_str(), true, 90));
        return path(name);
    }
    void expectCleared() {
        EXPECT_EQ(image.getPixels(), nullptr);
        EXPECT_EQ(image.getWidth(), 0);
        EXPECT_EQ(image.getFormat(), FORMAT_NONE);
        EXPECT_EQ(image.getMipMapCount(), 0);
    }
    Image image;
};

TEST_F(ImageFilesTest, ExtensionDispatch) {
    std::string png = picture("p.png", 3, 2);
    Bytes pngBytes = readFile(png);
    const struct {
        const char *name;
        bool loads;
    } cases[] = {
        {"capitals.PNG", true}, {"two.dots.tar.png", true}, {"mixed.PnG", true},
        {"nodot", false},       {"picture.gif", false},     {"png.gif", false},
        {"really-png.tga", false},  // the extension decides, not the content
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The same valid PNG bytes go under each name, so only the name can change the outcome. In
        // two.dots.tar.png the last dot counts, and upper or mixed case is accepted. A .gif name
        // is refused even though its content could be decoded as PNG.
        writeFile(path(c.name), pngBytes);
        // Start from a loaded image: a failed load must leave it cleared.
        ASSERT_TRUE(image.loadImage(png.c_str(), true, MIPMAPS_NONE));
        EXPECT_EQ(image.loadImage(path(c.name).c_str(), true, MIPMAPS_NONE), c.loads);
        if (c.loads) {
            EXPECT_EQ(image.getWidth(), 3);
        } else {
            expectCleared();
        }
    }
    EXPECT_FALSE(image.loadImage(nullptr, true, MIPMAPS_NONE));
}

TEST_F(ImageFilesTest, EveryFormatLoadsThroughItsExtension) {
    const struct {
        const char *name;
        bool lossless;
    } cases[] = {{"a.dds", true}, {"a.jpg", false}, {"a.jpeg", false}, {"a.JPG", false},
                 {"a.png", true}, {"a.tga", true},  {"a.bmp", true},    {"a.pcx", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        picture(c.name, 5, 3);
        // The width of 5 is deliberate work for the loaders: a BMP row of 5 RGB pixels is 15
        // bytes, stored padded to 16, and the padding must not reach the pixels.
        ASSERT_TRUE(image.loadImage(path(c.name).c_str(), true, MIPMAPS_NONE));
        EXPECT_EQ(image.getWidth(), 5);
        EXPECT_EQ(image.getHeight(), 3);
        EXPECT_EQ(image.getFormat(), FORMAT_RGB8);
        // JPEG changes pixel values, so its cases stop at size and format. The others must return
        // the exact bytes of pattern() with picture()'s default seed.
        if (c.lossless) {
            EXPECT_EQ(level0(image), pattern(5, 3, 3));
        }
    }
}

// Sizes go to the nearest power of two, and a tie goes up. Between 64 and 128 the midpoint is 96,
// so 95 gives 64 and 96 gives 128; likewise 3, halfway between 2 and 4, gives 4. Both sides are
// rounded separately, so a height of 1 stays 1.
TEST_F(ImageFilesTest, PowerOfTwoRounding) {
    const struct {
        int size, rounded;
    } cases[] = {{1, 1},  {2, 2},   {3, 4},    {5, 4},    {6, 8},    {90, 64},
                 {95, 64}, {96, 128}, {100, 128}, {191, 128}, {192, 256}, {256, 256}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        picture("w.tga", c.size, 1);
        ASSERT_TRUE(image.loadImage(path("w.tga").c_str(), true, MIPMAPS_CREATE));
        EXPECT_EQ(image.getWidth(), c.rounded);
        EXPECT_EQ(image.getHeight(), 1);
    }
}

// A full chain halves the longer side down to 1: 128 gives 128, 64, 32, 16, 8, 4, 2, 1, which is 8
// levels, and 64 gives 7. MIPMAPS_NONE skips both the rounding and the chain.
TEST_F(ImageFilesTest, MipMapModes) {
    const struct {
        const char *name;
        int width, height;
        MIPMAP_MODE mode;
        int width2, height2, levels;
    } cases[] = {
        {"100x90 created", 100, 90, MIPMAPS_CREATE, 128, 64, 8},
        {"96x95 created", 96, 95, MIPMAPS_CREATE, 128, 64, 8},
        {"100x90 without mipmaps keeps its size", 100, 90, MIPMAPS_NONE, 100, 90, 1},
        {"64x32 allocated", 64, 32, MIPMAPS_ALLOCATE, 64, 32, 7},
        // resize keeps level 0 only, and allocate does not rebuild the chain
        {"100x90 allocated", 100, 90, MIPMAPS_ALLOCATE, 128, 64, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        picture("m.bmp", c.width, c.height);
        ASSERT_TRUE(image.loadImage(path("m.bmp").c_str(), true, c.mode));
        EXPECT_EQ(image.getWidth(), c.width2);
        EXPECT_EQ(image.getHeight(), c.height2);
        EXPECT_EQ(image.getMipMapCount(), c.levels);
        // Checks the chain's length a second way: the last level has pixels, and asking for the
        // one after it yields null.
        EXPECT_NE(image.getPixels(c.levels - 1), nullptr);
        EXPECT_EQ(image.getPixels(c.levels), nullptr);
    }
}

TEST_F(ImageFilesTest, PowerOfTwoPictureIsNotResampled) {
    picture("s.png", 256, 256, 7);
    ASSERT_TRUE(image.loadImage(path("s.png").c_str(), true, MIPMAPS_CREATE));
    EXPECT_EQ(image.getMipMapCount(), 9);
    // Exact equality would fail after any filtering, so it shows that a picture already at a power
    // of two skips the resize. 256 halves eight times to reach 1, hence 9 levels.
    EXPECT_EQ(level0(image), pattern(256, 256, 3, 7));
    Image plain;
    ASSERT_TRUE(plain.loadImage(path("s.png").c_str(), true, MIPMAPS_ALLOCATE));
    EXPECT_EQ(plain.getMipMapCount(), 9);
    EXPECT_EQ(level0(plain), level0(image));
}

TEST_F(ImageFilesTest, CreatedChainIsTheBoxFilterOfLevelZero) {
    Image source;
    makeImage(source, 2, 2, FORMAT_I8, {10, 20, 30, 41});
    ASSERT_TRUE(source.saveImage(path("c.tga").c_str(), true, 75));
    ASSERT_TRUE(image.loadImage(path("c.tga").c_str(), true, MIPMAPS_CREATE));
    ASSERT_EQ(image.getMipMapCount(), 2);
    // The grey palette file loads as grey colour; each channel averages to 25.
    const unsigned char *top = image.getPixels(1);
    // The sum is 10 + 20 + 30 + 41 = 101, and a quarter of it, 25.25, is stored as 25. The
    // parentheses around the braced list keep the macro from splitting it at its commas.
    EXPECT_EQ((Bytes(top, top + 3)), (Bytes{25, 25, 25}));
}

TEST_F(ImageFilesTest, DdsChainsUnderCreate) {
    // A compressed chain is used as read; a plain chain is rebuilt from level 0.
    Image dxt;
    // 8x8 pixels are four 8-byte blocks, and the 4x4, 2x2 and 1x1 levels take one block each: 56
    // bytes in all.
    const size_t dxtBytes = 8 * (4 + 1 + 1 + 1);
    unsigned char *blocks = static_cast<unsigned char *>(std::malloc(dxtBytes));
    // 11 is odd, so the 56 values stay distinct after wrapping to a byte, and a block that moved
    // or was lost shows in the comparison.
    for (size_t i = 0; i < dxtBytes; i++) blocks[i] = uint8_t(i * 11);
    dxt.loadFromMemory(blocks, 8, 8, FORMAT_DXT1, true, true);
    ASSERT_TRUE(dxt.saveDDS(path("d.dds").c_str(), true));
    ASSERT_TRUE(image.loadImage(path("d.dds").c_str(), true, MIPMAPS_CREATE));
    EXPECT_EQ(image.getFormat(), FORMAT_DXT1);
    EXPECT_EQ(image.getMipMapCount(), 4);
    // Starts at level 0 and runs over the whole chain, which lies in one run of memory with the
    // levels in order.
    EXPECT_EQ((Bytes(image.getPixels(), image.getPixels() + dxtBytes)), (Bytes(blocks, blocks + dxtBytes)));

    Image rgba;
    const size_t rgbaBytes = 4 * (16 + 4 + 1);
    unsigned char *chain = static_cast<unsigned char *>(std::malloc(rgbaBytes));
    std::memset(chain, 100, 64);               // level 0: every byte 100
    // The 20 bytes of levels 1 and 2 deliberately disagree with level 0. A chain used as read
    // would end in 7; one rebuilt from level 0 ends in 100, the average of equal values.
    std::memset(chain + 64, 7, rgbaBytes - 64);  // stale levels
    rgba.loadFromMemory(chain, 4, 4, FORMAT_RGBA8, true, true);
    ASSERT_TRUE(rgba.saveDDS(path("r.dds").c_str(), true));
    ASSERT_TRUE(image.loadImage(path("r.dds").c_str(), true, MIPMAPS_CREATE));
    ASSERT_EQ(image.getMipMapCount(), 3);
    EXPECT_EQ((Bytes(image.getPixels(2), image.getPixels(2) + 4)), (Bytes(4, 100)));
}

TEST_F(ImageFilesTest, SaveImageChoosesTheWriter) {
    Image source;
    makeImage(source, 4, 4, FORMAT_RGB8, pattern(4, 4, 3));
    const struct {
        const char *name;
        Bytes magic;
    } cases[] = {
        {"s.png", {0x89, 'P', 'N', 'G'}}, {"s.jpg", {0xff, 0xd8}}, {"s.JPEG", {0xff, 0xd8}},
        {"s.bmp", {'B', 'M'}},            {"s.pcx", {10, 5}},     {"s.dds", {'D', 'D', 'S', ' '}},
        {"s.tga", {0, 0, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(source.saveImage(path(c.name).c_str(), true, 75));
        Bytes f = readFile(path(c.name));
        // Must stop the test on failure, since the next line would otherwise slice past the end of
        // a short file.
        ASSERT_GE(f.size(), c.magic.size());
        EXPECT_EQ(Bytes(f.begin(), f.begin() + long(c.magic.size())), c.magic);
    }
    // The screenshot's case: an RGB8 image becomes an 8-bit RGB PNG.
    Bytes png = readFile(path("s.png"));
    // A PNG opens with an 8-byte signature, then a 4-byte length, the 4-byte IHDR tag, and width
    // and height of 4 bytes each, which puts the bit depth at offset 24.
    EXPECT_EQ(png[24], 8);  // bit depth
    EXPECT_EQ(png[25], 2);  // colour type RGB
    // Counted after the successful saves, so that a refused name which still left a file behind
    // would raise the number.
    size_t before = entries().size();
    EXPECT_FALSE(source.saveImage(path("s.gif").c_str(), true, 75));
    EXPECT_FALSE(source.saveImage(path("nodot").c_str(), true, 75));
    EXPECT_EQ(entries().size(), before);
}

TEST_F(ImageFilesTest, MultiLevelImageWritesLevelZeroToSingleLevelFormats) {
    Image source;
    makeImage(source, 4, 4, FORMAT_RGBA8, pattern(4, 4, 4));
    ASSERT_TRUE(source.createMipMaps());
    for (const char *name : {"l.png", "l.tga", "l.bmp"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(source.saveImage(path(name).c_str(), true, 75));
        ASSERT_TRUE(image.loadImage(path(name).c_str(), true, MIPMAPS_NONE));
        EXPECT_EQ(image.getWidth(), 4);
        // The 64 bytes compared include alpha, so these three writers must keep the fourth channel
        // as well as drop the smaller levels.
        EXPECT_EQ(level0(image), pattern(4, 4, 4));
    }
}

TEST_F(ImageFilesTest, WritesAreWholeOrAbsent) {
    std::string target = picture("keep.jpg", 8, 8);
    Bytes before = readFile(target);
    // A refused write leaves an existing file as it was.
    Image rgba;
    // The JPEG writer does not take RGBA8, which makes this save fail while a good file already
    // stands at the target path.
    makeImage(rgba, 2, 2, FORMAT_RGBA8, Bytes(16, 9));
    EXPECT_FALSE(rgba.saveImage(target.c_str(), true, 75));
    EXPECT_EQ(readFile(target), before);
    // A successful one replaces it and leaves no temporary file behind.
    Image grey;
    makeImage(grey, 2, 2, FORMAT_I8, Bytes(4, 9));
    for (const char *name : {"keep.jpg", "n.png", "n.tga", "n.bmp", "n.pcx"}) {
        ASSERT_TRUE(grey.saveImage(path(name).c_str(), true, 75)) << name;
    }
    EXPECT_NE(readFile(target), before);
    // keep.jpg was replaced in place and four n.* files were added, so a leftover temporary file
    // would make six.
    EXPECT_EQ(entries().size(), 5u);
    EXPECT_FALSE(grey.saveImage(path("missing/folder/x.png").c_str(), true, 75));
}

// Each writer refuses a format it cannot store, and a file it cannot make,
// and leaves nothing behind either way.
TEST_F(ImageFilesTest, WritersRefuseOtherFormatsAndCreateNoFile) {
    using Save = bool (*)(Image &, const char *);
    // These lambdas capture nothing, so they convert to plain function pointers and fit the table
    // under one signature, although saveJPEG takes an extra argument. They call the writers
    // directly, without saveImage's choice by extension.
    const Save bmp = [](Image &i, const char *p) { return i.saveBMP(p, true); };
    const Save dds = [](Image &i, const char *p) { return i.saveDDS(p, true); };
    const Save jpeg = [](Image &i, const char *p) { return i.saveJPEG(p, true, 75); };
    const Save pcx = [](Image &i, const char *p) { return i.savePCX(p, true); };
    const Save png = [](Image &i, const char *p) { return i.savePNG(p, true); };
    const Save tga = [](Image &i, const char *p) { return i.saveTGA(p, true); };
    const struct {
        const char *writer;
        Save save;
        FORMAT format;  // FORMAT_NONE: an empty image
        const char *file;
    } cases[] = {
        {"BMP", bmp, FORMAT_IA8, "x.bmp"},
        {"BMP", bmp, FORMAT_NONE, "x.bmp"},
        {"DDS", dds, FORMAT_RGB16, "x.dds"},
        {"DDS", dds, FORMAT_RGBA32F, "x.dds"},
        {"DDS", dds, FORMAT_I16F, "x.dds"},
        {"DDS", dds, FORMAT_X16, "x.dds"},
        {"DDS", dds, FORMAT_NONE, "x.dds"},
        {"JPEG", jpeg, FORMAT_RGBA8, "x.jpg"},
        {"JPEG", jpeg, FORMAT_IA8, "x.jpg"},
        {"JPEG", jpeg, FORMAT_DXT1, "x.jpg"},
        {"PCX", pcx, FORMAT_IA8, "x.pcx"},
        {"PNG", png, FORMAT_I16, "x.png"},
        {"PNG", png, FORMAT_RGB565, "x.png"},
        {"PNG", png, FORMAT_RGBA32F, "x.png"},
        {"TGA", tga, FORMAT_IA8, "x.tga"},
        {"TGA", tga, FORMAT_I16, "x.tga"},
        {"TGA", tga, FORMAT_RGB565, "x.tga"},
        // A format the writer stores, into a folder that is not there.
        {"BMP", bmp, FORMAT_RGB8, "missing/folder/x.bmp"},
        {"DDS", dds, FORMAT_RGB8, "missing/folder/x.dds"},
        {"JPEG", jpeg, FORMAT_I8, "missing/folder/x.jpg"},
        {"PCX", pcx, FORMAT_RGB8, "missing/folder/x.pcx"},
        {"PNG", png, FORMAT_I8, "missing/folder/x.png"},
        {"TGA", tga, FORMAT_RGB8, "missing/folder/x.tga"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.writer) + " format " + std::to_string(c.format) + " to " + c.file);
        // Hides the fixture's `image` on purpose of the table: a new object per row means that a
        // FORMAT_NONE row, which loads nothing, really tests an empty image.
        Image image;
        if (c.format != FORMAT_NONE) {
            // A 4x4 DXT1 image is a single 8-byte block, and DXT1 is the only compressed format in
            // the table; one with 16-byte blocks would need a larger buffer. Plain formats need 16
            // pixels, for example 16 * 2 = 32 bytes for RGB565.
            const size_t bytes = isCompressedFormat(c.format) ? 8 : size_t(16) * getBytesPerPixel(c.format);
            image.loadFromMemory(std::calloc(bytes, 1), 4, 4, c.format, true, false);
        }
        EXPECT_FALSE(c.save(image, path(c.file).c_str()));
        // The folder starts empty and each row must leave it so, which is why nothing is cleaned
        // up between rows. It also shows that a failed save does not create the missing folder.
        EXPECT_EQ(entries(), std::vector<std::string>());
    }
}

}  // namespace
