// The renderer's tables and state model, without a graphics API: a
// renderer whose change operations only record what they are asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "image/image.h"
#include "renderer/opengl_renderer.h"
#include "renderer/renderer.h"
#include "support/scratch_dir.h"
#include "utilities/error_log.h"

namespace {

class RecordingRenderer : public Renderer {
public:
    explicit RecordingRenderer(int units) {
        textureUnitCount = units;
        resetToDefaults();
    }

    std::vector<std::string> calls;
    unsigned int nextName = 1;
    bool failCreate = false;

    bool createRenderTarget(Texture &t) override {
        t.glTexID = nextName++;
        return true;
    }
    bool createTexture(Texture &t) override {
        if (failCreate) return false;
        t.glTexID = nextName++;
        return true;
    }
    void deleteTexture(Texture &t) override { calls.push_back("deleteTexture " + std::to_string(t.glTexID)); }
    void unbindTextures() override { calls.push_back("unbindTextures"); }
    bool createShader(Shader &s, const char *, const char *) override {
        s.program = nextName++;
        return true;
    }
    void deleteShader(Shader &s) override { calls.push_back("deleteShader " + std::to_string(s.program)); }
    void changeRenderTarget(TextureID, TextureID, int) override {}
    void resetRenderTarget() override {}
    void assignSamplers() override {
        std::string c = "assignSamplers";
        for (int i = 0; i < nSelectedTextureNames; i++) c += std::string(" ") + selectedTextureNames[i];
        calls.push_back(c);
    }
    // The change operations keep the current copy as the real ones do.
    void changeTextureUnit(int unit) override {
        calls.push_back("unit " + std::to_string(unit));
        currentTextureUnit = unit;
    }
    void changeTexture(TextureID t) override {
        calls.push_back("texture " + std::to_string(t));
        currentTextures[currentTextureUnit] = t;
    }
    void changeTextureCombine(int c, int a) override {
        calls.push_back("combine " + std::to_string(c) + " " + std::to_string(a));
        currentColorCombine[currentTextureUnit] = c;
        currentAlphaCombine[currentTextureUnit] = a;
    }
    void changeShader(ShaderID s) override {
        calls.push_back("shader " + std::to_string(s));
        currentShader = s;
    }
    void setShaderConstant1f(const char *, float) override {}
    void setShaderConstant2f(const char *, const vec2 &) override {}
    void setShaderConstant3f(const char *, const vec3 &) override {}
    void setShaderConstant4f(const char *, const vec4 &) override {}
    void setShaderConstant3x3f(const char *, const float *) override {}
    void setShaderConstant4x4f(const char *, const mat4 &) override {}
    void setShaderConstantArray3f(const char *, const vec3 *, int) override {}
    void setShaderConstantArray4f(const char *, const vec4 *, int) override {}
    void changeBlendState(int s, int d, int m) override {
        calls.push_back("blend " + std::to_string(s) + " " + std::to_string(d) + " " + std::to_string(m));
    }
    void changeDepthFunc(int f) override { calls.push_back("depth " + std::to_string(f)); }
    void changeMask(int m) override { calls.push_back("mask " + std::to_string(m)); }
    void changeVSync(bool) override {}
    void applyAnisotropy(TextureID t, bool flag) override {
        calls.push_back("anisotropy " + std::to_string(t) + (flag ? " true" : " false"));
    }

    TextureID addPlain() {
        Texture t;
        std::memset(&t, 0, sizeof(t));
        t.glTexID = nextName++;
        return insertTexture(t);
    }
    ShaderID addProgram() {
        Shader s = {nextName++, 0, 0};
        return insertShader(s);
    }
};

std::string joined(const std::vector<std::string> &calls) {
    std::string s;
    for (const std::string &c : calls) s += c + "\n";
    return s;
}

}  // namespace

