// BspQuery must answer every segment exactly as the tree does, however
// hostile the model or the segment.
#include "geometry/bsp_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "support/room_mesh.h"

// Test names and messages spell the instruction set.
void PrintTo(BspLanes lanes, std::ostream *os) { *os << bspLanesName(lanes); }

namespace {

using Model = std::vector<RoomTriangle>;

// Blades around the y axis, each spanning every other's plane, so that the
// tree runs out of copies and keeps leaf lists; and a floor below.
Model fanModel() {
    Model fan;
    for (int i = 0; i < 64; i++) {
        const float a = 3.14159265f * float(i) / 64;
        const vec3 d(100 * std::cos(a), 0, 100 * std::sin(a));
        fan.push_back({d, -d, vec3(0, 100.0f + float(i), 0)});
    }
    fan.push_back({vec3(-200, -10, -200), vec3(0, -10, 200), vec3(200, -10, -200)});
    return fan;
}

// The room with triangles whose inside test is not bounded by their corners
// added into its walls' planes: a point (which contains every crossing of
// its node's plane), segments of a line, and slivers.
Model degenerateRoom() {
    Model room = makeRoomMesh(6);
    const vec3 p(300, -500, 200);
    room.push_back({p, p, p});                                                     // floor: a point
    room.push_back({vec3(-1000, 0, 0), vec3(-1000, 100, 0), vec3(-1000, 300, 0)});  // wall: a line
    room.push_back({vec3(-400, 500, -300), vec3(400, 500, -299.99f), vec3(0, 500, -300)});
    room.push_back({vec3(1000, -300, -800), vec3(1000, 300, -800), vec3(1000, 300, -799.9f)});
    // Long thin blades standing in the room, one across another's plane.
    room.push_back({vec3(-400, 0, 0), vec3(400, 0, 0), vec3(0, 10, 0)});
    room.push_back({vec3(0, -300, -300), vec3(0, -290, 300), vec3(0, -300, 300)});
    return room;
}

struct Built {
    BspTree tree;
    std::unique_ptr<BspQuery> query;
};

std::unique_ptr<Built> build(const Model &model) {
    auto built = std::make_unique<Built>();
    for (const RoomTriangle &t : model) built->tree.addTriangle(t.p, t.q, t.r, 0);
    built->tree.build(3, 1, 2);
    built->query = std::make_unique<BspQuery>(built->tree);
    return built;
}

struct Segment {
    vec3 start, end;
};

// Points that stress the inside test and the plane tests: corners, points
// along edges, points exactly on the triangles' planes, and points a hair
// off them.
std::vector<vec3> awkwardPoints(const Model &model, std::mt19937 &random) {
    std::vector<vec3> points;
    std::uniform_real_distribution<float> unit(0, 1);
    for (const RoomTriangle &t : model) {
        const float a = unit(random);
        points.push_back(t.p);
        points.push_back(t.q * a + t.r * (1 - a));                 // on an edge
        points.push_back(t.p * (a / 2) + t.q * (a / 2) + t.r * (1 - a));  // inside, on the plane
        const vec3 n = normalize(cross(t.q - t.p, t.r - t.p));
        points.push_back(t.p * 0.3f + t.q * 0.3f + t.r * 0.4f + n * 1e-3f);
        points.push_back(t.p * 0.3f + t.q * 0.3f + t.r * 0.4f - n * 0.05f);
    }
    return points;
}

std::vector<Segment> segmentsFor(const Model &model, const vec3 &lo, const vec3 &hi, int count) {
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> x(lo.x, hi.x), y(lo.y, hi.y), z(lo.z, hi.z);
    const auto anywhere = [&] { return vec3(x(random), y(random), z(random)); };
    const std::vector<vec3> awkward = awkwardPoints(model, random);
    std::uniform_int_distribution<size_t> pick(0, awkward.size() - 1);
    std::vector<Segment> segments;
    for (int i = 0; i < count; i++) {
        switch (i % 6) {
            case 0: segments.push_back({anywhere(), anywhere()}); break;
            case 1: segments.push_back({anywhere(), awkward[pick(random)]}); break;   // ends on a plane
            case 2: segments.push_back({awkward[pick(random)], anywhere()}); break;   // starts on one
            case 3: segments.push_back({awkward[pick(random)], awkward[pick(random)]}); break;
            case 4: {
                // Through a corner, an edge or a point a hair off a plane.
                const vec3 through = awkward[pick(random)], reach = anywhere() * 0.2f;
                segments.push_back({through + reach, through - reach});
                break;
            }
            default: {
                // Along a plane: both ends a hair off the same triangle's plane.
                const RoomTriangle &t = model[pick(random) % model.size()];
                const vec3 n = cross(t.q - t.p, t.r - t.p);
                const float len = std::sqrt(dot(n, n));
                const vec3 off = len > 0 ? n * (1e-4f / len) : vec3(0, 0, 0);
                const vec3 a = t.p * 2 - t.q, b = t.q * 2 - t.r;
                segments.push_back({a + off, b - off});
            }
        }
    }
    return segments;
}

struct ModelCase {
    const char *name;
    std::function<Model()> make;
    vec3 lo, hi;
};

void PrintTo(const ModelCase &c, std::ostream *os) { *os << c.name; }

class BspQueryAgrees : public ::testing::TestWithParam<ModelCase> {};

TEST_P(BspQueryAgrees, WithTheTreeOnEverySegment) {
    const Model model = GetParam().make();
    const auto built = build(model);
    const std::vector<Segment> segments = segmentsFor(model, GetParam().lo, GetParam().hi, 20000);
    int hits = 0;
    for (size_t i = 0; i < segments.size(); i++) {
        const Segment &s = segments[i];
        const bool expected = built->tree.intersects(s.start, s.end, nullptr, false, nullptr);
        ASSERT_EQ(built->query->intersects(s.start, s.end), expected) << "segment " << i;
        hits += expected;
    }
    // Both answers occur often enough to mean something.
    EXPECT_GT(hits, 1000);
    EXPECT_LT(hits, 19000);
}

TEST_P(BspQueryAgrees, WithTheTreeOnFansOfSegmentsFromOneStart) {
    const Model model = GetParam().make();
    const auto built = build(model);
    const std::vector<Segment> segments = segmentsFor(model, GetParam().lo, GetParam().hi, 12800);
    // 100 ends, among them awkward ones: corners and points on planes.
    vec3 ends[100];
    for (int i = 0; i < 100; i++) ends[i] = segments[size_t(i) * 3 + 1].end;
    const BspQuery::Ends fanEnds(*built->query, ends, 100);
    for (size_t k = 0; k < segments.size(); k += 100) {
        // Starts in a small box, and the box's masks, as the map uses them.
        const vec3 centre = segments[k].start;
        const vec3 lo = centre - vec3(20, 20, 20), hi = centre + vec3(20, 20, 20);
        BspQuery::Box box(*built->query, fanEnds, lo, hi);
        const vec3 starts[3] = {centre, lo, centre + vec3(19.5f, -7, 3)};
        for (const vec3 &start : starts) {
            const BspEndMask plain = built->query->blockedEnds(start, fanEnds);
            const BspEndMask masked = built->query->blockedEnds(start, fanEnds, &box);
            for (int i = 0; i < 100; i++) {
                const bool expected = built->tree.intersects(start, ends[i], nullptr, false, nullptr);
                ASSERT_EQ(plain.test(i), expected) << "start " << k << " end " << i;
                ASSERT_EQ(masked.test(i), expected) << "start " << k << " end " << i << " with masks";
            }
        }
    }
}

TEST_P(BspQueryAgrees, WithTheTreeOnBlocksOfStarts) {
    // 64 starts at once, as the map's blocks of voxels: a grid of starts in
    // a box, some of them moved onto awkward points (corners, edges, points
    // on planes) that lie in the box, with and without the box's masks.
    const Model model = GetParam().make();
    const auto built = build(model);
    std::mt19937 random(31);
    const std::vector<vec3> awkward = awkwardPoints(model, random);
    const std::vector<Segment> segments = segmentsFor(model, GetParam().lo, GetParam().hi, 6400);
    vec3 ends[100];
    for (int i = 0; i < 100; i++) ends[i] = segments[size_t(i) * 5 + 1].end;
    const BspQuery::Ends fanEnds(*built->query, ends, 100);
    for (size_t k = 0; k < 40; k++) {
        const vec3 centre = k % 2 == 0 ? segments[k * 97].start : awkward[k * 131 % awkward.size()];
        const vec3 lo = centre - vec3(24, 24, 24), hi = centre + vec3(24, 24, 24);
        vec3 starts[BSP_BLOCK_STARTS];
        for (int v = 0; v < BSP_BLOCK_STARTS; v++) {
            starts[v] = lo + vec3(float(v % 4), float(v / 4 % 4), float(v / 16)) * 16.0f;
            const vec3 &a = awkward[(k * 7 + size_t(v) * 13) % awkward.size()];
            const bool inBox = a.x >= lo.x && a.y >= lo.y && a.z >= lo.z && a.x <= hi.x && a.y <= hi.y && a.z <= hi.z;
            if (inBox) starts[v] = a;
        }
        starts[5] = centre;
        BspQuery::Box box(*built->query, fanEnds, lo, hi);
        BspEndMask masked[BSP_BLOCK_STARTS], plain[BSP_BLOCK_STARTS];
        built->query->blockedEndsOfBlock(starts, BSP_BLOCK_STARTS, fanEnds, &box, masked);
        built->query->blockedEndsOfBlock(starts, 37, fanEnds, nullptr, plain);  // a part block too
        for (int v = 0; v < BSP_BLOCK_STARTS; v++) {
            for (int i = 0; i < 100; i++) {
                const bool expected = built->tree.intersects(starts[v], ends[i], nullptr, false, nullptr);
                ASSERT_EQ(masked[v].test(i), expected) << "block " << k << " start " << v << " end " << i;
                if (v < 37) {
                    ASSERT_EQ(plain[v].test(i), expected) << "block " << k << " start " << v << " end " << i;
                }
            }
        }
    }
}

TEST_P(BspQueryAgrees, WithTheTreeOnFansThroughCornersAndEdges) {
    // Each fan's segments pass exactly through corners and edge points of
    // the triangles, where the culling's allowances for rounding matter.
    const Model model = GetParam().make();
    const auto built = build(model);
    std::mt19937 random(7);
    const std::vector<vec3> awkward = awkwardPoints(model, random);
    const std::vector<Segment> starts = segmentsFor(model, GetParam().lo, GetParam().hi, 60);
    for (size_t k = 0; k < starts.size(); k++) {
        const vec3 start = starts[k].start;
        vec3 ends[100];
        for (int i = 0; i < 100; i++) {
            // Corners and edge points only (the first two of every five).
            const vec3 &through = awkward[(k * 977 + size_t(i) * 5 + size_t(i % 2)) % awkward.size() / 5 * 5 + size_t(i % 2)];
            ends[i] = start + (through - start) * 2.0f;
        }
        const BspQuery::Ends fanEnds(*built->query, ends, 100);
        BspQuery::Box box(*built->query, fanEnds, start - vec3(30, 30, 30), start + vec3(30, 30, 30));
        const BspEndMask masked = built->query->blockedEnds(start, fanEnds, &box);
        for (int i = 0; i < 100; i++) {
            ASSERT_EQ(masked.test(i), built->tree.intersects(start, ends[i], nullptr, false, nullptr))
                << "start " << k << " end " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    BspQuery, BspQueryAgrees,
    ::testing::Values(ModelCase{"Room", [] { return makeRoomMesh(8); }, vec3(-1100, -600, -1100),
                                vec3(1100, 600, 1100)},
                      ModelCase{"Fan", fanModel, vec3(-150, -20, -150), vec3(150, 180, 150)},
                      ModelCase{"DegenerateRoom", degenerateRoom, vec3(-1100, -600, -1100),
                                vec3(1100, 600, 1100)}),
    [](const ::testing::TestParamInfo<ModelCase> &info) { return std::string(info.param.name); });

struct DegenerateCase {
    const char *name;
    int cells;  // the plane's real triangles: cells x cells quads
};

class DegenerateInPlane : public ::testing::TestWithParam<DegenerateCase> {};

TEST_P(DegenerateInPlane, PointTriangleBlocksEveryCrossingOfItsPlane) {
    // A zero-area triangle in a node's plane has zero edge vectors, so every
    // point passes its inside test: the tree then blocks every segment
    // through that plane, and so must the query, whether the node's
    // triangles are few (tested one by one) or many (kept in a grid).
    BspTree tree;
    const int n = GetParam().cells;
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) {
            const float x0 = 100.0f * i / n, x1 = 100.0f * (i + 1) / n, y0 = 100.0f * j / n, y1 = 100.0f * (j + 1) / n;
            tree.addTriangle(vec3(x0, y0, 0), vec3(x1, y0, 0), vec3(x1, y1, 0));
            tree.addTriangle(vec3(x0, y0, 0), vec3(x1, y1, 0), vec3(x0, y1, 0));
        }
    }
    const vec3 p(50, 50, 0);
    tree.addTriangle(p, p, p);
    tree.build(3, 1, 2);
    const BspQuery query(tree);
    const struct {
        Segment segment;
        bool hit;
    } cases[] = {
        {{vec3(500, 500, 10), vec3(500, 500, -10)}, true},  // far beside the real ones, through the plane
        {{vec3(-3e4f, 9e3f, 1e-3f), vec3(3e4f, -9e3f, -1e-3f)}, true},  // nearly along it
        {{vec3(1, 1, 10), vec3(1, 1, -10)}, true},          // through a real one
        {{vec3(1, 1, 10), vec3(1, 1, 5)}, false},           // not reaching the plane
        {{vec3(500, 1, 10), vec3(500, 1, 0)}, false},       // ending on it
    };
    for (const auto &c : cases) {
        const Segment &s = c.segment;
        EXPECT_EQ(tree.intersects(s.start, s.end, nullptr, false, nullptr), c.hit) << s.start.x;
        EXPECT_EQ(query.intersects(s.start, s.end), c.hit) << s.start.x;
    }
}

INSTANTIATE_TEST_SUITE_P(BspQuery, DegenerateInPlane,
                         ::testing::Values(DegenerateCase{"FewTriangles", 1}, DegenerateCase{"ManyTriangles", 4}),
                         [](const ::testing::TestParamInfo<DegenerateCase> &info) {
                             return std::string(info.param.name);
                         });

// Rooms with corners that are not numbers, infinite or huge: the layout
// must be made without failing (no vector sized from a non-finite bound, no
// float to int conversion of one) and every answer must stay the tree's,
// for ordinary segments and for segments whose own ends are hostile.
struct HostileCase {
    const char *name;
    float value;   // put into the corners chosen by `every`
    int every;     // every n-th corner of the room (1: only the first one)
};

void PrintTo(const HostileCase &c, std::ostream *os) { *os << c.name; }

class HostileRoom : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileRoom, IsLaidOutAndAnsweredAsTheTreeAnswers) {
    Model room = makeRoomMesh(6);
    const HostileCase &c = GetParam();
    if (c.every == 1) {
        room[7].p.x = c.value;
    } else {
        for (size_t i = 0; i < room.size() * 3; i += size_t(c.every)) {
            vec3 &corner = i % 3 == 0 ? room[i / 3].p : i % 3 == 1 ? room[i / 3].q : room[i / 3].r;
            corner.y = c.value;
        }
    }
    const auto built = build(room);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Segment> segments = segmentsFor(makeRoomMesh(6), vec3(-1100, -600, -1100), vec3(1100, 600, 1100), 3000);
    const vec3 odd[] = {vec3(nan, 0, 0), vec3(0, inf, 0), vec3(0, 0, -inf), vec3(1e38f, 1, 1), vec3(-3e38f, 2e38f, 0),
                        vec3(1e30f, -1e30f, 1e30f), vec3(0, 0, 0)};
    for (const vec3 &a : odd) {
        for (const vec3 &b : odd) segments.push_back({a, b});
        segments.push_back({a, vec3(0, 150, -512)});
        segments.push_back({vec3(100, -100, 300), a});
    }
    for (size_t i = 0; i < segments.size(); i++) {
        const Segment &s = segments[i];
        ASSERT_EQ(built->query->intersects(s.start, s.end), built->tree.intersects(s.start, s.end, nullptr, false, nullptr))
            << "segment " << i;
    }
    // Fans as the map casts them, and fans with hostile ends among them.
    vec3 ends[100];
    for (int i = 0; i < 100; i++) ends[i] = i < 93 ? segments[size_t(i) * 7].end : odd[i - 93];
    for (int fanKind = 0; fanKind < 2; fanKind++) {
        const BspQuery::Ends fan(*built->query, ends, fanKind == 0 ? 93 : 100);
        for (size_t k = 0; k < 60; k++) {
            const vec3 start = k < 53 ? segments[k * 31].start : odd[k - 53];
            const vec3 lo = start - vec3(24, 24, 24), hi = start + vec3(24, 24, 24);
            BspQuery::Box box(*built->query, fan, lo, hi);
            const BspEndMask masked = built->query->blockedEnds(start, fan, &box);
            for (int i = 0; i < fan.size(); i++) {
                ASSERT_EQ(masked.test(i), built->tree.intersects(start, ends[i], nullptr, false, nullptr))
                    << "start " << k << " end " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BspQuery, HostileRoom,
                         ::testing::Values(HostileCase{"Huge", 1e38f, 1}, HostileCase{"LargestFloat", 3.4e38f, 1},
                                           HostileCase{"Infinite", std::numeric_limits<float>::infinity(), 1},
                                           HostileCase{"MinusInfinite", -std::numeric_limits<float>::infinity(), 1},
                                           HostileCase{"NotANumber", std::numeric_limits<float>::quiet_NaN(), 1},
                                           HostileCase{"Large", 1e37f, 1},
                                           HostileCase{"NotANumberOnEverySeventh",
                                                       std::numeric_limits<float>::quiet_NaN(), 7}),
                         [](const ::testing::TestParamInfo<HostileCase> &info) { return std::string(info.param.name); });

TEST(BspQuery, LayoutMemoryFollowsTheTrianglesNotTheTree) {
    // A soup of small random triangles: no plane divides it well, the tree
    // has far more nodes than the room has walls, and every node holds a
    // triangle or two. What the query and the map's ends keep per node must
    // stay small beside the ends' bounded cache of pyramids (it was over
    // 20 KB per node, without bound, when every region kept a pyramid for
    // each end).
    Model soup = makeRoomMesh(4);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> x(-1000, 1000), y(-500, 500), d(-12, 12);
    for (int i = 0; i < 3000; i++) {
        const vec3 c(x(random), y(random), x(random));
        soup.push_back({c + vec3(d(random), d(random), d(random)), c + vec3(d(random), d(random), d(random)),
                        c + vec3(d(random), d(random), d(random))});
    }
    const auto built = build(soup);
    vec3 ends[100];
    for (int i = 0; i < 100; i++) ends[i] = vec3(0, 150, -512) + vec3(float(i % 7) * 8 - 24, float(i % 11) * 10 - 50, float(i % 5) * 12 - 24);
    const BspQuery::Ends fan(*built->query, ends, 100);
    const size_t nodes = built->tree.layoutNodes().size();
    ASSERT_GT(nodes, size_t(3000));
    const size_t bytes = built->query->memoryBytes() + fan.memoryBytes();
    EXPECT_LT(bytes, BSP_FAN_PYRAMID_BYTES + 1024 * nodes) << bytes << " bytes for " << nodes << " nodes";
    EXPECT_LT(built->query->memoryBytes(), 1024 * nodes);
    // And the answers are still the tree's, also where the pyramids run out
    // (here after a quarter of a megabyte: the others are made per box).
    const BspQuery::Ends shortFan(*built->query, ends, 100, size_t(1) << 18);
    EXPECT_LT(shortFan.memoryBytes(), (size_t(1) << 18) + 32 * 2 * nodes + 2048);
    const std::vector<Segment> segments = segmentsFor(soup, vec3(-1000, -500, -1000), vec3(1000, 500, 1000), 2000);
    for (size_t k = 0; k < segments.size(); k += 50) {
        const vec3 start = segments[k].start;
        for (const BspQuery::Ends *f : {&fan, &shortFan}) {
            BspQuery::Box box(*built->query, *f, start - vec3(24, 24, 24), start + vec3(24, 24, 24));
            const BspEndMask masked = built->query->blockedEnds(start, *f, &box);
            for (int i = 0; i < 100; i++)
                ASSERT_EQ(masked.test(i), built->tree.intersects(start, ends[i], nullptr, false, nullptr)) << k << " " << i;
        }
    }
}

// The block walk's lane kernels against the tree, every segment of a table
// of scenes and lights, with each instruction set forced in turn: the map's
// own segments (blocks of 4 x 4 x 4 starts 16 units apart, fans of 100 ends
// in an ellipsoid around the light), blocks whose starts sit on corners,
// edges and planes, and a part block. A path the processor (or the build)
// lacks is skipped, saying so.
struct LaneScene {
    const char *name;
    std::function<Model()> make;
    vec3 lo, hi;  // where the blocks go
};

struct LaneLight {
    const char *name;
    vec3 position;
};

// A soup of small triangles in the room: many nodes with few triangles.
Model soupRoom() {
    Model soup = makeRoomMesh(4);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> x(-1000, 1000), y(-500, 500), d(-16, 16);
    for (int i = 0; i < 400; i++) {
        const vec3 c(x(random), y(random), x(random));
        soup.push_back({c + vec3(d(random), d(random), d(random)), c + vec3(d(random), d(random), d(random)),
                        c + vec3(d(random), d(random), d(random))});
    }
    return soup;
}

using LaneCase = std::tuple<LaneScene, LaneLight, BspLanes>;

void PrintTo(const LaneScene &s, std::ostream *os) { *os << s.name; }
void PrintTo(const LaneLight &l, std::ostream *os) { *os << l.name; }

class BspLanesAgree : public ::testing::TestWithParam<LaneCase> {
protected:
    void SetUp() override {
        if (!bspLanesAvailable(std::get<2>(GetParam())))
            GTEST_SKIP() << "the " << bspLanesName(std::get<2>(GetParam())) << " path is not available here";
        before = bspLanes();
        ASSERT_TRUE(bspForceLanes(std::get<2>(GetParam())));
    }
    void TearDown() override { bspForceLanes(before); }
    BspLanes before = BspLanes::Scalar;
};

TEST_P(BspLanesAgree, WithTheTreeOnEverySegmentOfTheTable) {
    const LaneScene &scene = std::get<0>(GetParam());
    const vec3 light = std::get<1>(GetParam()).position;
    const Model model = scene.make();
    const auto built = build(model);
    // 100 ends in an ellipsoid around the light, as the map draws them, and
    // a few exactly on the triangles' planes and corners.
    std::mt19937 random(17);
    std::uniform_real_distribution<float> unit(-1, 1);
    const std::vector<vec3> awkward = awkwardPoints(model, random);
    vec3 ends[100];
    for (int i = 0; i < 100; i++) {
        vec3 v;
        do v = vec3(unit(random), unit(random), unit(random));
        while (dot(v, v) >= 1.0f);
        ends[i] = i < 94 ? light + v * vec3(30, 60, 30) : awkward[size_t(i) * 977 % awkward.size()];
    }
    const BspQuery::Ends fan(*built->query, ends, 100);
    // Blocks on a lattice through the scene; every third has its starts
    // moved onto awkward points near it.
    constexpr int kAlong = 4;
    int block = 0, hits = 0, segments = 0;
    for (int bz = 0; bz < kAlong; bz++) {
        for (int by = 0; by < kAlong; by++) {
            for (int bx = 0; bx < kAlong; bx++, block++) {
                const vec3 at = scene.lo + (scene.hi - scene.lo) * vec3((bx + 0.5f) / kAlong, (by + 0.5f) / kAlong,
                                                                        (bz + 0.5f) / kAlong);
                vec3 starts[BSP_BLOCK_STARTS];
                vec3 lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
                for (int v = 0; v < BSP_BLOCK_STARTS; v++) {
                    starts[v] = at + vec3(float(v % 4), float(v / 4 % 4), float(v / 16)) * 16.0f;
                    if (block % 3 == 1) starts[v] = awkward[(size_t(block) * 131 + size_t(v) * 7) % awkward.size()];
                    lo = vec3(std::fmin(lo.x, starts[v].x), std::fmin(lo.y, starts[v].y), std::fmin(lo.z, starts[v].z));
                    hi = vec3(std::fmax(hi.x, starts[v].x), std::fmax(hi.y, starts[v].y), std::fmax(hi.z, starts[v].z));
                }
                BspQuery::Box box(*built->query, fan, lo, hi);
                BspEndMask masked[BSP_BLOCK_STARTS], plain[BSP_BLOCK_STARTS];
                built->query->blockedEndsOfBlock(starts, BSP_BLOCK_STARTS, fan, &box, masked);
                const int part = block % 2 == 0 ? BSP_BLOCK_STARTS : 1 + block % 63;
                built->query->blockedEndsOfBlock(starts, part, fan, nullptr, plain);
                for (int v = 0; v < BSP_BLOCK_STARTS; v++) {
                    for (int i = 0; i < 100; i++) {
                        const bool expected = built->tree.intersects(starts[v], ends[i], nullptr, false, nullptr);
                        ASSERT_EQ(masked[v].test(i), expected) << "block " << block << " start " << v << " end " << i;
                        if (v < part) {
                            ASSERT_EQ(plain[v].test(i), expected) << "block " << block << " start " << v << " end " << i
                                                                  << " without the box";
                        }
                        hits += expected;
                        segments++;
                    }
                }
            }
        }
    }
    // Both answers occur.
    EXPECT_GT(hits, segments / 50);
    EXPECT_LT(hits, segments - segments / 50);
}

INSTANTIATE_TEST_SUITE_P(
    BspQuery, BspLanesAgree,
    ::testing::Combine(
        ::testing::Values(LaneScene{"Room", [] { return makeRoomMesh(8); }, vec3(-1000, -500, -1000), vec3(940, 440, 940)},
                          LaneScene{"Fan", fanModel, vec3(-150, -20, -150), vec3(90, 120, 90)},
                          LaneScene{"DegenerateRoom", degenerateRoom, vec3(-1000, -500, -1000), vec3(940, 440, 940)},
                          LaneScene{"Soup", soupRoom, vec3(-1000, -500, -1000), vec3(940, 440, 940)}),
        ::testing::Values(LaneLight{"Fire", vec3(0, 150, -512)}, LaneLight{"Corner", vec3(900, 400, 900)},
                          LaneLight{"Low", vec3(-300, -450, 200)}),
        ::testing::Values(BspLanes::Scalar, BspLanes::Avx2, BspLanes::Avx512)),
    [](const ::testing::TestParamInfo<LaneCase> &info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_" +
               bspLanesName(std::get<2>(info.param));
    });

// The push in lanes against the tree's own, centre by centre and bit for
// bit: a lattice of centres through each scene (many on the walls' planes)
// and the awkward points (corners, edges, points on and a hair off the
// planes, points exactly a radius from the walls), pushed pass after pass as the map pushes them and once, at the
// map's radius and a larger one, with each instruction set forced in turn.
using PushCase = std::tuple<LaneScene, BspLanes>;

class BspLanesPush : public ::testing::TestWithParam<PushCase> {
protected:
    void SetUp() override {
        if (!bspLanesAvailable(std::get<1>(GetParam())))
            GTEST_SKIP() << "the " << bspLanesName(std::get<1>(GetParam())) << " path is not available here";
        before = bspLanes();
        ASSERT_TRUE(bspForceLanes(std::get<1>(GetParam())));
    }
    void TearDown() override { bspForceLanes(before); }
    BspLanes before = BspLanes::Scalar;
};

TEST_P(BspLanesPush, MovesEveryCentreAsTheTreeDoes) {
    const LaneScene &scene = std::get<0>(GetParam());
    const Model model = scene.make();
    const auto built = build(model);
    std::mt19937 random(3);
    std::vector<vec3> centres = awkwardPoints(model, random);
    const vec3 span = scene.hi - scene.lo;
    for (int i = 0; i < 4096; i++) {
        // 16 x 16 x 16 points on a lattice whose steps land on the walls.
        const vec3 at(float(i % 16) / 15, float(i / 16 % 16) / 15, float(i / 256) / 15);
        centres.push_back(scene.lo + span * at);
        // And centres exactly a radius (16 or 42) from the room's walls,
        // where the push's own tests of |s| < radius and s > -radius turn.
        const vec3 c = centres.back();
        const float d = i % 2 == 0 ? 16.0f : 42.0f, sign = i % 4 < 2 ? 1.0f : -1.0f;
        centres.push_back(vec3(sign * (1000 - d), c.y, c.z));
        centres.push_back(vec3(c.x, sign * (500 - d), c.z));
        centres.push_back(vec3(c.x, c.y, sign * (1000 + d)));
    }
    int moved = 0;
    for (const float radius : {16.0f, 42.0f}) {
        for (const int passes : {8, 1}) {
            for (size_t first = 0; first < centres.size(); first += BSP_BLOCK_STARTS) {
                const int count = int(std::min<size_t>(BSP_BLOCK_STARTS, centres.size() - first));
                vec3 pushed[BSP_BLOCK_STARTS];
                for (int v = 0; v < count; v++) pushed[v] = centres[first + size_t(v)];
                built->query->pushSpheres(pushed, count, radius, passes);
                for (int v = 0; v < count; v++) {
                    vec3 expected = centres[first + size_t(v)];
                    for (int pass = 0; pass < passes; pass++) {
                        const vec3 before = expected;
                        if (!built->tree.pushSphere(expected, radius)) break;
                        if (expected.x == before.x && expected.y == before.y && expected.z == before.z) break;
                    }
                    ASSERT_EQ(std::memcmp(&pushed[v], &expected, sizeof expected), 0)
                        << "centre " << first + size_t(v) << " radius " << radius << " passes " << passes << ": ("
                        << pushed[v].x << ", " << pushed[v].y << ", " << pushed[v].z << ") against (" << expected.x
                        << ", " << expected.y << ", " << expected.z << ")";
                    const vec3 &from = centres[first + size_t(v)];
                    moved += expected.x != from.x || expected.y != from.y || expected.z != from.z;
                }
            }
        }
    }
    // Many centres do move.
    EXPECT_GT(moved, 400);
}

INSTANTIATE_TEST_SUITE_P(
    BspQuery, BspLanesPush,
    ::testing::Combine(
        ::testing::Values(LaneScene{"Room", [] { return makeRoomMesh(8); }, vec3(-1000, -500, -1000), vec3(1000, 500, 1000)},
                          LaneScene{"Fan", fanModel, vec3(-150, -20, -150), vec3(150, 180, 150)},
                          LaneScene{"DegenerateRoom", degenerateRoom, vec3(-1000, -500, -1000), vec3(1000, 500, 1000)},
                          LaneScene{"Soup", soupRoom, vec3(-1000, -500, -1000), vec3(1000, 500, 1000)}),
        ::testing::Values(BspLanes::Scalar, BspLanes::Avx2, BspLanes::Avx512)),
    [](const ::testing::TestParamInfo<PushCase> &info) {
        return std::string(std::get<0>(info.param).name) + "_" + bspLanesName(std::get<1>(info.param));
    });

TEST(BspQuery, EmptyTreeBlocksNothing) {
    BspTree tree;
    tree.build(3, 1, 2);
    const BspQuery query(tree);
    EXPECT_FALSE(query.intersects(vec3(0, 0, 0), vec3(1, 1, 1)));
    const vec3 ends[2] = {vec3(1, 2, 3), vec3(-1, -2, -3)};
    const BspQuery::Ends fan(query, ends, 2);
    EXPECT_FALSE(query.blockedEnds(vec3(0, 0, 0), fan).any());
}

}  // namespace
