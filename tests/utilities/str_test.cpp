/*
 * Exercises String, a text buffer that grows as needed, mostly through tables of inputs with the
 * text and capacity expected afterwards. Nearly every test ends in expectText, which ties length,
 * terminated text and capacity together, so a call that updates one and forgets another is caught.
 * Capacities count the terminator, and the growth rule tested first explains the numbers in the
 * append, assign, insert and concatenation tables. Calls that can fail are also checked for
 * leaving the string as it was. The case-insensitive comparison of plain C strings is covered at
 * the end.
 */
#include "utilities/str.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

std::string text(unsigned int n, char c = 'a') { return std::string(n, c); }

// The text is read back through the plain pointer, so it ends at the first zero byte: a terminator
// written too early or too late shows up as a wrong string even when the stored length is right.
void expectText(const String &s, const std::string &want) {
    EXPECT_EQ(s.getLength(), want.size());
    EXPECT_EQ(std::string(s.getString()), want);
    EXPECT_GE(s.getCapacity(), s.getLength() + 1);
}

}  // namespace

// The capacity is doubled once, and then again until it is no longer below the need: 5 for 11 goes
// 5, 10, 20. Doubling 0x80000000 would give 0 in 32 bits, so the result there is the largest
// unsigned value instead of a tiny buffer.
TEST(String, GrowthRule) {
    const struct { unsigned int capacity, needed, want; } cases[] = {
        {32, 1, 64},    // always doubles at least once
        {32, 32, 64},   // needed equal to the capacity still grows
        {32, 64, 64},   // first doubling not below the need
        {32, 65, 128},
        {1, 1, 2},
        {1, 100, 128},
        {5, 11, 20},
        {0x80000000u, 0x80000001u, 0xFFFFFFFFu},  // cannot double past 32 bits
    };
    for (const auto &c : cases)
        EXPECT_EQ(String::getNewCapacity(c.capacity, c.needed), c.want) << c.capacity << " for " << c.needed;
}

