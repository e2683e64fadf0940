/*
 * Collects flat polygons into numbered batches of vertices and 16-bit indices, then copies them
 * into a Model. A caller takes a TextureFrame from wallFrame or floorFrame, passes it to
 * addPolygon with a face's corners, and calls fillModel once the geometry is complete. Polygons
 * share no vertices, so each keeps its own flat normal and texture axes.
 */
#include "scene_mesh.h"

#include <cmath>
#include <cstring>

#include "geometry/batch.h"
#include "geometry/model.h"

// The triangles fan out from corner 0, so the outline must be convex; corners may run either way
// round, since front decides the winding.
void SceneMesh::addPolygon(int batch, const std::vector<vec3> &corners, const vec3 &front,
                           const TextureFrame &frame) {
    if (corners.size() < 3) return;
    BatchData &data = batches[size_t(batch)];
    const vec3 normal = normalize(front);
    const uint32_t base = uint32_t(data.vertices.size());
    for (const vec3 &p : corners) {
        SceneVertex v;
        v.position = p;
        // Projecting the position itself lets neighbouring polygons with the same frame continue
        // the texture: 300 units along uAxis at uSize 200 give u = 1.5 plus the offset.
        v.uv = vec2(dot(p, frame.uAxis) / frame.uSize + frame.uOffset, dot(p, frame.vAxis) / frame.vSize + frame.vOffset);
        v.tangent = frame.uAxis;
        v.binormal = frame.vAxis;
        v.normal = normal;
        data.vertices.push_back(v);
    }
    for (size_t i = 1; i + 1 < corners.size(); i++) {
        uint32_t a = base, b = base + uint32_t(i), c = base + uint32_t(i + 1);
        const vec3 n = cross(corners[i] - corners[0], corners[i + 1] - corners[0]);
        if (dot(n, n) < 1e-6f) continue;  // a sliver with no area shows nothing
        if (dot(n, normal) < 0) std::swap(b, c);
        // The cast wraps above 65535; fillModel refuses any batch large enough for that.
        data.indices.push_back(uint16_t(a));
        data.indices.push_back(uint16_t(b));
        data.indices.push_back(uint16_t(c));
    }
}

size_t SceneMesh::triangleCount() const {
    size_t n = 0;
    for (const BatchData &b : batches) n += b.indices.size() / 3;
    return n;
}

bool SceneMesh::fillModel(Model &model) const {
    for (const BatchData &data : batches) {
        if (data.vertices.size() > 65536) return false;
        Batch *batch = new Batch;
        batch->nVertices = uint32_t(data.vertices.size());
        batch->nIndices = uint32_t(data.indices.size());
        batch->vertexSize = sizeof(SceneVertex);
        batch->indexSize = 2;
        batch->primitiveType = PRIM_TRIANGLES;
        // The offsets must match SceneVertex's layout, because the vertices are copied as raw
        // bytes.
        batch->formats.add({ATTRIB_VERTEX, ATTRIB_FLOAT, 3, 0, 0});
        batch->formats.add({ATTRIB_TEXCOORD, ATTRIB_FLOAT, 2, 12, 0});
        batch->formats.add({ATTRIB_TEXCOORD, ATTRIB_FLOAT, 3, 20, 1});
        batch->formats.add({ATTRIB_TEXCOORD, ATTRIB_FLOAT, 3, 32, 2});
        batch->formats.add({ATTRIB_NORMAL, ATTRIB_FLOAT, 3, 44, 0});
        batch->vertices = new unsigned char[data.vertices.size() * sizeof(SceneVertex)];
        std::memcpy(batch->vertices, data.vertices.data(), data.vertices.size() * sizeof(SceneVertex));
        // A batch without triangles is still added, which keeps the batches in number order.
        if (!data.indices.empty()) {
            batch->indices = new unsigned char[data.indices.size() * 2];
            std::memcpy(batch->indices, data.indices.data(), data.indices.size() * 2);
        }
        model.addBatch(batch);
    }
    return true;
}

TextureFrame wallFrame(const vec3 &front, float uSize, float vSize) {
    const vec3 down(0, -1, 0);
    vec3 n = normalize(front);
    // u runs horizontally along the face, v down its slope.
    vec3 u = cross(n, down);
    if (dot(u, u) < 1e-6f) u = vec3(1, 0, 0);  // a horizontal face: fall back to x
    u = normalize(u);
    // For front (1, 0, 0), u is (0, 0, -1) and v is (0, -1, 0); for front (0, 1, 0), the fallback
    // u gives v = (0, 0, 1).
    vec3 v = normalize(cross(u, n));
    if (dot(v, down) < 0) v = -v;
    return TextureFrame{u, v, uSize, vSize};
}

TextureFrame floorFrame(float uSize, float vSize) { return TextureFrame{vec3(1, 0, 0), vec3(0, 0, 1), uSize, vSize}; }
