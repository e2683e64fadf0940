/*
 * Picks a pixel format index for a device context and reports what a format holds. probeWgl comes
 * first: its result carries the entry points that choosePixelFormat and readPixelFormat use, and
 * each falls back to the classic GDI call when its pointer is null or its query gives no answer.
 * The same descriptor serves the probe window and the fallback choice. The real window's format is
 * not set here; the caller does that with the returned index.
 */
#include "platform/win32/wgl_pixel_format.h"

#include <GL/gl.h>
#include <GL/wglext.h>

#include <cstring>

PIXELFORMATDESCRIPTOR describePixelFormat(const GLAttributes &wanted) {
    PIXELFORMATDESCRIPTOR descriptor;
    memset(&descriptor, 0, sizeof(descriptor));
    descriptor.nSize = sizeof(descriptor);
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    // The separate red, green and blue sizes play no part here: a request for 5, 6 and 5 bits
    // without alpha still asks for 24.
    descriptor.cColorBits = wanted.alphaBits != 0 ? 32 : 24;
    descriptor.cAlphaBits = BYTE(wanted.alphaBits);
    descriptor.cDepthBits = BYTE(wanted.depthBits);
    descriptor.cStencilBits = BYTE(wanted.stencilBits);
    descriptor.iLayerType = PFD_MAIN_PLANE;
    return descriptor;
}

// The list is flat, each attribute name followed by its value.
std::vector<int> pixelFormatAttributes(const GLAttributes &wanted, bool multisample) {
    std::vector<int> list = {
        WGL_DRAW_TO_WINDOW_ARB, 1,
        WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB,
        WGL_DOUBLE_BUFFER_ARB, 1,
        WGL_RED_BITS_ARB, wanted.redBits,
        WGL_GREEN_BITS_ARB, wanted.greenBits,
        WGL_BLUE_BITS_ARB, wanted.blueBits,
        WGL_ALPHA_BITS_ARB, wanted.alphaBits,
        WGL_DEPTH_BITS_ARB, wanted.depthBits,
        WGL_STENCIL_BITS_ARB, wanted.stencilBits,
    };
    // A driver without the multisample extension need not know these names and may refuse the
    // whole list. For 4 samples the pairs add "buffers 1, samples 4".
    if (multisample && wanted.samples > 0) {
        list.insert(list.end(), {WGL_SAMPLE_BUFFERS_ARB, 1, WGL_SAMPLES_ARB, wanted.samples});
    }
    list.push_back(0);
    return list;
}

bool hasWglExtension(const std::string &extensions, const char *name) {
    const size_t length = strlen(name);
    // An empty name would be found at every position.
    if (length == 0) return false;
    // A partial hit does not end the search. Looking for "WGL_ARB_pixel_format" in
    // "WGL_ARB_pixel_format_float WGL_ARB_pixel_format", the hit at 0 is followed by '_' and
    // rejected, and the one at 27 ends the string and counts.
    for (size_t at = extensions.find(name); at != std::string::npos; at = extensions.find(name, at + 1)) {
        const bool startsWord = at == 0 || extensions[at - 1] == ' ';
        const bool endsWord = at + length == extensions.size() || extensions[at + length] == ' ';
        if (startsWord && endsWord) return true;
    }
    return false;
}

namespace {

// wglGetProcAddress answers only while a context is current, so probeWgl calls this between its
// two wglMakeCurrent calls.
template <typename T>
T wglEntry(const char *name) {
    return reinterpret_cast<T>(reinterpret_cast<void *>(wglGetProcAddress(name)));
}

}  // namespace

