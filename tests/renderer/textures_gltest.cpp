// Texture uploads, filtering and wrapping, the decompression fallback,
// normal maps, 3D textures and render targets on a real driver.
#include "gl_fixture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/image.h"
#include "support/scratch_dir.h"

namespace {

// Copies the pixels to the heap, since callers pass local arrays and the image outlives them.
// bytes has to match size and format: 2x2 pixels of RGB16 need 2 * 2 * 3 * 2 = 24. The caller
// gives the image to the renderer or deletes it.
Image *makeImage(int w, int h, FORMAT format, size_t bytes, const void *fill) {
    void *p = std::malloc(bytes);
    std::memcpy(p, fill, bytes);
    Image *image = new Image();
    image->loadFromMemory(p, w, h, format, true, false);
    return image;
}

// Asks about the texture bound to target on the active unit, so the right one must be bound first.
// A query that fails leaves 0.
GLint texLevelInt(GLenum target, int level, GLenum name) {
    GLint v = 0;
    glGetTexLevelParameteriv(target, level, name, &v);
    return v;
}

GLint texInt(GLenum target, GLenum name) {
    GLint v = 0;
    glGetTexParameteriv(target, name, &v);
    return v;
}

// One DXT colour block, every texel colour 0 (pure red in RGB565).
const unsigned char redColourBlock[8] = {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0};

}  // namespace

class Textures : public GLTest {
protected:
    // Binds a texture of the table on the active unit for reading back.
    void bind(TextureID id) {
        // The target has to match the texture's kind, because GL does not let a texture change its
        // target after the first bind. Cube maps are not handled, and the test that makes one
        // binds it itself. The bind goes straight to GL, and the renderer's record of current
        // textures does not learn of it.
        const Texture &t = renderer->getTexture(id);
        glBindTexture(t.textureKind == TEXTYPE_3D ? GL_TEXTURE_3D : GL_TEXTURE_2D, t.glTexID);
    }
};

TEST_F(Textures, EachFormatClassUploadsAndReadsBack) {
    const unsigned char grey[4] = {10, 20, 30, 40};
    const unsigned char rgba[16] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 1, 2, 3, 4};
    // Values above 1 and below 0 show that nothing is clamped on the way. All of them are exact in
    // binary floating point, so comparing bytes is fair.
    const float floats[16] = {0.25f, 0.5f, 2.0f, 1.0f, 0, 0, 0, 0, 1, 1, 1, 1, -1, 3, 0.125f, 0};
    const uint16_t shorts[12] = {0, 65535, 32768, 1, 2, 3, 4, 5, 6, 7, 8, 9};

    // Names the internal format GL must report, and the format and type with which to read the
    // texels back so that they compare byte for byte with the input.
    struct Case {
        const char *what;
        Image *image;
        GLint internal;
        GLenum readFormat, readType;
        const void *expected;
        size_t bytes;
    };
    Case cases[] = {
        {"I8 as intensity", makeImage(2, 2, FORMAT_I8, 4, grey), GL_INTENSITY, GL_RED, GL_UNSIGNED_BYTE, grey, 4},
        {"RGBA8", makeImage(2, 2, FORMAT_RGBA8, 16, rgba), GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, rgba, 16},
        {"RGB16", makeImage(2, 2, FORMAT_RGB16, 24, shorts), GL_RGB16, GL_RGB, GL_UNSIGNED_SHORT, shorts, 24},
        {"RGBA32F", makeImage(2, 2, FORMAT_RGBA32F, 64, floats), GL_RGBA32F_ARB, GL_RGBA, GL_FLOAT, floats, 64},
    };
    for (Case &c : cases) {
        TextureID id = renderer->addTexture(c.image, TEX_NOMIPMAPS);
        ASSERT_NE(TEXTURE_NONE, id) << c.what;
        bind(id);
        EXPECT_EQ(c.internal, texLevelInt(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT)) << c.what;
        // Filled with a value that no row expects throughout, so a read that wrote nothing would
        // fail the comparison.
        std::vector<unsigned char> back(c.bytes, 0xEE);
        glGetTexImage(GL_TEXTURE_2D, 0, c.readFormat, c.readType, back.data());
        EXPECT_EQ(0, std::memcmp(back.data(), c.expected, c.bytes)) << c.what;
        EXPECT_EQ(GL_REPEAT, texInt(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S)) << c.what;
        EXPECT_EQ(GL_LINEAR, texInt(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER)) << c.what;
        EXPECT_EQ(renderer->getMaxAnisotropy(), texInt(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT)) << c.what;
    }
}

