// The demo's textures, made procedurally: flagstones, brick courses, rough
// stone blocks and the saucer's hull as DXT1 colour maps with full mipmap
// chains, the three matching grey height maps, and the particle sprite.
//
// Rule: a colour map and its height map come from one pass over the same
// layout, so they match texel for texel (gaps and mortar low, faces high).
// Every pattern repeats exactly across the texture's edges.
#pragma once

#include <string>
#include <vector>

// Texture edge in texels and the layout of each pattern.
constexpr int SURFACE_TEXTURE_SIZE = 512;
constexpr int BRICKS_ACROSS = 8;      // per texture repeat
constexpr int BRICK_COURSES = 16;
constexpr int FLAGSTONE_CELLS = 4;    // 4 x 4 cells, some split in two
constexpr int STONE_ROWS = 4;
constexpr int PARTICLE_TEXTURE_SIZE = 128;

// One texture's texels: RGB colour and height, each 0..1, row by row from
// the top.
struct Surface {
    int size = 0;
    std::vector<float> rgb;     // 3 per texel
    std::vector<float> height;  // 1 per texel
};

Surface makeFloorSurface();
Surface makeBrickSurface();
Surface makeStoneSurface();
Surface makeSaucerSurface();  // its height is not written

// Writes the eight texture files under <out>/Textures. False, with the
// reason (naming the file) in `error`, on any failure.
bool writeTextures(const std::string &out, std::string &error);
