/*
 * Holds the global state that the main loop, the window cycle and the application share, with its
 * start values, and a reset that puts all of it back, along with the frame clock and the run
 * state.
 */
#include "framework/app_state.h"

#include "framework/app_main.h"
#include "framework/base_app.h"

BaseApp *app = nullptr;

// Frame times are divided by this, so appMain() turns a zero frequency into 1.
uint64_t cpuFrequency = 0;

int width = 0, height = 0;

bool fullscreen = false;
int fullscreenWidth = 1024, fullscreenHeight = 768, refreshRate = 85;
int windowedLeft = 0, windowedTop = 0, windowedRight = 800, windowedBottom = 600;

int mouseSpeed = 5;
bool invertMouse = true;
bool showFPS = true;

bool captureMouse = false;
int middleX = 0, middleY = 0;
bool mouseWarp = false;

bool restartWindow = false;
bool menuOpen = false, consoleOpen = false;
bool waitingForKey = false;

bool apiReady = false, loaded = false;
// `loading` is set just around load(); `closeDuringLoad` makes dispatchPendingMessages() return
// false.
bool loading = false, closeDuringLoad = false;

// Repeats the initial values above, so change both together. The application is not deleted here,
// just forgotten.
void resetAppState() {
    app = nullptr;
    cpuFrequency = 0;
    width = height = 0;
    fullscreen = false;
    fullscreenWidth = 1024;
    fullscreenHeight = 768;
    refreshRate = 85;
    windowedLeft = windowedTop = 0;
    windowedRight = 800;
    windowedBottom = 600;
    mouseSpeed = 5;
    invertMouse = true;
    showFPS = true;
    captureMouse = false;
    middleX = middleY = 0;
    mouseWarp = false;
    restartWindow = false;
    menuOpen = consoleOpen = false;
    waitingForKey = false;
    apiReady = loaded = false;
    loading = closeDuringLoad = false;
    BaseApp::time = 0;
    BaseApp::frameTime = 0;
    runState = RunState();
}
