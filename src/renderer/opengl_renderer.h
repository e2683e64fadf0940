// OpenGLRenderer: the renderer on OpenGL 1.1 with extensions.
//
// Rule: every change operation compares with the current copy and makes
// no GL call when nothing changes, so a frame that repeats its states costs
// only the comparisons. Extension flags and entry points come from
// gl/gl_extensions.h and are tested before a feature is used.
//
// Render targets are pbuffers where the window system has them
// (renderer/pbuffer.h), else framebuffer objects (GL_EXT_framebuffer_object)
// with a depth renderbuffer; the texture record's first image pointer holds
// their RenderTarget data. Drawing into a pbuffer makes its context current,
// drawing into a framebuffer object binds it; either sets the viewport to
// the target's size. Returning to the window makes the window's context
// current or binds framebuffer 0, and restores the window's viewport.
// Sampling a pbuffer binds its image to the texture while it is selected.
#pragma once

#include "renderer/renderer.h"

// What the first image pointer of a render-target record holds.
struct PBuffer;
struct RenderTarget {
    // The pbuffer, or null for a framebuffer object.
    PBuffer *pbuffer;
    unsigned int framebuffer;
    unsigned int depthBuffer;
};

// The anisotropy level 2D textures get, from the driver's name
// (GL_RENDERER) and its largest level. The driver's maximum everywhere but
// on Mesa's software rasterisers (llvmpipe, softpipe): their anisotropic
// filter walks a footprint that grows without bound with the derivatives
// on faces seen edge-on, so a single sliver of such a face makes a frame
// take seconds at every level above 1; there the level is 1 (trilinear).
int anisotropyFor(const char *rendererName, int driverMaximum);

class OpenGLRenderer : public Renderer {
public:
    // The window's context must be current: its limits are read here.
    OpenGLRenderer();
    ~OpenGLRenderer() override;

    bool createRenderTarget(Texture &texture) override;
    bool createTexture(Texture &texture) override;
    void deleteTexture(Texture &texture) override;
    void unbindTextures() override;
    bool createShader(Shader &shader, const char *vsText, const char *fsText) override;
    void deleteShader(Shader &shader) override;

    // The depth target and face arguments are not used.
    void changeRenderTarget(TextureID target, TextureID depthTarget, int face) override;
    void resetRenderTarget() override;
    void assignSamplers() override;
    void changeTextureUnit(int unit) override;
    void changeTexture(TextureID texture) override;
    void changeTextureCombine(int colorCombine, int alphaCombine) override;
    void changeShader(ShaderID shader) override;

    void setShaderConstant1f(const char *name, float value) override;
    void setShaderConstant2f(const char *name, const vec2 &value) override;
    void setShaderConstant3f(const char *name, const vec3 &value) override;
    void setShaderConstant4f(const char *name, const vec4 &value) override;
    void setShaderConstant3x3f(const char *name, const float *value) override;
    void setShaderConstant4x4f(const char *name, const mat4 &value) override;
    void setShaderConstantArray3f(const char *name, const vec3 *values, int count) override;
    void setShaderConstantArray4f(const char *name, const vec4 *values, int count) override;

    void changeBlendState(int srcFactor, int destFactor, int blendMode) override;
    void changeDepthFunc(int depthFunc) override;
    void changeMask(int mask) override;
    void changeVSync(bool on) override;
    void applyAnisotropy(TextureID texture, bool flag) override;

    // Whether render targets can be made on this context.
    bool hasRenderTargets() const;

private:
    // Location of a uniform of the current shader, or -1.
    int uniformLocation(const char *name) const;
    // Sets up one combiner (colour or alpha) of the active unit for a mode.
    void setupCombiner(int mode, bool alpha);
    // Rebuilds the mipmaps of a mipmapped render target after drawing.
    void finishRenderTarget(TextureID target);
    // Makes a framebuffer-object render target for the record.
    bool createFramebufferTarget(Texture &texture, unsigned int internal);
    // Sets up the texture object a pbuffer binds its image to.
    void createPBufferTexture(Texture &texture, unsigned int internal);

    int windowViewport[4];
    // The source factor of the last glBlendFunc; kept while blending is
    // off (the current source factor then reads BLENDING_NONE).
    int lastBlendSrc = BLENDING_NONE;
};
