// The lane kernels, written once over a lane type L and compiled in one
// file per instruction set (bsp_lanes_avx2.cpp, bsp_lanes_avx512.cpp),
// each inside a namespace of its own so that nothing compiled for one
// instruction set is shared with another file.
//
// L provides: N lanes of float F and int32 I vectors, ND lanes of double D
// and int64 Q vectors, and
//   static unsigned bits(I m)  - lane k's sign bit as bit k,
//   static unsigned bits(Q m)  - the same for the double lanes,
//   ge, gt, le (F, F), equal (I, I) - the comparison's lanes as bits, as
//                                C++ compares (false where a lane is not a number).
// Every float operation below is the scalar test's own (bsp_layout.h,
// BspQuery::crossedHit, BspQuery::mayHit), in its order; the files are
// compiled with -ffp-contract=off so that no product and sum fuse.
//
// Included only by the kernels' files, after defining L's types.

namespace kernels {

using bsp_detail::QueryTriangle;
using bsp_lanes::ClusterPlanes;
using bsp_lanes::Crossing;
using bsp_lanes::EndChunk;
using bsp_lanes::GridView;
using bsp_lanes::kEndChunk;
using bsp_lanes::kStarts;
using bsp_lanes::PyramidChunk;

template <class V, class S>
inline V splat(S s) {
    V v;
    for (unsigned k = 0; k < sizeof(V) / sizeof(S); k++) v[k] = s;
    return v;
}

template <class V, class S>
inline V load(const S *p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// a where the mask is set, b elsewhere.
template <class I>
inline I pick(I mask, I a, I b) {
    return (a & mask) | (b & ~mask);
}

template <class L>
inline typename L::F absolute(typename L::F a) {
    using I = typename L::I;
    return (typename L::F)((I)a & splat<I>(int32_t(0x7fffffff)));
}

// The lanes whose point lies over the triangle: the three edge tests of
// bsp_detail::inside, each dot(edge, p - corner) >= 0.
template <class L>
inline unsigned insideLanes(const QueryTriangle &t, typename L::F px, typename L::F py, typename L::F pz) {
    using F = typename L::F;
    unsigned all = ~0u;
    for (int e = 0; e < 3 && all != 0; e++) {
        const F dx = px - splat<F>(t.corner[e].x), dy = py - splat<F>(t.corner[e].y), dz = pz - splat<F>(t.corner[e].z);
        const F d = splat<F>(t.edge[e].x) * dx + splat<F>(t.edge[e].y) * dy + splat<F>(t.edge[e].z) * dz;
        all &= L::ge(d, splat<F>(0.0f));
    }
    return all;
}

// The lanes of `lanes` over one of the triangles listed (positions into
// `triangles`); a lane stops being tested once it is over one.
template <class L>
inline unsigned listHits(const QueryTriangle *triangles, const unsigned *items, unsigned count, typename L::F px,
                         typename L::F py, typename L::F pz, unsigned lanes) {
    unsigned hit = 0;
    for (unsigned k = 0; k < count && lanes != 0; k++) {
        const unsigned h = insideLanes<L>(triangles[items[k]], px, py, pz) & lanes;
        hit |= h;
        lanes &= ~h;
    }
    return hit;
}

// The same for a run of consecutive triangles.
template <class L>
inline unsigned runHits(const QueryTriangle *triangles, unsigned count, typename L::F px, typename L::F py,
                        typename L::F pz, unsigned lanes) {
    unsigned hit = 0;
    for (unsigned k = 0; k < count && lanes != 0; k++) {
        const unsigned h = insideLanes<L>(triangles[k], px, py, pz) & lanes;
        hit |= h;
        lanes &= ~h;
    }
    return hit;
}

template <class L>
uint64_t crossingHits(const Crossing &node, const float end[3], uint64_t lanes) {
    using F = typename L::F;
    using I = typename L::I;
    constexpr int N = L::N;
    constexpr unsigned kAll = N == 32 ? ~0u : (1u << N) - 1;
    const F nx = splat<F>(node.normal[0]), ny = splat<F>(node.normal[1]), nz = splat<F>(node.normal[2]);
    const F ex = splat<F>(end[0]), ey = splat<F>(end[1]), ez = splat<F>(end[2]);
    const F farLimit = splat<F>(node.farLimit);
    uint64_t hits = 0;
    for (int base = 0; base < kStarts; base += N) {
        const unsigned active = unsigned(lanes >> base) & kAll;
        if (active == 0) continue;
        const F sx = load<F>(node.x + base), sy = load<F>(node.y + base), sz = load<F>(node.z + base);
        const F s0 = load<F>(node.s0 + base);
        // bsp_detail::crossingPoint: t = s0 / dot(normal, start - end), then
        // start + t * (end - start).
        const F den = nx * (sx - ex) + ny * (sy - ey) + nz * (sz - ez);
        const F t = s0 / den;
        const F px = sx + (ex - sx) * t, py = sy + (ey - sy) * t, pz = sz + (ez - sz) * t;
        unsigned hit = 0;
        if (node.grid == nullptr) {
            hit = runHits<L>(node.triangles, node.count, px, py, pz, active);
        } else {
            const GridView &g = *node.grid;
            const unsigned nearby = L::le(absolute<L>(px), farLimit) & L::le(absolute<L>(py), farLimit) &
                                    L::le(absolute<L>(pz), farLimit) & active;
            // Far crossings test every triangle, as the scalar test does.
            if ((active & ~nearby) != 0) hit |= runHits<L>(node.triangles, node.count, px, py, pz, active & ~nearby);
            unsigned open = nearby;
            if (open != 0 && g.alwaysCount != 0) {
                open &= ~listHits<L>(node.allTriangles, g.always, g.alwaysCount, px, py, pz, open);
                hit |= nearby & ~open;
            }
            if (open != 0) {
                // (dot(u, p) - u0) * uScale and the same along v.
                const F gx = (splat<F>(g.u[0]) * px + splat<F>(g.u[1]) * py + splat<F>(g.u[2]) * pz - splat<F>(g.u0)) *
                             splat<F>(g.uScale);
                const F gy = (splat<F>(g.v[0]) * px + splat<F>(g.v[1]) * py + splat<F>(g.v[2]) * pz - splat<F>(g.v0)) *
                             splat<F>(g.vScale);
                const I inGrid = (gx >= splat<F>(-1.0f)) & (gx < splat<F>(float(g.nu + 1))) &
                                 (gy >= splat<F>(-1.0f)) & (gy < splat<F>(float(g.nv + 1)));
                open &= L::bits(inGrid);
                // Within [-1, n + 1) truncation and floor differ only on
                // (-1, 0), which the clamp to [0, n - 1] makes 0 either way.
                // Lanes outside the grid convert 0 instead.
                I iu = __builtin_convertvector((F)((I)gx & inGrid), I);
                I iv = __builtin_convertvector((F)((I)gy & inGrid), I);
                const I zero = splat<I>(0), lastU = splat<I>(g.nu - 1), lastV = splat<I>(g.nv - 1);
                iu = pick(iu < zero, zero, iu);
                iu = pick(iu > lastU, lastU, iu);
                iv = pick(iv < zero, zero, iv);
                iv = pick(iv > lastV, lastV, iv);
                const I cell = iv * splat<I>(g.nu) + iu;
                alignas(64) int32_t cells[N];
                std::memcpy(cells, &cell, sizeof cells);
                // The lanes in one cell test its triangles together.
                while (open != 0) {
                    const int32_t c = cells[__builtin_ctz(open)];
                    const unsigned same = L::equal(cell, splat<I>(c)) & open;
                    open &= ~same;
                    const unsigned first = g.cellStarts[c], last = g.cellStarts[c + 1];
                    hit |= listHits<L>(node.allTriangles, node.items + first, last - first, px, py, pz, same);
                }
            }
        }
        hits |= uint64_t(hit) << base;
    }
    return hits;
}

// BspQuery::mayHit's test of one pyramid for a box, kEndChunk ends at once:
// an end is ruled out when, for one of its planes, the box's farthest point
// along the plane's normal, dot(m, centre - L) + |m| . half, is below -1e-3.
template <class L>
uint32_t pyramidsHold(const PyramidChunk &p, int planes, const EndChunk &ends, const double centre[3],
                      const double half[3]) {
    using D = typename L::D;
    using Q = typename L::Q;
    constexpr int ND = L::ND;
    static_assert(kEndChunk % ND == 0, "whole vectors of ends");
    const D cx = splat<D>(centre[0]), cy = splat<D>(centre[1]), cz = splat<D>(centre[2]);
    const D hx = splat<D>(half[0]), hy = splat<D>(half[1]), hz = splat<D>(half[2]);
    const Q magnitude = splat<Q>(int64_t(0x7fffffffffffffffll));
    uint32_t outside = 0;
    for (int base = 0; base < kEndChunk; base += ND) {
        const D dx = cx - load<D>(ends.x + base), dy = cy - load<D>(ends.y + base), dz = cz - load<D>(ends.z + base);
        Q out = splat<Q>(int64_t(0));
        for (int k = 0; k < planes; k++) {
            const D m0 = load<D>(p.m[k][0] + base), m1 = load<D>(p.m[k][1] + base), m2 = load<D>(p.m[k][2] + base);
            const D a0 = (D)((Q)m0 & magnitude), a1 = (D)((Q)m1 & magnitude), a2 = (D)((Q)m2 & magnitude);
            const D most = m0 * dx + m1 * dy + m2 * dz + a0 * hx + a1 * hy + a2 * hz;
            out |= most < splat<D>(-1e-3);
        }
        outside |= L::bits(out) << base;
    }
    return (~outside | p.always) & ((1u << kEndChunk) - 1);
}

// Whether the box lies outside all 8 planes of one of the cluster's lines
// (each judged as pyramidsHold judges a plane).
template <class L>
bool clusterMisses(const ClusterPlanes &p, const double centre[3], const double half[3]) {
    using D = typename L::D;
    using Q = typename L::Q;
    constexpr int ND = L::ND;
    constexpr unsigned kAll = (1u << kEndChunk) - 1;
    const D cx = splat<D>(centre[0]), cy = splat<D>(centre[1]), cz = splat<D>(centre[2]);
    const D hx = splat<D>(half[0]), hy = splat<D>(half[1]), hz = splat<D>(half[2]);
    const Q magnitude = splat<Q>(int64_t(0x7fffffffffffffffll));
    for (int k = 0; k < p.lines; k++) {
        unsigned outside = 0;
        for (int base = 0; base < kEndChunk; base += ND) {
            const D dx = cx - load<D>(p.corner[0] + base), dy = cy - load<D>(p.corner[1] + base),
                    dz = cz - load<D>(p.corner[2] + base);
            const D m0 = load<D>(p.m[k][0] + base), m1 = load<D>(p.m[k][1] + base), m2 = load<D>(p.m[k][2] + base);
            const D a0 = (D)((Q)m0 & magnitude), a1 = (D)((Q)m1 & magnitude), a2 = (D)((Q)m2 & magnitude);
            const D most = m0 * dx + m1 * dy + m2 * dz + a0 * hx + a1 * hy + a2 * hz;
            outside |= L::bits((Q)(most < splat<D>(-1e-3))) << base;
        }
        if (outside == kAll) return true;
    }
    return false;
}

template <class L>
uint64_t planeSides(const float normal[3], float offset, const float *x, const float *y, const float *z, float *s0,
                    uint64_t lanes) {
    using F = typename L::F;
    constexpr int N = L::N;
    constexpr unsigned kAll = N == 32 ? ~0u : (1u << N) - 1;
    const F nx = splat<F>(normal[0]), ny = splat<F>(normal[1]), nz = splat<F>(normal[2]), d = splat<F>(offset);
    uint64_t inFront = 0;
    for (int base = 0; base < kStarts; base += N) {
        const unsigned active = unsigned(lanes >> base) & kAll;
        if (active == 0) continue;
        // bsp_detail::planeDistance: dot(normal, p) + offset.
        const F s = nx * load<F>(x + base) + ny * load<F>(y + base) + nz * load<F>(z + base) + d;
        std::memcpy(s0 + base, &s, sizeof s);
        inFront |= uint64_t(L::gt(s, splat<F>(0.0f)) & active) << base;
    }
    return inFront;
}

// Bits 2k and 2k + 1 of b folded into bit k, for `pairs` pairs.
inline unsigned foldPairs(unsigned b, int pairs) {
    unsigned out = 0;
    for (int k = 0; k < pairs; k++) out |= ((b >> (2 * k)) & 3u ? 1u : 0u) << k;
    return out;
}

template <class L>
uint64_t reaching(const uint64_t *open, const uint64_t ends[2], uint64_t starts) {
    using Q = typename L::Q;
    constexpr int ND = L::ND, kPer = ND / 2;  // starts per vector
    Q pattern;
    for (int k = 0; k < ND; k++) pattern[k] = int64_t(ends[k & 1]);
    const Q zero = splat<Q>(int64_t(0));
    uint64_t out = 0;
    for (int base = 0; base < kStarts; base += kPer) {
        if (((starts >> base) & ((uint64_t(1) << kPer) - 1)) == 0) continue;
        const Q words = load<Q>(reinterpret_cast<const int64_t *>(open + 2 * base));
        out |= uint64_t(foldPairs(L::bits((Q)((words & pattern) != zero)), kPer)) << base;
    }
    return out & starts;
}

template <class L>
void endsOfStarts(const uint64_t *open, uint64_t starts, uint64_t out[2]) {
    using Q = typename L::Q;
    constexpr int ND = L::ND, kPer = ND / 2;
    Q shift;
    for (int k = 0; k < ND; k++) shift[k] = k / 2;
    const Q one = splat<Q>(int64_t(1)), zero = splat<Q>(int64_t(0));
    Q all = zero;
    for (int base = 0; base < kStarts; base += kPer) {
        const uint64_t chunk = (starts >> base) & ((uint64_t(1) << kPer) - 1);
        if (chunk == 0) continue;
        const Q taken = zero - ((splat<Q>(int64_t(chunk)) >> shift) & one);
        all |= load<Q>(reinterpret_cast<const int64_t *>(open + 2 * base)) & taken;
    }
    uint64_t even = 0, odd = 0;
    for (int k = 0; k < ND; k += 2) {
        even |= uint64_t(all[k]);
        odd |= uint64_t(all[k + 1]);
    }
    out[0] = even;
    out[1] = odd;
}

template <class L>
uint64_t leafHits(const QueryTriangle *triangles, unsigned count, const float *x, const float *y, const float *z,
                  const float end[3], uint64_t lanes) {
    using F = typename L::F;
    constexpr int N = L::N;
    constexpr unsigned kAll = N == 32 ? ~0u : (1u << N) - 1;
    const F ex = splat<F>(end[0]), ey = splat<F>(end[1]), ez = splat<F>(end[2]);
    uint64_t hits = 0;
    for (int base = 0; base < kStarts; base += N) {
        unsigned open = unsigned(lanes >> base) & kAll;
        if (open == 0) continue;
        const F sx = load<F>(x + base), sy = load<F>(y + base), sz = load<F>(z + base);
        for (unsigned k = 0; k < count && open != 0; k++) {
            const QueryTriangle &t = triangles[k];
            // bsp_detail::planeDistance of the end, then of the starts, and
            // bsp_detail::crosses: from the front to behind, or from on or
            // behind the plane to the front.
            const float s1 = t.ownNormal.x * end[0] + t.ownNormal.y * end[1] + t.ownNormal.z * end[2] + t.ownOffset;
            if (!(s1 < 0.0f) && !(s1 > 0.0f)) continue;
            const F nx = splat<F>(t.ownNormal.x), ny = splat<F>(t.ownNormal.y), nz = splat<F>(t.ownNormal.z);
            const F s0 = nx * sx + ny * sy + nz * sz + splat<F>(t.ownOffset);
            const unsigned inFront = L::gt(s0, splat<F>(0.0f));
            const unsigned crossing = (s1 < 0.0f ? inFront : ~inFront) & open;
            if (crossing == 0) continue;
            const F den = nx * (sx - ex) + ny * (sy - ey) + nz * (sz - ez);
            const F tt = s0 / den;
            const F px = sx + (ex - sx) * tt, py = sy + (ey - sy) * tt, pz = sz + (ez - sz) * tt;
            const unsigned hit = insideLanes<L>(t, px, py, pz) & crossing;
            open &= ~hit;
            hits |= uint64_t(hit) << base;
        }
    }
    return hits;
}

// Lane k set where bit k of `bits` is.
template <class L>
inline typename L::I laneMask(unsigned bits) {
    using I = typename L::I;
    I index;
    for (int k = 0; k < L::N; k++) index[k] = k;
    return splat<I>(int32_t(0)) - ((splat<I>(int32_t(bits)) >> index) & splat<I>(int32_t(1)));
}

// a moved by `step` in the lanes of `mask`.
template <class L>
inline typename L::F movedIn(typename L::I mask, typename L::F a, typename L::F moved) {
    using I = typename L::I;
    return (typename L::F)pick<I>(mask, (I)moved, (I)a);
}

// One pass of BspTree's push (pushOut in bsp_tree.cpp) for the lanes of
// `lanes`: the same nodes in the same order for each lane (front subtree
// before back), each lane moved by the same operations. The lanes moved.
template <class L>
unsigned pushPass(const bsp_detail::QueryNode *nodes, const QueryTriangle *triangles, typename L::F &cx,
                  typename L::F &cy, typename L::F &cz, float radius, unsigned lanes, bsp_lanes::PushEntry *stack) {
    using F = typename L::F;
    const F r = splat<F>(radius), minusR = splat<F>(-radius), zero = splat<F>(0.0f);
    unsigned moved = 0;
    int top = 0;
    stack[top++] = {0, lanes};
    while (top > 0) {
        const bsp_lanes::PushEntry entry = stack[--top];
        const bsp_detail::QueryNode &node = nodes[entry.node];
        if (node.leaf) {
            // Each triangle as a node of its own plane would, in list order.
            for (unsigned k = 0; k < node.count; k++) {
                const QueryTriangle &t = triangles[node.first + k];
                const F nx = splat<F>(t.ownNormal.x), ny = splat<F>(t.ownNormal.y), nz = splat<F>(t.ownNormal.z);
                const F sd = nx * cx + ny * cy + nz * cz + splat<F>(t.ownOffset);
                unsigned m = L::lt(absolute<L>(sd), r) & entry.lanes;
                if (m == 0) continue;
                m &= insideLanes<L>(t, cx, cy, cz);
                if (m == 0) continue;
                const auto mask = laneMask<L>(m);
                const F step = r - sd;
                cx = movedIn<L>(mask, cx, cx + nx * step);
                cy = movedIn<L>(mask, cy, cy + ny * step);
                cz = movedIn<L>(mask, cz, cz + nz * step);
                moved |= m;
            }
            continue;
        }
        const F nx = splat<F>(node.normal.x), ny = splat<F>(node.normal.y), nz = splat<F>(node.normal.z);
        const F sd = nx * cx + ny * cy + nz * cz + splat<F>(node.offset);
        const unsigned near = L::lt(absolute<L>(sd), r) & entry.lanes;
        if (node.count > 0 && near != 0) {
            // The triangle that decides each lane's direction: the first
            // one its centre lies over, or the first of those whose front
            // faces the centre.
            unsigned searching = near, chosen = 0, chosenBack = 0;
            const unsigned below = L::le(sd, zero), above = L::ge(sd, zero);
            for (unsigned k = 0; k < node.count && searching != 0; k++) {
                const QueryTriangle &t = triangles[node.first + k];
                const unsigned over = insideLanes<L>(t, cx, cy, cz) & searching;
                if (over == 0) continue;
                const unsigned first = over & ~chosen;
                const unsigned faces = over & (t.facesBack ? below : above);
                const unsigned taken = first | faces;
                chosen |= taken;
                chosenBack = t.facesBack ? chosenBack | taken : chosenBack & ~taken;
                searching &= ~faces;
            }
            if (chosen != 0) {
                // To exactly radius in front of the triangle: along the
                // node's normal, or against it for one facing the other way.
                const auto back = laneMask<L>(chosen & chosenBack), front = laneMask<L>(chosen & ~chosenBack);
                const F backStep = r + sd, frontStep = r - sd;
                cx = movedIn<L>(back, movedIn<L>(front, cx, cx + nx * frontStep), cx - nx * backStep);
                cy = movedIn<L>(back, movedIn<L>(front, cy, cy + ny * frontStep), cy - ny * backStep);
                cz = movedIn<L>(back, movedIn<L>(front, cz, cz + nz * frontStep), cz - nz * backStep);
                moved |= chosen;
            }
        }
        // Both sides use the distance from before the move; the back side
        // goes on the stack first, so the front subtree is done before it.
        const unsigned toBack = L::lt(sd, r) & entry.lanes, toFront = L::gt(sd, minusR) & entry.lanes;
        if (node.back >= 0 && toBack != 0) stack[top++] = {node.back, toBack};
        if (node.front >= 0 && toFront != 0) stack[top++] = {node.front, toFront};
    }
    return moved;
}

template <class L>
void pushSpheres(const bsp_detail::QueryNode *nodes, const QueryTriangle *triangles, float *x, float *y, float *z,
                 float radius, int passes, uint64_t lanes, bsp_lanes::PushEntry *stack) {
    using F = typename L::F;
    constexpr int N = L::N;
    constexpr unsigned kAll = N == 32 ? ~0u : (1u << N) - 1;
    for (int base = 0; base < kStarts; base += N) {
        unsigned open = unsigned(lanes >> base) & kAll;
        if (open == 0) continue;
        F cx = load<F>(x + base), cy = load<F>(y + base), cz = load<F>(z + base);
        for (int pass = 0; pass < passes && open != 0; pass++) {
            const F bx = cx, by = cy, bz = cz;
            const unsigned moved = pushPass<L>(nodes, triangles, cx, cy, cz, radius, open, stack);
            // A lane stops when its pass moved nothing or left it in place.
            const unsigned same = L::eq(cx, bx) & L::eq(cy, by) & L::eq(cz, bz);
            open &= moved & ~same;
        }
        std::memcpy(x + base, &cx, sizeof cx);
        std::memcpy(y + base, &cy, sizeof cy);
        std::memcpy(z + base, &cz, sizeof cz);
    }
}

}  // namespace kernels
