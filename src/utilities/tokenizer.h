// Tokenizer: splits a text into tokens for the console's command parser.
//
// Rule: tokens are handed out in a ring of N reusable buffers, so a returned
// token stays valid until N more tokens or lines have been taken; once the
// buffers are large enough, taking a token allocates nothing. The caller's
// predicate decides which characters start and continue a word.
//
// A token is: a run of digits and decimal points starting with a digit
// ("1.2.3" is one token; a minus sign is never part of a number); or a
// character the predicate accepts followed by characters it accepts and
// digits; or any other single character.
#pragma once

// Character predicates.
bool isWhiteSpace(const char ch);    // blank, tab, carriage return, line feed
bool isNumeric(const char ch);       // 0 ... 9
bool isAlphabetical(const char ch);  // a ... z, A ... Z and the underscore
bool isNewLine(const char ch);       // carriage return, line feed

typedef bool (*CharPredicate)(const char ch);

class Tokenizer {
public:
    explicit Tokenizer(unsigned int bufferCount = 1);  // N slots (at least 1), no text
    ~Tokenizer();

    Tokenizer(const Tokenizer &) = delete;
    Tokenizer &operator=(const Tokenizer &) = delete;

    // Keeps a copy of text (null counts as empty) and starts reading from its beginning.
    void setString(const char *text);
    // Reads again from the beginning.
    void reset();

    // The next token, or null when only white space remains.
    char *next(CharPredicate predicate = isAlphabetical);
    // The rest of the current line from the read position, its line break
    // (CR, LF, CR LF or LF CR) included; null at the end of the text.
    char *nextLine();

private:
    struct Slot {
        char *buffer;
        unsigned int size;
    };

    // Copies str[start .. end) into the next slot of the ring.
    char *take();

    char *str = nullptr;
    unsigned int length = 0;
    unsigned int start = 0;
    unsigned int end = 0;
    Slot *slots;
    unsigned int slotCount;
    unsigned int bufferIndex;
};
