// The imgconv tool: --info, conversions between every format pair, the
// processing options, exit codes and messages.
#include "file_test_support.h"

#include <sys/wait.h>

using namespace filetest;

namespace {

struct Result {
    int status;
    std::string out, err;
};

class ImgconvTest : public ScratchDirTest {
protected:
    Result run(const std::string &arguments) {
        std::string command = std::string(TARVO_BUILD_DIR) + "/bin/imgconv " + arguments + " > '" + path("stdout") +
                              "' 2> '" + path("stderr") + "'";
        int raw = std::system(command.c_str());
        Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text("stdout"), text("stderr")};
        std::remove(path("stdout").c_str());
        std::remove(path("stderr").c_str());
        return r;
    }
    std::string text(const std::string &name) {
        Bytes b = readFile(path(name));
        return std::string(b.begin(), b.end());
    }
    std::string picture(const std::string &name, int width, int height, FORMAT format = FORMAT_RGB8) {
        Image source;
        makeImage(source, width, height, format, pattern(width, height, getChannelCount(format)));
        EXPECT_TRUE(source.saveImage(path(name).c_str(), true, 90));
        return "'" + path(name) + "'";
    }
    std::string q(const std::string &name) { return "'" + path(name) + "'"; }
};

TEST_F(ImgconvTest, InfoPrintsOneJsonLine) {
    std::string in = picture("a.png", 100, 90);
    const struct {
        const char *options;
        const char *json;
    } cases[] = {
        {"", "{\"width\":100,\"height\":90,\"depth\":1,\"format\":\"FORMAT_RGB8\",\"mipmaps\":1}\n"},
        {"--mipmaps create", "{\"width\":128,\"height\":64,\"depth\":1,\"format\":\"FORMAT_RGB8\",\"mipmaps\":8}\n"},
        {"--grayscale", "{\"width\":100,\"height\":90,\"depth\":1,\"format\":\"FORMAT_I8\",\"mipmaps\":1}\n"},
        {"--resize 10 20 bicubic", "{\"width\":10,\"height\":20,\"depth\":1,\"format\":\"FORMAT_RGB8\",\"mipmaps\":1}\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        Result r = run(std::string("--info ") + c.options + " " + in);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.json);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(ImgconvTest, InfoOfAVolume) {
    Image3D volume;
    void *voxels = std::calloc(4 * 2 * 8, 1);
    volume.loadFromMemory(voxels, 4, 2, 8, FORMAT_I8, true, false);
    ASSERT_TRUE(volume.saveDDS(path("v.dds").c_str()));
    Result r = run("--info --volume " + q("v.dds"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "{\"width\":4,\"height\":2,\"depth\":8,\"format\":\"FORMAT_I8\",\"mipmaps\":1}\n");
    r = run("--volume --mipmaps create " + q("v.dds") + " " + q("w.dds"));
    EXPECT_EQ(r.status, 0);
    r = run("--info --volume " + q("w.dds"));
    EXPECT_EQ(r.out, "{\"width\":4,\"height\":2,\"depth\":8,\"format\":\"FORMAT_I8\",\"mipmaps\":4}\n");
}

TEST_F(ImgconvTest, ConvertsBetweenEveryFormatPair) {
    const char *const formats[] = {"dds", "png", "tga", "bmp", "pcx", "jpg"};
    for (const char *from : formats) {
        std::string in = picture(std::string("src.") + from, 6, 4);
        for (const char *to : formats) {
            SCOPED_TRACE(std::string(from) + " -> " + to);
            std::string out = std::string("dst.") + to;
            Result r = run(in + " " + q(out));
            ASSERT_EQ(r.status, 0) << r.err;
            Image back;
            ASSERT_TRUE(back.loadImage(path(out).c_str(), true, MIPMAPS_NONE));
            EXPECT_EQ(back.getWidth(), 6);
            EXPECT_EQ(back.getHeight(), 4);
            EXPECT_EQ(back.getFormat(), FORMAT_RGB8);
            if (std::string(from) != "jpg" && std::string(to) != "jpg") {
                EXPECT_EQ(level0(back), pattern(6, 4, 3));
            }
        }
    }
}

TEST_F(ImgconvTest, ProcessingOptions) {
    std::string in = picture("p.png", 8, 8);
    const struct {
        const char *options;
        int width, height;
        FORMAT format;
    } cases[] = {
        {"--grayscale", 8, 8, FORMAT_I8},
        {"--normalmap", 8, 8, FORMAT_RGB8},
        {"--normalmap --keep-height", 8, 8, FORMAT_RGBA8},
        {"--resize 3 5 nearest", 3, 5, FORMAT_RGB8},
        {"--resize 16 2", 16, 2, FORMAT_RGB8},
        {"--mipmaps create", 8, 8, FORMAT_RGB8},  // a multi-level image writes its level 0
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        Result r = run(std::string(c.options) + " " + in + " " + q("o.tga"));
        ASSERT_EQ(r.status, 0) << r.err;
        Image back;
        ASSERT_TRUE(back.loadImage(path("o.tga").c_str(), true, MIPMAPS_NONE));
        EXPECT_EQ(back.getWidth(), c.width);
        EXPECT_EQ(back.getHeight(), c.height);
        // Grey goes into a TGA through a grey palette and comes back as colour.
        EXPECT_EQ(back.getFormat(), c.format == FORMAT_I8 ? FORMAT_RGB8 : c.format);
    }
    // Blue-first processing still writes a correct file.
    ASSERT_EQ(run("--bgra " + in + " " + q("b.bmp")).status, 0);
    Image bgr;
    ASSERT_TRUE(bgr.loadImage(path("b.bmp").c_str(), true, MIPMAPS_NONE));
    EXPECT_EQ(level0(bgr), pattern(8, 8, 3));
}

TEST_F(ImgconvTest, ReadAndWriteFailuresExitWithOne) {
    std::string rgba = picture("a.png", 2, 2, FORMAT_RGBA8);
    writeFile(path("junk.png"), {'n', 'o', 't'});
    Image dxt;
    dxt.loadFromMemory(std::calloc(8, 1), 4, 4, FORMAT_DXT1, true, false);
    ASSERT_TRUE(dxt.saveDDS(path("c.dds").c_str(), true));
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {q("missing.png") + " " + q("o.png"),
         "imgconv: cannot read " + path("missing.png") + ": No such file or directory\n"},
        {q("junk.png") + " " + q("o.png"),
         "imgconv: cannot read " + path("junk.png") + ": not a valid or supported .png file\n"},
        {q("a.gif") + " " + q("o.png"), "imgconv: cannot read " + path("a.gif") + ": unknown file type"},
        {rgba + " " + q("o.gif"), "imgconv: cannot write " + path("o.gif") + ": unknown file type"},
        {rgba + " " + q("o.jpg"),
         "imgconv: cannot write " + path("o.jpg") + ": FORMAT_RGBA8 cannot be stored in a .jpg file\n"},
        {rgba + " " + q("none/o.png"), "imgconv: cannot write " + path("none/o.png")},
        {"--grayscale " + q("c.dds") + " " + q("n.png"), "imgconv: cannot convert " + path("c.dds")},
        {q("c.dds") + " " + q("n.png"),
         "imgconv: cannot write " + path("n.png") + ": FORMAT_DXT1 cannot be stored in a .png file (try --decompress)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        Result r = run(c.arguments);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.compare(0, c.message.size(), c.message), 0) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(exists(path("o.jpg")));
}

TEST_F(ImgconvTest, UsageErrorsExitWithTwo) {
    std::string in = picture("a.png", 2, 2);
    for (std::string arguments : {std::string(""), "--bogus " + in + " x.png", in, in + " a.png b.png",
                                  "--mipmaps sometimes " + in + " x.png", "--quality 0 " + in + " x.jpg",
                                  "--quality " + in + " x.jpg", "--resize 10 " + in + " x.png",
                                  "--keep-height " + in + " x.png", std::string("--info"), "--volume --grayscale " + in + " x.dds"}) {
        SCOPED_TRACE(arguments);
        Result r = run(arguments);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage: imgconv"), std::string::npos);
    }
    Result help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--mipmaps"), std::string::npos);
    Result version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.compare(0, 8, "imgconv "), 0);
}

}  // namespace
