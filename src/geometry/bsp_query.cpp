#include "geometry/bsp_query.h"

#include <algorithm>
#include <cmath>

namespace {

// Lists up to this long are tested one by one; longer ones get a grid.
constexpr unsigned kGridFrom = 6;
// Lists up to this long are split into groups of neighbouring triangles.
constexpr unsigned kGroupAtMost = 4096;
// At most this many groups, and thin triangles, get regions of their own
// (each costs a test per end and block of voxels).
constexpr size_t kRegionsAtMost = 64;

// Whether p lies over the triangle by the tree's rule:
// dot(cross(normal, to - from), p - to) >= 0 for each edge.
inline bool inside(const BspQuery::Triangle &t, const vec3 &p) {
    return dot(t.edge[0], p - t.corner[0]) >= 0.0f && dot(t.edge[1], p - t.corner[1]) >= 0.0f &&
           dot(t.edge[2], p - t.corner[2]) >= 0.0f;
}

// A node's triangle prepared as the tree prepares it: edges in the plane of
// `normal`, turned inwards for a triangle that faces the other way.
BspQuery::Triangle prepare(const BspTriangle &t, const vec3 &normal) {
    BspQuery::Triangle q;
    for (int c = 0; c < 3; c++) q.corner[c] = t.v[c];
    const bool facesBack = dot(cross(t.v[1] - t.v[0], t.v[2] - t.v[0]), normal) < 0.0f;
    q.edge[0] = cross(normal, t.v[0] - t.v[2]);
    q.edge[1] = cross(normal, t.v[1] - t.v[0]);
    q.edge[2] = cross(normal, t.v[2] - t.v[1]);
    if (facesBack) {
        for (vec3 &e : q.edge) e = -e;
    }
    q.ownNormal = normalize(cross(t.v[1] - t.v[0], t.v[2] - t.v[0]));
    q.ownOffset = -dot(q.ownNormal, t.v[0]);
    return q;
}

// The segment strictly crosses a plane where s0 and s1 are its ends'
// distances: from the front (s0 > 0) to behind (s1 < 0), or from on or
// behind it (s0 <= 0) to the front (s1 > 0).
inline bool crosses(float s0, float s1) { return s0 > 0.0f ? s1 < 0.0f : s1 > 0.0f; }

double maxAbs(const vec3 &v) { return std::max({std::fabs(double(v.x)), std::fabs(double(v.y)), std::fabs(double(v.z))}); }

}  // namespace

BspQuery::BspQuery(const BspTree &tree) {
    const BspNode *root = tree.getRoot();
    if (root == nullptr) return;
    // Depth-first, each node's children placed after it.
    struct Pending {
        const BspNode *node;
        int parent;
        bool isFront;
        unsigned level;
    };
    std::vector<Pending> stack = {{root, -1, false, 1}};
    while (!stack.empty()) {
        const Pending item = stack.back();
        stack.pop_back();
        const BspNode *n = item.node;
        const int index = int(nodes.size());
        if (item.parent >= 0) (item.isFront ? nodes[item.parent].front : nodes[item.parent].back) = index;
        depth = std::max(depth, item.level);
        Node node;
        node.normal = n->normal;
        node.offset = n->offset;
        node.front = node.back = -1;
        node.first = unsigned(triangles.size());
        node.grid = -1;
        node.region = -1;
        node.regionCount = 0;
        node.groups = node.thin = 0;
        node.whole = false;
        node.leaf = n->leaf;
        for (const BspTriangle *t = n->triangles; t != nullptr; t = t->next) {
            const vec3 normal = n->leaf ? normalize(cross(t->v[1] - t->v[0], t->v[2] - t->v[0])) : n->normal;
            triangles.push_back(prepare(*t, normal));
        }
        node.count = unsigned(triangles.size()) - node.first;
        nodes.push_back(node);
        if (n->back != nullptr) stack.push_back({n->back, index, false, item.level + 1});
        if (n->front != nullptr) stack.push_back({n->front, index, true, item.level + 1});
    }

    // How far from the origin a crossing point may lie for its grid lookup
    // to be trusted: well beyond the room. The rounding of the inside test
    // and of the in-plane coordinates grows with it.
    double extent = 0;
    for (const Triangle &t : triangles) {
        for (const vec3 &c : t.corner) extent = std::max(extent, maxAbs(c));
    }
    farLimit = float(std::max(16384.0, 4 * extent));
    for (Node &node : nodes) {
        if (!node.leaf && node.count > 0) prepareNode(node);
    }
}

