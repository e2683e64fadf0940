/*
 * Splits texts into tokens and lines and compares the pieces with expected lists. next() and
 * nextLine() advance one shared position, so they can be mixed, and both return null once the text
 * is used up. The caller's predicate decides which characters form words. Results live in a ring
 * of buffers whose size is given to the constructor, so a returned pointer holds its text only
 * until that many further requests have been made; the ring tests pin down exactly when a buffer
 * is reused.
 */
#include "utilities/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each token is copied into a string at once, because the tests use a ring of one buffer and the
// next call overwrites it.
std::vector<std::string> allTokens(Tokenizer &t, CharPredicate predicate) {
    std::vector<std::string> tokens;
    while (const char *token = t.next(predicate)) {
        tokens.push_back(token);
        if (tokens.size() > 100) break;  // a tokenizer that never ends
    }
    return tokens;
}

// Lets slashes and dots belong to a word, so that a file path stays one token.
bool isPathCharacter(const char ch) { return isAlphabetical(ch) || ch == '/' || ch == '.'; }

}  // namespace

// Carriage return and line feed count as both white space and line ends, and the underscore counts
// as a letter. '@', '[' and '`' sit directly beside the letter ranges in ASCII and catch a bound
// that is off by one. '\xe9' is negative where char is signed.
TEST(Tokenizer, Predicates) {
    const struct { char ch; bool white, numeric, alpha, newLine; } cases[] = {
        {' ', true, false, false, false},  {'\t', true, false, false, false}, {'\r', true, false, false, true},
        {'\n', true, false, false, true},  {'0', false, true, false, false},  {'9', false, true, false, false},
        {'a', false, false, true, false},  {'z', false, false, true, false},  {'A', false, false, true, false},
        {'Z', false, false, true, false},  {'_', false, false, true, false},  {'-', false, false, false, false},
        {'.', false, false, false, false}, {'@', false, false, false, false}, {'[', false, false, false, false},
        {'`', false, false, false, false}, {'\v', false, false, false, false}, {'\xe9', false, false, false, false},
        {'\0', false, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "character " << int(c.ch));
        EXPECT_EQ(isWhiteSpace(c.ch), c.white);
        EXPECT_EQ(isNumeric(c.ch), c.numeric);
        EXPECT_EQ(isAlphabetical(c.ch), c.alpha);
        EXPECT_EQ(isNewLine(c.ch), c.newLine);
    }
}

