#include "utilities/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

TEST(Random, SequenceFromStateOne) {
    RandomSequence r;
    const int first[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int want : first) EXPECT_EQ(r.next(), want);
}

TEST(Random, StateWrapsModulo32Bits) {
    // 0xFFFFFFFF * 214013 + 2531011 overflows: the state keeps the low 32 bits.
    RandomSequence r;
    r.state = 0xFFFFFFFFu;
    const uint32_t want = uint32_t(0xFFFFFFFFull * 214013ull + 2531011ull);
    EXPECT_EQ(r.next(), int((want >> 16) & 32767u));
    EXPECT_EQ(r.state, want);
}

TEST(Random, ValuesStayInRange) {
    RandomSequence r;
    int lowest = RANDOM_MAX, highest = 0;
    for (int i = 0; i < 100000; i++) {
        const int v = r.next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, RANDOM_MAX);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_LT(lowest, 10);
    EXPECT_GT(highest, RANDOM_MAX - 10);
}

// The process-wide generator starts at state 1 once per process and is never
// reseeded, so its first values can only be seen in a fresh process. A
// "threadsafe" death test re-runs this test in a newly started copy of the
// program; nothing in this test draws before the child does.
TEST(Random, ProcessWideSequenceStartsAtStateOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (int i = 0; i < 5; i++) std::fprintf(stderr, "%d ", randomInt());
            std::fflush(stderr);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^41 18467 6334 26500 19169 $");
}
