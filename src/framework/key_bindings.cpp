/*
 * Holds the current key bindings as global ints and translates key codes to display names through
 * one constant table. Lookups go by code or by table position.
 */
#include "framework/key_bindings.h"

#include "framework/key_codes.h"

int forwardKey, backwardKey, leftKey, rightKey, upKey, downKey;
int resetKey, fpsKey, menuKey, consoleKey, screenshotKey;

// Until this runs the bindings are zero, a code without a name. Each default below has an entry in
// keyNames, so it can be shown.
void setDefaultKeyBindings() {
    forwardKey = 38;     // Up Arrow
    backwardKey = KEY_DOWN;
    leftKey = KEY_LEFT;
    rightKey = KEY_RIGHT;
    upKey = 17;          // Ctrl
    downKey = 16;        // Shift
    resetKey = KEY_ENTER;
    fpsKey = KEY_SPACE;
    menuKey = KEY_F1;
    consoleKey = KEY_TAB;
    screenshotKey = KEY_F9;
}

namespace {

struct KeyName {
    int code;
    const char *name;
};

// The order here is the order getNamedKeyCode exposes; it is not sorted by code, so getKeyName
// searches from the front. A new row makes its key nameable, and keyNameCount follows by itself.
// Escape (27) has no row, so getKeyName returns null for it.
const KeyName keyNames[] = {
    {9, "Tab"}, {16, "Shift"}, {17, "Ctrl"}, {13, "Enter"}, {8, "Backspace"}, {32, "Space"},
    {36, "Home"}, {35, "End"}, {45, "Insert"}, {46, "Delete"},
    {37, "Left Arrow"}, {39, "Right Arrow"}, {38, "Up Arrow"}, {40, "Down Arrow"},
    {48, "0"}, {49, "1"}, {50, "2"}, {51, "3"}, {52, "4"},
    {53, "5"}, {54, "6"}, {55, "7"}, {56, "8"}, {57, "9"},
    {65, "A"}, {66, "B"}, {67, "C"}, {68, "D"}, {69, "E"}, {70, "F"}, {71, "G"},
    {72, "H"}, {73, "I"}, {74, "J"}, {75, "K"}, {76, "L"}, {77, "M"}, {78, "N"},
    {79, "O"}, {80, "P"}, {81, "Q"}, {82, "R"}, {83, "S"}, {84, "T"}, {85, "U"},
    {86, "V"}, {87, "W"}, {88, "X"}, {89, "Y"}, {90, "Z"},
    {96, "Numpad 0"}, {97, "Numpad 1"}, {98, "Numpad 2"}, {99, "Numpad 3"}, {100, "Numpad 4"},
    {101, "Numpad 5"}, {102, "Numpad 6"}, {103, "Numpad 7"}, {104, "Numpad 8"}, {105, "Numpad 9"},
    {107, "+"}, {109, "-"}, {106, "*"}, {111, "/"}, {108, "Separator"}, {110, "Decimal"},
    {112, "F1"}, {113, "F2"}, {114, "F3"}, {115, "F4"}, {116, "F5"}, {117, "F6"},
    {118, "F7"}, {119, "F8"}, {120, "F9"}, {121, "F10"}, {122, "F11"}, {123, "F12"},
};

const int keyNameCount = sizeof(keyNames) / sizeof(keyNames[0]);

}  // namespace

// The result points at a string literal, so callers must not free it.
const char *getKeyName(int key) {
    for (int i = 0; i < keyNameCount; i++) {
        if (keyNames[i].code == key) return keyNames[i].name;
    }
    return nullptr;
}

int getKeyNameCount() { return keyNameCount; }

int getNamedKeyCode(int index) {
    // An index outside the table gives -1, which is no code in it.
    return index >= 0 && index < keyNameCount ? keyNames[index].code : -1;
}
