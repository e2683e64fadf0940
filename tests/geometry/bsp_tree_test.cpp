#include "geometry/bsp_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "support/room_mesh.h"

namespace {

constexpr float kEps = 1e-4f;

void expectNear(const vec3 &actual, const vec3 &expected, float tolerance = kEps) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A wall triangle in the plane z = 0 whose front faces +z.
const vec3 kP(-100, -100, 0), kQ(100, -100, 0), kR(0, 100, 0);

TEST(BspTree, SingleTriangleMakesOneLeafNodeHoldingIt) {
    BspTree tree;
    tree.addTriangle(kP, kQ, kR, 7);
    tree.build(3, 1, 2);
    const BspNode *root = tree.getRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->front, nullptr);
    EXPECT_EQ(root->back, nullptr);
    ASSERT_NE(root->triangles, nullptr);
    EXPECT_EQ(root->triangles->next, nullptr);
    EXPECT_EQ(root->triangles->tag, 7);
    expectNear(root->normal, vec3(0, 0, 1));
    EXPECT_NEAR(root->offset, 0.0f, kEps);
    EXPECT_EQ(tree.getStatistics().nodes, 1u);
    EXPECT_EQ(tree.getStatistics().depth, 1u);
}

struct SegmentCase {
    const char *name;
    vec3 start, end;
    bool oneSided;
    bool hit;
    vec3 point;
};

void PrintTo(const SegmentCase &c, std::ostream *os) { *os << c.name; }

class SingleWall : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SingleWall, Segment) {
    const SegmentCase &c = GetParam();
    BspTree tree;
    tree.addTriangle(kP, kQ, kR, 5);
    tree.build(3, 1, 2);
    vec3 point(-1, -1, -1);
    int tag = -1;
    EXPECT_EQ(tree.intersects(c.start, c.end, &point, c.oneSided, &tag), c.hit);
    if (c.hit) {
        expectNear(point, c.point);
        EXPECT_EQ(tag, 5);
    } else {
        expectNear(point, vec3(-1, -1, -1), 0);  // untouched
        EXPECT_EQ(tag, -1);
    }
    // The outputs are optional.
    EXPECT_EQ(tree.intersects(c.start, c.end, nullptr, c.oneSided, nullptr), c.hit);
}

const vec3 kNone(0, 0, 0);

INSTANTIATE_TEST_SUITE_P(
    BspTree, SingleWall,
    ::testing::Values(
        SegmentCase{"FrontToBack", vec3(0, 0, 10), vec3(0, 0, -30), false, true, vec3(0, 0, 0)},
        SegmentCase{"FrontToBackOneSided", vec3(10, 20, 10), vec3(10, 20, -10), true, true, vec3(10, 20, 0)},
        SegmentCase{"BackToFront", vec3(0, 0, -10), vec3(0, 0, 10), false, true, vec3(0, 0, 0)},
        SegmentCase{"BackToFrontOneSidedPasses", vec3(0, 0, -10), vec3(0, 0, 10), true, false, kNone},
        SegmentCase{"Slanted", vec3(-20, 0, 10), vec3(20, 40, -10), false, true, vec3(0, 20, 0)},
        SegmentCase{"EndsOnThePlane", vec3(0, 0, 10), vec3(0, 0, 0), false, false, kNone},
        SegmentCase{"EndsOnThePlaneFromBehind", vec3(0, 0, -10), vec3(0, 0, 0), false, false, kNone},
        // A start on the plane counts as behind it: towards the front it
        // crosses (at the start), towards the back it does not.
        SegmentCase{"StartsOnThePlaneGoingFront", vec3(0, 0, 0), vec3(0, 0, 10), false, true, vec3(0, 0, 0)},
        SegmentCase{"StartsOnThePlaneGoingFrontOneSided", vec3(0, 0, 0), vec3(0, 0, 10), true, false, kNone},
        SegmentCase{"StartsOnThePlaneGoingBack", vec3(0, 0, 0), vec3(0, 0, -10), false, false, kNone},
        SegmentCase{"StopsShort", vec3(0, 0, 30), vec3(0, 0, 10), false, false, kNone},
        SegmentCase{"BesideTheTriangle", vec3(90, 90, 10), vec3(90, 90, -10), false, false, kNone},
        SegmentCase{"ThroughAnEdge", vec3(0, -100, 10), vec3(0, -100, -10), false, true, vec3(0, -100, 0)},
        SegmentCase{"ThroughACorner", vec3(-100, -100, 5), vec3(-100, -100, -5), false, true, vec3(-100, -100, 0)},
        SegmentCase{"JustOutsideAnEdge", vec3(0, -100.01f, 10), vec3(0, -100.01f, -10), false, false, kNone},
        SegmentCase{"ParallelInFront", vec3(-50, 0, 1), vec3(50, 0, 1), false, false, kNone}),
    [](const ::testing::TestParamInfo<SegmentCase> &info) { return std::string(info.param.name); });

