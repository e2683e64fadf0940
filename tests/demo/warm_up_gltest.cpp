// The warm-up at the end of the demo's load, on the real driver with the
// built data: it draws every pass once and leaves nothing behind, so the
// frame drawn after it is the frame drawn after another frame, on both of
// the smoke's paths. The demo here loads without it, so the frames before
// are drawn as if it had never run.

#include "support/gl_test_context.h"

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "demo/demo_app.h"
#include "framework/app_state.h"
#include "renderer/opengl_renderer.h"
#include "renderer/renderer.h"
#include "scene/particle_system.h"
#include "scene/scene.h"
#include "support/scratch_dir.h"
#include "utilities/error_log.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

class WarmUpGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        // A copy of the demo's data as the build made it, without its light
        // map: this process's generator has drawn other values than the
        // program's before the light's samples, so the map computed for
        // them must not take the place of the build's.
        namespace fs = std::filesystem;
        const fs::path data = fs::path(TARVO_BUILD_DIR) / "data";
        for (const char *folder : {"Textures", "Models"}) {
            fs::copy(data / folder, fs::path(scratch.path()) / folder, fs::copy_options::recursive);
        }
        const fs::path demoFolder = scratch.makeFolder("Demo");
        for (const char *file : {"lighting.shd", "smoke.shd", "ufo.shd", "ufoPath.pth"}) {
            fs::copy_file(data / "Demo" / file, demoFolder / file);
        }
        ASSERT_EQ(chdir(demoFolder.string().c_str()), 0);
        ASSERT_TRUE(window.openWindow(kWidth, kHeight)) << window.error();
        ASSERT_TRUE(demo.initAPI());
        // The window's size message has not come yet, as in the program.
        width = height = 0;
        clearLog();
        ASSERT_TRUE(demo.init());
        // The tests warm up themselves, after frames drawn without it.
        demo.warmUpAtLoad = false;
        ASSERT_TRUE(demo.load()) << getLogString();
        glViewport(0, 0, kWidth, kHeight);
        savedTime = BaseApp::time;
    }
    void TearDown() override {
        BaseApp::time = savedTime;
        if (demo.renderer != nullptr) {
            demo.unload();
            demo.exit();
            demo.exitAPI();
        }
        window.destroy();
        clearLog();
        EXPECT_EQ(chdir(cwd), 0);
    }

    // The particles run for `seconds` in steps of a frame, as in the
    // program; the demo's clock stands there.
    void runParticles(float seconds) {
        for (float t = 0; t < seconds; t += 1.0f / 60) {
            demo.fire->update(t);
            demo.smoke->update(t);
        }
        BaseApp::time = seconds;
        BaseApp::frameTime = 0;
    }

    // The frame at the demo's pose and time, read back before it is shown.
    std::vector<unsigned char> frame() {
        demo.drawFrame();
        std::vector<unsigned char> pixels(size_t(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        window.swap();
        return pixels;
    }

    GLTestContext window;
    DemoApp demo;
    ScratchDir scratch;
    char cwd[4096];
    float savedTime = 0;
};

TEST_F(WarmUpGLTest, TheFrameAfterTheWarmUpIsTheFrameAfterAFrame) {
    struct Case {
        const char *where;
        vec3 position;
        float wx, wy;
        bool smokeInTarget;
    };
    // The start view; and a pose of the flight inside the smoke column,
    // where the smoke fills the window and goes through its target.
    const Case cases[] = {
        {"start view", SCENE_START_POS, 0, SCENE_START_WY, false},
        {"inside the smoke", vec3(-224.2f, -173.4f, 672.1f), -0.5576f, -0.7683f, true},
    };
    // Ten seconds in: fire and smoke are going. A frame at the same time
    // moves nothing (the particles' step is zero), so every frame below
    // draws the same scene.
    runParticles(10);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        width = kWidth;
        height = kHeight;
        demo.position = c.position;
        demo.wx = c.wx;
        demo.wy = c.wy;
        demo.wz = 0;
        frame();
        const std::vector<unsigned char> afterFrame = frame();
        EXPECT_EQ(demo.smokeInTarget, c.smokeInTarget);
        demo.warmUpPasses();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(demo.renderer->getCurrentRenderTarget(), TEXTURE_NONE);
        const std::vector<unsigned char> afterWarmUp = frame();
        size_t differing = 0;
        for (size_t i = 0; i < afterFrame.size(); i++) differing += afterFrame[i] != afterWarmUp[i];
        EXPECT_EQ(differing, 0u) << "bytes of the frame that the warm-up changed";
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// load() warms up before the window's first size message: the smoke's
// target is made for the window as it is.
TEST_F(WarmUpGLTest, BeforeTheFirstSizeMessageTheSmokeTargetIsMadeForTheWindow) {
    if (!static_cast<OpenGLRenderer *>(demo.renderer)->hasRenderTargets()) GTEST_SKIP() << "no render targets";
    ASSERT_EQ(width, 0);
    demo.warmUpPasses();
    EXPECT_NE(demo.smokeTarget, TEXTURE_NONE);
    EXPECT_EQ(demo.smokeTargetWidth, kWidth / 2);
    EXPECT_EQ(demo.smokeTargetHeight, kHeight / 2);
}

}  // namespace
