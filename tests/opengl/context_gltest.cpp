/*
 * Checks what a GL context reports about itself against what the driver says: extension flags
 * against the extension strings, entry points against their flags, and granted attributes against
 * glGetIntegerv. The fixture tests share the context set up by GLContextTest and read the flags
 * and function pointers as globals. The multisample test stands outside the fixture and creates
 * its own context, because it has to choose the attributes it asks for.
 */
#include "support/gl_test_context.h"

#include <cstring>

#include "opengl/opengl_app.h"

namespace {

class ContextTest : public GLContextTest {};

TEST_F(ContextTest, MesaOffersTheGlslExtensions) {
    EXPECT_TRUE(GL_ARB_shader_objects);
    EXPECT_TRUE(GL_ARB_vertex_shader);
    EXPECT_TRUE(GL_ARB_fragment_shader);
    EXPECT_TRUE(GL_ARB_shading_language_100);
}

TEST_F(ContextTest, EntryPointsAreFetchedForEveryFlagThatIsSet) {
    struct Row {
        const char *name;
        bool flag;
        // Held as an untyped pointer so that entry points with different signatures fit in one
        // table; it is only compared with null.
        const void *entry;
    } rows[] = {
        {"GL_ARB_multitexture", GL_ARB_multitexture, reinterpret_cast<const void *>(glActiveTextureARB)},
        {"GL_ARB_multitexture", GL_ARB_multitexture, reinterpret_cast<const void *>(glClientActiveTextureARB)},
        {"GL_ARB_shader_objects", GL_ARB_shader_objects, reinterpret_cast<const void *>(glCreateProgramObjectARB)},
        {"GL_ARB_shader_objects", GL_ARB_shader_objects, reinterpret_cast<const void *>(glGetShaderSourceARB)},
        {"GL_ARB_vertex_shader", GL_ARB_vertex_shader, reinterpret_cast<const void *>(glGetAttribLocationARB)},
        {"GL_ARB_vertex_shader", GL_ARB_vertex_shader, reinterpret_cast<const void *>(glVertexAttribPointerARB)},
        {"GL_ARB_vertex_buffer_object", GL_ARB_vertex_buffer_object, reinterpret_cast<const void *>(glBindBufferARB)},
        {"GL_ARB_texture_compression", GL_ARB_texture_compression,
         reinterpret_cast<const void *>(glCompressedTexImage2DARB)},
        {"GL_EXT_texture3D", GL_EXT_texture3D, reinterpret_cast<const void *>(glTexImage3DEXT)},
        {"GL_EXT_blend_minmax", GL_EXT_blend_minmax, reinterpret_cast<const void *>(glBlendEquationEXT)},
        {"GL_ARB_vertex_program", GL_ARB_vertex_program, reinterpret_cast<const void *>(glProgramStringARB)},
        {"GL_EXT_framebuffer_object", GL_EXT_framebuffer_object,
         reinterpret_cast<const void *>(glBindFramebufferEXT)},
    };
    // The renderer and the demo need these; Mesa has them all.
    for (const Row &row : rows) {
        EXPECT_TRUE(row.flag) << row.name;
        // The expectation above does not stop the test, so a missing extension is reported once
        // per row, without a second failure for its pointer.
        if (row.flag) {
            EXPECT_NE(row.entry, nullptr) << row.name;
        }
    }
}

TEST_F(ContextTest, FlagsFollowTheDriversExtensionString) {
    const char *extensions = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    // Stops here on null, before the string is searched.
    ASSERT_NE(extensions, nullptr);
    EXPECT_EQ(GL_ARB_multitexture, isExtensionSupported(extensions, "GL_ARB_multitexture"));
    // Equality, not truth: a driver without this extension passes as long as the flag is false
    // too.
    EXPECT_EQ(GL_NV_register_combiners, isExtensionSupported(extensions, "GL_NV_register_combiners"));
    // One flag covers two names. If only the SGIS name is listed, the right side is false || true,
    // so the flag must be set.
    EXPECT_EQ(GL_EXT_texture_edge_clamp, isExtensionSupported(extensions, "GL_EXT_texture_edge_clamp") ||
                                             isExtensionSupported(extensions, "GL_SGIS_texture_edge_clamp"));
    EXPECT_TRUE(WGL_ARB_pixel_format);
}

// The window-system string lists a row under the platform's own name (GLX)
// or, on a WGL platform, under the row's name itself.
TEST_F(ContextTest, WindowSystemRowsFollowTheWindowSystemString) {
    const char *ws = platform->getWindowSystemExtensions();
    ASSERT_NE(ws, nullptr);
    EXPECT_EQ(WGL_ARB_multisample,
              isExtensionSupported(ws, "GLX_ARB_multisample") || isExtensionSupported(ws, "WGL_ARB_multisample"));
    const bool swapControl = isExtensionSupported(ws, "GLX_EXT_swap_control") ||
                             isExtensionSupported(ws, "GLX_MESA_swap_control") ||
                             isExtensionSupported(ws, "GLX_SGI_swap_control") ||
                             isExtensionSupported(ws, "WGL_EXT_swap_control");
    // One listed name out of the four is enough for the flag.
    EXPECT_EQ(WGL_EXT_swap_control, swapControl);
    if (WGL_EXT_swap_control) {
        EXPECT_NE(wglSwapIntervalEXT, nullptr);
    }
    // The flag may be set without window-system support: with no pbuffer listed but framebuffer
    // objects present, true is expected.
    EXPECT_EQ(WGL_ARB_pbuffer, isExtensionSupported(ws, "WGL_ARB_pbuffer") || GL_EXT_framebuffer_object);
}

TEST_F(ContextTest, GrantedAttributesAreReadBack) {
    const GLAttributes &granted = gl.granted();
    EXPECT_GE(granted.redBits, 8);
    EXPECT_GE(granted.depthBits, 24);
    EXPECT_TRUE(granted.doubleBuffer);
    // Starting from 0, a failed query cannot match a granted depth of 24 or more.
    GLint depth = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    EXPECT_EQ(depth, granted.depthBits);
}

TEST_F(ContextTest, ARefusedSwapIntervalIsNotFatal) {
    // Xvfb may refuse; the call must return either way and leave the
    // context usable.
    if (wglSwapIntervalEXT != nullptr) wglSwapIntervalEXT(1);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // GL keeps an error until it is read, so this also catches one left by the swap interval call.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(ContextMultisample, AnUnavailableSampleCountIsSteppedDown) {
    GLTestContext gl;
    GLAttributes wanted;
    wanted.sampleBuffers = 1;
    wanted.samples = 64;  // more than any software rasteriser offers
    // Creation must succeed although 64 samples cannot be had; a lower count is accepted instead
    // of failing.
    ASSERT_TRUE(gl.create(32, 32, wanted)) << gl.error();
    EXPECT_LT(gl.granted().samples, 64);
    // Starts at -1 because a failed query leaves the variable alone, and 0 could pass for a
    // context granted no samples.
    GLint samples = -1;
    glGetIntegerv(GL_SAMPLES_ARB, &samples);
    EXPECT_EQ(samples, gl.granted().samples);
}

}  // namespace