// Three walls at z = 0, 100, 200 facing -z: whichever way a segment runs, the
// wall nearest its start is reported.
TEST(BspTree, ReportsTheHitNearestToStart) {
    BspTree tree;
    for (int i = 0; i < 3; i++) {
        const float z = 100.0f * i;
        tree.addTriangle(vec3(-500, -500, z), vec3(0, 500, z), vec3(500, -500, z), i);
    }
    tree.build(3, 1, 2);
    vec3 point;
    int tag;
    ASSERT_TRUE(tree.intersects(vec3(1, 2, -50), vec3(1, 2, 250), &point, false, &tag));
    EXPECT_EQ(tag, 0);
    expectNear(point, vec3(1, 2, 0));
    ASSERT_TRUE(tree.intersects(vec3(1, 2, 250), vec3(1, 2, -50), &point, false, &tag));
    EXPECT_EQ(tag, 2);
    expectNear(point, vec3(1, 2, 200));
    ASSERT_TRUE(tree.intersects(vec3(1, 2, 150), vec3(1, 2, -50), &point, false, &tag));
    EXPECT_EQ(tag, 1);
    // One-sided, from z = 250 towards -z only backs are met.
    EXPECT_FALSE(tree.intersects(vec3(1, 2, 250), vec3(1, 2, -50), nullptr, true, nullptr));
    ASSERT_TRUE(tree.intersects(vec3(1, 2, -50), vec3(1, 2, 250), &point, true, &tag));
    EXPECT_EQ(tag, 0);
}

// The root is R (x = 0, facing +x, off to the side at z 100...300). S lies in
// y = 0 and spans R's plane, so it is kept on both sides; B stands in x = 20
// behind R. The segment meets B first, then S beyond R's plane: the near side
// of R finds S, yet B is the nearest hit.
TEST(BspTree, NearestHitLiesBeyondASpanningTriangle) {
    BspTree tree;
    tree.addTriangle(vec3(0, -50, 100), vec3(0, 50, 200), vec3(0, -50, 300), 1);        // R
    tree.addTriangle(vec3(-100, 0, -50), vec3(100, 0, -50), vec3(0, 0, 50), 2);         // S
    tree.addTriangle(vec3(20, -50, -50), vec3(20, -50, 50), vec3(20, 50, 0), 3);        // B
    tree.build(3, 1, 2);
    ASSERT_NE(tree.getRoot(), nullptr);
    ASSERT_EQ(tree.getRoot()->triangles->tag, 1);

    const vec3 start(-50, 10, 0), end(100, -10, 0);
    vec3 point;
    int tag = 0;
    ASSERT_TRUE(tree.intersects(start, end, &point, false, &tag));
    EXPECT_EQ(tag, 3);
    expectNear(point, vec3(20, 10 - 20 * 70.0f / 150, 0));
    EXPECT_TRUE(tree.intersects(start, end, nullptr, false, nullptr));
}

// Coplanar triangles are pushed onto the front of their node's list, so of
// overlapping ones the last added is found first.
TEST(BspTree, CoplanarTrianglesAreSearchedInReverseOrder) {
    BspTree tree;
    for (int tag = 1; tag <= 3; tag++) tree.addTriangle(kP, kQ, kR, tag);
    tree.build(3, 1, 2);
    int tag = 0;
    ASSERT_TRUE(tree.intersects(vec3(0, 0, 10), vec3(0, 0, -10), nullptr, false, &tag));
    EXPECT_EQ(tag, 3);
}

