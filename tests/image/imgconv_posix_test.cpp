// The imgconv tool: --info, conversions between every format pair, the
// processing options, exit codes and messages.
#include "file_test_support.h"

#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace filetest;

namespace {

// What one run of the tool left behind. The status is its exit code, or -1 when the process did
// not exit normally.
struct Result {
    int status;
    std::string out, err;
};

// The built program is run as a separate process through the shell, with its files in the scratch
// directory. Results are judged by exit code, by the captured text and by loading the written
// files again.
class ImgconvTest : public ScratchDirTest {
protected:
    // The arguments go into a shell command as they are, so file names have to be quoted first, as
    // q and picture do. Output is redirected into two scratch files, read back and then deleted,
    // so nothing carries over to the next run.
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
    // Saves a patterned picture and returns its path already quoted for the command line. The
    // check is an EXPECT because the ASSERT macros need a function that returns nothing.
    std::string picture(const std::string &name, int width, int height, FORMAT format = FORMAT_RGB8) {
        Image source;
        makeImage(source, width, height, format, pattern(width, height, getChannelCount(format)));
        EXPECT_TRUE(source.saveImage(path(name).c_str(), true, 90));
        return "'" + path(name) + "'";
    }
    std::string q(const std::string &name) { return "'" + path(name) + "'"; }
    // Runs imgconv and gives its peak resident memory in kilobytes.
    long peakKilobytes(const std::string &arguments, Result &result) {
        // With exec the shell turns into the tool instead of starting it as a child, so the
        // process waited for below is the tool itself.
        std::string command = "exec " + std::string(TARVO_BUILD_DIR) + "/bin/imgconv " + arguments + " > '" +
                              path("stdout") + "' 2> '" + path("stderr") + "'";
        pid_t child = fork();
        if (child == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
            // Reached just when the shell could not be started. _exit skips the exit handlers and
            // buffered output copied from the test process, which would otherwise run or be
            // printed twice.
            _exit(127);
        }
        int status = 0;
        struct rusage usage = {};
        // wait4 reports the usage of this one child. getrusage for children would give the largest
        // of all those waited for so far, so an earlier, bigger run would hide the result.
        wait4(child, &status, 0, &usage);
        result = Result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, text("stdout"), text("stderr")};
        return usage.ru_maxrss;
    }
    // A file of `size` bytes that starts with `head`; the rest is a hole.
    void sparseFile(const std::string &name, const Bytes &head, uint64_t size) {
        // truncate lengthens the file and the added part reads as zeros. The size must not be
        // below that of `head`, or the header itself would be cut.
        writeFile(path(name), head);
        ASSERT_EQ(truncate(path(name).c_str(), off_t(size)), 0);
    }
};

// Whether this build runs under AddressSanitizer, whose shadow memory a
// limit on the address space would not leave room for.
#if defined(__SANITIZE_ADDRESS__)
const bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// GCC announces the sanitizer with a macro and Clang through __has_feature. That query sits in an
// inner #if because a compiler without it could not parse the line.
const bool kSanitized = true;
#else
const bool kSanitized = false;
#endif
#else
const bool kSanitized = false;
#endif

