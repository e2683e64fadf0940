// Textures and render targets: the OpenGL objects behind the texture
// table.
//
// Rule: binding is cached per unit in the current copy. Code here that
// binds a texture for its own work (creation, anisotropy) puts the unit's
// recorded binding back afterwards, so the cache never lies.
#include <cassert>

#include "utilities/error_log.h"
#include "image/image.h"
#include "gl/gl_extensions.h"
#include "renderer/opengl_renderer.h"
#include "renderer/pbuffer.h"

#ifndef GL_COMPRESSED_LUMINANCE_ALPHA_3DC_ATI
// The guard supplies the enumerant only when the GL headers do not define it, so a header's own
// definition takes precedence.
#define GL_COMPRESSED_LUMINANCE_ALPHA_3DC_ATI 0x8837
#endif
#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#endif

// The extension flag and the entry points are tested together, so code behind this test may call
// any of them without a check of its own. changeRenderTarget and finishRenderTarget call them
// untested: a framebuffer-object target exists only if createRenderTarget passed this test first.
static bool haveFramebufferObjects() {
    return GL_EXT_framebuffer_object && glGenFramebuffersEXT && glDeleteFramebuffersEXT && glBindFramebufferEXT &&
           glFramebufferTexture2DEXT && glCheckFramebufferStatusEXT && glGenRenderbuffersEXT &&
           glDeleteRenderbuffersEXT && glBindRenderbufferEXT && glRenderbufferStorageEXT &&
           glFramebufferRenderbufferEXT && glGenerateMipmapEXT;
}

// Either mechanism is enough. True does not promise that every request succeeds:
// createRenderTarget still refuses some formats, kinds and sizes.
bool OpenGLRenderer::hasRenderTargets() const { return haveFramebufferObjects() || hasPBuffers(); }

// The pbuffer behind a texture record, or null (not a render target, or a
// framebuffer object).
static const PBuffer *pbufferOf(const Texture &texture) {
    // The flag has to be tested before the cast: in an ordinary texture images[0] points to an
    // Image or Image3D, not to a RenderTarget.
    if (!texture.isRenderTarget || texture.images[0] == nullptr) return nullptr;
    return static_cast<const RenderTarget *>(texture.images[0])->pbuffer;
}

// Tables by pixel format --------------------------------------------------

static const GLenum internalFormats[] = {
    0,                                      // FORMAT_NONE
    GL_INTENSITY,                           // FORMAT_I8
    GL_LUMINANCE_ALPHA,                     // FORMAT_IA8
    GL_RGB8,                                // FORMAT_RGB8
    GL_RGBA8,                               // FORMAT_RGBA8
    GL_INTENSITY16,                         // FORMAT_I16
    0,                                      // FORMAT_IA16
    GL_RGB16,                               // FORMAT_RGB16
    GL_RGBA16,                              // FORMAT_RGBA16
    GL_INTENSITY_FLOAT16_ATI,               // FORMAT_I16F
    0,                                      // FORMAT_IA16F
    GL_RGB_FLOAT16_ATI,                     // FORMAT_RGB16F
    GL_RGBA_FLOAT16_ATI,                    // FORMAT_RGBA16F
    GL_INTENSITY_FLOAT32_ATI,               // FORMAT_I32F
    0,                                      // FORMAT_IA32F
    GL_RGB_FLOAT32_ATI,                     // FORMAT_RGB32F
    GL_RGBA_FLOAT32_ATI,                    // FORMAT_RGBA32F
    0,                                      // FORMAT_RGB565
    GL_COMPRESSED_RGB_S3TC_DXT1_EXT,        // FORMAT_DXT1
    GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,       // FORMAT_DXT3
    GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,       // FORMAT_DXT5
    GL_COMPRESSED_LUMINANCE_ALPHA_3DC_ATI,  // FORMAT_ATI2
    0,                                      // FORMAT_X16
    0,                                      // FORMAT_X24
};

// The format value is the index into the table, so its rows must stay in the order of the FORMAT_
// constants. The result is 0 both for a format out of range and for one without an OpenGL
// counterpart here.
static GLenum internalFormat(int format) {
    if (format < 0 || format >= (int) (sizeof(internalFormats) / sizeof(internalFormats[0]))) return 0;
    return internalFormats[format];
}

