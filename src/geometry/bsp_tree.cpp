#include "geometry/bsp_tree.h"

#include "geometry/bsp_build.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

struct Plane {
    vec3 normal;
    float offset;
};

using bsp_detail::QueryNode;
using bsp_detail::QueryTriangle;

// A node's triangle prepared for the inside test.
QueryTriangle prepare(const BspTriangle &t, const vec3 &normal) {
    QueryTriangle q;
    for (int c = 0; c < 3; c++) q.corner[c] = t.v[c];
    q.tag = t.tag;
    q.facesBack = dot(cross(t.v[1] - t.v[0], t.v[2] - t.v[0]), normal) < 0.0f;
    q.edge[0] = cross(normal, t.v[0] - t.v[2]);
    q.edge[1] = cross(normal, t.v[1] - t.v[0]);
    q.edge[2] = cross(normal, t.v[2] - t.v[1]);
    if (q.facesBack) {
        for (vec3 &e : q.edge) e = -e;
    }
    return q;
}

// Whether p lies over the triangle: dot(cross(normal, to - from), p - to) >= 0
// for each edge, so points on an edge count as inside.
inline bool inside(const QueryTriangle &t, const vec3 &p) {
    return dot(t.edge[0], p - t.corner[0]) >= 0.0f && dot(t.edge[1], p - t.corner[1]) >= 0.0f &&
           dot(t.edge[2], p - t.corner[2]) >= 0.0f;
}

struct Segment {
    vec3 start, end;
    bool oneSided;
    const QueryNode *nodes;
    const QueryTriangle *triangles;
};

// The plane of a leaf list's triangle: its own, as the node's plane would be
// had it been split on. Not a number for a zero-area triangle, which then
// never counts as crossed or touched.
inline Plane ownPlane(const QueryTriangle &t) {
    Plane plane;
    plane.normal = normalize(cross(t.corner[1] - t.corner[0], t.corner[2] - t.corner[0]));
    plane.offset = -dot(plane.normal, t.corner[0]);
    return plane;
}

// The triangle of a leaf list that the segment crosses nearest to start (the
// earliest of equal ones), or with `any` the first one crossed; null if none.
// Each triangle is tested in its own plane by the rules of a node: the
// segment must cross it strictly, a start on it counts as behind it, and with
// oneSided a crossing from its back is ignored.
const QueryTriangle *leafHit(const QueryNode &node, const Segment &segment, bool any, float *tHit, vec3 *pHit) {
    const QueryTriangle *hit = nullptr;
    const QueryTriangle *tri = segment.triangles + node.first;
    for (const QueryTriangle *last = tri + node.count; tri != last; tri++) {
        const Plane plane = ownPlane(*tri);
        const float s0 = dot(plane.normal, segment.start) + plane.offset;
        const float s1 = dot(plane.normal, segment.end) + plane.offset;
        if (s0 > 0.0f ? !(s1 < 0.0f) : (segment.oneSided || !(s1 > 0.0f))) continue;
        const float t = s0 / dot(plane.normal, segment.start - segment.end);
        if (hit != nullptr && !(t < *tHit)) continue;
        const vec3 p = segment.start + t * (segment.end - segment.start);
        if (!inside(*tri, p)) continue;
        hit = tri;
        *tHit = t;
        *pHit = p;
        if (any) break;
    }
    return hit;
}

// The first of the node's triangles that the crossing point of its plane
// lies in, for a segment that strictly crosses the plane; null if none.
// *t receives the crossing's parameter along the segment.
inline const QueryTriangle *crossedTriangle(const QueryNode &node, const Segment &segment, float s0, float *t,
                                            vec3 *p) {
    if (node.count == 0) return nullptr;
    *t = s0 / dot(node.normal, segment.start - segment.end);
    *p = segment.start + *t * (segment.end - segment.start);
    const bool startInFront = s0 > 0.0f;
    const QueryTriangle *tri = segment.triangles + node.first;
    for (const QueryTriangle *last = tri + node.count; tri != last; tri++) {
        // The triangle's front faces start when start is on the node's front
        // side and the triangle faces with the node, or the other way round.
        if (segment.oneSided && startInFront == tri->facesBack) continue;
        if (inside(*tri, *p)) return tri;
    }
    return nullptr;
}

constexpr unsigned int kStackDepth = 64;

