// The entry point of the framework: start-up, the window cycle with its
// message loop and frames, and shut-down. The program's main() sets
// `platform` and `app` (and frameLimit, when asked) and calls it.
#pragma once

// Runs the application `app` to the end and deletes it. Returns the exit
// code: 0 after a normal end, 1 when no window can be shown, init() fails,
// or initAPI() or load() failed for a window (after the error box).
int appMain();

// For a load() that takes long: dispatches every pending window message, so
// the window keeps answering. A close request (the window's close button,
// Escape) is held until load() returns; the window then closes without the
// error box. Returns false once such a request has come: load() should stop
// and return false.
bool dispatchPendingMessages();
