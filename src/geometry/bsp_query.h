// BspQuery: an accelerator over a built BspTree's query layout for fast
// two-sided segment tests without hit point, the light volume map's shadow
// rays.
//
// Rule: every answer is the tree's own, bit for bit: the query reads the
// tree's own arrays, visits the same nodes under the same conditions and
// decides the side of each plane, the crossing point and whether it lies in
// a triangle with the same functions (bsp_layout.h). Only the choice of
// which of a node's triangles to test changes: a node with many triangles keeps a grid over its plane, and a
// crossing point is tested against the triangles of its cell alone. A
// triangle is entered in every cell its inside test could pass in, allowing
// for rounding; thin or degenerate triangles, whose rounded inside test is
// not bounded by their corners, are tested at every crossing, and so is
// every triangle when the crossing point lies far outside the room.
//
// A fan of segments from one start to a fixed set of up to 128 ends (the
// points around the light) is tested in one walk through the tree: all its
// segments share the near side of each plane, and which ends lie across a
// plane is worked out once for the whole set.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/bsp_lanes.h"
#include "geometry/bsp_tree.h"
#include "utilities/vector_math.h"

constexpr int BSP_FAN_MAX_ENDS = 128;
constexpr int BSP_BLOCK_STARTS = 64;
// The fan ends keep the culling pyramids of the tree's regions up to this
// many bytes (the shipped room needs some 43 MB for its 100 ends), in the
// order of the nodes (the root's first); those of further regions are made
// again whenever a box asks for them, so a tree of any size costs the ends
// a bounded amount beside 32 bytes per node.
constexpr size_t BSP_FAN_PYRAMID_BYTES = size_t(64) << 20;

// A set of fan ends, one bit each.
struct BspEndMask {
    uint64_t bits[2] = {0, 0};

    bool any() const { return (bits[0] | bits[1]) != 0; }
    bool test(int i) const { return (bits[i >> 6] >> (i & 63)) & 1; }
    void set(int i) { bits[i >> 6] |= uint64_t(1) << (i & 63); }
    void clear(int i) { bits[i >> 6] &= ~(uint64_t(1) << (i & 63)); }
    int count() const { return __builtin_popcountll(bits[0]) + __builtin_popcountll(bits[1]); }
    BspEndMask operator&(const BspEndMask &o) const { return {{bits[0] & o.bits[0], bits[1] & o.bits[1]}}; }
    BspEndMask operator~() const { return {{~bits[0], ~bits[1]}}; }
    BspEndMask &operator|=(const BspEndMask &o) {
        bits[0] |= o.bits[0];
        bits[1] |= o.bits[1];
        return *this;
    }
};

class BspQuery {
public:
    // Prepares the grids and regions over the finished tree's layout. The
    // tree must outlive the query and not be built again meanwhile.
    explicit BspQuery(const BspTree &tree);

    // Equal to tree.intersects(start, end, nullptr, false, nullptr).
    bool intersects(const vec3 &start, const vec3 &end) const;

    class Ends;

    // Starts anywhere in the box from lo to hi, for the fan ends `ends`:
    // which ends' segments may hit a node's triangles is worked out for
    // the whole box, per node as the walks first need it. Holds what it
    // has worked out; one per thread.
    class Box {
    public:
        Box(const BspQuery &query, const Ends &ends, const vec3 &lo, const vec3 &hi);

    private:
        friend class BspQuery;
        friend class Ends;
        // What the box has worked out for one node: the ends judged, and
        // those among them that may hit. Kept in a small open-addressed
        // table of the nodes the walks reach, so that a box costs memory in
        // proportion to those and not to the whole tree.
        struct Judged {
            int node;  // -1 for a free slot
            BspEndMask known, may;
        };
        Judged &judged(int node);

        double centre[3], half[3];
        bool cull;          // false for a box too far out to judge
        std::vector<Judged> table;  // a power of two long, at most half full
        size_t used = 0;
    };

    // The ends whose segment from start hits a triangle: bit i for
    // intersects(start, ends[i]). With a box that holds start, a node's
    // triangles are tested only for the ends the box lets through.
    BspEndMask blockedEnds(const vec3 &start, const Ends &ends, Box *box = nullptr) const;

    // The same for up to BSP_BLOCK_STARTS starts at once (a block of voxels)
    // in one walk: blocked[k] = blockedEnds(starts[k], ends, box). The box,
    // when given, holds every start.
    void blockedEndsOfBlock(const vec3 *starts, int count, const Ends &ends, Box *box, BspEndMask *blocked) const;

    // Up to BSP_BLOCK_STARTS centres pushed out of the triangles, each as
    // repeated tree.pushSphere(centre, radius) calls would push it: pass
    // after pass until a pass moves nothing or leaves it in place, at most
    // `passes` passes (with the lane kernels, the centres side by side).
    void pushSpheres(vec3 *centres, int count, float radius, int passes) const;

