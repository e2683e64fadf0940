/*
 * Checks the mapping from an SDL keycode and scancode to a virtual key number, without opening a
 * window. The first two tests go through fromKeycode, which pairs a keycode with the scancode SDL
 * holds for it, so keycode and position agree. The last test calls the mapping directly with pairs
 * that disagree, to show which of the two decides.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <set>

#include "platform/sdl/sdl_keys.h"

namespace {

unsigned int fromKeycode(SDL_Keycode key) {
    return sdlKeyToVirtualKey(key, SDL_GetScancodeFromKey(key));
}

TEST(SdlKeyMap, EveryNamedKeyCanBePressed) {
    // The 78 keys that have names, and so can be bound.
    struct Case {
        SDL_Keycode sdl;
        unsigned int vk;
    } cases[] = {
        {SDLK_TAB, 9},        {SDLK_LSHIFT, 16},    {SDLK_RSHIFT, 16},    {SDLK_LCTRL, 17},
        {SDLK_RCTRL, 17},     {SDLK_RETURN, 13},    {SDLK_KP_ENTER, 13},  {SDLK_BACKSPACE, 8},
        {SDLK_SPACE, 32},     {SDLK_HOME, 36},      {SDLK_END, 35},       {SDLK_INSERT, 45},
        {SDLK_DELETE, 46},    {SDLK_LEFT, 37},      {SDLK_RIGHT, 39},     {SDLK_UP, 38},
        {SDLK_DOWN, 40},      {SDLK_KP_MULTIPLY, 106}, {SDLK_KP_PLUS, 107}, {SDLK_SEPARATOR, 108},
        {SDLK_KP_MINUS, 109}, {SDLK_KP_PERIOD, 110}, {SDLK_KP_DIVIDE, 111},
    };
    // A set, because left and right Shift, both Ctrls and both Enters share a code: the 23 rows
    // give 20 codes, and 20 + 10 digits + 10 keypad digits + 26 letters + 12 function keys make
    // 78.
    std::set<unsigned int> reached;
    for (const Case &c : cases) {
        EXPECT_EQ(fromKeycode(c.sdl), c.vk) << SDL_GetKeyName(c.sdl);
        reached.insert(fromKeycode(c.sdl));
    }
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(fromKeycode(SDLK_0 + i), 48u + i);
        // SDL orders the keypad 1 to 9 and then 0, so 0 needs its own case; i = 3 gives SDLK_KP_1
        // + 2, code 99.
        EXPECT_EQ(fromKeycode(i == 0 ? SDLK_KP_0 : SDLK_KP_1 + i - 1), 96u + i);
        reached.insert(fromKeycode(SDLK_0 + i));
        reached.insert(fromKeycode(i == 0 ? SDLK_KP_0 : SDLK_KP_1 + i - 1));
    }
    for (int i = 0; i < 26; i++) {
        EXPECT_EQ(fromKeycode(SDLK_a + i), 65u + i);
        reached.insert(fromKeycode(SDLK_a + i));
    }
    // SDL's keycodes for F13 and up do not follow F12 directly, so this arithmetic holds for the
    // first twelve only.
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(fromKeycode(SDLK_F1 + i), 112u + i);
        reached.insert(fromKeycode(SDLK_F1 + i));
    }
    EXPECT_EQ(reached.size(), 78u);
}

TEST(SdlKeyMap, KeysWithoutANameStillHaveTheirCodes) {
    struct Case {
        SDL_Keycode sdl;
        unsigned int vk;
    } cases[] = {
        {SDLK_ESCAPE, 27},    {SDLK_PAGEUP, 33},    {SDLK_PAGEDOWN, 34},    {SDLK_LALT, 18},
        {SDLK_RALT, 18},      {SDLK_PAUSE, 19},     {SDLK_CAPSLOCK, 20},    {SDLK_PRINTSCREEN, 44},
        {SDLK_LGUI, 91},      {SDLK_APPLICATION, 93}, {SDLK_NUMLOCKCLEAR, 144}, {SDLK_SCROLLLOCK, 145},
        {SDLK_F13, 124},      {SDLK_F24, 135},      {SDLK_SEMICOLON, 186},  {SDLK_EQUALS, 187},
        {SDLK_COMMA, 188},    {SDLK_MINUS, 189},    {SDLK_PERIOD, 190},     {SDLK_SLASH, 191},
        {SDLK_BACKQUOTE, 192}, {SDLK_LEFTBRACKET, 219}, {SDLK_BACKSLASH, 220}, {SDLK_RIGHTBRACKET, 221},
        {SDLK_QUOTE, 222},
    };
    for (const Case &c : cases) EXPECT_EQ(fromKeycode(c.sdl), c.vk) << SDL_GetKeyName(c.sdl);
}

TEST(SdlKeyMap, OtherLayoutsFallBackToTheKeysPosition) {
    // A layout's own letters (here 'ä' on the US apostrophe key, 'z' on
    // the US Y key) decide first; a keycode without a code uses the place.
    EXPECT_EQ(sdlKeyToVirtualKey(0xE4, SDL_SCANCODE_APOSTROPHE), 222u);
    EXPECT_EQ(sdlKeyToVirtualKey(SDLK_z, SDL_SCANCODE_Y), unsigned('Z'));
    EXPECT_EQ(sdlKeyToVirtualKey(0x1234, SDL_SCANCODE_Q), unsigned('Q'));
    EXPECT_EQ(sdlKeyToVirtualKey(0x1234, SDL_SCANCODE_0), unsigned('0'));
    // With neither a known keycode nor a known position the result is 0.
    EXPECT_EQ(sdlKeyToVirtualKey(SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN), 0u);
}

}  // namespace