// Plane choice by cost: with split 3, balance 1 and planar 2, C (x = 10,
// facing -x, everything else in front of it) scores 2 + |2| = 4 against A's
// 3 + 2 + |1| = 6 and B's 3 + 2 + 3 = 8. Below it A and B tie at 5 and the
// earlier, A, wins; B spans A's plane and is stored on both sides.
TEST(BspTree, ChoosesTheCheapestPlaneAndCopiesSpanningTriangles) {
    BspTree tree;
    // A: in x = 0, facing +x, spanning y = 0.
    tree.addTriangle(vec3(0, -10, -10), vec3(0, 10, 0), vec3(0, -10, 10), 1);
    // B: in y = 0, facing +y, spanning x = 0.
    tree.addTriangle(vec3(-5, 0, -5), vec3(0, 0, 5), vec3(5, 0, -5), 2);
    // C: in x = 10, facing -x, spanning y = 0.
    tree.addTriangle(vec3(10, -10, -10), vec3(10, -10, 10), vec3(10, 10, 0), 3);
    tree.build(3, 1, 2);

    const BspNode *root = tree.getRoot();
    ASSERT_NE(root, nullptr);
    expectNear(root->normal, vec3(-1, 0, 0));
    EXPECT_NEAR(root->offset, 10.0f, kEps);
    ASSERT_NE(root->triangles, nullptr);
    EXPECT_EQ(root->triangles->tag, 3);
    EXPECT_EQ(root->back, nullptr);

    const BspNode *a = root->front;
    ASSERT_NE(a, nullptr);
    expectNear(a->normal, vec3(1, 0, 0));
    ASSERT_NE(a->triangles, nullptr);
    EXPECT_EQ(a->triangles->tag, 1);
    ASSERT_NE(a->front, nullptr);
    ASSERT_NE(a->back, nullptr);
    EXPECT_EQ(a->front->triangles->tag, 2);
    EXPECT_EQ(a->back->triangles->tag, 2);

    const BspStatistics &stats = tree.getStatistics();
    EXPECT_EQ(stats.triangles, 3u);
    EXPECT_EQ(stats.nodes, 4u);
    EXPECT_EQ(stats.copies, 1u);
    EXPECT_EQ(stats.depth, 3u);

    // Both halves of B answer.
    int tag = 0;
    EXPECT_TRUE(tree.intersects(vec3(-2, 5, -2), vec3(-2, -5, -2), nullptr, false, &tag));
    EXPECT_EQ(tag, 2);
    EXPECT_TRUE(tree.intersects(vec3(2, 5, -2), vec3(2, -5, -2), nullptr, false, &tag));
    EXPECT_EQ(tag, 2);
}

// Two triangles back to back in one plane share a node whose normal is the
// first one's. Each must still block from its own front, one-sided, and push
// a sphere to the side the centre is on.
TEST(BspTree, BackToBackTrianglesInOneNodeKeepTheirOwnFronts) {
    BspTree tree;
    tree.addTriangle(kP, kQ, kR, 1);  // faces +z
    tree.addTriangle(kP, kR, kQ, 2);  // faces -z
    tree.build(3, 1, 2);
    ASSERT_NE(tree.getRoot(), nullptr);
    EXPECT_EQ(tree.getRoot()->front, nullptr);
    EXPECT_EQ(tree.getRoot()->back, nullptr);

    int tag = 0;
    EXPECT_TRUE(tree.intersects(vec3(0, 0, 10), vec3(0, 0, -10), nullptr, true, &tag));
    EXPECT_EQ(tag, 1);
    EXPECT_TRUE(tree.intersects(vec3(0, 0, -10), vec3(0, 0, 10), nullptr, true, &tag));
    EXPECT_EQ(tag, 2);

    vec3 centre(0, 0, 10);
    EXPECT_TRUE(tree.pushSphere(centre, 42));
    expectNear(centre, vec3(0, 0, 42));
    centre = vec3(0, 0, -10);
    EXPECT_TRUE(tree.pushSphere(centre, 42));
    expectNear(centre, vec3(0, 0, -42));

    // Alone in its node, the -z triangle is a wall like any other.
    BspTree single;
    single.addTriangle(kP, kR, kQ, 2);
    single.build(3, 1, 2);
    EXPECT_TRUE(single.intersects(vec3(0, 0, -10), vec3(0, 0, 10), nullptr, true, nullptr));
    EXPECT_FALSE(single.intersects(vec3(0, 0, 10), vec3(0, 0, -10), nullptr, true, nullptr));
}

struct PushCase {
    const char *name;
    vec3 centre;
    bool moved;
    vec3 result;
};

void PrintTo(const PushCase &c, std::ostream *os) { *os << c.name; }

