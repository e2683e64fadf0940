#include "gl/gl_extensions.h"

#include "opengl/opengl_app.h"

#include "renderer/opengl_renderer.h"

GLAttributes glAttributesFor(const PixelFormatRequest &request) {
    GLAttributes attributes;
    attributes.redBits = request.redBits;
    attributes.greenBits = request.greenBits;
    attributes.blueBits = request.blueBits;
    attributes.alphaBits = request.alphaBits;
    attributes.depthBits = request.depthBits;
    attributes.stencilBits = request.stencilBits;
    // The platform's chooser takes the sample count directly and steps it
    // down when the display cannot offer it.
    attributes.sampleBuffers = request.fsaaLevel > 0 ? 1 : 0;
    attributes.samples = request.fsaaLevel > 0 ? request.fsaaLevel : 0;
    attributes.doubleBuffer = true;
    return attributes;
}

bool OpenGLApp::initAPI() {
    pixelFormat = PixelFormatRequest();
    selectPixelFormat(pixelFormat);

    grantedAttributes = GLAttributes();
    contextCreated = platform->createGLContext(glAttributesFor(pixelFormat), grantedAttributes);
    if (!contextCreated) {
        // No context: every flag reads false, and the application's checks
        // in load() report it. The renderer still exists (its GL calls go
        // nowhere), so callers always find one.
        initExtensions(nullptr, nullptr, nullptr);
        renderer = new OpenGLRenderer();
        return true;
    }
    initExtensions();

    // Pixel rows are tightly packed in every upload; clockwise polygons
    // face the viewer (the scene culls back faces).
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glFrontFace(GL_CW);
    if (WGL_ARB_multisample && pixelFormat.fsaaLevel > 0 && grantedAttributes.samples > 0) {
        glEnable(GL_MULTISAMPLE_ARB);
    }
    // The renderer reads the context's limits: the context is current.
    renderer = new OpenGLRenderer();
    return true;
}

void OpenGLApp::exitAPI() {
    if (renderer != nullptr) {
        renderer->clear();
        delete renderer;
        renderer = nullptr;
    }
    if (contextCreated) platform->deleteGLContext();
    contextCreated = false;
}

void OpenGLApp::beginFrame() {}

bool OpenGLApp::drawFrame() { return false; }

void OpenGLApp::endFrame() {
    if (contextCreated) platform->swapBuffers();
}

void OpenGLApp::onSize(int w, int h) {
    if (contextCreated) glViewport(0, 0, w, h);
}
