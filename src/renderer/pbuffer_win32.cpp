// Pbuffers through WGL: a pixel format chosen for drawing into a pbuffer
// and binding it as an RGBA texture, the pbuffer and its device context,
// and a context of its own that shares lists with the window's.
#include "renderer/pbuffer.h"

#include "gl/gl_extensions.h"

#include <windows.h>

#include <GL/wglext.h>

#include <cstring>

struct PBuffer {
    HPBUFFERARB handle;
    HDC deviceContext;
    HGLRC context;
    HDC windowDeviceContext;
    HGLRC windowContext;
};

namespace {

// The pbuffer calls; the same driver serves every context of the process,
// so the pointers fetched on one hold for the others.
struct PBufferCalls {
    PFNWGLCHOOSEPIXELFORMATARBPROC choosePixelFormat = nullptr;
    PFNWGLCREATEPBUFFERARBPROC create = nullptr;
    PFNWGLGETPBUFFERDCARBPROC getDC = nullptr;
    PFNWGLRELEASEPBUFFERDCARBPROC releaseDC = nullptr;
    PFNWGLDESTROYPBUFFERARBPROC destroy = nullptr;
    PFNWGLBINDTEXIMAGEARBPROC bindTexImage = nullptr;
    PFNWGLRELEASETEXIMAGEARBPROC releaseTexImage = nullptr;

    bool complete() const {
        return choosePixelFormat && create && getDC && releaseDC && destroy && bindTexImage && releaseTexImage;
    }
};
PBufferCalls calls;

template <typename T> T fetch(const char *name) {
    return reinterpret_cast<T>(reinterpret_cast<void (*)()>(wglGetProcAddress(name)));
}

const char *wglExtensions(HDC dc) {
    auto getExtensions = fetch<PFNWGLGETEXTENSIONSSTRINGARBPROC>("wglGetExtensionsStringARB");
    return getExtensions != nullptr ? getExtensions(dc) : nullptr;
}

// Wine draws a pbuffer with an alpha channel through X images of the
// wrong depth on software X servers, and the X error ends the process; its
// RGBA targets stay framebuffer objects. Wine names itself in the WGL
// string.
bool alphaPBuffersFail(HDC dc) {
    const char *extensions = wglExtensions(dc);
    return extensions != nullptr && std::strstr(extensions, "WGL_WINE_") != nullptr;
}

// Whether the driver behind the current context lists both extensions,
// with every call they bring. Fetches the calls on the way.
bool driverHasPBuffers(HDC dc) {
    const char *extensions = wglExtensions(dc);
    if (extensions == nullptr || !isExtensionSupported(extensions, "WGL_ARB_pbuffer") ||
        !isExtensionSupported(extensions, "WGL_ARB_render_texture") ||
        !isExtensionSupported(extensions, "WGL_ARB_pixel_format")) {
        return false;
    }
    if (!calls.complete()) {
        PBufferCalls fetched;
        fetched.choosePixelFormat = fetch<PFNWGLCHOOSEPIXELFORMATARBPROC>("wglChoosePixelFormatARB");
        fetched.create = fetch<PFNWGLCREATEPBUFFERARBPROC>("wglCreatePbufferARB");
        fetched.getDC = fetch<PFNWGLGETPBUFFERDCARBPROC>("wglGetPbufferDCARB");
        fetched.releaseDC = fetch<PFNWGLRELEASEPBUFFERDCARBPROC>("wglReleasePbufferDCARB");
        fetched.destroy = fetch<PFNWGLDESTROYPBUFFERARBPROC>("wglDestroyPbufferARB");
        fetched.bindTexImage = fetch<PFNWGLBINDTEXIMAGEARBPROC>("wglBindTexImageARB");
        fetched.releaseTexImage = fetch<PFNWGLRELEASETEXIMAGEARBPROC>("wglReleaseTexImageARB");
        if (fetched.complete()) calls = fetched;
    }
    return calls.complete();
}

}  // namespace

