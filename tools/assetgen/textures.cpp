// Texture patterns. Each pattern finds, for a texel, the piece it belongs
// to (a brick, a flagstone, a block) and the distance to that piece's edge;
// the gap, the bevel, the surface noise and the colour all follow from those
// two, which is what keeps colour and height in step.
#include "textures.h"

#include <squish.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "image/image.h"
#include "output_files.h"
#include "saucer.h"
#include "texture_noise.h"

namespace {

constexpr float PI = 3.14159265358979f;

struct Colour {
    float r, g, b;
};

Colour scale(const Colour &c, float s) { return {c.r * s, c.g * s, c.b * s}; }
Colour blend(const Colour &a, const Colour &b, float t) { return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)}; }

// A piece of a pattern under one texel.
struct Piece {
    uint32_t id;     // stable per piece, for its colour and tilt
    float edge;      // distance in texels to the piece's nearest edge
    float lx, ly;    // position inside the piece, 0..1
};

template <typename Pattern>
Surface makeSurface(int size, Pattern pattern) {
    Surface s;
    s.size = size;
    s.rgb.resize(size_t(size) * size_t(size) * 3);
    s.height.resize(size_t(size) * size_t(size));
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            Colour c;
            float h;
            pattern(float(x) + 0.5f, float(y) + 0.5f, c, h);
            const size_t i = size_t(y) * size_t(size) + size_t(x);
            s.rgb[3 * i] = clamp01(c.r);
            s.rgb[3 * i + 1] = clamp01(c.g);
            s.rgb[3 * i + 2] = clamp01(c.b);
            s.height[i] = clamp01(h);
        }
    }
    return s;
}

// A rectangle [x0, x0 + w) x [y0, y0 + h) of texels, with the texel (px, py)
// inside it.
Piece pieceIn(uint32_t id, float px, float py, float x0, float y0, float w, float h) {
    const float dx = std::min(px - x0, x0 + w - px), dy = std::min(py - y0, y0 + h - py);
    return {id, std::min(dx, dy), (px - x0) / w, (py - y0) / h};
}

// --- Bricks -------------------------------------------------------------------

Piece brickAt(float px, float py) {
    const float bw = float(SURFACE_TEXTURE_SIZE) / BRICKS_ACROSS, bh = float(SURFACE_TEXTURE_SIZE) / BRICK_COURSES;
    const int course = int(py / bh);
    // Running bond: every other course moves by half a brick.
    const float shifted = px + ((course & 1) ? bw * 0.5f : 0.0f);
    const int column = int(std::floor(shifted / bw));
    const uint32_t id = uint32_t(wrapCell(column, BRICKS_ACROSS) + BRICKS_ACROSS * course);
    return pieceIn(id, shifted, py, float(column) * bw, float(course) * bh, bw, bh);
}

void brickTexel(float px, float py, Colour &colour, float &height) {
    const float n = float(SURFACE_TEXTURE_SIZE);
    const float u = px / n, v = py / n;
    const Piece b = brickAt(px, py);
    // Mortar about two texels either side of a joint, its line a little
    // uneven; the brick's corners worn round.
    const float ragged = (fractalNoise(u, v, 64, 2, 0.5f, 11) - 0.5f) * 2.4f;
    const float mortar = 2.3f + ragged;
    const float face = smoothStep(mortar - 0.7f, mortar + 0.7f, b.edge);
    const float bevel = smoothStep(mortar, mortar + 5.0f, b.edge);
    const float grain = fractalNoise(u, v, 32, 4, 0.55f, 12) - 0.5f;
    const float pits = smoothStep(0.72f, 0.86f, fractalNoise(u, v, 128, 2, 0.5f, 13));
    const float brickHeight = 0.58f + 0.22f * bevel + 0.16f * grain - 0.14f * pits;
    const float mortarHeight = 0.14f + 0.12f * fractalNoise(u, v, 128, 2, 0.5f, 14);
    height = mix(mortarHeight, brickHeight, face);

    // Each brick its own shade between pale ochre and dark burnt red.
    const float tone = hashUnit(b.id, 1, 15), burnt = hashUnit(b.id, 2, 15);
    const Colour pale = {0.64f, 0.45f, 0.33f}, red = {0.52f, 0.28f, 0.21f}, dark = {0.32f, 0.20f, 0.16f};
    Colour brick = blend(pale, red, tone);
    if (burnt > 0.86f) brick = blend(brick, dark, 0.7f);
    const float mottle = 0.82f + 0.36f * fractalNoise(u, v, 16, 4, 0.6f, 16);
    const float speckle = 0.9f + 0.2f * periodicNoise(u * 256, v * 256, 256, 17);
    brick = scale(brick, mottle * speckle * (0.78f + 0.22f * bevel) * (1.0f - 0.35f * pits));
    const Colour mortarColour = scale(Colour{0.60f, 0.57f, 0.51f}, 0.78f + 0.3f * fractalNoise(u, v, 128, 2, 0.5f, 18));
    colour = blend(mortarColour, brick, face);
}

