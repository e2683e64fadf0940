/*
 * Checks DDS reading and writing for flat images and volumes. Small helpers build and read headers
 * byte by byte, so loaders can be fed files the library's own writer would not produce, and saved
 * files can be inspected without the library's reader. The tests cover header fields, round trips,
 * red and blue exchange, mipmap chains and damaged input, through both the file and the memory
 * readers. A short file is accepted as long as level 0 is whole; the missing bytes of later levels
 * must then read as zero.
 */
#include "image/image.h"
#include "image_fixtures.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Assembles the value low byte first, whatever the host's byte order. Each byte is widened to
// uint32_t before shifting, because a byte of 0x80 or more shifted by 24 would not fit a signed
// int.
uint32_t field(const Bytes &file, size_t offset) {
    return uint32_t(file[offset]) | uint32_t(file[offset + 1]) << 8 | uint32_t(file[offset + 2]) << 16 |
           uint32_t(file[offset + 3]) << 24;
}

// The reverse of field. It overwrites four bytes in place, so the file must already reach offset +
// 4.
void setField(Bytes &file, size_t offset, uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    std::memcpy(file.data() + offset, bytes, 4);
}

// A 2D header as other programs write it, followed by `dataBytes` of pattern.
Bytes ddsFile(uint32_t w, uint32_t h, uint32_t mipmaps, const char *fourcc, uint32_t bits, uint32_t alphaMask,
              size_t dataBytes, uint32_t depth = 0) {
    // The magic takes 4 bytes and the header 124. Flags at 8, pixel format flags at 80 and caps at
    // 108 stay zero, so the loaders are expected to work from sizes, FourCC, bit count and alpha
    // mask instead. A null fourcc leaves that field zero.
    Bytes file(128, 0);
    std::memcpy(file.data(), "DDS ", 4);
    setField(file, 4, 124);
    setField(file, 12, h);
    setField(file, 16, w);
    setField(file, 24, depth);
    setField(file, 28, mipmaps);
    setField(file, 76, 32);
    if (fourcc) std::memcpy(file.data() + 84, fourcc, 4);
    setField(file, 88, bits);
    setField(file, 104, alphaMask);
    Bytes data = patternBytes(dataBytes, 5);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

}  // namespace

class DdsFiles : public ScratchDirTest {};

