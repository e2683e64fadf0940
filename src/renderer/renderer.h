// Renderer: the drawing interface the application talks to instead of the
// graphics API. It owns a texture table and a shader table and hands out
// integer handles into them.
//
// Rule: select, then apply. The inline setters only write the selected copy
// of the render state; apply() pushes it through the change operations
// (each skips what the current copy says is already set) and then resets
// the selection to the defaults, so one draw's state never leaks into the
// next. Code outside the renderer never sets blend, depth, mask or texture
// state on the graphics API itself.
#pragma once

#include <cstddef>

#include <cassert>

#include "renderer/render_handles.h"
#include "utilities/array.h"
#include "utilities/vector_math.h"

class Image;
class Image3D;

// Texture kinds.
constexpr int TEXTYPE_2D = 0;
constexpr int TEXTYPE_CUBEMAP = 1;
constexpr int TEXTYPE_3D = 2;

// Flags of addTexture.
constexpr unsigned int TEX_NORMALMAP = 0x1;   // height map, made into a normal map
constexpr unsigned int TEX_KEEPHEIGHT = 0x2;  // with TEX_NORMALMAP: height into alpha
constexpr unsigned int TEX_NOMIPMAPS = 0x4;   // level 0 only
constexpr unsigned int TEX_NEAREST = 0x8;     // nearest filtering
constexpr unsigned int TEX_CLAMP_S = 0x100;
constexpr unsigned int TEX_CLAMP_T = 0x200;
constexpr unsigned int TEX_CLAMP_R = 0x400;

// Blend factors, blend modes and depth functions carry the OpenGL
// enumerants' values, so they reach the API unchanged.
constexpr int ZERO = 0;
constexpr int ONE = 1;
constexpr int SRC_COLOR = 0x0300;
constexpr int ONE_MINUS_SRC_COLOR = 0x0301;
constexpr int SRC_ALPHA = 0x0302;
constexpr int ONE_MINUS_SRC_ALPHA = 0x0303;
constexpr int DST_ALPHA = 0x0304;
constexpr int ONE_MINUS_DST_ALPHA = 0x0305;
constexpr int DST_COLOR = 0x0306;
constexpr int ONE_MINUS_DST_COLOR = 0x0307;
constexpr int SRC_ALPHA_SATURATE = 0x0308;

constexpr int BM_ADD = 0x8006;
constexpr int BM_MIN = 0x8007;
constexpr int BM_MAX = 0x8008;
constexpr int BM_SUBTRACT = 0x800A;
constexpr int BM_REVERSE_SUBTRACT = 0x800B;

constexpr int NEVER = 0x0200;
constexpr int LESS = 0x0201;
constexpr int EQUAL = 0x0202;
constexpr int LEQUAL = 0x0203;
constexpr int GREATER = 0x0204;
constexpr int NOTEQUAL = 0x0205;
constexpr int GEQUAL = 0x0206;
constexpr int ALWAYS = 0x0207;

constexpr int BLENDING_NONE = -1;  // as source factor: blending off
constexpr int DEPTH_NONE = -1;     // depth test off

// Write mask bits.
constexpr int MASK_DEPTH = 0x1;
constexpr int MASK_RED = 0x2;
constexpr int MASK_GREEN = 0x4;
constexpr int MASK_BLUE = 0x8;
constexpr int MASK_ALPHA = 0x10;
constexpr int MASK_COLOR = MASK_RED | MASK_GREEN | MASK_BLUE | MASK_ALPHA;
constexpr int MASK_ALL = MASK_DEPTH | MASK_COLOR;

// Texture combine modes of one unit (colour and alpha separately).
constexpr int COMBINE_DEFAULT = 0;  // leave the combiner as it is
constexpr int COMBINE_MODULATE = 1;
constexpr int COMBINE_DOT3 = 2;
constexpr int COMBINE_DOT3_NEXT = 3;
constexpr int COMBINE_ADD = 4;
constexpr int COMBINE_REPLACE = 5;
constexpr int COMBINE_PREVIOUS = 6;
constexpr int COMBINE_LERP_PRIMARY = 7;
constexpr int COMBINE_LERP_TEXTURE = 8;
constexpr int COMBINE_LERP_TEXALPHA = 9;

// The arrays of per-unit state hold this many units.
constexpr int MAX_TEXTURE_UNITS = 16;

