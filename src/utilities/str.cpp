/*
 * Keeps text in an owned buffer that doubles as characters are assigned, appended, inserted or
 * formatted into it. The C-string assignment and += measure their text, counting null as empty,
 * and pass it to assign and append. Growth takes two paths: assign fills a fresh buffer because
 * the old text is going anyway, while append and insert use growKeeping, which preserves it.
 * appendFormat and the concatenations are built on these same calls, so they follow the same
 * growth and termination rules.
 */
#include "utilities/str.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

char *allocate(size_t bytes) {
    char *p = static_cast<char *>(std::malloc(bytes));
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

// True when text lies inside the buffer, so growing the buffer would free it.
bool pointsInto(const char *text, const char *buffer, uint32_t capacity) {
    // Compared as integers because ordering pointers into unrelated objects has no specified
    // result in C++. A null text gives 0, which lies below the buffer, and so counts as outside.
    const std::uintptr_t t = reinterpret_cast<std::uintptr_t>(text);
    const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(buffer);
    return t >= b && t < b + capacity;
}

}  // namespace

unsigned int String::getNewCapacity(unsigned int capacity, unsigned int needed) {
    // Counted in 64 bits so that doubling 2^31 does not wrap to 0 and loop forever. Capacity 5
    // with 30 needed goes 10, 20, 40; capacity 32 with 32 needed still doubles once, to 64.
    uint64_t c = capacity == 0 ? 1 : capacity;
    do {
        c *= 2;
    } while (c < needed);
    // A 32-bit capacity cannot double past 2^31; the largest one that still
    // holds `needed` bytes is the whole range.
    return c > UINT32_MAX ? UINT32_MAX : static_cast<unsigned int>(c);
}

String::String() : str(allocate(32)), length(0), capacity(32) { str[0] = '\0'; }

String::String(unsigned int cap) : length(0), capacity(cap == 0 ? 1 : cap) {
    // Allocated in the body because str is declared before capacity and would otherwise be
    // initialised from a capacity not yet set.
    str = allocate(capacity);
    str[0] = '\0';
}

String::String(const char *text) : String(text, text == nullptr ? 0 : unsigned(std::strlen(text))) {}

String::String(const char *text, unsigned int len) : length(len), capacity(len + 1) {
    str = allocate(capacity);
    if (len > 0) std::memcpy(str, text, len);
    str[len] = '\0';
}

String::String(const String &other) : length(other.length), capacity(other.capacity) {
    str = allocate(capacity);
    // Only the text and its terminator are copied; the rest of the equally large buffer stays
    // uninitialised.
    std::memcpy(str, other.str, length + 1);
}

String::~String() { std::free(str); }

String &String::operator=(const char *text) {
    assign(text, text == nullptr ? 0 : unsigned(std::strlen(text)));
    return *this;
}

String &String::operator=(const String &other) {
    if (this != &other) assign(other.str, other.length);
    return *this;
}

String &String::operator+=(const char *text) {
    append(text, text == nullptr ? 0 : unsigned(std::strlen(text)));
    return *this;
}

String &String::operator+=(const String &other) {
    append(other.str, other.length);
    return *this;
}

void String::assign(const char *text, unsigned int len) {
    if (len + 1 >= capacity) {
        // A fresh buffer: the old text is not kept. The new one is filled
        // before the old one is freed, since text may lie inside it.
        const unsigned int newCapacity = getNewCapacity(capacity, len + 1);
        char *fresh = allocate(newCapacity);
        if (len > 0) std::memcpy(fresh, text, len);
        std::free(str);
        str = fresh;
        capacity = newCapacity;
    } else if (len > 0) {
        // No growth needed, but text may be a part of this very buffer, so the ranges can overlap
        // and memcpy would not do.
        std::memmove(str, text, len);
    }
    str[len] = '\0';
    length = len;
}

void String::growKeeping(unsigned int needed) {
    const unsigned int newCapacity = getNewCapacity(capacity, needed);
    // A failed realloc leaves the old block alone, and str is replaced only after the check, so
    // the string is still intact when the exception leaves.
    char *p = static_cast<char *>(std::realloc(str, newCapacity));
    if (p == nullptr) throw std::bad_alloc();
    str = p;
    capacity = newCapacity;
}

void String::append(const char *text, unsigned int len) {
    const unsigned int n = length + len;
    if (n + 1 >= capacity) {
        // realloc may move the buffer: remember where a text inside it sits.
        const bool own = pointsInto(text, str, capacity);
        // Kept as a distance because the old address is invalid after realloc. A text 4 bytes into
        // the old buffer is read from 4 bytes into the new one.
        const size_t offset = own ? size_t(text - str) : 0;
        growKeeping(n + 1);
        if (own) text = str + offset;
    }
    if (len > 0) std::memmove(str + length, text, len);
    str[n] = '\0';
    length = n;
}