void BspQuery::prepareNode(Node &node) {
    const vec3 &n = node.normal;
    if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) return;
    // In-plane axes: exact unit axes for a plane along two of them.
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    const vec3 least = ax <= ay && ax <= az ? vec3(1, 0, 0) : ay <= az ? vec3(0, 1, 0) : vec3(0, 0, 1);
    Grid g;
    g.u = normalize(cross(n, least));
    g.v = cross(n, g.u);

    // Rounding of the inside test, of the in-plane coordinates and of the
    // edges' tilt out of the plane, for points within farLimit; doubled.
    const double band = 8e-6 * farLimit;

    struct Bounds {
        double u0, u1, v0, v1;
    };
    std::vector<Bounds> bounds(node.count);
    std::vector<unsigned> always;
    std::vector<char> isAlways(node.count, 0);
    double gu0 = INFINITY, gu1 = -INFINITY, gv0 = INFINITY, gv1 = -INFINITY;
    for (unsigned k = 0; k < node.count; k++) {
        const Triangle &t = triangles[node.first + k];
        double pu[3], pv[3];
        for (int c = 0; c < 3; c++) {
            const vec3 &p = t.corner[c];
            pu[c] = double(g.u.x) * p.x + double(g.u.y) * p.y + double(g.u.z) * p.z;
            pv[c] = double(g.v.x) * p.x + double(g.v.y) * p.y + double(g.v.z) * p.z;
        }
        // The rounded inside test passes at most `band` outside each edge;
        // that widens the triangle at a corner of angle a by band / sin(a/2).
        // Thin triangles would widen without bound and are always tested.
        double smallestHalfSine = 1;
        bool usable = true;
        for (int c = 0; c < 3; c++) {
            const int a = (c + 1) % 3, b = (c + 2) % 3;
            const double xa = pu[a] - pu[c], ya = pv[a] - pv[c], xb = pu[b] - pu[c], yb = pv[b] - pv[c];
            const double la = std::hypot(xa, ya), lb = std::hypot(xb, yb);
            if (!(la > 1e-3 && lb > 1e-3)) {
                usable = false;
                break;
            }
            const double angle = std::atan2(std::fabs(xa * yb - ya * xb), xa * xb + ya * yb);
            smallestHalfSine = std::min(smallestHalfSine, std::sin(angle / 2));
        }
        if (!usable || !(smallestHalfSine > 1.0 / 64)) {
            isAlways[k] = 1;
            always.push_back(node.first + k);
            continue;
        }
        const double margin = band / smallestHalfSine + band + 0.25;
        Bounds &b = bounds[k];
        b.u0 = std::min({pu[0], pu[1], pu[2]}) - margin;
        b.u1 = std::max({pu[0], pu[1], pu[2]}) + margin;
        b.v0 = std::min({pv[0], pv[1], pv[2]}) - margin;
        b.v1 = std::max({pv[0], pv[1], pv[2]}) + margin;
        gu0 = std::min(gu0, b.u0);
        gu1 = std::max(gu1, b.u1);
        gv0 = std::min(gv0, b.v0);
        gv1 = std::max(gv1, b.v1);
    }
    // A grid, unless it would not help.
    std::vector<Bounds> tiles;
    if (node.count > kGridFrom && always.size() < node.count) {

    // About two cells per triangle, shaped like the plane's extent.
    const double wu = gu1 - gu0 + 2, wv = gv1 - gv0 + 2;
    const double target = 2.0 * (node.count - always.size());
    g.nu = int(std::clamp(std::sqrt(target * wu / wv), 1.0, 256.0));
    g.nv = int(std::clamp(target / g.nu, 1.0, 256.0));
    g.u0 = float(gu0 - 1);
    g.v0 = float(gv0 - 1);
    g.uScale = float(g.nu / wu);
    g.vScale = float(g.nv / wv);

    const auto cellU = [&](float u) { return std::clamp(int(std::floor((u - g.u0) * g.uScale)), 0, g.nu - 1); };
    const auto cellV = [&](float v) { return std::clamp(int(std::floor((v - g.v0) * g.vScale)), 0, g.nv - 1); };
    const size_t cellCount = size_t(g.nu) * size_t(g.nv);
    std::vector<std::vector<unsigned>> cells(cellCount);
    for (unsigned k = 0; k < node.count; k++) {
        if (isAlways[k]) continue;
        const Bounds &b = bounds[k];
        const int iu0 = cellU(float(b.u0)), iu1 = cellU(float(b.u1));
        const int iv0 = cellV(float(b.v0)), iv1 = cellV(float(b.v1));
        for (int iv = iv0; iv <= iv1; iv++) {
            for (int iu = iu0; iu <= iu1; iu++) cells[size_t(iv) * g.nu + iu].push_back(node.first + k);
        }
    }
    g.cells = unsigned(cellStarts.size());
    for (const std::vector<unsigned> &cell : cells) {
        cellStarts.push_back(unsigned(cellItems.size()));
        cellItems.insert(cellItems.end(), cell.begin(), cell.end());
    }
    cellStarts.push_back(unsigned(cellItems.size()));
    g.always = unsigned(cellItems.size());
    g.alwaysCount = unsigned(always.size());
    cellItems.insert(cellItems.end(), always.begin(), always.end());
    node.grid = int(grids.size());
    grids.push_back(g);

    // The grid's occupied cells, merged into runs along u and runs of equal
    // runs along v: rectangles that together cover every triangle's bounds
    // (each triangle was entered in every cell its bounds reach), with
    // openings in a wall left out.
    struct Open {
        int a, b, v0;
    };
    std::vector<Open> open, next;
    const double cu = 1.0 / double(g.uScale), cv = 1.0 / double(g.vScale), slack = 0.5;
    const auto close = [&](const Open &o, int v1) {
        tiles.push_back({double(g.u0) + o.a * cu - slack, double(g.u0) + (o.b + 1) * cu + slack,
                         double(g.v0) + o.v0 * cv - slack, double(g.v0) + v1 * cv + slack});
    };
    for (int iv = 0; iv <= g.nv; iv++) {
        next.clear();
        for (int iu = 0; iv < g.nv && iu < g.nu; iu++) {
            if (cells[size_t(iv) * g.nu + iu].empty()) continue;
            int end = iu;
            while (end + 1 < g.nu && !cells[size_t(iv) * g.nu + end + 1].empty()) end++;
            Open run = {iu, end, iv};
            for (const Open &o : open) {
                if (o.a == iu && o.b == end) run.v0 = o.v0;
            }
            next.push_back(run);
            iu = end;
        }
        for (const Open &o : open) {
            bool continues = false;
            for (const Open &n : next) continues |= n.a == o.a && n.b == o.b;
            if (!continues) close(o, iv);
        }
        open.swap(next);
    }
    }

    // Where in the plane a crossing point can pass the inside test of one
    // of the node's triangles: the rectangle of all the well-shaped ones,
    // the rectangle of each group of them when they fall apart (two
    // pillars' faces in one plane), and for each thin one the strip or
    // wedge its edges bound. A triangle whose edges bound nothing (a point)
    // leaves the node without a region.
    const int first = int(regions.size());
    const auto rectangle = [&](double u0, double u1, double v0, double v1) {
        Region r;
        r.lines = 4;
        const double U[3] = {g.u.x, g.u.y, g.u.z}, V[3] = {g.v.x, g.v.y, g.v.z}, N[3] = {n.x, n.y, n.z};
        const double at[4][2] = {{u0, 0}, {u1, 0}, {0, v0}, {0, v1}};
        const double sign[4] = {1, -1, 1, -1};
        for (int j = 0; j < 4; j++) {
            for (int k = 0; k < 3; k++) {
                r.q[j][k] = at[j][0] * U[k] + at[j][1] * V[k] - double(node.offset) * N[k];
                r.t[j][k] = j < 2 ? V[k] : U[k];
                r.w[j][k] = sign[j] * (j < 2 ? U[k] : V[k]);
            }
        }
        return r;
    };
    // The part of the plane within `band` of a triangle's edge tests: a
    // triangle, or for a thin one the strip or wedge its edges bound. An
    // edge across the plane or of no length bounds nothing; false when
    // fewer than two edges bound anything (a point).
    const auto edgeRegion = [&](const Triangle &t, Region &r) {
        r.lines = 0;
        const double N[3] = {n.x, n.y, n.z};
        const double nn = N[0] * N[0] + N[1] * N[1] + N[2] * N[2];
        for (int i = 0; i < 3; i++) {
            double e[3] = {t.edge[i].x, t.edge[i].y, t.edge[i].z};
            const double len = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
            if (!(len > 1e-12)) continue;
            for (double &x : e) x /= len;
            const double kn = e[0] * N[0] + e[1] * N[1] + e[2] * N[2];
            if (std::fabs(kn) > 0.5) continue;
            // The line of the plane where this edge's test reaches -band.
            const double ec = e[0] * t.corner[i].x + e[1] * t.corner[i].y + e[2] * t.corner[i].z - band;
            const double a = (-double(node.offset) - kn * ec) / (nn - kn * kn), b = ec - a * kn;
            double w[3], wl = 0;
            for (int x = 0; x < 3; x++) {
                r.q[r.lines][x] = a * N[x] + b * e[x];
                w[x] = e[x] - kn * N[x] / nn;
                wl += w[x] * w[x];
            }
            wl = std::sqrt(wl);
            r.t[r.lines][0] = N[1] * e[2] - N[2] * e[1];
            r.t[r.lines][1] = N[2] * e[0] - N[0] * e[2];
            r.t[r.lines][2] = N[0] * e[1] - N[1] * e[0];
            for (int x = 0; x < 3; x++) r.w[r.lines][x] = w[x] / wl;
            r.lines++;
        }
        return r.lines >= 2;
    };
    bool bounded = always.size() <= kRegionsAtMost;
    if (always.size() < node.count) {
        regions.push_back(rectangle(gu0, gu1, gv0, gv1));
        node.whole = true;
    }
    // Grouping compares every pair; very long lists keep one rectangle.
    if (always.size() < node.count && node.count <= kGroupAtMost) {
        std::vector<unsigned> group(node.count);
        for (unsigned k = 0; k < node.count; k++) group[k] = k;
        const auto find = [&](unsigned k) {
            while (group[k] != k) k = group[k] = group[group[k]];
            return k;
        };
        for (unsigned a = 0; a < node.count; a++) {
            for (unsigned b = a + 1; b < node.count && !isAlways[a]; b++) {
                const Bounds &x = bounds[a], &y = bounds[b];
                if (!isAlways[b] && x.u0 <= y.u1 + 1 && y.u0 <= x.u1 + 1 && x.v0 <= y.v1 + 1 && y.v0 <= x.v1 + 1)
                    group[find(a)] = find(b);
            }
        }
        std::vector<int> slot(node.count, -1);
        std::vector<Bounds> parts;
        for (unsigned k = 0; k < node.count; k++) {
            if (isAlways[k]) continue;
            const unsigned root = find(k);
            if (slot[root] < 0) {
                slot[root] = int(parts.size());
                parts.push_back(bounds[k]);
            }
            Bounds &part = parts[size_t(slot[root])];
            part.u0 = std::min(part.u0, bounds[k].u0);
            part.u1 = std::max(part.u1, bounds[k].u1);
            part.v0 = std::min(part.v0, bounds[k].v0);
            part.v1 = std::max(part.v1, bounds[k].v1);
        }
        // The grid's tiles instead when they are finer and few enough.
        if (tiles.size() > parts.size() && tiles.size() <= kRegionsAtMost) parts = tiles;
        // Few triangles: each one's own outline, closer than a rectangle.
        std::vector<Region> outlines;
        for (unsigned k = 0; k < node.count && node.count <= kGridFrom; k++) {
            Region r;
            if (isAlways[k]) continue;
            if (!edgeRegion(triangles[node.first + k], r)) {
                outlines.clear();
                break;
            }
            outlines.push_back(r);
        }
        if (!outlines.empty()) {
            regions.insert(regions.end(), outlines.begin(), outlines.end());
            node.groups = int(outlines.size());
        } else if (parts.size() > 1 && parts.size() <= kRegionsAtMost) {
            for (const Bounds &part : parts) regions.push_back(rectangle(part.u0, part.u1, part.v0, part.v1));
            node.groups = int(parts.size());
        }
    }
    for (unsigned k : always) {
        if (!bounded) break;
        Region r;
        if (!edgeRegion(triangles[k], r)) {
            bounded = false;
            break;
        }
        regions.push_back(r);
        node.thin++;
    }
    if (bounded) {
        node.region = first;
        node.regionCount = int(regions.size()) - first;
    } else {
        regions.resize(size_t(first));
        node.whole = false;
        node.groups = node.thin = 0;
    }

}

