// Render targets on WGL: pbuffers, each with its own context sharing the
// window's objects, where the driver lists the pbuffer extensions.
#include "gl_fixture.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include <GL/wglext.h>

#include "image/image.h"
#include "renderer/pbuffer.h"

namespace {

// Needs a current context, since wglGetProcAddress finds nothing without one. The step through
// void (*)() avoids the compiler's warning about casting between unlike function types.
bool driverListsPBuffers() {
    auto getExtensions = reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGARBPROC>(
        reinterpret_cast<void (*)()>(wglGetProcAddress("wglGetExtensionsStringARB")));
    const char *list = getExtensions != nullptr ? getExtensions(wglGetCurrentDC()) : nullptr;
    // Both extensions are required; a missing entry point or list counts as unsupported.
    return list != nullptr && isExtensionSupported(list, "WGL_ARB_pbuffer") &&
           isExtensionSupported(list, "WGL_ARB_render_texture");
}

}  // namespace

// Keeps the window's context at hand so that the tests can tell it from a target's context.
class PBufferTargets : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // A skip or failed assertion in the base SetUp() only returns from that function, so
        // without this test the code below would run with no context.
        if (IsSkipped() || HasFatalFailure()) return;
        if (!driverListsPBuffers()) GTEST_SKIP() << "the driver lists no pbuffers";
        // Has to be read before any target is drawn into, while the window's context is still
        // current.
        windowContext = wglGetCurrentContext();
        ASSERT_TRUE(hasPBuffers());
    }

    // Fills the target with one colour through its own context.
    void fill(TextureID target, float r, float g, float b) {
        // The switch comes first because the clear acts on whichever context is current.
        renderer->changeRenderTarget(target, TEXTURE_NONE, 0);
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // The window's pixel after drawing a quad that samples the target.
    std::vector<unsigned char> sampled(TextureID target) {
        // The window's context must be current, as both the quad and the pixel read use the
        // current one. With the depth test off no earlier depth value can reject the quad, and
        // white leaves the texel's colour unchanged under modulation.
        renderer->setTexture(target);
        renderer->setDepthFunc(DEPTH_NONE);
        renderer->apply();
        glColor3f(1, 1, 1);
        drawQuad();
        // The centre, pixel (32, 32), lies well inside the quad.
        return pixelAt(TEST_WINDOW_SIZE / 2, TEST_WINDOW_SIZE / 2);
    }

    HGLRC windowContext = nullptr;
};

TEST_F(PBufferTargets, DrawingIntoATargetMakesItsSharingContextCurrent) {
    unsigned char texel[4] = {1, 2, 3, 4};
    Image *image = new Image();
    void *pixels = std::malloc(4);
    std::memcpy(pixels, texel, 4);
    image->loadFromMemory(pixels, 1, 1, FORMAT_RGBA8, true, false);
    TextureID made = renderer->addTexture(image, TEX_NOMIPMAPS);
    TextureID rt = renderer->addRenderTarget(16, 16, FORMAT_RGB8, TEXTYPE_2D, false, false);
    ASSERT_NE(TEXTURE_NONE, rt);

    renderer->changeRenderTarget(rt, TEXTURE_NONE, 0);
    HGLRC drawing = wglGetCurrentContext();
    EXPECT_NE(nullptr, drawing);
    EXPECT_NE(windowContext, drawing) << "the target is not a pbuffer of its own";
    // glIsTexture answers for the current context, here the target's, so it is true only if that
    // context shares the window's texture objects.
    EXPECT_TRUE(glIsTexture(renderer->getTexture(made).glTexID)) << "the window's textures are not shared";
    renderer->resetRenderTarget();
    EXPECT_EQ(windowContext, wglGetCurrentContext());
}

TEST_F(PBufferTargets, TargetsSwitchedDirectlyKeepTheirOwnPictures) {
    // The two targets differ in size, so the viewport shows which one is current.
    TextureID red = renderer->addRenderTarget(16, 16, FORMAT_RGB8, TEXTYPE_2D, false, false);
    ASSERT_NE(TEXTURE_NONE, red);
    fill(red, 1, 0, 0);
    // Made while the other target is current: it still belongs to the window.
    TextureID blue = renderer->addRenderTarget(8, 8, FORMAT_RGB8, TEXTYPE_2D, true, true);
    ASSERT_NE(TEXTURE_NONE, blue);
    fill(blue, 0, 0, 1);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Element 2 is the width: 8 is the blue target's, where red's would be 16 and the window's 64.
    EXPECT_EQ(8, viewport[2]);
    renderer->resetRenderTarget();
    ASSERT_EQ(windowContext, wglGetCurrentContext()) << "back on another target's context";

    // Red is sampled again after blue, so a picture overwritten by the other target's would show.
    struct Case {
        TextureID target;
        unsigned char r, b;
    } cases[] = {{red, 255, 0}, {blue, 0, 255}, {red, 255, 0}};
    for (const Case &c : cases) {
        std::vector<unsigned char> p = sampled(c.target);
        EXPECT_EQ(c.r, p[0]) << "target " << c.target;
        EXPECT_EQ(0, p[1]) << "target " << c.target;
        EXPECT_EQ(c.b, p[2]) << "target " << c.target;
    }

    // A target removed while drawn into gives the thread back to the window.
    renderer->changeRenderTarget(red, TEXTURE_NONE, 0);
    // The target's context is current at this point, so removing it must also move the thread to
    // the window's context and clear the renderer's current target.
    renderer->removeTexture(red);
    EXPECT_EQ(windowContext, wglGetCurrentContext());
    EXPECT_EQ(TEXTURE_NONE, renderer->getCurrentRenderTarget());
}
