// The process-wide pseudo-random generator.
//
// Rule: one 32-bit state, initially 1 and never reseeded; each draw sets
// state = state * 214013 + 2531011 (mod 2^32) and returns bits 16..30, a
// value in 0 ... RANDOM_MAX. Every run therefore draws the same sequence on
// every platform (41, 18467, 6334, 26500, 19169, ...): the noise tables, the
// light volume samples and the particles depend on it. The C library's rand()
// follows other rules on other systems and is never used.
#pragma once

#include <cstdint>

constexpr int RANDOM_MAX = 32767;

// The rule on a state of its own; the process-wide generator is one of these.
struct RandomSequence {
    uint32_t state = 1;

    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 32767u);
    }
};

// Draws from the process-wide sequence (single-threaded use only).
int randomInt();
