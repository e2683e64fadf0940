// One-dimensional gradient noise (the saucer's wobble).
//
// Rule: initNoise() fills the tables once, at start-up, from the process-wide
// generator (utilities/random.h), so every run builds the same tables and the
// same noise. noise1 is 0 at every integer x, smooth in between and within
// [-0.5, 0.5]; its lattice repeats every 256 units.
#pragma once

constexpr int NOISE_TABLE_SIZE = 4096;                       // gradients drawn
constexpr int NOISE_TABLE_LENGTH = 2 * NOISE_TABLE_SIZE + 2;  // with the repeated tail

// Fills the permutation and gradient tables; draws 8191 values from randomInt().
void initNoise();

// Noise at x; 0 everywhere until initNoise() has run. x must lie within the
// range of an int (|x| < 2^31).
float noise1(float x);

// The tables, read-only: NOISE_TABLE_LENGTH entries each. Entries 0 ... 4095
// of the permutation are a permutation of 0 ... 4095, the gradients lie in
// [-1, 1), and entries 4096 ... 8193 repeat entries 0 ... 4097.
const int *getNoisePermutation();
const float *getNoiseGradients();
