// The build's trees against a plain, unbounded build kept here as the
// reference (every candidate against every triangle, by recursion), and its
// answers past the work budget against a brute-force test of every triangle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "geometry/batch.h"
#include "geometry/batch_triangles.h"
#include "geometry/bsp_tree.h"
#include "geometry/model.h"
#include "support/room_mesh.h"
#include "support/stress_meshes.h"

namespace {

// One node in depth-first order, front side first.
struct NodeShape {
    std::vector<int> tags;  // the node's triangles in the order of its list
    bool leaf = false;
    vec3 normal;
    float offset = 0;
    bool front = false, back = false;
};

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool operator==(const NodeShape &a, const NodeShape &b) {
    return a.tags == b.tags && a.leaf == b.leaf && sameBits(a.normal.x, b.normal.x) &&
           sameBits(a.normal.y, b.normal.y) && sameBits(a.normal.z, b.normal.z) && sameBits(a.offset, b.offset) &&
           a.front == b.front && a.back == b.back;
}

void PrintTo(const NodeShape &n, std::ostream *os) {
    *os << (n.leaf ? "leaf" : "node") << " (" << n.normal.x << ", " << n.normal.y << ", " << n.normal.z << ") "
        << n.offset << " with " << n.tags.size() << " triangles" << (n.front ? ", front" : "")
        << (n.back ? ", back" : "");
}

struct Tagged {
    vec3 v[3];
    int tag;
};

// The build as the plane-choice rule states it, without budget, sample or
// depth bound: only the copy limit, which rooms never reach.
class ReferenceBuild {
public:
    ReferenceBuild(const std::vector<RoomTriangle> &model, int split, int balance, int planar)
        : split(split), balance(balance), planar(planar),
          copyLimit(uint64_t(BSP_COPY_LIMIT_PER_TRIANGLE) * model.size() + BSP_COPY_LIMIT_BASE) {
        std::vector<Tagged> list;
        for (size_t i = 0; i < model.size(); i++) list.push_back({{model[i].p, model[i].q, model[i].r}, int(i)});
        if (!list.empty()) build(list);
    }
    std::vector<NodeShape> nodes;

private:
    struct Plane {
        vec3 normal;
        float offset;
    };
    static Plane planeOf(const Tagged &t) {
        const vec3 n = normalize(cross(t.v[1] - t.v[0], t.v[2] - t.v[0]));
        return {n, -dot(n, t.v[0])};
    }
    static void sides(const Tagged &t, const Plane &p, int &front, int &back) {
        front = back = 0;
        for (const vec3 &c : t.v) {
            const float s = dot(p.normal, c) + p.offset;
            front += s > BSP_PLANE_TOLERANCE;
            back += s < -BSP_PLANE_TOLERANCE;
        }
    }

    void build(const std::vector<Tagged> &list) {
        const size_t index = nodes.size();
        nodes.emplace_back();
        if (list.size() > 1 && copies >= copyLimit) return makeLeaf(index, list);
        long long best = 0;
        size_t winner = 0;
        for (size_t k = 0; k < list.size(); k++) {
            const Plane p = planeOf(list[k]);
            long long cost = 0, bal = 0;
            for (const Tagged &t : list) {
                int f, b;
                sides(t, p, f, b);
                if (f > 0 && b > 0) {
                    cost += split;
                } else if (f > 0) {
                    bal += balance;
                } else if (b > 0) {
                    bal -= balance;
                } else {
                    cost += planar;
                }
            }
            const long long total = cost + (bal < 0 ? -bal : bal);
            if (k == 0 || total < best) {
                best = total;
                winner = k;
            }
        }
        const Plane p = planeOf(list[winner]);
        uint64_t spanning = 0;
        for (size_t i = 0; i < list.size(); i++) {
            int f, b;
            sides(list[i], p, f, b);
            spanning += i != winner && f > 0 && b > 0;
        }
        if (spanning > 0 && copies + spanning > copyLimit) return makeLeaf(index, list);

        nodes[index].normal = p.normal;
        nodes[index].offset = p.offset;
        std::vector<Tagged> front, back;
        std::vector<int> planarTags;
        for (size_t i = 0; i < list.size(); i++) {
            int f, b;
            sides(list[i], p, f, b);
            if ((f == 0 && b == 0) || i == winner) {
                planarTags.insert(planarTags.begin(), list[i].tag);
            } else if (b == 0) {
                front.push_back(list[i]);
            } else if (f == 0) {
                back.push_back(list[i]);
            } else {
                front.push_back(list[i]);
                back.push_back(list[i]);
                copies++;
            }
        }
        nodes[index].tags = planarTags;
        nodes[index].front = !front.empty();
        nodes[index].back = !back.empty();
        if (!front.empty()) build(front);
        if (!back.empty()) build(back);
    }