// --- Flagstones ---------------------------------------------------------------

Piece flagstoneAt(float px, float py) {
    const float cell = float(SURFACE_TEXTURE_SIZE) / FLAGSTONE_CELLS;
    const int cx = int(px / cell), cy = int(py / cell);
    const float x0 = float(cx) * cell, y0 = float(cy) * cell;
    const uint32_t id = uint32_t(cx + FLAGSTONE_CELLS * cy);
    // A cell holds one square stone or two long ones, across or along.
    const float kind = hashUnit(id, 0, 21);
    if (kind < 0.3f) {
        const bool second = px >= x0 + cell * 0.5f;
        return pieceIn(id * 2 + second, px, py, second ? x0 + cell * 0.5f : x0, y0, cell * 0.5f, cell);
    }
    if (kind < 0.6f) {
        const bool second = py >= y0 + cell * 0.5f;
        return pieceIn(id * 2 + second, px, py, x0, second ? y0 + cell * 0.5f : y0, cell, cell * 0.5f);
    }
    return pieceIn(id * 2, px, py, x0, y0, cell, cell);
}

void floorTexel(float px, float py, Colour &colour, float &height) {
    const float n = float(SURFACE_TEXTURE_SIZE);
    const float u = px / n, v = py / n;
    const Piece f = flagstoneAt(px, py);
    const float gap = 2.6f + (fractalNoise(u, v, 32, 3, 0.5f, 22) - 0.5f) * 3.0f;
    const float face = smoothStep(gap - 0.8f, gap + 0.8f, f.edge);
    const float bevel = smoothStep(gap, gap + 7.0f, f.edge);
    // Stones lie a little out of level, worn smooth in the middle, with a
    // crack here and there.
    const float tiltX = hashUnit(f.id, 1, 23) - 0.5f, tiltY = hashUnit(f.id, 2, 23) - 0.5f;
    const float tilt = 0.08f * (tiltX * (f.lx - 0.5f) + tiltY * (f.ly - 0.5f));
    const float wear = fractalNoise(u, v, 8, 5, 0.55f, 24) - 0.5f;
    const float ridge = 1.0f - std::fabs(2.0f * fractalNoise(u, v, 4, 4, 0.6f, 25 + f.id % 7) - 1.0f);
    const float crack = hashUnit(f.id, 3, 23) > 0.8f ? smoothStep(0.982f, 0.995f, ridge) : 0.0f;
    const float grain = periodicNoise(u * 256, v * 256, 256, 28) - 0.5f;
    const float stoneHeight = 0.66f + 0.16f * bevel + tilt + 0.14f * wear + 0.05f * grain - 0.25f * crack;
    height = mix(0.08f + 0.06f * wear, stoneHeight, face);

    const float tone = hashUnit(f.id, 4, 26), hue = hashUnit(f.id, 5, 26);
    const Colour grey = {0.52f, 0.50f, 0.47f}, warm = {0.58f, 0.50f, 0.40f}, slate = {0.40f, 0.42f, 0.45f};
    Colour stone = hue < 0.5f ? blend(grey, warm, hue * 2) : blend(grey, slate, (hue - 0.5f) * 2);
    stone = scale(stone, 0.8f + 0.35f * tone);
    const float blotch = 0.85f + 0.3f * fractalNoise(u, v, 16, 4, 0.6f, 27);
    const float polish = 1.0f + 0.08f * smoothStep(0.2f, 0.5f, std::min(std::min(f.lx, 1 - f.lx), std::min(f.ly, 1 - f.ly)));
    stone = scale(stone, blotch * polish * (0.9f + 0.2f * grain) * (0.8f + 0.2f * bevel) * (1.0f - 0.3f * crack));
    const Colour grout = scale(Colour{0.27f, 0.25f, 0.22f}, 0.8f + 0.4f * wear);
    colour = blend(grout, stone, face);
}

// --- Stone blocks -------------------------------------------------------------

