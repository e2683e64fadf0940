/*
 * Translates an SDL key to a Win32 virtual-key code, trying the character the layout assigns
 * before the key's position. The keycode is tested against the letter and digit ranges and
 * keycodeTable; if nothing matches, the scancode is tested against the position ranges and
 * scancodeTable, and last a keycode derived from the scancode is looked up. The first match wins,
 * so the order of the steps decides the result where character and position differ.
 */
#include "platform/sdl/sdl_keys.h"

#include <SDL.h>

namespace {

// Several SDL keycodes may share one vk: both Shift keys give 16, and Return and keypad Enter give
// 13, so the result cannot tell them apart.
struct KeyPair {
    SDL_Keycode sdl;
    unsigned int vk;
};

// Keys whose keycode is not a letter or a digit.
const KeyPair keycodeTable[] = {
    {SDLK_BACKSPACE, 8},     {SDLK_TAB, 9},          {SDLK_CLEAR, 12},         {SDLK_RETURN, 13},
    {SDLK_KP_ENTER, 13},     {SDLK_RETURN2, 13},     {SDLK_LSHIFT, 16},        {SDLK_RSHIFT, 16},
    {SDLK_LCTRL, 17},        {SDLK_RCTRL, 17},       {SDLK_LALT, 18},          {SDLK_RALT, 18},
    {SDLK_MODE, 18},         {SDLK_PAUSE, 19},       {SDLK_CAPSLOCK, 20},      {SDLK_ESCAPE, 27},
    {SDLK_SPACE, 32},        {SDLK_PAGEUP, 33},      {SDLK_PAGEDOWN, 34},      {SDLK_END, 35},
    {SDLK_HOME, 36},         {SDLK_LEFT, 37},        {SDLK_UP, 38},            {SDLK_RIGHT, 39},
    {SDLK_DOWN, 40},         {SDLK_SELECT, 41},      {SDLK_EXECUTE, 43},       {SDLK_PRINTSCREEN, 44},
    {SDLK_INSERT, 45},       {SDLK_DELETE, 46},      {SDLK_HELP, 47},          {SDLK_LGUI, 91},
    {SDLK_RGUI, 92},         {SDLK_APPLICATION, 93}, {SDLK_MENU, 93},          {SDLK_SLEEP, 95},
    {SDLK_KP_0, 96},         {SDLK_KP_1, 97},        {SDLK_KP_2, 98},          {SDLK_KP_3, 99},
    {SDLK_KP_4, 100},        {SDLK_KP_5, 101},       {SDLK_KP_6, 102},         {SDLK_KP_7, 103},
    {SDLK_KP_8, 104},        {SDLK_KP_9, 105},       {SDLK_KP_MULTIPLY, 106},  {SDLK_KP_PLUS, 107},
    {SDLK_SEPARATOR, 108},   {SDLK_KP_COMMA, 108},   {SDLK_KP_MINUS, 109},     {SDLK_KP_PERIOD, 110},
    {SDLK_KP_DECIMAL, 110},  {SDLK_KP_DIVIDE, 111},  {SDLK_F1, 112},           {SDLK_F2, 113},
    {SDLK_F3, 114},          {SDLK_F4, 115},         {SDLK_F5, 116},           {SDLK_F6, 117},
    {SDLK_F7, 118},          {SDLK_F8, 119},         {SDLK_F9, 120},           {SDLK_F10, 121},
    {SDLK_F11, 122},         {SDLK_F12, 123},        {SDLK_F13, 124},          {SDLK_F14, 125},
    {SDLK_F15, 126},         {SDLK_F16, 127},        {SDLK_F17, 128},          {SDLK_F18, 129},
    {SDLK_F19, 130},         {SDLK_F20, 131},        {SDLK_F21, 132},          {SDLK_F22, 133},
    {SDLK_F23, 134},         {SDLK_F24, 135},        {SDLK_NUMLOCKCLEAR, 144}, {SDLK_SCROLLLOCK, 145},
    {SDLK_AC_BACK, 166},     {SDLK_AC_FORWARD, 167}, {SDLK_AC_REFRESH, 168},   {SDLK_AC_STOP, 169},
    {SDLK_AC_SEARCH, 170},   {SDLK_AC_BOOKMARKS, 171}, {SDLK_AC_HOME, 172},    {SDLK_AUDIOMUTE, 173},
    {SDLK_VOLUMEDOWN, 174},  {SDLK_VOLUMEUP, 175},   {SDLK_AUDIONEXT, 176},    {SDLK_AUDIOPREV, 177},
    {SDLK_AUDIOSTOP, 178},   {SDLK_AUDIOPLAY, 179},  {SDLK_MAIL, 180},         {SDLK_MEDIASELECT, 181},
    {SDLK_CALCULATOR, 183},  {SDLK_SEMICOLON, 186},  {SDLK_EQUALS, 187},       {SDLK_PLUS, 187},
    {SDLK_COMMA, 188},       {SDLK_MINUS, 189},      {SDLK_PERIOD, 190},       {SDLK_SLASH, 191},
    {SDLK_BACKQUOTE, 192},   {SDLK_LEFTBRACKET, 219}, {SDLK_BACKSLASH, 220},   {SDLK_RIGHTBRACKET, 221},
    {SDLK_QUOTE, 222},       {SDLK_LESS, 226},       {SDLK_KP_EQUALS, 146},
};

// Keys by their position on a US keyboard, for keycodes of other layouts
// (letters with accents, dead keys) that have no code of their own.
const struct {
    // Scancodes number key positions, so they must not be compared with keycodes; two positions
    // here share 220.
    SDL_Scancode sdl;
    unsigned int vk;
} scancodeTable[] = {
    {SDL_SCANCODE_SEMICOLON, 186}, {SDL_SCANCODE_EQUALS, 187},      {SDL_SCANCODE_COMMA, 188},
    {SDL_SCANCODE_MINUS, 189},     {SDL_SCANCODE_PERIOD, 190},      {SDL_SCANCODE_SLASH, 191},
    {SDL_SCANCODE_GRAVE, 192},     {SDL_SCANCODE_LEFTBRACKET, 219}, {SDL_SCANCODE_BACKSLASH, 220},
    {SDL_SCANCODE_RIGHTBRACKET, 221}, {SDL_SCANCODE_APOSTROPHE, 222}, {SDL_SCANCODE_NONUSBACKSLASH, 226},
    {SDL_SCANCODE_NONUSHASH, 220},
};

}  // namespace

