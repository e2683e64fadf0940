// BSP tree queries on a room-like mesh of 500 to 2000 triangles, against a
// brute-force test of every triangle in the same run.
//
// Segments are like the light volume map's: from voxel centres of the
// 128 x 64 x 128 grid (pushed 16 units out of the walls) to points around the
// light at (0, 150, -512). The tree answers them two-sided without a hit
// point, as the map does; the brute force stops at the first hit as well.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "../tests/support/room_mesh.h"
#include "geometry/bsp_tree.h"

namespace {

// The sizes benchmarked: wall cells per side, and the triangles they give.
int cellsFor(int64_t arg) { return int(arg); }

void fillTree(BspTree &tree, const std::vector<RoomTriangle> &room) {
    for (const RoomTriangle &t : room) tree.addTriangle(t.p, t.q, t.r, 0);
}

// The room mesh for a benchmark argument, built into `tree` with the demo's
// costs; returns the mesh for the brute-force baseline and the counters.
std::vector<RoomTriangle> buildRoomTree(BspTree &tree, int64_t arg) {
    std::vector<RoomTriangle> room = makeRoomMesh(cellsFor(arg));
    fillTree(tree, room);
    tree.build(3, 1, 2);
    return room;
}

struct Segment {
    vec3 start, end;
};

// Light offsets as the map draws them: points of the cube [-1, 1]^3 outside
// the unit sphere, scaled by (30, 60, 30); a fixed linear congruential
// sequence stands in for the program's generator.
std::vector<vec3> lightOffsets(int count) {
    uint32_t state = 1;
    auto next = [&]() {
        state = state * 214013u + 2531011u;
        return float((state >> 16) & 32767);
    };
    std::vector<vec3> offsets;
    while (int(offsets.size()) < count) {
        const vec3 v = vec3(next(), next(), next()) * (2.0f / 32767) - vec3(1, 1, 1);
        if (dot(v, v) >= 1) offsets.push_back(v * vec3(30, 60, 30));
    }
    return offsets;
}

// Every 4th voxel along each axis, one light offset each in turn.
std::vector<Segment> lightMapSegments(const BspTree &tree) {
    const std::vector<vec3> offsets = lightOffsets(100);
    const vec3 light(0, 150, -512);
    std::vector<Segment> segments;
    int k = 0;
    for (int z = 0; z < 128; z += 4) {
        for (int y = 0; y < 64; y += 4) {
            for (int x = 0; x < 128; x += 4) {
                vec3 p = vec3(x - 63.5f, y - 31.5f, z - 63.5f) * (1024.0f / 64);
                tree.pushSphere(p, 16);
                segments.push_back({p, light + offsets[k++ % 100]});
            }
        }
    }
    return segments;
}

// The brute force with everything precomputed per triangle: plane, edge
// directions, and the same crossing and inside rules as the tree.
struct Prepared {
    vec3 normal;
    float offset;
    vec3 corner[3];
    vec3 edge[3];
};

std::vector<Prepared> prepare(const std::vector<RoomTriangle> &room) {
    std::vector<Prepared> out;
    for (const RoomTriangle &t : room) {
        Prepared p;
        p.normal = normalize(cross(t.q - t.p, t.r - t.p));
        p.offset = -dot(p.normal, t.p);
        p.corner[0] = t.p, p.corner[1] = t.q, p.corner[2] = t.r;
        for (int e = 0; e < 3; e++) p.edge[e] = cross(p.normal, p.corner[e] - p.corner[(e + 2) % 3]);
        out.push_back(p);
    }
    return out;
}

bool bruteForceHits(const std::vector<Prepared> &triangles, const vec3 &start, const vec3 &end) {
    for (const Prepared &t : triangles) {
        const float s0 = dot(t.normal, start) + t.offset, s1 = dot(t.normal, end) + t.offset;
        if (!((s0 > 0 && s1 < 0) || (s0 <= 0 && s1 > 0))) continue;
        const vec3 p = start + (s0 / dot(t.normal, start - end)) * (end - start);
        if (dot(t.edge[0], p - t.corner[0]) >= 0 && dot(t.edge[1], p - t.corner[1]) >= 0 &&
            dot(t.edge[2], p - t.corner[2]) >= 0) {
            return true;
        }
    }
    return false;
}

void setTriangleCount(benchmark::State &state, size_t triangles) {
    state.counters["triangles"] = double(triangles);
}

void BM_BspIntersects(benchmark::State &state) {
    BspTree tree;
    const std::vector<RoomTriangle> room = buildRoomTree(tree, state.range(0));
    const std::vector<Segment> segments = lightMapSegments(tree);
    size_t i = 0, blocked = 0;
    for (auto _ : state) {
        const Segment &s = segments[i];
        const bool hit = tree.intersects(s.start, s.end, nullptr, false, nullptr);
        blocked += hit;
        benchmark::DoNotOptimize(hit);
        if (++i == segments.size()) i = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["blocked"] = double(blocked) / double(state.iterations());
    setTriangleCount(state, room.size());
}

void BM_BspIntersectsNearestPoint(benchmark::State &state) {
    BspTree tree;
    const std::vector<RoomTriangle> room = buildRoomTree(tree, state.range(0));
    const std::vector<Segment> segments = lightMapSegments(tree);
    size_t i = 0;
    vec3 point;
    for (auto _ : state) {
        const Segment &s = segments[i];
        benchmark::DoNotOptimize(tree.intersects(s.start, s.end, &point, false, nullptr));
        if (++i == segments.size()) i = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    setTriangleCount(state, room.size());
}

void BM_BruteForceIntersects(benchmark::State &state) {
    BspTree tree;
    const std::vector<RoomTriangle> room = buildRoomTree(tree, state.range(0));
    const std::vector<Segment> segments = lightMapSegments(tree);
    const std::vector<Prepared> triangles = prepare(room);
    size_t i = 0;
    for (auto _ : state) {
        const Segment &s = segments[i];
        benchmark::DoNotOptimize(bruteForceHits(triangles, s.start, s.end));
        if (++i == segments.size()) i = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    setTriangleCount(state, room.size());
}

// The camera: radius 42 at positions spread through the room.
void BM_BspPushSphere(benchmark::State &state) {
    BspTree tree;
    const std::vector<RoomTriangle> room = buildRoomTree(tree, state.range(0));
    std::vector<vec3> positions;
    uint32_t seed = 7;
    auto next = [&]() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24) * 2 - 1;
    };
    for (int k = 0; k < 4096; k++) positions.push_back(vec3(1020 * next(), 520 * next(), 1020 * next()));
    size_t i = 0, moved = 0;
    for (auto _ : state) {
        vec3 centre = positions[i];
        moved += tree.pushSphere(centre, 42);
        benchmark::DoNotOptimize(centre);
        if (++i == positions.size()) i = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["moved"] = double(moved) / double(state.iterations());
    setTriangleCount(state, room.size());
}

void BM_BspBuild(benchmark::State &state) {
    const std::vector<RoomTriangle> room = makeRoomMesh(cellsFor(state.range(0)));
    BspTree tree;
    for (auto _ : state) {
        fillTree(tree, room);
        tree.build(3, 1, 2);
    }
    const BspStatistics &stats = tree.getStatistics();
    setTriangleCount(state, room.size());
    state.counters["nodes"] = stats.nodes;
    state.counters["copies"] = stats.copies;
    state.counters["depth"] = stats.depth;
}

// 5, 8 and 12 wall cells: about 520, 1000 and 1950 triangles.
BENCHMARK(BM_BspIntersects)->Arg(5)->Arg(8)->Arg(12);
BENCHMARK(BM_BspIntersectsNearestPoint)->Arg(5)->Arg(8)->Arg(12);
BENCHMARK(BM_BruteForceIntersects)->Arg(5)->Arg(8)->Arg(12);
BENCHMARK(BM_BspPushSphere)->Arg(5)->Arg(8)->Arg(12);
BENCHMARK(BM_BspBuild)->Arg(5)->Arg(8)->Arg(12)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
