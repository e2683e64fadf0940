/*
 * Checks how extension strings turn into global flags and function pointers. A table drives the
 * whole-name search first; the fixture then passes made-up strings to initExtensions with a lookup
 * that records each requested name in a shared set. The tests read the flags, compare pointers
 * with one dummy address and search the set to see which entry points were fetched. Flags and
 * pointers are globals that outlive a test, so each test loads its own strings before reading
 * them.
 */
#include "gl/gl_extensions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// A hit counts when it starts the list or follows a space, and ends at a space or at the end of
// the list. A hit inside a longer name must not stop the search: for GL_EXT_texture in
// "GL_EXT_texture3D GL_EXT_texture " the hit at offset 0 is followed by '3', and the one at offset
// 17 is accepted.
TEST(IsExtensionSupported, MatchesWholeNamesOnly) {
    struct Case {
        const char *extensions;
        const char *name;
        bool found;
    } cases[] = {
        {"GL_EXT_texture3D GL_ARB_multitexture", "GL_EXT_texture3D", true},
        {"GL_EXT_texture3D GL_ARB_multitexture", "GL_ARB_multitexture", true},
        {"GL_EXT_texture3D GL_ARB_multitexture", "GL_EXT_texture", false},   // head of a longer name
        {"GL_ARB_multitexture", "GL_ARB_multitexture", true},                 // last, no space after
        {"WGL_ARB_multisample GL_EXT_fog_coord", "GL_ARB_multisample", false}, // tail of a longer name
        {"GL_EXT_fog_coord WGL_ARB_multisample", "GL_ARB_multisample", false}, // tail of the last name
        {"WGL_ARB_multisample GL_ARB_multisample", "GL_ARB_multisample", true}, // whole after a tail
        {"XGL_EXT_texture3D", "GL_EXT_texture3D", false},
        {"GL_ARB_multisample", "GL_ARB_multisample", true},                   // the whole list
        {"GL_EXT_texture3D GL_EXT_texture ", "GL_EXT_texture", true},         // found on the second hit
        {"GL_EXT_texture3DX GL_EXT_texture3D", "GL_EXT_texture3D", true},
        {"", "GL_ARB_multitexture", false},
        {nullptr, "GL_ARB_multitexture", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isExtensionSupported(c.extensions, c.name), c.found)
            << (c.extensions ? c.extensions : "(null)") << " / " << c.name;
    }
}

// A lookup that offers every name and remembers what was asked.
std::set<std::string> asked;
// Gives the lookup a non-null address to return. It is data, not a function, so pointers filled
// from it may be compared but must not be called.
char addresses[1];
void *offerEverything(const char *name) {
    asked.insert(name);
    return addresses;
}

class InitExtensionsTest : public ::testing::Test {
protected:
    void SetUp() override { asked.clear(); }
    // Names pile up in the set over several loads in one test, because the set is emptied in SetUp
    // and not here. A test that checks what a second load asked for has to clear it first.
    void load(const char *gl, const char *windowSystem = nullptr) {
        initExtensions(gl, windowSystem, offerEverything);
    }
};

TEST_F(InitExtensionsTest, SharedEntryPointsComeWithEitherExtension) {
    load("GL_ARB_fragment_program GL_EXT_blend_subtract");
    EXPECT_TRUE(GL_ARB_fragment_program);
    EXPECT_FALSE(GL_ARB_vertex_program);
    EXPECT_TRUE(asked.count("glProgramStringARB"));
    EXPECT_TRUE(asked.count("glIsProgramARB"));
    EXPECT_FALSE(asked.count("glVertexAttrib4fARB"));  // no vertex program, no vertex shader
    EXPECT_TRUE(asked.count("glBlendEquationEXT"));

    // Without this the names from the first load would still be in the set, and the two absence
    // checks below would fail.
    asked.clear();
    load("GL_ARB_vertex_shader");
    EXPECT_TRUE(asked.count("glGetAttribLocationARB"));
    EXPECT_TRUE(asked.count("glVertexAttrib4NubARB"));
    EXPECT_TRUE(asked.count("glGetVertexAttribPointervARB"));
    EXPECT_FALSE(asked.count("glProgramStringARB"));
    EXPECT_FALSE(asked.count("glBlendEquationEXT"));
}