TEST_F(Textures, CompressedUploadAndTheDecompressionFallback) {
    unsigned char dxt5[16] = {255, 0, 0, 0, 0, 0, 0, 0};  // alpha block: all texels 255
    // A DXT5 block is 16 bytes for 4x4 texels, with the alpha half first and the colour half in
    // the last eight.
    std::memcpy(dxt5 + 8, redColourBlock, 8);
    struct Case {
        const char *what;
        bool s3tc;
        GLint internal;
        int recordFormat;
    };
    const Case cases[] = {
        {"driver offers S3TC", true, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, FORMAT_DXT5},
        {"S3TC flags off", false, GL_RGBA8, FORMAT_RGBA8},
    };
    // The extension flags are writable globals. Each round puts the saved value back right after
    // the upload and before the first ASSERT, which leaves the test on failure and would otherwise
    // pass the changed flag on to later tests.
    const bool saved = GL_EXT_texture_compression_s3tc;
    for (const Case &c : cases) {
        GL_EXT_texture_compression_s3tc = c.s3tc;
        TextureID id = renderer->addTexture(makeImage(4, 4, FORMAT_DXT5, 16, dxt5), TEX_NOMIPMAPS);
        GL_EXT_texture_compression_s3tc = saved;
        ASSERT_NE(TEXTURE_NONE, id) << c.what;
        EXPECT_EQ(c.recordFormat, renderer->getTexture(id).format) << c.what;
        // The image kept with the record must have been converted along with the upload; otherwise
        // format and pixels would disagree.
        EXPECT_EQ(c.recordFormat, static_cast<Image *>(renderer->getTexture(id).images[0])->getFormat()) << c.what;
        bind(id);
        EXPECT_EQ(c.internal, texLevelInt(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT)) << c.what;
        unsigned char back[64];
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
        for (int i = 0; i < 16; i++) {
            // The image library widens 5-bit red by a plain shift (248).
            EXPECT_NEAR(255, back[4 * i], 7) << c.what << " texel " << i;
            EXPECT_EQ(0, back[4 * i + 1]) << c.what;
            EXPECT_EQ(255, back[4 * i + 3]) << c.what;
        }
    }
}