unsigned int sdlKeyToVirtualKey(int keycode, int scancode) {
    // SDL letter keycodes are the lowercase characters, while virtual keys use the uppercase ones:
    // SDLK_c is 2 past SDLK_a and gives 'C', 67.
    if (keycode >= SDLK_a && keycode <= SDLK_z) return unsigned(keycode - SDLK_a) + 'A';
    if (keycode >= SDLK_0 && keycode <= SDLK_9) return unsigned(keycode - SDLK_0) + '0';
    for (const KeyPair &pair : keycodeTable) {
        if (pair.sdl == keycode) return pair.vk;
    }
    // Reached when the layout's character has no code above: a Cyrillic letter on the key at
    // SDL_SCANCODE_A gives 'A', and the French key for & at SDL_SCANCODE_1 gives '1'.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return unsigned(scancode - SDL_SCANCODE_A) + 'A';
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return unsigned(scancode - SDL_SCANCODE_1) + '1';
    // SDL numbers the digit positions 1 to 9 and then 0, so 0 lies outside the range above.
    if (scancode == SDL_SCANCODE_0) return '0';
    for (const auto &pair : scancodeTable) {
        if (pair.sdl == scancode) return pair.vk;
    }
    // Any other key with a known keycode (function keys, keypad) by its
    // keycode derived from the scancode.
    if (scancode > SDL_SCANCODE_UNKNOWN && scancode < SDL_NUM_SCANCODES) {
        // Finds keys whose SDL keycode is built from the scancode: an unmatched keycode at
        // SDL_SCANCODE_F5 becomes SDLK_F5 and gives 116. Keys with character keycodes, such as
        // Return, are not found this way.
        const SDL_Keycode fromPosition = SDL_SCANCODE_TO_KEYCODE(SDL_Scancode(scancode));
        for (const KeyPair &pair : keycodeTable) {
            if (pair.sdl == fromPosition) return pair.vk;
        }
    }
    // No step knew the key; no table entry holds 0, so callers can tell this from a match.
    return 0;
}
