// Key presses, per-frame camera movement and captured mouse look.

#include <cmath>

#include "framework/base_app.h"
#include "framework/key_bindings.h"
#include "framework/key_codes.h"
#include "platform/platform.h"

namespace {

bool isKey(unsigned int key, int binding) { return key == static_cast<unsigned int>(binding); }

}  // namespace

// The first rule that applies ends the dispatch, so while the menu or the
// console is open no key press reaches onKey (releases always do).
void BaseApp::dispatchKeyPress(unsigned int key) {
    consoleOpenKey = 0;
    if (waitingForKey) {
        setCapturedKey(key);
        waitingForKey = false;
    } else if (isKey(key, menuKey)) {
        if (!consoleOpen) menuOpen = !menuOpen;
    } else if (isKey(key, consoleKey)) {
        if (!menuOpen) {
            consoleOpen = !consoleOpen;
            if (consoleOpen) consoleOpenKey = key;
        }
    } else if (menuOpen) {
        menuKeyPress(key);
    } else if (consoleOpen) {
        consoleKeyPress(key);
    } else if (key == KEY_ESCAPE) {
        if (fullscreen) {
            closeWindow();
        } else if (captureMouse) {
            showCursor(true);
            captureMouse = false;
        } else {
            closeWindow();
        }
    } else if (isKey(key, fpsKey)) {
        showFPS = !showFPS;
    } else if (isKey(key, screenshotKey)) {
        takeScreenshot();
    } else {
        onKey(key, true);
    }
}

void BaseApp::controls() {
    if (playing) {
        playDemoFrame();
    } else {
        const float *m = modelView.m;
        vec3 right(m[0], m[1], m[2]), up(m[4], m[5], m[6]), forward(m[8], m[9], m[10]);
        auto held = [this](int binding) { return keys[static_cast<unsigned int>(binding) & 0xFFFF]; };

        vec3 d(0, 0, 0);
        if (held(leftKey)) d -= right;
        if (held(rightKey)) d += right;
        if (held(backwardKey)) d -= forward;
        if (held(forwardKey)) d += forward;
        if (held(downKey)) d -= up;
        if (held(upKey)) d += up;

        if (held(resetKey)) resetCamera();

        float lengthSquared = dot(d, d);
        if (lengthSquared != 0) d *= 1.0f / std::sqrt(lengthSquared);

        moveCamera(position + d * (frameTime * speed));
    }
    if (recording) recordFrame();
}

void BaseApp::mouseLook(int x, int y) {
    if (!captureMouse) return;
    platform->clientToScreen(x, y);
    float k = mouseSpeed * 0.0005f;
    float s = invertMouse ? 1.0f : -1.0f;
    float dWx = k * (middleY - y) * s;
    float dWy = k * (middleX - x);
    rotateCamera(dWx, dWy);

    // Every other move is the one the warp itself produces: it arrives with
    // the cursor at the centre and must not warp again.
    bool wasWarped = mouseWarp;
    mouseWarp = !mouseWarp;
    if (!wasWarped) platform->setCursorPos(middleX, middleY);
}
