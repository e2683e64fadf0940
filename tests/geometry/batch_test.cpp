/*
 * Checks how a Batch describes its interleaved vertex bytes, finds and appends attributes, and
 * computes normals from indexed triangles. Most tests build a batch with fill(), call one method,
 * and then read the raw vertex bytes back, through normalOf() where normals are concerned.
 * Appending an attribute makes each vertex longer and leaves the earlier offsets as they were.
 * computeNormals() builds on that: it first appends a zeroed normal and then fills it in, so a
 * refusal that comes late still leaves the vertices larger.
 */
#include "geometry/batch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "utilities/vector_math.h"
#include "support/batch_indices.h"

namespace {

// A batch of float vertices, `floatsPerVertex` each, with the given
// attributes and 16- or 32-bit indices.
void fill(Batch &batch, const std::vector<float> &vertexFloats, unsigned int floatsPerVertex,
          const std::vector<AttributeFormat> &attributes, const std::vector<uint32_t> &indexList = {},
          uint32_t indexSize = 2) {
    batch.vertexSize = floatsPerVertex * 4;
    // An empty float list gives no vertices, but the vertex size and the formats are still set.
    // That is enough for tests that only look attributes up.
    batch.nVertices = uint32_t(vertexFloats.size() / floatsPerVertex);
    batch.vertices = new unsigned char[vertexFloats.size() * 4];
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!vertexFloats.empty()) std::memcpy(batch.vertices, vertexFloats.data(), vertexFloats.size() * 4);
    for (const AttributeFormat &f : attributes) batch.formats.add(f);
    setBatchIndices(batch, indexList, indexSize);
}

// The fields are type, component format, number of components, byte offset within the vertex, and
// index of the set. This one takes bytes 0 to 11.
const AttributeFormat kPosition = {ATTRIB_VERTEX, ATTRIB_FLOAT, 3, 0, 0};

vec3 normalOf(const Batch &batch, uint32_t vertex) {
    unsigned int at;
    EXPECT_TRUE(batch.findAttribute(ATTRIB_NORMAL, 0, &at));
    vec3 n;
    // Vertex start plus attribute offset: with 24-byte vertices and the normal at 12, the normal
    // of vertex 4 begins at byte 4 * 24 + 12 = 108. Copying avoids reading floats through a byte
    // pointer that may not be aligned.
    std::memcpy(&n, batch.vertices + vertex * batch.vertexSize + batch.formats[at].offset, sizeof(n));
    return n;
}

