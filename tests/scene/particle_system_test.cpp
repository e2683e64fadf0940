// The particle system: spawning with the carried remainder, ageing and
// removal, the colour ramp, the sort order and the vertex array.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "scene/particle_system.h"

namespace {

// A system whose particles a test can place by hand.
class TestSystem : public ParticleSystem {
public:
    void put(const vec3 &pos, float life, float invLife, float size = 1) {
        Particle p;
        p.pos = pos;
        p.size = size;
        p.velocity = vec3(0, 0, 0);
        p.life = life;
        p.invLife = invLife;
        p.depth = 0;
        particles.add(p);
    }
};

// Particles with the lifetimes of a list, in turn.
class ListedLives : public ParticleSystem {
public:
    std::vector<float> lives;
    size_t next = 0;
    void initParticle(Particle &p) override {
        ParticleSystem::initParticle(p);
        p.life = lives[next++ % lives.size()];
        p.invLife = 1 / p.life;
    }
};

TEST(ParticleSystemTest, SixteenMillisecondFramesSpawnFourTimesInFiveAndCarryTheRest) {
    ParticleSystem s;
    s.spawnRate = 50;  // 0.8 particles per frame
    s.life = 100;
    s.lifeSpread = 0;
    unsigned int previous = 0, idleRun = 0;
    for (int frame = 1; frame <= 100; frame++) {
        s.update(0.016f * frame);
        const unsigned int spawned = s.getParticleCount() - previous;
        previous = s.getParticleCount();
        EXPECT_LE(spawned, 1u) << "frame " << frame;
        idleRun = spawned == 0 ? idleRun + 1 : 0;
        EXPECT_LE(idleRun, 1u) << "two frames in a row spawned nothing, at frame " << frame;
    }
    // 100 frames of 0.8: 80, give or take the rounding of the float clock.
    EXPECT_GE(s.getParticleCount(), 79u);
    EXPECT_LE(s.getParticleCount(), 80u);
}

TEST(ParticleSystemTest, AOneSecondFrameSpawnsTheWholeSecondAtOnce) {
    ParticleSystem s;
    s.spawnRate = 50;
    s.life = 2;
    s.lifeSpread = 0;
    s.update(1.0f);
    EXPECT_EQ(s.getParticleCount(), 50u);
    // They aged by the whole second in the update that made them.
    for (unsigned int i = 0; i < s.getParticleCount(); i++) EXPECT_FLOAT_EQ(s.getParticle(i).life, 1.0f);
}

TEST(ParticleSystemTest, ExpiredParticlesGoInTheUpdateThatEndsThem) {
    ListedLives s;
    s.spawnRate = 5;
    s.lives = {0.5f, 3, 0.5f, 0.5f, 3};
    s.update(1.0f);  // five born, each one second older at once
    ASSERT_EQ(s.getParticleCount(), 2u);
    for (unsigned int i = 0; i < 2; i++) EXPECT_FLOAT_EQ(s.getParticle(i).life, 2.0f);

    s.spawnRate = 0;
    s.update(3.5f);  // both expire
    EXPECT_EQ(s.getParticleCount(), 0u);
    s.getVertexArray(vec3(1, 0, 0), vec3(0, 1, 0));
    EXPECT_EQ(s.getParticleCount(), 0u);
}

TEST(ParticleSystemTest, MovesByForceFrictionAndVelocity) {
    ParticleSystem s;
    s.spawnRate = 1;
    s.speed = 100;
    s.speedSpread = 0;
    s.life = 10;
    s.lifeSpread = 0;
    s.directionalForce = vec3(0, -10, 0);
    s.friction = 0.25f;
    s.update(1.0f);
    ASSERT_EQ(s.getParticleCount(), 1u);
    const Particle p = s.getParticle(0);
    s.spawnRate = 0;
    s.update(1.5f);
    // v' = (v + force * dt) * friction^dt, then pos += v' * dt.
    const vec3 v = (p.velocity + vec3(0, -10, 0) * 0.5f) * 0.5f;
    const Particle q = s.getParticle(0);
    EXPECT_NEAR(q.velocity.y, v.y, 1e-3);
    EXPECT_NEAR(q.pos.y, p.pos.y + v.y * 0.5f, 1e-3);
    EXPECT_NEAR(q.pos.x, p.pos.x + v.x * 0.5f, 1e-3);
}

TEST(ParticleSystemTest, NewParticlesLeaveTheEmitterUpwardsWithinTheCone) {
    ParticleSystem s;
    s.emitterPos = vec3(5, 6, 7);
    s.spawnRate = 200;
    s.speedSpread = 0;
    s.life = 100;
    s.update(1.0f);
    ASSERT_EQ(s.getParticleCount(), 200u);
    for (unsigned int i = 0; i < s.getParticleCount(); i++) {
        const Particle &p = s.getParticle(i);
        const vec3 d = normalize(p.velocity);
        // |x|, |z| <= 0.3 before normalising: within about 17 (and at the corner 23) degrees.
        EXPECT_GT(d.y, 0.92f);
        EXPECT_NEAR(length(p.velocity), 100 * 0.7f, 1.0f) << "friction 0.7 over one second";
        EXPECT_NEAR(dot(p.pos - vec3(5, 6, 7), d), length(p.velocity), 0.5f);
    }
}

TEST(ParticleSystemTest, ColourRampRunsFromEntryElevenAtBirthToEntryZeroAtDeath) {
    TestSystem s;
    for (int i = 0; i < 12; i++) s.setColor(i, vec4(float(i), 2.0f * i, 3.0f * i, 4.0f * i));
    struct Case {
        float life, invLife, red;
    };
    const Case cases[] = {
        {2.0f, 0.5f, 11},     // f = 1: just born
        {0.0f, 0.5f, 0},      // f = 0: at its end
        {1.0f, 0.5f, 5.5f},   // f = 0.5: half way between entries 5 and 6
        {1.0f, 1 / 1.1f, 10}, // f = 1/1.1: exactly entry 10
    };
    for (const Case &c : cases) s.put(vec3(0, 0, 0), c.life, c.invLife);
    const float *v = s.getVertexArray(vec3(1, 0, 0), vec3(0, 1, 0));
    for (int i = 0; i < 4; i++) {
        for (int corner = 0; corner < 4; corner++) {
            const float *vertex = v + (4 * i + corner) * PARTICLE_VERTEX_FLOATS;
            EXPECT_NEAR(vertex[5], cases[i].red, 1e-4) << "particle " << i;
            EXPECT_NEAR(vertex[8], 4 * cases[i].red, 1e-4) << "particle " << i;
        }
    }
}

TEST(ParticleSystemTest, DefaultRampGoesFromBlackThroughRedAndYellowToBlueWhite) {
    ParticleSystem s;
    EXPECT_EQ(s.getColor(0).x, 0);
    EXPECT_EQ(s.getColor(4).x, 1);
    EXPECT_EQ(s.getColor(7).y, 0.75f);
    EXPECT_EQ(s.getColor(8).x, 1);
    EXPECT_EQ(s.getColor(11).x, 0);
    EXPECT_EQ(s.getColor(11).z, 1);
}

TEST(ParticleSystemTest, SortsFarToNearWithEqualKeysInFrontOfTheirPivot) {
    TestSystem s;
    // Depths along the view axis 5, 9, 5, 1, 9; the size tells them apart.
    const float depths[] = {5, 9, 5, 1, 9};
    for (int i = 0; i < 5; i++) s.put(vec3(0, 0, 100 - depths[i]), 1, 1, float(i));
    s.depthSort(vec3(0, 0, 100), vec3(0, 0, 1));
    // The partition around the first element moves every particle that is
    // not nearer than the pivot in front of it, in scan order: ids 1, 4, 2, 0, 3.
    const float expected[] = {1, 4, 2, 0, 3};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(s.getParticle(i).size, expected[i]) << "place " << i;
        EXPECT_EQ(s.getParticle(i).depth, depths[int(expected[i])]) << "place " << i;
    }
}

