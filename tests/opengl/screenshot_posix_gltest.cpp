// Screenshots on the real driver: the screenshot key saves the frame the
// viewer sees, upright and unsheared, also for widths that are not a
// multiple of 4.

#include "support/gl_test_context.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "framework/app_state.h"
#include "framework/key_bindings.h"
#include "image/image.h"
#include "opengl/opengl_app.h"
#include "platform/sdl/sdl_platform.h"
#include "support/scratch_dir.h"

namespace {

void ignoreMessage(const Message &) {}

// Clears a w x h window to a picture a shear or a flip would change: blue,
// the top half red, the rightmost column green, the top-left pixel white.
void drawPattern(int w, int h) {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, h / 2, w, h - h / 2);  // GL counts rows from the bottom
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(w - 1, 0, 1, h);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, h - 1, 1, 1);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

// What drawPattern's pixel (x, y) is, y counted from the top.
void expectedPixel(int x, int y, int w, int h, unsigned char rgb[3]) {
    rgb[0] = rgb[1] = rgb[2] = 0;
    if (x == 0 && y == 0) {
        rgb[0] = rgb[1] = rgb[2] = 255;
    } else if (x == w - 1) {
        rgb[1] = 255;
    } else if (y < h - h / 2) {
        rgb[0] = 255;
    } else {
        rgb[2] = 255;
    }
}

class PatternApp : public OpenGLApp {
public:
    int frame = 0;
    bool drawFrame() override {
        frame++;
        drawPattern(width, height);
        return true;
    }
};

class ScreenshotGLTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        scratch.makeFolder("Desktop");
        const char *oldHome = getenv("HOME");
        const char *oldConfig = getenv("XDG_CONFIG_HOME");
        savedHome = oldHome ? oldHome : "";
        hadConfig = oldConfig != nullptr;
        savedConfig = oldConfig ? oldConfig : "";
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);

        sdl.setDialogsEnabled(false);
        std::string reason;
        ASSERT_TRUE(sdl.openDisplay(reason)) << reason;
        previous = platform;
        platform = &sdl;
        sdl.registerWindowClass(ignoreMessage);
        ASSERT_TRUE(sdl.createWindow("Title", 0, 0, GetParam(), 120, false));
        width = GetParam();
        height = 120;
        setDefaultKeyBindings();
        menuOpen = consoleOpen = waitingForKey = false;
    }
    void TearDown() override {
        sdl.destroyWindow();
        platform = previous;
        setenv("HOME", savedHome.c_str(), 1);
        if (hadConfig) {
            setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
    }

    SdlPlatform sdl;
    Platform *previous = nullptr;
    ScratchDir scratch;
    const std::string home = scratch.path();
    std::string savedHome, savedConfig;
    bool hadConfig = false;
};

TEST_P(ScreenshotGLTest, TheKeySavesTheFrameUprightAndUnsheared) {
    const int w = GetParam(), h = 120;
    PatternApp a;
    ASSERT_TRUE(a.initAPI());
    a.onSize(w, h);

    // One frame is presented, then the key arrives between frames, as it
    // does from the window procedure; the next frame is the one saved.
    a.drawFrame();
    a.drawGUI();
    a.endFrame();
    a.dispatchKeyPress(120);  // F9
    a.drawFrame();
    a.drawGUI();
    a.endFrame();
    a.exitAPI();

    std::string file = home + "/Desktop/Screenshot00.png";
    Image image;
    ASSERT_TRUE(image.loadPNG(file.c_str(), true, false)) << file;
    ASSERT_EQ(image.getWidth(), w);
    ASSERT_EQ(image.getHeight(), h);
    ASSERT_EQ(image.getFormat(), FORMAT_RGB8);
    const unsigned char *p = image.getPixels();
    int wrong = 0;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            unsigned char want[3];
            expectedPixel(x, y, w, h, want);
            const unsigned char *got = p + (size_t(y) * size_t(w) + size_t(x)) * 3;
            if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) {
                if (wrong++ < 5) ADD_FAILURE() << "pixel " << x << ", " << y << ": " << int(got[0]) << " "
                                               << int(got[1]) << " " << int(got[2]);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_P(ScreenshotGLTest, CaptureLeavesThePackAlignmentAsItWas) {
    PatternApp a;
    ASSERT_TRUE(a.initAPI());
    a.onSize(GetParam(), 120);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    Image image;
    ASSERT_TRUE(a.captureScreenshot(image));
    GLint alignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 8);
    a.exitAPI();
}

INSTANTIATE_TEST_SUITE_P(Widths, ScreenshotGLTest, ::testing::Values(64, 801));

}  // namespace
