// The API-independent half of the renderer: the two tables, the texture
// and shader makers, and the select-then-apply state model.
#include "renderer/renderer.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "image/image.h"
#include "renderer/shader_file.h"
#include "utilities/error_log.h"
#include "utilities/file_system.h"
#include "utilities/job_pool.h"

// Shader files above this size are refused rather than read whole.
static const long long maxShaderFileSize = 16ll * 1024 * 1024;

static void addLoadError(const char *fileName) {
    std::string line = "Couldn't load \"";
    line += fileName;
    line += "\"";
    addToLog(line.c_str());
}

// The current copies describe a context nothing has been set on yet, the selected copies the
// defaults reset() restores. They differ on purpose where a draw's default is not the context's:
// the depth test is off (DEPTH_NONE) but LEQUAL is selected, so the first apply() has a change to
// make.
Renderer::Renderer()
    : textureUnitCount(1), currentTextureUnit(0), maxAnisotropy(1), nSelectedTextureNames(0),
      currentShader(SHADER_NONE), selectedShader(SHADER_NONE), currentRenderTarget(TEXTURE_NONE),
      currentSrc(BLENDING_NONE), selectedSrc(BLENDING_NONE), currentDest(BLENDING_NONE),
      selectedDest(BLENDING_NONE), currentBlendMode(BM_ADD), selectedBlendMode(BM_ADD),
      currentDepthFunc(DEPTH_NONE), selectedDepthFunc(LEQUAL), currentMask(MASK_ALL),
      selectedMask(MASK_ALL), useRGBA(false), anisotropyArgument(false) {
    for (int i = 0; i < MAX_TEXTURE_UNITS; i++) {
        selectedTextures[i] = currentTextures[i] = TEXTURE_NONE;
        selectedColorCombine[i] = selectedAlphaCombine[i] = COMBINE_DEFAULT;
        currentColorCombine[i] = currentAlphaCombine[i] = COMBINE_MODULATE;
        selectedTextureNames[i] = nullptr;
    }
}

// The tables' arrays go with the Array members; nothing of the graphics
// API is touched here (clear() does that while the context is alive). A
// renderer dropped without clear() still frees the images its live
// records own, so they are not lost.
Renderer::~Renderer() {
    // Render targets are passed over because their images[0] holds RenderTarget data, which
    // deleteImages() would delete as an Image.
    for (unsigned int i = 0; i < textures.getCount(); i++) {
        if (textures[i].glTexID != 0 && !textures[i].isRenderTarget) deleteImages(textures[i]);
    }
}

// Only the selected copy changes, so nothing reaches the graphics API until the next apply(). The
// old sampler names stay in their array; a zero count is what retires them.
void Renderer::reset() {
    for (int i = 0; i < MAX_TEXTURE_UNITS; i++) {
        selectedTextures[i] = TEXTURE_NONE;
        selectedColorCombine[i] = COMBINE_DEFAULT;
        selectedAlphaCombine[i] = COMBINE_DEFAULT;
    }
    nSelectedTextureNames = 0;
    selectedShader = SHADER_NONE;
    selectedSrc = BLENDING_NONE;
    selectedDest = BLENDING_NONE;
    selectedBlendMode = BM_ADD;
    selectedDepthFunc = LEQUAL;
    selectedMask = MASK_ALL;
}

// A texture the draw did not select is switched off, not kept: if one draw used texture 5 on unit
// 0 and the next selects none, the loop compares -1 with 5 and changes the unit to TEXTURE_NONE.
// The shader goes first so that assignSamplers() runs with it current, and reset() goes last
// because every step before it reads the selection.
void Renderer::apply() {
    changeShader(selectedShader);
    assignSamplers();
    // A unit whose texture and combine modes are already current is not
    // visited at all, so repeating a draw's state does not even switch the
    // active unit.
    for (int i = 0; i < textureUnitCount; i++) {
        if (selectedTextures[i] == currentTextures[i] && selectedColorCombine[i] == currentColorCombine[i] &&
            selectedAlphaCombine[i] == currentAlphaCombine[i]) {
            continue;
        }
        // The two calls below take no unit number and act on the active one, so the switch has to
        // precede them.
        changeTextureUnit(i);
        changeTexture(selectedTextures[i]);
        changeTextureCombine(selectedColorCombine[i], selectedAlphaCombine[i]);
    }
    changeBlendState(selectedSrc, selectedDest, selectedBlendMode);
    changeDepthFunc(selectedDepthFunc);
    changeMask(selectedMask);
    reset();
}