bool BspQuery::crossedHit(const Node &node, float s0, const vec3 &start, const vec3 &end) const {
    if (node.count == 0) return false;
    // The crossing point exactly as the tree computes it.
    const float t = s0 / dot(node.normal, start - end);
    const vec3 p = start + t * (end - start);
    const Triangle *tri = triangles.data();
    const bool nearby = std::fabs(p.x) <= farLimit && std::fabs(p.y) <= farLimit && std::fabs(p.z) <= farLimit;
    if (node.grid < 0 || !nearby) {
        for (unsigned k = node.first; k < node.first + node.count; k++) {
            if (inside(tri[k], p)) return true;
        }
        return false;
    }
    const Grid &g = grids[size_t(node.grid)];
    const unsigned *items = cellItems.data();
    for (unsigned k = g.always; k < g.always + g.alwaysCount; k++) {
        if (inside(tri[items[k]], p)) return true;
    }
    const float x = (dot(g.u, p) - g.u0) * g.uScale, y = (dot(g.v, p) - g.v0) * g.vScale;
    // Points a cell or more outside the grid lie beyond every triangle's bounds.
    if (!(x >= -1.0f && x < float(g.nu + 1) && y >= -1.0f && y < float(g.nv + 1))) return false;
    const int iu = std::clamp(int(std::floor(x)), 0, g.nu - 1), iv = std::clamp(int(std::floor(y)), 0, g.nv - 1);
    const unsigned cell = g.cells + unsigned(iv) * unsigned(g.nu) + unsigned(iu);
    for (unsigned k = cellStarts[cell]; k < cellStarts[cell + 1]; k++) {
        if (inside(tri[items[k]], p)) return true;
    }
    return false;
}

