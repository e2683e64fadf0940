#include "support/gl_test_context.h"

#include <string>

#include "opengl/opengl_app.h"

namespace {

// An application whose pixel format request the test chooses.
class RequestApp : public OpenGLApp {
public:
    PixelFormatRequest wanted;
    void selectPixelFormat(PixelFormatRequest &request) override { request = wanted; }
    const GLAttributes &granted() const { return grantedAttributes; }
};

// A window made the way the window cycle makes it, without a context: the
// application's initAPI makes that.
class OpenGLAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(window.openWindow(96, 64)) << window.error();
        system = &window.system();
    }
    void TearDown() override {
        window.destroy();
    }
    GLTestContext window;
    Platform *system = nullptr;
};

GLint integer(GLenum name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

TEST_F(OpenGLAppTest, InitAPISetsTheStartState) {
    RequestApp app;
    ASSERT_TRUE(app.initAPI());
    EXPECT_EQ(integer(GL_FRONT_FACE), GL_CW);
    EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 1);
    EXPECT_TRUE(GL_ARB_shader_objects);
    // The renderer was made for this context.
    EXPECT_NE(app.renderer, nullptr);

    app.onSize(40, 30);
    GLint viewport[4] = {-1, -1, -1, -1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 40);
    EXPECT_EQ(viewport[3], 30);

    EXPECT_FALSE(app.drawFrame());
    app.endFrame();
    app.exitAPI();
    EXPECT_EQ(app.renderer, nullptr);
}

TEST_F(OpenGLAppTest, TheRequestDecidesTheFramebuffer) {
    struct Case {
        const char *what;
        int alphaBits, stencilBits;
    } cases[] = {
        {"defaults", 8, 0},
        {"no alpha, a stencil buffer", 0, 8},
    };
    for (const Case &c : cases) {
        RequestApp app;
        app.wanted.alphaBits = c.alphaBits;
        app.wanted.stencilBits = c.stencilBits;
        ASSERT_TRUE(app.initAPI()) << c.what;
        EXPECT_EQ(integer(GL_STENCIL_BITS), c.stencilBits) << c.what;
        EXPECT_EQ(app.granted().stencilBits, c.stencilBits) << c.what;
        EXPECT_GE(app.granted().depthBits, 24) << c.what;
        // The window was made again for the new framebuffer, at the same
        // place and size.
        int w = 0, h = 0;
        platform->getClientSize(w, h);
        EXPECT_EQ(w, 96) << c.what;
        EXPECT_EQ(h, 64) << c.what;
        app.exitAPI();
    }
}

TEST_F(OpenGLAppTest, MultisamplingFollowsWhatWasGranted) {
    RequestApp app;
    app.wanted.fsaaLevel = 4;
    ASSERT_TRUE(app.initAPI());
    // The driver reports what the framebuffer got; multisampling is on
    // whenever it got samples (GL's own default is on as well).
    EXPECT_EQ(integer(GL_SAMPLES_ARB), app.granted().samples);
    if (app.granted().samples > 0 && WGL_ARB_multisample) {
        EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE_ARB));
    }
    EXPECT_EQ(integer(GL_FRONT_FACE), GL_CW);
    app.exitAPI();
}

TEST_F(OpenGLAppTest, ASecondWindowGetsAContextOfItsOwn) {
    RequestApp app;
    ASSERT_TRUE(app.initAPI());
    app.exitAPI();
    system->destroyWindow();
    ASSERT_TRUE(system->createWindow("Title", 0, 0, 64, 48, false));
    ASSERT_TRUE(app.initAPI());
    EXPECT_TRUE(GL_ARB_shader_objects);
    EXPECT_EQ(integer(GL_FRONT_FACE), GL_CW);
    app.exitAPI();
}

}  // namespace