TEST_F(Textures, NormalMapFromAHeightFileGetsAFullChainEvenWithoutMipmaps) {
    // Flat 8x4 height maps on disk, one grey and one a colour picture (made
    // grey first): their normals all point straight out.
    unsigned char heights[32];
    // Equal heights have no slope, so each normal is (0, 0, 1). Mapped from -1..1 to bytes this
    // gives about 128, 128, 255, the values checked at the end.
    std::memset(heights, 100, sizeof(heights));
    Image *height = makeImage(8, 4, FORMAT_I8, sizeof(heights), heights);
    ScratchDir scratch;
    const std::string greyPath = scratch.path("height.tga");
    ASSERT_TRUE(height->saveImage(greyPath.c_str(), true, 90));
    // This image was only saved, never handed to the renderer, so the test has to delete it.
    delete height;
    unsigned char colours[32 * 3];
    // The three channels differ, so the file really is a colour picture. It is the same
    // everywhere, though, so its grey version is flat too.
    for (int i = 0; i < 32; i++) {
        colours[3 * i] = 200;
        colours[3 * i + 1] = 50;
        colours[3 * i + 2] = 10;
    }
    height = makeImage(8, 4, FORMAT_RGB8, sizeof(colours), colours);
    const std::string colourPath = scratch.path("height_rgb.tga");
    ASSERT_TRUE(height->saveImage(colourPath.c_str(), true, 90));
    delete height;

    struct Case {
        const std::string &path;
        unsigned int flags;
        int format;
        GLint internal;
    };
    // Keeping the height needs a fourth channel, so those rows expect RGBA8 in place of RGB8. The
    // first row asks for no mipmaps and must get the full chain all the same.
    const Case cases[] = {
        {greyPath, TEX_NORMALMAP | TEX_NOMIPMAPS, FORMAT_RGB8, GL_RGB8},
        {greyPath, TEX_NORMALMAP | TEX_KEEPHEIGHT, FORMAT_RGBA8, GL_RGBA8},
        {colourPath, TEX_NORMALMAP, FORMAT_RGB8, GL_RGB8},
        {colourPath, TEX_NORMALMAP | TEX_KEEPHEIGHT, FORMAT_RGBA8, GL_RGBA8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path + (c.flags & TEX_KEEPHEIGHT ? " keeping the height" : ""));
        TextureID id = renderer->addTexture(c.path.c_str(), c.flags);
        ASSERT_NE(TEXTURE_NONE, id) << getLogString();
        const Texture &t = renderer->getTexture(id);
        EXPECT_EQ(c.format, t.format);
        EXPECT_TRUE(t.mipmapped);
        bind(id);
        EXPECT_EQ(GL_LINEAR_MIPMAP_LINEAR, texInt(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER));
        // Each level halves both sides, but not below 1. As the map is twice as wide as high, the
        // height reaches 1 at level 2 and the width only at level 3.
        const int expected[][2] = {{8, 4}, {4, 2}, {2, 1}, {1, 1}};
        for (int level = 0; level < 4; level++) {
            EXPECT_EQ(expected[level][0], texLevelInt(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH)) << level;
            EXPECT_EQ(expected[level][1], texLevelInt(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT)) << level;
            EXPECT_EQ(c.internal, texLevelInt(GL_TEXTURE_2D, level, GL_TEXTURE_INTERNAL_FORMAT)) << level;
        }
        unsigned char last[4] = {0, 0, 0, 0};
        // Level 3 is a single texel, so four bytes are enough. Averaging equal normals must not
        // change them, which makes the smallest level a check on the whole chain.
        glGetTexImage(GL_TEXTURE_2D, 3, GL_RGBA, GL_UNSIGNED_BYTE, last);
        EXPECT_NEAR(128, last[0], 1);
        EXPECT_NEAR(128, last[1], 1);
        EXPECT_NEAR(255, last[2], 1);
    }
}

