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
        const uint16_t first = uint16_t(vertices.size());
        const size_t ring = SEGMENTS + 1;  // the seam column is doubled for u = 0 and 1
        for (size_t i = 0; i < section.points.size(); i++) {
            const ProfilePoint &p = section.points[i];
            const float v = section.v0 + (section.v1 - section.v0) * along[i] / along.back();
            for (int s = 0; s <= SEGMENTS; s++) {
                // On the axis every column meets; its u is the middle of the
                // segment it closes, so the texture does not twist there.
                const float u = p.radius == 0 ? (float(s) + 0.5f) / SEGMENTS : float(s) / SEGMENTS;
                const float a = 2 * PI * u;
                vertices.push_back({vec3(p.radius * std::cos(a), p.y, p.radius * std::sin(a)), vec2(u, v)});
            }
        }
        for (size_t i = 0; i + 1 < section.points.size(); i++) {
            for (int s = 0; s < SEGMENTS; s++) {
                const uint16_t a = uint16_t(first + i * ring + size_t(s)), b = uint16_t(a + 1);
                const uint16_t c = uint16_t(a + ring), d = uint16_t(c + 1);
                // Going up the profile and round with increasing angle, the
                // outward side is where cross(up, around) points.
                const uint16_t quad[2][3] = {{a, c, b}, {b, c, d}};
                for (const auto &t : quad) {
                    const vec3 p = vertices[t[0]].position, q = vertices[t[1]].position, r = vertices[t[2]].position;
                    const vec3 n = cross(q - p, r - p);
                    if (dot(n, n) < 1e-8f) continue;  // the fan's degenerate half on the axis
                    indices.insert(indices.end(), t, t + 3);
                }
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
