// The drop-down console's history line and the helpers its commands use.
//
// Rule: history lines are only ever appended, at the end; the list lives
// until the application object is deleted.
#pragma once

#include "utilities/str.h"

struct ConsoleLine {
    String text;
    ConsoleLine *prev;
    ConsoleLine *next;
};

// Reads three numbers for "setpos" and "setangles" from the text behind
// the command word (null counts as empty): each may be preceded by a minus
// sign, and the second and third by an optional comma. A number keeps its
// exponent ("1.5e-3"); a word converts as atof converts it ("abc" gives 0).
// False, storing nothing, when a number is missing or is not a finite
// float ("nan", "inf", "1e40"); otherwise all three are stored.
bool readThreeNumbers(const char *text, float values[3]);

// Reads the one number of "setspeed": the next token converted as above,
// but without the minus sign ("-5" converts its sign alone, to 0). False
// when it is missing or not finite.
bool readSpeed(const char *text, float &value);

// Whether character c is what a press of virtual key `key` types (either
// case for letters), so that the key that opens the console does not also
// type itself into it.
bool isCharacterOfKey(unsigned char c, unsigned int key);

// The history as one text, oldest line first, every line followed by
// "\r\n" (the clipboard copy).
String getConsoleText(const ConsoleLine *first);
