#include "icon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "image/image.h"
#include "output_files.h"

const int ICON_SIZES[4] = {16, 32, 48, 256};

namespace {

float clamp01(float x) { return x < 0 ? 0 : x > 1 ? 1 : x; }
float smooth(float edge0, float edge1, float x) {
    const float t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}
float mix(float a, float b, float t) { return a + (b - a) * t; }

struct Colour {
    float r, g, b, a;
};

// Paints `top` over `below` (straight alpha).
Colour over(const Colour &top, const Colour &below) {
    const float a = top.a + below.a * (1 - top.a);
    if (a <= 0) return {0, 0, 0, 0};
    return {(top.r * top.a + below.r * below.a * (1 - top.a)) / a,
            (top.g * top.a + below.g * below.a * (1 - top.a)) / a,
            (top.b * top.a + below.b * below.a * (1 - top.a)) / a, a};
}

// One sample of the picture at (x, y), both in -1..1, y growing upwards.
// A dark stone tile with rounded corners, lit warm from the flame; the
// pedestal's top at the bottom; the flame above it, a white-yellow core in
// orange and red, bending a little as the scene's fire does.
Colour sample(float x, float y) {
    // The tile: a rounded square, its corner radius a fifth of the side.
    const float r = 0.36f, half = 0.96f;
    const float qx = std::max(std::fabs(x) - (half - r), 0.0f), qy = std::max(std::fabs(y) - (half - r), 0.0f);
    const float corner = std::sqrt(qx * qx + qy * qy) - r;
    if (corner > 0.02f) return {0, 0, 0, 0};
    const float tileAlpha = 1 - smooth(-0.02f, 0.02f, corner);
    // Stone, darker at the top, with the fire's glow around the flame.
    const float glowDistance = std::sqrt(x * x + (y + 0.05f) * (y + 0.05f));
    const float glow = std::exp(-glowDistance * glowDistance * 2.2f);
    Colour c = {mix(0.13f, 0.20f, (1 - y) * 0.5f) + 0.55f * glow, mix(0.12f, 0.17f, (1 - y) * 0.5f) + 0.25f * glow,
                mix(0.14f, 0.15f, (1 - y) * 0.5f) + 0.05f * glow, tileAlpha};

    // The pedestal: a stone block whose top edge catches the light.
    const float pedestalTop = -0.52f;
    if (y < pedestalTop && std::fabs(x) < 0.48f) {
        const float shade = 0.34f + 0.25f * smooth(-0.9f, pedestalTop, y) + 0.12f * (1 - std::fabs(x) / 0.48f);
        const float edge = 1 - smooth(0.44f, 0.48f, std::fabs(x));
        c = over({shade * 1.05f, shade * 0.93f, shade * 0.80f, edge * tileAlpha}, c);
    }

    // The flame: from the pedestal's top (t = 0) to its tip (t = 1).
    const float base = pedestalTop + 0.02f, tip = 0.86f;
    const float t = (y - base) / (tip - base);
    if (t > -0.15f && t < 1) {
        const float bend = 0.10f * std::sin(t * 3.6f) * t;
        const float width = 0.42f * std::pow(std::max(0.0f, std::sin(3.14159265f * std::pow(clamp01(t + 0.08f), 0.55f))),
                                             0.8f) * (1 - 0.35f * t);
        if (width > 0.001f) {
            const float d = std::fabs(x - bend) / width;  // 0 on the axis, 1 at the edge
            const float alpha = (1 - smooth(0.82f, 1.0f, d)) * smooth(-0.15f, 0.02f, t);
            // Hot core low and near the axis, cooler towards the edge and tip.
            const float heat = clamp01((1 - d) * (1.15f - 0.9f * t) + 0.1f);
            const Colour flame = {1.0f, mix(0.25f, 0.97f, heat * heat), mix(0.02f, 0.80f, std::pow(heat, 4.0f)),
                                  alpha};
            c = over(flame, c);
        }
    }
    return c;
}

unsigned char toByte(float v) { return static_cast<unsigned char>(clamp01(v) * 255 + 0.5f); }

void put16(std::vector<unsigned char> &out, unsigned v) {
    out.push_back(static_cast<unsigned char>(v & 0xff));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
}

void put32(std::vector<unsigned char> &out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// The bitmap form of an icon image: its header (twice the height: the
// colour rows, then the mask rows), BGRA rows from the bottom, then a
// 1-bit mask (set where the pixel is fully transparent), rows padded to
// 32 bits.
std::vector<unsigned char> iconBitmap(const std::vector<unsigned char> &rgba, int size) {
    std::vector<unsigned char> out;
    const int maskRow = ((size + 31) / 32) * 4;
    put32(out, 40);
    put32(out, uint32_t(size));
    put32(out, uint32_t(size * 2));
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, 0);   // no compression
    put32(out, uint32_t(size * size * 4 + maskRow * size));
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    for (int row = size - 1; row >= 0; row--) {
        for (int x = 0; x < size; x++) {
            const unsigned char *p = &rgba[(size_t(row) * size_t(size) + size_t(x)) * 4];
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
            out.push_back(p[3]);
        }
    }
    for (int row = size - 1; row >= 0; row--) {
        std::vector<unsigned char> bits(size_t(maskRow), 0);
        for (int x = 0; x < size; x++) {
            if (rgba[(size_t(row) * size_t(size) + size_t(x)) * 4 + 3] == 0) bits[size_t(x / 8)] |= 0x80 >> (x % 8);
        }
        out.insert(out.end(), bits.begin(), bits.end());
    }
    return out;
}

}  // namespace

