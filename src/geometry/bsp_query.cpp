#include "geometry/bsp_query.h"

#include <algorithm>
#include <cmath>

#include "utilities/job_pool.h"

namespace {

using bsp_detail::crosses;
using bsp_detail::crossingPoint;
using bsp_detail::inside;
using bsp_detail::planeDistance;
using bsp_detail::QueryNode;
using bsp_detail::QueryTriangle;
using bsp_detail::WalkStack;

// Lists up to this long are tested one by one; longer ones get a grid.
constexpr unsigned kGridFrom = 6;
// Lists up to this long are split into groups of neighbouring triangles.
constexpr unsigned kGroupAtMost = 4096;
// At most this many groups, and thin triangles, get regions of their own
// (each costs a test per end and block of voxels).
constexpr size_t kRegionsAtMost = 64;
// Triangles with a coordinate beyond this (or not a number) are wild: they
// get no bounds and no region and are tested at every crossing of their
// node's plane, exactly as the tree tests them; a node whose plane lies
// this far out gets no grid at all. The bounds below hold for coordinates
// within it, and a room is some thousands of units across.
constexpr double kWild = 1048576;

double maxAbs(const vec3 &v) {
    const double m = std::max({std::fabs(double(v.x)), std::fabs(double(v.y)), std::fabs(double(v.z))});
    return m == m ? m : INFINITY;  // not a number counts as infinitely far
}

bool isWild(const QueryTriangle &t) {
    return !(maxAbs(t.corner[0]) <= kWild && maxAbs(t.corner[1]) <= kWild && maxAbs(t.corner[2]) <= kWild);
}

}  // namespace

BspQuery::BspQuery(const BspTree &built) : tree(&built) {
    const std::vector<QueryNode> &layout = built.layoutNodes();
    const std::vector<QueryTriangle> &tris = built.layoutTriangles();
    if (layout.empty()) return;
    nodes = layout.data();
    nodeCount = layout.size();
    triangles = tris.data();
    depth = built.getStatistics().depth;
    culls.resize(nodeCount);

    // How far from the origin a crossing point may lie for its grid lookup
    // to be trusted: well beyond the room. The rounding of the inside test
    // and of the in-plane coordinates grows with it.
    for (const QueryTriangle &t : tris) {
        if (!isWild(t)) {
            for (const vec3 &c : t.corner) extent = std::max(extent, maxAbs(c));
        }
    }
    farLimit = float(std::max(16384.0, 4 * extent));
    // The nodes in pieces on every thread, each piece's grids and regions
    // numbered from its own start; then the pieces joined in the order of
    // the nodes, as one pass over them would lay them out.
    const size_t pieceCount = std::min<size_t>(nodeCount, 64);
    std::vector<NodeParts> pieces(pieceCount);
    const auto firstOf = [&](size_t piece) { return piece * nodeCount / pieceCount; };
    const double nodeCost = 2000.0 * double(tris.size()) / double(nodeCount) + 500;
    JobPool::process().forRanges(pieceCount, nodeCost * double(nodeCount) / double(pieceCount), [&](size_t first, size_t end) {
        for (size_t piece = first; piece < end; piece++) {
            for (size_t n = firstOf(piece); n < firstOf(piece + 1); n++) {
                if (!nodes[n].leaf && nodes[n].count > 0) prepareNode(int(n), pieces[piece]);
            }
        }
    });
    for (size_t piece = 0; piece < pieceCount; piece++) {
        NodeParts &part = pieces[piece];
        const int gridBase = int(grids.size()), regionBase = int(regions.size());
        const unsigned startBase = unsigned(cellStarts.size()), itemBase = unsigned(cellItems.size());
        for (size_t n = firstOf(piece); n < firstOf(piece + 1); n++) {
            NodeCull &cull = culls[n];
            if (cull.grid >= 0) cull.grid += gridBase;
            if (cull.region >= 0) cull.region += regionBase;
        }
        for (Grid g : part.grids) {
            g.cells += startBase;
            g.always += itemBase;
            grids.push_back(g);
        }
        for (unsigned start : part.cellStarts) cellStarts.push_back(start + itemBase);
        cellItems.insert(cellItems.end(), part.cellItems.begin(), part.cellItems.end());
        regions.insert(regions.end(), part.regions.begin(), part.regions.end());
        part = NodeParts();
    }
    // The grids as the lane kernels read them, now that the arrays stay.
    gridViews.reserve(grids.size());
    for (const Grid &g : grids) {
        bsp_lanes::GridView view;
        view.u[0] = g.u.x;
        view.u[1] = g.u.y;
        view.u[2] = g.u.z;
        view.v[0] = g.v.x;
        view.v[1] = g.v.y;
        view.v[2] = g.v.z;
        view.u0 = g.u0;
        view.v0 = g.v0;
        view.uScale = g.uScale;
        view.vScale = g.vScale;
        view.nu = g.nu;
        view.nv = g.nv;
        view.cellStarts = cellStarts.data() + g.cells;
        view.always = cellItems.data() + g.always;
        view.alwaysCount = g.alwaysCount;
        gridViews.push_back(view);
    }
}

size_t BspQuery::memoryBytes() const {
    return culls.capacity() * sizeof(NodeCull) + grids.capacity() * sizeof(Grid) +
           gridViews.capacity() * sizeof(bsp_lanes::GridView) +
           regions.capacity() * sizeof(Region) + (cellStarts.capacity() + cellItems.capacity()) * sizeof(unsigned);
}

// The error bounds of the grid and the regions. A node's triangles are
// entered in the grid cells, and covered by the regions, wherever their
// inside test could pass for a crossing point within farLimit of the
// origin, allowing for every rounding on the way:
//
// - `band` = 8e-6 * farLimit, in world units across an edge. The inside
//   test is a float dot product of an edge direction with p - corner, three
//   products and two sums over values up to farLimit: each rounds by at most
//   half an ulp, 2^-24 of its size, which adds up to some 4 * 2^-24 (2.4e-7)
//   of farLimit. The crossing point's position in the plane carries the
//   rounding of its own computation (the division for t, the product and
//   the sum, some 3 * 2^-24 of farLimit again) and the query's cell lookup
//   rounds the in-plane coordinate once more (a dot product and a subtraction).
//   Together that is under 1e-6 of farLimit; 8e-6 leaves a factor 8.
// - `1/64`: a corner of angle a moves outwards by band / sin(a/2) when its
//   two edges each move by band, so a triangle's bounds grow with 1 / sin of
//   its sharpest half angle. Below 1/64 (an angle under 1.8 degrees) the
//   bounds would grow past 64 bands and spread over many cells: such thin
//   triangles are tested at every crossing instead. This is a cost choice;
//   the answers do not depend on it.
// - `0.25` world units, added to every bound: what does not scale with
//   farLimit, chiefly the rounding of the grid's origin, of its cell scale
//   and of the bounds themselves to float (at most half an ulp of values up
//   to 4 * kWild, relative 3e-8), so far below a quarter of a unit at room
//   sizes that it only has to be positive.
// - Corners closer than 1e-3 to each other: no angle can be judged, and the
//   triangle is tested at every crossing.
struct BspQuery::NodeBounds {
    vec3 normal;
    double band = 0;
    std::vector<Bounds> bounds;       // per triangle of the node
    std::vector<char> isAlways;       // per triangle: tested at every crossing
    std::vector<unsigned> always;     // their positions in the triangle array
    bool anyWild = false;
    double gu0 = INFINITY, gu1 = -INFINITY, gv0 = INFINITY, gv1 = -INFINITY;  // of all the bounds
    Grid grid;
    std::vector<Bounds> tiles;        // rectangles covering the grid's occupied cells
};