// Compares each header word with literal values. A single level is written as a mipmap count of 0,
// while a chain states its length, such as 9 for 256x256, and adds 0x20000 to the flags. FourCC
// values are the letters read low byte first: 'D', 'X', 'T', '1' become 0x31545844.
TEST_F(DdsFiles, HeaderFieldsWritten) {
    const struct {
        const char *name;
        int w, h;
        FORMAT format;
        bool mipMapped;
        uint32_t flags, mipmaps, caps, pfFlags, fourcc, bits, red, green, blue, alpha;
    } cases[] = {
        {"I8 one level", 4, 4, FORMAT_I8, false, 0x1007, 0, 0x1000, 0x20000, 0, 8, 0xff, 0, 0, 0},
        {"RGBA8 nine levels", 256, 256, FORMAT_RGBA8, true, 0x21007, 9, 0x401008, 0x41, 0, 32, 0xff0000, 0xff00, 0xff, 0xff000000},
        {"IA8", 2, 2, FORMAT_IA8, false, 0x1007, 0, 0x1000, 0x20001, 0, 16, 0xff, 0, 0, 0xff00},
        {"RGB8", 2, 2, FORMAT_RGB8, false, 0x1007, 0, 0x1000, 0x40, 0, 24, 0xff0000, 0xff00, 0xff, 0xff000000},
        {"DXT1", 8, 8, FORMAT_DXT1, true, 0x21007, 4, 0x401008, 4, 0x31545844, 24, 0xff0000, 0xff00, 0xff, 0xff000000},
        {"DXT3", 4, 4, FORMAT_DXT3, false, 0x1007, 0, 0x1000, 4, 0x33545844, 32, 0xff0000, 0xff00, 0xff, 0xff000000},
        {"DXT5", 4, 4, FORMAT_DXT5, false, 0x1007, 0, 0x1000, 4, 0x35545844, 32, 0xff0000, 0xff00, 0xff, 0xff000000},
        {"ATI2", 4, 4, FORMAT_ATI2, false, 0x1007, 0, 0x1000, 4, 0x32495441, 16, 0xff, 0, 0, 0xff00},
        // 16-bit words: described as what they are, not by the channel rule.
        {"RGB565", 4, 4, FORMAT_RGB565, false, 0x1007, 0, 0x1000, 0x40, 0, 16, 0xf800, 0x07e0, 0x001f, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Image probe;
        // Loading with no pixel data sets up dimensions and format, which lets the library report
        // how many bytes the chain needs before the pattern is made.
        probe.loadFromMemory(nullptr, c.w, c.h, c.format, false, c.mipMapped);
        const size_t size = probe.getMipMappedSize(0, probe.getMipMapCount());
        Image image;
        fillImage(image, c.w, c.h, c.format, patternBytes(size), c.mipMapped);
        ASSERT_TRUE(image.saveDDS(path("out.dds").c_str(), true));
        Bytes file = readFileBytes(path("out.dds"));
        ASSERT_EQ(file.size(), 128 + size);
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'D', 'D', 'S', ' '}));
        const struct { size_t offset; uint32_t value; } fields[] = {
            {4, 124}, {8, c.flags}, {12, uint32_t(c.h)}, {16, uint32_t(c.w)}, {20, 0}, {24, 0}, {28, c.mipmaps},
            {76, 32}, {80, c.pfFlags}, {84, c.fourcc}, {88, c.bits}, {92, c.red}, {96, c.green}, {100, c.blue},
            {104, c.alpha}, {108, c.caps}, {112, 0}, {116, 0}, {120, 0}, {124, 0},
        };
        for (const auto &f : fields) EXPECT_EQ(field(file, f.offset), f.value) << "offset " << f.offset;
        // These are the eleven words between the mipmap count and the pixel format block, which
        // the writer has to leave zero.
        for (size_t o = 32; o < 76; o += 4) EXPECT_EQ(field(file, o), 0u) << "reserved " << o;
    }
}

// Saving with useRGBA set has to put blue first in the file, yet the caller's pixels must be the
// same afterwards, so an exchange done in the image's own buffer would have to be undone. Loading
// with the same flag restores the original order.
TEST_F(DdsFiles, RoundTripKeepsPixelsAndLeavesTheImageUnchanged) {
    const struct { FORMAT format; bool useRGBA; bool mipMapped; } cases[] = {
        {FORMAT_RGB8, true, false}, {FORMAT_RGBA8, true, true}, {FORMAT_RGBA8, false, false},
        {FORMAT_I8, true, true},    {FORMAT_IA8, true, false},  {FORMAT_DXT1, true, true},
        {FORMAT_DXT5, false, true}, {FORMAT_ATI2, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + (c.useRGBA ? " RGBA" : " BGRA"));
        Image probe;
        probe.loadFromMemory(nullptr, 8, 4, c.format, false, c.mipMapped);
        // The format number seeds the pattern, so different formats get different bytes and a file
        // left over from the previous case is unlikely to match.
        const Bytes pixels = patternBytes(probe.getMipMappedSize(0, probe.getMipMapCount()), c.format);
        Image image;
        fillImage(image, 8, 4, c.format, pixels, c.mipMapped);
        ASSERT_TRUE(image.saveDDS(path("t.dds").c_str(), c.useRGBA));
        EXPECT_EQ(Bytes(image.getPixels(), image.getPixels() + pixels.size()), pixels) << "image changed by the save";

        Bytes file = readFileBytes(path("t.dds"));
        const int bpp = getBytesPerPixel(c.format);
        // The exchange applies to 8-bit RGB and RGBA. Grey and compressed data go out byte for
        // byte, even with useRGBA set, because they hold no red and blue bytes to swap.
        if (c.useRGBA && (c.format == FORMAT_RGB8 || c.format == FORMAT_RGBA8)) {
            EXPECT_EQ(file[128], pixels[2]);  // blue first in the file
            EXPECT_EQ(file[130], pixels[0]);
            // The first byte of the second pixel moves to that pixel's third place, which shows
            // that the step between pixels follows the pixel size.
            EXPECT_EQ(file[128 + bpp + 2], pixels[bpp]);
        } else {
            EXPECT_EQ(Bytes(file.begin() + 128, file.end()), pixels);
        }

        Image back;
        ASSERT_TRUE(back.loadDDS(path("t.dds").c_str(), c.useRGBA, c.mipMapped));
        EXPECT_EQ(back.getFormat(), c.format);
        EXPECT_EQ(back.getWidth(), 8);
        EXPECT_EQ(back.getHeight(), 4);
        EXPECT_EQ(back.getMipMapCount(), image.getMipMapCount());
        EXPECT_EQ(Bytes(back.getPixels(), back.getPixels() + pixels.size()), pixels);
    }
}