bool BspQuery::leafHit(const Node &node, const vec3 &start, const vec3 &end) const {
    for (unsigned k = node.first; k < node.first + node.count; k++) {
        const Triangle &tri = triangles[k];
        const float s0 = dot(tri.ownNormal, start) + tri.ownOffset;
        const float s1 = dot(tri.ownNormal, end) + tri.ownOffset;
        if (!crosses(s0, s1)) continue;
        const float t = s0 / dot(tri.ownNormal, start - end);
        const vec3 p = start + t * (end - start);
        if (inside(tri, p)) return true;
    }
    return false;
}

namespace {

// A stack as deep as the tree: on the call's own stack for ordinary trees.
template <typename Entry>
class WalkStack {
public:
    explicit WalkStack(unsigned depth) {
        if (depth + 2 > kLocal) heap.resize(depth + 2);
        data = depth + 2 > kLocal ? heap.data() : local;
    }
    void push(const Entry &e) { data[top++] = e; }
    Entry pop() { return data[--top]; }
    bool empty() const { return top == 0; }

private:
    static constexpr unsigned kLocal = 64;
    Entry local[kLocal];
    std::vector<Entry> heap;
    Entry *data;
    unsigned top = 0;
};

}  // namespace

bool BspQuery::intersects(const vec3 &start, const vec3 &end) const {
    if (nodes.empty()) return false;
    // Which nodes are visited depends only on the segment's side of each
    // plane: the side that holds start always, the other side and the
    // node's own triangles only when the segment strictly crosses it.
    WalkStack<int> stack(depth);
    stack.push(0);
    while (!stack.empty()) {
        const Node &node = nodes[size_t(stack.pop())];
        if (node.leaf) {
            if (leafHit(node, start, end)) return true;
            continue;
        }
        const float s0 = dot(node.normal, start) + node.offset;
        const float s1 = dot(node.normal, end) + node.offset;
        const bool startInFront = s0 > 0.0f;
        if (crosses(s0, s1)) {
            if (crossedHit(node, s0, start, end)) return true;
            const int farSide = startInFront ? node.back : node.front;
            if (farSide >= 0) stack.push(farSide);
        }
        const int nearSide = startInFront ? node.front : node.back;
        if (nearSide >= 0) stack.push(nearSide);
    }
    return false;
}