// Makes no graphics API call; it only rewrites what the renderer believes. Use it when the context
// really is in its initial state, since otherwise the change operations would skip work that is
// still needed.
void Renderer::resetToDefaults() {
    for (int i = 0; i < MAX_TEXTURE_UNITS; i++) {
        currentTextures[i] = TEXTURE_NONE;
        currentColorCombine[i] = COMBINE_MODULATE;
        currentAlphaCombine[i] = COMBINE_MODULATE;
    }
    currentTextureUnit = 0;
    currentShader = SHADER_NONE;
    currentRenderTarget = TEXTURE_NONE;
    currentSrc = BLENDING_NONE;
    currentDest = BLENDING_NONE;
    currentBlendMode = BM_ADD;
    currentDepthFunc = DEPTH_NONE;
    currentMask = MASK_ALL;
    reset();
}

// Applying the defaults first lets go of the shader and textures in use before they are deleted.
// It needs a live context. The tables keep their length: each slot is only marked free, and later
// inserts fill it again.
void Renderer::clear() {
    reset();
    apply();
    unbindTextures();
    // Testing before decrementing suits the unsigned index: a count of 3 visits 2, 1, 0, and an
    // empty table visits nothing.
    for (unsigned int i = textures.getCount(); i-- > 0;) removeTexture((TextureID) i);
    for (unsigned int i = shaders.getCount(); i-- > 0;) removeShader((ShaderID) i);
}

// Takes the lowest free slot before growing the table, so handles of live textures never move.
// With glTexID values 7, 0, 9 the new texture gets handle 1. The record must already have a
// nonzero glTexID, or its slot would count as free. The table's copy owns the images from here on.
TextureID Renderer::insertTexture(Texture &texture) {
    unsigned int index = textures.getCount();
    for (unsigned int i = 0; i < textures.getCount(); i++) {
        if (textures[i].glTexID == 0) {
            index = i;
            break;
        }
    }
    if (index < textures.getCount()) {
        textures[index] = texture;
    } else {
        index = textures.add(texture);
    }
    // Works by handle, so the record has to be in the table first.
    applyAnisotropy((TextureID) index, anisotropyArgument);
    return (TextureID) index;
}

// The pointers are untyped, so textureKind decides which type each is deleted as; it must match
// what was stored. Not for render targets.
void Renderer::deleteImages(Texture &texture) {
    switch (texture.textureKind) {
    case TEXTYPE_2D:
        delete static_cast<Image *>(texture.images[0]);
        break;
    case TEXTYPE_CUBEMAP:
        for (int i = 0; i < 6; i++) delete static_cast<Image *>(texture.images[i]);
        break;
    case TEXTYPE_3D:
        delete static_cast<Image3D *>(texture.images[0]);
        break;
    }
    // Cleared pointers make a second call on the same record harmless.
    for (int i = 0; i < 6; i++) texture.images[i] = nullptr;
}

// A slot that is already free is ignored, but TEXTURE_NONE fails the assertion.
void Renderer::removeTexture(TextureID id) {
    assert(id >= 0 && (unsigned int) id < textures.getCount());
    if (textures[id].glTexID == 0) return;
    // A texture still bound, or still drawn into, is let go first: its slot
    // may be reused, and a stale current copy would then skip binding the
    // new texture of the same handle.
    if (currentRenderTarget == id) resetRenderTarget();
    for (int unit = 0; unit < textureUnitCount; unit++) {
        if (currentTextures[unit] == id) {
            changeTextureUnit(unit);
            changeTexture(TEXTURE_NONE);
        }
    }
    Texture &texture = textures[id];
    deleteTexture(texture);
    if (!texture.isRenderTarget) deleteImages(texture);
    // Marked free only after deleteTexture() has had the object's name. The record stays in place,
    // which keeps the other handles valid.
    texture.glTexID = 0;
}

// Slots are reused as in insertTexture(), with program 0 as the free mark.
ShaderID Renderer::insertShader(Shader &shader) {
    for (unsigned int i = 0; i < shaders.getCount(); i++) {
        if (shaders[i].program == 0) {
            shaders[i] = shader;
            return (ShaderID) i;
        }
    }
    return (ShaderID) shaders.add(shader);
}

void Renderer::removeShader(ShaderID id) {
    assert(id >= 0 && (unsigned int) id < shaders.getCount());
    Shader &shader = shaders[id];
    if (shader.program == 0) return;
    if (currentShader == id) changeShader(SHADER_NONE);  // as for textures: the slot may be reused
    deleteShader(shader);
    shader.program = 0;
}