TEST(RendererTables, FreedSlotsAreReusedAndTablesNeverShrink) {
    RecordingRenderer r(1);
    TextureID a = r.addPlain();
    TextureID b = r.addPlain();
    EXPECT_EQ(0, a);
    EXPECT_EQ(1, b);
    r.removeTexture(a);
    EXPECT_EQ(2u, r.getTextureCount());
    EXPECT_EQ(a, r.addPlain());  // the first free record is taken
    EXPECT_EQ(2, r.addPlain());

    ShaderID s0 = r.addProgram();
    r.addProgram();
    r.removeShader(s0);
    r.removeShader(s0);  // already free: left alone
    EXPECT_EQ(s0, r.addProgram());
    EXPECT_EQ(2u, r.getShaderCount());
    EXPECT_EQ(1, std::count(r.calls.begin(), r.calls.end(), std::string("deleteShader 5")));
}

TEST(RendererTables, GrowToEightThenDouble) {
    RecordingRenderer r(1);
    const struct { int added; unsigned int capacity; } steps[] = {{1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}};
    int added = 0;
    for (const auto &step : steps) {
        while (added < step.added) {
            EXPECT_EQ(added, r.addPlain());
            added++;
        }
        EXPECT_EQ(step.capacity, r.getTextureCapacity()) << "after " << step.added;
        EXPECT_EQ((unsigned int) step.added, r.getTextureCount());
    }
    for (int i = 0; i < 9; i++) r.addProgram();
    EXPECT_EQ(16u, r.getShaderCapacity());
}

TEST(RendererTables, EveryInsertedTextureGetsAnisotropyWithTheFalseArgument) {
    RecordingRenderer r(1);
    r.addPlain();
    TextureID t = r.addPlain();
    r.removeTexture(0);
    r.addPlain();
    EXPECT_EQ("anisotropy 0 false\nanisotropy 1 false\ndeleteTexture 1\nanisotropy 0 false\n", joined(r.calls));
    EXPECT_EQ(1, t);
}

TEST(RendererTables, ClearSkipsFreedRecordsAndReleasesFromTheTop) {
    RecordingRenderer r(1);
    r.addPlain();                     // name 1
    TextureID freed = r.addPlain();   // name 2
    r.addPlain();                     // name 3
    r.addProgram();                   // name 4
    r.removeTexture(freed);
    r.calls.clear();
    r.clear();
    std::string log = joined(r.calls);
    // The defaults are applied first, then every unit is unbound, then the
    // live records go from the last index down.
    EXPECT_NE(std::string::npos, log.find("mask 31\nunbindTextures\ndeleteTexture 3\ndeleteTexture 1\ndeleteShader 4\n"))
        << log;
    EXPECT_EQ(std::string::npos, log.find("deleteTexture 2"));
    EXPECT_EQ(0u, r.getTexture(0).glTexID);
    EXPECT_EQ(0u, r.getShader(0).program);
}

TEST(RendererTables, AFailedMakerLeavesTheTableAlone) {
    RecordingRenderer r(1);
    r.failCreate = true;
    // The image is the renderer's from the call on: it is deleted here
    // (the sanitizer build would report it otherwise).
    EXPECT_EQ(TEXTURE_NONE, r.addTexture(new Image3D(), TEX_NOMIPMAPS));
    EXPECT_EQ(0u, r.getTextureCount());
}

// A picture of w x h RGBA pixels with a pattern of its own, written as PNG.
std::string writePicture(const ScratchDir &dir, const char *name, int w, int h, int seed) {
    unsigned char *pixels = static_cast<unsigned char *>(std::malloc(size_t(w) * h * 4));
    for (int i = 0; i < w * h * 4; i++) pixels[i] = static_cast<unsigned char>((i * 7 + seed * 31 + (i / 13) * (i % 5)) & 255);
    Image image;
    image.loadFromMemory(pixels, w, h, FORMAT_RGBA8, true, false);
    const std::string path = dir.path(name);
    EXPECT_TRUE(image.savePNG(path.c_str(), true));
    return path;
}

