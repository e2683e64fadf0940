#include "framework/window_proc.h"

#include <cstdio>

#include "framework/base_app.h"
#include "framework/key_codes.h"

namespace {

// Reads the client size, tells the application and retitles the window
// with the size, as "640x480".
void clientSizeChanged(int w, int h) {
    width = w;
    height = h;
    app->onSize(width, height);
    char title[32];
    std::snprintf(title, sizeof(title), "%dx%d", width, height);
    platform->setWindowTitle(title);
}

void closeMessage() {
    // The resources are being made: releasing them now would pull the
    // context from under load(). The close runs once load() has returned.
    if (loading) {
        closeDuringLoad = true;
        return;
    }
    // A close that arrives after the window is gone (two close requests in
    // one batch of messages) must not release the API a second time.
    if (!app->windowOpen) return;
    if (fullscreen) app->resetDisplayMode();
    if (apiReady) {
        if (loaded) app->unload();
        app->exitAPI();
    }
    loaded = false;
    apiReady = false;
    platform->destroyWindow();
}

void positionChanged(const Message &m) {
    if (!restartWindow && !fullscreen) {
        windowedLeft = m.x;
        windowedRight = m.x + m.width;
        windowedTop = m.y;
        windowedBottom = m.y + m.height;
    }
    const int newX = m.x + m.width / 2, newY = m.y + m.height / 2;
    const bool moved = newX != middleX || newY != middleY;
    middleX = newX;
    middleY = newY;
    // While the mouse looks around, the cursor sits at the centre: when the
    // centre moves, so does the cursor, or the next move would turn the view
    // by the distance between the old centre and the new.
    if (moved && captureMouse) platform->setCursorPos(middleX, middleY);
    if (m.noSize) return;
    int w = 0, h = 0;
    platform->getClientSize(w, h);
    clientSizeChanged(w, h);
}

}  // namespace

void windowProc(const Message &m) {
    if (app == nullptr) return;
    switch (m.type) {
    case MSG_CREATE:
        app->windowOpen = true;
        break;
    case MSG_DESTROY:
        app->windowOpen = false;
        platform->postQuit(0);
        break;
    case MSG_SIZE:
        clientSizeChanged(m.width, m.height);
        break;
    case MSG_CLOSE:
        closeMessage();
        break;
    case MSG_WINDOWPOSCHANGED:
        positionChanged(m);
        break;
    case MSG_KEYDOWN:
        app->dispatchKeyPress(m.key);
        break;
    case MSG_KEYUP:
        app->onKey(m.key, false);
        break;
    case MSG_CHAR:
        app->consoleCharInput(static_cast<unsigned char>(m.key));
        break;
    case MSG_SYSKEYDOWN:
        // Alt+Enter toggles fullscreen; every other system key is swallowed.
        if (m.altDown && m.key == KEY_ENTER) {
            app->toggleFullscreen();
            app->closeWindow();
        }
        break;
    case MSG_SYSKEYUP:
        break;
    case MSG_MOUSEMOVE:
        app->mouseLook(m.x, m.y);
        app->mouseX = m.x;
        app->mouseY = m.y;
        break;
    case MSG_LBUTTONDOWN:
        if (!captureMouse) {
            platform->setCursorPos(middleX, middleY);
            app->showCursor(false);
            captureMouse = true;
        }
        app->onMouseButton(0, true);
        break;
    case MSG_LBUTTONUP:
        app->onMouseButton(0, false);
        break;
    case MSG_RBUTTONDOWN:
        app->onMouseButton(1, true);
        break;
    case MSG_RBUTTONUP:
        app->onMouseButton(1, false);
        break;
    }
}
