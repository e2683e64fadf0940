// The hull is a surface of revolution of a profile made of sections; each
// section gets its own rings of vertices, so the computed normals stay
// smooth within a section and the edges between sections (rim, dome foot)
// stay sharp.
#include "saucer.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "geometry/batch.h"
#include "geometry/model.h"
#include "utilities/vector_math.h"

namespace {

constexpr float PI = 3.14159265358979f;
constexpr int SEGMENTS = 40;  // around the axis

struct ProfilePoint {
    float radius, y;
};

struct Section {
    std::vector<ProfilePoint> points;  // from lower to upper along the profile
    float v0, v1;                      // the texture band it covers
};

std::vector<Section> profile() {
    return {
        // Lower hull: a shallow bowl from the bottom centre out to the rim.
        {{{0, -9}, {6, -9.6f}, {12, -9.4f}, {18, -8.4f}, {24, -6.8f}, {29, -5.0f}, {33, -3.2f}, {36.5f, -1.6f}},
         0.0f, SAUCER_BAND_RIM},
        // The rim: a thin band round the widest part.
        {{{36.5f, -1.6f}, {39.5f, -0.8f}, {40.5f, 0.4f}, {39.5f, 1.6f}, {36.5f, 2.4f}}, SAUCER_BAND_RIM, SAUCER_BAND_UPPER},
        // Upper hull: rises to the dome's foot.
        {{{36.5f, 2.4f}, {32, 4.2f}, {27, 5.8f}, {22, 7.0f}, {17, 7.8f}, {14, 8.2f}}, SAUCER_BAND_UPPER, SAUCER_BAND_DOME},
        // The dome.
        {{{14, 8.2f}, {13.6f, 10.6f}, {12.4f, 13.0f}, {10.4f, 15.0f}, {7.6f, 16.6f}, {4.0f, 17.6f}, {0, 18.0f}},
         SAUCER_BAND_DOME, 1.0f},
    };
}

struct Vertex {
    vec3 position;
    vec2 uv;
};

}  // namespace

void buildSaucer(Model &model) {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    for (const Section &section : profile()) {
        // v by arc length along the section.
        std::vector<float> along(1, 0.0f);
        for (size_t i = 1; i < section.points.size(); i++) {
            const float dr = section.points[i].radius - section.points[i - 1].radius;
            const float dy = section.points[i].y - section.points[i - 1].y;
            along.push_back(along.back() + std::sqrt(dr * dr + dy * dy));
        }
        // The vertex of each profile point and column; a point on the axis
        // has one per segment, at the middle of that segment's u, so the
        // texture does not twist there and no vertex goes unused.
        std::vector<std::vector<uint16_t>> ring(section.points.size());
        for (size_t i = 0; i < section.points.size(); i++) {
            const ProfilePoint &p = section.points[i];
            const float v = section.v0 + (section.v1 - section.v0) * along[i] / along.back();
            const int columns = p.radius == 0 ? SEGMENTS : SEGMENTS + 1;  // the seam is doubled for u = 0 and 1
            for (int s = 0; s < columns; s++) {
                const float u = p.radius == 0 ? (float(s) + 0.5f) / SEGMENTS : float(s) / SEGMENTS;
                const float a = 2 * PI * u;
                ring[i].push_back(uint16_t(vertices.size()));
                vertices.push_back({vec3(p.radius * std::cos(a), p.y, p.radius * std::sin(a)), vec2(u, v)});
            }
        }
        for (size_t i = 0; i + 1 < section.points.size(); i++) {
            const bool lowerOnAxis = section.points[i].radius == 0, upperOnAxis = section.points[i + 1].radius == 0;
            for (size_t s = 0; s < size_t(SEGMENTS); s++) {
                // Going up the profile and round with increasing angle, the
                // outward side is where cross(up, around) points; a quad
                // touching the axis keeps only its one real triangle.
                const uint16_t a = ring[i][s], c = ring[i + 1][s];
                if (!upperOnAxis) {
                    const uint16_t b = lowerOnAxis ? a : ring[i][s + 1];
                    const uint16_t d = ring[i + 1][s + 1];
                    indices.insert(indices.end(), {b, c, d});
                }
                if (!lowerOnAxis) indices.insert(indices.end(), {a, c, ring[i][s + 1]});
            }
        }
    }
    Batch *batch = new Batch;
    batch->nVertices = uint32_t(vertices.size());
    batch->nIndices = uint32_t(indices.size());
    batch->vertexSize = sizeof(Vertex);
    batch->indexSize = 2;
    batch->primitiveType = PRIM_TRIANGLES;
    batch->formats.add({ATTRIB_VERTEX, ATTRIB_FLOAT, 3, 0, 0});
    batch->formats.add({ATTRIB_TEXCOORD, ATTRIB_FLOAT, 2, 12, 0});
    batch->vertices = new unsigned char[vertices.size() * sizeof(Vertex)];
    std::memcpy(batch->vertices, vertices.data(), vertices.size() * sizeof(Vertex));
    batch->indices = new unsigned char[indices.size() * 2];
    std::memcpy(batch->indices, indices.data(), indices.size() * 2);
    model.addBatch(batch);
}