// A valid 16384 x 16384 one-bit palette PNG: about 35 KB of file for 768 MB
// of decoded colour.
void writeHugePalettePng(const std::string &file) {
    std::FILE *f = std::fopen(file.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    // The lowest real compression level keeps this quick, and identical rows of zeros shrink well
    // even so.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, 16384, 16384, 1, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[2] = {{0, 0, 0}, {255, 255, 255}};
    png_set_PLTE(png, info, palette, 2);
    png_write_info(png, info);
    // One bit a pixel makes a row 2048 bytes. The same row is written for each line, so the test
    // never holds the whole picture.
    std::vector<png_byte> row(16384 / 8, 0);
    for (int y = 0; y < 16384; y++) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// The options are applied before the description is printed. A mipmap chain needs sides that are
// powers of two, so 100 x 90 becomes 128 x 64, and halving 128 down to 1 gives 8 levels.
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

// A DDS file is described as stored: its mipmaps are the levels it holds,
// the header's count, 1 when the header leaves it at 0.
TEST_F(ImgconvTest, InfoOfADdsFileCountsTheLevelsItHolds) {
    // Sides of 16 x 8 give a chain of 16, 8, 4, 2 and 1, the 5 levels expected below.
    Image chain;
    makeImage(chain, 16, 8, FORMAT_RGB8, pattern(16, 8, 3));
    ASSERT_TRUE(chain.createMipMaps());
    ASSERT_TRUE(chain.saveDDS(path("chain.dds").c_str(), true));
    Image single;
    makeImage(single, 16, 8, FORMAT_RGBA8, pattern(16, 8, 4));
    ASSERT_TRUE(single.saveDDS(path("single.dds").c_str(), true));
    // The same single level with an explicit count of 1 in the header.
    Bytes one = readFile(path("single.dds"));
    ASSERT_GE(one.size(), 32u);
    // The level count is a little-endian 32-bit field at bytes 28 to 31, which is why at least 32
    // bytes are required above. Setting its low byte is enough for a count of 1.
    one[28] = 1;
    writeFile(path("one.dds"), one);
    const struct {
        const char *file, *options, *json;
    } cases[] = {
        {"chain.dds", "", "{\"width\":16,\"height\":8,\"depth\":1,\"format\":\"FORMAT_RGB8\",\"mipmaps\":5}\n"},
        {"chain.dds", "--decompress ", "{\"width\":16,\"height\":8,\"depth\":1,\"format\":\"FORMAT_RGB8\",\"mipmaps\":5}\n"},
        {"single.dds", "", "{\"width\":16,\"height\":8,\"depth\":1,\"format\":\"FORMAT_RGBA8\",\"mipmaps\":1}\n"},
        {"one.dds", "", "{\"width\":16,\"height\":8,\"depth\":1,\"format\":\"FORMAT_RGBA8\",\"mipmaps\":1}\n"},
        // Asking for a chain or resampling describes the result instead.
        {"single.dds", "--mipmaps create ", "{\"width\":16,\"height\":8,\"depth\":1,\"format\":\"FORMAT_RGBA8\",\"mipmaps\":5}\n"},
        {"chain.dds", "--resize 4 4 ", "{\"width\":4,\"height\":4,\"depth\":1,\"format\":\"FORMAT_RGB8\",\"mipmaps\":1}\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.options) + c.file);
        // The option strings end in a space of their own because the quoted file name follows
        // directly.
        Result r = run(std::string("--info ") + c.options + q(c.file));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.json);
    }
}

TEST_F(ImgconvTest, InfoOfAVolume) {
    Image3D volume;
    // The volume takes over this block of 64 zero bytes, one for each voxel, and frees it.
    void *voxels = std::calloc(4 * 2 * 8, 1);
    volume.loadFromMemory(voxels, 4, 2, 8, FORMAT_I8, true, false);
    ASSERT_TRUE(volume.saveDDS(path("v.dds").c_str()));
    Result r = run("--info --volume " + q("v.dds"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "{\"width\":4,\"height\":2,\"depth\":8,\"format\":\"FORMAT_I8\",\"mipmaps\":1}\n");
    // The longest side is the depth, so the chain runs 4 x 2 x 8, 2 x 1 x 4, 1 x 1 x 2, 1 x 1 x 1.
    // Describing the written file afterwards shows that all four levels reached it.
    r = run("--volume --mipmaps create " + q("v.dds") + " " + q("w.dds"));
    EXPECT_EQ(r.status, 0);
    r = run("--info --volume " + q("w.dds"));
    EXPECT_EQ(r.out, "{\"width\":4,\"height\":2,\"depth\":8,\"format\":\"FORMAT_I8\",\"mipmaps\":4}\n");
}

// A width of 6 makes rows of 18 bytes, which BMP has to pad to 20, so a mistake in row padding
// would show up as shifted pixels.
TEST_F(ImgconvTest, ConvertsBetweenEveryFormatPair) {
    const char *const formats[] = {"dds", "png", "tga", "bmp", "pcx", "jpg"};
    for (const char *from : formats) {
        std::string in = picture(std::string("src.") + from, 6, 4);
        for (const char *to : formats) {
            SCOPED_TRACE(std::string(from) + " -> " + to);
            std::string out = std::string("dst.") + to;
            Result r = run(in + " " + q(out));
            // The output name is shared by all the sources, so a failed run has to stop the test
            // here, before a file from an earlier source is loaded in its place.
            ASSERT_EQ(r.status, 0) << r.err;
            Image back;
            ASSERT_TRUE(back.loadImage(path(out).c_str(), true, MIPMAPS_NONE));
            EXPECT_EQ(back.getWidth(), 6);
            EXPECT_EQ(back.getHeight(), 4);
            EXPECT_EQ(back.getFormat(), FORMAT_RGB8);
            // JPEG loses detail on either side of the conversion, so those pairs are checked for
            // size and format alone.
            if (std::string(from) != "jpg" && std::string(to) != "jpg") {
                EXPECT_EQ(level0(back), pattern(6, 4, 3));
            }
        }
    }
}

// Keeping the height adds a fourth channel to the normal map, hence RGBA8. The resize filter may
// be left out, as in the 16 x 2 row.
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
    // A mix-up of channel order would swap red and blue here, and BMP stores the colours without
    // loss, so an exact comparison is possible.
    EXPECT_EQ(level0(bgr), pattern(8, 8, 3));
}

// Failures that depend on the files give exit code 1, in contrast to the 2 given for a wrong
// command line. Each message has to name the file at fault and, where it is known, the reason.
TEST_F(ImgconvTest, ReadAndWriteFailuresExitWithOne) {
    std::string rgba = picture("a.png", 2, 2, FORMAT_RGBA8);
    writeFile(path("junk.png"), {'n', 'o', 't'});
    Image dxt;
    // A 4 x 4 DXT1 picture is a single block of 8 bytes, and the image takes ownership of it. It
    // serves as a source that can be read but not stored as PNG or turned grey directly.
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
        // Just the beginning is compared, so a row may leave the rest of the message open. Rows
        // that end in a newline fix the whole first line.
        EXPECT_EQ(r.err.compare(0, c.message.size(), c.message), 0) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // An output refused for its format must not leave an empty file behind.
    EXPECT_FALSE(exists(path("o.jpg")));
}

TEST_F(ImgconvTest, InfoReadsTheHeaderAlone) {
    // Every file says 16384 x 16384: decoding any of them would take from
    // 268 MB to 1 GB. The pixel data is a hole in a sparse file, or a
    // highly compressed PNG, so only a reader that decodes pays for it.
    const uint32_t side = 16384;
    writeHugePalettePng(path("huge.png"));

    Bytes dds(128, 0);
    std::memcpy(dds.data(), "DDS ", 4);
    // DDS keeps the height at 12, the width at 16 and the bits per pixel at 88. The file is given
    // its full length because a DDS shorter than its level 0 is refused, as the cut file at the
    // end shows.
    put32(dds, 12, side), put32(dds, 16, side), put32(dds, 88, 32);
    sparseFile("huge.dds", dds, 128 + uint64_t(side) * side * 4);

    Bytes tga(18, 0);
    // Type 2 is uncompressed true colour. The two sides are 16-bit fields at 12 and 14, and 24
    // bits a pixel lead to FORMAT_RGB8.
    tga[2] = 2, put16(tga, 12, side), put16(tga, 14, side), tga[16] = 24;
    sparseFile("huge.tga", tga, 18 + uint64_t(side) * side * 3);

    Bytes bmp(54, 0);
    // The 54 bytes are a 14-byte file header and a 40-byte info header, with one plane and 32 bits
    // a pixel.
    bmp[0] = 'B', bmp[1] = 'M', put32(bmp, 18, side), put32(bmp, 22, side), put16(bmp, 26, 1), put16(bmp, 28, 32);
    sparseFile("huge.bmp", bmp, 54 + uint64_t(side) * side * 4);

    Bytes pcx(128, 0);
    // PCX stores the last column and row instead of a size, so 16383 stands for 16384 pixels.
    // Three planes of 8 bits make it RGB.
    pcx[0] = 10, pcx[3] = 8, put16(pcx, 8, side - 1), put16(pcx, 10, side - 1), pcx[65] = 3;
    // PCX data is run-length coded, so the file may be far smaller than the picture: 24 MB here
    // for 768 MB of colour.
    sparseFile("huge.pcx", pcx, 128 + uint64_t(side) * 3 * side / 32);

    Image small;
    makeImage(small, 16, 16, FORMAT_I8, pattern(16, 16, 1));
    ASSERT_TRUE(small.saveJPEG(path("small.jpg").c_str(), true, 75));
    Bytes jpeg = readFile(path("small.jpg"));
    // Finds the baseline frame header, marker FF C0, and rewrites its size. Two length bytes and
    // one precision byte follow the marker, then the height and the width with the high byte
    // first, so 0x40 followed by 0 is 16384. Changing this field avoids having to encode a picture
    // that large.
    for (size_t i = 0; i + 8 < jpeg.size(); i++) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = jpeg[i + 7] = 0x40, jpeg[i + 6] = jpeg[i + 8] = 0;
            break;
        }
    }
    writeFile(path("huge.jpg"), jpeg);

    const struct {
        const char *file, *format;
    } cases[] = {
        {"huge.png", "FORMAT_RGB8"}, {"huge.dds", "FORMAT_RGBA8"}, {"huge.tga", "FORMAT_RGB8"},
        {"huge.bmp", "FORMAT_RGBA8"}, {"huge.pcx", "FORMAT_RGB8"}, {"huge.jpg", "FORMAT_I8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        Result r;
        const long kilobytes = peakKilobytes("--info " + q(c.file), r);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string("{\"width\":16384,\"height\":16384,\"depth\":1,\"format\":\"") + c.format +
                             "\",\"mipmaps\":1}\n");
        // The limit of 100 MB lies well below the 268 MB that even the one-channel JPEG takes when
        // decoded, while leaving room for the program and its libraries.
        EXPECT_LT(kilobytes, 100 * 1024);
    }

    // A header the reader refuses is refused here too, with the reason.
    Bytes cut(128 + 100, 0);  // an 8 x 8 level 0 of 32-bit pixels needs 256 bytes
    std::memcpy(cut.data(), "DDS ", 4);
    put32(cut, 12, 8), put32(cut, 16, 8), put32(cut, 88, 32);
    writeFile(path("cut.dds"), cut);
    Result r = run("--info " + q("cut.dds"));
    EXPECT_EQ(r.status, 1);
    // The whole of stderr is compared, so nothing else may be printed.
    EXPECT_EQ(r.err, "imgconv: cannot read " + path("cut.dds") + ": not a valid or supported .dds file\n");
}