TEST_F(Textures, FilesThatDoNotLoadAreLoggedAndNothingEntersTheTable) {
    ScratchDir scratch;
    const std::string corrupt = scratch.path("corrupt.dds");
    const std::string truncated = scratch.path("truncated.png");
    {
        std::FILE *f = std::fopen(corrupt.c_str(), "wb");
        // The file opens with the DDS magic, but what follows is plain text instead of a header.
        std::fputs("DDS not really a surface", f);
        std::fclose(f);
        f = std::fopen(truncated.c_str(), "wb");
        // The 8-byte PNG signature, a 4-byte chunk length of 13 and the chunk name make 16 bytes,
        // and the 13 promised bytes never come. The length is given by hand because the zero bytes
        // would end a C string early.
        std::fwrite("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 1, 16, f);
        std::fclose(f);
    }
    // A missing file, a corrupt one and a truncated one must all leave the same single log line.
    for (const std::string &name : {std::string("../Textures/none.dds"), corrupt, truncated}) {
        clearLog();
        EXPECT_EQ(TEXTURE_NONE, renderer->addTexture(name.c_str(), 0)) << name;
        EXPECT_EQ(std::vector<std::string>({"Couldn't load \"" + name + "\""}), logLines());
    }
    EXPECT_EQ(0u, renderer->getTextureCount());
}

TEST_F(Textures, FilteringAndWrappingFollowTheFlags) {
    unsigned char rgba[64];
    std::memset(rgba, 200, sizeof(rgba));
    Image *image = makeImage(4, 4, FORMAT_RGBA8, sizeof(rgba), rgba);
    // The image brings its own chain here, so the texture is mipmapped without the renderer having
    // to make one.
    ASSERT_TRUE(image->createMipMaps());
    // TEX_NEAREST changes only the magnifying filter; shrinking stays trilinear. Clamping is asked
    // for in t alone, so s must still repeat.
    TextureID id = renderer->addTexture(image, TEX_NEAREST | TEX_CLAMP_T);
    bind(id);
    EXPECT_EQ(GL_LINEAR_MIPMAP_LINEAR, texInt(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER));
    EXPECT_EQ(GL_NEAREST, texInt(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER));
    EXPECT_EQ(GL_REPEAT, texInt(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S));
    EXPECT_EQ(GL_CLAMP_TO_EDGE, texInt(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T));
    EXPECT_EQ(1, texLevelInt(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH));

    // A cube map clamps in s and t whatever the flags say.
    Texture cube;
    // Starts every field at zero, so whatever is not set below, glTexID and the flags included,
    // has a known value.
    std::memset(&cube, 0, sizeof(cube));
    cube.textureKind = TEXTYPE_CUBEMAP;
    cube.width = cube.height = 1;
    cube.depth = 1;
    cube.format = FORMAT_RGBA8;
    for (int f = 0; f < 6; f++) cube.images[f] = makeImage(1, 1, FORMAT_RGBA8, 4, rgba);
    // createTexture has to come first, because it fills in glTexID, which insertTexture then takes
    // into the table with the rest of the record.
    ASSERT_TRUE(renderer->createTexture(cube));
    TextureID cubeId = renderer->insertTexture(cube);
    glBindTexture(GL_TEXTURE_CUBE_MAP, renderer->getTexture(cubeId).glTexID);
    EXPECT_EQ(GL_CLAMP_TO_EDGE, texInt(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S));
    EXPECT_EQ(GL_CLAMP_TO_EDGE, texInt(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T));
    // Negative z is the last of the six faces, so finding its width shows that the upload got to
    // the end of the images.
    EXPECT_EQ(1, texLevelInt(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_TEXTURE_WIDTH));
}

TEST_F(Textures, VolumeTextureWithClamping) {
    unsigned char voxels[4 * 4 * 2];
    // The 32 voxels get the values 0 to 217 in steps of 7, all different, so a swapped row or
    // slice would show in the comparison.
    for (int i = 0; i < (int) sizeof(voxels); i++) voxels[i] = (unsigned char) (i * 7);
    void *p = std::malloc(sizeof(voxels));
    std::memcpy(p, voxels, sizeof(voxels));
    Image3D *volume = new Image3D();
    volume->loadFromMemory(p, 4, 4, 2, FORMAT_I8, true, false);
    TextureID id = renderer->addTexture(volume, TEX_NOMIPMAPS | TEX_CLAMP_S | TEX_CLAMP_T | TEX_CLAMP_R);
    ASSERT_NE(TEXTURE_NONE, id);
    const Texture &t = renderer->getTexture(id);
    EXPECT_EQ(TEXTYPE_3D, t.textureKind);
    EXPECT_EQ(2, t.depth);
    EXPECT_FALSE(t.mipmapped);
    bind(id);
    EXPECT_EQ(GL_CLAMP_TO_EDGE, texInt(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S));
    EXPECT_EQ(GL_CLAMP_TO_EDGE, texInt(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R));
    EXPECT_EQ(GL_LINEAR, texInt(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER));
    EXPECT_EQ(GL_INTENSITY, texLevelInt(GL_TEXTURE_3D, 0, GL_TEXTURE_INTERNAL_FORMAT));
    unsigned char back[sizeof(voxels)];
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RED, GL_UNSIGNED_BYTE, back);
    EXPECT_EQ(0, std::memcmp(back, voxels, sizeof(voxels)));

    // Without TEX_NOMIPMAPS the chain is made: 4x4x2, 2x2x1, 1x1x1.
    p = std::malloc(sizeof(voxels));
    // The first volume went to the renderer along with its pixels, so the second needs a copy of
    // its own.
    std::memcpy(p, voxels, sizeof(voxels));
    volume = new Image3D();
    volume->loadFromMemory(p, 4, 4, 2, FORMAT_I8, true, false);
    id = renderer->addTexture(volume, 0);
    bind(id);
    EXPECT_TRUE(renderer->getTexture(id).mipmapped);
    EXPECT_EQ(GL_REPEAT, texInt(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R));
    // The depth halves with the other sides and stops at 1, so it runs 2, 1, 1 over the three
    // levels.
    EXPECT_EQ(1, texLevelInt(GL_TEXTURE_3D, 2, GL_TEXTURE_DEPTH));
}

