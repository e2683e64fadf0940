// A room-like set of triangles for geometry tests and benchmarks, and a
// brute-force segment test to check the BSP tree against.
//
// The room follows the scene's conventions: an inward-facing box from -1000
// to 1000 in x and z and -500 to 500 in y, its walls cut into a grid of
// quads; four pillars from floor to ceiling; a pedestal under the fire at
// (0, 0, -512); sloped arches between the pillars; a thin screen made of two
// back-to-back triangles in the same plane; and a few tilted panels. Every
// triangle's front (cross(Q - P, R - P)) faces into the open room.
// Header only, so benchmarks can use it too.
#pragma once

#include <cmath>
#include <vector>

#include "utilities/vector_math.h"

struct RoomTriangle {
    vec3 p, q, r;
};

namespace room_mesh_detail {

inline void addTriangle(std::vector<RoomTriangle> &out, const vec3 &a, const vec3 &b, const vec3 &c,
                        const vec3 &facing) {
    if (dot(cross(b - a, c - a), facing) >= 0.0f) {
        out.push_back({a, b, c});
    } else {
        out.push_back({a, c, b});
    }
}

// The quad a, b, c, d (in order around it) cut into cells x cells, every
// triangle facing along `facing`.
inline void addQuad(std::vector<RoomTriangle> &out, const vec3 &a, const vec3 &b, const vec3 &c, const vec3 &d,
                    const vec3 &facing, int cells) {
    auto at = [&](float u, float v) { return (a * (1 - u) + b * u) * (1 - v) + (d * (1 - u) + c * u) * v; };
    for (int i = 0; i < cells; i++) {
        for (int j = 0; j < cells; j++) {
            const float u0 = float(i) / cells, u1 = float(i + 1) / cells;
            const float v0 = float(j) / cells, v1 = float(j + 1) / cells;
            addTriangle(out, at(u0, v0), at(u1, v0), at(u1, v1), facing);
            addTriangle(out, at(u0, v0), at(u1, v1), at(u0, v1), facing);
        }
    }
}

// An axis-aligned box seen from outside, without its bottom and top when
// they touch the floor or ceiling.
inline void addBox(std::vector<RoomTriangle> &out, const vec3 &lo, const vec3 &hi, int cells, bool top) {
    const vec3 c000(lo.x, lo.y, lo.z), c100(hi.x, lo.y, lo.z), c010(lo.x, hi.y, lo.z), c110(hi.x, hi.y, lo.z);
    const vec3 c001(lo.x, lo.y, hi.z), c101(hi.x, lo.y, hi.z), c011(lo.x, hi.y, hi.z), c111(hi.x, hi.y, hi.z);
    addQuad(out, c000, c100, c110, c010, vec3(0, 0, -1), cells);
    addQuad(out, c001, c101, c111, c011, vec3(0, 0, 1), cells);
    addQuad(out, c000, c001, c011, c010, vec3(-1, 0, 0), cells);
    addQuad(out, c100, c101, c111, c110, vec3(1, 0, 0), cells);
    if (top) addQuad(out, c010, c110, c111, c011, vec3(0, 1, 0), 1);
}

}  // namespace room_mesh_detail

