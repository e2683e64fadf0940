// Process-wide state of the application: the one application object, the
// window's size and placement, the settings values and the open/closed
// flags that several parts of the framework read.
//
// Rule: one instance per process. The settings values are filled by
// loadSettings() before init() runs and written back by saveSettings() at
// exit. The frame clock (time, frameTime) lives in BaseApp as static
// members, because the C library already owns the global name `time`.
#pragma once

#include <cstdint>

class BaseApp;

extern BaseApp *app;               // the one application object

extern uint64_t cpuFrequency;      // clock ticks per second, measured at start-up

extern int width, height;          // client-area size of the window in pixels

extern bool fullscreen;            // the window is (or is to be) fullscreen
extern int fullscreenWidth, fullscreenHeight, refreshRate;  // wanted fullscreen mode
// Outer rectangle of the window in windowed mode, in screen pixels.
extern int windowedLeft, windowedTop, windowedRight, windowedBottom;

extern int mouseSpeed;             // mouse-look sensitivity
extern bool invertMouse;           // mouse-look vertical sense
extern bool showFPS;               // the frame-rate counter is drawn

extern bool captureMouse;          // the mouse drives the camera (cursor hidden, re-centred)
extern int middleX, middleY;       // screen centre of the window's outer rectangle
extern bool mouseWarp;             // alternates on each captured mouse move

extern bool restartWindow;         // the window is being recreated (fullscreen toggle)
extern bool menuOpen, consoleOpen; // the menu or the console is shown and takes the keys
extern bool waitingForKey;         // the menu waits for a key to bind

extern bool apiReady, loaded;      // initAPI() and load() succeeded for the current window
// load() is running; a close request that arrives meanwhile (a long load
// dispatches messages) is held in closeDuringLoad until load() returns.
extern bool loading, closeDuringLoad;

// Puts every value above back as a new process has it, with the frame clock
// and the framework's run state (app_main.h); for tests, which run many
// starts in one process. The application object is not deleted.
void resetAppState();