// The joints of one row: block widths between 96 and 224 texels that add up
// to the texture's width, the whole row moved by a row offset.
std::vector<float> stoneJoints(int row) {
    std::vector<float> joints;
    float at = 0;
    const float n = float(SURFACE_TEXTURE_SIZE);
    uint32_t k = 0;
    while (at < n) {
        float w = 96.0f + 32.0f * float(hash3(uint32_t(row), k++, 31) % 5);
        if (n - (at + w) < 96.0f) w = n - at;
        joints.push_back(at);
        at += w;
    }
    return joints;
}

Piece stoneAt(float px, float py) {
    const float n = float(SURFACE_TEXTURE_SIZE), rowHeight = n / STONE_ROWS;
    const int row = int(py / rowHeight);
    const float offset = std::floor(hashUnit(uint32_t(row), 0, 32) * n);
    float x = std::fmod(px + offset, n);
    const std::vector<float> joints = stoneJoints(row);
    size_t i = 0;
    while (i + 1 < joints.size() && joints[i + 1] <= x) i++;
    const float x0 = joints[i], x1 = i + 1 < joints.size() ? joints[i + 1] : n;
    return pieceIn(uint32_t(row * 16 + int(i)), x, py, x0, float(row) * rowHeight, x1 - x0, rowHeight);
}

void stoneTexel(float px, float py, Colour &colour, float &height) {
    const float n = float(SURFACE_TEXTURE_SIZE);
    const float u = px / n, v = py / n;
    const Piece s = stoneAt(px, py);
    // Narrow, uneven joints; along them the blocks' edges are broken off
    // in places, lower and paler than the weathered face.
    const float joint = 2.6f + 2.4f * (fractalNoise(u, v, 64, 2, 0.5f, 38) - 0.5f);
    const float face = smoothStep(joint - 1.0f, joint + 1.0f, s.edge);
    const float bevel = smoothStep(joint, joint + 10.0f, s.edge);
    const float chip = smoothStep(0.58f, 0.72f, fractalNoise(u, v, 32, 3, 0.55f, 33)) *
                       (1.0f - smoothStep(joint + 4.0f, joint + 16.0f, s.edge));
    const float pillow = std::sin(PI * s.lx) * std::sin(PI * s.ly);
    const float rough = fractalNoise(u, v, 16, 5, 0.6f, 34) - 0.5f;
    const float grain = periodicNoise(u * 256, v * 256, 256, 39) - 0.5f;
    // Chisel marks: fine diagonal ripples, a whole number of them across
    // the texture each way so they tile.
    const float tooling = 0.03f * std::sin(2 * PI * (72 * u + 25 * v) + 6.0f * hashUnit(s.id, 1, 35));
    const float blockHeight = 0.55f + 0.12f * pillow + 0.14f * bevel + 0.3f * rough + tooling + 0.06f * grain -
                              0.22f * chip;
    height = mix(0.1f + 0.1f * rough, blockHeight, face);

    const float tone = hashUnit(s.id, 2, 36), hue = hashUnit(s.id, 3, 36);
    const Colour sand = {0.64f, 0.58f, 0.48f}, grey = {0.55f, 0.54f, 0.51f}, ochre = {0.66f, 0.54f, 0.38f};
    Colour block = hue < 0.6f ? blend(sand, grey, hue / 0.6f) : blend(sand, ochre, (hue - 0.6f) / 0.4f);
    block = scale(block, 0.8f + 0.3f * tone);
    // Darker weathering in the hollows, paler on the high spots.
    const float stain = fractalNoise(u, v, 8, 4, 0.6f, 37);
    block = blend(block, scale(block, 0.62f), smoothStep(0.55f, 0.8f, stain));
    block = blend(block, scale(Colour{0.70f, 0.65f, 0.56f}, 1.0f + 0.3f * rough), 0.7f * chip);
    block = scale(block, (0.72f + 0.5f * (blockHeight - 0.4f)) * (0.9f + 0.2f * grain));
    const Colour gapColour = scale(Colour{0.24f, 0.22f, 0.19f}, 0.8f + 0.4f * rough);
    colour = blend(gapColour, block, face);
}

// --- The saucer's hull ----------------------------------------------------------

// Distance in texels from px to the nearest multiple of `spacing`.
float toLine(float p, float spacing) {
    const float m = std::fmod(p, spacing);
    return std::min(m, spacing - m);
}