// wallCells: each wall, floor and ceiling is cut into wallCells x wallCells
// quads; 8 gives about 1000 triangles, 12 about 2000.
inline std::vector<RoomTriangle> makeRoomMesh(int wallCells = 8) {
    using namespace room_mesh_detail;
    std::vector<RoomTriangle> out;
    const float X = 1000, Y = 500, Z = 1000;
    // Floor, ceiling and walls, facing inwards.
    addQuad(out, vec3(-X, -Y, -Z), vec3(X, -Y, -Z), vec3(X, -Y, Z), vec3(-X, -Y, Z), vec3(0, 1, 0), wallCells);
    addQuad(out, vec3(-X, Y, -Z), vec3(X, Y, -Z), vec3(X, Y, Z), vec3(-X, Y, Z), vec3(0, -1, 0), wallCells);
    addQuad(out, vec3(-X, -Y, -Z), vec3(X, -Y, -Z), vec3(X, Y, -Z), vec3(-X, Y, -Z), vec3(0, 0, 1), wallCells);
    addQuad(out, vec3(-X, -Y, Z), vec3(X, -Y, Z), vec3(X, Y, Z), vec3(-X, Y, Z), vec3(0, 0, -1), wallCells);
    addQuad(out, vec3(-X, -Y, -Z), vec3(-X, -Y, Z), vec3(-X, Y, Z), vec3(-X, Y, -Z), vec3(1, 0, 0), wallCells);
    addQuad(out, vec3(X, -Y, -Z), vec3(X, -Y, Z), vec3(X, Y, Z), vec3(X, Y, -Z), vec3(-1, 0, 0), wallCells);

    // Pillars from floor to ceiling.
    const float px[2] = {-600, 600}, pz[2] = {-600, 600};
    for (float x : px) {
        for (float z : pz) addBox(out, vec3(x - 50, -Y, z - 50), vec3(x + 50, Y, z + 50), 2, false);
    }
    // The pedestal the fire stands on, reaching y = 0.
    addBox(out, vec3(-80, -Y, -592), vec3(80, 0, -432), 1, true);

    // Sloped arches between neighbouring pillars: a shallow roof of two
    // inclined strips meeting at the middle, seen from below.
    for (int side = 0; side < 2; side++) {
        const float z = pz[side];
        addQuad(out, vec3(-550, 300, z - 50), vec3(0, 380, z - 50), vec3(0, 380, z + 50), vec3(-550, 300, z + 50),
                vec3(0.145f, -1, 0), 3);
        addQuad(out, vec3(0, 380, z - 50), vec3(550, 300, z - 50), vec3(550, 300, z + 50), vec3(0, 380, z + 50),
                vec3(-0.145f, -1, 0), 3);
    }

    // A thin screen: the same square seen from both sides, as two triangles
    // each, lying in one plane.
    const vec3 s0(200, -500, 300), s1(500, -500, 300), s2(500, -100, 300), s3(200, -100, 300);
    addQuad(out, s0, s1, s2, s3, vec3(0, 0, 1), 1);
    addQuad(out, s0, s1, s2, s3, vec3(0, 0, -1), 1);

    // Tilted panels leaning against the walls.
    addQuad(out, vec3(-990, -500, 100), vec3(-700, -500, 100), vec3(-990, 100, 250), vec3(-990, 100, 250),
            vec3(1, 0.3f, 0), 1);
    addQuad(out, vec3(700, -500, -300), vec3(990, -500, -300), vec3(990, 0, -50), vec3(800, 0, -50),
            vec3(-0.5f, 0.4f, 0.3f), 2);
    return out;
}

// Own-plane segment test of one triangle with the tree's rules: the segment
// must strictly cross the plane (a start on it counts as behind), points on
// edges count as inside, and with oneSided a crossing from the back is
// ignored. On a hit, *t is the crossing's parameter along the segment and
// *margin the smallest distance of the crossing to an edge, negative outside.
inline bool crossesTriangle(const RoomTriangle &tri, const vec3 &start, const vec3 &end, bool oneSided, float *t,
                            vec3 *point, float *margin) {
    const vec3 normal = normalize(cross(tri.q - tri.p, tri.r - tri.p));
    const float offset = -dot(normal, tri.p);
    const float s0 = dot(normal, start) + offset, s1 = dot(normal, end) + offset;
    const bool frontToBack = s0 > 0 && s1 < 0;
    const bool backToFront = s0 <= 0 && s1 > 0;
    if (!frontToBack && !(backToFront && !oneSided)) return false;
    *t = s0 / dot(normal, start - end);
    *point = start + *t * (end - start);
    const vec3 corners[3] = {tri.p, tri.q, tri.r};
    float smallest = INFINITY;
    for (int e = 0; e < 3; e++) {
        const vec3 &from = corners[(e + 2) % 3], &to = corners[e];
        const vec3 inward = normalize(cross(normal, to - from));
        smallest = std::fmin(smallest, dot(inward, *point - to));
    }
    *margin = smallest;
    return smallest >= 0;
}

struct BruteForceHit {
    bool hit = false;
    vec3 point;
    // The crossing came closer than the caller's margin to an edge of some
    // triangle, or the segment's ends lie near a plane: the tree may fairly
    // decide either way there.
    bool ambiguous = false;
};

inline BruteForceHit bruteForceIntersects(const std::vector<RoomTriangle> &triangles, const vec3 &start,
                                          const vec3 &end, bool oneSided, float edgeMargin, float planeMargin) {
    BruteForceHit result;
    float nearest = INFINITY;
    for (const RoomTriangle &tri : triangles) {
        const vec3 normal = normalize(cross(tri.q - tri.p, tri.r - tri.p));
        const float offset = -dot(normal, tri.p);
        if (std::fabs(dot(normal, start) + offset) < planeMargin || std::fabs(dot(normal, end) + offset) < planeMargin) {
            result.ambiguous = true;
        }
        float t = 0, margin = INFINITY;
        vec3 point;
        const bool inside = crossesTriangle(tri, start, end, oneSided, &t, &point, &margin);
        if (std::isfinite(margin) && std::fabs(margin) < edgeMargin) result.ambiguous = true;
        if (inside && t < nearest) {
            nearest = t;
            result.hit = true;
            result.point = point;
        }
    }
    return result;
}