// A token starting with a digit takes further digits and dots, so "1.2.3" stays whole but "1e5"
// splits before the 'e'. One starting with a predicate character goes on through predicate
// characters and digits, as in "a1b". Any other character stands alone, which is why "ab 12" read
// with isNumeric gives "a", "b", "12".
TEST(Tokenizer, Tokens) {
    const struct {
        const char *text;
        CharPredicate predicate;
        std::vector<std::string> tokens;
    } cases[] = {
        {"setpos 10, -2.5,3", isAlphabetical, {"setpos", "10", ",", "-", "2.5", ",", "3"}},
        {"-12", isAlphabetical, {"-", "12"}},  // a minus sign is never part of a number
        {"1e5", isAlphabetical, {"1", "e5"}},
        {"a1b", isAlphabetical, {"a1b"}},
        {"_x", isAlphabetical, {"_x"}},
        {".5", isAlphabetical, {".", "5"}},
        {"1.2.3", isAlphabetical, {"1.2.3"}},
        {"1.", isAlphabetical, {"1."}},
        {"9abc", isAlphabetical, {"9", "abc"}},
        {"abc-def", isAlphabetical, {"abc", "-", "def"}},
        {"  \t\r\n  x \n", isAlphabetical, {"x"}},
        {"     ", isAlphabetical, {}},
        {"", isAlphabetical, {}},
        {"\xe9t\xe9", isAlphabetical, {"\xe9", "t", "\xe9"}},
        {"ab 12", isNumeric, {"a", "b", "12"}},
        {"ab", nullptr, {"a", "b"}},  // no predicate: every word character stands alone
        {"load maps/room.kgeo 2", isPathCharacter, {"load", "maps/room.kgeo", "2"}},
        {"a/b.c", isAlphabetical, {"a", "/", "b", ".", "c"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.text << "\"");
        Tokenizer t(1);
        t.setString(c.text);
        EXPECT_EQ(allTokens(t, c.predicate), c.tokens);
        // Once the text is used up it stays used up.
        EXPECT_EQ(t.next(c.predicate), nullptr);
        // The failed next() has already skipped trailing white space, so nothing is left for a
        // line, even in the text that ends with " \n".
        EXPECT_EQ(t.nextLine(), nullptr);
    }
}

// A line keeps its ending. "\r\n" and "\n\r" each count as one ending, but two equal characters
// are two: "c\n\nd" gives "c\n", "\n" and "d". A rest consisting of a single space is still a
// line, while an empty rest is none.
TEST(Tokenizer, NextLineAfterTokens) {
    const struct {
        const char *text;
        int tokensFirst;
        std::vector<std::string> lines;
    } cases[] = {
        // The separator behind the command word is part of the rest.
        {"demorec my flight.dem", 1, {" my flight.dem"}},
        {"demorec", 1, {}},
        {"demorec ", 1, {" "}},
        {"a\r\nb\n\rc\n\nd", 0, {"a\r\n", "b\n\r", "c\n", "\n", "d"}},
        {"x\r", 0, {"x\r"}},
        {"\r\r", 0, {"\r", "\r"}},
        {"one two\nthree", 1, {" two\n", "three"}},
        {"", 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.text << "\"");
        Tokenizer t(1);
        t.setString(c.text);
        for (int i = 0; i < c.tokensFirst; i++) ASSERT_NE(t.next(isAlphabetical), nullptr);
        std::vector<std::string> lines;
        while (const char *line = t.nextLine()) {
            lines.push_back(line);
            if (lines.size() > 100) break;
        }
        EXPECT_EQ(lines, c.lines);
    }
}

// nextLine() leaves the position behind the line end, so the tokens that follow come from the
// second line.
TEST(Tokenizer, TokensAfterALine) {
    Tokenizer t(1);
    t.setString("first line\nsecond 2");
    EXPECT_STREQ(t.nextLine(), "first line\n");
    EXPECT_EQ(allTokens(t, isAlphabetical), (std::vector<std::string>{"second", "2"}));
}

TEST(Tokenizer, ResetAndSetStringStartOver) {
    Tokenizer t(1);
    EXPECT_EQ(t.next(isAlphabetical), nullptr);  // no text yet
    EXPECT_EQ(t.nextLine(), nullptr);

    t.setString("alpha beta");
    EXPECT_STREQ(t.next(isAlphabetical), "alpha");
    // Goes back to the start of the same text without setting it again.
    t.reset();
    EXPECT_STREQ(t.next(isAlphabetical), "alpha");
    EXPECT_STREQ(t.next(isAlphabetical), "beta");
    EXPECT_EQ(t.next(isAlphabetical), nullptr);

    std::string text = "gamma";
    t.setString(text.c_str());
    text = "other";  // the tokenizer keeps its own copy
    EXPECT_STREQ(t.next(isAlphabetical), "gamma");
    t.setString(nullptr);
    EXPECT_EQ(t.next(isAlphabetical), nullptr);
}

TEST(Tokenizer, RingOfBuffers) {
    const char *text = "a bb ccc dddd eeeee ffffff ggggggg";
    const std::vector<std::string> words = {"a", "bb", "ccc", "dddd", "eeeee", "ffffff", "ggggggg"};
    // Each word is longer than the one before, so the buffers have to grow as they are reused.
    // Growing one must not disturb the tokens still held in the others.
    for (unsigned int slots : {1u, 2u, 3u, 7u}) {
        SCOPED_TRACE(testing::Message() << slots << " slots");
        Tokenizer t(slots);
        t.setString(text);
        std::vector<const char *> taken;
        for (size_t i = 0; i < words.size(); i++) {
            taken.push_back(t.next(isAlphabetical));
            ASSERT_NE(taken.back(), nullptr);
            // The last `slots` tokens are all still intact.
            for (size_t k = (i + 1 > slots ? i + 1 - slots : 0); k <= i; k++) EXPECT_EQ(taken[k], words[k]);
        }
    }

    // Tokens no longer than the buffers they land in reuse them: the slots
    // are used in turn, so a token shares its buffer with the one taken
    // `slots` requests earlier, and with no other.
    for (unsigned int slots : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << slots << " slots");
        Tokenizer t(slots);
        t.setString("aa bb cc dd ee ff g");
        std::vector<const char *> taken;
        while (const char *token = t.next(isAlphabetical)) taken.push_back(token);
        ASSERT_EQ(taken.size(), 7u);
        // Equal pointers mean a shared buffer. With 2 slots, tokens 0, 2, 4 and 6 share one and 1,
        // 3 and 5 the other.
        for (size_t i = 0; i < taken.size(); i++)
            for (size_t k = 0; k < i; k++) EXPECT_EQ(taken[i] == taken[k], (i - k) % slots == 0) << i << ", " << k;
        // With 2 slots this is token 4: it was "ee" when taken and reads "g" after token 6 was
        // written to the same buffer.
        EXPECT_STREQ(taken[6 - slots], "g") << "overwritten by the last token";
    }

    // Lines share the ring with tokens.
    Tokenizer t(2);
    // Two slots are just enough here: with one, the rest of the line would overwrite the command
    // word before it is compared.
    t.setString("cmd rest of it");
    const char *word = t.next(isAlphabetical);
    const char *rest = t.nextLine();
    EXPECT_STREQ(word, "cmd");
    EXPECT_STREQ(rest, " rest of it");
}

// With a single buffer the second token lands where the first was, so both calls return the same
// pointer.
TEST(Tokenizer, ZeroSlotsActsAsOne) {
    Tokenizer t(0);
    t.setString("x y");
    const char *first = t.next(isAlphabetical);
    EXPECT_STREQ(first, "x");
    EXPECT_EQ(t.next(isAlphabetical), first);
}
