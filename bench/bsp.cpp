// BSP tree queries on a room-like mesh of 500 to 2000 triangles, against a
// brute-force test of every triangle in the same run; and builds of rooms
// and of models that are hard on the plane choice, with their peak memory.
//
// Segments are like the light volume map's: from voxel centres of the
// 128 x 64 x 128 grid (pushed 16 units out of the walls) to points around the
// light at (0, 150, -512). The tree answers them two-sided without a hit
// point, as the map does; the brute force stops at the first hit as well.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "../tests/support/room_mesh.h"
#include "../tests/support/stress_meshes.h"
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

// What one build in a child process cost. The child runs under a memory
// and a time limit, so a build that runs away ends there instead of taking
// the machine with it.
struct ChildBuild {
    bool finished = false;
    double seconds = 0;
    double peakMegabytes = 0;   // the child's peak resident size
    double buildMegabytes = 0;  // its growth during the build
    double cpuSeconds = 0;      // the child's processor time, filling the tree included
    BspStatistics statistics;
};

constexpr rlim_t kChildMemoryLimit = rlim_t(3) << 30;
constexpr unsigned int kChildSeconds = 200;

ChildBuild buildInChild(const std::vector<RoomTriangle> &model, int split, int balance, int planar) {
    struct Report {
        double seconds, startKilobytes;
        BspStatistics statistics;
    };
    ChildBuild result;
    int channel[2];
    if (pipe(channel) != 0) return result;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const rlimit memory = {kChildMemoryLimit, kChildMemoryLimit};
        setrlimit(RLIMIT_AS, &memory);
        alarm(kChildSeconds);
        BspTree tree;
        fillTree(tree, model);
        rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        Report report;
        report.startKilobytes = double(usage.ru_maxrss);
        const auto start = std::chrono::steady_clock::now();
        tree.build(split, balance, planar);
        report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        report.statistics = tree.getStatistics();
        if (write(channel[1], &report, sizeof report) != ssize_t(sizeof report)) _exit(1);
        _exit(0);
    }
    close(channel[1]);
    if (child < 0) {
        close(channel[0]);
        return result;
    }
    Report report;
    const bool reported = read(channel[0], &report, sizeof report) == ssize_t(sizeof report);
    close(channel[0]);
    int status = 0;
    rusage usage;
    wait4(child, &status, 0, &usage);
    result.peakMegabytes = double(usage.ru_maxrss) / 1024;
    result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    result.finished = reported && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (result.finished) {
        result.seconds = report.seconds;
        result.buildMegabytes = (double(usage.ru_maxrss) - report.startKilobytes) / 1024;
        result.statistics = report.statistics;
    }
    return result;
}

// One build per iteration in a child; the time is the build's alone.
void runChildBuilds(benchmark::State &state, const std::vector<RoomTriangle> &model, int split, int balance,
                    int planar) {
    ChildBuild last;
    for (auto _ : state) {
        last = buildInChild(model, split, balance, planar);
        if (!last.finished) {
            state.SkipWithError("the build did not finish within the child's memory and time limits");
            break;
        }
        state.SetIterationTime(last.seconds);
    }
    setTriangleCount(state, model.size());
    state.counters["peakMB"] = last.peakMegabytes;
    state.counters["buildMB"] = last.buildMegabytes;
    state.counters["cpuSeconds"] = last.cpuSeconds;
    state.counters["nodes"] = last.statistics.nodes;
    state.counters["depth"] = last.statistics.depth;
    state.counters["leaves"] = last.statistics.leaves;
    state.counters["sampled"] = last.statistics.sampledNodes;
    state.counters["tests"] = double(last.statistics.planeTests);
}

// A closed sphere of 2 * arg slices and arg stacks: 960, 2,024 and 3,968
// triangles for 16, 23 and 32; 99,856 for 158.
void BM_BspBuildClosedSphere(benchmark::State &state) {
    const int stacks = int(state.range(0));
    runChildBuilds(state, makeClosedSphere(2 * stacks, stacks), 3, 1, 2);
}

// Parallel triangles one unit apart with every cost 0.
void BM_BspBuildParallelStack(benchmark::State &state) {
    runChildBuilds(state, makeParallelStack(int(state.range(0))), 0, 0, 0);
}

// Rooms of about 10,000 (28 cells) and 100,000 (90 cells) triangles; with a
// second argument of 1 every corner is moved by up to 0.01 units, so that no
// two triangles share their plane to the bit (the build then scores every
// wall cell as a candidate of its own).
void BM_BspBuildLargeRoom(benchmark::State &state) {
    std::vector<RoomTriangle> room = makeRoomMesh(int(state.range(0)));
    if (state.range(1) != 0) {
        uint32_t seed = 3;
        auto jitter = [&]() {
            seed = seed * 1664525u + 1013904223u;
            return (float(seed >> 8) / float(1 << 24) - 0.5f) * 0.02f;
        };
        for (RoomTriangle &t : room) {
            for (vec3 *v : {&t.p, &t.q, &t.r}) *v = *v + vec3(jitter(), jitter(), jitter());
        }
    }
    runChildBuilds(state, room, 3, 1, 2);
}

// 5, 8 and 12 wall cells: about 520, 1000 and 1950 triangles.
BENCHMARK(BM_BspIntersects)->Arg(5)->Arg(8)->Arg(12);
BENCHMARK(BM_BspIntersectsNearestPoint)->Arg(5)->Arg(8)->Arg(12);
BENCHMARK(BM_BruteForceIntersects)->Arg(5)->Arg(8)->Arg(12);
BENCHMARK(BM_BspPushSphere)->Arg(5)->Arg(8)->Arg(12);
BENCHMARK(BM_BspBuild)->Arg(5)->Arg(8)->Arg(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BspBuildClosedSphere)->Arg(16)->Arg(23)->Arg(32)->Arg(158)->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BspBuildParallelStack)->Arg(10000)->Arg(50000)->Arg(100000)->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BspBuildLargeRoom)->Args({28, 0})->Args({28, 1})->Args({90, 0})->Args({90, 1})->UseManualTime()
    ->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
