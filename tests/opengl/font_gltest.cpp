// Text drawn with a small test font on the real driver, read back.
#include "support/gl_test_context.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "utilities/error_log.h"
#include "image/image.h"
#include "opengl/font.h"
#include "support/scratch_dir.h"
#include "opengl/opengl_app.h"
#include "renderer/opengl_renderer.h"

namespace {

constexpr int CANVAS = 64;

// The font texture: the left half white, the right half green (wide
// enough that filtering never reaches across from a glyph's middle).
TextureID makeFontTexture(Renderer *r) {
    unsigned char *p = (unsigned char *) std::malloc(16 * 4);
    for (int i = 0; i < 16; i++) {
        const unsigned char texel[4] = {(unsigned char) (i < 8 ? 255 : 0), 255, (unsigned char) (i < 8 ? 255 : 0), 255};
        std::memcpy(p + 4 * i, texel, 4);
    }
    Image *image = new Image();
    image->loadFromMemory(p, 16, 1, FORMAT_RGBA8, true, false);
    return r->addTexture(image, TEX_NEAREST | TEX_NOMIPMAPS);
}

// RGB of the back buffer at a point of the 0..1 text space (y down).
std::vector<int> at(float x, float y) {
    unsigned char p[4];
    glReadBuffer(GL_BACK);
    glReadPixels((int) (x * CANVAS), CANVAS - 1 - (int) (y * CANVAS), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

const std::vector<int> white = {255, 255, 255}, green = {0, 255, 0}, black = {0, 0, 0};

}  // namespace

class FontDrawing : public GLContextTest {
protected:
    void SetUp() override {
        GLContextTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glFrontFace(GL_CW);
        renderer = new OpenGLRenderer();
        std::memset(font, 0, sizeof(font));
        font['A'] = FontChar{0.1f, 0, 0.35f, 1, 1.0f};         // white
        font[200] = FontChar{0.65f, 0, 0.9f, 1, 1.0f};         // green, in the upper half
        // What a sign-extended byte 200 would reach past the table's start
        // is not readable; byte 72 stands for "the wrong half" here.
        font[72] = FontChar{0.1f, 0, 0.4f, 1, 3.0f};
        font['z'] = FontChar{0.6f, 0, 0.9f, 1, 0.0f};         // zero width
    }
    void TearDown() override {
        if (renderer != nullptr) {
            renderer->clear();
            delete renderer;
        }
        clearLog();
        GLContextTest::TearDown();
    }
    OpenGLRenderer *renderer = nullptr;
    FontChar font[FONT_CHAR_COUNT];
};

TEST_F(FontDrawing, LinesGlyphWidthsAndUpperHalfBytes) {
    TextureID texture = makeFontTexture(renderer);
    ASSERT_NE(TEXTURE_NONE, texture);
    glViewport(0, 0, CANVAS, CANVAS);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_CULL_FACE);  // the scene culls back faces; glyphs are front-facing

    renderer->setTexture(texture);
    renderer->setDepthFunc(DEPTH_NONE);
    renderer->setMask(MASK_COLOR);
    renderer->apply();
    // Line 1: "A", a zero-width "z", then byte 200; line 2: "A".
    drawFontText(font, "Az\xC8\nA", 0.125f, 0.125f, 0.25f, 0.25f, 1, 1, 1);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(GL_PROJECTION, mode);

    EXPECT_EQ(white, at(0.25f, 0.25f)) << "A on the first line";
    EXPECT_EQ(green, at(0.5f, 0.25f)) << "byte 200 right after A: z took no room";
    EXPECT_EQ(black, at(0.75f, 0.25f)) << "nothing after the third byte";
    EXPECT_EQ(white, at(0.25f, 0.5f)) << "A on the second line, charHeight lower, at the start x";
    EXPECT_EQ(black, at(0.5f, 0.5f));
    EXPECT_EQ(black, at(0.05f, 0.25f)) << "left of the start x";
    EXPECT_EQ(black, at(0.25f, 0.7f)) << "below the second line";
}

TEST_F(FontDrawing, ColourMultipliesTheGlyphs) {
    TextureID texture = makeFontTexture(renderer);
    glViewport(0, 0, CANVAS, CANVAS);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer->setTexture(texture);
    renderer->setBlending(SRC_ALPHA, ONE_MINUS_SRC_ALPHA, BM_ADD);
    renderer->setDepthFunc(DEPTH_NONE);
    renderer->apply();
    drawFontText(font, "A", 0, 0, 1, 1, 1, 0, 1);
    EXPECT_EQ(std::vector<int>({255, 0, 255}), at(0.5f, 0.5f));
}

TEST_F(FontDrawing, LoadFontReportsEachMissingFile) {
    OpenGLApp app;
    app.renderer = renderer;
    ScratchDir scratch;
    const std::string fontPath = scratch.path("load.font");
    {
        std::vector<char> bytes(FONT_FILE_SIZE, 0);
        const float ratio = 0.5f;
        std::memcpy(&bytes[4 + 'x' * 20 + 16], &ratio, 4);
        FILE *f = std::fopen(fontPath.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    EXPECT_FALSE(app.loadFont("/nonexistent/Future.font", "/nonexistent/Future.dds"));
    EXPECT_EQ(TEXTURE_NONE, app.fontTexture);
    EXPECT_EQ(0u, getLogLineCount()) << "a missing font file is silent";

    EXPECT_FALSE(app.loadFont(fontPath.c_str(), "/nonexistent/Future.dds"));
    EXPECT_EQ(TEXTURE_NONE, app.fontTexture);
    ASSERT_EQ(1u, getLogLineCount());
    EXPECT_STREQ("Couldn't load \"/nonexistent/Future.dds\"", getLogLine(0));
    EXPECT_EQ(0.5f, app.font['x'].ratio) << "the glyphs were read";
    app.renderer = nullptr;
}
