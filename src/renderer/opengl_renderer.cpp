// OpenGLRenderer construction and the fixed-function render states: the
// active texture unit, texture combiners, blending, depth test, write masks
// and the swap interval.
#include "renderer/opengl_renderer.h"
#include "renderer/pbuffer.h"

#include "gl/gl_extensions.h"

#include <cstring>

#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif

static_assert(SRC_ALPHA == GL_SRC_ALPHA && ONE_MINUS_SRC_ALPHA == GL_ONE_MINUS_SRC_ALPHA &&
                  DST_COLOR == GL_DST_COLOR && SRC_ALPHA_SATURATE == GL_SRC_ALPHA_SATURATE,
              "blend factors are the GL enumerants");
static_assert(BM_ADD == GL_FUNC_ADD && BM_SUBTRACT == GL_FUNC_SUBTRACT &&
                  BM_REVERSE_SUBTRACT == GL_FUNC_REVERSE_SUBTRACT && BM_MIN == GL_MIN && BM_MAX == GL_MAX,
              "blend modes are the GL enumerants");
static_assert(NEVER == GL_NEVER && LEQUAL == GL_LEQUAL && ALWAYS == GL_ALWAYS && NOTEQUAL == GL_NOTEQUAL,
              "depth functions are the GL enumerants");

int anisotropyFor(const char *rendererName, int driverMaximum) {
    if (driverMaximum < 1) return 1;
    if (rendererName != nullptr &&
        (std::strstr(rendererName, "llvmpipe") != nullptr || std::strstr(rendererName, "softpipe") != nullptr)) {
        return 1;
    }
    return driverMaximum;
}

OpenGLRenderer::OpenGLRenderer() {
    useRGBA = true;
    textureUnitCount = 1;
    if (GL_ARB_multitexture) {
        GLint units = 1;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        if (units > MAX_TEXTURE_UNITS) units = MAX_TEXTURE_UNITS;
        if (units < 1) units = 1;
        textureUnitCount = units;
    }
    maxAnisotropy = 1;
    if (GL_EXT_texture_filter_anisotropic) {
        // The limit is a float on every driver; read it as one.
        GLfloat aniso = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &aniso);
        const GLubyte *name = glGetString(GL_RENDERER);
        maxAnisotropy = anisotropyFor(reinterpret_cast<const char *>(name), aniso >= 1.0f ? (int) aniso : 1);
    }
    glGetIntegerv(GL_VIEWPORT, windowViewport);
    resetToDefaults();
}

OpenGLRenderer::~OpenGLRenderer() {
    // A render target's data and pbuffer are ours to free even when the
    // records were never cleared (the GL objects go with the context). A
    // pbuffer still drawn into hands the thread back to the window first.
    for (unsigned int i = 0; i < textures.getCount(); i++) {
        Texture &t = textures[i];
        if (t.glTexID != 0 && t.isRenderTarget && t.images[0] != nullptr) {
            RenderTarget *rt = static_cast<RenderTarget *>(t.images[0]);
            if (rt->pbuffer != nullptr) {
                if ((TextureID) i == currentRenderTarget) makeWindowCurrent(*rt->pbuffer);
                destroyPBuffer(rt->pbuffer);
            }
            delete rt;
            t.images[0] = nullptr;
        }
    }
}

void OpenGLRenderer::changeTextureUnit(int unit) {
    if (unit == currentTextureUnit) return;
    currentTextureUnit = unit;
    glActiveTextureARB(GL_TEXTURE0_ARB + unit);
}

// One row of the combiner table: the function and up to three sources.
// Each operand is the channel's own (colour or alpha) unless marked.
namespace {
struct CombinerRow {
    GLint function;
    int sourceCount;
    GLint sources[3];
    bool alphaOperand2;  // source 2 is read by its alpha in both combiners
    bool colourOnly;     // the alpha combiner is left alone for this mode
};
}  // namespace

