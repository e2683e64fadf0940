#include "framework/app_main.h"

#include <cstdio>

#include "framework/base_app.h"
#include "utilities/error_log.h"
#include "framework/settings.h"
#include "framework/window_proc.h"
#include "platform/platform.h"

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
    previousStamp = stamp;
    BaseApp::time += BaseApp::frameTime;

    app->controls();
    app->beginFrame();
    app->drawFrame();
    app->drawGUI();
    app->endFrame();

    framesRun++;
    if (frameLimit != 0 && framesRun == frameLimit) app->closeWindow();
}

// One window's lifetime: create it, make the API and load, run frames until
// the quit message. Returns the quit message's exit code.
int runWindow() {
    restartWindow = false;

    if (fullscreen && !app->setDisplayMode(fullscreenWidth, fullscreenHeight, refreshRate)) {
        platform->messageBox("Could not set display mode", "Error", true);
        fullscreen = false;
    }

    int x, y, w, h;
    if (fullscreen) {
        x = 0;
        y = 0;
        w = fullscreenWidth;
        h = fullscreenHeight;
    } else {
        x = windowedLeft;
        y = windowedTop;
        w = windowedRight - windowedLeft;
        h = windowedBottom - windowedTop;
    }

    captureMouse = fullscreen;
    middleX = x + w / 2;
    middleY = y + h / 2;
    if (fullscreen) {
        app->showCursor(false);
        platform->setCursorPos(middleX, middleY);
    }

    if (!platform->createWindow("Title", x, y, w, h, !fullscreen)) {
        // Without a window no close or quit message will ever come: report
        // it like a failing API and end this cycle here.
        addToLog("Could not create the window");
        showErrorLog();
        if (fullscreen) app->resetDisplayMode();
        apiReady = loaded = false;
        restartWindow = false;
        return 0;
    }

    loaded = false;
    apiReady = app->initAPI();
    if (apiReady) loaded = app->load();
    if (!apiReady || !loaded) {
        showErrorLog();
        app->closeWindow();
    }

    for (;;) {
        int exitCode = 0;
        PollResult result = platform->pollMessage(exitCode);
        if (result == POLL_QUIT) return exitCode;
        if (result == POLL_EMPTY) runFrame();
    }
}

}  // namespace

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
    previousStamp = platform->getCounter();

    int exitCode;
    do {
        exitCode = runWindow();
    } while (restartWindow);

    app->exit();
    delete app;
    app = nullptr;
    saveSettings();
    clearLog();
    return exitCode;
}