    void makeLeaf(size_t index, const std::vector<Tagged> &list) {
        nodes[index].leaf = true;
        nodes[index].normal = vec3(0, 0, 0);
        for (const Tagged &t : list) nodes[index].tags.push_back(t.tag);
    }

    const long long split, balance, planar;
    const uint64_t copyLimit;
    uint64_t copies = 0;
};

void shapeOf(const BspNode *node, std::vector<NodeShape> &out) {
    NodeShape shape;
    for (const BspTriangle *t = node->triangles; t != nullptr; t = t->next) shape.tags.push_back(t->tag);
    shape.leaf = node->leaf;
    shape.normal = node->normal;
    shape.offset = node->offset;
    shape.front = node->front != nullptr;
    shape.back = node->back != nullptr;
    out.push_back(shape);
    if (node->front != nullptr) shapeOf(node->front, out);
    if (node->back != nullptr) shapeOf(node->back, out);
}

void fill(BspTree &tree, const std::vector<RoomTriangle> &model) {
    for (size_t i = 0; i < model.size(); i++) tree.addTriangle(model[i].p, model[i].q, model[i].r, int(i));
}

std::vector<RoomTriangle> jittered(std::vector<RoomTriangle> model, float amount) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> u(-amount, amount);
    for (RoomTriangle &t : model) {
        for (vec3 *v : {&t.p, &t.q, &t.r}) *v = *v + vec3(u(random), u(random), u(random));
    }
    return model;
}

// Small triangles scattered through a box, facing every way.
std::vector<RoomTriangle> scattered(int count) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> where(-1000, 1000), size(-60, 60);
    std::vector<RoomTriangle> out;
    for (int i = 0; i < count; i++) {
        const vec3 c(where(random), where(random), where(random));
        out.push_back({c, c + vec3(size(random), size(random), size(random)),
                       c + vec3(size(random), size(random), size(random))});
    }
    return out;
}

struct ModelCase {
    const char *name;
    std::function<std::vector<RoomTriangle>()> make;
    int split, balance, planar;
};

void PrintTo(const ModelCase &c, std::ostream *os) { *os << c.name; }

class BuildUnderBudget : public ::testing::TestWithParam<ModelCase> {};

// Under the budget the tree is node for node the reference's: the same
// planes to the bit, the same triangles in the same order, the same shape.
TEST_P(BuildUnderBudget, MatchesTheReferenceBuild) {
    const ModelCase &c = GetParam();
    const std::vector<RoomTriangle> model = c.make();
    BspTree tree;
    fill(tree, model);
    tree.build(c.split, c.balance, c.planar);
    EXPECT_EQ(tree.getStatistics().sampledNodes, 0u);

    std::vector<NodeShape> actual;
    ASSERT_NE(tree.getRoot(), nullptr);
    shapeOf(tree.getRoot(), actual);
    const ReferenceBuild reference(model, c.split, c.balance, c.planar);
    ASSERT_EQ(actual.size(), reference.nodes.size());
    for (size_t i = 0; i < actual.size(); i++) ASSERT_EQ(actual[i], reference.nodes[i]) << "node " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Models, BuildUnderBudget,
    ::testing::Values(
        ModelCase{"Room", [] { return makeRoomMesh(8); }, 3, 1, 2},
        ModelCase{"RoomWithoutBalance", [] { return makeRoomMesh(5); }, 3, 0, 2},
        ModelCase{"RoomBalanceOnly", [] { return makeRoomMesh(5); }, 0, 1, 0},
        ModelCase{"RoomFreePlanes", [] { return makeRoomMesh(5); }, 1, 4, 0},
        ModelCase{"RoomNegativeCost", [] { return makeRoomMesh(5); }, -2, 1, 3},
        // No two planes alike to the bit, every corner still within the
        // tolerance of its wall.
        ModelCase{"JitteredRoom", [] { return jittered(makeRoomMesh(6), 0.01f); }, 3, 1, 2},
        ModelCase{"Scattered", [] { return scattered(300); }, 3, 1, 2},
        ModelCase{"ClosedSphere", [] { return makeClosedSphere(16, 8); }, 3, 1, 2},
        ModelCase{"ParallelChain", [] { return makeParallelStack(200); }, 0, 0, 0},
        ModelCase{"ParallelBalanced", [] { return makeParallelStack(200); }, 3, 1, 2},
        ModelCase{"DuplicatePlanesOutOfOrder",
                  [] {
                      // The same wall plane early and late in the list, other
                      // walls between: the earliest of the equal candidates wins.
                      std::vector<RoomTriangle> m = makeParallelStack(40);
                      for (int i = 0; i < 40; i += 3) m.push_back(m[size_t(i)]);
                      return m;
                  },
                  3, 1, 2}),
    [](const ::testing::TestParamInfo<ModelCase> &info) { return std::string(info.param.name); });