void saucerTexel(float px, float py, Colour &colour, float &height) {
    const float n = float(SURFACE_TEXTURE_SIZE);
    const float u = px / n, v = py / n;
    const float brushed = periodicNoise(u * 256, v * 4, 256, 41) * 0.08f;
    height = 0.5f;
    if (v < SAUCER_BAND_RIM) {
        // Lower hull: dark plates in rings, an engine glow at the centre.
        Colour base = scale(Colour{0.30f, 0.32f, 0.36f}, 0.92f + brushed);
        const float seams = std::min(toLine(px, n / 20), toLine(py - 0.0f, n * SAUCER_BAND_RIM / 3));
        base = scale(base, 0.55f + 0.45f * smoothStep(0.5f, 2.0f, seams));
        const float ventV = n * SAUCER_BAND_RIM * 0.82f;
        const float vent = std::hypot(toLine(px + n / 40, n / 20), py - ventV);
        if (vent < 6.0f) base = blend(base, Colour{1.0f, 0.55f, 0.2f}, smoothStep(6.0f, 3.0f, vent));
        const float glow = smoothStep(n * 0.06f, 0.0f, py);
        colour = blend(base, Colour{1.0f, 0.75f, 0.4f}, glow);
    } else if (v < SAUCER_BAND_UPPER) {
        // The rim: bright metal with a ring of lights, cyan and amber by turns.
        const float mid = n * (SAUCER_BAND_RIM + SAUCER_BAND_UPPER) * 0.5f;
        Colour base = scale(Colour{0.74f, 0.76f, 0.80f}, 0.95f + brushed);
        const int light = int(px / (n / 24));
        const float d = std::hypot(toLine(px + n / 48, n / 24), py - mid);
        const Colour lamp = (light & 1) ? Colour{1.0f, 0.72f, 0.25f} : Colour{0.35f, 0.95f, 1.0f};
        base = blend(base, lamp, smoothStep(9.0f, 4.0f, d));
        const float edge = std::min(py - n * SAUCER_BAND_RIM, n * SAUCER_BAND_UPPER - py);
        colour = scale(base, 0.6f + 0.4f * smoothStep(0.5f, 3.0f, edge));
    } else if (v < SAUCER_BAND_DOME) {
        // Upper hull: silver panels with rivets along their seams.
        Colour base = scale(Colour{0.62f, 0.65f, 0.70f}, 0.92f + brushed);
        const float bandH = n * (SAUCER_BAND_DOME - SAUCER_BAND_UPPER);
        const float vy = py - n * SAUCER_BAND_UPPER;
        const float seamU = toLine(px, n / 12), seamV = toLine(vy, bandH / 3);
        base = scale(base, 0.55f + 0.45f * smoothStep(0.5f, 2.0f, std::min(seamU, seamV)));
        const float rivet = std::hypot(toLine(px, n / 48), seamV - 5.0f);
        if (seamV < 9.0f) base = scale(base, 1.0f + 0.35f * smoothStep(2.5f, 1.0f, rivet));
        const float panel = hashUnit(uint32_t(px / (n / 12)), uint32_t(vy / (bandH / 3)), 42);
        colour = scale(base, 0.9f + 0.15f * panel);
    } else {
        // The dome: blue glass, lighter towards the top, framed by ribs.
        const float t = (v - SAUCER_BAND_DOME) / (1.0f - SAUCER_BAND_DOME);
        Colour glass = blend(Colour{0.10f, 0.25f, 0.45f}, Colour{0.55f, 0.85f, 1.0f}, t * t);
        const float rib = toLine(px, n / 8);
        glass = blend(Colour{0.55f, 0.58f, 0.62f}, glass, smoothStep(2.0f, 4.0f, rib));
        const float foot = py - n * SAUCER_BAND_DOME;
        colour = blend(Colour{0.45f, 0.47f, 0.5f}, glass, smoothStep(4.0f, 8.0f, foot));
    }
}

// --- Writing ------------------------------------------------------------------

unsigned char toByte(float x) { return (unsigned char) std::lround(clamp01(x) * 255.0f); }

