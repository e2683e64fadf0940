/*
 * Supplies construction, cleanup and the default hooks that a derived application may override.
 * Input and camera hooks just store state in members, which per-frame code such as recording and
 * the console reads later. A fullscreen toggle here flips flags and restores the desktop, leaving
 * the window's recreation to the caller.
 */
#include "framework/base_app.h"

#include <cstdlib>
#include <cstring>

#include "framework/display_modes.h"
#include "renderer/renderer.h"
#include "platform/platform.h"

float BaseApp::time = 0;
float BaseApp::frameTime = 0;

BaseApp::BaseApp() {
    position = vec3(0, 0, 0);
    std::memset(static_cast<void *>(&modelView), 0, sizeof(modelView));
    std::memset(static_cast<void *>(&projection), 0, sizeof(projection));
    std::memset(font, 0, sizeof(font));
    std::memset(keys, 0, sizeof(keys));
    createMenuSystem();
}

BaseApp::~BaseApp() {
    if (demoFile != nullptr) std::fclose(demoFile);
    // Frames come from malloc in readDemoFile, so they need free, not delete.
    std::free(demoFrames);
    if (demoLog != nullptr) std::fclose(demoLog);
    deleteMenuAndConsole();
    delete modes;
}

bool BaseApp::init() { return true; }

bool BaseApp::exit() { return true; }

void BaseApp::selectPixelFormat(PixelFormatRequest &) {}

bool BaseApp::load() { return true; }

bool BaseApp::unload() { return true; }

void BaseApp::resetCamera() {
    position = vec3(0, 0, 0);
    wx = wy = wz = 0;
}

void BaseApp::moveCamera(const vec3 &newPosition) { position = newPosition; }

void BaseApp::rotateCamera(float dWx, float dWy) {
    // Angles add up without wrapping or clamping.
    wx += dWx;
    wy += dWy;
}

// The mask keeps the index inside the 65536 entries: 0x10041 lands on 0x41.
void BaseApp::onKey(unsigned int key, bool pressed) { keys[key & 0xFFFF] = pressed; }

void BaseApp::onMouseButton(int button, bool pressed) {
    if (button == 0) {
        leftButton = pressed;
    } else {
        rightButton = pressed;
    }
}

void BaseApp::closeWindow() { platform->postClose(); }

void BaseApp::showCursor(bool visible) {
    if (visible != cursorVisible) {
        platform->showCursor(visible);
        cursorVisible = visible;
    }
}

void BaseApp::toggleFullscreen() {
    restartWindow = true;
    // Still the old mode here, so this branch runs only when leaving fullscreen.
    if (fullscreen) {
        resetDisplayMode();
        showCursor(true);
    }
    fullscreen = !fullscreen;
}

bool BaseApp::loadFont(const char *fontFile, const char *textureFile) {
    if (!readFontFile(font, fontFile)) return false;
    // The new glyphs are already in place, so this failure leaves them without a texture.
    if (renderer == nullptr) {
        fontTexture = TEXTURE_NONE;
        return false;
    }
    fontTexture = renderer->addTexture(textureFile, 0);
    return fontTexture != TEXTURE_NONE;
}