// Whether any triangle is hit. Which nodes are visited depends only on the
// segment's side of each plane: the side that holds start (a start exactly
// on a plane counts as behind it), and the other side and the node's own
// triangles only when the segment strictly crosses the plane (one that ends
// on it does not). Since no hit point is wanted, the order of the visits
// does not matter, and the search runs without recursion on a stack as
// deep as the tree.
bool hitsAny(const Segment &segment, int *stack) {
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const QueryNode &node = segment.nodes[stack[--top]];
        if (node.leaf) {
            float t;
            vec3 p;
            if (leafHit(node, segment, true, &t, &p) != nullptr) return true;
            continue;
        }
        const float s0 = dot(node.normal, segment.start) + node.offset;
        const float s1 = dot(node.normal, segment.end) + node.offset;
        const bool startInFront = s0 > 0.0f;
        const int nearSide = startInFront ? node.front : node.back;
        if (startInFront ? s1 < 0.0f : s1 > 0.0f) {
            float t;
            vec3 p;
            if (crossedTriangle(node, segment, s0, &t, &p) != nullptr) return true;
            const int farSide = startInFront ? node.back : node.front;
            if (farSide >= 0) stack[top++] = farSide;
        }
        if (nearSide >= 0) stack[top++] = nearSide;
    }
    return false;
}

// Any hit at all, by recursion, near side first.
bool hitsSubtree(int index, const Segment &segment) {
    const QueryNode &node = segment.nodes[index];
    float t;
    vec3 p;
    if (node.leaf) return leafHit(node, segment, true, &t, &p) != nullptr;
    const float s0 = dot(node.normal, segment.start) + node.offset;
    const float s1 = dot(node.normal, segment.end) + node.offset;
    if (s0 > 0.0f) {
        if (node.front >= 0 && hitsSubtree(node.front, segment)) return true;
        if (!(s1 < 0.0f)) return false;
        if (crossedTriangle(node, segment, s0, &t, &p) != nullptr) return true;
        return node.back >= 0 && hitsSubtree(node.back, segment);
    }
    if (node.back >= 0 && hitsSubtree(node.back, segment)) return true;
    if (!(s1 > 0.0f)) return false;
    if (crossedTriangle(node, segment, s0, &t, &p) != nullptr) return true;
    return node.front >= 0 && hitsSubtree(node.front, segment);
}

struct NearestHit {
    bool found = false;
    float t = 0.0f;
    vec3 point;
    int tag = 0;
};

// The hit nearest to start, visiting nodes in the same order and under the
// same conditions as hitsSubtree. The near side is not enough on its own: a
// triangle that spans a plane is kept on both sides, so the near side may
// hold a hit that lies beyond the plane, behind a nearer one on the far side.
// The far side is skipped only when the best hit so far comes before the
// band within BSP_PLANE_TOLERANCE of the plane, where the far side's
// triangles begin.
void nearestInSubtree(int index, const Segment &segment, NearestHit &best) {
    const QueryNode &node = segment.nodes[index];
    if (node.leaf) {
        float t;
        vec3 p;
        const QueryTriangle *tri = leafHit(node, segment, false, &t, &p);
        if (tri != nullptr && (!best.found || t < best.t)) {
            best.found = true;
            best.t = t;
            best.point = p;
            best.tag = tri->tag;
        }
        return;
    }
    const float s0 = dot(node.normal, segment.start) + node.offset;
    const float s1 = dot(node.normal, segment.end) + node.offset;
    const bool startInFront = s0 > 0.0f;
    const int nearSide = startInFront ? node.front : node.back;
    const int farSide = startInFront ? node.back : node.front;
    if (nearSide >= 0) nearestInSubtree(nearSide, segment, best);
    if (startInFront ? !(s1 < 0.0f) : !(s1 > 0.0f)) return;
    if (best.found) {
        const float band = startInFront ? (s0 - BSP_PLANE_TOLERANCE) / (s0 - s1)
                                        : (-BSP_PLANE_TOLERANCE - s0) / (s1 - s0);
        if (best.t <= band) return;
    }
    float t;
    vec3 p;
    const QueryTriangle *tri = crossedTriangle(node, segment, s0, &t, &p);
    if (tri != nullptr && (!best.found || t < best.t)) {
        best.found = true;
        best.t = t;
        best.point = p;
        best.tag = tri->tag;
    }
    if (farSide >= 0) nearestInSubtree(farSide, segment, best);
}