TEST_F(ImgconvTest, ResizeKeepsToThePictureLimitAndTellsMemoryFailures) {
    std::string in = picture("a.png", 4, 4);
    // The limit is 16384 x 16384 = 268435456 pixels. The second size is over it by one column and
    // the third by one row of 65536. The first has 2^32 pixels, which would wrap to 0 in 32 bits
    // and seem to fit.
    for (const char *size : {"65536 65536", "16385 16384", "65536 4097"}) {
        SCOPED_TRACE(size);
        Result r = run(std::string("--resize ") + size + " " + in + " " + q("o.png"));
        // A size above the limit counts as a wrong command line, so the code is 2, whereas running
        // out of memory below gives 1.
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("pixels a picture may have"), std::string::npos) << r.err;
    }
    // The skip leaves the test at this point, so the limit checks above still count in a sanitizer
    // build.
    if (kSanitized) GTEST_SKIP() << "an address-space limit leaves no room for the sanitizer";
    // 16384 x 16384 is allowed, but 768 MB do not fit in 256 MB.
    std::string command = "ulimit -v 262144; exec " + std::string(TARVO_BUILD_DIR) + "/bin/imgconv --resize 16384 16384 " +
                          in + " " + q("o.png") + " 2> " + q("err");
    // ulimit -v counts kilobytes, so 262144 is 256 MB. It is set inside the shell and survives
    // exec, which confines the tool and leaves the test process alone.
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
    EXPECT_EQ(text("err"), "imgconv: cannot convert " + path("a.png") + ": not enough memory for a 16384 x 16384 picture\n");
    // The failure comes before anything is written, so no output file may appear.
    EXPECT_FALSE(exists(path("o.png")));
}