bool hasPBuffers() {
    HDC dc = wglGetCurrentDC();
    return dc != nullptr && driverHasPBuffers(dc);
}

PBuffer *createPBuffer(const PBufferRequest &request, const PBuffer *current) {
    HDC windowDC = current != nullptr ? current->windowDeviceContext : wglGetCurrentDC();
    HGLRC windowContext = current != nullptr ? current->windowContext : wglGetCurrentContext();
    if (windowDC == nullptr || windowContext == nullptr) return nullptr;
    if (!driverHasPBuffers(windowDC)) return nullptr;
    if (request.channels > 3 && alphaPBuffersFail(windowDC)) return nullptr;

    const int bits = request.bitsPerChannel;
    const int pixelAttributes[] = {
        WGL_SUPPORT_OPENGL_ARB, 1,
        WGL_DRAW_TO_PBUFFER_ARB, 1,
        WGL_BIND_TO_TEXTURE_RGBA_ARB, 1,
        WGL_PIXEL_TYPE_ARB, request.floating ? WGL_TYPE_RGBA_FLOAT_ATI : WGL_TYPE_RGBA_ARB,
        WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB,
        WGL_RED_BITS_ARB, bits,
        WGL_GREEN_BITS_ARB, request.channels > 1 ? bits : 0,
        WGL_BLUE_BITS_ARB, request.channels > 2 ? bits : 0,
        WGL_ALPHA_BITS_ARB, request.channels > 3 ? bits : 0,
        WGL_DEPTH_BITS_ARB, 24,
        WGL_STENCIL_BITS_ARB, 0,
        WGL_DOUBLE_BUFFER_ARB, 0,
        0,
    };
    int format = 0;
    UINT found = 0;
    if (!calls.choosePixelFormat(windowDC, pixelAttributes, nullptr, 1, &format, &found) || found == 0) {
        return nullptr;
    }

    const int bufferAttributes[] = {
        WGL_PBUFFER_LARGEST_ARB, 1,
        WGL_TEXTURE_FORMAT_ARB, WGL_TEXTURE_RGBA_ARB,
        WGL_TEXTURE_TARGET_ARB, request.cubeMap ? WGL_TEXTURE_CUBE_MAP_ARB : WGL_TEXTURE_2D_ARB,
        WGL_MIPMAP_TEXTURE_ARB, request.mipmapped ? 1 : 0,
        0,
    };
    HPBUFFERARB handle = calls.create(windowDC, format, request.width, request.height, bufferAttributes);
    if (handle == nullptr) return nullptr;
    HDC dc = calls.getDC(handle);
    HGLRC context = dc != nullptr ? wglCreateContext(dc) : nullptr;
    // The new context shares textures and shaders with the window's; it
    // must not own any object yet when it joins.
    if (context == nullptr || !wglShareLists(windowContext, context)) {
        if (context != nullptr) wglDeleteContext(context);
        if (dc != nullptr) calls.releaseDC(handle, dc);
        calls.destroy(handle);
        return nullptr;
    }
    return new PBuffer{handle, dc, context, windowDC, windowContext};
}

void destroyPBuffer(PBuffer *pbuffer) {
    if (pbuffer == nullptr) return;
    wglDeleteContext(pbuffer->context);
    calls.releaseDC(pbuffer->handle, pbuffer->deviceContext);
    calls.destroy(pbuffer->handle);
    delete pbuffer;
}

void makePBufferCurrent(const PBuffer &pbuffer) { wglMakeCurrent(pbuffer.deviceContext, pbuffer.context); }

void makeWindowCurrent(const PBuffer &pbuffer) {
    wglMakeCurrent(pbuffer.windowDeviceContext, pbuffer.windowContext);
}

void bindPBufferImage(const PBuffer &pbuffer) { calls.bindTexImage(pbuffer.handle, WGL_FRONT_LEFT_ARB); }

void releasePBufferImage(const PBuffer &pbuffer) { calls.releaseTexImage(pbuffer.handle, WGL_FRONT_LEFT_ARB); }
