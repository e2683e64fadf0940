// The WGL route to a window's pixel format. A window's format can be set
// only once, and wglChoosePixelFormatARB can be fetched only through a
// current context; so a throw-away probe window with a classic format and a
// temporary context comes first, only to fetch the WGL entry points and the
// WGL extension string. The real window's format is then chosen from an
// attribute list when WGL_ARB_pixel_format is there (multisampling stepped
// down when refused), else by the classic descriptor match.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/platform.h"

// What the probe context offered.
struct WglProbeResult {
    bool made = false;  // the probe window had a context
    std::string extensions;  // the WGL extension string, empty without one
    bool pixelFormat = false;  // WGL_ARB_pixel_format
    bool multisample = false;  // WGL_ARB_multisample
    // Entry points, valid for any context of the same driver.
    BOOL(WINAPI *choosePixelFormat)(HDC, const int *, const FLOAT *, UINT, int *, UINT *) = nullptr;
    BOOL(WINAPI *getPixelFormatAttribiv)(HDC, int, int, UINT, const int *, int *) = nullptr;
};

// The classic descriptor for a request: double-buffered RGBA for a window,
// 32 colour bits with alpha, else 24; the rest 0.
PIXELFORMATDESCRIPTOR describePixelFormat(const GLAttributes &wanted);

// The integer attribute list for wglChoosePixelFormatARB, closed by 0: window,
// full acceleration, double buffer, the channel, depth and stencil bits, and
// the two sample pairs only when `multisample` and samples are asked for.
std::vector<int> pixelFormatAttributes(const GLAttributes &wanted, bool multisample);

// Whether `name` stands in the space-separated list `extensions` (the whole
// name, not the head of a longer one).
bool hasWglExtension(const std::string &extensions, const char *name);

// Makes the probe window of `instance`, reads its WGL string and entry
// points, and destroys it again.
WglProbeResult probeWgl(HINSTANCE instance, const PIXELFORMATDESCRIPTOR &descriptor);

// The format index for `dc`: by attributes when the probe found the chooser
// (stepping samples down while refused), else ChoosePixelFormat.
// `byAttributes` tells which of the two chose.
int choosePixelFormat(HDC dc, const WglProbeResult &probe, const PIXELFORMATDESCRIPTOR &descriptor,
                      const GLAttributes &wanted, bool &byAttributes);

// What format `index` of `dc` really has.
GLAttributes readPixelFormat(HDC dc, int index, const WglProbeResult &probe);
