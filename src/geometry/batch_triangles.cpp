/*
 * Walks an indexed batch three indices at a time and either hands each triangle's corner positions
 * to a BspTree or counts the triangles with a NaN or infinite coordinate. Both paths check index
 * and vertex sizes first, then each group's vertex numbers, and only then read positions.
 */
#include "geometry/batch_triangles.h"

#include <cmath>
#include <cstring>

namespace {

// Calls visit(a, b, c) with the vertex numbers of every triangle of the
// batch whose indices lie inside it.
template <typename Visit>
void forEachTriangle(const Batch &batch, Visit visit) {
    if (batch.indices == nullptr || batch.vertices == nullptr || (batch.indexSize != 2 && batch.indexSize != 4)) return;
    if (batch.vertexSize < 3 * sizeof(float)) return;
    // An incomplete last group is dropped: with 8 indices i takes 0 and 3, and stops at 6 because
    // 6 + 2 < 8 fails.
    for (uint32_t i = 0; i + 2 < batch.nIndices; i += 3) {
        const uint32_t a = batch.getIndex(i), b = batch.getIndex(i + 1), c = batch.getIndex(i + 2);
        if (a >= batch.nVertices || b >= batch.nVertices || c >= batch.nVertices) continue;
        visit(a, b, c);
    }
}

vec3 positionOf(const Batch &batch, uint32_t vertex) {
    vec3 p;
    // Copied bytewise because a record need not be aligned for floats; size_t widens the offset
    // before multiplying.
    std::memcpy(&p, batch.vertices + size_t(vertex) * batch.vertexSize, sizeof(p));
    return p;
}

bool finite(const vec3 &p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

unsigned int countNonFiniteBatchTriangles(const Batch &batch) {
    unsigned int count = 0;
    forEachTriangle(batch, [&](uint32_t a, uint32_t b, uint32_t c) {
        // One bad corner is enough, so a triangle counts once however many it has.
        if (!finite(positionOf(batch, a)) || !finite(positionOf(batch, b)) || !finite(positionOf(batch, c))) count++;
    });
    return count;
}

unsigned int addBatchTriangles(BspTree &tree, const Batch &batch, int tag) {
    if (batch.indices == nullptr || (batch.indexSize != 2 && batch.indexSize != 4)) return 0;
    if (batch.vertexSize < 3 * sizeof(float)) return 0;

    auto position = [&](uint32_t vertex) {
        vec3 p;
        std::memcpy(&p, batch.vertices + size_t(vertex) * batch.vertexSize, sizeof(p));
        return p;
    };

    unsigned int added = 0;
    for (uint32_t i = 0; i + 2 < batch.nIndices; i += 3) {
        const uint32_t a = batch.getIndex(i), b = batch.getIndex(i + 1), c = batch.getIndex(i + 2);
        if (a >= batch.nVertices || b >= batch.nVertices || c >= batch.nVertices) continue;
        // Non-finite corners are not filtered here; they reach the tree and count as added.
        tree.addTriangle(position(a), position(b), position(c), tag);
        added++;
    }
    return added;
}
