// The change operations on a real context: the exact GL calls each makes
// (recorded on their way to the driver), and the state they leave (read
// back with glGet).
#include "gl_call_log_impl.h"
#include "gl_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "image/image.h"

using Calls = std::vector<std::string>;

// Joins the GL fixture to the call log. The exact lists only hold because each test starts from a
// fresh context and a new renderer.
class RenderStates : public GLTest {
protected:
    // Runs f with recording on and returns just the calls made inside it; set-up done outside the
    // lambda stays out of the list.
    template <typename F>
    Calls record(F f) {
        glcalls::startRecording();
        f();
        return glcalls::stopRecording();
    }
};

// Shows that the enable, the factors and the equation are tracked separately, so a change in one
// does not send the others again.
TEST_F(RenderStates, BlendStateCallsOnlyWhatChanges) {
    struct Step {
        int src, dest, mode;
        Calls expected;
    };
    // The rows build on each other, so their order matters. The last one finds blending already
    // on, and therefore expects new factors and a new equation but no glEnable.
    const Step steps[] = {
        {BLENDING_NONE, ZERO, BM_ADD, {}},  // already off
        {SRC_ALPHA, ONE_MINUS_SRC_ALPHA, BM_ADD,
         {"glEnable GL_BLEND", "glBlendFunc GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA"}},
        {SRC_ALPHA, ONE_MINUS_SRC_ALPHA, BM_ADD, {}},
        {BLENDING_NONE, ZERO, BM_ADD, {"glDisable GL_BLEND"}},
        {SRC_ALPHA, ONE_MINUS_SRC_ALPHA, BM_ADD, {"glEnable GL_BLEND"}},  // same pair: no glBlendFunc
        {ONE, ONE, BM_MAX, {"glBlendFunc GL_ONE GL_ONE", "glBlendEquationEXT GL_MAX"}},
    };
    for (const Step &s : steps) {
        Calls got = record([&] { renderer->changeBlendState(s.src, s.dest, s.mode); });
        EXPECT_EQ(s.expected, got) << "src " << s.src << " dest " << s.dest;
    }
    // Reads the state back from GL, which would reveal a renderer whose own record had drifted
    // from the driver.
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GL_ONE, getInt(GL_BLEND_SRC));
    EXPECT_EQ(GL_MAX, getInt(GL_BLEND_EQUATION));
}

// A driver that names GL_EXT_blend_minmax but gives no glBlendEquationEXT:
// a change of blend mode must not call through the null pointer.
TEST_F(RenderStates, BlendModeWithoutTheEquationEntryPointIsLeftOut) {
    // The pointer has to be null before record() starts, because startRecording() leaves a null
    // entry alone and the renderer then sees it as missing.
    const PFNGLBLENDEQUATIONEXTPROC given = glBlendEquationEXT;
    glBlendEquationEXT = nullptr;
    Calls got = record([&] { renderer->changeBlendState(ONE, ONE, BM_MAX); });
    // This must follow record(), as stopRecording() writes back the null it saved. The last check
    // needs the real entry point again.
    glBlendEquationEXT = given;
    EXPECT_EQ(Calls({"glEnable GL_BLEND", "glBlendFunc GL_ONE GL_ONE"}), got);
    // GL_FUNC_ADD is GL's initial equation, so it shows that nothing reached the driver.
    EXPECT_EQ(GL_FUNC_ADD, getInt(GL_BLEND_EQUATION));
    // The mode that never reached GL is not taken as current.
    EXPECT_EQ(Calls({"glBlendEquationEXT GL_MAX"}), record([&] { renderer->changeBlendState(ONE, ONE, BM_MAX); }));
}