void expectNear(const vec3 &a, const vec3 &b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST(Batch, ReadsComponentsByFormat) {
    const float floats[3] = {1.5f, -2.0f, 7.25f};
    const unsigned char bytes[3] = {0, 51, 255};
    EXPECT_EQ(readComponent(floats, 2, ATTRIB_FLOAT), 7.25f);
    EXPECT_EQ(readComponent(floats, 1, ATTRIB_FLOAT), -2.0f);
    // Unsigned bytes are scaled to the range 0 to 1: 51 / 255 = 0.2, and 255 gives exactly 1.
    EXPECT_FLOAT_EQ(readComponent(bytes, 1, ATTRIB_UBYTE), 0.2f);
    EXPECT_EQ(readComponent(bytes, 2, ATTRIB_UBYTE), 1.0f);
    // A format that is neither float nor ubyte reads as 0 and has size 0, so callers get a defined
    // result instead of stray memory.
    EXPECT_EQ(readComponent(bytes, 0, 2), 0.0f);
    EXPECT_EQ(formatSize(ATTRIB_FLOAT), 4u);
    EXPECT_EQ(formatSize(ATTRIB_UBYTE), 1u);
    EXPECT_EQ(formatSize(2), 0u);
    EXPECT_EQ(formatSize(0xFFFFFFFF), 0u);
}

TEST(Batch, StartsEmpty) {
    Batch batch;
    EXPECT_EQ(batch.vertices, nullptr);
    EXPECT_EQ(batch.indices, nullptr);
    EXPECT_EQ(batch.nVertices + batch.nIndices + batch.vertexSize + batch.indexSize, 0u);
    EXPECT_EQ(batch.formats.getCount(), 0u);
    EXPECT_EQ(batch.primitiveType, uint32_t(PRIM_TRIANGLES));
}

TEST(Batch, FindsAttributesByTypeAndIndex) {
    Batch batch;
    // Three floats, then two, then three: the offsets are 0, 12 and 20, and the whole vertex has
    // 32 bytes, or 8 floats.
    fill(batch, {}, 8, {kPosition, {ATTRIB_TEXCOORD, ATTRIB_FLOAT, 2, 12, 0}, {ATTRIB_TEXCOORD, ATTRIB_FLOAT, 3, 20, 1}});
    unsigned int at = 99;
    EXPECT_TRUE(batch.findAttribute(ATTRIB_TEXCOORD, 1, &at));
    EXPECT_EQ(at, 2u);
    EXPECT_TRUE(batch.findAttribute(ATTRIB_VERTEX, 0));
    at = 99;
    EXPECT_FALSE(batch.findAttribute(ATTRIB_TEXCOORD, 2, &at));
    // A failed lookup leaves the output alone, so callers have to test the result before using the
    // position. The pointer may also be left out, as in the calls without it.
    EXPECT_EQ(at, 99u);
    EXPECT_FALSE(batch.findAttribute(ATTRIB_NORMAL, 0));
}

TEST(Batch, AddingAnExistingAttributeChangesNothing) {
    Batch batch;
    fill(batch, {1, 2, 3, 4, 5, 6}, 3, {kPosition});
    const unsigned char *before = batch.vertices;
    // Type and index alone decide whether an attribute exists. The other format and size asked for
    // here do not convert the one already present.
    EXPECT_FALSE(batch.addAttribute(ATTRIB_VERTEX, ATTRIB_UBYTE, 4, 0));
    EXPECT_EQ(batch.vertices, before);
    EXPECT_EQ(batch.vertexSize, 12u);
    EXPECT_EQ(batch.formats.getCount(), 1u);
    EXPECT_EQ(batch.formats[0].format, uint32_t(ATTRIB_FLOAT));
}

TEST(Batch, AddingANewAttributeAppendsZeroedBytesToEveryVertex) {
    struct Case {
        // The last field is the number of bytes by which each vertex should grow: components times
        // format size, such as 3 * 4 = 12 for a float normal.
        uint32_t type, format, size, index, grows;
    };
    const Case cases[] = {
        {ATTRIB_COLOR, ATTRIB_UBYTE, 4, 0, 4},
        {ATTRIB_NORMAL, ATTRIB_FLOAT, 3, 0, 12},
        {ATTRIB_TEXCOORD, ATTRIB_FLOAT, 2, 3, 8},
        // Another pair of an existing type is new too.
        {ATTRIB_VERTEX, ATTRIB_FLOAT, 3, 1, 12},
        // Unknown formats take no bytes but are still listed.
        {ATTRIB_TEXCOORD, 7, 2, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.grows);
        Batch batch;
        fill(batch, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, {kPosition});
        ASSERT_TRUE(batch.addAttribute(c.type, c.format, c.size, c.index));
        ASSERT_EQ(batch.vertexSize, 12 + c.grows);
        ASSERT_EQ(batch.formats.getCount(), 2u);
        const AttributeFormat &added = batch.formats[1];
        EXPECT_EQ(added.type, c.type);
        EXPECT_EQ(added.format, c.format);
        EXPECT_EQ(added.size, c.size);
        // The new attribute starts where the old vertex ended.
        EXPECT_EQ(added.offset, 12u);
        EXPECT_EQ(added.index, c.index);
        for (uint32_t v = 0; v < 3; v++) {
            float p[3];
            std::memcpy(p, batch.vertices + v * batch.vertexSize, 12);
            // Vertex v was filled with 3v + 1 to 3v + 3, so vertex 2 must still hold 7, 8, 9
            // although it now starts at a later byte. This catches a copy that uses the old
            // spacing.
            EXPECT_EQ(p[0], 3.0f * v + 1);
            EXPECT_EQ(p[2], 3.0f * v + 3);
            for (uint32_t b = 12; b < batch.vertexSize; b++) EXPECT_EQ(batch.vertices[v * batch.vertexSize + b], 0);
        }
    }
}

TEST(Batch, AddingAnAttributeWhoseSizeCannotBeHeldFails) {
    Batch batch;
    fill(batch, {1, 2, 3}, 3, {kPosition});
    // 0x40000000 components of 4 bytes make 2^32, which wraps to 0 in 32 bits and would look like
    // no growth at all. The batch has to be left as it was.
    EXPECT_FALSE(batch.addAttribute(ATTRIB_TEXCOORD, ATTRIB_FLOAT, 0x40000000, 0));
    EXPECT_EQ(batch.vertexSize, 12u);
    EXPECT_EQ(batch.formats.getCount(), 1u);
}

// Vertex 0 is shared by a triangle in the xy plane with twice the area of
// one in the yz plane: its normal leans towards the larger one's.
TEST(Batch, NormalsAreTheAreaWeightedMeanOfTheTrianglesNormals) {
    // The same triangles with 16-bit and 32-bit indices have to give the same normals.
    for (uint32_t indexSize : {2u, 4u}) {
        SCOPED_TRACE(indexSize);
        Batch batch;
        fill(batch,
             {0, 0, 0,  2, 0, 0,  0, 2, 0,   // big: normal +z, |cross| = 4
              0, 1, 0,  0, 0, 2,              // small: with 0, normal +x, |cross| = 2
              5, 5, 5},                       // no triangle uses it
             3, {kPosition}, {0, 1, 2, 0, 3, 4}, indexSize);
        ASSERT_TRUE(batch.computeNormals());
        EXPECT_EQ(batch.vertexSize, 24u);
        // The cross products are summed before normalizing, and their length is twice the
        // triangle's area. That is where the weighting comes from: (0, 0, 4) + (2, 0, 0) = (2, 0,
        // 4).
        expectNear(normalOf(batch, 0), normalize(vec3(2, 0, 4)));
        expectNear(normalOf(batch, 1), vec3(0, 0, 1));
        expectNear(normalOf(batch, 2), vec3(0, 0, 1));
        expectNear(normalOf(batch, 3), vec3(1, 0, 0));
        expectNear(normalOf(batch, 4), vec3(1, 0, 0));
        // An unused vertex keeps a zero normal instead of NaN.
        expectNear(normalOf(batch, 5), vec3(0, 0, 0));
        // The positions are where they were.
        float p[3];
        std::memcpy(p, batch.vertices + 4 * batch.vertexSize, 12);
        EXPECT_EQ(p[2], 2.0f);
    }
}

TEST(Batch, NormalsReadPositionsInTheirFormatAndOffset) {
    // Colour bytes first, then a ubyte position at offset 4: (0,0,0),
    // (255,0,0), (0,255,0) read as unit steps.
    Batch batch;
    // Four colour bytes, three position bytes and one unused byte. The colours are the same 9s for
    // all vertices, so reading positions at offset 0 would collapse the triangle and give a zero
    // normal.
    batch.vertexSize = 8;
    batch.nVertices = 3;
    batch.vertices = new unsigned char[24]{9, 9, 9, 9, 0, 0, 0, 0, 9, 9, 9, 9, 255, 0, 0, 0, 9, 9, 9, 9, 0, 255, 0, 0};
    batch.formats.add({ATTRIB_COLOR, ATTRIB_UBYTE, 4, 0, 0});
    batch.formats.add({ATTRIB_VERTEX, ATTRIB_UBYTE, 3, 4, 0});
    batch.nIndices = 3;
    batch.indexSize = 2;
    // Three 16-bit indices with the low byte first: 0, 1, 2.
    batch.indices = new unsigned char[6]{0, 0, 1, 0, 2, 0};
    ASSERT_TRUE(batch.computeNormals());
    expectNear(normalOf(batch, 1), vec3(0, 0, 1));

    // A two-component position has z = 0.
    Batch flat;
    // The index order 0, 2, 1 turns the triangle round, so the normal points to -z. The winding
    // decides the side.
    fill(flat, {0, 0,  1, 0,  0, 1}, 2, {{ATTRIB_VERTEX, ATTRIB_FLOAT, 2, 0, 0}}, {0, 2, 1});
    ASSERT_TRUE(flat.computeNormals());
    expectNear(normalOf(flat, 0), vec3(0, 0, -1));
}

TEST(Batch, NormalsSkipTrianglesThatNameMissingVertices) {
    Batch batch;
    // Only the first triangle is complete. The other two name vertices 60000 and 70000 of a batch
    // that has three, once as the last corner and once as the first, and they have to be dropped
    // whole. The value 70000 is also why the indices are 32-bit.
    fill(batch, {0, 0, 0,  1, 0, 0,  0, 1, 0}, 3, {kPosition}, {0, 1, 2, 0, 2, 60000, 70000, 1, 2}, 4);
    ASSERT_TRUE(batch.computeNormals());
    expectNear(normalOf(batch, 0), vec3(0, 0, 1));
    expectNear(normalOf(batch, 2), vec3(0, 0, 1));
}

// The order of the checks shows in the result. Missing indices and existing normals are refused
// before anything changes; an unsuitable primitive type or a missing position set 0 is noticed
// only after the normal has been appended.
TEST(Batch, NormalsAreRefusedWhereTheyCannotBeMade) {
    struct Case {
        const char *name;
        bool indexed;
        uint32_t primitive;
        std::vector<AttributeFormat> attributes;
        bool normalAdded;  // the zero-filled normal stays after the refusal
    };
    const Case cases[] = {
        {"no indices", false, PRIM_TRIANGLES, {kPosition}, false},
        {"already has normals", true, PRIM_TRIANGLES, {kPosition, {ATTRIB_NORMAL, ATTRIB_FLOAT, 3, 12, 0}}, false},
        {"quads", true, PRIM_QUADS, {kPosition}, true},
        {"strip", true, PRIM_TRIANGLE_STRIP, {kPosition}, true},
        {"no position", true, PRIM_TRIANGLES, {{ATTRIB_TEXCOORD, ATTRIB_FLOAT, 3, 0, 0}}, true},
        {"only a second position set", true, PRIM_TRIANGLES, {{ATTRIB_VERTEX, ATTRIB_FLOAT, 3, 0, 1}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Batch batch;
        // With normals already present the vertex is 24 bytes.
        const unsigned int floats = c.attributes.size() == 2 ? 6 : 3;
        std::vector<float> data(3 * floats, 0.5f);
        fill(batch, data, floats, c.attributes, c.indexed ? std::vector<uint32_t>{0, 1, 2} : std::vector<uint32_t>{});
        batch.primitiveType = c.primitive;
        const uint32_t sizeBefore = batch.vertexSize;
        EXPECT_FALSE(batch.computeNormals());
        // Twelve bytes are the three floats of the appended normal.
        EXPECT_EQ(batch.vertexSize, sizeBefore + (c.normalAdded ? 12 : 0));
        EXPECT_EQ(batch.formats.getCount(), c.attributes.size() + (c.normalAdded ? 1 : 0));
        if (c.normalAdded) expectNear(normalOf(batch, 1), vec3(0, 0, 0));
    }
}

}  // namespace