void BspQuery::prepareNode(int index, NodeParts &out) {
    const QueryNode &node = nodes[size_t(index)];
    NodeCull &cull = culls[size_t(index)];
    NodeBounds nodeBounds;
    if (!boundTriangles(node, nodeBounds)) return;
    makeGrid(node, cull, nodeBounds, out);
    makeRegions(node, cull, nodeBounds, out);
}

bool BspQuery::boundTriangles(const QueryNode &node, NodeBounds &nodeBounds) const {
    const vec3 &n = node.normal;
    if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z) || !(std::fabs(node.offset) <= kWild))
        return false;
    // In-plane axes: exact unit axes for a plane along two of them.
    const float absX = std::fabs(n.x), absY = std::fabs(n.y), absZ = std::fabs(n.z);
    const vec3 least = absX <= absY && absX <= absZ ? vec3(1, 0, 0) : absY <= absZ ? vec3(0, 1, 0) : vec3(0, 0, 1);
    Grid &grid = nodeBounds.grid;
    grid.u = normalize(cross(n, least));
    grid.v = cross(n, grid.u);
    nodeBounds.normal = n;
    nodeBounds.band = 8e-6 * farLimit;
    nodeBounds.bounds.resize(node.count);
    nodeBounds.isAlways.assign(node.count, 0);
    for (unsigned k = 0; k < node.count; k++) {
        const QueryTriangle &t = triangles[node.first + k];
        const auto alwaysTest = [&] {
            nodeBounds.isAlways[k] = 1;
            nodeBounds.always.push_back(node.first + k);
        };
        if (isWild(t)) {
            nodeBounds.anyWild = true;
            alwaysTest();
            continue;
        }
        double cornerU[3], cornerV[3];
        for (int c = 0; c < 3; c++) {
            const vec3 &p = t.corner[c];
            cornerU[c] = double(grid.u.x) * p.x + double(grid.u.y) * p.y + double(grid.u.z) * p.z;
            cornerV[c] = double(grid.v.x) * p.x + double(grid.v.y) * p.y + double(grid.v.z) * p.z;
        }
        // The rounded inside test passes at most `band` outside each edge;
        // that widens the triangle at a corner of angle a by band / sin(a/2).
        double smallestHalfSine = 1;
        bool usable = true;
        for (int c = 0; c < 3 && usable; c++) {
            const int i = (c + 1) % 3, j = (c + 2) % 3;
            const double toFirstU = cornerU[i] - cornerU[c], toFirstV = cornerV[i] - cornerV[c];
            const double toSecondU = cornerU[j] - cornerU[c], toSecondV = cornerV[j] - cornerV[c];
            const double firstLength = std::hypot(toFirstU, toFirstV), secondLength = std::hypot(toSecondU, toSecondV);
            usable = firstLength > 1e-3 && secondLength > 1e-3;
            const double angle = std::atan2(std::fabs(toFirstU * toSecondV - toFirstV * toSecondU),
                                            toFirstU * toSecondU + toFirstV * toSecondV);
            smallestHalfSine = std::min(smallestHalfSine, std::sin(angle / 2));
        }
        if (!usable || !(smallestHalfSine > 1.0 / 64)) {
            alwaysTest();
            continue;
        }
        const double margin = nodeBounds.band / smallestHalfSine + nodeBounds.band + 0.25;
        Bounds &box = nodeBounds.bounds[k];
        box.u0 = std::min({cornerU[0], cornerU[1], cornerU[2]}) - margin;
        box.u1 = std::max({cornerU[0], cornerU[1], cornerU[2]}) + margin;
        box.v0 = std::min({cornerV[0], cornerV[1], cornerV[2]}) - margin;
        box.v1 = std::max({cornerV[0], cornerV[1], cornerV[2]}) + margin;
        nodeBounds.gu0 = std::min(nodeBounds.gu0, box.u0);
        nodeBounds.gu1 = std::max(nodeBounds.gu1, box.u1);
        nodeBounds.gv0 = std::min(nodeBounds.gv0, box.v0);
        nodeBounds.gv1 = std::max(nodeBounds.gv1, box.v1);
    }
    return true;
}