// A string made from text gets exactly the length plus one byte, so "hello" has capacity 6. A
// requested capacity of 0 is raised to 1, because even an empty text needs its terminator. A copy
// takes over the capacity of its source: 100 in the last case, although "abc" would fit in 4.
TEST(String, Construction) {
    const struct {
        const char *name;
        std::function<String()> make;
        const char *text;
        unsigned int capacity;
    } cases[] = {
        {"default", [] { return String(); }, "", 32},
        {"capacity", [] { return String(10u); }, "", 10},
        {"zero capacity", [] { return String(0u); }, "", 1},
        {"text", [] { return String("hello"); }, "hello", 6},
        {"empty text", [] { return String(""); }, "", 1},
        {"prefix", [] { return String("hello", 3); }, "hel", 4},
        {"copy", [] { String s(100u); s += "abc"; return String(s); }, "abc", 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const String s = c.make();
        expectText(s, c.text);
        EXPECT_EQ(s.getCapacity(), c.capacity);
    }
}

// Appending nothing can grow the buffer too. In {63, 0} the first append needs 64 bytes and takes
// 32 to 64; the empty second one again needs 64, which is not below the capacity, and takes it to
// 128. {62, 0} needs only 63 and stays at 64.
TEST(String, AppendGrowsWhenTheTerminatorWouldFillTheBuffer) {
    // From String() (capacity 32): n characters need n + 1 bytes, and the
    // buffer grows when n + 1 >= capacity.
    const struct { unsigned int first, second, capacity; } cases[] = {
        {30, 0, 32}, {31, 0, 64}, {20, 11, 64}, {20, 10, 32}, {62, 0, 64}, {63, 0, 128}, {40, 23, 128}, {200, 0, 256}};
    for (const auto &c : cases) {
        String s;
        s.append(text(c.first, 'x').c_str(), c.first);
        s += text(c.second, 'y').c_str();
        EXPECT_EQ(s.getCapacity(), c.capacity) << c.first << " + " << c.second;
        expectText(s, text(c.first, 'x') + text(c.second, 'y'));
    }
}

// One byte is always left over after an assignment. Three characters and a terminator would fit in
// 4 bytes exactly, yet 3 + 1 >= 4 gives 8, and for the same reason an empty text turns a capacity
// of 1 into 2. Nine characters need 10 bytes, so 4 goes to 8 and then 16.
TEST(String, AssignGrowsAtCapacityMinusOne) {
    const struct { unsigned int capacity, length, want; } cases[] = {
        {32, 30, 32}, {32, 31, 64}, {4, 3, 8}, {4, 2, 4}, {4, 9, 16}, {1, 0, 2}};
    for (const auto &c : cases) {
        String s(c.capacity);
        s.assign(text(c.length, 'q').c_str(), c.length);
        EXPECT_EQ(s.getCapacity(), c.want) << "capacity " << c.capacity << ", " << c.length << " characters";
        expectText(s, text(c.length, 'q'));
    }

    // Assignment replaces the text; the capacity never shrinks.
    String s("a much longer text than the next");
    const unsigned int capacity = s.getCapacity();
    s = "short";
    expectText(s, "short");
    EXPECT_EQ(s.getCapacity(), capacity);
    String other("other text");
    s = other;
    expectText(s, "other text");
}

// Both strings are changed after the copy, one at its end and one at its front, so a shared buffer
// would show whichever side wrote to it.
TEST(String, CopiesAreIndependent) {
    String a("shared");
    String b(a);
    b += " no more";
    a.insert(0, ">", 1);
    expectText(a, ">shared");
    expectText(b, "shared no more");
    EXPECT_NE(a.getString(), b.getString());
}

// A text taken from the string itself must survive the buffer being replaced
// (assign) or moved (append, insert) while it is read.
TEST(String, SourceInsideItsOwnBuffer) {
    String s("abc");  // capacity 4: every one of these grows the buffer
    s = s;
    expectText(s, "abc");

    String t("abc");
    // Here 2 + 1 is below the capacity of 4, so no new buffer is needed and the characters move
    // one place forward within the same one. Source and destination overlap, which the copy has to
    // allow for.
    t.assign(t.getString() + 1, 2);
    expectText(t, "bc");

    String u("abc");
    u.assign(u.getString(), 3);  // 3 + 1 >= 4: a fresh buffer
    expectText(u, "abc");
    EXPECT_EQ(u.getCapacity(), 8u);

    String v("abc");
    // Needs 7 bytes and grows from 4 to 8. The next append takes "bc" from offset 4 of "abcabc"
    // and needs 9, so the buffer is replaced once more while the source points into it.
    v += v;
    v += v.getString() + 4;
    expectText(v, "abcabcbc");

    String w("abcd");
    // The source straddles the insertion point: opening the gap at 2 shifts its second half "cd"
    // out of the way. The inserted text must still be the old "abcd", giving "ab" + "abcd" + "cd".
    w.insert(2, w.getString(), 4);
    expectText(w, "ababcdcd");
    w.appendFormat("%s", w.getString());
    expectText(w, "ababcdcdababcdcd");
}

// The starting capacity comes from the combined length: "ab" + "cd" begins at 4 + 1 = 5, and since
// 5 >= 5 it doubles to 10. The capacity of an operand plays no part, so String() + "abc" ends at 8
// and not at the 32 of a default string.
TEST(String, Concatenation) {
    const struct {
        const char *name;
        std::function<String()> make;
        const char *text;
        unsigned int capacity;
    } cases[] = {
        // The temporary starts at length + 1 and the second operand makes it
        // grow once, to twice that; the result keeps the grown capacity.
        {"String + text", [] { return String("ab") + "cd"; }, "abcd", 10},
        {"text + String", [] { return "ab" + String("cde"); }, "abcde", 12},
        {"String + String", [] { return String("x") + String("yz"); }, "xyz", 8},
        {"empty + empty", [] { return String("") + ""; }, "", 2},
        {"empty + text", [] { return String() + "abc"; }, "abc", 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const String s = c.make();
        expectText(s, c.text);
        EXPECT_EQ(s.getCapacity(), c.capacity);
    }
}

TEST(String, Insert) {
    const struct { const char *start; unsigned int pos; const char *text; bool ok; const char *want; } cases[] = {
        {"hello", 0, ">>", true, ">>hello"},
        {"hello", 2, "--", true, "he--llo"},
        {"hello", 5, "!", true, "hello!"},   // at the length: appends
        {"hello", 6, "!", false, "hello"},  // past it: fails, no change
        {"", 0, "abc", true, "abc"},
        {"", 1, "abc", false, ""},
        {"abc", 1, "", true, "abc"},
    };
    for (const auto &c : cases) {
        String s(c.start);
        EXPECT_EQ(s.insert(c.pos, c.text, unsigned(std::strlen(c.text))), c.ok) << c.start << " at " << c.pos;
        expectText(s, c.want);
    }

    // Growth as for append: 31 characters in String() reach 32 bytes.
    String s;
    EXPECT_TRUE(s.insert(0, text(30).c_str(), 30));
    EXPECT_EQ(s.getCapacity(), 32u);
    // Inserting in the middle while the buffer grows: the 15 characters on each side must both
    // reach the new buffer, with the new one between them.
    EXPECT_TRUE(s.insert(15, "b", 1));
    EXPECT_EQ(s.getCapacity(), 64u);
    expectText(s, text(15) + "b" + text(15));
}

// The range has to lie wholly inside the text; it is never cut short to fit. With pos 1 and count
// UINT_MAX the 32-bit sum is 0, which a plain comparison of the sum with the length would accept.
// Removing text keeps the capacity, even when nothing is left.
TEST(String, Remove) {
    const struct { unsigned int pos, count; bool ok; const char *want; } cases[] = {
        {0, 2, true, "llo"},
        {1, 3, true, "ho"},
        {3, 2, true, "hel"},
        {0, 5, true, ""},
        {5, 0, true, "hello"},   // at the length, nothing: succeeds
        {5, 1, false, "hello"},  // runs past the end
        {2, 4, false, "hello"},
        {6, 0, false, "hello"},
        {1, UINT_MAX, false, "hello"},  // pos + count wraps around in 32 bits
    };
    for (const auto &c : cases) {
        String s("hello");
        const unsigned int capacity = s.getCapacity();
        EXPECT_EQ(s.remove(c.pos, c.count), c.ok) << c.pos << ", " << c.count;
        expectText(s, c.want);
        EXPECT_EQ(s.getCapacity(), capacity);
    }
}

TEST(String, Find) {
    const String s("a,b,,c");
    // The search includes the position it starts from, so ',' from 1 finds index 1, while from 2
    // it skips the 'b' and finds 3. A start at or beyond the length of 6 is allowed and finds
    // nothing.
    const struct { char c; unsigned int from; bool found; unsigned int index; } cases[] = {
        {',', 0, true, 1}, {',', 1, true, 1}, {',', 2, true, 3}, {',', 4, true, 4}, {',', 5, false, 0},
        {'a', 0, true, 0}, {'c', 0, true, 5}, {'z', 0, false, 0}, {'c', 6, false, 0}, {'a', 100, false, 0},
        {'\0', 0, false, 0},  // the terminator is not part of the text
    };
    for (const auto &c : cases) {
        // A marker that no case expects: a failed search must leave the caller's variable
        // untouched.
        unsigned int index = 12345;
        EXPECT_EQ(s.find(c.c, c.from, &index), c.found) << "'" << c.c << "' from " << c.from;
        EXPECT_EQ(index, c.found ? c.index : 12345u) << "'" << c.c << "' from " << c.from;
    }
    EXPECT_TRUE(s.find('b', 0, nullptr));
}

// Understands %d, %x, %X, %f, %g, %s and %%. For another character after the percent sign, both
// are dropped and the rest is plain text, so "%5d" becomes "d". A dropped pair uses up no
// argument: in "%ld|%d" the 7 goes to the second conversion. Each case is a function because the
// argument lists differ in type and number.
TEST(String, AppendFormat) {
    const struct {
        const char *name;
        const char *start;
        std::function<void(String &)> format;
        std::string want;
    } cases[] = {
        {"%g", "", [](String &s) { s.appendFormat("%g, %g, %g", 1.0, 2.5, -3.0); }, "1, 2.5, -3"},
        {"behind text", "void main();\n", [](String &s) { s.appendFormat("#line %d\n", 12); }, "void main();\n#line 12\n"},
        {"width dropped", "", [](String &s) { s.appendFormat("%5d"); }, "d"},
        {"length modifier dropped", "", [](String &s) { s.appendFormat("%ld|%d", 7); }, "d|7"},
        {"precision dropped", "", [](String &s) { s.appendFormat("%.2f|%f", 0.5); }, "2f|0.500000"},
        {"other letter dropped", "", [](String &s) { s.appendFormat("a%qb%c%d", 3); }, "ab3"},
        {"%%", "", [](String &s) { s.appendFormat("100%% of %d%%", 5); }, "100% of 5%"},
        {"trailing %", "x", [](String &s) { s.appendFormat("end%"); }, "xend"},
        {"lone %", "", [](String &s) { s.appendFormat("%"); }, ""},
        {"%d", "", [](String &s) { s.appendFormat("%d %d %d", 0, INT_MIN, INT_MAX); }, "0 -2147483648 2147483647"},
        {"%x %X", "", [](String &s) { s.appendFormat("%x %X %x", 255u, 0xABCDEFu, 0xFFFFFFFFu); }, "ff ABCDEF ffffffff"},
        {"%f", "", [](String &s) { s.appendFormat("%f %f", 1.5, -0.25); }, "1.500000 -0.250000"},
        {"%g large", "", [](String &s) { s.appendFormat("%g %g", 1e20, 0.0001); }, "1e+20 0.0001"},
        {"%s", "", [](String &s) { s.appendFormat("[%s|%s]", "one", ""); }, "[one|]"},
        {"%s null", "", [](String &s) { s.appendFormat("%s", static_cast<const char *>(nullptr)); }, "(null)"},
        {"no conversions", "a", [](String &s) { s.appendFormat("plain text"); }, "aplain text"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        String s(c.start);
        c.format(s);
        expectText(s, c.want);
    }
}

// DBL_MAX has 309 digits before the point, so "%f" prints 309 + 1 + 6 = 316 characters. With the
// separator and the minus sign the text is 634 long, far more than a small fixed buffer per number
// would hold.
TEST(String, AppendFormatFitsTheLongestFloat) {
    char want[1024];
    std::snprintf(want, sizeof(want), "%f|%f", DBL_MAX, -DBL_MAX);
    String s;
    s.appendFormat("%f|%f", DBL_MAX, -DBL_MAX);
    expectText(s, want);
    EXPECT_GT(s.getLength(), 600u);
}

// "ab" and "abcd" differ from the text only in length, so a comparison that stops at the end of
// the shorter one would call them equal.
TEST(String, ComparesTexts) {
    const String s("abc");
    EXPECT_TRUE(s == "abc");
    EXPECT_TRUE("abc" == s);
    EXPECT_FALSE("abd" == s);
    EXPECT_TRUE("ab" != s);
    EXPECT_TRUE(s == String("abc"));
    EXPECT_TRUE(s != "abcd");
    EXPECT_TRUE(s != "ab");
    EXPECT_TRUE(s != String("abd"));
    EXPECT_TRUE(String("") == "");
}

// '@' and '`', '[' and '{', and the bytes 0xC4 and 0xE4 each differ by 0x20, just like an upper
// and lower case letter. Folding by that bit without checking for a letter would wrongly make them
// equal.
TEST(String, EqualsIgnoringCaseFoldsAsciiLettersOnly) {
    const struct {
        const char *a, *b;
        bool equal;
    } cases[] = {
        {"reload", "RELOAD", true},  {"SetPos", "setpos", true}, {".PNG", ".png", true},  {"", "", true},
        {"pos", "posx", false},      {"posx", "pos", false},     {"a", "", false},        {"@", "`", false},
        {"[", "{", false},           {"\xC4", "\xE4", false},    {"z1", "Z1", true},
    };
    for (const auto &c : cases) EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}
