// OpenGLApp: the OpenGL layer of the application class. For every window
// it makes the context from a pixel format request, loads the extensions,
// sets the start state, presents frames and follows the window's size.
//
// Rule: between initAPI() and exitAPI() the context is current on the
// window's thread; GL is called only then.
#pragma once

#include "framework/base_app.h"
#include "platform/platform.h"

// The wanted framebuffer, handed to selectPixelFormat() before anything is
// chosen; seven ints in this order.
struct PixelFormatRequest {
    int redBits = 8;
    int greenBits = 8;
    int blueBits = 8;
    int alphaBits = 8;     // 0 asks for no alpha
    int depthBits = 24;
    int stencilBits = 0;
    int fsaaLevel = 0;     // multisample samples; 0: no multisampling
};

// The platform's framebuffer attributes for a request: double-buffered,
// with multisampling when fsaaLevel > 0.
GLAttributes glAttributesFor(const PixelFormatRequest &request);

class OpenGLApp : public BaseApp {
public:
    // Makes the context for the current window (its framebuffer chosen from
    // selectPixelFormat's request), loads the extensions and sets the start
    // state: unpack alignment 1, clockwise front faces, multisampling when
    // asked for and granted. Returns true, as the failure of a context
    // shows in the extension flags and the application's own checks.
    bool initAPI() override;
    // Releases the context.
    void exitAPI() override;
    // Does nothing.
    void beginFrame() override;
    // Draws nothing and returns false; applications draw.
    bool drawFrame() override;
    // Presents the back buffer.
    void endFrame() override;
    // Sets the viewport to the whole client area.
    void onSize(int w, int h) override;

    void drawText(const char *text, float x, float y, float charWidth, float charHeight, float r, float g,
                  float b) override;
    bool captureScreenshot(Image &image) override;

protected:
    // The context exists and is current (the rendering context's place).
    bool contextCreated = false;
    // The request of the latest initAPI and what the framebuffer got.
    PixelFormatRequest pixelFormat;
    GLAttributes grantedAttributes;
};
