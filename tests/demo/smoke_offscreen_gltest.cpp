// The smoke's half-resolution pass on the real driver: composited over the
// frame it gives the picture the sprites give blended straight into the
// window (up to the filtering of the smaller target), it leaves the window
// drawable for what follows, a wall in front hides it, and its warm-up
// draws nothing.

#include "support/gl_test_context.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "demo/demo_app.h"
#include "framework/app_state.h"
#include "geometry_gl/opengl_model.h"
#include "image/image.h"
#include "renderer/opengl_renderer.h"
#include "renderer/renderer.h"
#include "scene/particle_system.h"
#include "support/scratch_dir.h"
#include "utilities/error_log.h"

namespace {

constexpr int kSize = 256;

std::string readSource(const char *name) {
    std::ifstream in(std::string(TARVO_SOURCE_DIR) + "/data/Demo/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SmokeOffscreenGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(window.openWindow(kSize, kSize)) << window.error();
        ASSERT_TRUE(demo.initAPI());
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        ASSERT_EQ(chdir(scratch.path().c_str()), 0);
        {
            std::ofstream out("smoke.shd", std::ios::binary);
            out << readSource("smoke.shd");
        }
        width = height = kSize;
        glViewport(0, 0, kSize, kSize);
        glFrontFace(GL_CW);
        demo.smokeShader = demo.renderer->addShader("smoke.shd", nullptr);
        ASSERT_NE(demo.smokeShader, SHADER_NONE) << getLogString();

        // A round puff, white, denser in the middle; the light the same
        // everywhere.
        const int n = 256;
        unsigned char *puff = static_cast<unsigned char *>(std::malloc(n * n * 4));
        for (int y = 0; y < n; y++) {
            for (int x = 0; x < n; x++) {
                const float dx = (x + 0.5f) / n - 0.5f, dy = (y + 0.5f) / n - 0.5f;
                const float a = std::fmax(0.0f, 1.0f - 2.0f * std::sqrt(dx * dx + dy * dy));
                unsigned char *p = puff + 4 * (y * n + x);
                p[0] = p[1] = p[2] = 255;
                p[3] = (unsigned char) (255 * a);
            }
        }
        Image *image = new Image();
        image->loadFromMemory(puff, n, n, FORMAT_RGBA8, true, false);
        demo.particleTexture = demo.renderer->addTexture(image, TEX_NOMIPMAPS | TEX_CLAMP_S | TEX_CLAMP_T);
        unsigned char *light = static_cast<unsigned char *>(std::malloc(8));
        for (int i = 0; i < 8; i++) light[i] = 200;
        Image3D *volume = new Image3D();
        volume->loadFromMemory(light, 2, 2, 2, FORMAT_I8, true, false);
        demo.lightVolumeTexture = demo.renderer->addTexture(volume, TEX_NOMIPMAPS);
        ASSERT_NE(demo.particleTexture, TEXTURE_NONE);
        ASSERT_NE(demo.lightVolumeTexture, TEXTURE_NONE);

        demo.room = new OpenGLModel();
        demo.ufo = new OpenGLModel();
        demo.smoke = new ParticleSystem();
        // The camera at the origin looking along +z over a 90-degree view.
        demo.projection = perspectiveMatrix(1.5707963f, 1.0f, 0.1f, 6000);
        demo.modelView = identity4();
        demo.saucerMatrix = identity4();
    }
    void TearDown() override {
        EXPECT_EQ(chdir(cwd), 0);
        delete demo.room;
        delete demo.ufo;
        delete demo.smoke;
        demo.room = demo.ufo = nullptr;
        demo.smoke = nullptr;
        demo.exitAPI();
        window.destroy();
        clearLog();
    }

    // Sprites in a row along the view, the nearest `nearest` units away,
    // each with its puff (the circle inside the square) reaching past the
    // window's corners at its distance, so the window shows the smooth
    // middle of every puff; grey.
    void addSprites(int count, float nearest) {
        ParticleSystem &s = *demo.smoke;
        s.speed = s.speedSpread = 0;
        s.sizeSpread = 0;
        s.life = 100;
        s.lifeSpread = 0;
        s.spawnRate = 1;
        for (int i = 0; i < 12; i++) s.setColor(i, vec4(0.5f, 0.5f, 0.5f, 1.0f));
        for (int i = count - 1; i >= 0; i--) {
            s.emitterPos = vec3(0, 0, nearest + 10.0f * i);
            s.size = 1.5f * (nearest + 10.0f * i);
            s.update(time += 1);
        }
    }

    // The frame behind the smoke: a left half dark blue, a right half red,
    // depth cleared; then `draw`, then the window's pixels.
    template <typename Draw>
    std::vector<unsigned char> frame(Draw draw) {
        demo.renderer->changeMask(MASK_ALL);
        glClearColor(0, 0, 0.3f, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(kSize / 2, 0, kSize / 2, kSize);
        glClearColor(0.8f, 0.1f, 0.1f, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 0);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(transpose(demo.projection).m);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(transpose(demo.modelView).m);
        glEnable(GL_CULL_FACE);

        const float *m = demo.modelView.m;
        const float *vertices = demo.smoke->getVertexArray(vec3(m[0], m[1], m[2]), vec3(m[4], m[5], m[6]));
        glClientActiveTextureARB(GL_TEXTURE0_ARB);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        draw(vertices);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        demo.renderer->reset();
        demo.renderer->apply();
        std::vector<unsigned char> pixels(kSize * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    static int channel(const std::vector<unsigned char> &p, int x, int y, int c) { return p[(y * kSize + x) * 4 + c]; }

    GLTestContext window;
    DemoApp demo;
    ScratchDir scratch;
    char cwd[4096];
    float time = 0;
};

TEST_F(SmokeOffscreenGLTest, CompositedSmokeLooksLikeSmokeBlendedIntoTheWindow) {
    addSprites(6, 40);
    const std::vector<unsigned char> direct = frame([&](const float *v) { demo.drawSmokeSprites(v, demo.smoke->getParticleCount(), false); });
    bool drawn = false;
    const std::vector<unsigned char> composited = frame([&](const float *v) { drawn = demo.drawSmokeOffscreen(v, demo.smoke->getParticleCount()); });
    if (!drawn) GTEST_SKIP() << "no render targets on this driver";

    // The smoke is there: the middle is lighter than the clear colour and
    // the two halves come closer together.
    const std::vector<unsigned char> bare = frame([](const float *) {});
    EXPECT_GT(channel(direct, kSize / 4, kSize / 2, 1), channel(bare, kSize / 4, kSize / 2, 1) + 40);
    // Close everywhere: the target is a quarter of the pixels filtered up
    // and the colour is rounded once more, which moves a pixel by a few
    // levels where the puffs' edges curve; a wrong blend or a missing or
    // flipped layer moves the mean by tens. The halves' edge is left out.
    int worst = 0;
    long total = 0, off = 0, counted = 0;
    for (int y = 0; y < kSize; y++) {
        for (int x = 0; x < kSize; x++) {
            if (x >= kSize / 2 - 2 && x <= kSize / 2 + 1) continue;
            int d = 0;
            for (int c = 0; c < 3; c++) {
                const int e = std::abs(channel(direct, x, y, c) - channel(composited, x, y, c));
                total += e;
                d = std::max(d, e);
            }
            worst = std::max(worst, d);
            off += d > 4;
            counted++;
        }
    }
    EXPECT_LE(double(total) / (3.0 * counted), 1.5) << "mean difference";
    EXPECT_LE(double(off) / counted, 0.1) << "pixels off by more than 4";
    EXPECT_LE(worst, 10);
    EXPECT_EQ(demo.renderer->getCurrentRenderTarget(), TEXTURE_NONE) << "back in the window";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SmokeOffscreenGLTest, AWallInFrontHidesTheSmokeBehindIt) {
    // A wall across the lower half of the view, 20 units away, in front of
    // every sprite (the nearest is 40 away), wound clockwise on the screen
    // as the room's fronts are.
    OpenGLBatch *wall = new OpenGLBatch();
    static const float corners[4][3] = {{-100, -100, 20}, {100, -100, 20}, {100, 0, 20}, {-100, 0, 20}};
    static const uint32_t indices[6] = {0, 2, 1, 0, 3, 2};
    wall->vertices = new unsigned char[sizeof(corners)];
    std::memcpy(wall->vertices, corners, sizeof(corners));
    wall->indices = new unsigned char[sizeof(indices)];
    std::memcpy(wall->indices, indices, sizeof(indices));
    wall->nVertices = 4;
    wall->vertexSize = 12;
    wall->nIndices = 6;
    wall->indexSize = 4;
    wall->formats.add({ATTRIB_VERTEX, ATTRIB_FLOAT, 3, 0, 0});
    demo.room->addBatch(wall);
    addSprites(6, 40);

    const std::vector<unsigned char> bare = frame([](const float *) {});
    bool drawn = false;
    const std::vector<unsigned char> composited = frame([&](const float *v) { drawn = demo.drawSmokeOffscreen(v, demo.smoke->getParticleCount()); });
    if (!drawn) GTEST_SKIP() << "no render targets on this driver";
    // The wall is only in the target's depth, so where it stands the frame
    // shows through untouched; above it the smoke is there.
    for (int x : {kSize / 3, 2 * kSize / 3}) {
        for (int c = 0; c < 3; c++) {
            EXPECT_EQ(channel(composited, x, kSize / 3, c), channel(bare, x, kSize / 3, c)) << "smoke in front of the wall at x " << x;
        }
        EXPECT_GT(channel(composited, x, 2 * kSize / 3, 1), channel(bare, x, 2 * kSize / 3, 1) + 20) << "no smoke above the wall at x " << x;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The warm-up runs the pass once with nothing in it: the target is made
// for the window's size, and the window shows what it showed.
TEST_F(SmokeOffscreenGLTest, WarmingUpMakesTheTargetAndLeavesTheWindowAsItWas) {
    if (!static_cast<OpenGLRenderer *>(demo.renderer)->hasRenderTargets()) GTEST_SKIP() << "no render targets";
    const std::vector<unsigned char> bare = frame([](const float *) {});
    const std::vector<unsigned char> warmed = frame([&](const float *) { demo.warmUpSmokeOffscreen(); });
    EXPECT_NE(demo.smokeTarget, TEXTURE_NONE);
    EXPECT_EQ(demo.smokeTargetWidth, kSize / 2);
    EXPECT_EQ(demo.smokeTargetHeight, kSize / 2);
    EXPECT_EQ(warmed, bare);
    EXPECT_EQ(demo.renderer->getCurrentRenderTarget(), TEXTURE_NONE);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
