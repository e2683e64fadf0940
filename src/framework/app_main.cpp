#include "framework/app_main.h"

#include <cstdio>

#include "framework/base_app.h"
#include "framework/display_modes.h"
#include "utilities/error_log.h"
#include "framework/settings.h"
#include "framework/window_placement.h"
#include "framework/window_proc.h"
#include "platform/platform.h"

FrameObserver *frameObserver = nullptr;

namespace {

// The clock stamp of the previous frame.
uint64_t previousStamp = 0;
// Frames run since start-up, for frameLimit.
unsigned int framesRun = 0;

void showErrorLog() {
    char *text = getLogString();
    platform->messageBox(text, "Error", true);
    delete[] text;
}

void runFrame() {
    uint64_t stamp = platform->getCounter();
    BaseApp::frameTime = static_cast<float>(static_cast<double>(stamp - previousStamp) /
                                            static_cast<double>(cpuFrequency));
    if (fixedFrameTime > 0) BaseApp::frameTime = fixedFrameTime;
    previousStamp = stamp;
    BaseApp::time += BaseApp::frameTime;
    if (frameObserver != nullptr) frameObserver->frameStarted(stamp);

    app->controls();
    app->beginFrame();
    app->drawFrame();
    app->drawGUI();
    app->endFrame();
    if (frameObserver != nullptr) frameObserver->frameEnded(platform->getCounter());

    framesRun++;
    if (frameLimit != 0 && framesRun == frameLimit) app->closeWindow();
}

// Set when a window cycle could make no window at all: the program then
// ends with a failure and keeps the stored settings as they were, since the
// values of this run may be what made every window fail.
bool noWindow = false;

// Creates the window at x, y, w x h after setting the mouse capture and the
// window centre for it.
bool createAt(int x, int y, int w, int h) {
    captureMouse = fullscreen;
    middleX = x + w / 2;
    middleY = y + h / 2;
    if (fullscreen) {
        app->showCursor(false);
        platform->setCursorPos(middleX, middleY);
    }
    if (!platform->createWindow("Title", x, y, w, h, !fullscreen)) return false;
    // A fullscreen window may be made at the size of the mode that was set
    // rather than the size asked for: mouse look measures from the centre
    // of the window as it is, and the cursor starts there.
    int realW = 0, realH = 0;
    platform->getClientSize(realW, realH);
    if (fullscreen && realW > 0 && realH > 0 && (realW != w || realH != h)) {
        middleX = x + realW / 2;
        middleY = y + realH / 2;
        platform->setCursorPos(middleX, middleY);
    }
    return true;
}

// Makes this cycle's window: fullscreen at the size of the mode the display
// was switched to (the stored size may be one no display offers), or
// windowed at the stored rectangle fitted to the desktop. When that cannot
// be made, a fullscreen window falls back to windowed and the stored
// rectangle to the default one. False when no window could be made.
bool makeWindow() {
    if (fullscreen) {
        const DisplayMode *mode = app->modes != nullptr ? app->modes->getModeSet() : nullptr;
        if (mode != nullptr && createAt(0, 0, mode->width, mode->height)) return true;
        app->resetDisplayMode();
        app->showCursor(true);
        fullscreen = false;
    }
    DesktopBounds desktop = {false, 0, 0, 0, 0};
    desktop.known = platform->getDesktopBounds(desktop.x, desktop.y, desktop.width, desktop.height);
    const WindowRect stored = placeWindowed(windowedLeft, windowedTop, windowedRight, windowedBottom, desktop);
    if (createAt(stored.x, stored.y, stored.width, stored.height)) return true;
    const WindowRect fallback = placeWindowed(DEFAULT_WINDOWED_LEFT, DEFAULT_WINDOWED_TOP, DEFAULT_WINDOWED_RIGHT,
                                              DEFAULT_WINDOWED_BOTTOM, desktop);
    const bool same = fallback.x == stored.x && fallback.y == stored.y && fallback.width == stored.width &&
                      fallback.height == stored.height;
    return !same && createAt(fallback.x, fallback.y, fallback.width, fallback.height);
}

// One window's lifetime: create it, make the API and load, run frames until
// the quit message. Returns the quit message's exit code, or 1 when no
// window could be made.
int runWindow() {
    restartWindow = false;

    if (fullscreen && !app->setDisplayMode(fullscreenWidth, fullscreenHeight, refreshRate)) {
        platform->messageBox("Could not set display mode", "Error", true);
        fullscreen = false;
    }

    if (!makeWindow()) {
        // Without a window no close or quit message will ever come: report
        // it like a failing API and end the program here.
        addToLog("Could not create the window");
        showErrorLog();
        apiReady = loaded = false;
        restartWindow = false;
        noWindow = true;
        return 1;
    }

    loaded = false;
    closeDuringLoad = false;
    apiReady = app->initAPI();
    if (apiReady) {
        loading = true;
        loaded = app->load();
        loading = false;
    }
    bool failed = false;
    if (closeDuringLoad) {
        // The viewer closed the window while it loaded: that is a quit, not
        // a failure, whatever load() answered.
        closeDuringLoad = false;
        app->closeWindow();
    } else if (!apiReady || !loaded) {
        showErrorLog();
        app->closeWindow();
        failed = true;
    }

    for (;;) {
        int exitCode = 0;
        PollResult result = platform->pollMessage(exitCode);
        if (result == POLL_QUIT) return failed && exitCode == 0 ? 1 : exitCode;
        if (result == POLL_EMPTY) runFrame();
    }
}

}  // namespace

bool dispatchPendingMessages() {
    while (!closeDuringLoad) {
        int exitCode = 0;
        PollResult result = platform->pollMessage(exitCode);
        if (result == POLL_EMPTY) break;
        if (result == POLL_QUIT) {
            // Not expected while the window exists; keep it for the loop.
            platform->postQuit(exitCode);
            closeDuringLoad = true;
        }
    }
    return !closeDuringLoad;
}

int appMain() {
    if (app == nullptr || platform == nullptr) return 1;
    if (!platform->registerWindowClass(windowProc)) {
        std::fprintf(stderr, "Cannot open a window: no display is available\n");
        delete app;
        app = nullptr;
        return 1;
    }

    loadSettings();
    cpuFrequency = platform->getCounterFrequency();
    if (cpuFrequency == 0) cpuFrequency = 1;

    if (!app->init()) {
        // No window exists to show the log in; standard error gets it.
        char *text = getLogString();
        if (text[0] != '\0') std::fputs(text, stderr);
        delete[] text;
        clearLog();
        delete app;
        app = nullptr;
        return 1;
    }

    app->resetCamera();
    app->initDisplayModes();
    app->initMenu();

    BaseApp::time = 0;
    framesRun = 0;
    noWindow = false;
    previousStamp = platform->getCounter();

    // A window that failed to start decides the exit code even when a later
    // one (after a fullscreen toggle) ends normally.
    int exitCode = 0;
    do {
        const int code = runWindow();
        if (code != 0) exitCode = code;
    } while (restartWindow);

    app->exit();
    delete app;
    app = nullptr;
    if (!noWindow) saveSettings();
    clearLog();
    return exitCode;
}