TEST_F(ImgconvTest, WriteErrorsNameTheirReason) {
    // A file size limit makes the write fail as a full disk would.
    // Noise, so that every format's file is larger than the limit.
    Bytes noise(128 * 128 * 3);
    uint32_t state = 12345;
    // A fixed starting value makes the same noise on each run. The top byte is used because the
    // low bits of such a generator repeat in short cycles.
    for (uint8_t &b : noise) b = uint8_t((state = state * 1103515245u + 12345u) >> 24);
    Image source;
    makeImage(source, 128, 128, FORMAT_RGB8, noise);
    // The input is written by the test process itself, which has no file size limit.
    ASSERT_TRUE(source.saveImage(path("noise.png").c_str(), true, 75));
    const std::string in = q("noise.png");
    for (const char *out : {"o.tga", "o.png", "o.jpg", "o.dds"}) {
        SCOPED_TRACE(out);
        std::string command = "trap '' XFSZ; ulimit -f 2; exec " + std::string(TARVO_BUILD_DIR) + "/bin/imgconv " +
                              in + " " + q(out) + " 2> " + q("err");
        // Passing the limit normally raises SIGXFSZ, which would kill the tool. An ignored signal
        // stays ignored across exec, so the write fails with EFBIG instead and the tool can report
        // "File too large". The limit of 2 blocks is tiny next to the 49152 bytes of noise.
        const int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
        EXPECT_EQ(text("err"), "imgconv: cannot write " + path(out) + ": File too large\n");
        // Some bytes may already be on disk when the write fails, so the tool has to remove the
        // partial file.
        EXPECT_FALSE(exists(path(out)));
    }
}

