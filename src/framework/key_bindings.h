// The bindable keys: eleven process-wide virtual-key codes, reset to their
// defaults at every start, and the fixed table of key names. Only keys with
// a name can be bound.
#pragma once

extern int forwardKey, backwardKey, leftKey, rightKey, upKey, downKey;
extern int resetKey, fpsKey, menuKey, consoleKey, screenshotKey;

// Up/Down/Left/Right arrows, Ctrl, Shift, Enter, Space, F1, Tab, F9.
void setDefaultKeyBindings();

// The name of a virtual-key code, or nullptr when the code has none.
const char *getKeyName(int key);

// Number of named keys, and the code of the i-th entry of the table.
int getKeyNameCount();
int getNamedKeyCode(int index);