// Describes the pixels handed to OpenGL, not the stored format. A one-channel image goes up as
// GL_LUMINANCE even where it is stored as GL_INTENSITY: the value arrives as red, and intensity is
// taken from red.
static GLenum clientFormat(int format) {
    switch (getChannelCount(format)) {
    case 1: return GL_LUMINANCE;
    case 2: return GL_LUMINANCE_ALPHA;
    case 3: return GL_RGB;
    case 4: return GL_RGBA;
    default: return 0;
    }
}

// 8-bit formats are bytes, 16-bit integer ones shorts, the 16-bit float
// ones half floats and the 32-bit float ones floats.
static GLenum clientType(int format) {
    // The range tests rely on the order of the FORMAT_ constants. FORMAT_RGB16F, for example, lies
    // between FORMAT_I16F and FORMAT_RGBA16F and gives half floats, while FORMAT_RGB8 lies in none
    // of the ranges and falls through to bytes.
    if (format >= FORMAT_I16 && format <= FORMAT_RGBA16) return GL_UNSIGNED_SHORT;
    if (format >= FORMAT_I16F && format <= FORMAT_RGBA16F) return GL_HALF_FLOAT_ARB;
    if (format >= FORMAT_I32F && format <= FORMAT_RGBA32F) return GL_FLOAT;
    return GL_UNSIGNED_BYTE;
}

// Returns 0 for any other kind, which createTexture takes as its signal to refuse the record.
static GLenum targetOf(int kind) {
    switch (kind) {
    case TEXTYPE_2D: return GL_TEXTURE_2D;
    case TEXTYPE_CUBEMAP: return GL_TEXTURE_CUBE_MAP_ARB;
    case TEXTYPE_3D: return GL_TEXTURE_3D_EXT;
    default: return 0;
    }
}

// Creation --------------------------------------------------------------------

// Puts back the binding that the current copy records for the active unit
// on `target`, after code that bound a texture there for its own work.
static void restoreBinding(const Array<Texture> &textures, TextureID current, GLenum target) {
    // OpenGL keeps a separate binding for each target of a unit. If the recorded texture is of
    // another kind, its own binding was not disturbed and its name would be invalid here, so this
    // target goes back to 0.
    GLuint name = 0;
    if (current != TEXTURE_NONE && targetOf(textures[current].textureKind) == target) name = textures[current].glTexID;
    glBindTexture(target, name);
}

// Fills every level of one face or 2D image. The texture must already be bound to the active unit;
// the loop ends at the first level without pixels.
static void uploadImage2D(GLenum faceTarget, Image *image) {
    const int format = image->getFormat();
    const GLenum internal = internalFormat(format);
    for (int level = 0; image->getPixels(level) != nullptr; level++) {
        if (format > FORMAT_RGBA32F) {
            // Compressed and packed formats go up as they are stored.
            if (glCompressedTexImage2DARB == nullptr) return;
            // Block-compressed data has no client format or type from which OpenGL could work out
            // its length, so the byte size of this single level is passed along.
            glCompressedTexImage2DARB(faceTarget, level, internal, image->getWidth(level), image->getHeight(level), 0,
                                      (GLsizei) image->getMipMappedSize(level, 1, FORMAT_NONE), image->getPixels(level));
        } else {
            glTexImage2D(faceTarget, level, internal, image->getWidth(level), image->getHeight(level), 0,
                         clientFormat(format), clientType(format), image->getPixels(level));
        }
    }
}

