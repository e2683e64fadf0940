// BspQuery: a built BspTree laid out again for fast two-sided segment tests
// without hit point, the light volume map's shadow rays.
//
// Rule: every answer is the tree's own, bit for bit: the same nodes are
// visited under the same conditions and the same floating-point operations
// decide the side of each plane, the crossing point and whether it lies in
// a triangle. Only the choice of which of a node's triangles to test
// changes: a node with many triangles keeps a grid over its plane, and a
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
#include <vector>

#include "geometry/bsp_tree.h"
#include "utilities/vector_math.h"

constexpr int BSP_FAN_MAX_ENDS = 128;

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
};

class BspQuery {
public:
    // Lays out the finished tree; the tree may be destroyed afterwards.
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
        double c[3], h[3];  // centre and half size
        bool cull;          // false for a box too far out to judge
        std::vector<BspEndMask> known, may;  // per node: ends judged, and those that may hit
    };

    // The ends whose segment from start hits a triangle: bit i for
    // intersects(start, ends[i]). With a box that holds start, a node's
    // triangles are tested only for the ends the box lets through.
    BspEndMask blockedEnds(const vec3 &start, const Ends &ends, Box *box = nullptr) const;

    struct Node {
        vec3 normal;
        float offset;
        int front, back;           // positions in the node array, -1 for none
        unsigned first, count;     // the node's triangles
        int grid;                  // its grid, -1 to test all its triangles
        // Where its triangles lie (-1: anywhere): regionCount regions from
        // `region`, the rectangle of the well-shaped triangles when `whole`,
        // then `groups` rectangles of separate groups of them (0 when they
        // form one), then `thin` regions of one thin triangle each.
        int region, regionCount, groups, thin;
        bool whole;
        bool leaf;                 // a leaf list: each triangle in its own plane
    };
    struct Triangle {
        vec3 corner[3];
        vec3 edge[3];              // inward edge directions in the node's plane
        vec3 ownNormal;            // leaf lists: the triangle's own plane
        float ownOffset;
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
        double q[4][3], t[4][3], w[4][3];
    };

    // The fixed ends of a fan, prepared for this query.
    class Ends {
    public:
        // At most BSP_FAN_MAX_ENDS ends.
        Ends(const BspQuery &query, const vec3 *ends, int count);
        int size() const { return int(points.size()); }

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
        std::vector<Pyramid> pyramids;  // region by region, end by end
        double reach = 0;               // starts beyond this are never culled
    };

private:
    bool crossedHit(const Node &node, float s0, const vec3 &start, const vec3 &end) const;
    // The ends of `wanted` whose segments from the box may hit node index's triangles.
    BspEndMask mayHit(Box &box, const Ends &ends, int index, const BspEndMask &wanted) const;
    bool leafHit(const Node &node, const vec3 &start, const vec3 &end) const;
    void prepareNode(Node &node);

    std::vector<Node> nodes;
    std::vector<Triangle> triangles;
    std::vector<Grid> grids;
    std::vector<Region> regions;
    std::vector<unsigned> cellStarts;  // per grid, nu * nv + 1 entries
    std::vector<unsigned> cellItems;   // triangle positions, cell by cell, and the always lists
    unsigned depth = 0;        // nodes on the longest path from the root
    float farLimit = 0;        // crossing points beyond this test every triangle
};
