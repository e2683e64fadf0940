#include "geometry/batch_triangles.h"
#include "support/batch_indices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

// Vertices of 5 floats (a position, then two more), with the given indices.
void fill(Batch &batch, const std::vector<float> &floats, const std::vector<uint32_t> &indexList, uint32_t indexSize) {
    batch.vertexSize = 20;
    batch.nVertices = uint32_t(floats.size() / 5);
    batch.vertices = new unsigned char[floats.size() * 4];
    std::memcpy(batch.vertices, floats.data(), floats.size() * 4);
    setBatchIndices(batch, indexList, indexSize);
}

// A wall in z = 0 facing +z made of vertices 0, 1, 2; vertex 3 sits at z = 50.
const std::vector<float> kVertices = {-100, -100, 0, 9, 9,  100, -100, 0, 9, 9,
                                      0,    100,  0, 9, 9,  0,    0,    50, 9, 9};

TEST(BatchTriangles, EveryGroupOfThreeIndicesIsATriangle) {
    for (uint32_t indexSize : {2u, 4u}) {
        SCOPED_TRACE(indexSize);
        Batch batch;
        // The trailing pair is not a whole triangle.
        fill(batch, kVertices, {0, 1, 2, 1, 0, 3, 2, 3}, indexSize);
        BspTree tree;
        EXPECT_EQ(addBatchTriangles(tree, batch, 4), 2u);
        tree.build(3, 1, 2);
        EXPECT_EQ(tree.getStatistics().triangles, 2u);
        int tag = 0;
        EXPECT_TRUE(tree.intersects(vec3(0, 0, 10), vec3(0, 0, -10), nullptr, false, &tag));
        EXPECT_EQ(tag, 4);
    }
}

TEST(BatchTriangles, IndicesPastTheVerticesAreSkipped) {
    Batch batch;
    fill(batch, kVertices, {0, 1, 4, 0, 1, 2, 60000, 0, 1}, 4);
    BspTree tree;
    EXPECT_EQ(addBatchTriangles(tree, batch), 1u);
}

TEST(BatchTriangles, BatchesWithoutUsablePositionsAddNothing) {
    BspTree tree;
    Batch noIndices;
    noIndices.vertexSize = 12;
    noIndices.nVertices = 3;
    noIndices.vertices = new unsigned char[36]();
    EXPECT_EQ(addBatchTriangles(tree, noIndices), 0u);

    Batch shortVertices;
    fill(shortVertices, kVertices, {0, 1, 1}, 2);
    shortVertices.vertexSize = 8;
    shortVertices.nVertices = 2;
    EXPECT_EQ(addBatchTriangles(tree, shortVertices), 0u);
    tree.build(3, 1, 2);
    EXPECT_EQ(tree.getRoot(), nullptr);
}

}  // namespace

// Corners that are not numbers (NaN, either infinity) are counted per
// triangle; huge but finite values are numbers; triangles whose indices lie
// outside the batch are not triangles at all.
TEST(BatchTriangles, TrianglesWithCornersThatAreNotFiniteAreCounted) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        const char *what;
        int vertex, component;
        float value;
        unsigned int count;
    } cases[] = {
        {"all finite", 0, 0, -100, 0},       {"NaN x of the shared vertex", 0, 0, nan, 2},
        {"infinite y", 2, 1, inf, 1},        {"minus infinite z", 3, 2, -inf, 1},
        {"huge but finite", 0, 0, 1e38f, 0}, {"a vertex no triangle uses", 4, 0, nan, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> floats = kVertices;
        floats.insert(floats.end(), {0, 0, 0, 9, 9});
        floats[size_t(c.vertex) * 5 + size_t(c.component)] = c.value;
        Batch batch;
        fill(batch, floats, {0, 1, 2, 1, 0, 3, 0, 1, 60000}, 4);
        EXPECT_EQ(countNonFiniteBatchTriangles(batch), c.count);
    }
}
