// The generated textures read back through the image library as the
// renderer reads them: formats, sizes and chains, height maps that line up
// with their colour maps, patterns that tile, and the particle's fall-off;
// and the whole data tree made twice gives the same bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "generated_data.h"
#include "image/image.h"
#include "support/scratch_dir.h"

namespace {

std::string texture(const char *name) { return generatedData() + "/Textures/" + name; }

std::string commandOutput(const std::string &command) {
    std::string out;
    std::FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), p)) > 0) out.append(buffer, n);
    pclose(p);
    return out;
}

// Level 0 of a colour map as RGB8, or a height map as I8.
struct Plane {
    int size = 0, channels = 0;
    std::vector<float> values;  // 0..1

    float at(int x, int y, int c = 0) const {
        x = (x % size + size) % size;
        y = (y % size + size) % size;
        return values[(size_t(y) * size_t(size) + size_t(x)) * size_t(channels) + size_t(c)];
    }
    float luminance(int x, int y) const {
        return channels == 1 ? at(x, y) : 0.3f * at(x, y, 0) + 0.59f * at(x, y, 1) + 0.11f * at(x, y, 2);
    }
};

Plane readPlane(const std::string &path) {
    Plane plane;
    Image image;
    if (!image.loadImage(path.c_str(), true, MIPMAPS_NONE)) return plane;
    image.decompress(true);
    if (image.getWidth() != image.getHeight()) return plane;
    plane.size = image.getWidth();
    plane.channels = getChannelCount(image.getFormat());
    const size_t n = size_t(plane.size) * size_t(plane.size) * size_t(plane.channels);
    for (size_t i = 0; i < n; i++) plane.values.push_back(float(image.getPixels()[i]) / 255.0f);
    return plane;
}

// Pearson correlation of the height map with the colour map's luminance,
// the height map moved by (dx, dy) texels.
float correlation(const Plane &height, const Plane &colour, int dx, int dy) {
    double sh = 0, sc = 0, shh = 0, scc = 0, shc = 0;
    const double n = double(height.size) * height.size;
    for (int y = 0; y < height.size; y++) {
        for (int x = 0; x < height.size; x++) {
            const double h = height.at(x + dx, y + dy), c = colour.luminance(x, y);
            sh += h;
            sc += c;
            shh += h * h;
            scc += c * c;
            shc += h * c;
        }
    }
    const double cov = shc / n - sh / n * sc / n;
    return float(cov / std::sqrt((shh / n - sh / n * sh / n) * (scc / n - sc / n * sc / n)));
}

// Mean difference between neighbouring columns (and rows) inside the
// picture, and across its wrapping edges.
void edgeSteps(const Plane &p, float &inside, float &across) {
    double sumInside = 0, sumAcross = 0;
    for (int y = 0; y < p.size; y++) {
        for (int x = 0; x + 1 < p.size; x++) {
            sumInside += std::fabs(p.luminance(x + 1, y) - p.luminance(x, y));
            sumInside += std::fabs(p.luminance(y, x + 1) - p.luminance(y, x));
        }
        sumAcross += std::fabs(p.luminance(0, y) - p.luminance(p.size - 1, y));
        sumAcross += std::fabs(p.luminance(y, 0) - p.luminance(y, p.size - 1));
    }
    inside = float(sumInside / (2.0 * p.size * (p.size - 1)));
    across = float(sumAcross / (2.0 * p.size));
}

