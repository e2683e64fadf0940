#include "geometry/batch_triangles.h"

#include <cstring>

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
        tree.addTriangle(position(a), position(b), position(c), tag);
        added++;
    }
    return added;
}
