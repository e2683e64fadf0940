#include "gl/gl_extensions.h"

#include "clear_app.h"

#include <cmath>

#include "utilities/error_log.h"
#include "renderer/renderer.h"

void clearColourAt(float seconds, float &r, float &g, float &b) {
    r = 0.5f + 0.4f * std::sin(seconds * 0.9f);
    g = 0.5f + 0.4f * std::sin(seconds * 1.3f + 2.0f);
    b = 0.5f + 0.4f * std::sin(seconds * 0.7f + 4.0f);
}

bool ClearApp::load() {
    if (!contextCreated || glGetString(GL_VERSION) == nullptr) {
        addToLog("Could not create an OpenGL context for the window");
        return false;
    }
    // The font is optional: a missing one only leaves the caption, the
    // menu, the console and the frame-rate counter out.
    loadFont("../Textures/Fonts/Future.font", "../Textures/Fonts/Future.dds");
    return true;
}

bool ClearApp::drawFrame() {
    float r, g, b;
    clearColourAt(time, r, g, b);
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (renderer != nullptr && fontTexture != TEXTURE_NONE) {
        renderer->setTexture(fontTexture);
        renderer->setBlending(SRC_ALPHA, ONE_MINUS_SRC_ALPHA, BM_ADD);
        renderer->setDepthFunc(DEPTH_NONE);
        renderer->setMask(MASK_COLOR);
        renderer->apply();
        // Below the frame-rate counter, which the overlay draws at the top left.
        drawText("Tarvo\nF1 menu   Tab console   F9 screenshot   Esc quit", 0.05f, 0.12f, 0.035f, 0.06f, 1, 1, 1);
    }
    return true;
}