BspQuery::Ends::Ends(const BspQuery &query, const vec3 *ends, int count) {
    if (count > BSP_FAN_MAX_ENDS) count = BSP_FAN_MAX_ENDS;
    if (count < 0) count = 0;
    points.assign(ends, ends + count);
    behind.resize(query.nodes.size());
    inFront.resize(query.nodes.size());
    for (size_t n = 0; n < query.nodes.size(); n++) {
        const Node &node = query.nodes[n];
        for (int i = 0; i < count; i++) {
            const float s1 = dot(node.normal, points[size_t(i)]) + node.offset;
            if (s1 < 0.0f) behind[n].set(i);
            if (s1 > 0.0f) inFront[n].set(i);
        }
    }

    // The rounding of the tree's crossing point. With start, end and the
    // triangles within `reach` of the origin, a plane's distance and the
    // denominator of the crossing each come within `error` of their exact
    // values. For an end at distance s from the plane, every segment that
    // crosses it has a denominator of at least |s| - 2 * error, and its
    // crossing point is off by at most the `drift` below: each pyramid is
    // widened by that much (and a unit more). An end closer to the plane
    // than kFirm leaves the crossing point unknown: always test.
    double extent = 1024;
    for (const vec3 &p : points) extent = std::max(extent, maxAbs(p));
    for (const Triangle &t : query.triangles) {
        for (const vec3 &c : t.corner) extent = std::max(extent, maxAbs(c));
    }
    // Starts a little beyond the room (voxel centres pushed out of walls).
    reach = 1.25 * extent;
    double farthestEnd = 0;
    for (const vec3 &p : points) farthestEnd = std::max(farthestEnd, double(length(p)));
    const double eps = 1.0 / (1 << 24);
    const double error = 16 * eps * reach;
    const double longest = std::sqrt(3.0) * reach + farthestEnd;
    const double kFirm = 8 * error + 0.5;

    pyramids.resize(query.regions.size() * points.size());
    for (const Node &node : query.nodes) {
        for (size_t i = 0; i < points.size() && node.region >= 0; i++) {
            const double L[3] = {points[i].x, points[i].y, points[i].z};
            const double s = double(node.normal.x) * L[0] + double(node.normal.y) * L[1] +
                             double(node.normal.z) * L[2] + double(node.offset);
            const bool always = !(std::fabs(s) >= kFirm);
            const double drift = always ? 0 : 2 * error / (std::fabs(s) - 4 * error) * longest + 8 * eps * reach;
            const double widen = drift + 1;
            for (int r = node.region; r < node.region + node.regionCount; r++) {
                const Region &g = query.regions[size_t(r)];
                Pyramid &py = pyramids[size_t(r) * points.size() + i];
                py.planes = g.lines;
                py.always = always;
                for (int j = 0; j < g.lines && !py.always; j++) {
                    // The line moved outwards by `widen`; the plane through it and L.
                    double q[3], inner[3];
                    for (int k = 0; k < 3; k++) {
                        q[k] = g.q[j][k] - widen * g.w[j][k] - L[k];
                        inner[k] = q[k] + g.w[j][k];
                    }
                    const double *t = g.t[j];
                    double m[3] = {q[1] * t[2] - q[2] * t[1], q[2] * t[0] - q[0] * t[2], q[0] * t[1] - q[1] * t[0]};
                    const double len = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
                    if (!(len > 1e-9)) {
                        py.always = true;
                        break;
                    }
                    const double side = m[0] * inner[0] + m[1] * inner[1] + m[2] * inner[2];
                    const double sign = side < 0 ? -1 : 1;
                    for (int k = 0; k < 3; k++) py.m[j][k] = sign * m[k] / len;
                }
            }
        }
    }
}

