// Large TGA, BMP and PCX files are read on several threads: TGA and BMP rows
// a piece per thread straight into place, PCX run-length data cut at token
// starts and decoded a piece per thread. These tests check those paths
// against the pixels that were written, against the one-thread reader, and
// on the cases where a piece boundary is awkward; and the red/blue exchange
// that runs on every piece, on every length and alignment.
#include "file_test_support.h"
#include "image/image_io.h"
#include "utilities/job_pool.h"

#include <algorithm>
#include <random>

using namespace filetest;

namespace {

// Puts the thread cap back whatever a test set it to.
struct ThreadCap {
    explicit ThreadCap(unsigned count) { JobPool::process().setThreadCap(count); }
    ~ThreadCap() { JobPool::process().setThreadCap(0); }
};

// True when this machine lets a large job run on more than one thread; the
// threaded paths cannot be reached otherwise.
bool threadsAvailable() { return JobPool::process().threadsFor(64, 1e6) > 1; }

TEST(SwapRedBlue, EveryLengthInPlaceAndCopiedMatchesPixelByPixel) {
    std::mt19937 random(7);
    for (int pixelBytes : {3, 4}) {
        for (size_t count = 0; count <= 200; count++) {
            for (size_t shift : {0, 1, 5}) {
                const size_t bytes = count * size_t(pixelBytes);
                Bytes source(bytes + shift + 64);
                for (auto &b : source) b = uint8_t(random());
                Bytes expected(source.begin() + long(shift), source.begin() + long(shift + bytes));
                for (size_t i = 0; i < count; i++) std::swap(expected[i * pixelBytes], expected[i * pixelBytes + 2]);

                // Copied: the bytes after the destination's end stay as they were.
                Bytes copy(bytes + shift + 64, 0xA5);
                image_io::copySwappingRedBlue(copy.data() + shift, source.data() + shift, count, pixelBytes);
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), copy.begin() + long(shift)))
                    << pixelBytes << " bytes, " << count << " pixels, offset " << shift;
                ASSERT_TRUE(std::all_of(copy.begin() + long(shift + bytes), copy.end(), [](uint8_t b) { return b == 0xA5; }));

                Bytes inPlace = source;
                image_io::copySwappingRedBlue(inPlace.data() + shift, inPlace.data() + shift, count, pixelBytes);
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), inPlace.begin() + long(shift)));
                ASSERT_TRUE(std::equal(inPlace.begin() + long(shift + bytes), inPlace.end(),
                                       source.begin() + long(shift + bytes)));
            }
        }
    }
}

// A picture big enough to be read on several threads (7 MB and more),
// saved through the writers, then marked top row first in its header where
// the case asks; the reader must give back exactly the pixels.
struct RoundTrip {
    const char *ext;
    FORMAT format;
    bool topFirst;
};

class LargeRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(LargeRoundTrip, GivesBackThePixelsInBothByteOrders) {
    const RoundTrip c = GetParam();
    const int width = 1531, height = 1203, channels = getChannelCount(c.format);
    const Bytes pixels = pattern(width, height, channels, 3);
    ScratchDir scratch;
    const std::string file = scratch.path(std::string("big.") + c.ext);
    Image image;
    makeImage(image, width, height, c.format, pixels);
    ASSERT_TRUE(image.saveImage(file.c_str(), true, 90));

    Bytes expected = pixels;
    if (c.topFirst) {
        // The writers store the bottom row first: flipping the header's
        // order makes the stored rows read the other way up.
        Bytes bytes = readFile(file);
        if (std::string(c.ext) == "tga") {
            bytes[17] |= 0x20;
        } else {
            put32(bytes, 22, uint32_t(-height));
        }
        writeFile(file, bytes);
        const size_t row = size_t(width) * channels;
        for (int y = 0; y < height / 2; y++)
            std::swap_ranges(expected.begin() + long(y * row), expected.begin() + long((y + 1) * row),
                             expected.begin() + long((height - 1 - y) * row));
    }
    Bytes otherOrder = expected;
    for (size_t i = 0; i < otherOrder.size(); i += size_t(channels)) std::swap(otherOrder[i], otherOrder[i + 2]);

