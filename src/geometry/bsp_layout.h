// The built BSP tree laid out for queries, and the arithmetic every query
// over it shares.
//
// Rule: BspTree flattens its nodes into these arrays once per build, and
// every segment test and push, the tree's own and BspQuery's faster ones,
// reads the same arrays and decides the side of a plane, the crossing point
// and whether a point lies over a triangle through the functions below. So
// the fast queries give the tree's answers by construction: they may skip
// work, never do it differently.
#pragma once

#include <vector>

#include "utilities/vector_math.h"

struct BspTriangle;

namespace bsp_detail {

// Nodes in depth-first order (front subtree before back), each with its
// triangles side by side in the order of its list.
struct QueryNode {
    vec3 normal;
    float offset;
    int front, back;             // positions in the node array, -1 for none
    unsigned first, count;       // the node's triangles in the triangle array
    bool leaf;                   // a leaf list: no plane, each triangle in its own
};

struct QueryTriangle {
    vec3 corner[3];
    // For each edge (R -> P), (P -> Q), (Q -> R), which ends at corner i: the
    // inward direction in the node's plane, cross(normal, to - from), negated
    // when the triangle faces against the node's normal. In a leaf list, the
    // triangle's own unit normal stands for the node's.
    vec3 edge[3];
    // The triangle's own plane, normalize(cross(Q - P, R - P)) and
    // -dot(normal, P): the plane a leaf list tests it in. Not a number for a
    // zero-area triangle, which then is never crossed or touched there.
    vec3 ownNormal;
    float ownOffset;
    int tag;
    bool facesBack;              // the triangle's front is the node's back
};

// The triangle of a node whose plane has `normal`, prepared for the tests.
QueryTriangle prepareTriangle(const BspTriangle &t, const vec3 &normal);

// Signed distance of p from a plane.
inline float planeDistance(const vec3 &normal, float offset, const vec3 &p) { return dot(normal, p) + offset; }

// Whether a segment whose ends lie at distances s0 (start) and s1 (end)
// strictly crosses the plane: from the front (s0 > 0) to behind (s1 < 0),
// or from on or behind it (s0 <= 0) to the front (s1 > 0). A start on the
// plane counts as behind it; an end on it crosses nothing.
inline bool crosses(float s0, float s1) { return s0 > 0.0f ? s1 < 0.0f : s1 > 0.0f; }

// Where the segment crosses the plane: t = s0 / dot(normal, start - end)
// along it, and the point start + t * (end - start).
inline vec3 crossingPoint(const vec3 &normal, float s0, const vec3 &start, const vec3 &end, float *t) {
    *t = s0 / dot(normal, start - end);
    return start + *t * (end - start);
}

// Whether p lies over the triangle: dot(cross(normal, to - from), p - to) >= 0
// for each edge, so points on an edge count as inside.
inline bool inside(const QueryTriangle &t, const vec3 &p) {
    return dot(t.edge[0], p - t.corner[0]) >= 0.0f && dot(t.edge[1], p - t.corner[1]) >= 0.0f &&
           dot(t.edge[2], p - t.corner[2]) >= 0.0f;
}

// Whether a triangle of a node's list faces start: start on the node's
// front side and the triangle facing with the node, or the other way round.
inline bool facesStart(const QueryTriangle &t, bool startInFront) { return startInFront != t.facesBack; }

// A stack for the walks, as deep as the tree: on the caller's own stack for
// ordinary trees, on the heap only for trees deeper than kLocal.
template <typename Entry>
class WalkStack {
public:
    explicit WalkStack(unsigned depth) {
        if (depth + 2 > kLocal) heap.resize(depth + 2);
        data = depth + 2 > kLocal ? heap.data() : local;
    }
    WalkStack(const WalkStack &) = delete;
    WalkStack &operator=(const WalkStack &) = delete;
    void push(const Entry &e) { data[top++] = e; }
    Entry pop() { return data[--top]; }
    bool empty() const { return top == 0; }

private:
    static constexpr unsigned kLocal = 128;
    Entry local[kLocal];
    std::vector<Entry> heap;
    Entry *data;
    unsigned top = 0;
};

}  // namespace bsp_detail