// One record of the texture table.
struct Texture {
    unsigned int glTexID;  // the texture object; 0 marks a free slot
    int textureKind;       // TEXTYPE_
    int width, height, depth;
    int format;            // FORMAT_ of the image
    // 2D: the Image in [0]; cube map: six face Images (+x, -x, +y, -y, +z, -z);
    // 3D: the Image3D in [0]; render target: its RenderTarget data in [0].
    // The texture owns them.
    void *images[6];
    bool clampS, clampT, clampR;
    bool mipmapped;        // more than one level (render target: mipmaps wanted)
    bool nearest;
    bool isRenderTarget;
};

// One record of the shader table.
struct Shader {
    unsigned int program;  // 0 marks a free slot
    unsigned int vertexShader;
    unsigned int fragmentShader;
};

class Renderer {
public:
    Renderer();
    virtual ~Renderer();

    // Graphics-API work, implemented by OpenGLRenderer ---------------------
    virtual bool createRenderTarget(Texture &texture) = 0;
    virtual bool createTexture(Texture &texture) = 0;
    virtual void deleteTexture(Texture &texture) = 0;
    virtual void unbindTextures() = 0;
    virtual bool createShader(Shader &shader, const char *vsText, const char *fsText) = 0;
    virtual void deleteShader(Shader &shader) = 0;

    virtual void changeRenderTarget(TextureID target, TextureID depthTarget, int face) = 0;
    virtual void resetRenderTarget() = 0;
    virtual void assignSamplers() = 0;
    virtual void changeTextureUnit(int unit) = 0;
    virtual void changeTexture(TextureID texture) = 0;
    virtual void changeTextureCombine(int colorCombine, int alphaCombine) = 0;
    virtual void changeShader(ShaderID shader) = 0;

    // Uniforms of the current shader (the one the last apply() made current).
    virtual void setShaderConstant1f(const char *name, float value) = 0;
    virtual void setShaderConstant2f(const char *name, const vec2 &value) = 0;
    virtual void setShaderConstant3f(const char *name, const vec3 &value) = 0;
    virtual void setShaderConstant4f(const char *name, const vec4 &value) = 0;
    virtual void setShaderConstant3x3f(const char *name, const float *value) = 0;  // row-major
    virtual void setShaderConstant4x4f(const char *name, const mat4 &value) = 0;
    virtual void setShaderConstantArray3f(const char *name, const vec3 *values, int count) = 0;
    virtual void setShaderConstantArray4f(const char *name, const vec4 *values, int count) = 0;

    virtual void changeBlendState(int srcFactor, int destFactor, int blendMode) = 0;
    virtual void changeDepthFunc(int depthFunc) = 0;
    virtual void changeMask(int mask) = 0;
    virtual void changeVSync(bool on) = 0;
    virtual void applyAnisotropy(TextureID texture, bool flag) = 0;

    // State model -------------------------------------------------------------
    void reset();            // selected copy to the defaults
    void apply();            // push the selected copy, then reset()
    void resetToDefaults();  // current copy to a fresh context's state, then reset()
    void clear();            // release every texture and shader

    // Makers ---------------------------------------------------------------
    // Each returns TEXTURE_NONE / SHADER_NONE on failure, with the reason in
    // the ErrorLog. The Image overloads take ownership of the image, also on
    // failure.
    TextureID addTexture(const char *fileName, unsigned int flags);
    TextureID addTexture(Image *image, unsigned int flags);
    TextureID addTexture(Image3D *image, unsigned int flags);
    // Several textures from files, as addTexture(fileName, flags) makes them
    // one after another: the files are read and prepared (grey scale,
    // normal map, mipmaps) side by side on the process's job pool, then
    // made in their order. At the first that cannot be read or made the
    // rest are dropped, as a caller that stops at a failure would have
    // left them, and only that one's reason goes to the ErrorLog. ids[i]
    // gets each id (TEXTURE_NONE from the first failure on); returns the
    // count made.
    size_t addTextures(const char *const *fileNames, const unsigned int *flags, size_t count, TextureID *ids);
    // A texture to draw into: kind TEXTYPE_2D or TEXTYPE_CUBEMAP, an
    // uncompressed format; mipmaps are regenerated after each use.
    TextureID addRenderTarget(int width, int height, int format, int kind, bool mipmapped, bool nearest);
    ShaderID addShader(const char *fileName, const char *header);
    // Why the latest addShader gave SHADER_NONE: the file itself (missing,
    // unreadable, too large, without a section marker; the ErrorLog says
    // which) or the build of its stages (the compiler's and linker's lines).
    enum ShaderFailure { SHADER_FILE_FAILED, SHADER_BUILD_FAILED };
    ShaderFailure getLastShaderFailure() const { return lastShaderFailure; }