class WallPush : public ::testing::TestWithParam<PushCase> {};

// The camera's case: a sphere of radius 42 against a large wall in z = 0
// facing +z, its triangle reaching from x, y = -1000 to 1000.
TEST_P(WallPush, RadiusFortyTwo) {
    const PushCase &c = GetParam();
    BspTree tree;
    tree.addTriangle(vec3(-1000, -1000, 0), vec3(1000, -1000, 0), vec3(-1000, 1000, 0));
    tree.build(3, 1, 2);
    vec3 centre = c.centre;
    EXPECT_EQ(tree.pushSphere(centre, 42), c.moved);
    expectNear(centre, c.result);
}

INSTANTIATE_TEST_SUITE_P(
    BspTree, WallPush,
    ::testing::Values(PushCase{"TenInFront", vec3(-100, -200, 10), true, vec3(-100, -200, 42)},
                      PushCase{"OnThePlane", vec3(-100, -200, 0), true, vec3(-100, -200, 42)},
                      PushCase{"TenBehindEndsInFront", vec3(-100, -200, -10), true, vec3(-100, -200, 42)},
                      PushCase{"FarEnoughInFront", vec3(-100, -200, 42.5f), false, vec3(-100, -200, 42.5f)},
                      PushCase{"FarEnoughBehind", vec3(-100, -200, -50), false, vec3(-100, -200, -50)},
                      PushCase{"BesideTheHypotenuse", vec3(100, 100, 10), false, vec3(100, 100, 10)},
                      PushCase{"BesideTheBottomEdge", vec3(0, -1010, 10), false, vec3(0, -1010, 10)},
                      PushCase{"OnTheBottomEdge", vec3(0, -1000, 10), true, vec3(0, -1000, 42)}),
    [](const ::testing::TestParamInfo<PushCase> &info) { return std::string(info.param.name); });

// In a corner of floor (y = 0, facing up) and wall (x = 0, facing +x) a
// sphere is pushed out of both.
TEST(BspTree, PushesOutOfACorner) {
    BspTree tree;
    tree.addTriangle(vec3(-1, 0, -1000), vec3(-1, 0, 1000), vec3(2000, 0, 0));
    tree.addTriangle(vec3(0, -1, -1000), vec3(0, 2000, 0), vec3(0, -1, 1000));
    tree.build(3, 1, 2);
    vec3 centre(10, 20, 0);
    EXPECT_TRUE(tree.pushSphere(centre, 42));
    expectNear(centre, vec3(42, 42, 0));
    EXPECT_FALSE(tree.pushSphere(centre, 41));
}

TEST(BspTree, EmptyTreeAnswersNo) {
    BspTree tree;
    vec3 centre(0, 0, 0);
    EXPECT_FALSE(tree.intersects(vec3(0, 0, 10), vec3(0, 0, -10), nullptr, false, nullptr));
    EXPECT_FALSE(tree.pushSphere(centre, 42));
    tree.build(3, 1, 2);
    EXPECT_EQ(tree.getRoot(), nullptr);
    EXPECT_FALSE(tree.intersects(vec3(0, 0, 10), vec3(0, 0, -10), nullptr, false, nullptr));
    EXPECT_FALSE(tree.pushSphere(centre, 42));
}

TEST(BspTree, BuildingAgainReplacesTheTree) {
    BspTree tree;
    tree.addTriangle(kP, kQ, kR, 1);
    tree.build(3, 1, 2);
    // A second wall at z = 50; the first is gone after the rebuild.
    const vec3 shift(0, 0, 50);
    tree.addTriangle(kP + shift, kQ + shift, kR + shift, 2);
    tree.build(3, 1, 2);
    int tag = 0;
    EXPECT_FALSE(tree.intersects(vec3(0, 0, 10), vec3(0, 0, -10), nullptr, false, nullptr));
    EXPECT_TRUE(tree.intersects(vec3(0, 0, 60), vec3(0, 0, 40), nullptr, false, &tag));
    EXPECT_EQ(tag, 2);
    EXPECT_EQ(tree.getStatistics().triangles, 1u);

    // The build list was used up: building once more leaves an empty tree.
    tree.build(3, 1, 2);
    EXPECT_EQ(tree.getRoot(), nullptr);
    EXPECT_FALSE(tree.intersects(vec3(0, 0, 60), vec3(0, 0, 40), nullptr, false, nullptr));
}