// A removed texture's handle still passes the assertion and yields a record whose glTexID is 0,
// until the slot is reused.
const Texture &Renderer::getTexture(TextureID id) const {
    assert(id >= 0 && (unsigned int) id < textures.getCount());
    return textures[id];
}

const Shader &Renderer::getShader(ShaderID id) const {
    assert(id >= 0 && (unsigned int) id < shaders.getCount());
    return shaders[id];
}

// Either way the caller no longer owns the images: the table has them, or they are gone.
TextureID Renderer::finishTexture(Texture &texture) {
    if (createTexture(texture)) return insertTexture(texture);
    deleteImages(texture);
    return TEXTURE_NONE;
}

TextureID Renderer::addRenderTarget(int width, int height, int format, int kind, bool mipmapped, bool nearest) {
    Texture texture;
    // Zeroing leaves the image pointers null and clampR false.
    std::memset(&texture, 0, sizeof(texture));
    texture.textureKind = kind;
    texture.width = width;
    texture.height = height;
    texture.depth = 1;
    texture.format = format;
    texture.clampS = texture.clampT = true;
    texture.mipmapped = mipmapped;
    texture.nearest = nearest;
    texture.isRenderTarget = true;
    // There is no caller's image to delete on failure, so this bypasses finishTexture().
    if (!createRenderTarget(texture)) return TEXTURE_NONE;
    return insertTexture(texture);
}

// Makers --------------------------------------------------------------------

Image *Renderer::readTextureImage(const char *fileName, unsigned int flags) const {
    Image *image = new Image();
    // A height map does not get its levels filled on loading, because prepareTextureImage() builds
    // them after the conversion to normals. TEX_NOMIPMAPS is tested first and wins when both flags
    // are set.
    int mode = MIPMAPS_CREATE;
    if (flags & TEX_NOMIPMAPS) {
        mode = MIPMAPS_NONE;
    } else if (flags & TEX_NORMALMAP) {
        mode = MIPMAPS_ALLOCATE;
    }
    if (!image->loadImage(fileName, useRGBA, (MIPMAP_MODE) mode)) {
        delete image;
        return nullptr;
    }
    prepareTextureImage(image, flags, useRGBA);
    return image;
}

void Renderer::prepareTextureImage(Image *image, unsigned int flags, bool rgba) {
    // Without TEX_NORMALMAP the image passes through untouched, with whatever levels it came with.
    // The order matters: heights are read from a single channel, and the smaller levels are made
    // from the finished normals.
    if (flags & TEX_NORMALMAP) {
        if (image->getFormat() != FORMAT_I8) image->toGrayScale(rgba, false);
        image->toNormalMap(rgba, (flags & TEX_KEEPHEIGHT) != 0);
        image->createMipMaps();
    }
}

TextureID Renderer::makeTexture2D(Image *image, unsigned int flags) {
    Texture texture;
    std::memset(&texture, 0, sizeof(texture));
    texture.textureKind = TEXTYPE_2D;
    texture.width = image->getWidth(0);
    texture.height = image->getHeight(0);
    texture.depth = 1;
    texture.format = image->getFormat();
    texture.images[0] = image;
    texture.clampS = (flags & TEX_CLAMP_S) != 0;
    texture.clampT = (flags & TEX_CLAMP_T) != 0;
    texture.nearest = (flags & TEX_NEAREST) != 0;
    // Taken from the levels the image really has, not from the flags.
    texture.mipmapped = image->getMipMapCount() > 1;
    return finishTexture(texture);
}

TextureID Renderer::addTexture(const char *fileName, unsigned int flags) {
    Image *image = readTextureImage(fileName, flags);
    if (image == nullptr) {
        addLoadError(fileName);
        return TEXTURE_NONE;
    }
    return makeTexture2D(image, flags);
}

// TEX_NOMIPMAPS has no effect here; the levels already in the image decide.
TextureID Renderer::addTexture(Image *image, unsigned int flags) {
    prepareTextureImage(image, flags, useRGBA);
    return makeTexture2D(image, flags);
}

