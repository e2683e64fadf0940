// The light samples, the voxel byte, the stamp and the cache file.
#include "scene/light_volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "image/file_test_support.h"

namespace {

using filetest::Bytes;

TEST(LightSamples, FollowTheGeneratorAndRejectPointsInsideTheSphere) {
    // The first draws are 41, 18467, 6334 (kept), 26500, 19169, 15724
    // (inside the unit sphere: dropped), 11478, 29358, 26962 (kept) ...
    RandomSequence sequence;
    LightSamples s;
    drawLightSamples(s, sequence);
    // The expected offsets follow from the draws by mapping 0..32767 onto -1..1 and scaling x, y
    // and z by 30, 60 and 30. For x, 41 gives 30 * (2 * 41 / 32767 - 1) = -29.924925; for y, 18467
    // gives 60 * 0.127171 = 7.630241. Index 1 starts at draw 11478, so a dropped point uses up its
    // three draws without taking an index.
    const struct {
        int index;
        vec3 offset;
    } expected[] = {
        {0, vec3(-29.924925f, 7.630241f, -18.401746f)},
        {1, vec3(-8.982512f, 47.515490f, 19.370402f)},
        {2, vec3(14.796288f, -39.107029f, 21.536608f)},
        {3, vec3(-29.100925f, -49.031646f, -8.132878f)},
        {4, vec3(-21.161229f, -40.092165f, 29.311502f)},
    };
    for (const auto &e : expected) {
        EXPECT_NEAR(s.offsets[e.index].x, e.offset.x, 1e-4f) << e.index;
        EXPECT_NEAR(s.offsets[e.index].y, e.offset.y, 1e-4f) << e.index;
        EXPECT_NEAR(s.offsets[e.index].z, e.offset.z, 1e-4f) << e.index;
    }
    // Dividing by the scales undoes the stretch, so a kept point lies in the cube of half side 1
    // but not inside the unit sphere. The bound is 0.999 rather than 1 because scaling and
    // dividing back may round a point on the surface slightly inwards.
    for (const vec3 &o : s.offsets) {
        const vec3 unit(o.x / 30, o.y / 60, o.z / 30);
        EXPECT_GE(dot(unit, unit), 0.999f);
        EXPECT_LE(std::fabs(unit.x), 1.0f);
        EXPECT_LE(std::fabs(unit.y), 1.0f);
        EXPECT_LE(std::fabs(unit.z), 1.0f);
    }
}

TEST(LightSamples, TheProcessGeneratorMovesOn) {
    LightSamples first, second;
    // Without a sequence argument the draws continue from state that outlives the call, so the
    // second set must differ from the first. Restarting the generator on each call would make both
    // sets equal.
    drawLightSamples(first);
    drawLightSamples(second);
    EXPECT_NE(std::memcmp(&first, &second, sizeof first), 0);
}

TEST(LightVolumeByte, UsesTheSinglePrecisionFactorInDouble) {
    // 100 * 2.55f is 254.99999..., which a single-precision product would
    // round up to 255; likewise 40 and 20 would give 102 and 51.
    const struct {
        int visible;
        int byte;
    } cases[] = {{0, 0}, {1, 2}, {20, 50}, {40, 101}, {50, 127}, {99, 252}, {100, 254}};
    // The product is truncated, not rounded: 1 * 2.55 gives 2, and 99 * 2.55 = 252.45 gives 252. A
    // fully lit voxel is therefore 254, the value the map tests expect for open space.
    for (const auto &c : cases) EXPECT_EQ(lightVolumeByte(c.visible), c.byte) << c.visible;
}

TEST(LightVolumeVoxelCentre, CoversTheRoomAtSixteenUnitsPerVoxel) {
    // A centre is (index - (count - 1) / 2) * 16: x = 0 gives -63.5 * 16 = -1016 and y = 63 gives
    // 31.5 * 16 = 504. These are whole numbers that a float holds exactly, so plain equality is
    // enough.
    const vec3 first = lightVolumeVoxelCentre(0, 0, 0), last = lightVolumeVoxelCentre(127, 63, 127);
    EXPECT_EQ(first.x, -1016.0f);
    EXPECT_EQ(first.y, -504.0f);
    EXPECT_EQ(first.z, -1016.0f);
    EXPECT_EQ(last.x, 1016.0f);
    EXPECT_EQ(last.y, 504.0f);
    EXPECT_EQ(last.z, 1016.0f);
}

void addWall(BspTree &tree, float z) {
    tree.addTriangle(vec3(-100, -100, z), vec3(100, -100, z), vec3(0, 100, z));
    tree.build(3, 1, 2);
}

TEST(LightVolumeStamp, ChangesWithTheTreeTheLightAndTheSamples) {
    RandomSequence sequence;
    LightSamples samples;
    drawLightSamples(samples, sequence);
    BspTree tree, same, moved;
    addWall(tree, 0);
    addWall(same, 0);
    addWall(moved, 0.5f);
    const vec3 light(0, 150, -512);
    const uint64_t stamp = lightVolumeStamp(tree, light, samples);
    // A second tree built from equal triangles must give the same stamp; if it depended on
    // addresses or on the tree object, a cache would not be recognised by the next process.
    EXPECT_EQ(lightVolumeStamp(same, light, samples), stamp);
    EXPECT_NE(lightVolumeStamp(moved, light, samples), stamp);
    EXPECT_NE(lightVolumeStamp(tree, vec3(0, 150, -511), samples), stamp);
    LightSamples other = samples;
    // This nudges the last of the 100 samples, so a stamp that covered just the first ones would
    // fail here.
    other.offsets[99].x += 0.25f;
    EXPECT_NE(lightVolumeStamp(tree, light, other), stamp);
    BspTree empty;
    EXPECT_NE(lightVolumeStamp(empty, light, samples), stamp);
}

constexpr size_t kMapBytes = 128 * 64 * 128;
constexpr uint64_t kStamp = 0x0123456789abcdefull;

void makeMap(Image3D &map, int width = 128, int height = 64, int depth = 128, FORMAT format = FORMAT_I8) {
    const size_t size = size_t(width) * height * depth * size_t(format == FORMAT_I8 ? 1 : 4);
    unsigned char *pixels = static_cast<unsigned char *>(std::malloc(size));
    // The i / 1000 term breaks the repetition: i * 7 alone repeats every 256 bytes, which would
    // make all 8192-byte slices alike and hide a reader that mixed them up.
    for (size_t i = 0; i < size; i++) pixels[i] = static_cast<unsigned char>(i * 7 + i / 1000);
    map.loadFromMemory(pixels, width, height, depth, format, true, false);
}

class LightVolumeCache : public ScratchDirTest {};

TEST_F(LightVolumeCache, ReadsBackWhatItWrote) {
    Image3D map;
    makeMap(map);
    const std::string file = path("lightMap.dds");
    ASSERT_TRUE(saveLightVolumeCache(file.c_str(), kStamp, map));
    // A 128-byte DDS header and one byte per voxel: 128 + 1048576 = 1048704, the size quoted in
    // the refusals below.
    EXPECT_EQ(filetest::readFile(file).size(), 128 + kMapBytes);
    EXPECT_EQ(entries().size(), 1u);  // no temporary file left

    Image3D back;
    ASSERT_TRUE(loadLightVolumeCache(file.c_str(), kStamp, back));
    EXPECT_EQ(back.getWidth(), 128);
    EXPECT_EQ(back.getHeight(), 64);
    EXPECT_EQ(back.getDepth(), 128);
    EXPECT_EQ(back.getFormat(), FORMAT_I8);
    EXPECT_EQ(back.getMipMapCount(), 1);
    EXPECT_EQ(std::memcmp(back.getPixels(), map.getPixels(), kMapBytes), 0);

    // Other readers see an ordinary volume.
    Image3D plain;
    // The stamp and checksum sit in reserved words of the DDS header, so a general loader still
    // finds the usual fields and the voxels at their usual places.
    ASSERT_TRUE(plain.loadDDS(file.c_str(), false));
    EXPECT_EQ(std::memcmp(plain.getPixels(), map.getPixels(), kMapBytes), 0);
}

TEST_F(LightVolumeCache, RefusesWhatWasNotMadeForThisRoomAndLight) {
    Image3D map;
    makeMap(map);
    const std::string good = path("good.dds");
    ASSERT_TRUE(saveLightVolumeCache(good.c_str(), kStamp, map));
    const Bytes bytes = filetest::readFile(good);

    struct Case {
        const char *name;
        Bytes file;
        const char *refusal;  // part of the reason given
    };
    // Each case departs from a good file in one respect, so the reason given shows which check
    // refused it.
    std::vector<Case> cases;
    cases.push_back({"truncated", Bytes(bytes.begin(), bytes.end() - 1), "bytes, not the map's 1048704"});
    cases.push_back({"header only", Bytes(bytes.begin(), bytes.begin() + 128), "it is 128 bytes"});
    cases.push_back({"empty", Bytes(), "it is 0 bytes"});
    Bytes longer = bytes;
    longer.push_back(0);
    cases.push_back({"trailing bytes", longer, "it is 1048705 bytes"});
    Bytes noMagic = bytes;
    noMagic[0] = 'X';
    cases.push_back({"no magic", noMagic, "not a light volume map of this program"});
    Bytes foreign = bytes;
    // Flipping a bit changes the byte whatever it held, so this case does not depend on the value
    // of kStamp.
    foreign[36] ^= 1;  // the stamp's low word
    cases.push_back({"other stamp", foreign, "computed for another room"});
    Bytes earlier = bytes;
    filetest::put32(earlier, 32, 0x4d564c54);  // the mark of caches without a checksum
    cases.push_back({"earlier version", earlier, "earlier version"});
    Bytes wide = bytes;
    // 256 * 32 equals 128 * 64, so the file length is still right and the header fields themselves
    // have to be compared.
    filetest::put32(wide, 16, 256);  // width
    filetest::put32(wide, 12, 32);   // height: the same byte count
    cases.push_back({"other size", wide, "header does not describe"});
    Bytes rgb = bytes;
    filetest::put32(rgb, 88, 24);  // bits per pixel
    cases.push_back({"other format", rgb, "header does not describe"});
    Bytes levels = bytes;
    filetest::put32(levels, 28, 2);
    cases.push_back({"mipmaps", levels, "header does not describe"});
    // A valid header over voxels that are not the ones it was written with.
    Bytes zero = bytes;
    std::fill(zero.begin() + 128, zero.end(), 0);
    cases.push_back({"zero voxels", zero, "voxels do not match their checksum"});
    Bytes noise = bytes;
    uint32_t state = 12345;
    for (size_t i = 128; i < noise.size(); i++) {
        // The unsigned state wraps modulo 2^32. The top byte is taken because the low bits of such
        // a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        noise[i] = static_cast<unsigned char>(state >> 24);
    }
    cases.push_back({"random voxels", noise, "voxels do not match their checksum"});
    Bytes oneVoxel = bytes;
    // Voxel 500000 is x = 32, y = 2, z = 61 (32 + 128 * (2 + 64 * 61)), well inside the data, so a
    // checksum over just the beginning or end would miss it.
    oneVoxel[128 + 500000] ^= 0x10;
    cases.push_back({"one voxel changed", oneVoxel, "voxels do not match their checksum"});
    Bytes sumChanged = bytes;
    sumChanged[44] ^= 1;  // the checksum's low word
    cases.push_back({"checksum changed", sumChanged, "voxels do not match their checksum"});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path("bad.dds");
        filetest::writeFile(file, c.file);
        Image3D out;
        std::string refusal;
        EXPECT_FALSE(loadLightVolumeCache(file.c_str(), kStamp, out, &refusal));
        // A refused load must leave the image without pixels, so that a caller cannot use a partly
        // read map.
        EXPECT_EQ(out.getPixels(), nullptr);
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
    }