    for (unsigned threads : {1u, 0u}) {
        ThreadCap cap(threads);
        Image rgba, bgra;
        ASSERT_TRUE(c.ext == std::string("tga") ? rgba.loadTGA(file.c_str(), true, false)
                                                : rgba.loadBMP(file.c_str(), true, false));
        ASSERT_TRUE(c.ext == std::string("tga") ? bgra.loadTGA(file.c_str(), false, true)
                                                : bgra.loadBMP(file.c_str(), false, true));
        EXPECT_TRUE(level0(rgba) == expected) << "threads " << threads;
        EXPECT_TRUE(level0(bgra) == otherOrder) << "threads " << threads;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, LargeRoundTrip,
                         ::testing::Values(RoundTrip{"tga", FORMAT_RGB8, false}, RoundTrip{"tga", FORMAT_RGBA8, false},
                                           RoundTrip{"tga", FORMAT_RGB8, true}, RoundTrip{"bmp", FORMAT_RGB8, false},
                                           RoundTrip{"bmp", FORMAT_RGBA8, true}));

TEST(LargeRoundTrip, ATruncatedLargeFileIsRefusedOnEveryThread) {
    const int width = 1600, height = 1200;
    ScratchDir scratch;
    Image image;
    makeImage(image, width, height, FORMAT_RGB8, pattern(width, height, 3));
    for (const char *ext : {"tga", "bmp"}) {
        const std::string file = scratch.path(std::string("cut.") + ext);
        ASSERT_TRUE(image.saveImage(file.c_str(), true, 90));
        Bytes bytes = readFile(file);
        bytes.resize(bytes.size() - 100000);
        writeFile(file, bytes);
        Image loaded;
        EXPECT_FALSE(loaded.loadImage(file.c_str(), true, MIPMAPS_NONE)) << ext;
        EXPECT_EQ(loaded.getPixels(), nullptr);
    }
}

// PCX run-length data of several megabytes, made to stress the cutting
// into pieces: runs that cross rows, runs of count 0 and 1, long stretches
// of bytes of 192 and more (a quarter of a megabyte without a token start,
// so a whole piece has none, and odd-length ones whose parity decides what
// is a run), a tail that is not used, and one that would give far more than
// the picture (left to the one-thread decoder).
struct PcxCase {
    const char *name;
    int width, height, planes, padding;
    int stretch;       // 0: none; 1: zero-count runs over a whole piece; 2: runs of one high byte;
                       // 3: a megabyte of long runs after the picture's end
    size_t extra;      // output bytes made past the picture's end
    size_t cutBytes;   // bytes taken off the end of data with no extra (makes it end too early)
};

Bytes pcxFile(const PcxCase &c, unsigned seed) {
    std::mt19937 random(seed);
    const size_t lineBytes = size_t(c.width + c.padding);
    const size_t needed = lineBytes * c.planes * c.height;
    Bytes data;
    size_t made = 0;
    auto run = [&](unsigned count, uint8_t value) {
        data.push_back(uint8_t(192 + count));
        data.push_back(value);
        made += count;
    };
    bool stretched = false;
    while (made < needed + c.extra) {
        if (c.stretch != 0 && !stretched && made > needed / 3) {
            stretched = true;
            for (int k = 0; k < 150000; k++) {
                if (c.stretch == 1)
                    run(0, uint8_t(192 + random() % 64));
                else
                    run(1, uint8_t(200 + random() % 56));
            }
        }
        const unsigned kind = random() % 8;
        if (kind < 4) {
            data.push_back(uint8_t(random() % 192));
            made++;
        } else if (kind < 6) {
            run(1, uint8_t(192 + random() % 64));  // an escaped high byte
        } else if (kind == 6) {
            run(random() % 8, uint8_t(random()));
        } else {
            run(0, uint8_t(random()));
        }
    }
    if (c.stretch == 3)
        for (int k = 0; k < 500000; k++) run(63, uint8_t(random()));
    data.resize(data.size() - std::min(data.size(), c.cutBytes));
    Bytes file(128, 0);
    file[0] = 10;
    file[1] = 5;
    file[2] = 1;
    file[3] = 8;
    put16(file, 8, unsigned(c.width - 1));
    put16(file, 10, unsigned(c.height - 1));
    file[65] = uint8_t(c.planes);
    put16(file, 66, unsigned(lineBytes));
    file = cat(file, data);
    if (c.planes == 1) {
        Bytes palette(769);
        palette[0] = 12;
        for (size_t i = 1; i < palette.size(); i++) palette[i] = uint8_t(random());
        file = cat(file, palette);
    }
    return file;
}

class LargePcx : public ::testing::TestWithParam<PcxCase> {};

TEST_P(LargePcx, ThreadedDecodeEqualsTheOneThreadDecode) {
    if (!threadsAvailable()) GTEST_SKIP() << "one processor: the threaded decoder is not used";
    const PcxCase c = GetParam();
    ScratchDir scratch;
    const std::string file = scratch.path("big.pcx");
    writeFile(file, pcxFile(c, 11));
    for (bool useRGBA : {true, false}) {
        Image alone, shared;
        bool aloneOk, sharedOk;
        {
            ThreadCap cap(1);
            aloneOk = alone.loadPCX(file.c_str(), useRGBA, false);
        }
        sharedOk = shared.loadPCX(file.c_str(), useRGBA, false);
        ASSERT_EQ(aloneOk, sharedOk) << c.name;
        EXPECT_EQ(aloneOk, c.cutBytes == 0) << c.name;
        if (!aloneOk) {
            EXPECT_EQ(shared.getPixels(), nullptr);
            continue;
        }
        EXPECT_TRUE(level0(alone) == level0(shared)) << c.name << (useRGBA ? " RGB" : " BGR");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, LargePcx,
    ::testing::Values(PcxCase{"colour", 1013, 700, 3, 0, 0, 1000, 0}, PcxCase{"colour_padded", 999, 640, 3, 5, 0, 1000, 0},
                      PcxCase{"palette", 2001, 1500, 1, 1, 0, 1000, 0}, PcxCase{"exact", 1000, 700, 3, 0, 0, 0, 0},
                      PcxCase{"empty_piece", 1000, 600, 3, 0, 1, 1000, 0},
                      PcxCase{"high_stretch", 1000, 600, 3, 0, 2, 1000, 0},
                      PcxCase{"runs_past_the_end", 1000, 700, 3, 0, 3, 0, 0},
                      PcxCase{"ends_early", 1000, 600, 3, 0, 0, 0, 3000}, PcxCase{"ends_in_a_run", 1000, 700, 3, 0, 0, 0, 1}),
    [](const ::testing::TestParamInfo<PcxCase> &info) { return std::string(info.param.name); });

}  // namespace
