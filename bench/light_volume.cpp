// The whole light volume map at 1, 2, 4, 8 and all threads (by default),
// beside the same segments traced by Embree 3 when it is installed:
// rtcOccluded1, rtcOccluded8 and rtcOccluded16 on 4 x 4 voxel tiles aimed
// at one light point, with flush-to-zero and denormals-are-zero, and
// rtcOccluded8 on a device limited to AVX2. Every tracer is fed the same
// pushed voxel centres (the map pushes its own inside its time); the
// contenders run interleaved, once each per round, and the figures are the
// medians of wall and CPU seconds and of the per-round ratios to ours. Every
// map is checked against the plain tree query's.
//
//   bench_light_volume [--repeat N] [--threads a,b,...] [--pin] [--test-mesh] [--map-only]
//                      [--soup N] [--subdivide K] [room.kgeo ...]
//
// Without a model it uses the shipped room when the data tree holds one,
// otherwise (and with --test-mesh as well) the room-like test mesh. --pin
// keeps the process on the first N processors for the rows of N threads,
// as taskset would. --soup adds N random small triangles
// to the room, --subdivide cuts each of its triangles into K x K; with
// --map-only only computeLightVolume runs (its time and the peak memory of
// the process are printed), for rooms too big for the other tests.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/room_mesh.h"
#include "scene/light_volume.h"
#include "utilities/job_pool.h"
#include "geometry/batch_triangles.h"
#include "geometry/bsp_lanes.h"
#include "geometry/bsp_query.h"
#include "geometry/bsp_tree.h"
#include "geometry/model.h"
#include "utilities/noise.h"

#include <functional>
#include <random>

#include <pmmintrin.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <xmmintrin.h>

#ifdef TARVO_HAVE_EMBREE3
#include <embree3/rtcore.h>
#endif

