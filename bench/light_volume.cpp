// The whole light volume map, on 1, 2 and all hardware threads, beside the
// same segments traced by the plain BSP tree query and, when it is
// installed, by Embree 3 (rtcOccluded1 and its widest packets), in the same
// run. Prints seconds, million segment tests per second and the ratios, and
// checks that every map agrees with the plain tree's.
//
//   bench_light_volume [--repeat N] [--threads a,b,...] [--skip-tree] [--map-only]
//                      [--soup N] [--subdivide K] [room.kgeo ...]
//
// Without a model it uses the shipped room when the data tree holds one,
// otherwise the room-like test mesh. --soup adds N random small triangles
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
#include "geometry/bsp_query.h"
#include "geometry/bsp_tree.h"
#include "geometry/model.h"
#include "utilities/noise.h"

#include <random>
#include <sys/resource.h>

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

// A map by some segment test, rows shared out like the map's own; the
// voxel centres are pushed inside the timed part, as the map does.
template <typename RowCounter>
double timedMap(const BspTree &tree, unsigned threads, std::vector<unsigned char> &map, RowCounter counter) {
    map.assign(kVoxels, 0);
    const auto start = std::chrono::steady_clock::now();
    JobPool::process().run(size_t(H) * D, threads, [&](size_t row) {
        const int y = int(row % H), z = int(row / H);
        vec3 p[W];
        for (int x = 0; x < W; x++) {
            p[x] = lightVolumeSamplePoint(tree, x, y, z);
        }
        int visible[W];
        counter(p, visible);
        for (int x = 0; x < W; x++) map[row * W + x] = lightVolumeByte(visible[x]);
    }, nullptr);
    return seconds(start);
}

size_t differences(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b) {
    size_t n = 0;
    for (size_t i = 0; i < kVoxels; i++) n += a[i] != b[i];
    return n;
}

#ifdef TARVO_HAVE_EMBREE3
struct Embree {
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;
    int packetWidth = 0;  // the widest packet this processor runs natively

    explicit Embree(const std::vector<Tri> &tris) {
        device = rtcNewDevice(nullptr);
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
        if (rtcGetDeviceProperty(device, RTC_DEVICE_PROPERTY_NATIVE_RAY16_SUPPORTED)) {
            packetWidth = 16;
        } else if (rtcGetDeviceProperty(device, RTC_DEVICE_PROPERTY_NATIVE_RAY8_SUPPORTED)) {
            packetWidth = 8;
        } else if (rtcGetDeviceProperty(device, RTC_DEVICE_PROPERTY_NATIVE_RAY4_SUPPORTED)) {
            packetWidth = 4;
        }
    }
    ~Embree() {
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }

    // Free segments per voxel of a row, one ray at a time.
    void single(const vec3 *p, const vec3 *ends, int *visible) const {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        for (int x = 0; x < W; x++) {
            int free = 0;
            for (int i = 0; i < LIGHT_VOLUME_SAMPLES; i++) {
                RTCRay ray;
                ray.org_x = p[x].x;
                ray.org_y = p[x].y;
                ray.org_z = p[x].z;
                const vec3 d = ends[i] - p[x];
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
                free += ray.tfar >= 0.0f;
            }
            visible[x] = free;
        }
    }