bool pushOut(int index, const QueryNode *nodes, const QueryTriangle *triangles, vec3 &centre, float radius) {
    const QueryNode &node = nodes[index];
    bool moved = false;
    if (node.leaf) {
        // Each triangle as a node of its own plane would, in list order.
        const QueryTriangle *tri = triangles + node.first;
        for (const QueryTriangle *last = tri + node.count; tri != last; tri++) {
            const Plane plane = ownPlane(*tri);
            const float s = dot(plane.normal, centre) + plane.offset;
            if (std::fabs(s) < radius && inside(*tri, centre)) {
                centre += plane.normal * (radius - s);
                moved = true;
            }
        }
        return moved;
    }
    const float s = dot(node.normal, centre) + node.offset;
    if (node.count > 0 && std::fabs(s) < radius) {
        // The triangle that decides the direction: the first one the centre
        // lies over, preferring one whose front faces the centre when the
        // node holds triangles facing both ways.
        const QueryTriangle *chosen = nullptr;
        const QueryTriangle *tri = triangles + node.first;
        for (const QueryTriangle *last = tri + node.count; tri != last; tri++) {
            if (!inside(*tri, centre)) continue;
            const bool facesCentre = tri->facesBack ? s <= 0.0f : s >= 0.0f;
            if (chosen == nullptr) chosen = tri;
            if (facesCentre) {
                chosen = tri;
                break;
            }
        }
        if (chosen != nullptr) {
            // To exactly radius in front of the triangle: along the node's
            // normal, or against it for a triangle that faces the other way.
            if (chosen->facesBack) {
                centre -= node.normal * (radius + s);
            } else {
                centre += node.normal * (radius - s);
            }
            moved = true;
        }
    }
    // Both sides use the distance from before the move.
    if (node.front >= 0 && s > -radius) moved |= pushOut(node.front, nodes, triangles, centre, radius);
    if (node.back >= 0 && s < radius) moved |= pushOut(node.back, nodes, triangles, centre, radius);
    return moved;
}

// Lays the subtree out depth-first; returns the node's position.
int flatten(const BspNode *node, std::vector<QueryNode> &nodes, std::vector<QueryTriangle> &triangles) {
    const int index = int(nodes.size());
    nodes.push_back(QueryNode{node->normal, node->offset, -1, -1, unsigned(triangles.size()), 0, node->leaf});
    for (const BspTriangle *t = node->triangles; t != nullptr; t = t->next) {
        const vec3 normal = node->leaf ? normalize(cross(t->v[1] - t->v[0], t->v[2] - t->v[0])) : node->normal;
        triangles.push_back(prepare(*t, normal));
    }
    nodes[index].count = unsigned(triangles.size()) - nodes[index].first;
    if (node->front != nullptr) {
        const int front = flatten(node->front, nodes, triangles);
        nodes[index].front = front;
    }
    if (node->back != nullptr) {
        const int back = flatten(node->back, nodes, triangles);
        nodes[index].back = back;
    }
    return index;
}

}  // namespace

BspNode::~BspNode() {
    delete front;
    delete back;
    while (triangles != nullptr) {
        BspTriangle *next = triangles->next;
        delete triangles;
        triangles = next;
    }
}

BspTree::~BspTree() {
    delete root;
    // Triangles added after the last build belong to the tree as well.
    for (unsigned int i = 0; i < buildList.getCount(); i++) delete buildList[i];
}

void BspTree::addTriangle(const vec3 &p, const vec3 &q, const vec3 &r, int tag) {
    BspTriangle *t = new BspTriangle();
    t->v[0] = p;
    t->v[1] = q;
    t->v[2] = r;
    t->tag = tag;
    buildList.add(t);
}

void BspTree::build(int splitCost, int balanceCost, int planarCost, const BspBuildLimits &limits) {
    delete root;
    root = nullptr;
    queryNodes.clear();
    queryTriangles.clear();
    root = bsp_detail::buildNodes(buildList, splitCost, balanceCost, planarCost, limits, statistics);
    if (root != nullptr) flatten(root, queryNodes, queryTriangles);
}

bool BspTree::intersects(const vec3 &start, const vec3 &end, vec3 *hitPoint, bool oneSided, int *hitTag) const {
    if (root == nullptr) return false;
    const Segment segment = {start, end, oneSided, queryNodes.data(), queryTriangles.data()};
    if (hitPoint == nullptr && hitTag == nullptr) {
        // The stack holds at most one waiting far side per level of the tree;
        // a tree too deep for it is searched by recursion instead.
        int stack[kStackDepth];
        if (statistics.depth < kStackDepth) return hitsAny(segment, stack);
        return hitsSubtree(0, segment);
    }
    NearestHit best;
    nearestInSubtree(0, segment, best);
    if (!best.found) return false;
    if (hitPoint != nullptr) *hitPoint = best.point;
    if (hitTag != nullptr) *hitTag = best.tag;
    return true;
}

bool BspTree::pushSphere(vec3 &centre, float radius) const {
    if (root == nullptr) return false;
    return pushOut(0, queryNodes.data(), queryTriangles.data(), centre, radius);
}
