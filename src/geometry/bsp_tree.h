// BspTree: a binary space partition over triangles, for segment tests (shadow
// rays, light occlusion) and for pushing a sphere out of walls (the camera).
//
// Rule: triangles are never cut. A triangle that spans a splitting plane is
// stored on both sides; one that lies in a node's plane (every corner within
// BSP_PLANE_TOLERANCE of it) is stored in that node. A triangle's front is
// the side cross(Q - P, R - P) points to; queries follow each triangle's own
// facing even when it shares a node with triangles that face the other way.
// Queries touch only the nodes whose slab they reach and allocate nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/bsp_layout.h"
#include "utilities/array.h"
#include "utilities/vector_math.h"

// Corners no farther than this from a plane (in world units) lie in it.
constexpr float BSP_PLANE_TOLERANCE = 0.05f;

struct BspTriangle {
    vec3 v[3];                    // the corners P, Q, R in the order given
    BspTriangle *next = nullptr;  // next triangle in the same node's list
    int tag = 0;                  // caller's value, reported by intersects
};

struct BspNode {
    vec3 normal;                      // unit normal of the splitting plane
    float offset = 0.0f;              // signed distance of p: dot(normal, p) + offset
    BspNode *front = nullptr;         // subtree on the positive side
    BspNode *back = nullptr;          // subtree on the negative side
    BspTriangle *triangles = nullptr; // the triangles that lie in this plane
    // A leaf list: the node has no plane and no children, and each of its
    // triangles is tested in its own plane. Made only when splitting further
    // would copy more spanning triangles, or take more work or depth, than
    // the build allows.
    bool leaf = false;

    BspNode() = default;
    // Deletes both subtrees and the node's triangles.
    ~BspNode();
    BspNode(const BspNode &) = delete;
    BspNode &operator=(const BspNode &) = delete;
};

// Figures about the last build.
struct BspStatistics {
    unsigned int triangles = 0;  // triangles handed to build
    unsigned int nodes = 0;
    unsigned int copies = 0;     // extra triangles made for spanning triangles
    unsigned int depth = 0;      // nodes on the longest root-to-leaf path
    unsigned int leaves = 0;     // nodes kept as leaf lists (see BSP_COPY_LIMIT_PER_TRIANGLE)
    unsigned int sampledNodes = 0;  // nodes that chose among a sample of candidates
    uint64_t planeTests = 0;     // triangles tested against a plane, choosing and distributing
};

// Spanning copies a build may make: this many per triangle handed to build,
// plus BSP_COPY_LIMIT_BASE. A model whose triangles nearly all span each
// other's planes (a fan around one axis) would otherwise double the tree with
// every level. Once a split would pass the limit, the node keeps its list
// unsplit as a leaf list, whose triangles queries test one by one in their
// own planes; the answers stay exact. Rooms make well under one copy per
// triangle, so their trees are never cut short.
constexpr unsigned int BSP_COPY_LIMIT_PER_TRIANGLE = 4;
constexpr unsigned int BSP_COPY_LIMIT_BASE = 256;

// The work a build may spend. A plane test is one triangle tested against
// one plane, in choosing a node's plane or in distributing its list.
struct BspBuildLimits {
    // Plane tests spent with the exact plane choice: every candidate of a
    // node against every triangle of its list, the cheapest winning. No room
    // of up to 10,000 triangles comes near it, so their trees are exactly
    // those of that rule. Once a build has spent it, the remaining nodes
    // choose among `sampledCandidates` candidates spaced evenly through
    // their lists.
    uint64_t exactPlaneTests = 400000000;
    unsigned int sampledCandidates = 32;
    // Past this many plane tests in all, or at this depth, a list of several
    // triangles is kept unsplit as a leaf list (tested triangle by triangle,
    // answers unchanged). They bound the time on models that no plane
    // divides well (a closed convex body, where each split peels off one
    // triangle, or parallel walls without a balance cost, where each node
    // costs a pass over the rest) and the depth of the trees the queries
    // and the node destructor walk by recursion. Rooms are some 10 to 20
    // nodes deep; a closed convex body of 960 triangles is 512 deep and
    // still built whole.
    uint64_t planeTests = 600000000;
    unsigned int depth = 600;
};


class BspTree {
public:
    BspTree() = default;
    ~BspTree();
    BspTree(const BspTree &) = delete;
    BspTree &operator=(const BspTree &) = delete;

    // Adds a triangle to the build list.
    void addTriangle(const vec3 &p, const vec3 &q, const vec3 &r, int tag = 0);

    // Replaces the tree by one built from the build list, which is left
    // empty. Plane choice per node: the candidate triangle whose plane gives
    // the smallest cost + |balance| (earliest on ties), where each spanning
    // triangle costs splitCost, each coplanar one planarCost, and triangles
    // wholly in front or behind move balance by +/- balanceCost. Past the
    // limits' budget the choice is made among a sample of the candidates,
    // and past their bounds lists stay unsplit (see BspBuildLimits); the
    // answers of the queries are the same either way.
    void build(int splitCost, int balanceCost, int planarCost, const BspBuildLimits &limits = BspBuildLimits());

    // Whether the segment from start to end strictly crosses a stored
    // triangle (points on its edges count). On a hit, the point nearest to
    // start goes to *hitPoint and that triangle's tag to *hitTag when those
    // are given; without them the search stops at the first hit it meets.
    // oneSided ignores triangles whose back faces start.
    bool intersects(const vec3 &start, const vec3 &end, vec3 *hitPoint = nullptr, bool oneSided = false,
                    int *hitTag = nullptr) const;

    // Moves centre out of every triangle it lies over closer than radius, to
    // exactly radius in front of it. True if it moved.
    bool pushSphere(vec3 &centre, float radius) const;

    const BspNode *getRoot() const { return root; }
    const BspStatistics &getStatistics() const { return statistics; }

    // The tree laid out for queries (see bsp_layout.h): empty while the tree
    // is; replaced by the next build.
    const std::vector<bsp_detail::QueryNode> &layoutNodes() const { return queryNodes; }
    const std::vector<bsp_detail::QueryTriangle> &layoutTriangles() const { return queryTriangles; }

private:
    Array<BspTriangle *> buildList;
    BspNode *root = nullptr;
    BspStatistics statistics;
    std::vector<bsp_detail::QueryNode> queryNodes;
    std::vector<bsp_detail::QueryTriangle> queryTriangles;
};