// The demo's own room, when the build's data tree holds it (tests run in the
// build folder): its tree is the rule's, node for node.
TEST(BspBuild, TheShippedRoomIsBuiltByTheRule) {
    // The build's data tree, wherever the test runs; a build without the
    // generated data (a cross build) has no room to check.
    const std::string file = std::string(TARVO_BUILD_DIR) + "/data/Models/Room/Map.kgeo";
    Model room;
    if (!room.loadFromFile(file.c_str())) GTEST_SKIP() << "no " << file;
    std::vector<RoomTriangle> triangles;
    for (unsigned int batchIndex = 0; batchIndex < room.getBatchCount(); batchIndex++) {
        const Batch &batch = *room.getBatch(batchIndex);
        ASSERT_NE(batch.indices, nullptr);
        const unsigned int count = forEachBatchTriangle(
            batch, [&](const vec3 &a, const vec3 &b, const vec3 &c, uint32_t) { triangles.push_back({a, b, c}); });
        ASSERT_EQ(count, batch.nIndices / 3) << "batch " << batchIndex << " names a vertex it does not have";
    }
    BspTree tree;
    fill(tree, triangles);
    tree.build(3, 1, 2);
    EXPECT_EQ(tree.getStatistics().sampledNodes, 0u);
    EXPECT_EQ(tree.getStatistics().leaves, 0u);
    std::vector<NodeShape> actual;
    shapeOf(tree.getRoot(), actual);
    const ReferenceBuild reference(triangles, 3, 1, 2);
    ASSERT_EQ(actual.size(), reference.nodes.size());
    for (size_t i = 0; i < actual.size(); i++) ASSERT_EQ(actual[i], reference.nodes[i]) << "node " << i;
}

// Rooms up to 10,000 triangles stay under the budget with the demo's costs,
// also when no two of their planes are alike.
TEST(BspBuild, RoomsOfTenThousandTrianglesStayUnderTheBudget) {
    for (float jitter : {0.0f, 0.01f}) {
        const std::vector<RoomTriangle> room = jittered(makeRoomMesh(28), jitter);
        ASSERT_LE(room.size(), 10000u);
        ASSERT_GT(room.size(), 9000u);
        BspTree tree;
        fill(tree, room);
        tree.build(3, 1, 2);
        const BspStatistics &s = tree.getStatistics();
        EXPECT_EQ(s.sampledNodes, 0u) << "jitter " << jitter;
        EXPECT_EQ(s.leaves, 0u) << "jitter " << jitter;
        EXPECT_LT(s.planeTests, BspBuildLimits().exactPlaneTests / 2) << "jitter " << jitter;
    }
}

// Segments through the model's box against the brute force, two-sided and
// one-sided, with and without the hit point; those the brute force calls
// ambiguous (a hair from an edge or a plane) are skipped.
struct Box {
    vec3 lo, hi;
};

void expectExactAnswers(const BspTree &tree, const std::vector<RoomTriangle> &model, const Box &box, int segments) {
    std::mt19937 random(321);
    std::uniform_real_distribution<float> u(0, 1);
    auto point = [&]() {
        return vec3(box.lo.x + u(random) * (box.hi.x - box.lo.x), box.lo.y + u(random) * (box.hi.y - box.lo.y),
                    box.lo.z + u(random) * (box.hi.z - box.lo.z));
    };
    int compared = 0, hits = 0;
    for (int i = 0; i < segments; i++) {
        const vec3 start = point(), end = point();
        for (bool oneSided : {false, true}) {
            const BruteForceHit expected = bruteForceIntersects(model, start, end, oneSided, 0.01f, 0.1f);
            if (expected.ambiguous) continue;
            compared++;
            vec3 point;
            const bool hit = tree.intersects(start, end, &point, oneSided, nullptr);
            ASSERT_EQ(hit, expected.hit) << "segment " << i << (oneSided ? " one-sided" : " two-sided");
            ASSERT_EQ(tree.intersects(start, end, nullptr, oneSided, nullptr), hit) << "segment " << i;
            if (hit) {
                hits++;
                EXPECT_NEAR(point.x, expected.point.x, 0.01f) << "segment " << i;
                EXPECT_NEAR(point.y, expected.point.y, 0.01f) << "segment " << i;
                EXPECT_NEAR(point.z, expected.point.z, 0.01f) << "segment " << i;
            }
        }
    }
    EXPECT_GT(compared, segments);
    EXPECT_GT(hits, compared / 10);
}

