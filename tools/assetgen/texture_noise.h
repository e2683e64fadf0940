// Seamless noise for the procedural textures.
//
// Rule: every function here repeats with the period it is given (in lattice
// cells), so a texture whose size is a whole number of periods tiles without
// a seam. Values come from an integer hash of the lattice point and a seed,
// never from rand(), so the textures do not depend on the program's
// generator and every run gives the same texels.
#pragma once

#include <cmath>
#include <cstdint>

inline uint32_t hash3(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B9u ^ x * 0x85EBCA6Bu ^ y * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// A value in [0, 1) from a hash.
inline float hashUnit(uint32_t x, uint32_t y, uint32_t seed) { return float(hash3(x, y, seed) >> 8) * (1.0f / 16777216.0f); }

inline int wrapCell(int i, int period) { return ((i % period) + period) % period; }

// Value noise in [0, 1] on a lattice that repeats every `period` cells;
// x and y in cells.
inline float periodicNoise(float x, float y, int period, uint32_t seed) {
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    float tx = x - fx, ty = y - fy;
    tx = tx * tx * tx * (tx * (tx * 6 - 15) + 10);
    ty = ty * ty * ty * (ty * (ty * 6 - 15) + 10);
    const uint32_t x0 = uint32_t(wrapCell(ix, period)), x1 = uint32_t(wrapCell(ix + 1, period));
    const uint32_t y0 = uint32_t(wrapCell(iy, period)), y1 = uint32_t(wrapCell(iy + 1, period));
    const float a = hashUnit(x0, y0, seed), b = hashUnit(x1, y0, seed);
    const float c = hashUnit(x0, y1, seed), d = hashUnit(x1, y1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Fractal sum over `octaves`, the first with `period` cells across the
// texture, each next one twice as fine and `gain` times as strong; u and v
// in texture repeats (0..1 across). Result roughly in [0, 1].
inline float fractalNoise(float u, float v, int period, int octaves, float gain, uint32_t seed) {
    float sum = 0, weight = 1, total = 0;
    for (int o = 0; o < octaves; o++) {
        sum += weight * periodicNoise(u * float(period), v * float(period), period, seed + uint32_t(o) * 101u);
        total += weight;
        weight *= gain;
        period *= 2;
    }
    return sum / total;
}

inline float clamp01(float x) { return x < 0 ? 0 : x > 1 ? 1 : x; }
inline float smoothStep(float e0, float e1, float x) {
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
inline float mix(float a, float b, float t) { return a + (b - a) * t; }