    // A cache made by the plain writer carries no stamp.
    const std::string plain = path("plain.dds");
    ASSERT_TRUE(map.saveDDS(plain.c_str()));
    Image3D out;
    // Stamp 0 is asked for on purpose: a reader that took a missing stamp for zero could accept
    // this file.
    EXPECT_FALSE(loadLightVolumeCache(plain.c_str(), 0, out));
    // The text starts non-empty to prove that the loader clears it when there is no file, rather
    // than leaving an old reason standing.
    std::string refusal = "x";
    EXPECT_FALSE(loadLightVolumeCache(path("missing.dds").c_str(), kStamp, out, &refusal));
    EXPECT_EQ(refusal, "") << "no cache is not a refused one";
    ASSERT_TRUE(std::filesystem::create_directory(path("folder.dds")));
    // Unlike a missing file, a folder at the cache's name counts as refused. The text was empty
    // after the previous call, so a reason here must come from this one.
    EXPECT_FALSE(loadLightVolumeCache(path("folder.dds").c_str(), kStamp, out, &refusal));
    EXPECT_NE(refusal, "");
}

TEST_F(LightVolumeCache, WritesOnlyTheMapsShape) {
    const struct {
        const char *name;
        int width, height, depth;
        FORMAT format;
    } cases[] = {
        {"smaller", 64, 64, 64, FORMAT_I8},
        {"flat", 128, 64, 1, FORMAT_I8},
        {"colour", 128, 64, 128, FORMAT_RGBA8},
    };
    for (const auto &c : cases) {
        Image3D map;
        makeMap(map, c.width, c.height, c.depth, c.format);
        EXPECT_FALSE(saveLightVolumeCache(path("map.dds").c_str(), kStamp, map)) << c.name;
    }
    Image3D empty;
    EXPECT_FALSE(saveLightVolumeCache(path("map.dds").c_str(), kStamp, empty));
    // The scratch folder is shared by all the attempts above, so this one check shows that none of
    // them left a map or a temporary file.
    EXPECT_TRUE(entries().empty());
}

TEST_F(LightVolumeCache, ReplacesAnOldFileWhole) {
    const std::string file = path("lightMap.dds");
    filetest::writeFile(file, Bytes(10, 0xab));
    Image3D map;
    makeMap(map);
    ASSERT_TRUE(saveLightVolumeCache(file.c_str(), kStamp, map));
    Image3D back;
    // The loader insists on the exact size and checksum, so success means nothing of the ten old
    // bytes remains.
    EXPECT_TRUE(loadLightVolumeCache(file.c_str(), kStamp, back));
    // Saving does not create missing folders; it reports failure to the caller.
    EXPECT_FALSE(saveLightVolumeCache(path("no/such/dir/lightMap.dds").c_str(), kStamp, map));
}

}  // namespace