namespace {

constexpr int W = LIGHT_VOLUME_WIDTH, H = LIGHT_VOLUME_HEIGHT, D = LIGHT_VOLUME_DEPTH;
constexpr size_t kVoxels = size_t(W) * H * D;
constexpr double kSegments = double(kVoxels) * LIGHT_VOLUME_SAMPLES;

struct Tri {
    vec3 v[3];
};

// The distinct triangles of a built tree (a spanning triangle is stored on
// both sides of a plane; one copy is enough for a ray tracer).
std::vector<Tri> treeTriangles(const BspTree &tree) {
    std::vector<Tri> out;
    std::set<std::vector<float>> seen;
    std::vector<const BspNode *> stack;
    if (tree.getRoot() != nullptr) stack.push_back(tree.getRoot());
    while (!stack.empty()) {
        const BspNode *node = stack.back();
        stack.pop_back();
        for (const BspTriangle *t = node->triangles; t != nullptr; t = t->next) {
            std::vector<float> key;
            for (const vec3 &c : t->v) key.insert(key.end(), {c.x, c.y, c.z});
            if (seen.insert(key).second) out.push_back({{t->v[0], t->v[1], t->v[2]}});
        }
        if (node->front != nullptr) stack.push_back(node->front);
        if (node->back != nullptr) stack.push_back(node->back);
    }
    return out;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double cpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct Timing {
    double wall = 0, cpu = 0;
};

template <typename F>
Timing timed(F f) {
    const double cpu0 = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    f();
    return {seconds(start), cpuSeconds() - cpu0};
}

// The pushed voxel centres, as the map starts its segments there: every
// tracer below is fed these same points.
std::vector<vec3> samplePoints(const BspTree &tree) {
    std::vector<vec3> p(kVoxels);
    JobPool::process().run(size_t(H) * D, 0, [&](size_t row) {
        const int y = int(row % H), z = int(row / H);
        for (int x = 0; x < W; x++) p[row * W + x] = lightVolumeSamplePoint(tree, x, y, z);
    }, nullptr);
    return p;
}

size_t differences(const std::vector<unsigned char> &a, const unsigned char *b) {
    size_t n = 0;
    for (size_t i = 0; i < kVoxels; i++) n += a[i] != b[i];
    return n;
}

// The map by the plain tree query (the reference), rows shared out.
void plainMap(const BspTree &tree, const std::vector<vec3> &points, const vec3 *ends, unsigned threads,
              std::vector<unsigned char> &map) {
    map.assign(kVoxels, 0);
    JobPool::process().run(size_t(H) * D, threads, [&](size_t row) {
        for (size_t v = row * W; v < row * W + W; v++) {
            int free = 0;
            for (int i = 0; i < LIGHT_VOLUME_SAMPLES; i++) free += !tree.intersects(points[v], ends[i], nullptr, false, nullptr);
            map[v] = lightVolumeByte(free);
        }
    }, nullptr);
}

#ifdef TARVO_HAVE_EMBREE3
// Embree 3 on the distinct triangles, on a device of the given ISA (null:
// the best this processor has). Its workers run with flush-to-zero and
// denormals-are-zero, as Embree advises for speed.
struct Embree {
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;

    Embree(const std::vector<Tri> &tris, const char *config) {
        device = rtcNewDevice(config);
        scene = rtcNewScene(device);
        rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_HIGH);
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        float *vertices = static_cast<float *>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), 3 * tris.size()));
        unsigned *indices = static_cast<unsigned *>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), tris.size()));
        for (size_t i = 0; i < tris.size(); i++) {
            for (int c = 0; c < 3; c++) {
                vertices[9 * i + 3 * c + 0] = tris[i].v[c].x;
                vertices[9 * i + 3 * c + 1] = tris[i].v[c].y;
                vertices[9 * i + 3 * c + 2] = tris[i].v[c].z;
                indices[3 * i + c] = unsigned(3 * i + c);
            }
        }
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
        rtcCommitScene(scene);
    }
    ~Embree() {
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }
    Embree(const Embree &) = delete;
    Embree &operator=(const Embree &) = delete;

    bool supports(int width) const {
        if (width == 1) return true;
        const RTCDeviceProperty property =
            width == 16 ? RTC_DEVICE_PROPERTY_NATIVE_RAY16_SUPPORTED : RTC_DEVICE_PROPERTY_NATIVE_RAY8_SUPPORTED;
        return rtcGetDeviceProperty(device, property) != 0;
    }

    // The map by packets of `width` rays (1, 8 or 16), tile by tile of 4 x 4
    // voxels in x and y: for each light point one packet of the 16 voxels
    // (width 16), two of 4 x 2 (width 8) or 16 single rays.
    void map(int width, const std::vector<vec3> &points, const vec3 *ends, unsigned threads,
             std::vector<unsigned char> &out) const {
        out.assign(kVoxels, 0);
        constexpr int kTilesX = W / 4, kTilesY = H / 4;
        JobPool::process().run(size_t(kTilesX) * kTilesY * D, threads, [&](size_t task) {
            // The pool's threads run our map too, which must not flush: the
            // modes are put back after each task.
            const unsigned modes = _mm_getcsr();
            _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
            _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
            const int tx = int(task % kTilesX), ty = int(task / kTilesX % kTilesY), z = int(task / kTilesX / kTilesY);
            size_t voxel[16];
            for (int k = 0; k < 16; k++)
                voxel[k] = size_t(tx * 4 + k % 4) + size_t(W) * (size_t(ty * 4 + k / 4) + size_t(H) * size_t(z));
            int free[16] = {0};
            RTCIntersectContext context;
            rtcInitIntersectContext(&context);
            if (width > 1) context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
            for (int i = 0; i < LIGHT_VOLUME_SAMPLES; i++) {
                if (width == 16) {
                    trace<16, RTCRay16>(voxel, 0, points, ends[i], free, &context, rtcOccluded16);
                } else if (width == 8) {
                    trace<8, RTCRay8>(voxel, 0, points, ends[i], free, &context, rtcOccluded8);
                    trace<8, RTCRay8>(voxel, 8, points, ends[i], free, &context, rtcOccluded8);
                } else {
                    for (int k = 0; k < 16; k++) {
                        RTCRay ray;
                        const vec3 &o = points[voxel[k]];
                        const vec3 d = ends[i] - o;
                        ray.org_x = o.x;
                        ray.org_y = o.y;
                        ray.org_z = o.z;
                        ray.dir_x = d.x;
                        ray.dir_y = d.y;
                        ray.dir_z = d.z;
                        ray.tnear = 0.0f;
                        ray.tfar = 1.0f;
                        ray.time = 0.0f;
                        ray.mask = 0xffffffffu;
                        ray.id = 0;
                        ray.flags = 0;
                        rtcOccluded1(scene, &context, &ray);
                        free[k] += ray.tfar >= 0.0f;
                    }
                }
            }
            for (int k = 0; k < 16; k++) out[voxel[k]] = lightVolumeByte(free[k]);
            _mm_setcsr(modes);
        }, nullptr);
    }

    template <int N, typename Ray, typename Occluded>
    void trace(const size_t *voxel, int from, const std::vector<vec3> &points, const vec3 &end, int *free,
               RTCIntersectContext *context, Occluded occluded) const {
        alignas(64) int valid[N];
        alignas(64) Ray ray;
        for (int k = 0; k < N; k++) {
            valid[k] = -1;
            const vec3 &o = points[voxel[from + k]];
            const vec3 d = end - o;
            ray.org_x[k] = o.x;
            ray.org_y[k] = o.y;
            ray.org_z[k] = o.z;
            ray.dir_x[k] = d.x;
            ray.dir_y[k] = d.y;
            ray.dir_z[k] = d.z;
            ray.tnear[k] = 0.0f;
            ray.tfar[k] = 1.0f;
            ray.time[k] = 0.0f;
            ray.mask[k] = 0xffffffffu;
            ray.id[k] = 0;
            ray.flags[k] = 0;
        }
        occluded(valid, scene, context, &ray);
        for (int k = 0; k < N; k++) free[from + k] += ray.tfar[k] >= 0.0f;
    }
};
#endif