// Makes the OpenGL object for a record whose images are already loaded. A 3D record must have its
// Image3D in images[0], since it is read without a null test; a 2D or cube record may have null
// faces, which are skipped.
bool OpenGLRenderer::createTexture(Texture &texture) {
    const GLenum target = targetOf(texture.textureKind);
    if (target == 0) return false;
    if (texture.textureKind == TEXTYPE_3D && (!GL_EXT_texture3D || glTexImage3DEXT == nullptr)) {
        addToLog("3D textures are not supported by this driver");
        return false;
    }
    // The refusals above come before this call, so a false result leaves no OpenGL object to
    // delete.
    glGenTextures(1, &texture.glTexID);
    glBindTexture(target, texture.glTexID);

    // Cube maps ignore the record's clamp flags: repeating would let filtering at a face's border
    // take texels from the opposite edge of the same face.
    if (texture.textureKind == TEXTYPE_CUBEMAP) {
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        glTexParameteri(target, GL_TEXTURE_WRAP_S, texture.clampS ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, texture.clampT ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        if (texture.textureKind == TEXTYPE_3D) {
            glTexParameteri(target, GL_TEXTURE_WRAP_R_EXT, texture.clampR ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        }
    }
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, texture.nearest ? GL_NEAREST : GL_LINEAR);

    // The level count comes from the first image alone, so the other faces of a cube map need as
    // many levels for the texture to be complete.
    int levels = 0;
    if (texture.textureKind == TEXTYPE_3D) {
        levels = static_cast<Image3D *>(texture.images[0])->getMipMapCount();
    } else if (texture.images[0] != nullptr) {
        levels = static_cast<Image *>(texture.images[0])->getMipMapCount();
    }
    GLint minFilter = texture.nearest ? GL_NEAREST : GL_LINEAR;
    // More than one level selects trilinear minification even for a nearest texture, which then
    // stays nearest only when magnified. With nearest set, one level gives GL_NEAREST and five
    // levels give GL_LINEAR_MIPMAP_LINEAR. A mipmap filter on a single larger level would leave
    // the texture incomplete.
    if (levels > 1) minFilter = GL_LINEAR_MIPMAP_LINEAR;
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);

    if (texture.textureKind == TEXTYPE_3D) {
        Image3D *image = static_cast<Image3D *>(texture.images[0]);
        const int format = image->getFormat();
        for (int level = 0; image->getPixels(level) != nullptr; level++) {
            glTexImage3DEXT(GL_TEXTURE_3D_EXT, level, internalFormat(format), image->getWidth(level),
                            image->getHeight(level), image->getDepth(level), 0, clientFormat(format),
                            clientType(format), image->getPixels(level));
        }
    } else {
        const int faces = texture.textureKind == TEXTYPE_CUBEMAP ? 6 : 1;
        for (int f = 0; f < faces; f++) {
            Image *image = static_cast<Image *>(texture.images[f]);
            if (image == nullptr) continue;
            const int format = image->getFormat();
            const bool s3tc = format == FORMAT_DXT1 || format == FORMAT_DXT3 || format == FORMAT_DXT5;
            if ((s3tc && !(GL_ARB_texture_compression && GL_EXT_texture_compression_s3tc)) ||
                (format == FORMAT_ATI2 && !GL_ATI_texture_compression_3dc)) {
                // Without the matching extension the driver cannot take the blocks, so the image
                // itself is unpacked in place before the upload. A DXT5 image needs both
                // compression flags, an ATI2 image only the 3DC one; other formats never come
                // here.
                image->decompress(useRGBA);
            }
            // Read again after the possible decompression, so that the record names the format
            // that was really uploaded. The first face speaks for all six.
            if (f == 0) texture.format = image->getFormat();
            // The six face enumerants are consecutive, in the order +X, -X, +Y, -Y, +Z, -Z; f = 3
            // therefore addresses -Y.
            const GLenum faceTarget = faces == 6 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + f : GL_TEXTURE_2D;
            uploadImage2D(faceTarget, image);
        }
    }
    restoreBinding(textures, currentTextures[currentTextureUnit], target);
    return true;
}

// The flag is ignored: a 2D texture gets maxAnisotropy whichever way it is set, and other kinds
// are left alone. The constructor has already lowered that level to 1 for the software
// rasterisers.
void OpenGLRenderer::applyAnisotropy(TextureID id, bool) {
    if (!GL_EXT_texture_filter_anisotropic) return;
    const Texture &texture = textures[id];
    if (texture.textureKind != TEXTYPE_2D) return;
    glBindTexture(GL_TEXTURE_2D, texture.glTexID);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, maxAnisotropy);
    restoreBinding(textures, currentTextures[currentTextureUnit], GL_TEXTURE_2D);
}

