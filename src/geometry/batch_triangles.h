// Handing a model's triangles to a BspTree the way the scene does: every
// consecutive group of three indices of an indexed batch is one triangle, and
// a vertex's position is the first three floats of its record.
#pragma once

#include <cstring>

#include "geometry/batch.h"
#include "geometry/bsp_tree.h"

// Calls triangle(a, b, c, first) with the corner positions of every group of
// three indices of the batch (first: the group's first index) and returns
// how many it called it for. A group that names a vertex past the batch's
// vertices is skipped; a batch without indices or with vertices shorter
// than three floats has none.
template <typename Triangle>
unsigned int forEachBatchTriangle(const Batch &batch, Triangle triangle) {
    if (batch.indices == nullptr || (batch.indexSize != 2 && batch.indexSize != 4)) return 0;
    if (batch.vertexSize < 3 * sizeof(float)) return 0;
    const auto position = [&](uint32_t vertex) {
        vec3 p;
        std::memcpy(&p, batch.vertices + size_t(vertex) * batch.vertexSize, sizeof(p));
        return p;
    };
    unsigned int count = 0;
    for (uint32_t i = 0; i + 2 < batch.nIndices; i += 3) {
        const uint32_t a = batch.getIndex(i), b = batch.getIndex(i + 1), c = batch.getIndex(i + 2);
        if (a >= batch.nVertices || b >= batch.nVertices || c >= batch.nVertices) continue;
        triangle(position(a), position(b), position(c), i);
        count++;
    }
    return count;
}

// Adds the batch's triangles to tree with the given tag and returns how many
// were added. A group that names a vertex past the batch's vertices is
// skipped; a batch without indices or with vertices shorter than three floats
// adds nothing.
unsigned int addBatchTriangles(BspTree &tree, const Batch &batch, int tag = 0);

// How many of the triangles addBatchTriangles would add have a corner with
// a coordinate that is not a finite number (NaN or infinite).
unsigned int countNonFiniteBatchTriangles(const Batch &batch);
