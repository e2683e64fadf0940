// The block decoders' whole outputs, fingerprinted, against the outputs they
// gave before they were rewritten for speed: random blocks of every format
// in every image size from 1x1 to 67x33 with their full mipmap chains (edge
// blocks, partial blocks and levels smaller than a block), and a few images
// large enough to be decoded on several threads.
#include "image/image.h"
#include "image_fixtures.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <random>

namespace {

// Random blocks for a w x h image with its whole chain. One block in eight
// has equal colour endpoints and equal alpha endpoints, so that the
// boundary between the palette forms is hit often.
std::vector<uint8_t> randomBlocks(FORMAT format, int w, int h, uint32_t seed) {
    Image sizer;
    sizer.loadFromMemory(nullptr, w, h, format, false, true);
    std::vector<uint8_t> bytes(sizer.getMipMappedSize(0, sizer.getMipMapCount()));
    std::mt19937 random(seed);
    for (auto &b : bytes) b = uint8_t(random() >> 24);
    const size_t blockBytes = format == FORMAT_DXT1 ? 8 : 16;
    for (size_t at = 0; at < bytes.size(); at += blockBytes) {
        if (random() % 8 != 0) continue;
        uint8_t *block = bytes.data() + at;
        if (format == FORMAT_DXT1) {
            block[2] = block[0], block[3] = block[1];
        } else {
            block[1] = block[0];  // alpha (or green) endpoints equal
            if (format == FORMAT_ATI2) block[9] = block[8];
            else block[10] = block[8], block[11] = block[9];
        }
    }
    return bytes;
}

uint64_t decodedFingerprint(FORMAT format, int w, int h, bool useRGBA, uint64_t hash) {
    Image image;
    fillImage(image, w, h, format, randomBlocks(format, w, h, uint32_t(format * 100000 + w * 100 + h)), true);
    EXPECT_TRUE(image.decompress(useRGBA));
    const int header[4] = {image.getWidth(), image.getHeight(), image.getMipMapCount(), image.getFormat()};
    hash = fnv1a(header, sizeof(header), hash);
    return fnv1a(image.getPixels(), image.getMipMappedSize(0, image.getMipMapCount()), hash);
}

struct Expected {
    const char *name;
    FORMAT format;
    bool useRGBA;
    uint64_t small;  // every size 1x1 .. 67x33
    uint64_t large;  // 1024x1024 and 1030x517
};

const Expected kExpected[] = {
    {"DXT1 red first", FORMAT_DXT1, true, 0x9f7da5991e2e6941ull, 0x70dea1317c76c144ull},
    {"DXT1 blue first", FORMAT_DXT1, false, 0xec7b9778292a7d71ull, 0xb67d0ebe617bdce0ull},
    {"DXT3 red first", FORMAT_DXT3, true, 0x5277aa1f158304eull, 0xca1ee0a691a3d9b3ull},
    {"DXT3 blue first", FORMAT_DXT3, false, 0x854e261be1e9711aull, 0xe41a18f7deff4d3full},
    {"DXT5 red first", FORMAT_DXT5, true, 0x4907b70c8f8f6aceull, 0x4e5b9c8a43ef8308ull},
    {"DXT5 blue first", FORMAT_DXT5, false, 0xccc48dc6c006631eull, 0xa6a19080b5f4ae84ull},
    {"ATI2 red first", FORMAT_ATI2, true, 0xb519c0e105777145ull, 0x1151cd99e7122d24ull},
    {"ATI2 blue first", FORMAT_ATI2, false, 0x26291a830fb4815ull, 0xf6d418b8db593244ull},
};

}  // namespace

TEST(DecompressOutputs, EverySmallSizeMatchesTheRecordedOutput) {
    for (const Expected &e : kExpected) {
        SCOPED_TRACE(e.name);
        uint64_t hash = fnv1a(nullptr, 0);
        for (int w = 1; w <= 67; w++)
            for (int h = 1; h <= 33; h++) hash = decodedFingerprint(e.format, w, h, e.useRGBA, hash);
        EXPECT_EQ(hash, e.small) << "0x" << std::hex << hash;
    }
}

TEST(DecompressOutputs, LargeImagesMatchTheRecordedOutput) {
    for (const Expected &e : kExpected) {
        SCOPED_TRACE(e.name);
        uint64_t hash = decodedFingerprint(e.format, 1024, 1024, e.useRGBA, fnv1a(nullptr, 0));
        hash = decodedFingerprint(e.format, 1030, 517, e.useRGBA, hash);
        EXPECT_EQ(hash, e.large) << "0x" << std::hex << hash;
    }
}
