// String: an owned, growable, zero-terminated byte string.
//
// Rule: the buffer (from malloc/realloc/free) always holds `length` bytes and
// a terminator, so capacity >= length + 1; the capacity is never 0 and never
// shrinks. An operation that will hold n characters grows the buffer when
// n + 1 >= capacity (also when n + 1 equals it exactly), to the first
// doubling of the capacity that is not below n + 1.
//
// Texts handed in may point into the string's own buffer (s.append(s), an
// assignment from a part of itself): they are read before the old buffer goes.
#pragma once

#include <cstdint>

class String {
public:
    String();                                        // capacity 32, empty
    explicit String(unsigned int capacity);          // that capacity (at least 1), empty
    String(const char *text);                        // capacity = length + 1
    String(const char *text, unsigned int length);   // the first `length` characters
    String(const String &other);                     // same length and capacity
    ~String();

    String &operator=(const char *text);
    String &operator=(const String &other);
    String &operator+=(const char *text);
    String &operator+=(const String &other);

    // Replaces the text with the first `length` characters of `text`; the old
    // text is not kept when the buffer has to grow.
    void assign(const char *text, unsigned int length);
    // Appends the first `length` characters of `text`.
    void append(const char *text, unsigned int length);

    // Inserts `length` characters of `text` before position pos (pos equal to
    // the length appends). False, and no change, when pos is past the end.
    bool insert(unsigned int pos, const char *text, unsigned int length);
    // Removes count characters from pos. False, and no change, when they run
    // past the end. The capacity stays.
    bool remove(unsigned int pos, unsigned int count);
    // First position at or after `from` holding c, written through index when
    // it is not null. False when there is none or `from` is not below the length.
    bool find(char c, unsigned int from, unsigned int *index) const;

    // Appends formatted text. Conversions: %% %d %x %X %f %g %s; a "%"
    // followed by anything else (flags, widths, precisions, length modifiers,
    // other letters) is dropped together with that character and takes no
    // argument, and a "%" at the very end is dropped.
    // No printf format attribute: "%5d" is valid here and takes no argument,
    // which the compiler's printf check would flag.
    void appendFormat(const char *format, ...);

    const char *getString() const { return str; }
    unsigned int getLength() const { return length; }
    unsigned int getCapacity() const { return capacity; }
    operator const char *() const { return str; }

    // The growth rule: double the capacity at least once, then while it is below
    // `needed`. Exposed so callers sizing buffers ahead can follow it.
    static unsigned int getNewCapacity(unsigned int capacity, unsigned int needed);

private:
    void growKeeping(unsigned int needed);

    char *str;
    uint32_t length;
    uint32_t capacity;
};

// Concatenation: a temporary of capacity length(a) + length(b) + 1 receives
// a, then b (so it grows once by the rule), and is returned with that capacity.
String operator+(const String &a, const char *b);
String operator+(const char *a, const String &b);
String operator+(const String &a, const String &b);

// Byte-wise comparison of the texts (not of the pointers).
bool operator==(const String &a, const char *b);
bool operator==(const String &a, const String &b);
inline bool operator==(const char *a, const String &b) { return b == a; }
inline bool operator!=(const String &a, const char *b) { return !(a == b); }
inline bool operator!=(const char *a, const String &b) { return !(b == a); }
inline bool operator!=(const String &a, const String &b) { return !(a == b); }

// Whether two C strings are equal when ASCII letters are compared without
// case (console commands, setting names, file extensions).
bool equalsIgnoringCase(const char *a, const char *b);