TEST(ParticleSystemTest, SortHandlesOrderedAndReversedRuns) {
    for (int reversed = 0; reversed < 2; reversed++) {
        TestSystem s;
        for (int i = 0; i < 300; i++) s.put(vec3(0, 0, float(reversed ? 300 - i : i)), 1, 1);
        s.depthSort(vec3(0, 0, -1), vec3(0, 0, -1));  // looking away: depth is the distance
        for (unsigned int i = 1; i < s.getParticleCount(); i++) {
            EXPECT_GE(s.getParticle(i - 1).depth, s.getParticle(i).depth);
        }
    }
}

TEST(ParticleSystemTest, VertexArrayHoldsFourCameraFacingCornersPerParticle) {
    TestSystem s;
    s.setColor(11, vec4(0.1f, 0.2f, 0.3f, 0.4f));
    s.put(vec3(10, 20, 30), 1, 1, 2);
    const vec3 right(0, 0, 1), up(0, 1, 0);
    const float *v = s.getVertexArray(right, up);
    const float expected[4][9] = {
        {10, 22, 28, 0, 0, 0.1f, 0.2f, 0.3f, 0.4f},  // -right + up
        {10, 22, 32, 1, 0, 0.1f, 0.2f, 0.3f, 0.4f},  // right + up
        {10, 18, 32, 1, 1, 0.1f, 0.2f, 0.3f, 0.4f},  // right - up
        {10, 18, 28, 0, 1, 0.1f, 0.2f, 0.3f, 0.4f},  // -right - up
    };
    for (int c = 0; c < 4; c++) {
        for (int k = 0; k < 9; k++) EXPECT_FLOAT_EQ(v[c * 9 + k], expected[c][k]) << "corner " << c << " float " << k;
    }
    EXPECT_EQ(s.getVertexArrayBytes(), 144u);
}