// A known FourCC decides the format even when the bit count makes no sense, as with DXT5 and 7
// bits. An unknown FourCC falls back to the bit count, so XYZW loads with 32 bits and fails with
// 12. At 16 bits the alpha mask decides: 0xff00 gives IA8, zero gives I16.
TEST_F(DdsFiles, FormatChosenByFourCCThenBits) {
    const struct { const char *fourcc; uint32_t bits, alphaMask; bool loads; FORMAT format; } cases[] = {
        {"DXT1", 0, 0, true, FORMAT_DXT1},   {"DXT3", 0, 0, true, FORMAT_DXT3},  {"DXT5", 7, 0, true, FORMAT_DXT5},
        {"ATI2", 0, 0, true, FORMAT_ATI2},   {nullptr, 8, 0, true, FORMAT_I8},   {nullptr, 16, 0xff00, true, FORMAT_IA8},
        {nullptr, 16, 0, true, FORMAT_I16},  {nullptr, 24, 0, true, FORMAT_RGB8}, {"XYZW", 32, 0, true, FORMAT_RGBA8},
        {"XYZW", 12, 0, false, FORMAT_NONE}, {nullptr, 48, 0, false, FORMAT_NONE}, {nullptr, 0, 0, false, FORMAT_NONE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.fourcc ? c.fourcc : "") + " " + std::to_string(c.bits));
        // 64 bytes cover 4x4 pixels at the largest size that loads here, 4 bytes each, so no
        // refusal can be blamed on missing data.
        Bytes file = ddsFile(4, 4, 0, c.fourcc, c.bits, c.alphaMask, 64);
        Image image;
        EXPECT_EQ(image.loadDDSFromMemory(file.data(), file.size(), false, false), c.loads);
        if (c.loads) {
            EXPECT_EQ(image.getFormat(), c.format);
            EXPECT_EQ(Bytes(image.getPixels(), image.getPixels() + image.getMipMappedSize(0, 1)),
                      Bytes(file.begin() + 128, file.begin() + 128 + image.getMipMappedSize(0, 1)));
        }
    }
}