TEST_F(RenderStates, DepthAndMaskCallsOnlyWhatChanges) {
    // The depth test starts disabled in a new context, so the first change needs both the enable
    // and the function.
    EXPECT_EQ(Calls({"glEnable GL_DEPTH_TEST", "glDepthFunc GL_LEQUAL"}),
              record([&] { renderer->changeDepthFunc(LEQUAL); }));
    // The test is already on, so only the function is sent.
    EXPECT_EQ(Calls({"glDepthFunc GL_LESS"}), record([&] { renderer->changeDepthFunc(LESS); }));
    EXPECT_EQ(Calls(), record([&] { renderer->changeDepthFunc(LESS); }));
    EXPECT_EQ(GL_LESS, getInt(GL_DEPTH_FUNC));
    // Switching off sends the disable alone; the depth function stays as it was.
    EXPECT_EQ(Calls({"glDisable GL_DEPTH_TEST"}), record([&] { renderer->changeDepthFunc(DEPTH_NONE); }));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));

    // Colour writes are already on, so dropping depth from the mask costs just the one
    // glDepthMask.
    EXPECT_EQ(Calls({"glDepthMask GL_FALSE"}), record([&] { renderer->changeMask(MASK_COLOR); }));
    EXPECT_EQ(Calls({"glDepthMask GL_TRUE"}), record([&] { renderer->changeMask(MASK_ALL); }));
    // Depth writing stays on from the step before, so only the colour mask is sent.
    EXPECT_EQ(Calls({"glColorMask GL_FALSE GL_FALSE GL_FALSE GL_FALSE"}),
              record([&] { renderer->changeMask(MASK_DEPTH); }));
    EXPECT_EQ(Calls(), record([&] { renderer->changeMask(MASK_DEPTH); }));
    // The arguments run red, green, blue, alpha: with the red and alpha bits set they become TRUE,
    // FALSE, FALSE, TRUE. Depth is in both masks and causes no call.
    EXPECT_EQ(Calls({"glColorMask GL_TRUE GL_FALSE GL_FALSE GL_TRUE"}),
              record([&] { renderer->changeMask(MASK_DEPTH | MASK_RED | MASK_ALPHA); }));
    GLboolean colour[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, colour);
    EXPECT_TRUE(colour[0] && !colour[1] && !colour[2] && colour[3]);
}

// The steps share one texture unit and run in order, each starting from the combiner state the one
// before left.
TEST_F(RenderStates, TextureCombineModes) {
    // A fresh unit already modulates.
    EXPECT_EQ(Calls(), record([&] { renderer->changeTextureCombine(COMBINE_MODULATE, COMBINE_MODULATE); }));
    // Adding for both colour and alpha needs only the plain environment mode, without the
    // combiners.
    EXPECT_EQ(Calls({"glTexEnvi GL_TEXTURE_ENV_MODE GL_ADD"}),
              record([&] { renderer->changeTextureCombine(COMBINE_ADD, COMBINE_ADD); }));
    // Unlike modes need GL_COMBINE: one call for the mode, five for the colour combiner and five
    // for alpha, each combiner taking two sources with their operands. That makes the eleven
    // entries.
    EXPECT_EQ(Calls({"glTexEnvi GL_TEXTURE_ENV_MODE GL_COMBINE", "glTexEnvi GL_COMBINE_RGB GL_DOT3_RGBA",
                     "glTexEnvi GL_SRC0_RGB GL_PREVIOUS", "glTexEnvi GL_OPERAND0_RGB GL_SRC_COLOR",
                     "glTexEnvi GL_SRC1_RGB GL_TEXTURE", "glTexEnvi GL_OPERAND1_RGB GL_SRC_COLOR",
                     "glTexEnvi GL_COMBINE_ALPHA GL_MODULATE", "glTexEnvi GL_SRC0_ALPHA GL_PREVIOUS",
                     "glTexEnvi GL_OPERAND0_ALPHA GL_SRC_ALPHA", "glTexEnvi GL_SRC1_ALPHA GL_TEXTURE",
                     "glTexEnvi GL_OPERAND1_ALPHA GL_SRC_ALPHA"}),
              record([&] { renderer->changeTextureCombine(COMBINE_DOT3, COMBINE_MODULATE); }));
    // Dot3 as the alpha mode sets up nothing; only the colour combiner.
    EXPECT_EQ(Calls({"glTexEnvi GL_TEXTURE_ENV_MODE GL_COMBINE", "glTexEnvi GL_COMBINE_RGB GL_INTERPOLATE",
                     "glTexEnvi GL_SRC0_RGB GL_PREVIOUS", "glTexEnvi GL_OPERAND0_RGB GL_SRC_COLOR",
                     "glTexEnvi GL_SRC1_RGB GL_TEXTURE", "glTexEnvi GL_OPERAND1_RGB GL_SRC_COLOR",
                     "glTexEnvi GL_SRC2_RGB GL_TEXTURE", "glTexEnvi GL_OPERAND2_RGB GL_SRC_ALPHA"}),
              record([&] { renderer->changeTextureCombine(COMBINE_LERP_TEXALPHA, COMBINE_DOT3); }));
    // Alpha still reads GL_MODULATE from the dot3 step, which shows that the interpolating step
    // left it alone. Interpolation weighs the first source by the third, here the texture's alpha:
    // at alpha 1 the previous colour remains, at 0 the texture's colour replaces it.
    GLint mode = 0, rgb = 0, alpha = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, &rgb);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, &alpha);
    EXPECT_EQ(GL_COMBINE_ARB, mode);
    EXPECT_EQ(GL_INTERPOLATE_ARB, rgb);
    EXPECT_EQ(GL_MODULATE, alpha);
    // The default modes leave the combiners as they are.
    EXPECT_EQ(Calls({"glTexEnvi GL_TEXTURE_ENV_MODE GL_COMBINE"}),
              record([&] { renderer->changeTextureCombine(COMBINE_DEFAULT, COMBINE_DEFAULT); }));
}

