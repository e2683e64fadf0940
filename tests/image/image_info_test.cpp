// readImageInfo: what a file's header says must be what loadImage gives
// (without mipmaps) for every format and every kind of pixel it reads, and
// a file the loader refuses for its header is refused too.
#include "file_test_support.h"

#include "image/image_info.h"

#include <png.h>

using namespace filetest;

namespace {

// Test pictures come from two writers. The save helper goes through the image library's own
// saveImage, while savePng calls libpng directly so that a test can pick the colour type and bit
// depth in the header.
class ImageInfoTest : public ScratchDirTest {
protected:
    void save(const std::string &name, int width, int height, FORMAT format) {
        Image source;
        makeImage(source, width, height, format, pattern(width, height, getChannelCount(format)));
        // A failed assertion here leaves this helper but not the calling test, which carries on
        // and then fails again when it tries to load the missing file.
        ASSERT_TRUE(source.saveImage(path(name).c_str(), true, 90)) << name;
    }
    // A PNG of the given libpng colour type and bit depth, 5 x 3 pixels.
    void savePng(const std::string &name, int colourType, int depth) {
        std::FILE *f = std::fopen(path(name).c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_set_IHDR(png, info, 5, 3, depth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_color palette[4] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
        // libpng has to know the palette before png_write_info, which writes the PLTE chunk. Four
        // entries are the most that a depth of 2 can address.
        if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 4);
        png_write_info(png, info);
        // Eight bytes a pixel fit the widest kind used here, four channels of 16 bits. Narrower
        // kinds read just the front of the row, and the zeros are a valid index for a palette
        // picture.
        std::vector<png_byte> row(5 * 8, 0);
        for (int y = 0; y < 3; y++) png_write_row(png, row.data());
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
    }
};

TEST_F(ImageInfoTest, TheHeaderSaysWhatTheLoaderGives) {
    std::vector<std::string> names;
    for (const char *ext : {"dds", "png", "tga", "bmp", "pcx", "jpg"}) {
        for (FORMAT format : {FORMAT_I8, FORMAT_RGB8, FORMAT_RGBA8}) {
            // JPEG has no place for an alpha channel, so saving RGBA8 there would fail.
            if (std::string(ext) == "jpg" && format == FORMAT_RGBA8) continue;
            // The format's number goes into the name so that pictures with the same extension do
            // not overwrite one another.
            const std::string name = std::string("p") + char('0' + format) + "." + ext;
            save(name, 6, 4, format);
            names.push_back(name);
        }
    }
    save("ia.dds", 3, 5, FORMAT_IA8);
    save("ia.png", 3, 5, FORMAT_IA8);
    names.insert(names.end(), {"ia.dds", "ia.png"});
    const struct {
        const char *name;
        int colourType, depth;
    } pngs[] = {
        {"grey1.png", PNG_COLOR_TYPE_GRAY, 1},      {"grey16.png", PNG_COLOR_TYPE_GRAY, 16},
        {"pal2.png", PNG_COLOR_TYPE_PALETTE, 2},    {"pal8.png", PNG_COLOR_TYPE_PALETTE, 8},
        {"rgba16.png", PNG_COLOR_TYPE_RGB_ALPHA, 16}, {"ga16.png", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
    };
    for (const auto &p : pngs) {
        savePng(p.name, p.colourType, p.depth);
        names.push_back(p.name);
    }
    // The loader's result is the reference. MIPMAPS_NONE keeps it from building a chain, which
    // would change the count and perhaps the size compared below.
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        Image loaded;
        ASSERT_TRUE(loaded.loadImage(path(name).c_str(), true, MIPMAPS_NONE));
        ImageFileInfo info;
        ASSERT_TRUE(readImageInfo(path(name).c_str(), info));
        EXPECT_EQ(info.width, loaded.getWidth());
        EXPECT_EQ(info.height, loaded.getHeight());
        EXPECT_EQ(info.depth, 1);
        EXPECT_EQ(info.format, loaded.getFormat());
        EXPECT_EQ(info.mipMapCount, loaded.getMipMapCount());
    }
}

TEST_F(ImageInfoTest, HeadersTheLoaderRefusesAreRefused) {
    save("good.tga", 4, 4, FORMAT_RGB8);
    save("good.bmp", 4, 4, FORMAT_RGB8);
    save("good.pcx", 4, 4, FORMAT_RGB8);
    save("good.dds", 4, 4, FORMAT_RGB8);
    // The last three letters of the new name choose the good file to start from, so "bits12.tga"
    // is a copy of "good.tga". Bytes are replaced in place from offset `at`, which must lie inside
    // the file; its length stays the same.
    auto changed = [&](const std::string &name, size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes file = readFile(path("good." + name.substr(name.size() - 3)));
        size_t i = at;
        for (uint8_t b : bytes) file[i++] = b;
        writeFile(path(name), file);
    };
    changed("bits12.tga", 16, {12});
    changed("bits16.bmp", 28, {16});
    changed("magic.bmp", 0, {'X'});
    changed("planes2.pcx", 65, {2});
    changed("bits1.pcx", 3, {1});
    changed("magic.dds", 0, {'X'});
    changed("bits12.dds", 88, {12});
    Bytes dds = readFile(path("good.dds"));
    // The header stays intact and the pixels end 8 bytes early, so the refusal has to come from
    // comparing the file's length with the size the header implies.
    dds.resize(128 + 40);  // level 0 needs 48 bytes
    writeFile(path("short.dds"), dds);
    writeFile(path("junk.png"), {'n', 'o', 't'});
    writeFile(path("junk.jpg"), {0xFF, 0xD8, 0xFF});
    // The last three names are never written: one is a missing file with a known extension, one
    // has no extension and one has an extension the loader does not read.
    for (const char *name : {"bits12.tga", "bits16.bmp", "magic.bmp", "planes2.pcx", "bits1.pcx", "magic.dds",
                             "bits12.dds", "short.dds", "junk.png", "junk.jpg", "missing.png", "nodot", "a.gif"}) {
        SCOPED_TRACE(name);
        Image loaded;
        EXPECT_FALSE(loaded.loadImage(path(name).c_str(), true, MIPMAPS_NONE));
        ImageFileInfo info;
        EXPECT_FALSE(readImageInfo(path(name).c_str(), info));
    }
}

}  // namespace