TEST_F(DdsFiles, MipmapsReadOnlyWhenAskedFor) {
    // 64x64 DXT5 stating 7 levels: 343 blocks with room asked for, 256 without.
    Bytes file = ddsFile(64, 64, 7, "DXT5", 0, 0, 5488);
    writeFileBytes(path("m.dds"), file);
    Image all, first;
    ASSERT_TRUE(all.loadDDS(path("m.dds").c_str(), true, true));
    EXPECT_EQ(all.getMipMapCount(), 7);
    EXPECT_EQ(all.getMipMappedSize(0, 7), 5488u);
    // Level 6 is the single last block, so a match here shows that the offsets of the six levels
    // before it were added up correctly.
    EXPECT_EQ(levelBytes(all, 6), Bytes(file.end() - 16, file.end()));
    ASSERT_TRUE(first.loadDDS(path("m.dds").c_str(), true, false));
    EXPECT_EQ(first.getMipMapCount(), 1);
    EXPECT_EQ(levelBytes(first, 0), Bytes(file.begin() + 128, file.begin() + 128 + 4096));

    // 24-bit 256x256 without mipmaps: one level read, room for nine (zero).
    Bytes plain = ddsFile(256, 256, 0, nullptr, 24, 0, 256 * 256 * 3);
    Image roomy;
    ASSERT_TRUE(roomy.loadDDSFromMemory(plain.data(), plain.size(), false, true));
    EXPECT_EQ(roomy.getMipMapCount(), 1);
    EXPECT_EQ(levelBytes(roomy, 0), Bytes(plain.begin() + 128, plain.end()));
    const unsigned char *p = roomy.getPixels();
    // ALL_MIPMAPS measures the full chain although one level is present: 87381 pixels of 3 bytes
    // make 262143, of which the file supplies 196608. The two reads below touch the last byte and
    // the first byte past level 0.
    const size_t chain = roomy.getMipMappedSize(0, ALL_MIPMAPS);
    EXPECT_EQ(p[chain - 1], 0);  // inside the buffer (the sanitizer build checks) and defined
    EXPECT_EQ(p[256 * 256 * 3], 0);
    // The room is used: building the chain needs no new buffer.
    ASSERT_TRUE(roomy.createMipMaps());
    EXPECT_EQ(roomy.getMipMapCount(), 9);
}