    // The same with packets of neighbouring voxels towards one sample.
    template <int N, typename Ray, typename Trace>
    void packets(const vec3 *p, const vec3 *ends, int *visible, Trace trace) const {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
        for (int x = 0; x < W; x++) visible[x] = 0;
        alignas(64) int valid[N];
        for (int k = 0; k < N; k++) valid[k] = -1;
        for (int i = 0; i < LIGHT_VOLUME_SAMPLES; i++) {
            for (int x0 = 0; x0 < W; x0 += N) {
                alignas(64) Ray ray;
                for (int k = 0; k < N; k++) {
                    const vec3 &o = p[x0 + k];
                    const vec3 d = ends[i] - o;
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
                trace(valid, scene, &context, &ray);
                for (int k = 0; k < N; k++) visible[x0 + k] += ray.tfar[k] >= 0.0f;
            }
        }
    }

    void packet(const vec3 *p, const vec3 *ends, int *visible) const {
        if (packetWidth == 16) {
            packets<16, RTCRay16>(p, ends, visible, [](const int *v, RTCScene s, RTCIntersectContext *c,
                                                       RTCRay16 *r) { rtcOccluded16(v, s, c, r); });
        } else if (packetWidth == 8) {
            packets<8, RTCRay8>(p, ends, visible, [](const int *v, RTCScene s, RTCIntersectContext *c,
                                                     RTCRay8 *r) { rtcOccluded8(v, s, c, r); });
        } else {
            packets<4, RTCRay4>(p, ends, visible, [](const int *v, RTCScene s, RTCIntersectContext *c,
                                                     RTCRay4 *r) { rtcOccluded4(v, s, c, r); });
        }
    }
};
#endif

struct Options {
    int repeat = 1;
    std::vector<unsigned> threads;
    bool skipTree = false;
    bool mapOnly = false;
    int soup = 0;
    int subdivide = 1;
    std::vector<std::string> models;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void printRow(const char *name, double s, double reference, size_t wrong) {
    std::printf("  %-28s %8.3f s %9.1f M/s", name, s, kSegments / s / 1e6);
    if (reference > 0) std::printf("   ours %5.2fx as fast", s / reference);
    std::printf("   %s\n", wrong == 0 ? "map identical" : (std::to_string(wrong) + " voxels differ").c_str());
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

    // The reference: the plain tree query on every hardware thread.
    std::vector<unsigned char> reference;
    const auto plainCounter = [&](const vec3 *p, int *visible) {
        for (int x = 0; x < W; x++) {
            int free = 0;
            for (const vec3 &e : ends) free += !tree.intersects(p[x], e, nullptr, false, nullptr);
            visible[x] = free;
        }
    };
    const double referenceTime = timedMap(tree, 0, reference, plainCounter);
    std::printf("  reference map by the plain tree query on all threads: %.3f s\n", referenceTime);
    {
        // What the map prepares before its workers start (no progress meanwhile).
        const auto start = std::chrono::steady_clock::now();
        const BspQuery query(tree);
        const BspQuery::Ends prepared(query, ends, LIGHT_VOLUME_SAMPLES);
        std::printf("  query layout and ends prepared in %.1f ms\n", 1000 * seconds(start));
    }

#ifdef TARVO_HAVE_EMBREE3
    Embree embree(tris);
#endif
    for (unsigned threads : options.threads) {
        std::printf(" %u thread%s:\n", threads, threads == 1 ? "" : "s");
        std::vector<double> ours;
        size_t oursWrong = 0;
        for (int r = 0; r < options.repeat; r++) {
            Image3D map;
            const auto start = std::chrono::steady_clock::now();
            computeLightVolume(tree, light, samples, map, threads, nullptr);
            ours.push_back(seconds(start));
            oursWrong = differences(std::vector<unsigned char>(map.getPixels(), map.getPixels() + kVoxels), reference);
        }
        const double oursTime = median(ours);
        printRow("computeLightVolume", oursTime, 0, oursWrong);
        std::vector<unsigned char> other;
        if (!options.skipTree) {
            const double plainTime = timedMap(tree, threads, other, plainCounter);
            printRow("plain BspTree::intersects", plainTime, oursTime, differences(other, reference));
        }
#ifdef TARVO_HAVE_EMBREE3
        std::vector<double> single, packet;
        size_t singleWrong = 0, packetWrong = 0;
        for (int r = 0; r < options.repeat; r++) {
            single.push_back(timedMap(tree, threads, other, [&](const vec3 *p, int *visible) {
                embree.single(p, ends, visible);
            }));
            singleWrong = differences(other, reference);
            packet.push_back(timedMap(tree, threads, other, [&](const vec3 *p, int *visible) {
                embree.packet(p, ends, visible);
            }));
            packetWrong = differences(other, reference);
        }
        printRow("Embree rtcOccluded1", median(single), oursTime, singleWrong);
        const std::string packetName = "Embree rtcOccluded" + std::to_string(embree.packetWidth);
        printRow(packetName.c_str(), median(packet), oursTime, packetWrong);
#endif
    }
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
        } else if (std::strcmp(argv[i], "--skip-tree") == 0) {
            options.skipTree = true;
        } else if (std::strcmp(argv[i], "--map-only") == 0) {
            options.mapOnly = true;
        } else if (std::strcmp(argv[i], "--soup") == 0 && i + 1 < argc) {
            options.soup = std::max(0, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--subdivide") == 0 && i + 1 < argc) {
            options.subdivide = std::max(1, std::atoi(argv[++i]));
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr, "usage: %s [--repeat N] [--threads a,b,...] [--skip-tree] [--map-only] [--soup N] "
                         "[--subdivide K] [room.kgeo ...]\n",
                         argv[0]);
            return 2;
        } else {
            options.models.push_back(argv[i]);
        }
    }
    if (options.threads.empty()) options.threads = {1, 2, resolveThreadCount(0)};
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
    if (options.models.empty()) {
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