TEST_F(RenderStates, DotThreeNextReadsThisUnitAndTheNext) {
    // Unit 1 reads unit 2 as well, so three units are the least that will do.
    ASSERT_GE(renderer->getTextureUnitCount(), 3);
    // Done outside record(), so the unit switch does not shift the positions checked below.
    renderer->changeTextureUnit(1);
    // The expected order is environment mode, colour function, source 0, operand 0, source 1,
    // operand 1, which puts the sources at positions 2 and 4. Unit 1 thus gives GL_TEXTURE1 and
    // GL_TEXTURE2.
    Calls got = record([&] { renderer->changeTextureCombine(COMBINE_DOT3_NEXT, COMBINE_DOT3_NEXT); });
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ("glTexEnvi GL_SRC0_RGB GL_TEXTURE1", got[2]);
    EXPECT_EQ("glTexEnvi GL_SRC1_RGB GL_TEXTURE2", got[4]);
    EXPECT_EQ(6u, got.size());  // no alpha combiner
}

TEST_F(RenderStates, TextureUnitSwitchesOnlyOnChange) {
    // A new context has unit 0 active, so selecting it changes nothing.
    EXPECT_EQ(Calls(), record([&] { renderer->changeTextureUnit(0); }));
    EXPECT_EQ(Calls({"glActiveTextureARB GL_TEXTURE2"}), record([&] { renderer->changeTextureUnit(2); }));
    EXPECT_EQ(GL_TEXTURE2, getInt(GL_ACTIVE_TEXTURE));
}

TEST_F(RenderStates, ConstructorReadsTheContextLimits) {
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    // The renderer uses at most 16 units: a driver reporting 32 gives 16, one reporting 8 gives 8.
    EXPECT_EQ(std::min(units, 16), renderer->getTextureUnitCount());
    // Starts at zero so that a driver which does not know the query leaves a value that fails the
    // check below.
    GLfloat aniso = 0;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &aniso);
    EXPECT_GT((int) aniso, 1);
    const char *name = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    // The limit in use depends on the renderer's name as well as the driver's maximum, so the
    // expected value comes from anisotropyFor() and not from the maximum alone.
    EXPECT_EQ(anisotropyFor(name, (int) aniso), renderer->getMaxAnisotropy()) << name;
}

TEST_F(RenderStates, SecondApplyOfTheSameSelectionMakesNoCall) {
    Image *a = new Image();
    unsigned char *pixels = (unsigned char *) malloc(4);
    std::memset(pixels, 255, 4);
    a->loadFromMemory(pixels, 1, 1, FORMAT_RGBA8, true, false);
    TextureID t = renderer->addTexture(a, 0);
    ASSERT_NE(TEXTURE_NONE, t);
    // A selection lasts for one apply(), so it has to be made anew each time. Without the second
    // select() the second apply() would go back to the defaults and make calls.
    auto select = [&] {
        renderer->setTexture(t);
        renderer->setBlending(SRC_ALPHA, ONE_MINUS_SRC_ALPHA, BM_ADD);
        renderer->setMask(MASK_COLOR);
    };
    select();
    Calls first = record([&] { renderer->apply(); });
    // Makes the empty second list meaningful: the first apply() did have state to send.
    EXPECT_FALSE(first.empty());
    select();
    EXPECT_EQ(Calls(), record([&] { renderer->apply(); }));
}

