#include "geometry/batch_triangles.h"

#include <cstring>

unsigned int addBatchTriangles(BspTree &tree, const Batch &batch, int tag) {
    return forEachBatchTriangle(batch, [&](const vec3 &a, const vec3 &b, const vec3 &c, uint32_t) {
        tree.addTriangle(a, b, c, tag);
    });
}
