/*
 * Hands its caller a new Win32Platform to own; the string stays untouched.
 */
#include "platform/system_platform.h"
#include "platform/win32/win32_platform.h"

Platform *createSystemPlatform(bool dialogsEnabled, std::string &) {
    Win32Platform *win32 = new Win32Platform();
    win32->setDialogsEnabled(dialogsEnabled);
    return win32;
}