BspQuery::Box::Box(const BspQuery &query, const Ends &ends, const vec3 &lo, const vec3 &hi) {
    cull = maxAbs(lo) <= ends.reach && maxAbs(hi) <= ends.reach;
    const double l[3] = {lo.x, lo.y, lo.z}, u[3] = {hi.x, hi.y, hi.z};
    for (int k = 0; k < 3; k++) {
        c[k] = 0.5 * (l[k] + u[k]);
        h[k] = 0.5 * (u[k] - l[k]);
    }
    known.resize(query.nodes.size());
    may.resize(query.nodes.size());
}

BspEndMask BspQuery::mayHit(Box &box, const Ends &ends, int index, const BspEndMask &wanted) const {
    const Node &node = nodes[size_t(index)];
    if (!box.cull || node.region < 0) return wanted;
    BspEndMask &known = box.known[size_t(index)], &may = box.may[size_t(index)];
    const BspEndMask unknown = wanted & ~known;
    if (unknown.any()) {
        const size_t count = size_t(ends.size());
        const Ends::Pyramid *py = ends.pyramids.data() + size_t(node.region) * count;
        const auto inside = [&](const Ends::Pyramid &pyramid, const vec3 &L) {
            if (pyramid.always) return true;
            const double d[3] = {box.c[0] - L.x, box.c[1] - L.y, box.c[2] - L.z};
            for (int k = 0; k < pyramid.planes; k++) {
                const double *m = pyramid.m[k];
                const double most = m[0] * d[0] + m[1] * d[1] + m[2] * d[2] + std::fabs(m[0]) * box.h[0] +
                                    std::fabs(m[1]) * box.h[1] + std::fabs(m[2]) * box.h[2];
                if (most < -1e-3) return false;
            }
            return true;
        };
        const int thinFirst = (node.whole ? 1 : 0) + node.groups;
        for (int w = 0; w < 2; w++) {
            for (uint64_t bits = unknown.bits[w]; bits != 0; bits &= bits - 1) {
                const size_t i = size_t(64 * w + __builtin_ctzll(bits));
                const vec3 &L = ends.points[i];
                bool any = false;
                if (node.whole && inside(py[i], L)) {
                    any = node.groups == 0;
                    for (int part = 1; part <= node.groups && !any; part++) any = inside(py[size_t(part) * count + i], L);
                }
                for (int part = thinFirst; part < node.regionCount && !any; part++)
                    any = inside(py[size_t(part) * count + i], L);
                if (any) may.set(int(i));
                known.set(int(i));
            }
        }
    }
    return wanted & may;
}

