// Triangles and segments of any values, not numbers, infinities and huge
// ones among them: building the tree and laying out the fast query must
// neither crash nor allocate without bound, and every fast answer (one
// segment, a fan of segments from one start, with and without a box around
// the start, and a block of up to 64 starts walked at once) must be the
// tree's own.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "geometry/bsp_query.h"
#include "geometry/bsp_tree.h"

namespace {

// Reads the input as a stream of values. Most come from one byte on a
// coarse grid (so that corners share planes and edges, where rounding
// matters), some as raw float bits, some as the hostile values themselves.
class Values {
public:
    Values(const uint8_t *data, size_t size) : data(data), size(size) {}
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    float value() {
        const uint8_t kind = byte();
        if (kind < 192) return float(int8_t(byte())) * 8.0f;
        if (kind < 232) {
            uint32_t bits = 0;
            for (int i = 0; i < 4; i++) bits = bits << 8 | byte();
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        static const float special[] = {std::numeric_limits<float>::quiet_NaN(),
                                        std::numeric_limits<float>::infinity(),
                                        -std::numeric_limits<float>::infinity(),
                                        1e38f,
                                        -1e38f,
                                        3.4e38f,
                                        1e37f,
                                        1e7f,
                                        -1e-40f,
                                        0.05f,
                                        -0.05f,
                                        1024.0f};
        return special[(kind - 232) % (sizeof special / sizeof special[0])];
    }
    vec3 point() {
        const float x = value(), y = value();
        return vec3(x, y, value());
    }

private:
    const uint8_t *data;
    size_t size;
    size_t at = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Values in(data, size);
    BspTree tree;
    const int triangles = 1 + in.byte() % 24;
    for (int i = 0; i < triangles && in.more(); i++) {
        const vec3 p = in.point(), q = in.point();
        tree.addTriangle(p, q, in.point(), i);
    }
    // Small limits keep hostile inputs quick; the answers do not depend on them.
    BspBuildLimits limits;
    limits.exactPlaneTests = 20000;
    limits.planeTests = 40000;
    limits.depth = 40;
    tree.build(3, 1, 2, limits);
    const BspQuery query(tree);

    std::vector<vec3> starts, ends;
    while (in.more() && ends.size() < 100) {
        starts.push_back(in.point());
        ends.push_back(in.point());
    }
    if (ends.empty()) return 0;
    for (size_t i = 0; i < ends.size(); i++) {
        if (query.intersects(starts[i], ends[i]) != tree.intersects(starts[i], ends[i], nullptr, false, nullptr))
            std::abort();
    }
    // The fans: every end from each of the first few starts, with a box
    // around the start (from the input, so it may be empty, inverted or
    // not a number: a box that does not hold the start is the caller's
    // error, so the box is widened to hold it).
    const BspQuery::Ends fan(query, ends.data(), int(ends.size()));
    for (size_t k = 0; k < starts.size() && k < 4; k++) {
        const vec3 &start = starts[k];
        const float r = std::fabs(in.value());
        const vec3 lo(std::fmin(start.x - r, start.x), std::fmin(start.y - r, start.y), std::fmin(start.z - r, start.z));
        const vec3 hi(std::fmax(start.x + r, start.x), std::fmax(start.y + r, start.y), std::fmax(start.z + r, start.z));
        BspQuery::Box box(query, fan, lo, hi);
        const BspEndMask plain = query.blockedEnds(start, fan);
        const BspEndMask masked = query.blockedEnds(start, fan, &box);
        for (size_t i = 0; i < ends.size(); i++) {
            const bool expected = tree.intersects(start, ends[i], nullptr, false, nullptr);
            if (plain.test(int(i)) != expected || masked.test(int(i)) != expected) std::abort();
        }
    }
    // All the starts at once, as a block of voxels, in the box around them.
    const int block = int(std::min(starts.size(), size_t(BSP_BLOCK_STARTS)));
    vec3 lo = starts[0], hi = starts[0];
    for (int v = 1; v < block; v++) {
        lo = vec3(std::fmin(lo.x, starts[size_t(v)].x), std::fmin(lo.y, starts[size_t(v)].y), std::fmin(lo.z, starts[size_t(v)].z));
        hi = vec3(std::fmax(hi.x, starts[size_t(v)].x), std::fmax(hi.y, starts[size_t(v)].y), std::fmax(hi.z, starts[size_t(v)].z));
    }
    // With each instruction set this processor has, the lanes' answers too.
    const BspLanes before = bspLanes();
    for (BspLanes lanes : {BspLanes::Scalar, BspLanes::Avx2, BspLanes::Avx512}) {
        if (!bspForceLanes(lanes)) continue;
        BspQuery::Box box(query, fan, lo, hi);
        BspEndMask blocked[BSP_BLOCK_STARTS];
        query.blockedEndsOfBlock(starts.data(), block, fan, &box, blocked);
        for (int v = 0; v < block; v++) {
            for (size_t i = 0; i < ends.size(); i++) {
                if (blocked[v].test(int(i)) != tree.intersects(starts[size_t(v)], ends[i], nullptr, false, nullptr))
                    std::abort();
            }
        }
        // The starts pushed out as the tree pushes each, bit for bit.
        vec3 pushed[BSP_BLOCK_STARTS];
        for (int v = 0; v < block; v++) pushed[v] = starts[size_t(v)];
        query.pushSpheres(pushed, block, 16.0f, 8);
        for (int v = 0; v < block; v++) {
            vec3 expected = starts[size_t(v)];
            for (int pass = 0; pass < 8; pass++) {
                const vec3 before = expected;
                if (!tree.pushSphere(expected, 16.0f)) break;
                if (expected.x == before.x && expected.y == before.y && expected.z == before.z) break;
            }
            if (std::memcmp(&expected, &pushed[v], sizeof expected) != 0) std::abort();
        }
    }
    bspForceLanes(before);
    return 0;
}