void OpenGLRenderer::setupCombiner(int mode, bool alpha) {
    const GLint unitTexture = GL_TEXTURE0_ARB + currentTextureUnit;
    CombinerRow row;
    switch (mode) {
    case COMBINE_MODULATE: row = {GL_MODULATE, 2, {GL_PREVIOUS_ARB, GL_TEXTURE, 0}, false, false}; break;
    case COMBINE_DOT3: row = {GL_DOT3_RGBA_ARB, 2, {GL_PREVIOUS_ARB, GL_TEXTURE, 0}, false, true}; break;
    case COMBINE_DOT3_NEXT: row = {GL_DOT3_RGBA_ARB, 2, {unitTexture, unitTexture + 1, 0}, false, true}; break;
    case COMBINE_ADD: row = {GL_ADD, 2, {GL_PREVIOUS_ARB, GL_TEXTURE, 0}, false, false}; break;
    case COMBINE_REPLACE: row = {GL_REPLACE, 1, {GL_TEXTURE, 0, 0}, false, false}; break;
    case COMBINE_PREVIOUS: row = {GL_REPLACE, 1, {GL_PREVIOUS_ARB, 0, 0}, false, false}; break;
    case COMBINE_LERP_PRIMARY:
        row = {GL_INTERPOLATE_ARB, 3, {GL_TEXTURE, GL_PREVIOUS_ARB, GL_PRIMARY_COLOR_ARB}, false, false};
        break;
    case COMBINE_LERP_TEXTURE:
        row = {GL_INTERPOLATE_ARB, 3, {GL_PRIMARY_COLOR_ARB, GL_PREVIOUS_ARB, GL_TEXTURE}, false, false};
        break;
    case COMBINE_LERP_TEXALPHA:
        row = {GL_INTERPOLATE_ARB, 3, {GL_PREVIOUS_ARB, GL_TEXTURE, GL_TEXTURE}, true, false};
        break;
    default: return;  // COMBINE_DEFAULT and unknown modes set up nothing
    }
    if (alpha && row.colourOnly) return;

    static const GLenum sourceRGB[3] = {GL_SOURCE0_RGB_ARB, GL_SOURCE1_RGB_ARB, GL_SOURCE2_RGB_ARB};
    static const GLenum operandRGB[3] = {GL_OPERAND0_RGB_ARB, GL_OPERAND1_RGB_ARB, GL_OPERAND2_RGB_ARB};
    static const GLenum sourceA[3] = {GL_SOURCE0_ALPHA_ARB, GL_SOURCE1_ALPHA_ARB, GL_SOURCE2_ALPHA_ARB};
    static const GLenum operandA[3] = {GL_OPERAND0_ALPHA_ARB, GL_OPERAND1_ALPHA_ARB, GL_OPERAND2_ALPHA_ARB};

    glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_COMBINE_ALPHA_ARB : GL_COMBINE_RGB_ARB, row.function);
    for (int i = 0; i < row.sourceCount; i++) {
        GLint operand = alpha ? GL_SRC_ALPHA : GL_SRC_COLOR;
        if (i == 2 && row.alphaOperand2) operand = GL_SRC_ALPHA;
        glTexEnvi(GL_TEXTURE_ENV, alpha ? sourceA[i] : sourceRGB[i], row.sources[i]);
        glTexEnvi(GL_TEXTURE_ENV, alpha ? operandA[i] : operandRGB[i], operand);
    }
}

void OpenGLRenderer::changeTextureCombine(int colorCombine, int alphaCombine) {
    const int unit = currentTextureUnit;
    if (colorCombine == currentColorCombine[unit] && alphaCombine == currentAlphaCombine[unit]) return;

    if (colorCombine == alphaCombine &&
        (colorCombine == COMBINE_MODULATE || colorCombine == COMBINE_ADD || colorCombine == COMBINE_REPLACE)) {
        GLint mode = colorCombine == COMBINE_MODULATE ? GL_MODULATE : colorCombine == COMBINE_ADD ? GL_ADD : GL_REPLACE;
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
    } else {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
        if (colorCombine != currentColorCombine[unit]) setupCombiner(colorCombine, false);
        if (alphaCombine != currentAlphaCombine[unit]) setupCombiner(alphaCombine, true);
    }
    currentColorCombine[unit] = colorCombine;
    currentAlphaCombine[unit] = alphaCombine;
}

void OpenGLRenderer::changeBlendState(int srcFactor, int destFactor, int blendMode) {
    if (srcFactor == BLENDING_NONE) {
        if (currentSrc != BLENDING_NONE) {
            glDisable(GL_BLEND);
            currentSrc = BLENDING_NONE;
        }
        return;
    }
    if (currentSrc == BLENDING_NONE) glEnable(GL_BLEND);
    // The destination factor is remembered while blending is off, so
    // turning it on again with the same pair needs no glBlendFunc; the
    // source factor is compared with the one remembered alongside it.
    if (srcFactor != lastBlendSrc || destFactor != currentDest) {
        glBlendFunc(srcFactor, destFactor);
        lastBlendSrc = srcFactor;
        currentDest = destFactor;
    }
    currentSrc = srcFactor;
    // The blend equation is optional: without its entry point every mode
    // blends as BM_ADD, and the current copy keeps saying so.
    if (blendMode != currentBlendMode && glBlendEquationEXT != nullptr) {
        glBlendEquationEXT(blendMode);
        currentBlendMode = blendMode;
    }
}

void OpenGLRenderer::changeDepthFunc(int depthFunc) {
    if (depthFunc == currentDepthFunc) return;
    if (depthFunc == DEPTH_NONE) {
        glDisable(GL_DEPTH_TEST);
    } else {
        if (currentDepthFunc == DEPTH_NONE) glEnable(GL_DEPTH_TEST);
        glDepthFunc(depthFunc);
    }
    currentDepthFunc = depthFunc;
}

void OpenGLRenderer::changeMask(int mask) {
    if (mask == currentMask) return;
    const int changed = mask ^ currentMask;
    if (changed & MASK_DEPTH) glDepthMask((mask & MASK_DEPTH) ? GL_TRUE : GL_FALSE);
    if (changed & MASK_COLOR) {
        glColorMask((mask & MASK_RED) ? GL_TRUE : GL_FALSE, (mask & MASK_GREEN) ? GL_TRUE : GL_FALSE,
                    (mask & MASK_BLUE) ? GL_TRUE : GL_FALSE, (mask & MASK_ALPHA) ? GL_TRUE : GL_FALSE);
    }
    currentMask = mask;
}

// The swap interval, through the platform; a refusal (some displays have
// none) is not an error, and no current value is kept.
void OpenGLRenderer::changeVSync(bool on) {
    if (WGL_EXT_swap_control && wglSwapIntervalEXT != nullptr) wglSwapIntervalEXT(on ? 1 : 0);
}