BspEndMask BspQuery::blockedEnds(const vec3 &start, const Ends &ends, Box *box) const {
    BspEndMask all;
    for (int i = 0; i < ends.size(); i++) all.set(i);
    if (nodes.empty()) return BspEndMask();
    // The walk of intersects for every end at once: a node is visited with
    // the ends whose own walk reaches it, less those already blocked.
    struct Entry {
        int node;
        BspEndMask ends;
    };
    BspEndMask open = all;
    WalkStack<Entry> stack(depth);
    stack.push({0, all});
    while (!stack.empty()) {
        const Entry entry = stack.pop();
        const BspEndMask reaching = entry.ends & open;
        if (!reaching.any()) continue;
        const Node &node = nodes[size_t(entry.node)];
        if (node.leaf) {
            for (int w = 0; w < 2; w++) {
                for (uint64_t bits = reaching.bits[w]; bits != 0; bits &= bits - 1) {
                    const int i = 64 * w + __builtin_ctzll(bits);
                    if (leafHit(node, start, ends.points[size_t(i)])) open.clear(i);
                }
            }
            continue;
        }
        const float s0 = dot(node.normal, start) + node.offset;
        const bool startInFront = s0 > 0.0f;
        BspEndMask crossing = reaching & (startInFront ? ends.behind : ends.inFront)[size_t(entry.node)];
        if (crossing.any()) {
            if (node.count > 0) {
                const BspEndMask tested = box != nullptr ? mayHit(*box, ends, entry.node, crossing) : crossing;
                for (int w = 0; w < 2; w++) {
                    for (uint64_t bits = tested.bits[w]; bits != 0; bits &= bits - 1) {
                        const int i = 64 * w + __builtin_ctzll(bits);
                        if (crossedHit(node, s0, start, ends.points[size_t(i)])) open.clear(i);
                    }
                }
                crossing = crossing & open;
            }
            const int farSide = startInFront ? node.back : node.front;
            if (farSide >= 0 && crossing.any()) stack.push({farSide, crossing});
        }
        const int nearSide = startInFront ? node.front : node.back;
        if (nearSide >= 0) stack.push({nearSide, reaching & open});
    }
    return all & ~open;
}