void BspQuery::makeGrid(const QueryNode &node, NodeCull &cull, NodeBounds &nodeBounds, NodeParts &out) const {
    // A grid, unless it would not help.
    if (!(node.count > kGridFrom && nodeBounds.always.size() < node.count)) return;
    Grid &grid = nodeBounds.grid;
    // About two cells per triangle, shaped like the plane's extent. Every
    // bound is finite here (wild triangles have none), so are the sizes.
    const double widthU = nodeBounds.gu1 - nodeBounds.gu0 + 2, widthV = nodeBounds.gv1 - nodeBounds.gv0 + 2;
    const double target = 2.0 * double(node.count - nodeBounds.always.size());
    grid.nu = int(std::clamp(std::sqrt(target * widthU / widthV), 1.0, 256.0));
    grid.nv = int(std::clamp(target / grid.nu, 1.0, 256.0));
    grid.u0 = float(nodeBounds.gu0 - 1);
    grid.v0 = float(nodeBounds.gv0 - 1);
    grid.uScale = float(grid.nu / widthU);
    grid.vScale = float(grid.nv / widthV);

    const auto cellU = [&](float u) { return std::clamp(int(std::floor((u - grid.u0) * grid.uScale)), 0, grid.nu - 1); };
    const auto cellV = [&](float v) { return std::clamp(int(std::floor((v - grid.v0) * grid.vScale)), 0, grid.nv - 1); };
    // Cell by cell, the triangles entered there: counted, then placed.
    const size_t cellCount = size_t(grid.nu) * size_t(grid.nv);
    std::vector<unsigned> counts(cellCount + 1, 0);
    const auto eachCell = [&](unsigned k, auto visit) {
        const Bounds &box = nodeBounds.bounds[k];
        const int iu0 = cellU(float(box.u0)), iu1 = cellU(float(box.u1));
        const int iv0 = cellV(float(box.v0)), iv1 = cellV(float(box.v1));
        for (int iv = iv0; iv <= iv1; iv++) {
            for (int iu = iu0; iu <= iu1; iu++) visit(size_t(iv) * size_t(grid.nu) + size_t(iu));
        }
    };
    for (unsigned k = 0; k < node.count; k++) {
        if (!nodeBounds.isAlways[k]) eachCell(k, [&](size_t c) { counts[c]++; });
    }
    grid.cells = unsigned(out.cellStarts.size());
    const unsigned base = unsigned(out.cellItems.size());
    unsigned total = 0;
    for (size_t c = 0; c < cellCount; c++) {
        out.cellStarts.push_back(base + total);
        total += counts[c];
    }
    out.cellStarts.push_back(base + total);
    out.cellItems.resize(size_t(base) + total);
    std::vector<unsigned> fill(out.cellStarts.begin() + grid.cells, out.cellStarts.end() - 1);
    for (unsigned k = 0; k < node.count; k++) {
        if (!nodeBounds.isAlways[k]) eachCell(k, [&](size_t c) { out.cellItems[fill[c]++] = node.first + k; });
    }
    grid.always = unsigned(out.cellItems.size());
    grid.alwaysCount = unsigned(nodeBounds.always.size());
    out.cellItems.insert(out.cellItems.end(), nodeBounds.always.begin(), nodeBounds.always.end());
    cull.grid = int(out.grids.size());
    out.grids.push_back(grid);

    // The grid's occupied cells, merged into runs along u and runs of equal
    // runs along v: rectangles that together cover every triangle's bounds
    // (each triangle was entered in every cell its bounds reach), with
    // openings in a wall left out.
    const auto occupied = [&](int iu, int iv) {
        return counts[size_t(iv) * size_t(grid.nu) + size_t(iu)] != 0;
    };
    struct Open {
        int firstU, lastU, firstV;  // a run of occupied cells along u, open since row firstV
    };
    std::vector<Open> open, next;
    const double cellWidthU = 1.0 / double(grid.uScale), cellWidthV = 1.0 / double(grid.vScale), slack = 0.5;
    const auto close = [&](const Open &o, int lastV) {
        nodeBounds.tiles.push_back({double(grid.u0) + o.firstU * cellWidthU - slack,
                                    double(grid.u0) + (o.lastU + 1) * cellWidthU + slack,
                                    double(grid.v0) + o.firstV * cellWidthV - slack,
                                    double(grid.v0) + lastV * cellWidthV + slack});
    };
    for (int iv = 0; iv <= grid.nv; iv++) {
        next.clear();
        for (int iu = 0; iv < grid.nv && iu < grid.nu; iu++) {
            if (!occupied(iu, iv)) continue;
            int end = iu;
            while (end + 1 < grid.nu && occupied(end + 1, iv)) end++;
            Open run = {iu, end, iv};
            for (const Open &o : open) {
                if (o.firstU == iu && o.lastU == end) run.firstV = o.firstV;
            }
            next.push_back(run);
            iu = end;
        }
        for (const Open &o : open) {
            bool continues = false;
            for (const Open &run : next) continues |= run.firstU == o.firstU && run.lastU == o.lastU;
            if (!continues) close(o, iv);
        }
        open.swap(next);
    }
}

