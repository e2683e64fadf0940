// A windowed program's way back to the console it was started from.
//
// On Windows the demo is a GUI program, so a double-click opens no console
// window beside it; started from a command prompt it then has no standard
// output either, unless it attaches to that prompt's console. Elsewhere a
// program always keeps the terminal it was started from, and this does
// nothing.
#pragma once

// Where standard output or standard error lead nowhere (a GUI program
// started from a console without redirection), attaches to the parent's
// console and points them there; streams that were redirected to a file or
// a pipe are kept. Nothing happens when there is no parent console (a
// double-click). Call it first thing, before anything is printed.
void attachParentConsole();