bool String::insert(unsigned int pos, const char *text, unsigned int len) {
    // Tested before the empty case, so a position past the end is refused even when there is
    // nothing to insert.
    if (pos > length) return false;
    if (len == 0) return true;

    // A text from this string's own buffer moves when the tail moves; work
    // from a copy of it.
    char *copy = nullptr;
    if (pointsInto(text, str, capacity)) {
        copy = allocate(len);
        std::memcpy(copy, text, len);
        text = copy;
    }

    const unsigned int n = length + len;
    if (n + 1 >= capacity) growKeeping(n + 1);
    // Opens the gap before filling it. Inserting "XY" at 1 in "abcd" moves "bcd" and the
    // terminator, 4 bytes, to index 3; the next copy then gives "aXYbcd".
    std::memmove(str + pos + len, str + pos, length - pos + 1);  // the terminator too
    std::memcpy(str + pos, text, len);
    length = n;

    std::free(copy);
    return true;
}

bool String::remove(unsigned int pos, unsigned int count) {
    // Written so that pos + count cannot wrap around.
    if (pos > length || count > length - pos) return false;
    // The moved tail includes the terminator. Removing 2 characters at 1 from "abcdef" moves 6 - 1
    // - 2 + 1 = 4 bytes and leaves "adef".
    std::memmove(str + pos, str + pos + count, length - pos - count + 1);
    length -= count;
    return true;
}

bool String::find(char c, unsigned int from, unsigned int *index) const {
    if (from >= length) return false;
    // The search is bounded by the length, so the terminator is never reported as a match. On
    // failure *index keeps its old value.
    const void *p = std::memchr(str + from, c, length - from);
    if (p == nullptr) return false;
    if (index != nullptr) *index = unsigned(static_cast<const char *>(p) - str);
    return true;
}

void String::appendFormat(const char *format, ...) {
    // The longest conversion is "%f" of the largest double: 309 digits, a
    // sign, a point and six decimals.
    char number[512];

    va_list args;
    va_start(args, format);
    const char *p = format;
    while (*p != '\0') {
        const char *run = p;
        while (*p != '\0' && *p != '%') p++;
        if (p > run) append(run, unsigned(p - run));
        if (*p == '\0') break;

        const char conversion = p[1];
        if (conversion == '\0') break;  // a trailing "%" is dropped
        // Exactly two characters are consumed, whatever the second is. In "%5d" that drops "%5",
        // and the "d" left over is then appended as ordinary text.
        p += 2;

        // Stays -1 for conversions that append directly or are dropped, so the shared append after
        // the switch skips them.
        int n = -1;
        switch (conversion) {
        case '%':
            append("%", 1);
            break;
        case 'd':
            n = std::snprintf(number, sizeof(number), "%d", va_arg(args, int));
            break;
        case 'x':
            n = std::snprintf(number, sizeof(number), "%x", va_arg(args, unsigned int));
            break;
        case 'X':
            n = std::snprintf(number, sizeof(number), "%X", va_arg(args, unsigned int));
            break;
        case 'f':
            n = std::snprintf(number, sizeof(number), "%f", va_arg(args, double));
            break;
        case 'g':
            n = std::snprintf(number, sizeof(number), "%g", va_arg(args, double));
            break;
        case 's': {
            const char *text = va_arg(args, const char *);
            if (text == nullptr) text = "(null)";
            append(text, unsigned(std::strlen(text)));
            break;
        }
        default:
            // Flags, widths, precisions, length modifiers and other letters:
            // dropped with their "%", no argument taken.
            break;
        }
        // snprintf returns the length it wanted, not what it stored, so the count is capped at
        // what the array holds before its terminator.
        if (n > 0) append(number, unsigned(n) < sizeof(number) ? unsigned(n) : unsigned(sizeof(number) - 1));
    }
    va_end(args);
}

String operator+(const String &a, const char *b) {
    const unsigned int bLength = b == nullptr ? 0 : unsigned(std::strlen(b));
    // Sized to the exact fit, which the growth rule treats as full. For "ab" + "cd" the capacity
    // is 5; assign fits, then append needs 5 and doubles it to 10.
    String s(a.getLength() + bLength + 1);
    s.assign(a.getString(), a.getLength());
    s.append(b, bLength);
    return s;
}

String operator+(const char *a, const String &b) {
    const unsigned int aLength = a == nullptr ? 0 : unsigned(std::strlen(a));
    String s(aLength + b.getLength() + 1);
    s.assign(a, aLength);
    s.append(b.getString(), b.getLength());
    return s;
}

String operator+(const String &a, const String &b) {
    String s(a.getLength() + b.getLength() + 1);
    s.assign(a.getString(), a.getLength());
    s.append(b.getString(), b.getLength());
    return s;
}

bool operator==(const String &a, const char *b) {
    // A null pointer compares equal to an empty string.
    const size_t n = b == nullptr ? 0 : std::strlen(b);
    return n == a.getLength() && std::memcmp(a.getString(), b == nullptr ? "" : b, n) == 0;
}

bool operator==(const String &a, const String &b) {
    return a.getLength() == b.getLength() && std::memcmp(a.getString(), b.getString(), a.getLength()) == 0;
}

bool equalsIgnoringCase(const char *a, const char *b) {
    // Works on unsigned values and folds only A to Z, so bytes above 127 must match exactly and
    // the locale plays no part.
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (;; a++, b++) {
        const int x = lower(static_cast<unsigned char>(*a)), y = lower(static_cast<unsigned char>(*b));
        // Also ends the loop when one text is shorter: its zero differs from the other's
        // character, so neither is read past its end. Neither pointer may be null.
        if (x != y) return false;
        if (x == 0) return true;
    }
}