TEST_F(Textures, CreatingATextureDoesNotDisturbTheCachedBinding) {
    unsigned char rgba[4] = {1, 2, 3, 4};
    TextureID a = renderer->addTexture(makeImage(1, 1, FORMAT_RGBA8, 4, rgba), 0);
    renderer->setTexture(a);
    renderer->apply();
    // Makes unit 0 active, the one on which a is current. Creating b then has to bind on that very
    // unit, where a forgotten restore would be seen.
    renderer->changeTextureUnit(0);
    TextureID b = renderer->addTexture(makeImage(1, 1, FORMAT_RGBA8, 4, rgba), 0);
    ASSERT_NE(a, b);
    renderer->setTexture(a);
    renderer->apply();  // a is current: no bind is made
    // GL reports the binding of the active unit only. Had creating b left b bound, the apply above
    // would have skipped the bind and b would show up here.
    glActiveTextureARB(GL_TEXTURE0_ARB);
    EXPECT_EQ((GLint) renderer->getTexture(a).glTexID, getInt(GL_TEXTURE_BINDING_2D));
}

TEST_F(Textures, RenderTargetIsDrawnIntoThenSampled) {
    ASSERT_TRUE(renderer->hasRenderTargets());
    // With and without alpha: some window systems make them differently.
    for (FORMAT format : {FORMAT_RGBA8, FORMAT_RGB8}) {
        SCOPED_TRACE(format == FORMAT_RGBA8 ? "RGBA8" : "RGB8");
        TextureID rt = renderer->addRenderTarget(16, 16, format, TEXTYPE_2D, true, false);
        ASSERT_NE(TEXTURE_NONE, rt);
        EXPECT_TRUE(renderer->getTexture(rt).isRenderTarget);

        // Gives the viewport a known size first, so that the value after resetRenderTarget can be
        // compared with it.
        glViewport(0, 0, TEST_WINDOW_SIZE, TEST_WINDOW_SIZE);
        renderer->changeRenderTarget(rt, TEXTURE_NONE, 0);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        // Switching to the target must also set the viewport to the target's 16 pixels.
        EXPECT_EQ(16, viewport[2]);
        glClearColor(0, 1, 0, 1);
        // The target is filled with green by the clear alone; nothing is drawn into it.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        renderer->resetRenderTarget();
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(TEST_WINDOW_SIZE, viewport[2]);
        EXPECT_EQ(TEXTURE_NONE, renderer->getCurrentRenderTarget());

        // Selected for sampling: a pbuffer's image reaches the texture then.
        renderer->setTexture(rt);
        renderer->setDepthFunc(DEPTH_NONE);
        renderer->apply();
        glActiveTextureARB(GL_TEXTURE0_ARB);
        ASSERT_EQ((GLint) renderer->getTexture(rt).glTexID, getInt(GL_TEXTURE_BINDING_2D));

        // The mipmaps were made after drawing.
        unsigned char level2[4 * 4 * 4];
        // Level 2 of a 16x16 texture is 4x4 texels of four bytes. The clear reached level 0 only,
        // so green here must have come down through the mipmaps.
        glGetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, level2);
        EXPECT_EQ(255, level2[1]);
        EXPECT_EQ(0, level2[0]);

        // The window is cleared to black, so green at the tested pixel can only come from sampling
        // the target.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 1, 1);
        drawQuad();
        std::vector<unsigned char> p = pixelAt(TEST_WINDOW_SIZE / 2, TEST_WINDOW_SIZE / 3);
        EXPECT_EQ(0, p[0]);
        EXPECT_EQ(255, p[1]);

        renderer->removeTexture(rt);
        // The slot stays in the table after removal, so the handle may still be looked up; a
        // glTexID of 0 marks it as free.
        EXPECT_EQ(0u, renderer->getTexture(rt).glTexID);
    }
    // A compressed format cannot be drawn into, so the request is refused and no texture is made.
    EXPECT_EQ(TEXTURE_NONE, renderer->addRenderTarget(16, 16, FORMAT_DXT1, TEXTYPE_2D, false, false));
}