// Zero-area triangles (their plane is not a number) and corners at infinity
// or NaN must not stop the build from ending; the good walls still answer.
TEST(BspTree, DegenerateTrianglesDoNotStopTheBuild) {
    BspTree tree;
    const float inf = INFINITY, nan = NAN;
    tree.addTriangle(vec3(1, 1, 1), vec3(1, 1, 1), vec3(1, 1, 1));        // a point
    tree.addTriangle(vec3(0, 0, 5), vec3(1, 1, 5), vec3(2, 2, 5));        // collinear
    tree.addTriangle(kP, kQ, kR, 9);
    tree.addTriangle(vec3(inf, 0, 0), vec3(0, inf, 0), vec3(0, 0, inf));  // at infinity
    tree.addTriangle(vec3(nan, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1));      // NaN corner
    tree.addTriangle(vec3(1e30f, 0, 0), vec3(-1e30f, 1, 0), vec3(0, 1e30f, 3));
    for (int i = 0; i < 20; i++) tree.addTriangle(vec3(0, 0, 0), vec3(0, 0, 0), vec3(float(i), 0, 0));
    tree.build(3, 1, 2);
    ASSERT_NE(tree.getRoot(), nullptr);
    // Every triangle belongs to a node: the build ended and nothing leaked.
    EXPECT_EQ(tree.getStatistics().triangles, 26u);

    // With planar triangles for free the degenerate ones win the root; the
    // build still ends.
    BspTree cheap;
    cheap.addTriangle(vec3(1, 1, 1), vec3(1, 1, 1), vec3(1, 1, 1));
    cheap.addTriangle(kP, kQ, kR);
    cheap.build(3, 1, 0);
    EXPECT_NE(cheap.getRoot(), nullptr);
}

// Without a balance cost the earliest candidate always wins, and 80 parallel
// walls make a chain 80 nodes deep: it answers like the balanced tree.
TEST(BspTree, DeepTreeAnswersLikeABalancedOne) {
    BspTree balanced, deep;
    for (int i = 0; i < 80; i++) {
        const float z = 10.0f * i;
        // Narrower walls further on, so some segments slip past.
        const float w = 1000.0f - 10.0f * i;
        for (BspTree *tree : {&balanced, &deep}) tree->addTriangle(vec3(-w, -w, z), vec3(0, w, z), vec3(w, -w, z), i);
    }
    balanced.build(3, 1, 2);
    deep.build(3, 0, 2);
    ASSERT_GE(deep.getStatistics().depth, 80u);
    ASSERT_LT(balanced.getStatistics().depth, 20u);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> u(-1000, 1000);
    for (int i = 0; i < 500; i++) {
        const vec3 start(u(random), u(random), u(random)), end(u(random), u(random), u(random));
        int tagBalanced = -1, tagDeep = -2;
        const bool hit = balanced.intersects(start, end, nullptr, false, &tagBalanced);
        ASSERT_EQ(deep.intersects(start, end, nullptr, false, &tagDeep), hit);
        ASSERT_EQ(deep.intersects(start, end, nullptr, false, nullptr), hit);
        ASSERT_EQ(balanced.intersects(start, end, nullptr, true, nullptr),
                  deep.intersects(start, end, nullptr, true, nullptr));
        if (hit) {
            EXPECT_EQ(tagDeep, tagBalanced);
        }
    }
}