TEST(ParticleSystemTest, VertexArrayGrowsToExactlyWhatIsNeededAndIsReused) {
    TestSystem s;
    const vec3 right(1, 0, 0), up(0, 1, 0);
    for (int i = 0; i < 3; i++) s.put(vec3(0, 0, 0), 1, 1);
    s.getVertexArray(right, up);
    EXPECT_EQ(s.getVertexArrayBytes(), 3u * 144);
    s.put(vec3(0, 0, 0), 1, 1);
    s.getVertexArray(right, up);
    EXPECT_EQ(s.getVertexArrayBytes(), 4u * 144);
    s.update(5.0f);  // every particle expires
    const float *again = s.getVertexArray(right, up);
    EXPECT_EQ(s.getVertexArrayBytes(), 4u * 144) << "the buffer never shrinks";
    for (int i = 0; i < 2; i++) s.put(vec3(0, 0, 0), 1, 1);
    EXPECT_EQ(s.getVertexArray(right, up), again) << "a smaller count reuses the buffer";
}

TEST(ParticleSystemTest, SpreadGathersNearTheMean) {
    int near = 0;
    for (int i = 0; i < 2000; i++) {
        const float v = spreadRandom(10, 4);
        EXPECT_GE(v, 6.0f);
        EXPECT_LE(v, 14.0f);
        if (v > 9 && v < 11) near++;
    }
    // r * |r| within +-0.25 for |r| < 0.5: half the draws land in the middle quarter.
    EXPECT_GT(near, 850);
}

}  // namespace

// The octagon keeps every point of the circle inscribed in the quad (where
// the sprite texture is not empty) and cuts the corners off: its vertices
// lie on the square's edges, at distance 1 (in half edges) from the centre
// along the eight axes' normals, with texture coordinates and colours taken
// along the edges.
TEST(ParticleOctagonTest, EachQuadBecomesAnOctagonAroundItsInscribedCircle) {
    // One quad of half edge 2 around (10, 20, 30), corners in the array's order.
    const float colour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const float corners[4][5] = {{8, 22, 30, 0, 0}, {12, 22, 30, 1, 0}, {12, 18, 30, 1, 1}, {8, 18, 30, 0, 1}};
    std::vector<float> quad;
    for (const auto &c : corners) {
        quad.insert(quad.end(), c, c + 5);
        quad.insert(quad.end(), colour, colour + 4);
    }
    std::vector<float> out(OCTAGON_VERTICES * PARTICLE_VERTEX_FLOATS, -1);
    quadsToOctagons(quad.data(), 1, out.data());
    const float t = 0.41421356f;
    float area = 0;
    for (int i = 0; i < OCTAGON_VERTICES; i++) {
        const float *v = &out[i * PARTICLE_VERTEX_FLOATS];
        const float *w = &out[((i + 1) % OCTAGON_VERTICES) * PARTICLE_VERTEX_FLOATS];
        const float x = (v[0] - 10) / 2, y = (v[1] - 20) / 2;
        // On the square's edge, at +-tan(22.5 degrees) along it.
        EXPECT_NEAR(std::max(std::fabs(x), std::fabs(y)), 1.0f, 1e-5f) << i;
        EXPECT_NEAR(std::min(std::fabs(x), std::fabs(y)), t, 1e-5f) << i;
        EXPECT_EQ(v[2], 30);
        // Texture coordinates follow the position across the quad.
        EXPECT_NEAR(v[3], (x + 1) / 2, 1e-5f) << i;
        EXPECT_NEAR(v[4], (1 - y) / 2, 1e-5f) << i;
        for (int k = 0; k < 4; k++) EXPECT_EQ(v[5 + k], colour[k]);
        // The edge from this vertex to the next keeps the circle inside:
        // its distance from the centre is at least the radius.
        const float ex = (w[0] - v[0]) / 2, ey = (w[1] - v[1]) / 2;
        const float cross = x * ey - y * ex, length = std::sqrt(ex * ex + ey * ey);
        EXPECT_GE(std::fabs(cross) / length, 1.0f - 1e-5f) << i;
        area += cross / 2;
    }
    // Clockwise on screen like the quad (so culling treats both alike), and
    // a sixth smaller than the square: 8 tan(22.5) against 4.
    EXPECT_NEAR(area, -8 * t, 1e-4f);
}

TEST(ParticleOctagonTest, IndicesFanEachOctagonFromItsFirstVertex) {
    std::vector<unsigned int> indices(2 * OCTAGON_INDICES);
    octagonIndices(2, indices.data());
    const std::vector<unsigned int> first = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 6, 0, 6, 7};
    EXPECT_EQ(std::vector<unsigned int>(indices.begin(), indices.begin() + OCTAGON_INDICES), first);
    for (int i = 0; i < OCTAGON_INDICES; i++) EXPECT_EQ(indices[OCTAGON_INDICES + i], first[i] + 8) << i;
}