TEST_F(RenderStates, ApplyWithoutSelectionAfterABlendedDrawRestoresTheDefaults) {
    Image *a = new Image();
    unsigned char *pixels = (unsigned char *) malloc(4);
    std::memset(pixels, 255, 4);
    a->loadFromMemory(pixels, 1, 1, FORMAT_RGBA8, true, false);
    TextureID t = renderer->addTexture(a, 0);
    // Every state chosen here differs from its default, so the next apply() has something to undo
    // in each.
    renderer->setTexture("Base", t);
    renderer->setBlending(ONE, ONE, BM_ADD);
    renderer->setDepthFunc(DEPTH_NONE);
    renderer->setMask(MASK_COLOR);
    renderer->apply();
    // Stops the test if blending never came on, as the checks after the second apply() would then
    // prove nothing about it.
    ASSERT_TRUE(glIsEnabled(GL_BLEND));

    // Nothing has been selected since the last apply(), so this one falls back to no texture, no
    // blending, a LEQUAL depth test and depth writes on.
    renderer->apply();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(GL_LEQUAL, getInt(GL_DEPTH_FUNC));
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_TRUE(depthWrites);
    // Whether GL_TEXTURE_2D is enabled is kept per unit, so each unit is made active in turn
    // before asking.
    for (int unit = 0; unit < renderer->getTextureUnitCount(); unit++) {
        glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "unit " << unit;
        EXPECT_EQ(TEXTURE_NONE, renderer->getCurrentTexture(unit));
    }
    // The loop moved the active unit behind the renderer's back; this brings GL into line again
    // with the unit the renderer believes is current.
    glActiveTextureARB(GL_TEXTURE0_ARB + renderer->getCurrentTextureUnit());
}

TEST_F(RenderStates, TextureKindChangesSwitchTheEnabledTarget) {
    Image *flat = new Image();
    unsigned char *p2 = (unsigned char *) calloc(4, 1);
    flat->loadFromMemory(p2, 1, 1, FORMAT_RGBA8, true, false);
    Image3D *volume = new Image3D();
    // Eight bytes hold the 2 x 2 x 2 volume at one byte per texel, as four hold one RGBA8 pixel.
    unsigned char *p3 = (unsigned char *) calloc(8, 1);
    volume->loadFromMemory(p3, 2, 2, 2, FORMAT_I8, true, false);
    Image *flat2 = new Image();
    unsigned char *p4 = (unsigned char *) calloc(4, 1);
    flat2->loadFromMemory(p4, 1, 1, FORMAT_RGBA8, true, false);
    TextureID a = renderer->addTexture(flat, 0);
    TextureID b = renderer->addTexture(flat2, 0);
    TextureID v = renderer->addTexture(volume, TEX_NOMIPMAPS);
    ASSERT_NE(TEXTURE_NONE, v);
    // The log shows GL's own texture names, not the renderer's TextureIDs, so the expected texts
    // are built from glTexID.
    const unsigned int nameA = renderer->getTexture(a).glTexID, nameB = renderer->getTexture(b).glTexID,
                       nameV = renderer->getTexture(v).glTexID;
    // Builds the same text as the glBindTexture wrapper; the two must be changed together.
    auto bind = [](const char *target, unsigned int n) { return "glBindTexture " + std::string(target) + " " + std::to_string(n); };

    // Two textures of one kind come first: the target is enabled for the first and stays on for
    // the second, which needs only a bind.
    EXPECT_EQ(Calls({"glEnable GL_TEXTURE_2D", bind("GL_TEXTURE_2D", nameA)}), record([&] { renderer->changeTexture(a); }));
    EXPECT_EQ(Calls({bind("GL_TEXTURE_2D", nameB)}), record([&] { renderer->changeTexture(b); }));
    // The old target is disabled before the new one is enabled, since fixed-function GL lets an
    // enabled 3D target take precedence over a 2D one and leaving both on would hide a later 2D
    // texture.
    EXPECT_EQ(Calls({"glDisable GL_TEXTURE_2D", "glEnable GL_TEXTURE_3D", bind("GL_TEXTURE_3D", nameV)}),
              record([&] { renderer->changeTexture(v); }));
    EXPECT_EQ(Calls(), record([&] { renderer->changeTexture(v); }));
    // Selecting no texture only disables the target; nothing is bound in its place.
    EXPECT_EQ(Calls({"glDisable GL_TEXTURE_3D"}), record([&] { renderer->changeTexture(TEXTURE_NONE); }));
}
