// The light volume map computed from a tree: known voxels, agreement with
// the plain tree query, thread counts, progress and cancelling.
#include "scene/light_volume.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/room_mesh.h"

namespace {

using Triangles = std::vector<RoomTriangle>;

void addQuad(Triangles &out, const vec3 &a, const vec3 &b, const vec3 &c, const vec3 &d) {
    out.push_back({a, b, c});
    out.push_back({a, c, d});
}

// A closed box of 12 triangles.
void addBox(Triangles &out, const vec3 &lo, const vec3 &hi) {
    const vec3 c[8] = {vec3(lo.x, lo.y, lo.z), vec3(hi.x, lo.y, lo.z), vec3(hi.x, hi.y, lo.z), vec3(lo.x, hi.y, lo.z),
                       vec3(lo.x, lo.y, hi.z), vec3(hi.x, lo.y, hi.z), vec3(hi.x, hi.y, hi.z), vec3(lo.x, hi.y, hi.z)};
    addQuad(out, c[0], c[1], c[2], c[3]);
    addQuad(out, c[4], c[5], c[6], c[7]);
    addQuad(out, c[0], c[1], c[5], c[4]);
    addQuad(out, c[3], c[2], c[6], c[7]);
    addQuad(out, c[0], c[3], c[7], c[4]);
    addQuad(out, c[1], c[2], c[6], c[5]);
}

// The light at (0, 0, -300); a floor at y = -500 a little above the lowest
// voxel centres (y = -504), which are therefore pushed up to y = -484; a
// wall in z = 0 covering x <= 0 whose edge x = 0 runs past the light; and
// a closed box around the centre of voxel (100, 50, 100), (584, 296, 584).
const vec3 kLight(0, 0, -300);

Triangles smallRoom() {
    Triangles t;
    addQuad(t, vec3(-1100, -500, -1100), vec3(-1100, -500, 1100), vec3(1100, -500, 1100), vec3(1100, -500, -1100));
    addQuad(t, vec3(-400, -400, 0), vec3(0, -400, 0), vec3(0, 400, 0), vec3(-400, 400, 0));
    addBox(t, vec3(544, 256, 544), vec3(624, 336, 624));
    return t;
}

struct Scene {
    BspTree tree;
    LightSamples samples;
    explicit Scene(const Triangles &triangles) {
        for (const RoomTriangle &t : triangles) tree.addTriangle(t.p, t.q, t.r, 0);
        tree.build(3, 1, 2);
        RandomSequence sequence;
        drawLightSamples(samples, sequence);
    }
};

size_t voxelIndex(int x, int y, int z) { return size_t(x) + 128 * (size_t(y) + 64 * size_t(z)); }

// The voxel's count of free segments by the plain tree query.
int treeCount(const Scene &scene, const vec3 &light, int x, int y, int z) {
    const vec3 p = lightVolumeSamplePoint(scene.tree, x, y, z);
    int visible = 0;
    for (const vec3 &o : scene.samples.offsets) visible += !scene.tree.intersects(p, light + o, nullptr, false, nullptr);
    return visible;
}

TEST(LightVolume, KnownVoxelsOfASmallRoom) {
    const Triangles triangles = smallRoom();
    Scene scene(triangles);
    Image3D map;
    ASSERT_TRUE(computeLightVolume(scene.tree, kLight, scene.samples, map, 0, nullptr));
    ASSERT_EQ(map.getWidth(), 128);
    ASSERT_EQ(map.getHeight(), 64);
    ASSERT_EQ(map.getDepth(), 128);
    ASSERT_EQ(map.getFormat(), FORMAT_I8);
    ASSERT_EQ(map.getMipMapCount(), 1);
    const unsigned char *bytes = map.getPixels();

    // Nothing between the voxel and the light.
    EXPECT_EQ(bytes[voxelIndex(10, 10, 10)], 254);
    // Sealed in the box.
    EXPECT_EQ(bytes[voxelIndex(100, 50, 100)], 0);
    // Beyond the wall, straight behind it.
    EXPECT_EQ(bytes[voxelIndex(40, 31, 80)], 0);
    // Below the floor before the push; once pushed above it, open.
    EXPECT_EQ(bytes[voxelIndex(10, 0, 10)], 254);

    // Behind the wall's edge: some of the points around the light are
    // hidden. Counted by testing every triangle.
    const vec3 p = lightVolumeVoxelCentre(63, 31, 82);  // (-8, -8, 296)
    int visible = 0;
    for (const vec3 &o : scene.samples.offsets) {
        const BruteForceHit hit = bruteForceIntersects(triangles, p, kLight + o, false, 0.01f, 0.01f);
        ASSERT_FALSE(hit.ambiguous);
        visible += !hit.hit;
    }
    EXPECT_GT(visible, 10);
    EXPECT_LT(visible, 90);
    EXPECT_EQ(bytes[voxelIndex(63, 31, 82)], lightVolumeByte(visible));
}

// A closed room whose walls at x = +-984 and z = +-984 hold a column of
// voxel centres in their planes, and whose floor and ceiling at y = -+500
// lie 4 units inside the outermost centres (y = -+504); the light inside.
Triangles wallPlaneRoom() {
    Triangles t;
    const float w = 984, h = 500;
    const vec3 c[8] = {vec3(-w, -h, -w), vec3(w, -h, -w), vec3(w, h, -w), vec3(-w, h, -w),
                       vec3(-w, -h, w),  vec3(w, -h, w),  vec3(w, h, w),  vec3(-w, h, w)};
    // Each face's corners in the order that makes its front face inwards.
    addQuad(t, c[0], c[1], c[2], c[3]);  // z = -w, facing +z
    addQuad(t, c[5], c[4], c[7], c[6]);  // z = +w
    addQuad(t, c[4], c[0], c[3], c[7]);  // x = -w, facing +x
    addQuad(t, c[1], c[5], c[6], c[2]);  // x = +w
    addQuad(t, c[4], c[5], c[1], c[0]);  // floor, facing +y
    addQuad(t, c[3], c[2], c[6], c[7]);  // ceiling, facing -y
    return t;
}

TEST(LightVolume, CentresOnAWallPlaneAreNotLeftOnTheWall) {
    // A centre above the ceiling and in a wall's plane is moved by the
    // ceiling's push onto the wall's face once the wall's own test has let
    // it by; left there, all its segments start on the wall's plane and
    // count as behind it: a black voxel among open ones. The repeated push
    // moves it off the wall as well.
    Scene scene(wallPlaneRoom());
    const vec3 light(0, 150, -512);
    for (const int y : {0, 63}) {
        for (const int z : {2, 125}) {
            for (int x = 2; x <= 125; x++) {
                const vec3 p = lightVolumeSamplePoint(scene.tree, x, y, z);
                vec3 again = p;
                EXPECT_FALSE(scene.tree.pushSphere(again, LIGHT_VOLUME_PUSH_RADIUS)) << x << " " << y << " " << z;
                ASSERT_EQ(treeCount(scene, light, x, y, z), 100) << x << " " << y << " " << z;
            }
        }
    }
    // The map stores what the repeated push gives, open voxels there too.
    Image3D map;
    ASSERT_TRUE(computeLightVolume(scene.tree, light, scene.samples, map, 0, nullptr));
    for (int x = 2; x <= 125; x++) EXPECT_EQ(map.getPixels()[voxelIndex(x, 63, 2)], 254) << x;
    // A point in the open room is not moved at all.
    EXPECT_EQ(lightVolumeSamplePoint(scene.tree, 64, 32, 64).x, lightVolumeVoxelCentre(64, 32, 64).x);
}

TEST(LightVolume, ATreePastTheBudgetIsRefusedWithItsSize) {
    Scene scene(smallRoom());
    const size_t nodes = scene.tree.layoutNodes().size(), triangles = scene.tree.layoutTriangles().size();
    std::string why;
    EXPECT_TRUE(lightVolumeFits(scene.tree, why));
    EXPECT_TRUE(lightVolumeFits(scene.tree, why, nodes, triangles));
    EXPECT_TRUE(why.empty());
    EXPECT_FALSE(lightVolumeFits(scene.tree, why, nodes - 1, triangles));
    EXPECT_NE(why.find(std::to_string(nodes) + " nodes"), std::string::npos) << why;
    why.clear();
    EXPECT_FALSE(lightVolumeFits(scene.tree, why, nodes, triangles - 1));
    EXPECT_NE(why.find(std::to_string(triangles) + " triangles"), std::string::npos) << why;
}

TEST(LightVolume, EveryThreadCountGivesTheSameBytes) {
    Scene scene(smallRoom());
    Image3D one;
    ASSERT_TRUE(computeLightVolume(scene.tree, kLight, scene.samples, one, 1, nullptr));
    for (unsigned threads : {2u, 7u, 0u}) {
        Image3D other;
        ASSERT_TRUE(computeLightVolume(scene.tree, kLight, scene.samples, other, threads, nullptr));
        EXPECT_EQ(std::memcmp(one.getPixels(), other.getPixels(), 128 * 64 * 128), 0) << threads << " threads";
    }
}

TEST(LightVolume, AgreesWithThePlainTreeQueryOnTheRoom) {
    Scene scene(makeRoomMesh(8));
    const vec3 light(0, 150, -512);
    Image3D map;
    ASSERT_TRUE(computeLightVolume(scene.tree, light, scene.samples, map, 0, nullptr));
    int partly = 0;
    for (size_t i = 0; i < size_t(128) * 64 * 128; i += 97) {
        const int x = int(i % 128), y = int(i / 128 % 64), z = int(i / 128 / 64);
        const int visible = treeCount(scene, light, x, y, z);
        ASSERT_EQ(map.getPixels()[i], lightVolumeByte(visible)) << x << " " << y << " " << z;
        partly += visible > 0 && visible < 100;
    }
    EXPECT_GT(partly, 100);  // the penumbrae are exercised
}

TEST(LightVolume, ReportsProgressOnTheCallingThread) {
    Scene scene(smallRoom());
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<float> reports;
    bool elsewhere = false;
    Image3D map;
    ASSERT_TRUE(computeLightVolume(scene.tree, kLight, scene.samples, map, 3, [&](float f) {
        elsewhere |= std::this_thread::get_id() != caller;
        reports.push_back(f);
        return true;
    }));
    EXPECT_FALSE(elsewhere);
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.front(), 0.0f);
    EXPECT_EQ(reports.back(), 1.0f);
    for (size_t i = 1; i < reports.size(); i++) EXPECT_LE(reports[i - 1], reports[i]);
}

