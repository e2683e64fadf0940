// The generated saucer read back as the program reads it: one batch of
// indexed triangles with position and texture coordinates only, about 80
// units across, closed, with its outside as the front.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "generated_data.h"

namespace {

TEST(GeneratedSaucer, IsAnOutwardFacingHullOfPositionsAndTextureCoordinates) {
    Model saucer;
    ASSERT_TRUE(saucer.loadFromFile((generatedData() + "/Models/UFO2.kgeo").c_str()));
    ASSERT_EQ(1u, saucer.getBatchCount());
    Batch &b = *saucer.getBatch(0);
    EXPECT_EQ(uint32_t(PRIM_TRIANGLES), b.primitiveType);
    EXPECT_EQ(2u, b.indexSize);
    EXPECT_EQ(20u, b.vertexSize);
    ASSERT_EQ(2u, b.formats.getCount());
    EXPECT_EQ(uint32_t(ATTRIB_VERTEX), b.formats[0].type);
    EXPECT_EQ(3u, b.formats[0].size);
    EXPECT_EQ(0u, b.formats[0].offset);
    EXPECT_EQ(uint32_t(ATTRIB_TEXCOORD), b.formats[1].type);
    EXPECT_EQ(0u, b.formats[1].index);
    EXPECT_EQ(2u, b.formats[1].size);
    EXPECT_EQ(12u, b.formats[1].offset);
    ASSERT_EQ(0u, b.nIndices % 3);

    auto position = [&](uint32_t i) { return *reinterpret_cast<const vec3 *>(b.vertices + size_t(i) * b.vertexSize); };
    float radius = 0, volume = 0;
    for (uint32_t i = 0; i < b.nVertices; i++) {
        const vec3 p = position(i);
        radius = std::fmax(radius, std::sqrt(p.x * p.x + p.z * p.z));
        const vec2 uv = *reinterpret_cast<const vec2 *>(b.vertices + size_t(i) * b.vertexSize + 12);
        ASSERT_GE(uv.x, 0.0f);
        ASSERT_LE(uv.x, 1.0f);
        ASSERT_GE(uv.y, 0.0f);
        ASSERT_LE(uv.y, 1.0f);
    }
    EXPECT_NEAR(40.0f, radius, 2.0f);
    // Every face looks away from the hull's centre, and the faces enclose a
    // positive volume: the outside is the front all round.
    for (uint32_t i = 0; i + 2 < b.nIndices; i += 3) {
        const vec3 p = position(b.getIndex(i)), q = position(b.getIndex(i + 1)), r = position(b.getIndex(i + 2));
        const vec3 n = cross(q - p, r - p);
        ASSERT_GT(dot(n, (p + q + r) * (1.0f / 3.0f)), 0.0f) << "triangle " << i / 3;
        volume += dot(p, cross(q, r)) / 6.0f;
    }
    EXPECT_GT(volume, 0.5f * 3.14159f * radius * radius * 10.0f);
    // The program gives it normals itself; every vertex belongs to a
    // triangle, so every one gets a unit normal (an unused one would be
    // normalised from zero).
    std::vector<bool> used(b.nVertices, false);
    for (uint32_t i = 0; i < b.nIndices; i++) used[b.getIndex(i)] = true;
    for (uint32_t i = 0; i < b.nVertices; i++) ASSERT_TRUE(used[i]) << "vertex " << i;
    ASSERT_TRUE(b.computeNormals());
    unsigned int at;
    ASSERT_TRUE(b.findAttribute(ATTRIB_NORMAL, 0, &at));
    for (uint32_t i = 0; i < b.nVertices; i++) {
        const vec3 n = *reinterpret_cast<const vec3 *>(b.vertices + size_t(i) * b.vertexSize + b.formats[at].offset);
        ASSERT_NEAR(1.0f, length(n), 1e-4f) << "vertex " << i;
    }
}

}  // namespace