// Covers unknown options, a wrong number of files, values that are missing or out of range, and
// combinations that make no sense, such as --keep-height without --normalmap. In "--quality"
// without a number the file name is taken for the value.
TEST_F(ImgconvTest, UsageErrorsExitWithTwo) {
    std::string in = picture("a.png", 2, 2);
    for (std::string arguments : {std::string(""), "--bogus " + in + " x.png", in, in + " a.png b.png",
                                  "--mipmaps sometimes " + in + " x.png", "--quality 0 " + in + " x.jpg",
                                  "--quality " + in + " x.jpg", "--resize 10 " + in + " x.png",
                                  "--keep-height " + in + " x.png", std::string("--info"), "--volume --grayscale " + in + " x.dds"}) {
        SCOPED_TRACE(arguments);
        Result r = run(arguments);
        EXPECT_EQ(r.status, 2);
        // The usage text goes to stderr for a mistake, but to stdout with code 0 when it is asked
        // for through --help.
        EXPECT_NE(r.err.find("usage: imgconv"), std::string::npos);
    }
    Result help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--mipmaps"), std::string::npos);
    Result version = run("--version");
    EXPECT_EQ(version.status, 0);
    // Just the program name and the space after it are compared, so a new version number does not
    // break the test.
    EXPECT_EQ(version.out.compare(0, 8, "imgconv "), 0);
}

}  // namespace
