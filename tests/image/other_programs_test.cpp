// Files written by another program (ImageMagick's convert): our readers must
// give the same pixels as its own reader, for every kind of file where the
// rules agree. Skipped when convert is not installed.
#include "file_test_support.h"

#include <cstdio>
#include <cstdlib>

using namespace filetest;

namespace {

bool haveConvert() { return std::system("convert -version > /dev/null 2>&1") == 0; }

// Runs a shell command and returns its standard output.
Bytes runCommand(const std::string &command) {
    Bytes out;
    std::FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), p)) > 0) out.insert(out.end(), buffer, buffer + n);
    pclose(p);
    return out;
}

struct Fixture {
    const char *name;     // file written, its extension picks convert's writer
    const char *make;     // convert arguments that make the picture
    FORMAT format;        // what our reader must make of it
    const char *truth;    // convert's raw output of its own reading: rgb, rgba or gray
    int tolerance = 0;    // 16-bit channels: we round to 8 bits, convert truncates
};

const Fixture kFixtures[] = {
    {"true24.tga", "-size 7x5 plasma:fractal -seed 11 -depth 8", FORMAT_RGB8, "rgb"},
    {"rle32.tga", "-size 9x4 plasma:fractal -seed 12 -alpha set -channel A -evaluate set 60% +channel -compress RLE",
     FORMAT_RGBA8, "rgba"},
    {"mapped.tga", "-size 7x5 plasma:fractal -seed 13 -colors 8 -type Palette", FORMAT_RGB8, "rgb"},
    {"grey.tga", "-size 7x5 plasma:fractal -seed 14 -colorspace Gray -type Grayscale", FORMAT_I8, "gray"},
    {"rgb24.bmp", "-size 7x5 plasma:fractal -seed 15 -type TrueColor BMP3:", FORMAT_RGB8, "rgb"},
    {"pal8.bmp", "-size 9x5 plasma:fractal -seed 16 -colors 40 -type Palette -compress none BMP3:", FORMAT_RGB8,
     "rgb"},
    {"rgba32.bmp", "-size 7x5 plasma:fractal -seed 17 -alpha set -channel A -evaluate set 30% +channel BMP:",
     FORMAT_RGBA8, "rgba"},
    {"rgb24.pcx", "-size 7x5 plasma:fractal -seed 18 -type TrueColor", FORMAT_RGB8, "rgb"},
    {"pal8.pcx", "-size 9x5 plasma:fractal -seed 19 -colors 40 -type Palette", FORMAT_RGB8, "rgb"},
    {"rgb8.png", "-size 7x5 plasma:fractal -seed 20 -depth 8 PNG24:", FORMAT_RGB8, "rgb"},
    {"rgba8.png", "-size 7x5 plasma:fractal -seed 21 -alpha set -channel A -evaluate set 70% +channel -depth 8 PNG32:",
     FORMAT_RGBA8, "rgba"},
    {"pal4.png", "-size 7x5 plasma:fractal -seed 22 -colors 9 -define png:color-type=3 -define png:bit-depth=4",
     FORMAT_RGB8, "rgb"},
    {"grey16.png", "-size 7x5 gradient:white-black -depth 16 -define png:color-type=0", FORMAT_I8, "gray", 1},
    {"grey2.png", "-size 7x5 gradient: -colorspace Gray -define png:color-type=0 -define png:bit-depth=2", FORMAT_I8,
     "gray"},
    {"rgb16.png", "-size 7x5 plasma:fractal -seed 23 -depth 16 PNG48:", FORMAT_RGB8, "rgb", 1},
    {"interlaced.png", "-size 9x7 plasma:fractal -seed 24 -depth 8 -interlace PNG PNG24:", FORMAT_RGB8, "rgb"},
    {"colour.jpg", "-size 16x12 plasma:fractal -seed 25 -quality 90", FORMAT_RGB8, "rgb"},
    {"progressive.jpg", "-size 17x9 plasma:fractal -seed 26 -interlace JPEG", FORMAT_RGB8, "rgb"},
    {"grey.jpg", "-size 9x9 plasma:fractal -seed 27 -colorspace Gray", FORMAT_I8, "gray"},
};