TEST(GeneratedTextures, LoadAsTheRendererLoadsThem) {
    const struct {
        const char *name;
        FORMAT format;
        int size, levels;
    } cases[] = {
        {"floor.dds", FORMAT_DXT1, 512, 10},      {"synbr05.dds", FORMAT_DXT1, 512, 10},
        {"stone34.dds", FORMAT_DXT1, 512, 10},    {"ufo.dds", FORMAT_DXT1, 512, 10},
        {"floorBump.png", FORMAT_I8, 512, 10},    {"synbr01Bump.png", FORMAT_I8, 512, 10},
        {"stone34Bump.png", FORMAT_I8, 512, 10},  {"Particle.png", FORMAT_RGBA8, 128, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        ASSERT_TRUE(image.loadImage(texture(c.name).c_str(), true, MIPMAPS_CREATE));
        EXPECT_EQ(c.format, image.getFormat());
        EXPECT_EQ(c.size, image.getWidth());
        EXPECT_EQ(c.size, image.getHeight());
        EXPECT_EQ(c.levels, image.getMipMapCount());
    }
}

// The colour maps store their whole chain: the header counts ten levels and
// the file holds exactly their blocks; each level is the filtered level above
// it, so the last 1 x 1 level keeps the picture's mean colour.
TEST(GeneratedTextures, ColourMapsHoldTheirWholeChain) {
    for (const char *name : {"floor.dds", "synbr05.dds", "stone34.dds", "ufo.dds"}) {
        SCOPED_TRACE(name);
        const std::vector<unsigned char> bytes = readFileBytes(texture(name));
        ASSERT_GE(bytes.size(), 128u);
        uint32_t stated;
        std::memcpy(&stated, bytes.data() + 28, 4);
        EXPECT_EQ(10u, stated);
        size_t blocks = 0;
        for (int s = 512; s >= 1; s /= 2) blocks += size_t((s + 3) / 4) * size_t((s + 3) / 4);
        EXPECT_EQ(128 + 8 * blocks, bytes.size());

        // imgconv describes the file the same way.
        const std::string info = commandOutput("'" + std::string(TARVO_BUILD_DIR) + "/bin/imgconv' --info '" +
                                               texture(name) + "'");
        EXPECT_EQ("{\"width\":512,\"height\":512,\"depth\":1,\"format\":\"FORMAT_DXT1\",\"mipmaps\":10}\n", info);

        Image image;
        ASSERT_TRUE(image.loadDDS(texture(name).c_str(), true, true));
        ASSERT_TRUE(image.decompress(true));
        ASSERT_EQ(10, image.getMipMapCount());
        double mean[3] = {0, 0, 0};
        for (size_t i = 0; i < 512u * 512u; i++)
            for (int c = 0; c < 3; c++) mean[c] += image.getPixels(0)[3 * i + size_t(c)] / (512.0 * 512.0);
        const unsigned char *last = image.getPixels(9);
        ASSERT_NE(nullptr, last);
        for (int c = 0; c < 3; c++) EXPECT_NEAR(mean[c], double(last[c]), 8.0) << "channel " << c;
    }
}

// Gaps and mortar are low and coloured apart from the faces, on the very
// same texels: height and colour are strongly related where they line up and
// much less so when the height map is moved by a few texels.
TEST(GeneratedTextures, HeightMapsLineUpWithTheirColourMaps) {
    const struct {
        const char *colour, *height;
    } pairs[] = {
        {"floor.dds", "floorBump.png"}, {"synbr05.dds", "synbr01Bump.png"}, {"stone34.dds", "stone34Bump.png"}};
    for (const auto &p : pairs) {
        SCOPED_TRACE(p.colour);
        const Plane colour = readPlane(texture(p.colour)), height = readPlane(texture(p.height));
        ASSERT_EQ(512, colour.size);
        ASSERT_EQ(512, height.size);
        ASSERT_EQ(1, height.channels);
        const float aligned = std::fabs(correlation(height, colour, 0, 0));
        const float shifted = std::fabs(correlation(height, colour, 5, 3));
        EXPECT_GT(aligned, 0.4f);
        EXPECT_LT(shifted, aligned * 0.75f) << "aligned " << aligned << ", moved " << shifted;
    }
}

TEST(GeneratedTextures, PatternsTileWithoutASeam) {
    for (const char *name : {"floor.dds", "synbr05.dds", "stone34.dds", "floorBump.png", "synbr01Bump.png",
                             "stone34Bump.png"}) {
        SCOPED_TRACE(name);
        const Plane p = readPlane(texture(name));
        ASSERT_EQ(512, p.size);
        float inside = 0, across = 0;
        edgeSteps(p, inside, across);
        EXPECT_LT(across, inside * 1.5f) << "inside " << inside << ", across the edge " << across;
    }
}

// The sprite: bright in the middle, falling smoothly to nothing at its rim,
// the same in colour and alpha.
TEST(GeneratedTextures, ParticleIsASoftRoundSprite) {
    Image image;
    ASSERT_TRUE(image.loadImage(texture("Particle.png").c_str(), true, MIPMAPS_NONE));
    ASSERT_EQ(FORMAT_RGBA8, image.getFormat());
    const int n = image.getWidth();
    ASSERT_GE(n, 64);
    ASSERT_EQ(n, image.getHeight());
    auto texel = [&](int x, int y) { return image.getPixels() + (size_t(y) * size_t(n) + size_t(x)) * 4; };
    EXPECT_GE(texel(n / 2, n / 2)[0], 250);
    for (int y = 0; y < n; y++) {
        for (int x = 0; x < n; x++) {
            const unsigned char *t = texel(x, y);
            ASSERT_EQ(t[0], t[3]);
            ASSERT_EQ(t[0], t[1]);
            ASSERT_EQ(t[0], t[2]);
            const float dx = (x + 0.5f) - n * 0.5f, dy = (y + 0.5f) - n * 0.5f;
            if (std::sqrt(dx * dx + dy * dy) >= n * 0.5f) {
                ASSERT_EQ(0, t[3]) << x << ", " << y;
            }
        }
    }
    // Along a radius it never brightens and never drops by more than a
    // few levels from one texel to the next.
    for (int x = n / 2; x + 1 < n; x++) {
        EXPECT_LE(texel(x + 1, n / 2)[3], texel(x, n / 2)[3]);
        EXPECT_LE(texel(x, n / 2)[3] - texel(x + 1, n / 2)[3], 16);
    }
}

TEST(GeneratedData, TwoRunsGiveTheSameBytes) {
    ScratchDir scratch;
    const std::string second = scratch.path("again");
    ASSERT_TRUE(runAssetgenInto(second));
    for (const char *file : {"Models/Room/Map.kgeo", "Models/UFO2.kgeo", "Textures/floor.dds", "Textures/floorBump.png",
                             "Textures/synbr05.dds", "Textures/synbr01Bump.png", "Textures/stone34.dds",
                             "Textures/stone34Bump.png", "Textures/ufo.dds", "Textures/Particle.png",
                             "Textures/Fonts/Future.font", "Textures/Fonts/Future.dds", "Demo/ufoPath.pth",
                             "Demo/flythrough.dem"}) {
        const std::vector<unsigned char> a = readFileBytes(generatedData() + "/" + file);
        EXPECT_FALSE(a.empty()) << file;
        EXPECT_TRUE(a == readFileBytes(second + "/" + file)) << file;
    }
}

}  // namespace
