// Virtual key codes the framework itself reacts to, as key messages carry
// them (the values the key bindings use and name).
#pragma once

const unsigned int KEY_BACKSPACE = 8;
const unsigned int KEY_TAB = 9;
const unsigned int KEY_ENTER = 13;
const unsigned int KEY_ESCAPE = 27;
const unsigned int KEY_SPACE = 32;
const unsigned int KEY_LEFT = 37;
const unsigned int KEY_UP = 38;
const unsigned int KEY_RIGHT = 39;
const unsigned int KEY_DOWN = 40;
const unsigned int KEY_INSERT = 45;
const unsigned int KEY_DELETE = 46;
const unsigned int KEY_C = 67;
const unsigned int KEY_F1 = 112;
const unsigned int KEY_F9 = 120;