struct LimitCase {
    const char *name;
    std::function<std::vector<RoomTriangle>()> make;
    int split, balance, planar;
    BspBuildLimits limits;
    Box box;
    bool expectSampled, expectLeaves;
    unsigned int maxDepth;
};

void PrintTo(const LimitCase &c, std::ostream *os) { *os << c.name; }

BspBuildLimits limits(uint64_t exact, uint64_t all, unsigned int depth) {
    BspBuildLimits l;
    l.exactPlaneTests = exact;
    l.planeTests = all;
    l.depth = depth;
    return l;
}

class BuildPastBudget : public ::testing::TestWithParam<LimitCase> {};

// Past the budget, or at the depth bound, the tree is another one, but every
// answer is still the brute force's.
TEST_P(BuildPastBudget, AnswersStayExact) {
    const LimitCase &c = GetParam();
    const std::vector<RoomTriangle> model = c.make();
    BspTree tree;
    fill(tree, model);
    tree.build(c.split, c.balance, c.planar, c.limits);
    const BspStatistics &s = tree.getStatistics();
    EXPECT_EQ(s.sampledNodes > 0, c.expectSampled);
    EXPECT_EQ(s.leaves > 0, c.expectLeaves);
    EXPECT_LE(s.depth, c.maxDepth);
    expectExactAnswers(tree, model, c.box, 600);
}

constexpr uint64_t kNoLimit = UINT64_MAX;
const Box kRoomBox = {vec3(-1100, -600, -1100), vec3(1100, 600, 1100)};

INSTANTIATE_TEST_SUITE_P(
    Limits, BuildPastBudget,
    ::testing::Values(
        LimitCase{"RoomSampled", [] { return makeRoomMesh(8); }, 3, 1, 2, limits(20000, kNoLimit, 512), kRoomBox,
                  true, false, 512},
        LimitCase{"RoomCutShort", [] { return makeRoomMesh(8); }, 3, 1, 2, limits(20000, 60000, 512), kRoomBox,
                  true, true, 512},
        LimitCase{"SphereSampledThenCut", [] { return makeClosedSphere(32, 16); }, 3, 1, 2,
                  limits(100000, 2000000, 512), Box{vec3(-600, -600, -600), vec3(600, 600, 600)}, true, true, 512},
        LimitCase{"ParallelChainAtTheDepthBound", [] { return makeParallelStack(300); }, 0, 0, 0,
                  limits(kNoLimit, kNoLimit, 20), Box{vec3(-150, -150, -50), vec3(150, 150, 350)}, false, true, 20},
        // With the default limits a chain stops at the depth bound.
        LimitCase{"ParallelChainDefaultLimits", [] { return makeParallelStack(2000); }, 0, 0, 0, BspBuildLimits(),
                  Box{vec3(-150, -150, -50), vec3(150, 150, 2050)}, false, true, BspBuildLimits().depth}),
    [](const ::testing::TestParamInfo<LimitCase> &info) { return std::string(info.param.name); });

// A sphere in the corner of two walls pushes out alike from a sampled tree.
TEST(BspBuild, SampledTreePushesSpheresLikeTheExactOne) {
    const std::vector<RoomTriangle> room = makeRoomMesh(8);
    BspTree exact, sampled;
    fill(exact, room);
    fill(sampled, room);
    exact.build(3, 1, 2);
    sampled.build(3, 1, 2, limits(20000, kNoLimit, 512));
    ASSERT_GT(sampled.getStatistics().sampledNodes, 0u);
    std::mt19937 random(8);
    std::uniform_real_distribution<float> ux(-1000, 1000), uy(-500, 500);
    for (int i = 0; i < 2000; i++) {
        // Near a wall, away from the rest, so that one triangle decides.
        vec3 a(980, uy(random), 100 + std::fabs(ux(random)) * 0.4f), b = a;
        ASSERT_EQ(exact.pushSphere(a, 42), sampled.pushSphere(b, 42)) << i;
        EXPECT_NEAR(a.x, b.x, 1e-3f);
        EXPECT_NEAR(a.y, b.y, 1e-3f);
        EXPECT_NEAR(a.z, b.z, 1e-3f);
    }
}

}  // namespace
