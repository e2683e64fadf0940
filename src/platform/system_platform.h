// The platform of the system the program was built for: SDL on Linux,
// Win32 and WGL on Windows. Each backend library defines this function, and
// the build links the one that fits, so programs need no system test.
#pragma once

#include <string>

#include "platform/platform.h"

// A new platform that can show windows, with message boxes on or off (off:
// their text goes to standard error only). Null, with the reason in
// `error`, when there is no display to show windows on. The caller owns it.
Platform *createSystemPlatform(bool dialogsEnabled, std::string &error);