// The colour as a DXT1 file: the RGBA chain filtered by the image library,
// each level compressed with libsquish, written by the DDS writer.
bool writeColourMap(const Surface &s, const std::string &path) {
    const int n = s.size;
    unsigned char *rgba = static_cast<unsigned char *>(std::malloc(size_t(n) * size_t(n) * 4));
    if (rgba == nullptr) return false;
    for (size_t i = 0; i < size_t(n) * size_t(n); i++) {
        rgba[4 * i] = toByte(s.rgb[3 * i]);
        rgba[4 * i + 1] = toByte(s.rgb[3 * i + 1]);
        rgba[4 * i + 2] = toByte(s.rgb[3 * i + 2]);
        rgba[4 * i + 3] = 255;
    }
    Image chain;
    chain.loadFromMemory(rgba, n, n, FORMAT_RGBA8, true, false);
    if (!chain.createMipMaps()) return false;

    const int levels = chain.getMipMapCount();
    size_t total = chain.getMipMappedSize(0, levels, FORMAT_DXT1);
    unsigned char *blocks = static_cast<unsigned char *>(std::malloc(total));
    if (blocks == nullptr) return false;
    size_t at = 0;
    for (int level = 0; level < levels; level++) {
        const int w = chain.getWidth(level), h = chain.getHeight(level);
        squish::CompressImage(chain.getPixels(level), w, h, blocks + at, squish::kDxt1 | squish::kColourClusterFit);
        at += chain.getMipMappedSize(level, 1, FORMAT_DXT1);
    }
    Image compressed;
    compressed.loadFromMemory(blocks, n, n, FORMAT_DXT1, true, true);
    return compressed.saveDDS(path.c_str(), true);
}

bool writeHeightMap(const Surface &s, const std::string &path) {
    const int n = s.size;
    unsigned char *grey = static_cast<unsigned char *>(std::malloc(size_t(n) * size_t(n)));
    if (grey == nullptr) return false;
    for (size_t i = 0; i < size_t(n) * size_t(n); i++) grey[i] = toByte(s.height[i]);
    Image image;
    image.loadFromMemory(grey, n, n, FORMAT_I8, true, false);
    return image.savePNG(path.c_str(), true);
}

// A soft round sprite: white fading to nothing at the rim, the same fall-off
// in alpha.
bool writeParticle(const std::string &path) {
    const int n = PARTICLE_TEXTURE_SIZE;
    unsigned char *rgba = static_cast<unsigned char *>(std::malloc(size_t(n) * size_t(n) * 4));
    if (rgba == nullptr) return false;
    for (int y = 0; y < n; y++) {
        for (int x = 0; x < n; x++) {
            const float dx = (float(x) + 0.5f) / float(n) * 2 - 1, dy = (float(y) + 0.5f) / float(n) * 2 - 1;
            const float r2 = std::min(1.0f, dx * dx + dy * dy);
            const float f = (1 - r2) * (1 - r2);
            unsigned char *t = rgba + (size_t(y) * size_t(n) + size_t(x)) * 4;
            t[0] = t[1] = t[2] = t[3] = toByte(f);
        }
    }
    Image image;
    image.loadFromMemory(rgba, n, n, FORMAT_RGBA8, true, false);
    return image.savePNG(path.c_str(), true);
}

}  // namespace

Surface makeFloorSurface() { return makeSurface(SURFACE_TEXTURE_SIZE, floorTexel); }
Surface makeBrickSurface() { return makeSurface(SURFACE_TEXTURE_SIZE, brickTexel); }
Surface makeStoneSurface() { return makeSurface(SURFACE_TEXTURE_SIZE, stoneTexel); }
Surface makeSaucerSurface() { return makeSurface(SURFACE_TEXTURE_SIZE, saucerTexel); }

bool writeTextures(const std::string &out, std::string &error) {
    const std::string folder = out + "/Textures";
    if (!makeFolders(folder)) {
        error = "cannot make " + folder;
        return false;
    }
    const struct {
        Surface (*make)();
        const char *colour, *height;
    } surfaces[] = {
        {makeFloorSurface, "floor.dds", "floorBump.png"},
        {makeBrickSurface, "synbr05.dds", "synbr01Bump.png"},
        {makeStoneSurface, "stone34.dds", "stone34Bump.png"},
        {makeSaucerSurface, "ufo.dds", nullptr},
    };
    for (const auto &entry : surfaces) {
        const Surface s = entry.make();
        const std::string colourPath = folder + "/" + entry.colour;
        if (!writeColourMap(s, colourPath)) {
            error = "cannot write " + colourPath;
            return false;
        }
        if (entry.height == nullptr) continue;
        const std::string heightPath = folder + "/" + entry.height;
        if (!writeHeightMap(s, heightPath)) {
            error = "cannot write " + heightPath;
            return false;
        }
    }
    const std::string particlePath = folder + "/Particle.png";
    if (!writeParticle(particlePath)) {
        error = "cannot write " + particlePath;
        return false;
    }
    return true;
}