// Brute force over every triangle against the tree, in a room of about a
// thousand triangles, two-sided and one-sided. Segments whose crossing falls
// within a hair of a triangle edge, or whose ends lie within the plane
// tolerance of a plane, may fairly go either way and are skipped.
TEST(BspTree, MatchesBruteForceOnARoom) {
    const std::vector<RoomTriangle> room = makeRoomMesh(8);
    BspTree tree;
    for (size_t i = 0; i < room.size(); i++) tree.addTriangle(room[i].p, room[i].q, room[i].r, int(i));
    tree.build(3, 1, 2);

    std::mt19937 random(12345);
    std::uniform_real_distribution<float> ux(-1100, 1100), uy(-600, 600), unit(-1, 1);
    const vec3 light(0, 150, -512);
    int compared = 0, skipped = 0, hits = 0, misses = 0;
    for (int i = 0; i < 4000; i++) {
        const vec3 start(ux(random), uy(random), ux(random));
        // Half the segments run to points around the light, as shadow rays do.
        const vec3 end = (i % 2 == 0) ? light + vec3(30 * unit(random), 60 * unit(random), 30 * unit(random))
                                      : vec3(ux(random), uy(random), ux(random));
        for (bool oneSided : {false, true}) {
            const BruteForceHit expected = bruteForceIntersects(room, start, end, oneSided, 0.01f, 0.1f);
            if (expected.ambiguous) {
                skipped++;
                continue;
            }
            compared++;
            vec3 point;
            const bool hit = tree.intersects(start, end, &point, oneSided, nullptr);
            ASSERT_EQ(hit, expected.hit) << "segment " << i << (oneSided ? " one-sided" : " two-sided");
            // Without outputs the search may stop at any hit: same answer.
            ASSERT_EQ(tree.intersects(start, end, nullptr, oneSided, nullptr), hit) << "segment " << i;
            if (hit) {
                hits++;
                EXPECT_NEAR(point.x, expected.point.x, 0.01f) << "segment " << i;
                EXPECT_NEAR(point.y, expected.point.y, 0.01f) << "segment " << i;
                EXPECT_NEAR(point.z, expected.point.z, 0.01f) << "segment " << i;
            } else {
                misses++;
            }
        }
    }
    std::printf("compared %d (hits %d, misses %d), skipped %d\n", compared, hits, misses, skipped);
    EXPECT_LT(skipped, compared / 20);
    // The sample holds both outcomes in number.
    EXPECT_GT(hits, 1000);
    EXPECT_GT(misses, 1000);
}

}  // namespace

namespace {

// A fan of blades around the y axis, each across the axis in its own
// vertical plane, so that every blade spans every other's plane: without a
// limit each split would copy nearly the whole list to both sides and the
// tree would double with every level.
std::vector<RoomTriangle> makeFan(int blades) {
    std::vector<RoomTriangle> fan;
    for (int i = 0; i < blades; i++) {
        const float a = 3.14159265f * float(i) / float(blades);
        const vec3 d(100 * std::cos(a), 0, 100 * std::sin(a));
        fan.push_back({d, -d, vec3(0, 100.0f + float(i), 0)});
    }
    // A floor below, which spans nothing.
    fan.push_back({vec3(-200, -10, -200), vec3(0, -10, 200), vec3(200, -10, -200)});
    return fan;
}

}  // namespace

TEST(BspTree, FanOfMutuallySpanningTrianglesStopsCopyingAndStaysExact) {
    const std::vector<RoomTriangle> fan = makeFan(64);
    BspTree tree;
    for (size_t i = 0; i < fan.size(); i++) tree.addTriangle(fan[i].p, fan[i].q, fan[i].r, int(i));
    tree.build(3, 1, 2);

    const BspStatistics &s = tree.getStatistics();
    EXPECT_EQ(s.triangles, fan.size());
    EXPECT_LE(s.copies, BSP_COPY_LIMIT_PER_TRIANGLE * fan.size() + BSP_COPY_LIMIT_BASE);
    EXPECT_GT(s.leaves, 0u);

    std::mt19937 random(99);
    std::uniform_real_distribution<float> u(-150, 150), uy(-20, 180);
    int compared = 0, hits = 0;
    for (int i = 0; i < 3000; i++) {
        const vec3 start(u(random), uy(random), u(random)), end(u(random), uy(random), u(random));
        for (bool oneSided : {false, true}) {
            const BruteForceHit expected = bruteForceIntersects(fan, start, end, oneSided, 0.01f, 0.1f);
            if (expected.ambiguous) continue;
            compared++;
            vec3 point;
            int tag = -1;
            const bool hit = tree.intersects(start, end, &point, oneSided, &tag);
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
    EXPECT_GT(compared, 1000);
    EXPECT_GT(hits, compared / 10);

    // A small sphere half a unit in front of one blade, far enough from the
    // axis that no other blade is near, ends one radius in front of it,
    // whether that blade sits in a node or in a leaf list.
    for (int k = 0; k < 64; k++) {
        const RoomTriangle &blade = fan[size_t(k)];
        const vec3 normal = normalize(cross(blade.q - blade.p, blade.r - blade.p));
        const vec3 onBlade = blade.p * 0.9f + vec3(0, 2, 0);
        vec3 centre = onBlade + normal * 0.5f;
        EXPECT_TRUE(tree.pushSphere(centre, 1)) << "blade " << k;
        expectNear(centre, onBlade + normal, 1e-3f);
    }
}