size_t Renderer::addTextures(const char *const *fileNames, const unsigned int *flags, size_t count,
                             TextureID *ids) {
    // Reading and preparing is most of the time (a height map turned into
    // a normal map with its mipmaps: about 10 ms); the records and the
    // uploads stay on this thread, in order.
    std::vector<Image *> images(count, nullptr);
    // Each index writes only its own element of images, so the ranges need no lock. A failed read
    // just leaves null, and logging waits for the loop below.
    JobPool::process().forRanges(count, 5e6, [&](size_t first, size_t end) {
        for (size_t i = first; i < end; i++) images[i] = readTextureImage(fileNames[i], flags[i]);
    });
    size_t made = 0;
    bool failed = false;
    for (size_t i = 0; i < count; i++) {
        ids[i] = TEXTURE_NONE;
        if (failed) {
            // No record owns these images yet, so they are freed here. If the second of four files
            // is missing, the first keeps its handle, the other three ids are TEXTURE_NONE, the
            // last two images are deleted and 1 is returned.
            delete images[i];
            continue;
        }
        if (images[i] == nullptr) {
            addLoadError(fileNames[i]);
            failed = true;
            continue;
        }
        ids[i] = makeTexture2D(images[i], flags[i]);
        // The image was already deleted by finishTexture().
        if (ids[i] == TEXTURE_NONE) {
            failed = true;
        } else {
            made++;
        }
    }
    return made;
}

TextureID Renderer::addTexture(Image3D *image, unsigned int flags) {
    // Has to come before the level count is read for mipmapped below.
    if (!(flags & TEX_NOMIPMAPS)) image->createMipMaps();
    Texture texture;
    std::memset(&texture, 0, sizeof(texture));
    texture.textureKind = TEXTYPE_3D;
    texture.width = image->getWidth(0);
    texture.height = image->getHeight(0);
    texture.depth = image->getDepth(0);
    texture.format = image->getFormat();
    texture.images[0] = image;
    texture.clampS = (flags & TEX_CLAMP_S) != 0;
    texture.clampT = (flags & TEX_CLAMP_T) != 0;
    texture.clampR = (flags & TEX_CLAMP_R) != 0;
    texture.nearest = (flags & TEX_NEAREST) != 0;
    texture.mipmapped = image->getMipMapCount() > 1;
    return finishTexture(texture);
}

ShaderID Renderer::addShader(const char *fileName, const char *header) {
    // Set up front so that every early return below reports the file as the cause. It changes to
    // SHADER_BUILD_FAILED just before the build and stays so after a success, so it means
    // something only when SHADER_NONE came back.
    lastShaderFailure = SHADER_FILE_FAILED;
    // Only a regular file is read, and opening it never waits.
    std::FILE *file = files::openForReading(fileName);
    if (file == nullptr) {
        addLoadError(fileName);
        return SHADER_NONE;
    }
    // Stays -1 when seeking fails, which the check after the size limit catches.
    long long size = -1;
    if (fseeko(file, 0, SEEK_END) == 0) size = (long long) ftello(file);
    if (size > maxShaderFileSize) {
        std::fclose(file);
        const std::string line = "Couldn't load \"" + std::string(fileName) + "\": it is larger than a shader file can be (" +
                                 std::to_string(maxShaderFileSize >> 20) + " MiB)";
        addToLog(line.c_str());
        return SHADER_NONE;
    }
    if (size < 0 || fseeko(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        addLoadError(fileName);
        return SHADER_NONE;
    }
    // One byte more for the terminator, so an empty file still gets a valid empty string.
    char *buffer = static_cast<char *>(std::malloc((size_t) size + 1));
    if (buffer == nullptr) {
        std::fclose(file);
        addLoadError(fileName);
        return SHADER_NONE;
    }
    const size_t got = std::fread(buffer, 1, (size_t) size, file);
    std::fclose(file);
    // Ends the text at what was actually read, which may be less than the measured size.
    buffer[got] = '\0';

    ShaderFileStages stages;
    splitShaderFile(buffer, got, header, stages);
    // The stages are used after this, so they must not point into the buffer.
    std::free(buffer);
    if (!stages.hasVertex && !stages.hasFragment) {
        std::string line = "No \"[Vertex shader]\" or \"[Fragment shader]\" section in \"";
        line += fileName;
        line += "\"";
        addToLog(line.c_str());
        return SHADER_NONE;
    }

    Shader shader = {0, 0, 0};
    lastShaderFailure = SHADER_BUILD_FAILED;
    // One section is enough; the stage the file lacks is passed as null.
    const bool made = createShader(shader, stages.hasVertex ? stages.vertexSource.getString() : nullptr,
                                   stages.hasFragment ? stages.fragmentSource.getString() : nullptr);
    return made ? insertShader(shader) : SHADER_NONE;
}
