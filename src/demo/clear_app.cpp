#include "opengl/gl_extensions.h"

#include "demo/clear_app.h"

#include <cmath>

#include "framework/error_log.h"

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
    // The overlay's font; without it the menu, console and frame-rate
    // counter stay silent, which is no reason to stop.
    loadFont("../Textures/Fonts/Future.font", "../Textures/Fonts/Future.dds");
    return true;
}

bool ClearApp::drawFrame() {
    float r, g, b;
    clearColourAt(time, r, g, b);
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return true;
}
