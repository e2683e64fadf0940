// The generated room read back as the demo reads it: batch layout, tangent
// frames, closedness and facing (rays from the open space), and the
// clearances the light, the camera and the flights need.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "generated_data.h"
#include "room.h"

namespace {

// Numbers the demo program uses.
const vec3 LIGHT_POS(0, 150, -512);
const vec3 LIGHT_SAMPLE_REACH(30, 60, 30);  // the light's samples lie within lightPos +- this
const vec3 CAMERA_START(430, -160, 0);

const Batch &batch(unsigned int i) { return *loadedRoom().model.getBatch(i); }

struct Frame {
    vec3 position;
    vec2 uv;
    vec3 tangent, binormal, normal;
};

Frame vertexAt(const Batch &b, uint32_t index) {
    Frame f;
    const float *v = reinterpret_cast<const float *>(b.vertices + size_t(index) * b.vertexSize);
    f.position = vec3(v[0], v[1], v[2]);
    f.uv = vec2(v[3], v[4]);
    f.tangent = vec3(v[5], v[6], v[7]);
    f.binormal = vec3(v[8], v[9], v[10]);
    f.normal = vec3(v[11], v[12], v[13]);
    return f;
}

TEST(GeneratedRoom, HasTheThreeBatchesInTheSceneLayout) {
    const LoadedRoom &room = loadedRoom();
    ASSERT_EQ(3u, room.model.getBatchCount());
    const AttributeFormat expected[] = {
        {ATTRIB_VERTEX, ATTRIB_FLOAT, 3, 0, 0},   {ATTRIB_TEXCOORD, ATTRIB_FLOAT, 2, 12, 0},
        {ATTRIB_TEXCOORD, ATTRIB_FLOAT, 3, 20, 1}, {ATTRIB_TEXCOORD, ATTRIB_FLOAT, 3, 32, 2},
        {ATTRIB_NORMAL, ATTRIB_FLOAT, 3, 44, 0},
    };
    for (unsigned int i = 0; i < 3; i++) {
        const Batch &b = batch(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(uint32_t(PRIM_TRIANGLES), b.primitiveType);
        EXPECT_EQ(2u, b.indexSize);
        EXPECT_EQ(56u, b.vertexSize);
        EXPECT_GT(b.nIndices, 0u);
        EXPECT_EQ(0u, b.nIndices % 3);
        ASSERT_EQ(5u, b.formats.getCount());
        for (unsigned int k = 0; k < 5; k++) {
            EXPECT_EQ(expected[k].type, b.formats[k].type) << "attribute " << k;
            EXPECT_EQ(expected[k].format, b.formats[k].format) << "attribute " << k;
            EXPECT_EQ(expected[k].size, b.formats[k].size) << "attribute " << k;
            EXPECT_EQ(expected[k].offset, b.formats[k].offset) << "attribute " << k;
            EXPECT_EQ(expected[k].index, b.formats[k].index) << "attribute " << k;
        }
        for (uint32_t k = 0; k < b.nIndices; k++) ASSERT_LT(b.getIndex(k), b.nVertices);
    }
    EXPECT_GE(room.triangles.size(), 1000u);
    EXPECT_LE(room.triangles.size(), 6000u);
    for (const SceneTriangle &t : room.triangles) {
        for (const vec3 &c : {t.p, t.q, t.r}) {
            ASSERT_LE(std::fabs(c.x), 1024.0f);
            ASSERT_LE(std::fabs(c.z), 1024.0f);
            ASSERT_GT(c.y, -512.0f);
            ASSERT_LT(c.y, 512.0f);
        }
    }
}

// Each vertex's tangent and binormal are unit directions in its face along
// which u and v grow, and its normal is the face's front.
TEST(GeneratedRoom, TangentFramesFollowTheTextureAndTheFront) {
    for (unsigned int i = 0; i < 3; i++) {
        const Batch &b = batch(i);
        for (uint32_t k = 0; k + 2 < b.nIndices; k += 3) {
            const Frame f[3] = {vertexAt(b, b.getIndex(k)), vertexAt(b, b.getIndex(k + 1)), vertexAt(b, b.getIndex(k + 2))};
            const vec3 front = normalize(cross(f[1].position - f[0].position, f[2].position - f[0].position));
            for (const Frame &v : f) {
                ASSERT_NEAR(1.0f, length(v.tangent), 1e-4f);
                ASSERT_NEAR(1.0f, length(v.binormal), 1e-4f);
                ASSERT_NEAR(1.0f, length(v.normal), 1e-4f);
                ASSERT_GT(dot(v.normal, front), 0.999f) << "batch " << i << " triangle " << k / 3;
                ASSERT_NEAR(0.0f, dot(v.tangent, front), 1e-3f);
                ASSERT_NEAR(0.0f, dot(v.binormal, front), 1e-3f);
                ASSERT_NEAR(0.0f, dot(v.tangent, v.binormal), 1e-3f);
            }
            // Across the triangle, u changes in proportion to the distance
            // moved along the tangent (and not at all along the binormal),
            // and v likewise along the binormal.
            for (int e = 1; e < 3; e++) {
                const vec3 edge = f[e].position - f[0].position;
                const float du = f[e].uv.x - f[0].uv.x, dv = f[e].uv.y - f[0].uv.y;
                const float along = dot(edge, f[0].tangent), across = dot(edge, f[0].binormal);
                // The room maps 256 or 512 world units to one repeat.
                const float uScale = i == 0 ? 512.0f : 256.0f;
                ASSERT_NEAR(along / uScale, du, 1e-3f) << "batch " << i << " triangle " << k / 3;
                ASSERT_NEAR(across / uScale, dv, 1e-3f) << "batch " << i << " triangle " << k / 3;
            }
        }
    }
}

// From seeded random points in the open space, rays in random directions
// all end on a triangle that faces them: no leak to the outside, no face
// turned the wrong way.
TEST(GeneratedRoom, IsClosedAndFacesItsOpenSpace) {
    const LoadedRoom &room = loadedRoom();
    ASSERT_FALSE(room.triangles.empty());
    std::mt19937 generator(12);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int points = 0, leaks = 0, backFaces = 0;
    while (points < 2000) {
        const vec3 p(unit(generator) * ROOM_HALF_X, unit(generator) * 500.0f, unit(generator) * ROOM_HALF_Z);
        if (!roomIsOpen(p, 1.0f)) continue;
        points++;
        vec3 d;
        do d = vec3(unit(generator), unit(generator), unit(generator));
        while (dot(d, d) > 1.0f || dot(d, d) < 1e-4f);
        const vec3 end = p + normalize(d) * 5000.0f;
        vec3 hit;
        int tag = -1;
        if (!room.bsp.intersects(p, end, &hit, false, &tag)) {
            leaks++;
            ADD_FAILURE() << "leak from (" << p.x << ", " << p.y << ", " << p.z << ") towards (" << d.x << ", "
                          << d.y << ", " << d.z << ")";
            continue;
        }
        const SceneTriangle &t = room.triangles[size_t(tag)];
        if (dot(t.front, p - hit) <= 0) {
            backFaces++;
            ADD_FAILURE() << "back face of triangle " << tag << " (batch " << t.batch << ") seen from (" << p.x << ", "
                          << p.y << ", " << p.z << ") at (" << hit.x << ", " << hit.y << ", " << hit.z << ")";
        }
        if (leaks + backFaces > 10) break;
    }
    EXPECT_EQ(0, leaks);
    EXPECT_EQ(0, backFaces);
}

// The open-space description itself: points inside the solid parts are not
// open, points in the nave, aisle and gallery are.
TEST(GeneratedRoom, OpenSpaceDescriptionMatchesTheLayout) {
    const struct {
        vec3 p;
        bool open;
    } cases[] = {
        {vec3(0, 0, 0), true},          {vec3(-780, -300, 0), true},  // nave, aisle
        {vec3(-780, 250, 0), true},     {CAMERA_START, true},         // gallery
        {vec3(0, -200, -512), false},   {vec3(640, 0, -250), false},  // pedestal, column
        {vec3(-530, 400, 0), false},    {vec3(-530, -400, 0), true},  // arcade wall, its opening
        {vec3(-780, -30, 0), false},    {vec3(0, 460, 750), false},   // gallery slab, beam
        {vec3(0, -450, 768), false},    {vec3(0, 0, 1200), false},    // basin, outside
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.open, roomIsOpen(c.p, 1.0f)) << "(" << c.p.x << ", " << c.p.y << ", " << c.p.z << ")";
}

TEST(GeneratedRoom, PedestalTopCarriesTheFireAtHeightZero) {
    vec3 hit;
    ASSERT_TRUE(loadedRoom().bsp.intersects(vec3(0, 100, -512), vec3(0, -100, -512), &hit, true));
    EXPECT_NEAR(0.0f, hit.y, 1e-3f);
}

// The light's samples and the camera's start keep their distance from every
// triangle: the box the samples can reach, checked on a grid finer than the
// slack left for it, and the camera's centre.
TEST(GeneratedRoom, KeepsTheLightAndTheCameraStartClear) {
    const LoadedRoom &room = loadedRoom();
    ASSERT_FALSE(room.triangles.empty());
    const float step = 5.0f, slack = 0.5f * std::sqrt(3.0f) * step;
    float nearest = INFINITY;
    for (float x = -LIGHT_SAMPLE_REACH.x; x <= LIGHT_SAMPLE_REACH.x; x += step)
        for (float y = -LIGHT_SAMPLE_REACH.y; y <= LIGHT_SAMPLE_REACH.y; y += step)
            for (float z = -LIGHT_SAMPLE_REACH.z; z <= LIGHT_SAMPLE_REACH.z; z += step)
                nearest = std::fmin(nearest, distanceToRoom(room, LIGHT_POS + vec3(x, y, z)));
    EXPECT_GE(nearest, 20.0f + slack);
    EXPECT_GE(distanceToRoom(room, CAMERA_START), 60.0f);
    vec3 camera = CAMERA_START;
    EXPECT_FALSE(room.bsp.pushSphere(camera, 60.0f));
}

}  // namespace
