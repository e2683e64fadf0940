/*
 * Cuts a private copy of a text into tokens or lines, moving one read position forward. next and
 * nextLine share that position and may be mixed: each marks a range from start to end, and take
 * copies it into the next ring buffer. The tokens live apart from the text, so setString and reset
 * leave those already handed out intact.
 */
#include "utilities/tokenizer.h"

#include <cstring>

bool isWhiteSpace(const char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

bool isNumeric(const char ch) { return ch >= '0' && ch <= '9'; }

bool isAlphabetical(const char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_'; }

bool isNewLine(const char ch) { return ch == '\r' || ch == '\n'; }

Tokenizer::Tokenizer(unsigned int bufferCount) : slotCount(bufferCount == 0 ? 1 : bufferCount) {
    slots = new Slot[slotCount];
    for (unsigned int i = 0; i < slotCount; i++) slots[i] = Slot{nullptr, 0};
    // The first token goes into slot 0.
    bufferIndex = slotCount - 1;
}

Tokenizer::~Tokenizer() {
    for (unsigned int i = 0; i < slotCount; i++) delete[] slots[i].buffer;
    delete[] slots;
    delete[] str;
}

void Tokenizer::setString(const char *text) {
    delete[] str;
    length = text == nullptr ? 0 : unsigned(std::strlen(text));
    str = new char[length + 1];
    if (length > 0) std::memcpy(str, text, length);
    str[length] = '\0';
    reset();
}

void Tokenizer::reset() { end = 0; }

char *Tokenizer::next(CharPredicate predicate) {
    start = end;
    while (start < length && isWhiteSpace(str[start])) start++;
    if (start >= length) {
        // Nothing but white space: the read position goes past the end, so
        // every later call (and nextLine) finds nothing as well.
        end = length + 1;
        return nullptr;
    }

    const char ch = str[start];
    end = start + 1;
    // Digits are tested before the predicate, so a word never begins with one: with the default
    // predicate "a1b2" is one token, but "2ab" gives "2" and "ab".
    if (isNumeric(ch)) {
        while (end < length && (isNumeric(str[end]) || str[end] == '.')) end++;
    } else if (predicate != nullptr && predicate(ch)) {
        while (end < length && (predicate(str[end]) || isNumeric(str[end]))) end++;
    }
    return take();
}

char *Tokenizer::nextLine() {
    if (end >= length) return nullptr;

    // No white space is skipped here, so after a token the result begins with the blank that
    // followed it.
    start = end;
    while (end < length && !isNewLine(str[end])) end++;
    if (end < length) {
        const char lineBreak = str[end++];
        // CR LF and LF CR count as one line break.
        if (end < length && isNewLine(str[end]) && str[end] != lineBreak) end++;
    }
    return take();
}

char *Tokenizer::take() {
    bufferIndex = (bufferIndex + 1) % slotCount;
    Slot &slot = slots[bufferIndex];
    const unsigned int n = end - start;
    // A slot keeps its largest size so far and is replaced only when the token and its terminator
    // do not fit. Its earlier token is overwritten either way.
    if (slot.size < n + 1) {
        delete[] slot.buffer;
        slot.buffer = new char[n + 1];
        slot.size = n + 1;
    }
    std::memcpy(slot.buffer, str + start, n);
    slot.buffer[n] = '\0';
    return slot.buffer;
}