WglProbeResult probeWgl(HINSTANCE instance, const PIXELFORMATDESCRIPTOR &descriptor) {
    WglProbeResult result;
    // A second window of the process finds the class registered already;
    // the existing one serves.
    WNDCLASSA probeClass;
    memset(&probeClass, 0, sizeof(probeClass));
    probeClass.lpfnWndProc = DefWindowProcA;
    probeClass.hInstance = instance;
    probeClass.lpszClassName = "PFrmt";
    RegisterClassA(&probeClass);

    // Without WS_VISIBLE the probe never appears on the screen.
    HWND probe = CreateWindowExA(0, "PFrmt", "PFormat", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 8, 8,
                                 nullptr, nullptr, instance, nullptr);
    if (probe == nullptr) return result;
    HDC dc = GetDC(probe);
    const int format = ChoosePixelFormat(dc, &descriptor);
    HGLRC context = nullptr;
    // A context can be made only once the device context has a pixel format. Setting it on the
    // probe leaves the real window's one chance unused.
    if (format != 0 && SetPixelFormat(dc, format, &descriptor)) context = wglCreateContext(dc);
    if (context != nullptr && wglMakeCurrent(dc, context)) {
        result.made = true;
        const char *text = nullptr;
        // The ARB form takes the device context, the older EXT form takes nothing.
        if (auto arb = wglEntry<PFNWGLGETEXTENSIONSSTRINGARBPROC>("wglGetExtensionsStringARB")) {
            text = arb(dc);
        } else if (auto ext = wglEntry<PFNWGLGETEXTENSIONSSTRINGEXTPROC>("wglGetExtensionsStringEXT")) {
            text = ext();
        }
        if (text != nullptr) result.extensions = text;
        result.pixelFormat = hasWglExtension(result.extensions, "WGL_ARB_pixel_format");
        result.multisample = hasWglExtension(result.extensions, "WGL_ARB_multisample");
        // The pointers stay null unless the extension is listed, so later code need only test the
        // pointers.
        if (result.pixelFormat) {
            result.choosePixelFormat = wglEntry<PFNWGLCHOOSEPIXELFORMATARBPROC>("wglChoosePixelFormatARB");
            result.getPixelFormatAttribiv =
                wglEntry<PFNWGLGETPIXELFORMATATTRIBIVARBPROC>("wglGetPixelFormatAttribivARB");
        }
        // The context is released before it is deleted. The thread has no current context
        // afterwards, so the caller must make its own current.
        wglMakeCurrent(nullptr, nullptr);
    }
    // Outside the block above, since a context that was made but could not be made current must
    // also be deleted.
    if (context != nullptr) wglDeleteContext(context);
    ReleaseDC(probe, dc);
    // The default window procedure destroys the probe on the close request.
    SendMessageA(probe, WM_CLOSE, 0, 0);
    return result;
}

int choosePixelFormat(HDC dc, const WglProbeResult &probe, const PIXELFORMATDESCRIPTOR &descriptor,
                      const GLAttributes &wanted, bool &byAttributes) {
    byAttributes = false;
    if (probe.choosePixelFormat != nullptr) {
        // Only this copy is stepped down; the caller's request stays as it was.
        GLAttributes attempt = wanted;
        const float noFloats[] = {0.0f};
        for (;;) {
            const std::vector<int> list = pixelFormatAttributes(attempt, probe.multisample);
            int index = 0;
            UINT count = 0;
            // The call can succeed and still match nothing, so the count is checked as well as the
            // result.
            if (probe.choosePixelFormat(dc, list.data(), noFloats, 1, &index, &count) && count != 0 && index > 0) {
                byAttributes = true;
                return index;
            }
            // Without multisample the list holds no sample pairs, so another try would repeat the
            // same refused request.
            if (!probe.multisample || !stepSamplesDown(attempt)) break;
        }
    }
    return ChoosePixelFormat(dc, &descriptor);
}

GLAttributes readPixelFormat(HDC dc, int index, const WglProbeResult &probe) {
    GLAttributes got;
    if (probe.getPixelFormatAttribiv != nullptr) {
        // The order fixes the indexes read from values below. The two sample names stand last so
        // that a shorter count leaves them out.
        const int names[] = {WGL_RED_BITS_ARB,   WGL_GREEN_BITS_ARB,   WGL_BLUE_BITS_ARB,
                             WGL_ALPHA_BITS_ARB, WGL_DEPTH_BITS_ARB,   WGL_STENCIL_BITS_ARB,
                             WGL_DOUBLE_BUFFER_ARB, WGL_SAMPLE_BUFFERS_ARB, WGL_SAMPLES_ARB};
        // With 7, the last two values keep their initial 0 and the format reports no samples.
        const UINT count = probe.multisample ? 9 : 7;
        int values[9] = {0};
        if (probe.getPixelFormatAttribiv(dc, index, 0, count, names, values)) {
            got.redBits = values[0];
            got.greenBits = values[1];
            got.blueBits = values[2];
            got.alphaBits = values[3];
            got.depthBits = values[4];
            got.stencilBits = values[5];
            got.doubleBuffer = values[6] != 0;
            got.sampleBuffers = values[7];
            got.samples = values[8];
            return got;
        }
    }
    // Reached without the entry point and also when its query fails.
    PIXELFORMATDESCRIPTOR d;
    memset(&d, 0, sizeof(d));
    // A format that cannot be described is reported as zero in every field and not
    // double-buffered.
    if (DescribePixelFormat(dc, index, sizeof(d), &d) == 0) return GLAttributes{0, 0, 0, 0, 0, 0, 0, 0, false};
    got.redBits = d.cRedBits;
    got.greenBits = d.cGreenBits;
    got.blueBits = d.cBlueBits;
    got.alphaBits = d.cAlphaBits;
    got.depthBits = d.cDepthBits;
    got.stencilBits = d.cStencilBits;
    got.doubleBuffer = (d.dwFlags & PFD_DOUBLEBUFFER) != 0;
    // The classic descriptor has no fields for samples, so none are reported.
    got.sampleBuffers = 0;
    got.samples = 0;
    return got;
}
