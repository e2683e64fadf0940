#include "utilities/noise.h"

#include "utilities/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

class Noise : public testing::Test {
protected:
    static void SetUpTestSuite() { initNoise(); }
};

}  // namespace

TEST_F(Noise, TablesHoldAPermutationAndGradients) {
    const int *perm = getNoisePermutation();
    const float *grad = getNoiseGradients();
    std::vector<int> seen(NOISE_TABLE_SIZE, 0);
    for (int i = 0; i < NOISE_TABLE_SIZE; i++) {
        ASSERT_GE(perm[i], 0);
        ASSERT_LT(perm[i], NOISE_TABLE_SIZE);
        seen[perm[i]]++;
        EXPECT_GE(grad[i], -1.0f);
        EXPECT_LT(grad[i], 1.0f);
        // Steps of 1/4096.
        EXPECT_EQ(grad[i] * 4096, std::floor(grad[i] * 4096));
    }
    for (int v = 0; v < NOISE_TABLE_SIZE; v++) ASSERT_EQ(seen[v], 1) << v;
    int moved = 0;
    for (int i = 0; i < NOISE_TABLE_SIZE; i++) moved += perm[i] != i;
    EXPECT_GT(moved, NOISE_TABLE_SIZE / 2) << "the permutation is shuffled";

    for (int i = 0; i < NOISE_TABLE_SIZE + 2; i++) {
        EXPECT_EQ(perm[NOISE_TABLE_SIZE + i], perm[i]) << i;
        EXPECT_EQ(grad[NOISE_TABLE_SIZE + i], grad[i]) << i;
    }
}

TEST_F(Noise, ZeroAtEveryInteger) {
    for (int x = -4095; x <= 4095; x++) ASSERT_EQ(noise1(float(x)), 0.0f) << "x = " << x;
}

TEST_F(Noise, ContinuousAndBounded) {
    // Steps of 1/1024 across many lattice cells, integers included: the value
    // never jumps and never leaves [-0.5, 0.5].
    const float step = 1.0f / 1024;
    float previous = noise1(-300.0f);
    float largest = 0;
    for (float x = -300.0f + step; x < 300.0f; x += step) {
        const float v = noise1(x);
        ASSERT_LE(std::fabs(v), 0.5f) << "x = " << x;
        ASSERT_LT(std::fabs(v - previous), 4 * step) << "x = " << x;
        largest = std::max(largest, std::fabs(v));
        previous = v;
    }
    EXPECT_GT(largest, 0.05f) << "the noise is not flat";
}

TEST_F(Noise, SmoothAcrossLatticePoints) {
    // At an integer the slope from the left (the far gradient of the cell
    // before) must equal the slope from the right (the near gradient of the
    // cell after). This also holds where the 256-unit lattice wraps, at 0 and
    // every multiple of 256. Offsets of 1/256 are exact in float near 4096.
    const float h = 1.0f / 256;
    for (int k = -600; k <= 600; k++) {
        const float x = float(k);
        const float left = (noise1(x) - noise1(x - h)) / h;
        const float right = (noise1(x + h) - noise1(x)) / h;
        ASSERT_NEAR(left, right, 0.05f) << "x = " << k;
    }
}

TEST_F(Noise, LatticeRepeatsEvery256Units) {
    const float xs[] = {0.25f, 3.5f, 17.75f, -40.125f, 101.375f};
    for (float x : xs) {
        EXPECT_FLOAT_EQ(noise1(x), noise1(x + 256)) << "x = " << x;
        EXPECT_FLOAT_EQ(noise1(x), noise1(x - 512)) << "x = " << x;
    }
    EXPECT_NE(noise1(0.5f), noise1(1.5f));
}

// initNoise draws from the process-wide generator: in a fresh process it sees
// the sequence from state 1, first 4096 gradients, then 4095 shuffle draws.
// The tables must come out the same on every platform, so they are compared
// entry by entry with tables built here by the documented steps. See
// random_test.cpp for why this runs in a re-started copy of the program.
TEST(NoiseTables, DrawnFromTheProcessWideSequence) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            initNoise();

            RandomSequence r;
            std::vector<int> perm(NOISE_TABLE_LENGTH);
            std::vector<float> grad(NOISE_TABLE_LENGTH);
            for (int i = 0; i < 4096; i++) {
                perm[i] = i;
                grad[i] = float((r.next() % 8192) - 4096) / 4096;
            }
            for (int i = 4095; i > 0; i--) std::swap(perm[i], perm[r.next() % 4096]);
            for (int i = 0; i < 4098; i++) {
                perm[4096 + i] = perm[i];
                grad[4096 + i] = grad[i];
            }

            int differences = 0;
            for (int i = 0; i < NOISE_TABLE_LENGTH; i++)
                differences += perm[i] != getNoisePermutation()[i] || grad[i] != getNoiseGradients()[i];
            // The first draw is 41: ((41 mod 8192) - 4096) / 4096.
            std::fprintf(stderr, "differences %d, first gradient %d, next draw %d", differences,
                         getNoiseGradients()[0] == -4055.0f / 4096, randomInt() == r.next());
            std::fflush(stderr);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^differences 0, first gradient 1, next draw 1$");
}