TEST_F(InitExtensionsTest, EachRowFetchesItsOwnEntryPoints) {
    load("GL_ARB_multitexture GL_ARB_shader_objects GL_ATI_vertex_streams");
    EXPECT_EQ(reinterpret_cast<void *>(glActiveTextureARB), addresses);
    EXPECT_TRUE(asked.count("glMultiTexCoord4fvARB"));
    EXPECT_FALSE(asked.count("glMultiTexCoord2dARB"));  // the float forms only
    EXPECT_TRUE(asked.count("glGetShaderSourceARB"));
    EXPECT_TRUE(asked.count("glUniformMatrix4fvARB"));
    EXPECT_TRUE(asked.count("glVertexStream4dvATI"));
    EXPECT_FALSE(asked.count("glVertexStream1sATI"));
    // The set drops repeats, so the sum holds only if the three extensions ask for 86 different
    // names between them and nothing else is looked up. Adding an entry point to one of these rows
    // means changing its term here.
    EXPECT_EQ(asked.size(), 10u + 39u + 37u);
}

TEST_F(InitExtensionsTest, EdgeClampAnswersToEitherName) {
    for (const char *gl : {"GL_SGIS_texture_edge_clamp", "GL_EXT_texture_edge_clamp"}) {
        load(gl);
        EXPECT_TRUE(GL_EXT_texture_edge_clamp) << gl;
    }
    // The flag raised by the loop must fall again when neither name is in the new string.
    load("GL_EXT_texture3D");
    EXPECT_FALSE(GL_EXT_texture_edge_clamp);
}

TEST_F(InitExtensionsTest, WindowSystemRowsLookInBothStrings) {
    // A WGL name in the GL string sets its own flag, not the GL flag whose
    // name it ends with.
    load("WGL_ARB_multisample WGL_EXT_swap_control", nullptr);
    EXPECT_TRUE(WGL_ARB_multisample);
    EXPECT_FALSE(GL_ARB_multisample);
    EXPECT_TRUE(WGL_EXT_swap_control);
    EXPECT_NE(wglSwapIntervalEXT, nullptr);

    // The platform's names in the window-system string.
    load("GL_ARB_multitexture", "GLX_ARB_multisample GLX_MESA_swap_control");
    EXPECT_TRUE(WGL_ARB_multisample);
    EXPECT_FALSE(GL_ARB_multisample);
    EXPECT_TRUE(WGL_EXT_swap_control);
    EXPECT_FALSE(WGL_ARB_pbuffer);

    load("GL_EXT_framebuffer_object", "GLX_SGI_make_current_read");
    EXPECT_FALSE(WGL_ARB_multisample);
    EXPECT_FALSE(WGL_EXT_swap_control);
    EXPECT_TRUE(WGL_ARB_pbuffer);
    EXPECT_TRUE(WGL_ARB_render_texture);
    EXPECT_TRUE(WGL_ARB_make_current_read);
    EXPECT_TRUE(asked.count("glBindFramebufferEXT"));
}

TEST_F(InitExtensionsTest, ALaterContextResetsFlagsButKeepsPointers) {
    load("GL_EXT_texture3D GL_ARB_vertex_buffer_object");
    ASSERT_TRUE(GL_EXT_texture3D);
    ASSERT_EQ(reinterpret_cast<void *>(glTexImage3DEXT), addresses);

    asked.clear();
    load("GL_ARB_vertex_buffer_object");
    EXPECT_FALSE(GL_EXT_texture3D);
    // An extension that is absent is not looked up, so its old pointer stays. A non-null pointer
    // therefore does not prove support in the current context; the flag does.
    EXPECT_EQ(reinterpret_cast<void *>(glTexImage3DEXT), addresses);
    EXPECT_FALSE(asked.count("glTexImage3DEXT"));

    // Without a context there is no string: every GL flag is false.
    asked.clear();
    load(nullptr);
    EXPECT_FALSE(GL_ARB_vertex_buffer_object);
    EXPECT_FALSE(GL_ARB_shader_objects);
    EXPECT_TRUE(asked.empty());
    // This flag is true although both strings are null, so it does not depend on finding a name.
    EXPECT_TRUE(WGL_ARB_pixel_format);
}

TEST_F(InitExtensionsTest, ANullEntryPointIsStoredAsItComes) {
    load("GL_EXT_polygon_offset");
    ASSERT_NE(glPolygonOffsetEXT, nullptr);
    // The pointer was just shown to be non-null, so finding null afterwards proves it was
    // overwritten. The flag comes from the string alone and stays true, which means a caller
    // cannot infer a usable pointer from it.
    initExtensions("GL_EXT_polygon_offset", nullptr, [](const char *) -> void * { return nullptr; });
    EXPECT_TRUE(GL_EXT_polygon_offset);
    EXPECT_EQ(glPolygonOffsetEXT, nullptr);
}

}  // namespace
