#include "geometry/bsp_tree.h"

#include "geometry/bsp_build.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using bsp_detail::crosses;
using bsp_detail::crossingPoint;
using bsp_detail::inside;
using bsp_detail::planeDistance;
using bsp_detail::QueryNode;
using bsp_detail::QueryTriangle;
using bsp_detail::WalkStack;

struct Segment {
    vec3 start, end;
    bool oneSided;
    const QueryNode *nodes;
    const QueryTriangle *triangles;
};

// The triangle of a leaf list that the segment crosses nearest to start (the
// earliest of equal ones), or with `any` the first one crossed; null if none.
// Each triangle is tested in its own plane by the rules of a node: the
// segment must cross it strictly, a start on it counts as behind it, and with
// oneSided a crossing from its back is ignored.
const QueryTriangle *leafHit(const QueryNode &node, const Segment &segment, bool any, float *tHit, vec3 *pHit) {
    const QueryTriangle *hit = nullptr;
    const QueryTriangle *tri = segment.triangles + node.first;
    for (const QueryTriangle *last = tri + node.count; tri != last; tri++) {
        const float s0 = planeDistance(tri->ownNormal, tri->ownOffset, segment.start);
        const float s1 = planeDistance(tri->ownNormal, tri->ownOffset, segment.end);
        if (!crosses(s0, s1) || (segment.oneSided && !(s0 > 0.0f))) continue;
        float t;
        const vec3 p = crossingPoint(tri->ownNormal, s0, segment.start, segment.end, &t);
        if (hit != nullptr && !(t < *tHit)) continue;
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
    *p = crossingPoint(node.normal, s0, segment.start, segment.end, t);
    const bool startInFront = s0 > 0.0f;
    const QueryTriangle *tri = segment.triangles + node.first;
    for (const QueryTriangle *last = tri + node.count; tri != last; tri++) {
        if (segment.oneSided && !bsp_detail::facesStart(*tri, startInFront)) continue;
        if (inside(*tri, *p)) return tri;
    }
    return nullptr;
}

// Whether any triangle is hit. Which nodes are visited depends only on the
// segment's side of each plane: the side that holds start (a start exactly
// on a plane counts as behind it), and the other side and the node's own
// triangles only when the segment strictly crosses the plane (one that ends
// on it does not). Since no hit point is wanted, the order of the visits
// does not matter, and the search runs without recursion on a stack as
// deep as the tree.
bool hitsAny(const Segment &segment, unsigned depth) {
    WalkStack<int> stack(depth);
    stack.push(0);
    while (!stack.empty()) {
        const QueryNode &node = segment.nodes[stack.pop()];
        if (node.leaf) {
            float t;
            vec3 p;
            if (leafHit(node, segment, true, &t, &p) != nullptr) return true;
            continue;
        }
        const float s0 = planeDistance(node.normal, node.offset, segment.start);
        const float s1 = planeDistance(node.normal, node.offset, segment.end);
        const bool startInFront = s0 > 0.0f;
        if (crosses(s0, s1)) {
            float t;
            vec3 p;
            if (crossedTriangle(node, segment, s0, &t, &p) != nullptr) return true;
            const int farSide = startInFront ? node.back : node.front;
            if (farSide >= 0) stack.push(farSide);
        }
        const int nearSide = startInFront ? node.front : node.back;
        if (nearSide >= 0) stack.push(nearSide);
    }
    return false;
}

struct NearestHit {
    bool found = false;
    float t = 0.0f;
    vec3 point;
    int tag = 0;
};

// The hit nearest to start, visiting nodes under the same conditions as
// hitsAny, near side first. The near side is not enough on its own: a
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
    const float s0 = planeDistance(node.normal, node.offset, segment.start);
    const float s1 = planeDistance(node.normal, node.offset, segment.end);
    const bool startInFront = s0 > 0.0f;
    const int nearSide = startInFront ? node.front : node.back;
    const int farSide = startInFront ? node.back : node.front;
    if (nearSide >= 0) nearestInSubtree(nearSide, segment, best);
    if (!crosses(s0, s1)) return;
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
            const float s = planeDistance(tri->ownNormal, tri->ownOffset, centre);
            if (std::fabs(s) < radius && inside(*tri, centre)) {
                centre += tri->ownNormal * (radius - s);
                moved = true;
            }
        }
        return moved;
    }
    const float s = planeDistance(node.normal, node.offset, centre);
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

// Lays the tree out depth-first, each node's front subtree right after it
// and its back subtree after that, without recursion.
void flatten(const BspNode *root, std::vector<QueryNode> &nodes, std::vector<QueryTriangle> &triangles) {
    struct Pending {
        const BspNode *node;
        int parent;
        bool isFront;
    };
    std::vector<Pending> stack = {{root, -1, false}};
    while (!stack.empty()) {
        const Pending item = stack.back();
        stack.pop_back();
        const BspNode *n = item.node;
        const int index = int(nodes.size());
        if (item.parent >= 0) (item.isFront ? nodes[size_t(item.parent)].front : nodes[size_t(item.parent)].back) = index;
        QueryNode node{n->normal, n->offset, -1, -1, unsigned(triangles.size()), 0, n->leaf};
        for (const BspTriangle *t = n->triangles; t != nullptr; t = t->next) {
            const vec3 normal = n->leaf ? normalize(cross(t->v[1] - t->v[0], t->v[2] - t->v[0])) : n->normal;
            triangles.push_back(bsp_detail::prepareTriangle(*t, normal));
        }
        node.count = unsigned(triangles.size()) - node.first;
        nodes.push_back(node);
        if (n->back != nullptr) stack.push_back({n->back, index, false});
        if (n->front != nullptr) stack.push_back({n->front, index, true});
    }
}

}  // namespace

bsp_detail::QueryTriangle bsp_detail::prepareTriangle(const BspTriangle &t, const vec3 &normal) {
    QueryTriangle q;
    for (int c = 0; c < 3; c++) q.corner[c] = t.v[c];
    q.tag = t.tag;
    const vec3 own = cross(t.v[1] - t.v[0], t.v[2] - t.v[0]);
    q.facesBack = dot(own, normal) < 0.0f;
    q.edge[0] = cross(normal, t.v[0] - t.v[2]);
    q.edge[1] = cross(normal, t.v[1] - t.v[0]);
    q.edge[2] = cross(normal, t.v[2] - t.v[1]);
    if (q.facesBack) {
        for (vec3 &e : q.edge) e = -e;
    }
    q.ownNormal = normalize(own);
    q.ownOffset = -dot(q.ownNormal, t.v[0]);
    return q;
}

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
    if (hitPoint == nullptr && hitTag == nullptr) return hitsAny(segment, statistics.depth);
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