// Files hold blue first, so asking for RGBA turns 1, 2, 3 into 3, 2, 1, while asking for BGRA
// leaves the bytes as stored.
TEST_F(DdsFiles, RedBlueExchangeOnLoad) {
    Bytes file = ddsFile(2, 1, 0, nullptr, 24, 0, 6);
    file[128] = 1, file[129] = 2, file[130] = 3, file[131] = 4, file[132] = 5, file[133] = 6;
    Image rgba, bgra;
    ASSERT_TRUE(rgba.loadDDSFromMemory(file.data(), file.size(), true, false));
    ASSERT_TRUE(bgra.loadDDSFromMemory(file.data(), file.size(), false, false));
    EXPECT_EQ(levelBytes(rgba, 0), (Bytes{3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(levelBytes(bgra, 0), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST_F(DdsFiles, SaveReplacesAnOldFileWhole) {
    writeFileBytes(path("old.dds"), Bytes(5000, 0xAA));
    Image image;
    fillImage(image, 2, 2, FORMAT_I8, {1, 2, 3, 4});
    ASSERT_TRUE(image.saveDDS(path("old.dds").c_str(), true));
    // 128 header bytes and 4 pixels. Writing over the start of the old file without replacing it
    // would have left 5000.
    EXPECT_EQ(readFileBytes(path("old.dds")).size(), 132u);
    // No temporary file is left beside it.
    size_t entries = 0;
    for (auto &e : std::filesystem::directory_iterator(dir)) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1u);
}

// Level 0 must be complete, or the load fails and leaves no pixels. Beyond that a cut file is
// accepted and the gap filled with zeros, so uninitialised memory never reaches the caller.
TEST_F(DdsFiles, BadHeadersAndCutLevel0AreRefusedMissingLaterLevelsZeroFilled) {
    const Bytes good = ddsFile(16, 16, 5, "DXT1", 0, 0, 128 + 32 + 8 + 8 + 8);  // 16 + 4 + 1 + 1 + 1 blocks
    // Copies the valid file and changes one header field, so a refusal can be traced to that field
    // alone.
    auto with = [&](size_t offset, uint32_t value) {
        Bytes f = good;
        setField(f, offset, value);
        return f;
    };
    const struct { const char *name; Bytes file; bool loads; } cases[] = {
        {"valid", good, true},
        {"empty", {}, false},
        {"shorter than a header", Bytes(good.begin(), good.begin() + 100), false},
        {"wrong magic", with(0, 0x20534444 ^ 1), false},
        {"zero width", with(16, 0), false},
        {"zero height", with(12, 0), false},
        {"negative width", with(16, 0x80000000u), false},
        {"more levels than the chain", with(28, 6), false},
        {"level count far too large", with(28, 0xffffffffu), false},
        {"size far beyond the file", with(16, 65536), false},
        {"size that overflows", with(12, 0x7fffffff), false},
        {"header only", Bytes(good.begin(), good.begin() + 128), false},
        {"cut inside level 0", Bytes(good.begin(), good.begin() + 128 + 92), false},
        {"level 0 one byte short", Bytes(good.begin(), good.begin() + 128 + 127), false},
        {"level 0 whole, later levels cut", Bytes(good.begin(), good.begin() + 128 + 128 + 12), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (bool alloc : {false, true}) {
            Image image;
            // For the empty case data() may be a null pointer with size 0, so the length has to be
            // checked before the header is touched. Each case runs with and without mipmaps
            // requested, and the verdict must be the same.
            ASSERT_EQ(image.loadDDSFromMemory(c.file.data(), c.file.size(), true, alloc), c.loads) << alloc;
            if (!c.loads) {
                EXPECT_EQ(image.getPixels(), nullptr);
                continue;
            }
            // Whatever the file held is in the buffer; the rest is zero.
            const size_t size = image.getMipMappedSize(0, image.getMipMapCount());
            // Takes the smaller of what the file holds and what the image needs. For the last case
            // with mipmaps requested, 140 of 184 bytes are held: level 0 with 128, 12 bytes of
            // level 1, then 44 zeros. Without mipmaps the image needs 128 and the cut does not
            // matter.
            const size_t held = c.file.size() - 128 < size ? c.file.size() - 128 : size;
            Bytes pixels(image.getPixels(), image.getPixels() + size);
            EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + held), Bytes(c.file.begin() + 128, c.file.begin() + 128 + held));
            EXPECT_EQ(Bytes(pixels.begin() + held, pixels.end()), Bytes(size - held, 0));
        }
    }
}

// Both readers get identical bytes and must give identical images, including the zero-filled part.
// The chain needs (64 + 16 + 4 + 1) * 4 = 340 bytes and 300 are present: 256 for level 0 and 44 of
// level 1's 64.
TEST_F(DdsFiles, FileAndMemoryReadersAgree) {
    Bytes file = ddsFile(8, 8, 4, nullptr, 32, 0, 300);  // 340 bytes of chain promised, level 0 whole
    writeFileBytes(path("short.dds"), file);
    Image fromFile, fromMemory;
    ASSERT_TRUE(fromFile.loadDDS(path("short.dds").c_str(), true, true));
    ASSERT_TRUE(fromMemory.loadDDSFromMemory(file.data(), file.size(), true, true));
    EXPECT_EQ(fromFile.getMipMapCount(), 4);
    const size_t size = fromFile.getMipMappedSize();
    EXPECT_EQ(Bytes(fromFile.getPixels(), fromFile.getPixels() + size), Bytes(fromMemory.getPixels(), fromMemory.getPixels() + size));

    Image3D volumeFile, volumeMemory;
    Bytes volume = ddsFile(4, 4, 2, nullptr, 8, 0, 36, 2);  // level 0 whole, level 1 cut
    writeFileBytes(path("v.dds"), volume);
    ASSERT_TRUE(volumeFile.loadDDS(path("v.dds").c_str(), true));
    ASSERT_TRUE(volumeMemory.loadDDSFromMemory(volume.data(), volume.size(), true));
    // Compares level 0, which is 4 * 4 * 2 = 32 bytes.
    EXPECT_EQ(Bytes(volumeFile.getPixels(), volumeFile.getPixels() + 32), Bytes(volumeMemory.getPixels(), volumeMemory.getPixels() + 32));

    Image missing;
    EXPECT_FALSE(missing.loadDDS(path("none.dds").c_str(), true, false));
    Image3D missingVolume;
    EXPECT_FALSE(missingVolume.loadDDS(path("none.dds").c_str(), true));
    Image folder;  // opens, but nothing can be read from it
    EXPECT_FALSE(folder.loadDDS(dir.c_str(), true, false));
    Image3D folderVolume;
    EXPECT_FALSE(folderVolume.loadDDS(dir.c_str(), true));
}

// The volume has 128 * 64 * 128 = 1048576 one-byte voxels, plus 128 for the header. Depth goes to
// offset 24, and 0x200000 at offset 112 marks the file as a volume. The mipmap count is written as
// 0 for a single level and must come back as 1.
TEST_F(DdsFiles, LightVolumeMapRoundTrip) {
    Image3D map;
    const Bytes voxels = patternBytes(1048576, 3);
    fillImage3D(map, 128, 64, 128, FORMAT_I8, voxels);
    ASSERT_TRUE(map.saveDDS(path("lightMap.dds").c_str()));
    Bytes file = readFileBytes(path("lightMap.dds"));
    ASSERT_EQ(file.size(), 1048704u);
    const struct { size_t offset; uint32_t value; } fields[] = {
        {0, 0x20534444}, {4, 124}, {8, 0x1007}, {12, 64}, {16, 128}, {20, 0}, {24, 128}, {28, 0}, {76, 32},
        {80, 0x20000}, {84, 0}, {88, 8}, {92, 0xff}, {96, 0}, {100, 0}, {104, 0}, {108, 0x1000}, {112, 0x200000}, {116, 0},
    };
    for (const auto &f : fields) EXPECT_EQ(field(file, f.offset), f.value) << "offset " << f.offset;

    Image3D back;
    ASSERT_TRUE(back.loadDDS(path("lightMap.dds").c_str(), true));
    EXPECT_EQ(back.getWidth(), 128);
    EXPECT_EQ(back.getHeight(), 64);
    EXPECT_EQ(back.getDepth(), 128);
    EXPECT_EQ(back.getFormat(), FORMAT_I8);
    EXPECT_EQ(back.getMipMapCount(), 1);
    EXPECT_EQ(Bytes(back.getPixels(), back.getPixels() + voxels.size()), voxels);
}

// The volume reader is more lenient about bit counts than the flat one: 48 bits is refused for a
// flat image but read here as RGBA8. The exchange depends on the stated bits too, so 48 swaps red
// and blue while 16 leaves the bytes alone.
TEST_F(DdsFiles, VolumeFormatsAndLevels) {
    const struct { uint32_t bits; FORMAT format; Bytes file0, loaded0; } cases[] = {
        {8, FORMAT_I8, {1, 2}, {1, 2}},
        {24, FORMAT_RGB8, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
        {32, FORMAT_RGBA8, {1, 2, 3, 4, 5, 6, 7, 8}, {3, 2, 1, 4, 7, 6, 5, 8}},
        // Any other count reads 4-byte pixels, exchanged 4 bytes at a time.
        {48, FORMAT_RGBA8, {1, 2, 3, 4, 5, 6, 7, 8}, {3, 2, 1, 4, 7, 6, 5, 8}},
        {16, FORMAT_RGBA8, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bits);
        // The header is built with no data, and the exact bytes for two pixels are appended, so
        // that the expected order can be read straight from the table.
        Bytes file = ddsFile(2, 1, 0, nullptr, c.bits, 0, 0, 1);
        file.insert(file.end(), c.file0.begin(), c.file0.end());
        Image3D volume;
        ASSERT_TRUE(volume.loadDDSFromMemory(file.data(), file.size(), true));
        EXPECT_EQ(volume.getFormat(), c.format);
        const size_t size = volume.getMipMappedSize(0, 1);
        // Stops the case here if the image is smaller than the expected bytes, since the slice
        // below would otherwise run past the end of the copy.
        ASSERT_GE(size, c.loaded0.size());
        Bytes got(volume.getPixels(), volume.getPixels() + size);
        EXPECT_EQ(Bytes(got.begin(), got.begin() + c.loaded0.size()), c.loaded0);
    }

    // A mipmapped volume: every level saved and read back.
    Image3D chain;
    // Depth halves along with width and height and stops at 1, so the levels are 4x4x2, 2x2x1 and
    // 1x1x1: 32 + 4 + 1 = 37 bytes.
    fillImage3D(chain, 4, 4, 2, FORMAT_I8, patternBytes(37), true);
    ASSERT_TRUE(chain.saveDDS(path("chain.dds").c_str()));
    Bytes file = readFileBytes(path("chain.dds"));
    EXPECT_EQ(field(file, 8), 0x21007u);
    EXPECT_EQ(field(file, 28), 3u);
    // Volumes keep the plain caps value even with a chain, unlike flat images, which write
    // 0x401008. The mipmap flag at offset 8 and the count at offset 28 carry the information
    // instead.
    EXPECT_EQ(field(file, 108), 0x1000u);
    Image3D back;
    ASSERT_TRUE(back.loadDDS(path("chain.dds").c_str(), false));
    EXPECT_EQ(back.getMipMapCount(), 3);
    EXPECT_EQ(Bytes(back.getPixels(), back.getPixels() + 37), patternBytes(37));
}

// The volume reader follows the same rule as the flat one: a whole level 0 is required and later
// levels may be cut. It takes no mipmap argument and reads the levels that the header states. A
// depth of 0x7fffffff would need 34,359,738,352 bytes, which does not fit in 32 bits.
TEST_F(DdsFiles, VolumeBadHeaders) {
    const Bytes good = ddsFile(4, 4, 3, nullptr, 8, 0, 32 + 4 + 1, 2);  // levels 4x4x2, 2x2x1, 1x1x1
    auto with = [&](size_t offset, uint32_t value) {
        Bytes f = good;
        setField(f, offset, value);
        return f;
    };
    const struct { const char *name; Bytes file; bool loads; } cases[] = {
        {"valid", good, true},
        {"shorter than a header", Bytes(good.begin(), good.begin() + 127), false},
        {"zero depth", with(24, 0), false},
        {"zero width", with(16, 0), false},
        {"more levels than the chain", with(28, 4), false},
        {"size far beyond the file", with(24, 1u << 20), false},
        {"size that overflows", with(24, 0x7fffffff), false},
        {"wrong magic", with(0, 0x20534444 ^ 0x100), false},
        {"header only", Bytes(good.begin(), good.begin() + 128), false},
        {"level 0 cut short", Bytes(good.begin(), good.begin() + 140), false},
        {"later levels cut, zero-filled", Bytes(good.begin(), good.begin() + 128 + 34), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Image3D volume;
        ASSERT_EQ(volume.loadDDSFromMemory(c.file.data(), c.file.size(), true), c.loads);
        if (c.loads) {
            Bytes got(volume.getPixels(), volume.getPixels() + 37);
            // Accepted cases hold 37 or 34 bytes, so 37 - held cannot wrap below zero. With 34,
            // level 0 is whole, level 1 has 2 of its 4 bytes, and the last 3 bytes must be zero. A
            // new accepted case with more data would need a limit here.
            const size_t held = c.file.size() - 128;
            EXPECT_EQ(Bytes(got.begin(), got.begin() + held), Bytes(c.file.begin() + 128, c.file.end()));
            EXPECT_EQ(Bytes(got.begin() + held, got.end()), Bytes(37 - held, 0));
        } else {
            EXPECT_EQ(volume.getPixels(), nullptr);
        }
    }
}

// Float, packed and compressed volumes are refused, and no file may appear under the target name.
// The 256 pattern bytes are enough for the largest format here, which needs 8 * 16 = 128.
TEST_F(DdsFiles, VolumeSaveRefusals) {
    for (FORMAT f : {FORMAT_I16F, FORMAT_RGBA32F, FORMAT_RGB565, FORMAT_DXT1}) {
        Image3D volume;
        fillImage3D(volume, 2, 2, 2, f, patternBytes(256));
        EXPECT_FALSE(volume.saveDDS(path("v.dds").c_str())) << f;
        EXPECT_FALSE(fileExists(path("v.dds")));
    }
    // 16-bit integer volumes are admitted; the bit count says 16 bits a pixel.
    Image3D wide;
    fillImage3D(wide, 2, 2, 2, FORMAT_I16, patternBytes(16));
    ASSERT_TRUE(wide.saveDDS(path("w.dds").c_str()));
    Bytes file = readFileBytes(path("w.dds"));
    // Eight voxels of two bytes follow the header.
    EXPECT_EQ(file.size(), 128u + 16);
    EXPECT_EQ(field(file, 88), 16u);
}