void OpenGLRenderer::deleteTexture(Texture &texture) {
    if (texture.isRenderTarget) {
        // The RenderTarget belongs to the record and is freed with it. Clearing images[0] keeps
        // the destructor, which walks the same table, from freeing it a second time.
        RenderTarget *rt = static_cast<RenderTarget *>(texture.images[0]);
        if (rt != nullptr) {
            if (rt->pbuffer != nullptr) {
                destroyPBuffer(rt->pbuffer);
            } else if (haveFramebufferObjects()) {
                glDeleteFramebuffersEXT(1, &rt->framebuffer);
                glDeleteRenderbuffersEXT(1, &rt->depthBuffer);
            }
            delete rt;
            texture.images[0] = nullptr;
        }
    }
    glDeleteTextures(1, &texture.glTexID);
}

// Binding -----------------------------------------------------------------

void OpenGLRenderer::changeTexture(TextureID id) {
    const TextureID cur = currentTextures[currentTextureUnit];
    if (id == cur) return;
    assert(id == TEXTURE_NONE || (id >= 0 && (unsigned int) id < textures.getCount()));
    if (cur != TEXTURE_NONE) {
        // The pbuffer's image is attached only while its texture is selected, so it is released
        // here, while the old texture is still the one bound on this unit.
        const PBuffer *leaving = pbufferOf(textures[cur]);
        if (leaving != nullptr) releasePBufferImage(*leaving);
    }
    if (id == TEXTURE_NONE) {
        // Deselecting only disables the target; the old name stays bound. Because id differs from
        // cur, cur is a real texture here and may index the table.
        glDisable(targetOf(textures[cur].textureKind));
    } else {
        const GLenum target = targetOf(textures[id].textureKind);
        if (cur == TEXTURE_NONE) {
            glEnable(target);
        } else {
            const GLenum curTarget = targetOf(textures[cur].textureKind);
            // At most one target is kept enabled per unit. Fixed-function texturing prefers a cube
            // map to a 3D texture and that to a 2D one, so a cube map target left enabled would
            // hide a 2D texture selected after it.
            if (curTarget != target) {
                glDisable(curTarget);
                glEnable(target);
            }
        }
        glBindTexture(target, textures[id].glTexID);
        // This must follow glBindTexture, because the image is attached to whichever texture is
        // bound at that moment.
        const PBuffer *image = pbufferOf(textures[id]);
        if (image != nullptr) bindPBufferImage(*image);
    }
    currentTextures[currentTextureUnit] = id;
}

void OpenGLRenderer::unbindTextures() {
    for (int i = 0; i < textureUnitCount; i++) {
        // Switching through changeTextureUnit keeps the recorded unit in step with OpenGL. The
        // last unit is the active one when the loop ends.
        changeTextureUnit(i);
        glBindTexture(GL_TEXTURE_1D, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        // These two targets exist only with their extensions; binding to them without would raise
        // an OpenGL error.
        if (GL_EXT_texture3D) glBindTexture(GL_TEXTURE_3D_EXT, 0);
        if (GL_ARB_texture_cube_map) glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, 0);
    }
}

// Render targets ------------------------------------------------------------

// Colour formats a framebuffer can draw into: like a pbuffer bound as an
// RGBA texture, every target has four channels of the format's width.
static GLenum renderTargetFormat(int format) {
    // The number of channels is dropped and only width and number type survive: FORMAT_I16F and
    // FORMAT_RGB16F both give GL_RGBA_FLOAT16_ATI. Formats outside the four ranges give 0, which
    // createRenderTarget refuses.
    if (format >= FORMAT_I8 && format <= FORMAT_RGBA8) return GL_RGBA8;
    if (format >= FORMAT_I16 && format <= FORMAT_RGBA16) return GL_RGBA16;
    if (format >= FORMAT_I16F && format <= FORMAT_RGBA16F) return GL_RGBA_FLOAT16_ATI;
    if (format >= FORMAT_I32F && format <= FORMAT_RGBA32F) return GL_RGBA_FLOAT32_ATI;
    return 0;
}