struct Options {
    int repeat = 3;
    std::vector<unsigned> threads;
    bool pin = false;
    bool testMesh = false;
    bool mapOnly = false;
    int soup = 0;
    int subdivide = 1;
    std::vector<std::string> models;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Keeps the process (and the threads it starts from now on) on the first
// `count` processors, as taskset would; count 0 lifts it. The pool's
// threads are stopped first so that the next job starts them pinned.
void pinTo(unsigned count) {
    JobPool::process().stop();
    cpu_set_t set;
    CPU_ZERO(&set);
    const unsigned all = std::thread::hardware_concurrency();
    for (unsigned c = 0; c < (count == 0 ? all : std::min(count, all)); c++) CPU_SET(c, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// One contender of the interleaved rounds.
struct Contender {
    std::string name;
    std::function<void(std::vector<unsigned char> &)> run;
    std::vector<double> wall, cpu, ratio;  // per round; ratio: its wall time over ours
    size_t wrong = 0;
};

void printRow(const Contender &c) {
    std::printf("  %-30s wall %7.3f s  cpu %7.2f s  %7.1f M/s", c.name.c_str(), median(c.wall), median(c.cpu),
                kSegments / median(c.wall) / 1e6);
    if (!c.ratio.empty()) std::printf("   ours %5.2fx as fast", median(c.ratio));
    std::printf("   %s\n", c.wrong == 0 ? "map identical" : (std::to_string(c.wrong) + " voxels differ").c_str());
}

void benchRoom(const char *name, BspTree &tree, const Options &options) {
    const vec3 light(0, 150, -512);
    // The program draws the samples right after the noise tables.
    RandomSequence sequence;
    for (int i = 0; i < 2 * NOISE_TABLE_SIZE - 1; i++) sequence.next();
    LightSamples samples;
    drawLightSamples(samples, sequence);
    vec3 ends[LIGHT_VOLUME_SAMPLES];
    for (int i = 0; i < LIGHT_VOLUME_SAMPLES; i++) ends[i] = light + samples.offsets[i];

    const std::vector<Tri> tris = treeTriangles(tree);
    const BspStatistics &st = tree.getStatistics();
    std::printf("%s: %zu triangles, %u nodes, %u copies, depth %u\n", name, tris.size(), st.nodes, st.copies,
                st.depth);
    if (options.mapOnly) {
        for (unsigned threads : options.threads) {
            Image3D map;
            const auto start = std::chrono::steady_clock::now();
            const bool done = computeLightVolume(tree, light, samples, map, threads, nullptr);
            struct rusage usage;
            getrusage(RUSAGE_SELF, &usage);
            std::printf("  %u threads: computeLightVolume %.3f s%s, peak memory of the process %.1f MB\n", threads,
                        seconds(start), done ? "" : " (refused)", double(usage.ru_maxrss) / 1024);
        }
        return;
    }

    // The reference: the plain tree query on every hardware thread, from the
    // same pushed centres every tracer gets.
    const std::vector<vec3> points = samplePoints(tree);
    std::vector<unsigned char> reference;
    const Timing referenceTime = timed([&] { plainMap(tree, points, ends, 0, reference); });
    std::printf("  reference map by the plain tree query on all threads: %.3f s\n", referenceTime.wall);
    {
        // What the map prepares before its workers start.
        const auto start = std::chrono::steady_clock::now();
        const BspQuery query(tree);
        const double layout = seconds(start);
        const BspQuery::Ends prepared(query, ends, LIGHT_VOLUME_SAMPLES);
        std::printf("  query layout %.1f ms (%.1f MB), ends %.1f ms (%.1f MB)\n", 1000 * layout,
                    double(query.memoryBytes()) / 1e6, 1000 * (seconds(start) - layout),
                    double(prepared.memoryBytes()) / 1e6);
    }

#ifdef TARVO_HAVE_EMBREE3
    Embree best(tris, nullptr), avx2(tris, "isa=avx2");
#endif
    for (unsigned threads : options.threads) {
        if (options.pin) pinTo(threads);
        std::printf(" %u thread%s%s:\n", threads, threads == 1 ? "" : "s", options.pin ? ", pinned" : "");
        std::vector<Contender> contenders;
        // Ours on the lanes the processor gives it, and on AVX2 forced.
        const BspLanes lanes = bspLanes();
        const auto ours = [&, threads](BspLanes path, std::vector<unsigned char> &out) {
            bspForceLanes(path);
            Image3D map;
            computeLightVolume(tree, light, samples, map, threads, nullptr);
            out.assign(map.getPixels(), map.getPixels() + kVoxels);
            bspForceLanes(lanes);
        };
        contenders.push_back({std::string("computeLightVolume ") + bspLanesName(lanes),
                              [&, lanes](std::vector<unsigned char> &out) { ours(lanes, out); }, {}, {}, {}, 0});
        int oursAvx2 = -1, embreeAvx2 = -1;
        if (lanes != BspLanes::Avx2 && bspLanesAvailable(BspLanes::Avx2)) {
            oursAvx2 = int(contenders.size());
            contenders.push_back({"computeLightVolume avx2",
                                  [&](std::vector<unsigned char> &out) { ours(BspLanes::Avx2, out); }, {}, {}, {}, 0});
        } else if (lanes == BspLanes::Avx2) {
            oursAvx2 = 0;
        }
#ifdef TARVO_HAVE_EMBREE3
        for (int width : {1, 8, 16}) {
            if (!best.supports(width)) continue;
            contenders.push_back({"Embree rtcOccluded" + std::to_string(width),
                                  [&, width](std::vector<unsigned char> &out) { best.map(width, points, ends, threads, out); },
                                  {}, {}, {}, 0});
        }
        if (avx2.supports(8)) {
            embreeAvx2 = int(contenders.size());
            contenders.push_back({"Embree isa=avx2 rtcOccluded8",
                                  [&](std::vector<unsigned char> &out) { avx2.map(8, points, ends, threads, out); },
                                  {}, {}, {}, 0});
        }
#endif
        // Interleaved: every contender once per round, in turn.
        std::vector<unsigned char> out;
        for (int r = 0; r < options.repeat; r++) {
            for (Contender &c : contenders) {
                const Timing t = timed([&] { c.run(out); });
                c.wall.push_back(t.wall);
                c.cpu.push_back(t.cpu);
                c.wrong = differences(reference, out.data());
            }
            for (size_t k = 1; k < contenders.size(); k++)
                contenders[k].ratio.push_back(contenders[k].wall.back() / contenders[0].wall.back());
        }
        for (const Contender &c : contenders) printRow(c);
        if (oursAvx2 >= 0 && embreeAvx2 >= 0) {
            std::vector<double> ratio;
            for (int r = 0; r < options.repeat; r++)
                ratio.push_back(contenders[size_t(embreeAvx2)].wall[size_t(r)] / contenders[size_t(oursAvx2)].wall[size_t(r)]);
            std::printf("  AVX2 against AVX2: ours %.2fx as fast as Embree isa=avx2 rtcOccluded8 (wall)\n", median(ratio));
        }
    }
    if (options.pin) pinTo(0);
}

// The rooms that test the layout's memory: each triangle cut into K x K
// (a finely tessellated room), then N random triangles of up to 24 units
// scattered through the room's volume (a soup no plane divides well).
void addHostileParts(std::vector<RoomTriangle> &room, const Options &options) {
    if (options.subdivide > 1) {
        const int k = options.subdivide;
        std::vector<RoomTriangle> fine;
        for (const RoomTriangle &t : room) {
            const auto at = [&](int i, int j) {
                return t.p + (t.q - t.p) * (float(i) / k) + (t.r - t.p) * (float(j) / k);
            };
            for (int i = 0; i < k; i++) {
                for (int j = 0; i + j < k; j++) {
                    fine.push_back({at(i, j), at(i + 1, j), at(i, j + 1)});
                    if (i + j + 1 < k) fine.push_back({at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
                }
            }
        }
        room.swap(fine);
    }
    std::mt19937 random(23);
    std::uniform_real_distribution<float> x(-1000, 1000), y(-500, 500), z(-1000, 1000), d(-12, 12);
    for (int i = 0; i < options.soup; i++) {
        const vec3 c(x(random), y(random), z(random));
        room.push_back({c + vec3(d(random), d(random), d(random)), c + vec3(d(random), d(random), d(random)),
                        c + vec3(d(random), d(random), d(random))});
    }
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            options.repeat = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            for (const char *s = argv[++i]; *s != '\0';) {
                char *end = nullptr;
                options.threads.push_back(unsigned(std::strtoul(s, &end, 10)));
                s = *end == ',' ? end + 1 : end;
                if (end == s && *s != '\0') break;
            }
        } else if (std::strcmp(argv[i], "--test-mesh") == 0) {
            options.testMesh = true;
        } else if (std::strcmp(argv[i], "--pin") == 0) {
            options.pin = true;
        } else if (std::strcmp(argv[i], "--map-only") == 0) {
            options.mapOnly = true;
        } else if (std::strcmp(argv[i], "--soup") == 0 && i + 1 < argc) {
            options.soup = std::max(0, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--subdivide") == 0 && i + 1 < argc) {
            options.subdivide = std::max(1, std::atoi(argv[++i]));
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr, "usage: %s [--repeat N] [--threads a,b,...] [--pin] [--test-mesh] [--map-only] [--soup N] "
                         "[--subdivide K] [room.kgeo ...]\n",
                         argv[0]);
            return 2;
        } else {
            options.models.push_back(argv[i]);
        }
    }
    const unsigned all = JobPool::process().threadLimit();
    if (options.threads.empty()) options.threads = {1, 2, 4, 8, all};
#ifndef TARVO_HAVE_EMBREE3
    std::printf("(Embree 3 not found at build time: only the tree's own figures)\n");
#endif
    const std::string shipped = std::string(TARVO_BUILD_DATA_DIR) + "/Models/Room/Map.kgeo";
    if (options.models.empty()) {
        std::FILE *f = std::fopen(shipped.c_str(), "rb");
        if (f != nullptr) {
            std::fclose(f);
            options.models.push_back(shipped);
        }
    }
    if (options.models.empty() || options.testMesh) {
        BspTree tree;
        std::vector<RoomTriangle> room = makeRoomMesh(12);
        addHostileParts(room, options);
        for (const RoomTriangle &t : room) tree.addTriangle(t.p, t.q, t.r, 0);
        tree.build(3, 1, 2);
        benchRoom("test room mesh", tree, options);
    }
    for (const std::string &file : options.models) {
        Model model;
        if (!model.loadFromFile(file.c_str())) {
            std::fprintf(stderr, "%s: cannot be read\n", file.c_str());
            return 1;
        }
        BspTree tree;
        for (unsigned b = 0; b < model.getBatchCount(); b++) addBatchTriangles(tree, *model.getBatch(b), 0);
        tree.build(3, 1, 2);
        if (options.soup > 0 || options.subdivide > 1) {
            // The model's own triangles (one of each), then the added ones.
            std::vector<RoomTriangle> room;
            for (const Tri &t : treeTriangles(tree)) room.push_back({t.v[0], t.v[1], t.v[2]});
            addHostileParts(room, options);
            for (const RoomTriangle &t : room) tree.addTriangle(t.p, t.q, t.r, 0);
            tree.build(3, 1, 2);
        }
        benchRoom(file.c_str(), tree, options);
    }
    return 0;
}
