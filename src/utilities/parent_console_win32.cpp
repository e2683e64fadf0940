// The parent's console for a GUI-subsystem program (AttachConsole with
// ATTACH_PARENT_PROCESS, then CONOUT$ for the streams that had no handle).
#include "utilities/parent_console.h"

#include <windows.h>

#include <cstdio>

namespace {

// A standard handle that leads somewhere: given by the parent (a file, a
// pipe, a console) rather than missing.
bool usable(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void attachParentConsole() {
    const bool haveOut = usable(STD_OUTPUT_HANDLE);
    const bool haveErr = usable(STD_ERROR_HANDLE);
    if (haveOut && haveErr) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    // The C library's streams were set up without a handle: they are opened
    // again on the console, unbuffered for standard error as usual.
    if (!haveOut && std::freopen("CONOUT$", "w", stdout) != nullptr) std::setvbuf(stdout, nullptr, _IOLBF, 4096);
    if (!haveErr && std::freopen("CONOUT$", "w", stderr) != nullptr) std::setvbuf(stderr, nullptr, _IONBF, 0);
}