// The texture object's filters, wrapping and level 0 of every face.
static void setUpTargetTexture(const Texture &texture, GLenum internal, bool mipmaps) {
    // Works on the texture the caller has bound to the active unit. Unlike createTexture, a
    // nearest texture keeps nearest filtering within its mipmaps too.
    const bool cube = texture.textureKind == TEXTYPE_CUBEMAP;
    const GLenum target = cube ? GL_TEXTURE_CUBE_MAP_ARB : GL_TEXTURE_2D;
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, texture.nearest ? GL_NEAREST : GL_LINEAR);
    GLint minFilter;
    if (texture.nearest) {
        minFilter = mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
    } else {
        minFilter = mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
    }
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
    const int faces = cube ? 6 : 1;
    for (int f = 0; f < faces; f++) {
        const GLenum faceTarget = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + f : GL_TEXTURE_2D;
        // The null pointer reserves storage without defining its contents. No pixels are read, so
        // the RGBA byte pair merely has to be valid and serves the float formats as well.
        glTexImage2D(faceTarget, 0, internal, texture.width, texture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
}

// Tries a pbuffer first and falls back to a framebuffer object. The record is left unchanged until
// one of the two is under way, so a refused pbuffer does not affect the second attempt.
bool OpenGLRenderer::createRenderTarget(Texture &texture) {
    if (texture.format >= FORMAT_DXT1 && texture.format <= FORMAT_ATI2) return false;
    const GLenum internal = renderTargetFormat(texture.format);
    if (internal == 0) return false;
    if (texture.textureKind != TEXTYPE_2D && texture.textureKind != TEXTYPE_CUBEMAP) return false;
    if (texture.width <= 0 || texture.height <= 0) return false;

    PBufferRequest request;
    request.width = texture.width;
    request.height = texture.height;
    // The comparisons rely on the format order and on the checks above having removed everything
    // beyond FORMAT_RGBA32F. FORMAT_RGB16F is past FORMAT_RGBA8 but not past FORMAT_RGBA16F, so it
    // asks for 16 bits, with 3 channels and floating set.
    request.bitsPerChannel = texture.format <= FORMAT_RGBA8 ? 8 : texture.format <= FORMAT_RGBA16F ? 16 : 32;
    request.channels = getChannelCount(texture.format);
    request.floating = texture.format >= FORMAT_I16F && texture.format <= FORMAT_RGBA32F;
    request.cubeMap = texture.textureKind == TEXTYPE_CUBEMAP;
    // The chain of a bound pbuffer image is made by the driver as the image
    // arrives, so it needs generated mipmaps.
    request.mipmapped = texture.mipmapped && GL_SGIS_generate_mipmap;
    // Null when drawing goes to the window or to a framebuffer object; otherwise the pbuffer that
    // is being drawn into now.
    const PBuffer *current = currentRenderTarget != TEXTURE_NONE ? pbufferOf(textures[currentRenderTarget]) : nullptr;
    PBuffer *pbuffer = createPBuffer(request, current);
    if (pbuffer != nullptr) {
        // Without generated mipmaps the record is marked as having none. Otherwise the texture
        // would get a mipmap filter with no levels to read. The framebuffer path keeps the
        // caller's wish, since it builds its levels with glGenerateMipmapEXT.
        texture.mipmapped = request.mipmapped;
        createPBufferTexture(texture, internal);
        texture.images[0] = new RenderTarget{pbuffer, 0, 0};
        texture.isRenderTarget = true;
        return true;
    }
    return haveFramebufferObjects() && createFramebufferTarget(texture, internal);
}

void OpenGLRenderer::createPBufferTexture(Texture &texture, unsigned int internal) {
    const GLenum target = targetOf(texture.textureKind);
    glGenTextures(1, &texture.glTexID);
    glBindTexture(target, texture.glTexID);
    // Set before level 0 is specified, because generation is triggered by changes to that level.
    if (texture.mipmapped) glTexParameteri(target, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
    setUpTargetTexture(texture, internal, texture.mipmapped);
    restoreBinding(textures, currentTextures[currentTextureUnit], target);
}

bool OpenGLRenderer::createFramebufferTarget(Texture &texture, unsigned int internal) {
    const bool cube = texture.textureKind == TEXTYPE_CUBEMAP;
    const GLenum target = cube ? GL_TEXTURE_CUBE_MAP_ARB : GL_TEXTURE_2D;
    glGenTextures(1, &texture.glTexID);
    glBindTexture(target, texture.glTexID);
    setUpTargetTexture(texture, internal, texture.mipmapped);
    // Defines the smaller levels at once, so that the mipmap filter finds a complete chain even
    // before anything has been drawn.
    if (texture.mipmapped) glGenerateMipmapEXT(target);

    // The empty parentheses zero the members. The null pbuffer is what later makes pbufferOf, and
    // so changeRenderTarget, treat this as a framebuffer object.
    RenderTarget *rt = new RenderTarget();
    glGenRenderbuffersEXT(1, &rt->depthBuffer);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, rt->depthBuffer);
    // The depth buffer has the texture's exact size, as this extension requires all attachments to
    // have equal dimensions.
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, texture.width, texture.height);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);

    // Attach while the window's framebuffer is not current, then go back
    // to whichever framebuffer was drawn into.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previous);
    glGenFramebuffersEXT(1, &rt->framebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, rt->framebuffer);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                            cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB : GL_TEXTURE_2D, texture.glTexID, 0);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, rt->depthBuffer);
    const GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, (GLuint) previous);
    restoreBinding(textures, currentTextures[currentTextureUnit], target);

    // Completeness can only be judged once everything is attached, so a refusal by the driver is
    // undone here. images[0] and isRenderTarget are not yet set, and with glTexID back at 0 the
    // record holds nothing that was deleted.
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
        glDeleteFramebuffersEXT(1, &rt->framebuffer);
        glDeleteRenderbuffersEXT(1, &rt->depthBuffer);
        delete rt;
        glDeleteTextures(1, &texture.glTexID);
        texture.glTexID = 0;
        return false;
    }
    texture.images[0] = rt;
    texture.isRenderTarget = true;
    return true;
}

