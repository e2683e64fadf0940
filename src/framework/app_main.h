// The entry point of the framework: start-up, the window cycle with its
// message loop and frames, and shut-down. The program's main() sets
// `platform` and `app` and calls it with the run's options.
#pragma once

#include <cstdint>

// Told about every frame by the main loop when a run has one (the
// benchmark's clock): the clock stamp the frame's time was taken from, and
// the clock again after endFrame().
class FrameObserver {
public:
    virtual ~FrameObserver() {}
    virtual void frameStarted(uint64_t stamp) = 0;
    virtual void frameEnded(uint64_t stamp) = 0;
};

// How a run goes beyond what the viewer does: for automation, all off by
// default.
struct RunOptions {
    // Frames after which the main loop closes the window as if the viewer
    // quit; 0 means no limit.
    unsigned int frameLimit = 0;
    // Seconds every frame advances the frame clock by instead of the
    // measured time, for reproducible runs; 0 means the real clock.
    float fixedFrameTime = 0;
    // PNG file the last frame before frameLimit is saved to; null for none.
    const char *lastFrameScreenshot = nullptr;
    // Told about every frame; null for none.
    FrameObserver *frameObserver = nullptr;
};

// The framework's own state during a run, beyond the globals of
// app_state.h: the run's options and what the main loop keeps between
// frames. appMain() sets it up; resetAppState() puts it back.
struct RunState {
    RunOptions options;
    uint64_t previousStamp = 0;              // clock stamp of the previous frame
    unsigned int framesRun = 0;              // frames since start-up, for frameLimit
    bool noWindow = false;                   // a window cycle could make no window at all
    bool lastFrameScreenshotFailed = false;  // the last-frame screenshot could not be saved
};
extern RunState runState;

// Runs the application `app` to the end and deletes it. Returns the exit
// code: 0 after a normal end, 1 when no window can be shown, init() fails,
// initAPI() or load() failed for a window (after the error box), or the
// last-frame screenshot asked for could not be saved.
int appMain(const RunOptions &options = RunOptions());

// For a load() that takes long: dispatches every pending window message, so
// the window keeps answering. A close request (the window's close button,
// Escape) is held until load() returns; the window then closes without the
// error box. Returns false once such a request has come: load() should stop
// and return false.
bool dispatchPendingMessages();