TEST_F(Textures, ARemovedBoundTextureDoesNotShadowItsSlotsNextTexture) {
    unsigned char rgba[4] = {1, 2, 3, 4};
    unsigned char voxel[1] = {9};
    TextureID a = renderer->addTexture(makeImage(1, 1, FORMAT_RGBA8, 4, rgba), 0);
    renderer->setTexture(a);
    renderer->apply();
    // The texture is removed while still current on its unit, so the renderer has to unbind it and
    // forget the handle as well.
    renderer->removeTexture(a);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "the unit let the removed texture go";

    // The next texture takes the same slot; selecting it must bind it.
    void *p = std::malloc(1);
    std::memcpy(p, voxel, 1);
    Image3D *volume = new Image3D();
    volume->loadFromMemory(p, 1, 1, 1, FORMAT_I8, true, false);
    TextureID v = renderer->addTexture(volume, TEX_NOMIPMAPS);
    // The same handle now stands for a 3D texture. If the renderer still took it for current,
    // selecting it would bind nothing and the 3D target would stay off.
    ASSERT_EQ(a, v);
    renderer->setTexture(v);
    renderer->apply();
    glActiveTextureARB(GL_TEXTURE0_ARB);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_3D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ((GLint) renderer->getTexture(v).glTexID, getInt(GL_TEXTURE_BINDING_3D));

    // A render target removed while drawn into returns drawing to the window.
    TextureID rt = renderer->addRenderTarget(8, 8, FORMAT_RGBA8, TEXTYPE_2D, false, true);
    ASSERT_NE(TEXTURE_NONE, rt);
    renderer->changeRenderTarget(rt, TEXTURE_NONE, 0);
    // The target is removed without a resetRenderTarget before it, so removal has to switch back
    // by itself. Framebuffer 0 is the window's own.
    renderer->removeTexture(rt);
    EXPECT_EQ(TEXTURE_NONE, renderer->getCurrentRenderTarget());
    EXPECT_EQ(0, getInt(GL_FRAMEBUFFER_BINDING_EXT));
}

TEST_F(Textures, TwoChannelBlocksUploadCompressedOrDecompressed) {
    // Both channels' blocks: every texel 200.
    const unsigned char ati2[16] = {200, 200, 0, 0, 0, 0, 0, 0, 200, 200, 0, 0, 0, 0, 0, 0};
    // As with S3TC, the flag is global and is put back straight after the upload, before an ASSERT
    // can leave the test.
    const bool saved = GL_ATI_texture_compression_3dc;
    for (bool offered : {true, false}) {
        GL_ATI_texture_compression_3dc = offered;
        TextureID id = renderer->addTexture(makeImage(4, 4, FORMAT_ATI2, 16, ati2), TEX_NOMIPMAPS);
        GL_ATI_texture_compression_3dc = saved;
        ASSERT_NE(TEXTURE_NONE, id);
        // The record keeps the compressed format exactly when the driver offers it; otherwise it
        // must name the format the pixels were unpacked to.
        EXPECT_EQ(offered, renderer->getTexture(id).format == FORMAT_ATI2) << offered;
        bind(id);
        unsigned char back[64];
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
        EXPECT_NEAR(200, back[0], 1) << (offered ? "compressed" : "decompressed");
        // Texel 15 is the last of the 4x4 block, so the first and the last texel are both checked.
        EXPECT_NEAR(200, back[4 * 15 + 0], 1) << (offered ? "compressed" : "decompressed");
    }
}