void OpenGLRenderer::finishRenderTarget(TextureID id) {
    const Texture &texture = textures[id];
    // A pbuffer's levels are generated as its image arrives, so only framebuffer objects need the
    // explicit rebuild.
    if (!texture.mipmapped || texture.glTexID == 0 || pbufferOf(texture) != nullptr) return;
    const GLenum target = targetOf(texture.textureKind);
    glBindTexture(target, texture.glTexID);
    glGenerateMipmapEXT(target);
    restoreBinding(textures, currentTextures[currentTextureUnit], target);
}

void OpenGLRenderer::changeRenderTarget(TextureID target, TextureID, int) {
    if (target == currentRenderTarget) return;
    assert(target == TEXTURE_NONE || (target >= 0 && (unsigned int) target < textures.getCount()));
    // A texture that is no render target is ignored without a message, and drawing stays where it
    // was.
    if (target != TEXTURE_NONE && !textures[target].isRenderTarget) return;
    // Both run before the context or framebuffer is switched, so the OpenGL calls they make still
    // go to the target being left.
    reset();
    apply();

    // Leave the current target for the window.
    bool contextChanged = false;
    // The viewport is read only when leaving the window, which also picks up a resize. With an
    // 800x600 window, going to a 256x256 target saves 800x600; moving on to a second target saves
    // nothing, as the viewport is then the first target's; returning restores 800x600.
    if (currentRenderTarget == TEXTURE_NONE) {
        glGetIntegerv(GL_VIEWPORT, windowViewport);
    } else if (const PBuffer *leaving = pbufferOf(textures[currentRenderTarget])) {
        // Even a move from one pbuffer to another passes through the window's context, so a
        // framebuffer object entered next is bound in that context.
        makeWindowCurrent(*leaving);
        contextChanged = true;
    } else {
        // The mipmaps are rebuilt from the finished drawing on each departure, whether to the
        // window or to another target.
        finishRenderTarget(currentRenderTarget);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    }

    if (target == TEXTURE_NONE) {
        glViewport(windowViewport[0], windowViewport[1], windowViewport[2], windowViewport[3]);
    } else {
        const Texture &texture = textures[target];
        if (const PBuffer *entering = pbufferOf(texture)) {
            makePBufferCurrent(*entering);
            contextChanged = true;
        } else {
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<RenderTarget *>(texture.images[0])->framebuffer);
        }
        glViewport(0, 0, texture.width, texture.height);
    }
    // The current copy's texture unit is the one every context is left at.
    if (contextChanged) glActiveTextureARB(GL_TEXTURE0_ARB + currentTextureUnit);
    currentRenderTarget = target;
}

// TEXTURE_NONE stands for the window; if the window is already current, the call returns at once.
void OpenGLRenderer::resetRenderTarget() { changeRenderTarget(TEXTURE_NONE, TEXTURE_NONE, 0); }
