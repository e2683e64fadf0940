// The overlay on the real driver: drawGUI selects its own state (font
// texture, alpha blending, no depth test, no depth writes) and its text
// lands where the layout puts it.

#include "support/gl_test_context.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/app_state.h"
#include "framework/key_bindings.h"
#include "framework/menu.h"
#include "image/image.h"
#include "opengl/opengl_app.h"
#include "renderer/renderer.h"

namespace {

GLint integer(GLenum name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

class OverlayGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(window.openWindow(200, 100)) << window.error();
        system = &window.system();
        width = 200;
        height = 100;
        setDefaultKeyBindings();
        menuOpen = consoleOpen = waitingForKey = false;
        showFPS = false;

        ASSERT_TRUE(a.initAPI());
        ASSERT_NE(a.renderer, nullptr);
        a.onSize(width, height);
        // A white 4 x 4 font texture; every printable glyph covers all of it.
        unsigned char *pixels = static_cast<unsigned char *>(std::malloc(4 * 4 * 4));
        std::memset(pixels, 255, 4 * 4 * 4);
        Image *image = new Image();
        image->loadFromMemory(pixels, 4, 4, FORMAT_RGBA8, true, false);
        a.fontTexture = a.renderer->addTexture(image, TEX_NOMIPMAPS | TEX_NEAREST);
        ASSERT_NE(a.fontTexture, TEXTURE_NONE);
        for (int c = 32; c < 127; c++) a.font[c] = FontChar{0, 0, 1, 1, 1};
    }
    void TearDown() override {
        a.exitAPI();
        window.destroy();
    }
    // Mean of one channel over a rectangle given from the top-left.
    double mean(int x, int y, int w, int h, int channel) {
        std::string pixels(size_t(w) * size_t(h) * 3, '\0');
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, height - y - h, w, h, GL_RGB, GL_UNSIGNED_BYTE, &pixels[0]);
        double sum = 0;
        for (size_t i = size_t(channel); i < pixels.size(); i += 3) sum += static_cast<unsigned char>(pixels[i]);
        return sum / (double(w) * double(h));
    }

    OpenGLApp a;
    GLTestContext window;
    Platform *system = nullptr;
};

TEST_F(OverlayGLTest, SelectsItsStateAndDrawsTheCounter) {
    // A scene left the depth test on, through the renderer.
    a.renderer->setDepthFunc(LEQUAL);
    a.renderer->apply();
    ASSERT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    glClearColor(0, 0, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    showFPS = true;
    a.drawGUI();

    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(integer(GL_DEPTH_WRITEMASK), GL_FALSE);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(integer(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(integer(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    glActiveTextureARB(GL_TEXTURE0_ARB);  // the binding query is per unit
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(GLuint(integer(GL_TEXTURE_BINDING_2D)), a.renderer->getTexture(a.fontTexture).glTexID);

    // The counter shows "0" at x 0.02, y 0.02, 0.045 x 0.07 of the window:
    // a white block from (4, 2) of 9 x 7 pixels; the rest stays blue.
    EXPECT_GT(mean(5, 3, 6, 4, 0), 250);
    EXPECT_LT(mean(40, 40, 100, 40, 0), 1);
    EXPECT_NEAR(mean(40, 40, 100, 40, 2), 128, 2);
}

TEST_F(OverlayGLTest, MenuLinesAreCentredAndSelectedOneIsYellow) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    a.menu->getRoot()->addItem("abcd");
    a.menu->getRoot()->addItem("efgh");
    menuOpen = true;
    a.drawGUI();
    // Two lines of 4 glyphs at character width 0.08, height 0.12: centred
    // from x 0.34 to 0.66 and y 0.38 to 0.62; the first is selected.
    EXPECT_GT(mean(72, 40, 56, 8, 0), 250);   // first line: red and green, no blue
    EXPECT_GT(mean(72, 40, 56, 8, 1), 250);
    EXPECT_LT(mean(72, 40, 56, 8, 2), 5);
    EXPECT_GT(mean(72, 52, 56, 8, 2), 250);   // second line: white
    EXPECT_LT(mean(10, 40, 50, 20, 0), 1);    // left of the lines: nothing
}

}  // namespace