TEST(LightVolume, CancelledLeavesTheImageAlone) {
    Scene scene(smallRoom());
    Image3D map;
    unsigned char *old = static_cast<unsigned char *>(std::malloc(8));
    std::memset(old, 7, 8);
    map.loadFromMemory(old, 2, 2, 2, FORMAT_I8, true, false);
    for (int cancelAt : {1, 2}) {
        int calls = 0;
        EXPECT_FALSE(computeLightVolume(scene.tree, kLight, scene.samples, map, 2,
                                        [&](float) { return ++calls < cancelAt; }));
        EXPECT_EQ(map.getPixels(), old);
        EXPECT_EQ(map.getWidth(), 2);
        EXPECT_EQ(map.getPixels()[7], 7);
    }
}

TEST(LightVolume, AnEmptyTreeSeesTheLightEverywhere) {
    BspTree empty;
    empty.build(3, 1, 2);
    RandomSequence sequence;
    LightSamples samples;
    drawLightSamples(samples, sequence);
    Image3D map;
    ASSERT_TRUE(computeLightVolume(empty, kLight, samples, map, 2, nullptr));
    for (size_t i = 0; i < size_t(128) * 64 * 128; i++) ASSERT_EQ(map.getPixels()[i], 254) << i;
}

}  // namespace