void BspQuery::makeRegions(const QueryNode &node, NodeCull &cull, const NodeBounds &nodeBounds, NodeParts &out) const {
    const vec3 &n = node.normal;
    const Grid &grid = nodeBounds.grid;
    const double band = nodeBounds.band;
    const std::vector<unsigned> &always = nodeBounds.always;
    const std::vector<char> &isAlways = nodeBounds.isAlways;
    const std::vector<Bounds> &bounds = nodeBounds.bounds;
    const double gu0 = nodeBounds.gu0, gu1 = nodeBounds.gu1, gv0 = nodeBounds.gv0, gv1 = nodeBounds.gv1;
    // Where in the plane a crossing point can pass the inside test of one
    // of the node's triangles: the rectangle of all the well-shaped ones,
    // the rectangle of each group of them when they fall apart (two
    // pillars' faces in one plane), and for each thin one the strip or
    // wedge its edges bound. A triangle whose edges bound nothing (a point)
    // leaves the node without a region.
    const int first = int(out.regions.size());
    const auto rectangle = [&](double u0, double u1, double v0, double v1) {
        Region r;
        r.lines = 4;
        const double U[3] = {grid.u.x, grid.u.y, grid.u.z}, V[3] = {grid.v.x, grid.v.y, grid.v.z}, N[3] = {n.x, n.y, n.z};
        const double at[4][2] = {{u0, 0}, {u1, 0}, {0, v0}, {0, v1}};
        const double sign[4] = {1, -1, 1, -1};
        for (int j = 0; j < 4; j++) {
            for (int k = 0; k < 3; k++) {
                r.point[j][k] = at[j][0] * U[k] + at[j][1] * V[k] - double(node.offset) * N[k];
                r.along[j][k] = j < 2 ? V[k] : U[k];
                r.inward[j][k] = sign[j] * (j < 2 ? U[k] : V[k]);
            }
        }
        return r;
    };
    // The part of the plane within `band` of a triangle's edge tests: a
    // triangle, or for a thin one the strip or wedge its edges bound. An
    // edge across the plane or of no length bounds nothing; false when
    // fewer than two edges bound anything (a point).
    const auto edgeRegion = [&](const QueryTriangle &t, Region &r) {
        r.lines = 0;
        const double N[3] = {n.x, n.y, n.z};
        const double nn = N[0] * N[0] + N[1] * N[1] + N[2] * N[2];
        for (int i = 0; i < 3; i++) {
            double e[3] = {t.edge[i].x, t.edge[i].y, t.edge[i].z};
            const double len = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
            if (!(len > 1e-12)) continue;
            for (double &x : e) x /= len;
            // The edge direction's slant out of the plane.
            const double slant = e[0] * N[0] + e[1] * N[1] + e[2] * N[2];
            if (std::fabs(slant) > 0.5) continue;
            // The line of the plane where this edge's test reaches -band:
            // the points p of the plane with dot(e, p) = level.
            const double level = e[0] * t.corner[i].x + e[1] * t.corner[i].y + e[2] * t.corner[i].z - band;
            const double a = (-double(node.offset) - slant * level) / (nn - slant * slant), nodeBounds = level - a * slant;
            double inPlane[3], inPlaneLength = 0;
            for (int x = 0; x < 3; x++) {
                r.point[r.lines][x] = a * N[x] + nodeBounds * e[x];
                inPlane[x] = e[x] - slant * N[x] / nn;
                inPlaneLength += inPlane[x] * inPlane[x];
            }
            inPlaneLength = std::sqrt(inPlaneLength);
            r.along[r.lines][0] = N[1] * e[2] - N[2] * e[1];
            r.along[r.lines][1] = N[2] * e[0] - N[0] * e[2];
            r.along[r.lines][2] = N[0] * e[1] - N[1] * e[0];
            for (int x = 0; x < 3; x++) r.inward[r.lines][x] = inPlane[x] / inPlaneLength;
            r.lines++;
        }
        return r.lines >= 2;
    };
    // A wild triangle may pass its inside test anywhere: no out.regions then.
    bool bounded = always.size() <= kRegionsAtMost && !nodeBounds.anyWild;
    if (always.size() < node.count) {
        out.regions.push_back(rectangle(gu0, gu1, gv0, gv1));
        cull.whole = true;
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
            for (unsigned nodeBounds = a + 1; nodeBounds < node.count && !isAlways[a]; nodeBounds++) {
                const Bounds &x = bounds[a], &y = bounds[nodeBounds];
                if (!isAlways[nodeBounds] && x.u0 <= y.u1 + 1 && y.u0 <= x.u1 + 1 && x.v0 <= y.v1 + 1 && y.v0 <= x.v1 + 1)
                    group[find(a)] = find(nodeBounds);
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
        if (nodeBounds.tiles.size() > parts.size() && nodeBounds.tiles.size() <= kRegionsAtMost) parts = nodeBounds.tiles;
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
        if (outlines.size() == 1 && always.empty()) {
            // One triangle: its outline alone, the rectangle adds nothing.
            out.regions.back() = outlines[0];
            cull.whole = false;
            cull.groups = 1;
        } else if (!outlines.empty()) {
            out.regions.insert(out.regions.end(), outlines.begin(), outlines.end());
            cull.groups = int(outlines.size());
        } else if (parts.size() > 1 && parts.size() <= kRegionsAtMost) {
            for (const Bounds &part : parts) out.regions.push_back(rectangle(part.u0, part.u1, part.v0, part.v1));
            cull.groups = int(parts.size());
        }
    }
    for (unsigned k : always) {
        if (!bounded) break;
        Region r;
        if (!edgeRegion(triangles[k], r)) {
            bounded = false;
            break;
        }
        out.regions.push_back(r);
        cull.thin++;
    }
    if (bounded) {
        cull.region = first;
        cull.regionCount = int(out.regions.size()) - first;
    } else {
        out.regions.resize(size_t(first));
        cull.whole = false;
        cull.groups = cull.thin = 0;
    }

}

bool BspQuery::crossedHit(const QueryNode &node, const NodeCull &cull, float s0, const vec3 &start,
                          const vec3 &end) const {
    if (node.count == 0) return false;
    float t;
    const vec3 p = crossingPoint(node.normal, s0, start, end, &t);
    const bool nearby = std::fabs(p.x) <= farLimit && std::fabs(p.y) <= farLimit && std::fabs(p.z) <= farLimit;
    if (cull.grid < 0 || !nearby) {
        for (unsigned k = node.first; k < node.first + node.count; k++) {
            if (inside(triangles[k], p)) return true;
        }
        return false;
    }
    const Grid &grid = grids[size_t(cull.grid)];
    const unsigned *items = cellItems.data();
    for (unsigned k = grid.always; k < grid.always + grid.alwaysCount; k++) {
        if (inside(triangles[items[k]], p)) return true;
    }
    const float x = (dot(grid.u, p) - grid.u0) * grid.uScale, y = (dot(grid.v, p) - grid.v0) * grid.vScale;
    // Points a cell or more outside the grid lie beyond every triangle's bounds.
    if (!(x >= -1.0f && x < float(grid.nu + 1) && y >= -1.0f && y < float(grid.nv + 1))) return false;
    const int iu = std::clamp(int(std::floor(x)), 0, grid.nu - 1), iv = std::clamp(int(std::floor(y)), 0, grid.nv - 1);
    const unsigned cell = grid.cells + unsigned(iv) * unsigned(grid.nu) + unsigned(iu);
    for (unsigned k = cellStarts[cell]; k < cellStarts[cell + 1]; k++) {
        if (inside(triangles[items[k]], p)) return true;
    }
    return false;
}

bool BspQuery::leafHit(const QueryNode &node, const vec3 &start, const vec3 &end) const {
    for (unsigned k = node.first; k < node.first + node.count; k++) {
        const QueryTriangle &tri = triangles[k];
        const float s0 = planeDistance(tri.ownNormal, tri.ownOffset, start);
        const float s1 = planeDistance(tri.ownNormal, tri.ownOffset, end);
        if (!crosses(s0, s1)) continue;
        float t;
        const vec3 p = crossingPoint(tri.ownNormal, s0, start, end, &t);
        if (inside(tri, p)) return true;
    }
    return false;
}

bool BspQuery::intersects(const vec3 &start, const vec3 &end) const {
    if (nodeCount == 0) return false;
    // Which nodes are visited depends only on the segment's side of each
    // plane: the side that holds start always, the other side and the
    // node's own triangles only when the segment strictly crosses it.
    WalkStack<int> stack(depth);
    stack.push(0);
    while (!stack.empty()) {
        const int index = stack.pop();
        const QueryNode &node = nodes[size_t(index)];
        if (node.leaf) {
            if (leafHit(node, start, end)) return true;
            continue;
        }
        const float s0 = planeDistance(node.normal, node.offset, start);
        const float s1 = planeDistance(node.normal, node.offset, end);
        const bool startInFront = s0 > 0.0f;
        if (crosses(s0, s1)) {
            if (crossedHit(node, culls[size_t(index)], s0, start, end)) return true;
            const int farSide = startInFront ? node.back : node.front;
            if (farSide >= 0) stack.push(farSide);
        }
        const int nearSide = startInFront ? node.front : node.back;
        if (nearSide >= 0) stack.push(nearSide);
    }
    return false;
}

// The rounding of the tree's crossing point, for the pyramids. With start,
// end and the triangles within `reach` of the origin, a plane's distance
// (three products and three sums in float, of values up to reach) and the
// denominator of the crossing each come within `error` = 16 * 2^-24 * reach
// of their exact values, four times what the worst case needs. For an end
// at distance s from the plane every segment that crosses it has a
// denominator of at least |s| - 2 * error, and its crossing point moves by at
// most `drift` = 2 * error / (|s| - 4 * error) * longest from where exact
// arithmetic puts it (the relative error of t, times the longest segment)
// plus the rounding of the point itself, 8 * 2^-24 * reach; each pyramid is
// widened by that and a unit more. `firm` = 8 * error + 0.5 keeps |s| at
// least twice 4 * error, so the drift stays below 4 * error / |s| * longest
// and finite: an end closer to the plane leaves the crossing point unknown,
// and its segments are always tested.
BspQuery::Ends::Ends(const BspQuery &query, const vec3 *ends, int count, size_t pyramidBytes) {
    if (count > BSP_FAN_MAX_ENDS) count = BSP_FAN_MAX_ENDS;
    if (count < 0) count = 0;
    points.assign(ends, ends + count);
    behind.resize(query.nodeCount);
    inFront.resize(query.nodeCount);
    // Node by node, on every thread of the process's pool: each node's
    // masks and pyramids are its own.
    JobPool::process().forRanges(query.nodeCount, 50.0 * count, [&](size_t first, size_t end) {
        for (size_t n = first; n < end; n++) {
            const QueryNode &node = query.nodes[n];
            for (int i = 0; i < count; i++) {
                const float s1 = planeDistance(node.normal, node.offset, points[size_t(i)]);
                if (s1 < 0.0f) behind[n].set(i);
                if (s1 > 0.0f) inFront[n].set(i);
            }
        }
    });

    double extent = std::max(1024.0, query.extent);
    for (const vec3 &p : points) extent = std::max(extent, maxAbs(p));
    // Ends far out (or not numbers) leave the boxes unjudged: no culling.
    if (!(extent <= kWild)) return;
    // Starts a little beyond the room (voxel centres pushed out of walls).
    reach = 1.25 * extent;
    double farthestEnd = 0;
    for (const vec3 &p : points) farthestEnd = std::max(farthestEnd, double(length(p)));
    eps = 1.0 / (1 << 24);
    error = 16 * eps * reach;
    longest = std::sqrt(3.0) * reach + farthestEnd;
    firm = 8 * error + 0.5;

    if (points.empty()) return;
    constexpr size_t kChunk = bsp_lanes::kEndChunk;
    const size_t chunkCount = (points.size() + kChunk - 1) / kChunk;
    chunks.assign(chunkCount, bsp_lanes::EndChunk{});
    for (size_t i = 0; i < points.size(); i++) {
        chunks[i / kChunk].x[i % kChunk] = points[i].x;
        chunks[i / kChunk].y[i % kChunk] = points[i].y;
        chunks[i / kChunk].z[i % kChunk] = points[i].z;
    }
    storedRegions = std::min(query.regions.size(), pyramidBytes / (sizeof(bsp_lanes::PyramidChunk) * chunkCount +
                                                                   2 * sizeof(bsp_lanes::ClusterPlanes)));
    // Left unset here: the workers below write every element, and the
    // pages are first touched there, on every thread.
    pyramids.reset(new bsp_lanes::PyramidChunk[storedRegions * chunkCount]);
    clusters.reset(new bsp_lanes::ClusterPlanes[2 * storedRegions]);
    pyramidCount = storedRegions * chunkCount;
    const double regionsPerNode = double(query.regions.size()) / double(query.nodeCount);
    JobPool::process().forRanges(query.nodeCount, 100.0 * double(points.size()) * regionsPerNode, [&](size_t first, size_t end) {
        for (size_t n = first; n < end; n++) {
            const NodeCull &cull = query.culls[n];
            for (int r = cull.region; r >= 0 && r < cull.region + cull.regionCount && size_t(r) < storedRegions; r++) {
                for (size_t c = 0; c < chunkCount; c++) {
                    // A chunk's unused planes and those of ends always
                    // tested hold zeros.
                    bsp_lanes::PyramidChunk chunk{};
                    for (size_t e = 0; e < kChunk && c * kChunk + e < points.size(); e++) {
                        const Pyramid py = makePyramid(query, int(n), r, c * kChunk + e);
                        if (py.always) {
                            chunk.always |= 1u << e;
                            continue;
                        }
                        for (int j = 0; j < py.planes; j++) {
                            for (int k = 0; k < 3; k++) chunk.m[j][k][e] = py.m[j][k];
                        }
                    }
                    pyramids[size_t(r) * chunkCount + c] = chunk;
                }
            }
            makeClusters(query, n);
        }
    });
}

bool BspQuery::Ends::holds(const BspQuery &query, int node, size_t r, size_t i, const Box &box) const {
    // dot(m, centre - L) + |m| . half: how far the box reaches into the
    // plane's inside; the pyramid cannot hold it when some plane's is below
    // -1e-3. Region r's pyramid comes from the chunks or is made again.
    double m[4][3];
    int planes = query.regions[r].lines;
    if (r < storedRegions) {
        const size_t c = i / bsp_lanes::kEndChunk, e = i % bsp_lanes::kEndChunk;
        const bsp_lanes::PyramidChunk &chunk = pyramids[r * chunks.size() + c];
        if ((chunk.always >> e) & 1) return true;
        for (int j = 0; j < planes; j++) {
            for (int k = 0; k < 3; k++) m[j][k] = chunk.m[j][k][e];
        }
    } else {
        const Pyramid py = makePyramid(query, node, int(r), i);
        if (py.always) return true;
        planes = py.planes;
        for (int j = 0; j < planes; j++) {
            for (int k = 0; k < 3; k++) m[j][k] = py.m[j][k];
        }
    }
    const vec3 &L = points[i];
    const double d[3] = {box.centre[0] - L.x, box.centre[1] - L.y, box.centre[2] - L.z};
    for (int j = 0; j < planes; j++) {
        const double most = m[j][0] * d[0] + m[j][1] * d[1] + m[j][2] * d[2] + std::fabs(m[j][0]) * box.half[0] +
                            std::fabs(m[j][1]) * box.half[1] + std::fabs(m[j][2]) * box.half[2];
        if (most < -1e-3) return false;
    }
    return true;
}


size_t BspQuery::Ends::memoryBytes() const {
    return points.capacity() * sizeof(vec3) + (behind.capacity() + inFront.capacity()) * sizeof(BspEndMask) +
           pyramidCount * sizeof(bsp_lanes::PyramidChunk) + chunks.capacity() * sizeof(bsp_lanes::EndChunk) +
           2 * storedRegions * sizeof(bsp_lanes::ClusterPlanes);
}

BspQuery::Ends::Pyramid BspQuery::Ends::makePyramid(const BspQuery &query, int nodeIndex, int r, size_t i) const {
    const QueryNode &node = query.nodes[size_t(nodeIndex)];
    const double L[3] = {points[i].x, points[i].y, points[i].z};
    const double s = double(node.normal.x) * L[0] + double(node.normal.y) * L[1] + double(node.normal.z) * L[2] +
                     double(node.offset);
    const bool always = !(std::fabs(s) >= firm);
    const double drift = always ? 0 : 2 * error / (std::fabs(s) - 4 * error) * longest + 8 * eps * reach;
    const double widen = drift + 1;
    const Region &region = query.regions[size_t(r)];
    Pyramid py;
    py.planes = region.lines;
    py.always = always;
    for (int j = 0; j < region.lines && !py.always; j++) py.always = !linePlane(region, j, L, widen, py.m[j]);
    return py;
}

bool BspQuery::Ends::linePlane(const Region &region, int j, const double L[3], double widen, double m[3]) {
    // The line moved outwards by `widen`; the plane through it and L.
    double moved[3], inner[3];
    for (int k = 0; k < 3; k++) {
        moved[k] = region.point[j][k] - widen * region.inward[j][k] - L[k];
        inner[k] = moved[k] + region.inward[j][k];
    }
    const double *along = region.along[j];
    const double normal[3] = {moved[1] * along[2] - moved[2] * along[1], moved[2] * along[0] - moved[0] * along[2],
                              moved[0] * along[1] - moved[1] * along[0]};
    const double len = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (!(len > 1e-9)) return false;
    const double side = normal[0] * inner[0] + normal[1] * inner[1] + normal[2] * inner[2];
    const double sign = side < 0 ? -1 : 1;
    for (int k = 0; k < 3; k++) m[k] = sign * normal[k] / len;
    return true;
}

void BspQuery::Ends::makeClusters(const BspQuery &query, size_t n) {
    const QueryNode &node = query.nodes[n];
    const NodeCull &cull = query.culls[n];
    const auto distance = [&](const double p[3]) {
        return double(node.normal.x) * p[0] + double(node.normal.y) * p[1] + double(node.normal.z) * p[2] +
               double(node.offset);
    };
    for (int side = 0; side < 2; side++) {
        // The ends behind the plane (side 0) or in front of it (side 1):
        // their bounding box must lie firmly on their side, as each of them
        // does, and the planes are moved out as far as the nearest end's.
        const BspEndMask &mask = side == 0 ? behind[n] : inFront[n];
        double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
        double nearest = INFINITY;
        for (size_t i = 0; i < points.size(); i++) {
            if (!mask.test(int(i))) continue;
            const double L[3] = {points[i].x, points[i].y, points[i].z};
            nearest = std::min(nearest, std::fabs(distance(L)));
            for (int k = 0; k < 3; k++) {
                lo[k] = std::min(lo[k], L[k]);
                hi[k] = std::max(hi[k], L[k]);
            }
        }
        bool usable = nearest >= firm && nearest < INFINITY;
        bsp_lanes::ClusterPlanes planes;
        for (int c = 0; c < bsp_lanes::kEndChunk && usable; c++) {
            const double corner[3] = {c & 1 ? hi[0] : lo[0], c & 2 ? hi[1] : lo[1], c & 4 ? hi[2] : lo[2]};
            const double s = distance(corner);
            usable = side == 0 ? s <= -firm : s >= firm;
            for (int k = 0; k < 3; k++) planes.corner[k][c] = corner[k];
        }
        const double widen = usable ? 2 * error / (nearest - 4 * error) * longest + 8 * eps * reach + 1 : 0;
        for (int r = cull.region; r >= 0 && r < cull.region + cull.regionCount && size_t(r) < storedRegions; r++) {
            const Region &region = query.regions[size_t(r)];
            bool made = usable;
            for (int j = 0; j < region.lines && made; j++) {
                for (int c = 0; c < bsp_lanes::kEndChunk && made; c++) {
                    const double corner[3] = {planes.corner[0][c], planes.corner[1][c], planes.corner[2][c]};
                    double m[3];
                    made = linePlane(region, j, corner, widen, m);
                    for (int k = 0; k < 3; k++) planes.m[j][k][c] = m[k];
                }
            }
            planes.lines = made ? region.lines : 0;
            clusters[2 * size_t(r) + size_t(side)] = planes;
        }
    }
}

BspQuery::Box::Box(const BspQuery &, const Ends &ends, const vec3 &lo, const vec3 &hi) {
    cull = ends.reach > 0 && maxAbs(lo) <= ends.reach && maxAbs(hi) <= ends.reach;
    const double l[3] = {lo.x, lo.y, lo.z}, u[3] = {hi.x, hi.y, hi.z};
    for (int k = 0; k < 3; k++) {
        centre[k] = 0.5 * (l[k] + u[k]);
        half[k] = 0.5 * (u[k] - l[k]);
    }
    if (cull) table.assign(512, Judged{-1, BspEndMask(), BspEndMask()});
}

BspQuery::Box::Judged &BspQuery::Box::judged(int node) {
    for (;;) {
        const size_t mask = table.size() - 1;
        for (size_t slot = (size_t(node) * 0x9e3779b1u) & mask;; slot = (slot + 1) & mask) {
            Judged &j = table[slot];
            if (j.node == node) return j;
            if (j.node >= 0) continue;
            if (2 * (used + 1) <= table.size()) {
                used++;
                j.node = node;
                return j;
            }
            break;
        }
        // Half full: twice the size, the judged nodes placed again.
        std::vector<Judged> old(table.size() * 2, Judged{-1, BspEndMask(), BspEndMask()});
        old.swap(table);
        const size_t grown = table.size() - 1;
        for (const Judged &j : old) {
            if (j.node < 0) continue;
            size_t slot = (size_t(j.node) * 0x9e3779b1u) & grown;
            while (table[slot].node >= 0) slot = (slot + 1) & grown;
            table[slot] = j;
        }
    }
}

namespace {

// The scalar form of the lane kernels' clusterMisses.
bool clusterMisses(const bsp_lanes::ClusterPlanes &p, const double centre[3], const double half[3]) {
    for (int j = 0; j < p.lines; j++) {
        int outside = 0;
        for (int c = 0; c < bsp_lanes::kEndChunk; c++) {
            const double d[3] = {centre[0] - p.corner[0][c], centre[1] - p.corner[1][c], centre[2] - p.corner[2][c]};
            const double *m[3] = {p.m[j][0], p.m[j][1], p.m[j][2]};
            const double most = m[0][c] * d[0] + m[1][c] * d[1] + m[2][c] * d[2] + std::fabs(m[0][c]) * half[0] +
                                std::fabs(m[1][c]) * half[1] + std::fabs(m[2][c]) * half[2];
            outside += most < -1e-3;
        }
        if (outside == bsp_lanes::kEndChunk) return true;
    }
    return false;
}

}  // namespace

BspEndMask BspQuery::mayHit(Box &box, const Ends &ends, int index, int side, const BspEndMask &wanted,
                            const bsp_lanes::Kernels *kernels) const {
    const NodeCull &cull = culls[size_t(index)];
    if (!box.cull || cull.region < 0) return wanted;
    Box::Judged &judged = box.judged(index);
    const BspEndMask unknown = wanted & ~judged.known;
    if (!unknown.any()) return wanted & judged.may;
    constexpr int kChunk = bsp_lanes::kEndChunk;
    // The ends of `among` (bits of chunk c) whose pyramid of the node's
    // region `part` may hold the box: a chunk at once with the kernels,
    // otherwise end by end. Pyramids past the stored ones are made again:
    // once per box, node and end, which a soup of small triangles repays
    // many times over in crossing tests saved for the block's 64 voxels.
    // Whether the box misses every end of the side's cluster in region
    // `part`: worked out once per part.
    unsigned char missed[160] = {};  // 0 not known, 1 misses, 2 does not
    const auto clusterMissed = [&](int part) {
        const size_t r = size_t(cull.region + part);
        if (r >= ends.storedRegions || part >= int(sizeof missed)) return false;
        if (missed[part] == 0) {
            const bsp_lanes::ClusterPlanes &planes = ends.clusters[2 * r + size_t(side)];
            const bool misses = planes.lines > 0 && (kernels != nullptr ? kernels->clusterMisses(planes, box.centre, box.half)
                                                                      : clusterMisses(planes, box.centre, box.half));
            missed[part] = misses ? 1 : 2;
        }
        return missed[part] == 1;
    };
    const auto holding = [&](int part, size_t c, uint32_t among) {
        const size_t r = size_t(cull.region + part);
        if (clusterMissed(part)) return uint32_t(0);
        if (kernels != nullptr && r < ends.storedRegions) {
            return kernels->pyramidsHold(ends.pyramids[r * ends.chunks.size() + c], regions[r].lines, ends.chunks[c],
                                         box.centre, box.half) &
                   among;
        }
        uint32_t held = 0;
        for (uint32_t bits = among; bits != 0; bits &= bits - 1) {
            const int e = __builtin_ctz(bits);
            if (ends.holds(*this, index, r, c * kChunk + size_t(e), box)) held |= 1u << e;
        }
        return held;
    };
    // The rectangle of the whole (when there is one) first: if it misses,
    // no group can hit; then the groups, then the thin ones.
    const int groupsFirst = cull.whole ? 1 : 0, thinFirst = groupsFirst + cull.groups;
    for (size_t c = 0; c < ends.chunks.size(); c++) {
        const uint32_t todo = uint32_t(unknown.bits[c * kChunk / 64] >> (c * kChunk % 64)) & ((1u << kChunk) - 1);
        if (todo == 0) continue;
        uint32_t may = 0;
        const uint32_t inWhole = cull.whole ? holding(0, c, todo) : todo;
        if (cull.whole && cull.groups == 0) may = inWhole;
        uint32_t open = inWhole & ~may;
        for (int part = groupsFirst; part < thinFirst && open != 0; part++) {
            const uint32_t held = holding(part, c, open);
            may |= held;
            open &= ~held;
        }
        open = todo & ~may;
        for (int part = thinFirst; part < cull.regionCount && open != 0; part++) {
            const uint32_t held = holding(part, c, open);
            may |= held;
            open &= ~held;
        }
        judged.may.bits[c * kChunk / 64] |= uint64_t(may) << (c * kChunk % 64);
        judged.known.bits[c * kChunk / 64] |= uint64_t(todo) << (c * kChunk % 64);
    }
    return wanted & judged.may;
}

BspEndMask BspQuery::blockedEnds(const vec3 &start, const Ends &ends, Box *box) const {
    BspEndMask all;
    for (int i = 0; i < ends.size(); i++) all.set(i);
    if (nodeCount == 0) return BspEndMask();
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
        const QueryNode &node = nodes[size_t(entry.node)];
        if (node.leaf) {
            for (int w = 0; w < 2; w++) {
                for (uint64_t bits = reaching.bits[w]; bits != 0; bits &= bits - 1) {
                    const int i = 64 * w + __builtin_ctzll(bits);
                    if (leafHit(node, start, ends.points[size_t(i)])) open.clear(i);
                }
            }
            continue;
        }
        const float s0 = planeDistance(node.normal, node.offset, start);
        const bool startInFront = s0 > 0.0f;
        BspEndMask crossing = reaching & (startInFront ? ends.behind : ends.inFront)[size_t(entry.node)];
        if (crossing.any()) {
            if (node.count > 0) {
                const BspEndMask tested =
                    box != nullptr ? mayHit(*box, ends, entry.node, startInFront ? 0 : 1, crossing) : crossing;
                const NodeCull &cull = culls[size_t(entry.node)];
                for (int w = 0; w < 2; w++) {
                    for (uint64_t bits = tested.bits[w]; bits != 0; bits &= bits - 1) {
                        const int i = 64 * w + __builtin_ctzll(bits);
                        if (crossedHit(node, cull, s0, start, ends.points[size_t(i)])) open.clear(i);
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

void BspQuery::blockedEndsOfBlock(const vec3 *starts, int count, const Ends &ends, Box *box,
                                  BspEndMask *blocked) const {
    if (count > BSP_BLOCK_STARTS) count = BSP_BLOCK_STARTS;
    BspEndMask all;
    for (int i = 0; i < ends.size(); i++) all.set(i);
    if (nodeCount == 0 || count <= 0) {
        for (int v = 0; v < count; v++) blocked[v] = BspEndMask();
        return;
    }
    static_assert(BSP_BLOCK_STARTS == bsp_lanes::kStarts, "a block's starts are the kernels' lanes");
    const bsp_lanes::Kernels *kernels = bsp_lanes::current();
    // The walk of blockedEnds for every start at once. An entry is a node,
    // the starts whose walks reach it and the ends they reach it with: the
    // starts on the front side of a node go on to the front child with all
    // their ends and to the back child with the ends behind the plane, the
    // others to the back child with all and to the front child with the
    // ends in front, which is each segment's own walk. Ends already blocked
    // for a start are dropped as the entries are taken.
    struct Entry {
        int node;
        uint64_t starts;
        BspEndMask ends;
    };
    // What is still open, both ways round: the ends of each start, and the
    // starts of each end.
    static_assert(sizeof(BspEndMask) == 2 * sizeof(uint64_t), "the kernels read the masks as words");
    BspEndMask open[BSP_BLOCK_STARTS];
    uint64_t openStarts[BSP_FAN_MAX_ENDS];
    const uint64_t allStarts = count == 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
    for (int v = 0; v < count; v++) open[v] = all;
    for (int i = 0; i < BSP_FAN_MAX_ENDS; i++) openStarts[i] = i < ends.size() ? allStarts : 0;
    const auto close = [&](int i, uint64_t startsHit) {
        openStarts[i] &= ~startsHit;
        for (uint64_t bits = startsHit; bits != 0; bits &= bits - 1) open[__builtin_ctzll(bits)].clear(i);
    };
    // The starts side by side for the kernels, with their distances from
    // the node's plane in hand.
    alignas(64) float x[BSP_BLOCK_STARTS] = {}, y[BSP_BLOCK_STARTS] = {}, z[BSP_BLOCK_STARTS] = {};
    alignas(64) float s0[BSP_BLOCK_STARTS] = {};
    for (int v = 0; v < count; v++) {
        x[v] = starts[v].x;
        y[v] = starts[v].y;
        z[v] = starts[v].z;
    }
    WalkStack<Entry> stack(3 * depth + 2);
    stack.push({0, allStarts, all});
    while (!stack.empty()) {
        const Entry entry = stack.pop();
        uint64_t reaching = 0;
        if (kernels != nullptr) {
            reaching = kernels->reaching(open[0].bits, entry.ends.bits, entry.starts);
        } else {
            for (uint64_t bits = entry.starts; bits != 0; bits &= bits - 1) {
                const int v = __builtin_ctzll(bits);
                if ((entry.ends & open[v]).any()) reaching |= uint64_t(1) << v;
            }
        }
        if (reaching == 0) continue;
        const QueryNode &node = nodes[size_t(entry.node)];
        if (node.leaf) {
            // End by end, the starts still open for it at once.
            for (int w = 0; w < 2; w++) {
                for (uint64_t e = entry.ends.bits[w]; e != 0; e &= e - 1) {
                    const int i = 64 * w + __builtin_ctzll(e);
                    const uint64_t lanes = reaching & openStarts[i];
                    if (lanes == 0) continue;
                    const vec3 &end = ends.points[size_t(i)];
                    uint64_t hits = 0;
                    if (kernels != nullptr) {
                        const float point[3] = {end.x, end.y, end.z};
                        hits = kernels->leafHits(triangles + node.first, node.count, x, y, z, point, lanes);
                    } else {
                        for (uint64_t bits = lanes; bits != 0; bits &= bits - 1) {
                            const int v = __builtin_ctzll(bits);
                            if (leafHit(node, starts[v], end)) hits |= uint64_t(1) << v;
                        }
                    }
                    if (hits != 0) close(i, hits);
                }
            }
            continue;
        }
        uint64_t inFront = 0;
        if (kernels != nullptr) {
            const float normal[3] = {node.normal.x, node.normal.y, node.normal.z};
            inFront = kernels->planeSides(normal, node.offset, x, y, z, s0, reaching);
        } else {
            for (uint64_t bits = reaching; bits != 0; bits &= bits - 1) {
                const int v = __builtin_ctzll(bits);
                s0[v] = planeDistance(node.normal, node.offset, starts[v]);
                if (s0[v] > 0.0f) inFront |= uint64_t(1) << v;
            }
        }
        const uint64_t behind = reaching & ~inFront;
        const BspEndMask fromFront = entry.ends & ends.behind[size_t(entry.node)];
        const BspEndMask fromBehind = entry.ends & ends.inFront[size_t(entry.node)];
        if (node.count > 0) {
            const NodeCull &cull = culls[size_t(entry.node)];
            bsp_lanes::Crossing crossing;
            if (kernels != nullptr) {
                crossing.normal[0] = node.normal.x;
                crossing.normal[1] = node.normal.y;
                crossing.normal[2] = node.normal.z;
                crossing.triangles = triangles + node.first;
                crossing.count = node.count;
                crossing.grid = cull.grid >= 0 ? &gridViews[size_t(cull.grid)] : nullptr;
                crossing.items = cellItems.data();
                crossing.allTriangles = triangles;
                crossing.farLimit = farLimit;
                crossing.x = x;
                crossing.y = y;
                crossing.z = z;
                crossing.s0 = s0;
            }
            for (int side = 0; side < 2; side++) {
                const uint64_t group = side == 0 ? inFront : behind;
                const BspEndMask &crossed = side == 0 ? fromFront : fromBehind;
                if (group == 0 || !crossed.any()) continue;
                BspEndMask wanted;
                if (kernels != nullptr) {
                    kernels->endsOfStarts(open[0].bits, group, wanted.bits);
                    wanted = wanted & crossed;
                } else {
                    for (uint64_t bits = group; bits != 0; bits &= bits - 1) wanted |= crossed & open[__builtin_ctzll(bits)];
                }
                const BspEndMask may = box != nullptr ? mayHit(*box, ends, entry.node, side, wanted, kernels) : wanted;
                // End by end, the group's starts still open for it at once.
                for (int w = 0; w < 2; w++) {
                    for (uint64_t e = may.bits[w]; e != 0; e &= e - 1) {
                        const int i = 64 * w + __builtin_ctzll(e);
                        const uint64_t lanes = group & openStarts[i];
                        if (lanes == 0) continue;
                        const vec3 &end = ends.points[size_t(i)];
                        uint64_t hits = 0;
                        if (kernels != nullptr) {
                            const float point[3] = {end.x, end.y, end.z};
                            hits = kernels->crossingHits(crossing, point, lanes);
                        } else {
                            for (uint64_t bits = lanes; bits != 0; bits &= bits - 1) {
                                const int v = __builtin_ctzll(bits);
                                if (crossedHit(node, cull, s0[v], starts[v], end)) hits |= uint64_t(1) << v;
                            }
                        }
                        if (hits != 0) close(i, hits);
                    }
                }
            }
        }
        if (node.back >= 0) {
            if (behind != 0) stack.push({node.back, behind, entry.ends});
            if (inFront != 0 && fromFront.any()) stack.push({node.back, inFront, fromFront});
        }
        if (node.front >= 0) {
            if (inFront != 0) stack.push({node.front, inFront, entry.ends});
            if (behind != 0 && fromBehind.any()) stack.push({node.front, behind, fromBehind});
        }
    }
    for (int v = 0; v < count; v++) blocked[v] = all & ~open[v];
}

void BspQuery::pushSpheres(vec3 *centres, int count, float radius, int passes) const {
    if (count > BSP_BLOCK_STARTS) count = BSP_BLOCK_STARTS;
    if (count <= 0 || nodeCount == 0) return;
    const bsp_lanes::Kernels *kernels = bsp_lanes::current();
    if (kernels == nullptr) {
        for (int v = 0; v < count; v++) {
            vec3 &p = centres[v];
            for (int pass = 0; pass < passes; pass++) {
                const vec3 before = p;
                if (!tree->pushSphere(p, radius)) break;
                if (p.x == before.x && p.y == before.y && p.z == before.z) break;
            }
        }
        return;
    }
    alignas(64) float x[BSP_BLOCK_STARTS] = {}, y[BSP_BLOCK_STARTS] = {}, z[BSP_BLOCK_STARTS] = {};
    for (int v = 0; v < count; v++) {
        x[v] = centres[v].x;
        y[v] = centres[v].y;
        z[v] = centres[v].z;
    }
    // The walk's stack, as deep as the tree: on the heap only for deep ones.
    bsp_lanes::PushEntry local[128];
    std::vector<bsp_lanes::PushEntry> heap(depth + 2 > 128 ? depth + 2 : 0);
    const uint64_t lanes = count == 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
    kernels->pushSpheres(nodes, triangles, x, y, z, radius, passes, lanes, heap.empty() ? local : heap.data());
    for (int v = 0; v < count; v++) centres[v] = vec3(x[v], y[v], z[v]);
}