    // What the query keeps per node of the tree's layout besides it.
    struct NodeCull {
        int grid = -1;             // its grid, -1 to test all its triangles
        // Where its triangles lie (-1: anywhere): regionCount regions from
        // `region`, the rectangle of the well-shaped triangles when `whole`,
        // then `groups` rectangles of separate groups of them (0 when they
        // form one), then `thin` regions of one thin triangle each.
        int region = -1, regionCount = 0, groups = 0, thin = 0;
        bool whole = false;
    };
    struct Grid {
        vec3 u, v;                 // in-plane axes
        float u0, v0, uScale, vScale;
        int nu, nv;
        unsigned cells;            // first of nu * nv + 1 cell starts
        unsigned always, alwaysCount;  // triangles tested at every crossing
    };
    // A convex part of a node's plane bounded by up to four lines, each a
    // point, a direction and the unit direction in the plane towards the
    // inside.
    struct Region {
        int lines;
        // Per line: a point on it, its direction, and the inward direction.
        double point[4][3], along[4][3], inward[4][3];
    };

    // The fixed ends of a fan, prepared for this query.
    class Ends {
    public:
        // At most BSP_FAN_MAX_ENDS ends; pyramids kept up to pyramidBytes.
        Ends(const BspQuery &query, const vec3 *ends, int count, size_t pyramidBytes = BSP_FAN_PYRAMID_BYTES);
        int size() const { return int(points.size()); }
        // Bytes the ends hold.
        size_t memoryBytes() const;

    private:
        friend class BspQuery;
        std::vector<vec3> points;
        // Per node: the ends strictly behind its plane (crossed from a start
        // in front of it) and those strictly in front (crossed from a start
        // on or behind it).
        std::vector<BspEndMask> behind, inFront;
        // Per node region and end: the planes through the end and the
        // region's sides, facing into the pyramid they bound. Every start
        // whose segment to the end crosses the node's plane in the region
        // lies inside it. `always` where the end lies too near the plane
        // for the crossing point to be known closely.
        struct Pyramid {
            double m[4][3];
            int planes;
            bool always;
        };
        // The pyramid of region r (of node `node`) for end i.
        Pyramid makePyramid(const BspQuery &query, int node, int r, size_t i) const;
        // The plane through region line j, moved outwards by `widen`, and
        // the point L, facing the region's inside; false when L lies
        // (nearly) on the line.
        static bool linePlane(const Region &region, int j, const double L[3], double widen, double m[3]);
        // The cluster planes of node n's stored regions.
        void makeClusters(const BspQuery &query, size_t n);
        // Whether region r's pyramid for end i may hold a start of the box.
        bool holds(const BspQuery &query, int node, size_t r, size_t i, const Box &box) const;
        // Region by region, in chunks of bsp_lanes::kEndChunk ends, for the
        // first `storedRegions` regions; the pyramids of the others are made
        // when a box asks for them, so that the ends' memory stays bounded
        // however many regions the tree has (see BSP_FAN_PYRAMID_BYTES).
        std::unique_ptr<bsp_lanes::PyramidChunk[]> pyramids;
        size_t pyramidCount = 0;
        std::vector<bsp_lanes::EndChunk> chunks;  // the points in double, chunk by chunk
        // Per stored region, for the ends behind the node's plane and for
        // those in front of it.
        std::unique_ptr<bsp_lanes::ClusterPlanes[]> clusters;
        size_t storedRegions = 0;
        double reach = -1;              // starts beyond this are never culled
        double error = 0, eps = 0, longest = 0, firm = 0;  // the rounding allowances
    };

    // Bytes the query holds besides the tree's layout.
    size_t memoryBytes() const;

private:
    using Layout = bsp_detail::QueryNode;
    bool crossedHit(const Layout &node, const NodeCull &cull, float s0, const vec3 &start, const vec3 &end) const;
    // The ends of `wanted` whose segments from the box may hit node index's
    // triangles, judged with the lane kernels when given.
    // `side`: 0 when the wanted ends lie behind the node's plane, 1 in
    // front of it.
    BspEndMask mayHit(Box &box, const Ends &ends, int index, int side, const BspEndMask &wanted,
                      const bsp_lanes::Kernels *kernels = nullptr) const;
    bool leafHit(const Layout &node, const vec3 &start, const vec3 &end) const;

    // The steps of preparing one node: the triangles' bounds in its plane,
    // its grid, the grid's tiles, and its regions.
    struct Bounds {
        double u0, u1, v0, v1;
    };
    struct NodeBounds;
    // What the nodes of one piece of the layout add, numbered from the
    // piece's own start (the pieces are made side by side, then joined).
    struct NodeParts {
        std::vector<Grid> grids;
        std::vector<Region> regions;
        std::vector<unsigned> cellStarts, cellItems;
    };
    void prepareNode(int index, NodeParts &out);
    bool boundTriangles(const Layout &node, NodeBounds &b) const;
    void makeGrid(const Layout &node, NodeCull &cull, NodeBounds &b, NodeParts &out) const;
    void makeRegions(const Layout &node, NodeCull &cull, const NodeBounds &b, NodeParts &out) const;

    const BspTree *tree = nullptr;
    const bsp_detail::QueryNode *nodes = nullptr;
    const bsp_detail::QueryTriangle *triangles = nullptr;
    size_t nodeCount = 0;
    std::vector<NodeCull> culls;       // per node
    std::vector<Grid> grids;
    std::vector<Region> regions;
    std::vector<unsigned> cellStarts;  // per grid, nu * nv + 1 entries
    std::vector<unsigned> cellItems;   // triangle positions, cell by cell, and the always lists
    std::vector<bsp_lanes::GridView> gridViews;  // per grid, as the lane kernels read it
    unsigned depth = 0;        // nodes on the longest path from the root
    float farLimit = 0;        // crossing points beyond this test every triangle
    double extent = 0;         // the largest coordinate of the triangles with bounds
};