std::vector<unsigned char> drawIcon(int size) {
    std::vector<unsigned char> rgba(size_t(size) * size_t(size) * 4, 0);
    const int n = 4;  // samples per pixel along each axis
    for (int py = 0; py < size; py++) {
        for (int px = 0; px < size; px++) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < n; sy++) {
                for (int sx = 0; sx < n; sx++) {
                    const float x = ((float(px) + (float(sx) + 0.5f) / n) / float(size)) * 2 - 1;
                    const float y = 1 - ((float(py) + (float(sy) + 0.5f) / n) / float(size)) * 2;
                    const Colour c = sample(x, y);
                    // Averaged premultiplied, so transparent samples add no colour.
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            unsigned char *p = &rgba[(size_t(py) * size_t(size) + size_t(px)) * 4];
            if (a > 0) {
                p[0] = toByte(r / a);
                p[1] = toByte(g / a);
                p[2] = toByte(b / a);
            }
            p[3] = toByte(a / float(n * n));
        }
    }
    return rgba;
}

std::vector<unsigned char> makeIcoFile(const std::vector<std::vector<unsigned char>> &images,
                                       const std::vector<int> &sizes, const std::vector<unsigned char> &png256) {
    std::vector<std::vector<unsigned char>> entries;
    for (size_t i = 0; i < images.size(); i++) {
        entries.push_back(sizes[i] >= 256 ? png256 : iconBitmap(images[i], sizes[i]));
    }
    std::vector<unsigned char> out;
    put16(out, 0);
    put16(out, 1);  // an icon, not a cursor
    put16(out, unsigned(entries.size()));
    uint32_t offset = uint32_t(6 + 16 * entries.size());
    for (size_t i = 0; i < entries.size(); i++) {
        out.push_back(static_cast<unsigned char>(sizes[i] >= 256 ? 0 : sizes[i]));  // 0 stands for 256
        out.push_back(static_cast<unsigned char>(sizes[i] >= 256 ? 0 : sizes[i]));
        out.push_back(0);  // no palette
        out.push_back(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, uint32_t(entries[i].size()));
        put32(out, offset);
        offset += uint32_t(entries[i].size());
    }
    for (const std::vector<unsigned char> &e : entries) out.insert(out.end(), e.begin(), e.end());
    return out;
}

bool writeIcons(const std::string &folder, std::string &error) {
    if (!makeFolders(folder)) {
        error = "cannot make the folder " + folder;
        return false;
    }
    std::vector<std::vector<unsigned char>> images;
    std::vector<int> sizes;
    std::vector<unsigned char> png256;
    for (const int size : ICON_SIZES) {
        std::vector<unsigned char> rgba = drawIcon(size);
        const std::string file = folder + "/tarvo-demo-" + std::to_string(size) + ".png";
        void *pixels = std::malloc(rgba.size());
        if (pixels == nullptr) {
            error = "out of memory for " + file;
            return false;
        }
        std::memcpy(pixels, rgba.data(), rgba.size());
        Image image;
        image.loadFromMemory(pixels, size, size, FORMAT_RGBA8, true, false);
        if (!image.savePNG(file.c_str(), true)) {
            error = "cannot write " + file;
            return false;
        }
        if (size >= 256) {
            std::ifstream in(file, std::ios::binary);
            png256.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (png256.empty()) {
                error = "cannot read back " + file;
                return false;
            }
        }
        images.push_back(std::move(rgba));
        sizes.push_back(size);
    }
    const std::vector<unsigned char> ico = makeIcoFile(images, sizes, png256);
    const std::string file = folder + "/tarvo-demo.ico";
    if (!writeFileAtomically(file, ico.data(), ico.size())) {
        error = "cannot write " + file;
        return false;
    }
    return true;
}
