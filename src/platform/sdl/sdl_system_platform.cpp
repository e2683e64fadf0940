/*
 * Makes the SDL platform and opens its display; the caller owns the result, null on failure.
 */
#include "platform/sdl/sdl_platform.h"
#include "platform/system_platform.h"

Platform *createSystemPlatform(bool dialogsEnabled, std::string &error) {
    SdlPlatform *sdl = new SdlPlatform();
    sdl->setDialogsEnabled(dialogsEnabled);
    if (!sdl->openDisplay(error)) {
        delete sdl;
        return nullptr;
    }
    return sdl;
}
