// Off-screen pbuffers that bind as textures: the window system's render
// targets where the driver offers them (WGL_ARB_pbuffer with
// WGL_ARB_render_texture). A pbuffer has its own device and rendering
// context, sharing textures and shaders with the window's context, so
// drawing into it means making its context current, and sampling it means
// binding its image to the texture bound on the active unit.
//
// Systems without them give no pbuffer, and the renderer's render targets
// are framebuffer objects there.
#pragma once

struct PBuffer;

struct PBufferRequest {
    int width, height;
    int bitsPerChannel;  // 8, 16 or 32
    int channels;        // 1 to 4
    bool floating;       // floating-point channels
    bool cubeMap;        // a cube map, drawn through its +x face
    bool mipmapped;      // the bound image keeps a mipmap chain
};

// Whether the driver behind the current context makes pbuffers that bind
// as textures.
bool hasPBuffers();

// A pbuffer for the request, sharing objects with the window's context.
// The window's context must be current, or `current` names the pbuffer
// that is current, whose window is then taken. Null when this system or
// driver has no pbuffers or no pixel format fits the request.
PBuffer *createPBuffer(const PBufferRequest &request, const PBuffer *current);

// Frees the pbuffer, its device context and its context; null is ignored.
// It must not be current.
void destroyPBuffer(PBuffer *pbuffer);

// Makes the pbuffer's context current (drawing goes into the pbuffer).
void makePBufferCurrent(const PBuffer &pbuffer);

// Makes the context current that was the window's when the pbuffer was made.
void makeWindowCurrent(const PBuffer &pbuffer);

// Binds the pbuffer's image to the texture bound on the active unit, and
// lets it go again; drawing into a bound pbuffer is not allowed.
void bindPBufferImage(const PBuffer &pbuffer);
void releasePBufferImage(const PBuffer &pbuffer);
