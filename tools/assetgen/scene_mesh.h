// SceneMesh: the room's triangles as they are built, one list per batch, with
// the full vertex layout the lighting shader reads (position, texture
// coordinates, tangent, binormal, normal).
//
// Rule: every face is added with the side it shows (its front, pointing into
// the open space) and with the world directions along which its texture's u
// and v grow. Triangles are wound so that cross(Q - P, R - P) points along the
// front, and the tangent and binormal stored are exactly those u and v
// directions, so lighting and texture agree on every face.
#pragma once

#include <cstdint>
#include <vector>

#include "utilities/vector_math.h"

class Model;

struct SceneVertex {
    vec3 position;
    vec2 uv;
    vec3 tangent;   // direction of increasing u
    vec3 binormal;  // direction of increasing v
    vec3 normal;    // the face's front
};
static_assert(sizeof(SceneVertex) == 56, "a room vertex is 14 packed floats");

// How a face takes its texture: u = dot(p, uAxis) / uSize + uOffset and
// likewise v; uAxis and vAxis are unit vectors in the face's plane. The
// sizes are world units per texture repeat.
struct TextureFrame {
    vec3 uAxis, vAxis;
    float uSize, vSize;
    float uOffset = 0.0f, vOffset = 0.0f;
};

class SceneMesh {
public:
    explicit SceneMesh(int batchCount) : batches(size_t(batchCount)) {}

    // A planar convex polygon (corners in order around it, either way round)
    // facing `front`, fanned from its first corner.
    void addPolygon(int batch, const std::vector<vec3> &corners, const vec3 &front, const TextureFrame &frame);
    void addQuad(int batch, const vec3 &a, const vec3 &b, const vec3 &c, const vec3 &d, const vec3 &front,
                 const TextureFrame &frame) {
        addPolygon(batch, {a, b, c, d}, front, frame);
    }

    int batchCount() const { return int(batches.size()); }
    size_t triangleCount() const;
    const std::vector<SceneVertex> &vertices(int batch) const { return batches[size_t(batch)].vertices; }
    const std::vector<uint16_t> &indices(int batch) const { return batches[size_t(batch)].indices; }

    // Hands the batches to a model: indexed triangles, 16-bit indices, the
    // layout above as position, texcoord 0 (2), texcoord 1 (tangent),
    // texcoord 2 (binormal), normal. False when a batch outgrows 16 bits.
    bool fillModel(Model &model) const;

private:
    struct BatchData {
        std::vector<SceneVertex> vertices;
        std::vector<uint16_t> indices;
    };
    std::vector<BatchData> batches;
};

// Frames for the common cases. Walls take v downwards (the picture's rows
// run down the wall) and u along the wall; floors and ceilings take x and z.
TextureFrame wallFrame(const vec3 &front, float uSize, float vSize);
TextureFrame floorFrame(float uSize, float vSize);