    // Table maintenance.
    TextureID insertTexture(Texture &texture);
    void removeTexture(TextureID texture);
    ShaderID insertShader(Shader &shader);
    void removeShader(ShaderID shader);

    // Inline setters: only the selected copy changes.
    void setShader(ShaderID shader) { selectedShader = shader; }
    void setTexture(TextureID texture) { selectedTextures[0] = texture; }
    void setTexture(const char *samplerName, TextureID texture) {
        assert(nSelectedTextureNames < MAX_TEXTURE_UNITS);
        selectedTextureNames[nSelectedTextureNames] = samplerName;
        selectedTextures[nSelectedTextureNames++] = texture;
    }
    void setTextureCombine(int unit, int colorCombine, int alphaCombine) {
        selectedColorCombine[unit] = colorCombine;
        selectedAlphaCombine[unit] = alphaCombine;
    }
    void setBlending(int srcFactor, int destFactor, int blendMode = BM_ADD) {
        selectedSrc = srcFactor;
        selectedDest = destFactor;
        selectedBlendMode = blendMode;
    }
    void setDepthFunc(int depthFunc) { selectedDepthFunc = depthFunc; }
    void setMask(int mask) { selectedMask = mask; }

    // Read-only views, for the program's own checks and for tests.
    int getTextureUnitCount() const { return textureUnitCount; }
    int getMaxAnisotropy() const { return maxAnisotropy; }
    unsigned int getTextureCount() const { return textures.getCount(); }
    unsigned int getTextureCapacity() const { return textures.getCapacity(); }
    unsigned int getShaderCount() const { return shaders.getCount(); }
    unsigned int getShaderCapacity() const { return shaders.getCapacity(); }
    const Texture &getTexture(TextureID texture) const;
    const Shader &getShader(ShaderID shader) const;
    ShaderID getCurrentShader() const { return currentShader; }
    TextureID getCurrentTexture(int unit) const { return currentTextures[unit]; }
    TextureID getCurrentRenderTarget() const { return currentRenderTarget; }
    int getCurrentTextureUnit() const { return currentTextureUnit; }

protected:
    Array<Texture> textures;
    int textureUnitCount;
    int currentTextureUnit;
    int maxAnisotropy;

    TextureID selectedTextures[MAX_TEXTURE_UNITS];
    TextureID currentTextures[MAX_TEXTURE_UNITS];
    int selectedColorCombine[MAX_TEXTURE_UNITS];
    int currentColorCombine[MAX_TEXTURE_UNITS];
    int selectedAlphaCombine[MAX_TEXTURE_UNITS];
    int currentAlphaCombine[MAX_TEXTURE_UNITS];
    const char *selectedTextureNames[MAX_TEXTURE_UNITS];
    int nSelectedTextureNames;

    Array<Shader> shaders;
    ShaderID currentShader, selectedShader;
    ShaderFailure lastShaderFailure = SHADER_FILE_FAILED;

    TextureID currentRenderTarget;

    int currentSrc, selectedSrc;
    int currentDest, selectedDest;
    int currentBlendMode, selectedBlendMode;
    int currentDepthFunc, selectedDepthFunc;
    int currentMask, selectedMask;

    bool useRGBA;
    bool anisotropyArgument;

    // Makes a texture record from a filled one (images already in place):
    // createTexture, then the table; on failure the images are deleted.
    TextureID finishTexture(Texture &texture);
    // A 2D texture's image from its file, prepared for its flags (the part
    // of the work that needs no graphics API, safe on any thread); null when
    // the file cannot be read.
    Image *readTextureImage(const char *fileName, unsigned int flags) const;
    // Grey scale, normal map and mipmaps where the flags ask for them.
    static void prepareTextureImage(Image *image, unsigned int flags, bool rgba);
    // The record of a prepared 2D image (taken over, also on failure).
    TextureID makeTexture2D(Image *image, unsigned int flags);
    // Deletes the images a (non-render-target) record owns.
    static void deleteImages(Texture &texture);
};
