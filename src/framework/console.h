// The drop-down console's history line and the helpers its commands use.
//
// Rule: history lines are only ever appended, at the end; the list lives
// until the application object is deleted.
#pragma once

#include "utilities/str.h"

class Tokenizer;

struct ConsoleLine {
    String text;
    ConsoleLine *prev;
    ConsoleLine *next;
};

// Reads three numbers for "setpos" and "setangles": each may be preceded
// by a minus sign token, and the second and third by an optional comma.
// Every value is stored as soon as it is read; false when a number is
// missing (the values read before it stay stored).
bool readThreeNumbers(Tokenizer &tokenizer, float &a, float &b, float &c);

// Whether character c is what a press of virtual key `key` types (either
// case for letters), so that the key that opens the console does not also
// type itself into it.
bool isCharacterOfKey(unsigned char c, unsigned int key);

// The history as one text, oldest line first, every line followed by
// "\r\n" (the clipboard copy).
String getConsoleText(const ConsoleLine *first);