class OtherProgramsTest : public ScratchDirTest {
protected:
    void SetUp() override {
        if (!haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
        ScratchDirTest::SetUp();
    }
};

TEST_F(OtherProgramsTest, ReadersAgreeWithConvert) {
    for (const auto &f : kFixtures) {
        SCOPED_TRACE(f.name);
        std::string file = path(f.name);
        std::string make = std::string(f.make);
        // "PNG24:" and the like prefix the output name.
        std::string out = make.back() == ':' ? make.substr(make.rfind(' ') + 1) + file : file;
        if (make.back() == ':') make = make.substr(0, make.rfind(' '));
        ASSERT_EQ(std::system(("convert " + make + " '" + out + "'").c_str()), 0);
        // The picture as convert itself reads it, upright, 8 bits a channel.
        Bytes truth = runCommand("convert '" + file + "' -auto-orient -depth 8 " + f.truth + ":-");
        ASSERT_FALSE(truth.empty());

        Image image;
        ASSERT_TRUE(image.loadImage(file.c_str(), true, MIPMAPS_NONE));
        EXPECT_EQ(image.getFormat(), f.format);
        Bytes ours = level0(image);
        ASSERT_EQ(ours.size(), truth.size());
        int worst = 0;
        for (size_t i = 0; i < ours.size(); i++) worst = std::max(worst, std::abs(int(ours[i]) - int(truth[i])));
        EXPECT_LE(worst, f.tolerance);
    }
}

// imgconv --info tells how many levels a DDS file of convert's holds, as
// its header says: a full chain, a shorter one, and a single level.
TEST_F(OtherProgramsTest, InfoCountsTheLevelsOfConvertsDdsFiles) {
    const struct {
        const char *name, *options;
        int levels;
    } cases[] = {
        {"full.dds", "-define dds:compression=none", 7},
        {"short.dds", "-define dds:compression=dxt1 -define dds:mipmaps=3", 4},
        {"one.dds", "-define dds:compression=dxt1 -define dds:mipmaps=0", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(c.name);
        ASSERT_EQ(0, std::system(("convert -size 64x32 plasma:fractal -seed 5 " + std::string(c.options) + " '" + file +
                                  "' 2> /dev/null").c_str()));
        const Bytes header = readFile(file);
        ASSERT_GE(header.size(), 32u);
        const int stated = header[28] | header[29] << 8 | header[30] << 16 | header[31] << 24;
        EXPECT_EQ(c.levels, stated == 0 ? 1 : stated);
        const Bytes out = runCommand(std::string(TARVO_BUILD_DIR) + "/bin/imgconv --info '" + file + "'");
        const std::string json(out.begin(), out.end());
        EXPECT_NE(std::string::npos, json.find("\"mipmaps\":" + std::to_string(c.levels) + "}")) << json;
    }
}

TEST_F(OtherProgramsTest, ConvertReadsOurFiles) {
    // The other direction: what our writers make, convert reads the same.
    const struct {
        const char *name;
        FORMAT format;
        const char *truth;
    } cases[] = {
        {"ours.tga", FORMAT_RGB8, "rgb"},  {"ours32.tga", FORMAT_RGBA8, "rgba"}, {"ours.bmp", FORMAT_RGB8, "rgb"},
        {"grey.bmp", FORMAT_I8, "gray"},   {"ours.pcx", FORMAT_RGB8, "rgb"},     {"grey.pcx", FORMAT_I8, "gray"},
        {"ours.png", FORMAT_RGBA8, "rgba"}, {"grey.png", FORMAT_I8, "gray"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        Bytes pixels = pattern(7, 5, getChannelCount(c.format));
        makeImage(image, 7, 5, c.format, pixels);
        ASSERT_TRUE(image.saveImage(path(c.name).c_str(), true, 75));
        Bytes truth = runCommand("convert '" + path(c.name) + "' -auto-orient -depth 8 " + c.truth + ":-");
        EXPECT_EQ(truth, pixels);
    }
}

}  // namespace
