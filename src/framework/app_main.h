// The entry point of the framework: start-up, the window cycle with its
// message loop and frames, and shut-down. The program's main() sets
// `platform` and `app` (and frameLimit, when asked) and calls it.
#pragma once

// Runs the application `app` to the end and deletes it. Returns the exit
// code: 0 after a normal end, 1 when no window can be shown or init()
// fails.
int appMain();
