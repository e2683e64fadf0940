// The block walk's inner tests in SIMD lanes: the crossing tests of one
// segment end against up to 64 starts at once (16 starts per instruction
// with AVX-512, 8 with AVX2), and the culling pyramids of 8 ends at once in
// double precision.
//
// Rule: a lane does exactly the IEEE operations of the scalar test
// (bsp_layout.h), in the same order and precision: the files of the lane
// kernels and the scalar ones they must agree with are compiled without
// contraction into fused multiply-adds, with true division and no flushing
// of subnormals, so every lane's answer is bit for bit the tree's.
//
// The kernels' files see only this header and the layout's plain structs:
// they are compiled for another instruction set, and an inline function
// they shared with the rest of the program could end up in it compiled
// that way.
#pragma once

#include <cstdint>

#include "geometry/bsp_layout.h"

// The instruction sets the kernels run on.
enum class BspLanes { Scalar, Avx2, Avx512 };

// Its name as the switch below spells it: "scalar", "avx2" or "avx512".
const char *bspLanesName(BspLanes lanes);
// Whether this build and this processor can run the kernels of `lanes`.
bool bspLanesAvailable(BspLanes lanes);
// The kernels the queries use: the widest available, unless the environment
// variable TARVO_BSP_LANES names another available one (scalar, avx2 or
// avx512) or bspForceLanes chose one.
BspLanes bspLanes();
// Uses `lanes` from now on (tests and benchmarks compare the paths); false,
// changing nothing, when it is not available. Not to be called while a
// query runs on another thread.
bool bspForceLanes(BspLanes lanes);

namespace bsp_lanes {

constexpr int kStarts = 64;  // starts of a block, the lanes of one call
constexpr int kEndChunk = 8; // ends judged together by the culls

// A node's plane grid as the crossing test reads it (see BspQuery::Grid).
struct GridView {
    float u[3], v[3];
    float u0, v0, uScale, vScale;
    int nu, nv;
    const unsigned *cellStarts;  // nu * nv + 1 starts into items
    const unsigned *always;      // triangles tested at every crossing
    unsigned alwaysCount;
};

// The crossing tests of one node for a block of starts.
struct Crossing {
    float normal[3];
    const bsp_detail::QueryTriangle *triangles;  // the node's own, count of them
    unsigned count;
    const GridView *grid;            // null: every crossing tests every triangle
    const unsigned *items;           // triangle positions (grid cells, always list)
    const bsp_detail::QueryTriangle *allTriangles;  // what items index
    float farLimit;                  // crossing points beyond: every triangle
    // Per start (kStarts each, 64-byte aligned): the start and its signed
    // distance from the node's plane.
    const float *x, *y, *z, *s0;
};

// A region's culling pyramids for kEndChunk ends: plane j's normal
// component k of end e at m[j][k][e], and which ends are always tested.
struct PyramidChunk {
    double m[4][3][kEndChunk];
    uint32_t always;  // a bit per end
};

// kEndChunk ends' points in double, x, y and z of each.
struct EndChunk {
    double x[kEndChunk], y[kEndChunk], z[kEndChunk];
};

// A region's planes for a cluster of ends (those on one side of the node's
// plane): for each of its lines, the planes through the line, moved out by
// the largest widening among the ends, and each corner of the ends'
// bounding box (kEndChunk = 8 corners). Every end's pyramid plane of that
// line lies between two of them, so a box outside all of a line's planes
// is outside the pyramid of every end of the cluster.
struct ClusterPlanes {
    double m[4][3][kEndChunk];      // line j, component k, corner e
    double corner[3][kEndChunk];
    int lines;                      // 0: no cluster test
};

// An entry of the push's walk: a node and the lanes that reach it.
struct PushEntry {
    int node;
    uint32_t lanes;
};

struct Kernels {
    // The starts of `lanes` whose segment to `end` (which crosses the node's
    // plane from each of them) hits one of the node's triangles.
    uint64_t (*crossingHits)(const Crossing &node, const float end[3], uint64_t lanes);
    // The ends of the chunk whose pyramid (of `planes` planes) may hold a
    // start of the box with this centre and half size.
    uint32_t (*pyramidsHold)(const PyramidChunk &pyramids, int planes, const EndChunk &ends, const double centre[3],
                             const double half[3]);
    // Whether a box misses the pyramids of every end of a cluster at once.
    bool (*clusterMisses)(const ClusterPlanes &planes, const double centre[3], const double half[3]);
    // The walk's own steps over a block's starts. planeSides: s0[v] =
    // dot(normal, start v) + offset for the starts of `lanes` (others may be
    // written too), and those of them with s0 > 0. `open` holds kStarts end
    // masks of two words: reaching gives the starts of `starts` with an end
    // of `ends` open, endsOfStarts the union of the masks of `starts`.
    uint64_t (*planeSides)(const float normal[3], float offset, const float *x, const float *y, const float *z,
                           float *s0, uint64_t lanes);
    uint64_t (*reaching)(const uint64_t *open, const uint64_t ends[2], uint64_t starts);
    void (*endsOfStarts)(const uint64_t *open, uint64_t starts, uint64_t out[2]);
    // The starts of `lanes` whose segment to `end` hits a triangle of a
    // leaf list (each in its own plane, as BspQuery's leaf test does).
    uint64_t (*leafHits)(const bsp_detail::QueryTriangle *triangles, unsigned count, const float *x, const float *y,
                         const float *z, const float end[3], uint64_t lanes);
    // The centres of `lanes` (kStarts each of x, y, z, 64-byte aligned)
    // pushed out of the triangles as BspTree::pushSphere pushes one, pass
    // after pass until a pass moves nothing or leaves it where it was, at
    // most `passes` passes. `stack` holds at least the tree's depth + 2
    // entries.
    void (*pushSpheres)(const bsp_detail::QueryNode *nodes, const bsp_detail::QueryTriangle *triangles, float *x,
                        float *y, float *z, float radius, int passes, uint64_t lanes, PushEntry *stack);
};

// The kernels of each instruction set; null when the build has none.
const Kernels *avx2Kernels();
const Kernels *avx512Kernels();
// Those of bspLanes(), null for the scalar path.
const Kernels *current();

}  // namespace bsp_lanes