std::string logText() {
    char *text = getLogString();
    std::string kept = text != nullptr ? text : "";
    delete[] text;
    return kept;
}

std::string textureBytes(const Renderer &r, TextureID id) {
    const Image *image = static_cast<const Image *>(r.getTexture(id).images[0]);
    return std::string(reinterpret_cast<const char *>(image->getPixels()),
                       image->getMipMappedSize(0, image->getMipMapCount()));
}

// Read side by side, made in order: the same textures as one call each, and
// at a failure the same stop with the same one reason.
TEST(RendererTextures, SeveralFilesAtOnceMakeWhatOneByOneMakes) {
    ScratchDir dir;
    const std::string a = writePicture(dir, "a.png", 64, 32, 1), b = writePicture(dir, "b.png", 128, 128, 2),
                      c = writePicture(dir, "c.png", 16, 16, 3), missing = dir.path("missing.png");
    struct Case {
        const char *what;
        std::vector<std::string> files;
        std::vector<unsigned int> flags;
        size_t made;  // the first `made` are textures, the rest TEXTURE_NONE
    };
    const Case cases[] = {
        {"plain and normal maps", {a, b, c, b}, {0, TEX_NORMALMAP, TEX_NOMIPMAPS, TEX_NORMALMAP | TEX_KEEPHEIGHT}, 4},
        {"a file missing in the middle", {a, missing, b, dir.path("also missing.png")}, {0, 0, TEX_NORMALMAP, 0}, 1},
        {"the first file missing", {missing, a}, {0, 0}, 0},
        {"none", {}, {}, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        RecordingRenderer one(1), many(1);
        clearLog();
        std::vector<TextureID> expected;
        for (size_t i = 0; i < k.files.size(); i++) {
            const TextureID id = one.addTexture(k.files[i].c_str(), k.flags[i]);
            if (id == TEXTURE_NONE) break;
            expected.push_back(id);
        }
        const std::string oneLog = logText();
        clearLog();
        std::vector<const char *> names;
        for (const std::string &f : k.files) names.push_back(f.c_str());
        std::vector<TextureID> ids(k.files.size(), TextureID(12345));
        EXPECT_EQ(many.addTextures(names.data(), k.flags.data(), names.size(), ids.data()), k.made);
        const std::string manyLog = logText();
        EXPECT_EQ(manyLog, oneLog) << "the ErrorLog";
        ASSERT_EQ(expected.size(), k.made);
        EXPECT_EQ(many.getTextureCount(), one.getTextureCount());
        for (size_t i = 0; i < ids.size(); i++) {
            if (i >= k.made) {
                EXPECT_EQ(ids[i], TEXTURE_NONE) << "texture " << i;
                continue;
            }
            ASSERT_EQ(ids[i], expected[i]) << "texture " << i;
            EXPECT_EQ(many.getTexture(ids[i]).format, one.getTexture(expected[i]).format) << "texture " << i;
            EXPECT_EQ(many.getTexture(ids[i]).mipmapped, one.getTexture(expected[i]).mipmapped) << "texture " << i;
            EXPECT_TRUE(textureBytes(many, ids[i]) == textureBytes(one, expected[i])) << "the pixels of texture " << i;
        }
    }
    clearLog();
}

// A record that cannot be made stops the rest too; their images are freed
// (the sanitizer build would report them otherwise).
TEST(RendererTextures, AFailedRecordStopsTheRest) {
    ScratchDir dir;
    const std::string a = writePicture(dir, "a.png", 8, 8, 1);
    RecordingRenderer r(1);
    r.failCreate = true;
    const char *names[] = {a.c_str(), a.c_str(), a.c_str()};
    const unsigned int flags[] = {0, TEX_NORMALMAP, 0};
    TextureID ids[3];
    EXPECT_EQ(r.addTextures(names, flags, 3, ids), 0u);
    for (TextureID id : ids) EXPECT_EQ(id, TEXTURE_NONE);
    EXPECT_EQ(r.getTextureCount(), 0u);
    clearLog();
}

TEST(RendererState, ApplyPushesEverySelectionInOrderThenResets) {
    RecordingRenderer r(3);
    r.setShader(3);
    r.setTexture("Base", 5);
    r.setTexture("Bump", 6);
    r.setBlending(SRC_ALPHA, ONE_MINUS_SRC_ALPHA, BM_ADD);
    r.setDepthFunc(LESS);
    r.setMask(MASK_COLOR);
    r.apply();
    // Every unit still differs from the fresh context (its combine mode is
    // COMBINE_MODULATE there), so all three are visited.
    const std::string expected =
        "shader 3\nassignSamplers Base Bump\n"
        "unit 0\ntexture 5\ncombine 0 0\n"
        "unit 1\ntexture 6\ncombine 0 0\n"
        "unit 2\ntexture -1\ncombine 0 0\n"
        "blend 770 771 32774\ndepth 513\nmask 30\n";
    EXPECT_EQ(expected, joined(r.calls));

    // The selection is back to the defaults: the next apply states them.
    r.calls.clear();
    r.apply();
    // Unit 2 is already as selected and is not visited.
    EXPECT_EQ("shader -1\nassignSamplers\nunit 0\ntexture -1\ncombine 0 0\nunit 1\ntexture -1\ncombine 0 0\n"
              "blend -1 -1 32774\ndepth 515\nmask 31\n",
              joined(r.calls));
    r.calls.clear();
    r.apply();
    EXPECT_EQ("shader -1\nassignSamplers\nblend -1 -1 32774\ndepth 515\nmask 31\n", joined(r.calls));
}

TEST(RendererState, UnnamedTextureGoesToUnitZeroWithoutSamplers) {
    RecordingRenderer r(2);
    r.setTexture(7);
    r.apply();
    std::string log = joined(r.calls);
    EXPECT_NE(std::string::npos, log.find("assignSamplers\nunit 0\ntexture 7\n")) << log;
}

TEST(RendererState, ResetToDefaultsDescribesAFreshContext) {
    RecordingRenderer r(4);
    EXPECT_EQ(SHADER_NONE, r.getCurrentShader());
    EXPECT_EQ(TEXTURE_NONE, r.getCurrentRenderTarget());
    EXPECT_EQ(0, r.getCurrentTextureUnit());
    for (int i = 0; i < MAX_TEXTURE_UNITS; i++) EXPECT_EQ(TEXTURE_NONE, r.getCurrentTexture(i));
}

#ifndef NDEBUG
// Handles outside the table are the caller's fault; a debug build stops on
// them at once instead of reading past the table.
TEST(RendererTablesDeathTest, HandlesOutsideTheTableAssert) {
    RecordingRenderer r(1);
    r.addPlain();
    EXPECT_DEATH(r.removeTexture(1), "");
    EXPECT_DEATH(r.removeTexture(TEXTURE_NONE), "");
    EXPECT_DEATH(r.removeShader(0), "");
    EXPECT_DEATH(r.getTexture(5), "");
}
#endif

// Mesa's software rasterisers take seconds for a frame with a face seen
// edge-on at any anisotropy above 1; every other driver keeps its maximum.
TEST(Anisotropy, SoftwareRasterisersGetLevelOneAndOtherDriversTheirMaximum) {
    struct Case {
        const char *renderer;
        int driverMaximum, expected;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 16, 1},
        {"softpipe", 16, 1},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 16, 16},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", 16, 16},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", 8, 8},
        {nullptr, 16, 16},   // no name: the driver's word stands
        {"GDI Generic", 0, 1},  // no usable maximum
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, anisotropyFor(c.renderer, c.driverMaximum)) << (c.renderer ? c.renderer : "(none)");
    }
}
