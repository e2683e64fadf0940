// The console: character input, line editing, the commands and their
// replies, the clipboard copy of the history, and the overlay's layout.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/overlay.h"
#include "framework/key_codes.h"
#include "gui_fixture.h"

namespace {


// Compared whole with history(), so a wrong, missing or extra line fails the same check.
typedef std::vector<std::string> Lines;

}  // namespace

// Each test starts with the console open, because SetUp presses Tab. A test that needs it closed
// presses Escape first, and a second Tab would close it too.
class ConsoleTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        press(KEY_TAB);
        // A fatal failure in SetUp keeps the test body from running, so no test types into a
        // closed console by accident.
        ASSERT_TRUE(consoleOpen);
    }
    std::string input() const { return a->consoleInput.getString(); }
};

TEST_F(ConsoleTest, CharactersWithoutAGlyphAreNotTyped) {
    // Tab, Enter, Backspace and Escape also arrive as characters.
    type("\t\r\b\x1b");
    // The literal is split because a hex escape takes in all hex digits that follow, and b is one
    // of them. The byte 0x7f is dropped, while 0xe9 and 0xff are kept.
    type("a\x7f" "b\xe9\xff");
    EXPECT_EQ(input(), "ab\xe9\xff");
    // The cursor counts bytes: a, b and the two high ones make 4.
    EXPECT_EQ(a->consoleCursor, 4u);

    // Closing keeps the typed input, so the check after the next character still finds the old
    // four bytes.
    press(KEY_ESCAPE);
    EXPECT_FALSE(consoleOpen);
    type("c");
    EXPECT_EQ(input(), "ab\xe9\xff") << "a closed console takes no characters";
}

TEST_F(ConsoleTest, TheKeyThatOpensTheConsoleDoesNotTypeItself) {
    press(KEY_ESCAPE);
    // The key code is the capital letter while the character that follows is a small c, so the two
    // have to be matched regardless of case.
    consoleKey = 'C';
    press('C');
    ASSERT_TRUE(consoleOpen);
    type("c");  // the character message of the same key press
    EXPECT_EQ(input(), "");
    // Once D has been pressed, a c is ordinary input again, although C is still the console key.
    press('D');
    type("d");
    type("c");  // a character without its own key press is typed
    EXPECT_EQ(input(), "dc");

    press(KEY_ESCAPE);
    consoleKey = KEY_TAB;
    press(KEY_TAB);
    type("x");  // a character of another key is typed
    EXPECT_EQ(input(), "dcx");

    struct Case {
        unsigned char c;
        unsigned int key;
        bool same;
    };
    // Key codes are not character codes: key 103 goes with '7', although 103 is the letter g in
    // ASCII, and so does the key '7' itself. Both cases of a letter belong to the one key named by
    // its capital.
    const Case cases[] = {{'a', 'A', true}, {'A', 'A', true}, {'b', 'A', false}, {'7', 103, true},
                          {'7', '7', true}, {' ', 32, true},  {'+', 107, true},  {'x', 112, false}};
    for (const Case &c : cases) EXPECT_EQ(isCharacterOfKey(c.c, c.key), c.same) << c.c << " " << c.key;
}

TEST_F(ConsoleTest, TheMenuAndTheConsoleExcludeEachOther) {
    press(KEY_F1);
    EXPECT_FALSE(menuOpen) << "F1 while the console is open does nothing";
    type("x");
    // Tab closes the console as well as opening it, which frees F1 to open the menu. The last Tab
    // then meets an open menu and is ignored.
    press(KEY_TAB);
    EXPECT_FALSE(consoleOpen);
    press(KEY_F1);
    press(KEY_TAB);
    EXPECT_TRUE(menuOpen);
    EXPECT_FALSE(consoleOpen) << "Tab while the menu is open does nothing";
}

// Editing keys: each row starts from "abc" with the cursor at the end and
// presses the keys in order.
TEST_F(ConsoleTest, EditingKeys) {
    struct Case {
        const char *name;
        std::vector<unsigned int> keys;
        const char *input;
        unsigned int cursor;
    };
    // From "abc" with the cursor at 3, one Left gives 2, and Backspace then removes the b before
    // it and steps back to 1. Two Lefts give 1, and Delete removes the b under the cursor without
    // moving it. The last row shows that a key press alone, even of a letter, adds no text, since
    // text arrives as characters.
    const Case cases[] = {
        {"left", {KEY_LEFT}, "abc", 2},
        {"left stops at 0", {KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT}, "abc", 0},
        {"right stops at the end", {KEY_RIGHT}, "abc", 3},
        {"backspace", {KEY_BACKSPACE}, "ab", 2},
        {"backspace inside", {KEY_LEFT, KEY_BACKSPACE}, "ac", 1},
        {"backspace at 0", {KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_BACKSPACE}, "abc", 0},
        {"delete at the end", {KEY_DELETE}, "abc", 3},
        {"delete inside", {KEY_LEFT, KEY_LEFT, KEY_DELETE}, "ac", 1},
        {"delete at 0", {KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_DELETE}, "bc", 0},
        {"other keys", {'A', 33, 112 + 5}, "abc", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Input and cursor are separate fields and the rows share one console, so both are reset.
        // A cursor left over from the previous row would not fit the empty text.
        a->consoleInput = "";
        a->consoleCursor = 0;
        type("abc");
        for (unsigned int key : c.keys) press(key);
        EXPECT_EQ(input(), c.input);
        EXPECT_EQ(a->consoleCursor, c.cursor);
    }
    // Typing goes in at the cursor.
    a->consoleInput = "";
    a->consoleCursor = 0;
    type("ac");
    // The cursor moves from 2 to 1, between a and c. The b goes in there and pushes the cursor
    // back to 2.
    press(KEY_LEFT);
    type("b");
    EXPECT_EQ(input(), "abc");
    EXPECT_EQ(a->consoleCursor, 2u);
}

TEST_F(ConsoleTest, EnterOnAnEmptyInputDoesNothing) {
    // Not even the ">" echo is added. An input of blanks is different: it is echoed and answered
    // with "No command given".
    press(KEY_ENTER);
    EXPECT_EQ(a->consoleLineCount, 0);
    EXPECT_EQ(a->firstConsoleLine, nullptr);
}

// Every command except the demo ones, with the history lines it adds.
TEST_F(ConsoleTest, CommandsAndTheirReplies) {
    struct Case {
        const char *line;
        Lines added;
    };
    // Commands match in any case, while the echo keeps the spelling as typed. The whole word has
    // to match, so posx and pos2 are unknown. Punctuation alone counts as an unknown command,
    // blanks alone as none, and the fourth number after setpos is ignored.
    const Case cases[] = {
        {"pos", {">pos", "1, 2.5, -3"}},
        {"POS", {">POS", "1, 2.5, -3"}},
        {"angles", {">angles", "0.5, -1, 0"}},
        {"AnGlEs", {">AnGlEs", "0.5, -1, 0"}},
        {"width", {">width", "800"}},
        {"height", {">height", "600"}},
        {"setspeed", {">setspeed", "Too few arguments"}},
        {"nothing", {">nothing", "Unknown command"}},
        {"posx", {">posx", "Unknown command"}},
        {"pos2", {">pos2", "Unknown command"}},
        {"   ", {">   ", "No command given"}},
        {",;", {">,;", "Unknown command"}},
        {"12 pos", {">12 pos", "Unknown command"}},
        {"setpos 4 5 6 7", {">setpos 4 5 6 7", "Command OK"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Set again for every row, so that the replies of pos and angles do not depend on what an
        // earlier row did.
        a->position = vec3(1, 2.5f, -3);
        a->wx = 0.5f;
        a->wy = -1;
        a->wz = 0;
        // The history grows from row to row. Each row therefore checks how much was added and
        // compares just the tail of that length.
        int before = a->consoleLineCount;
        command(c.line);
        Lines lines = history();
        ASSERT_EQ(a->consoleLineCount, before + int(c.added.size()));
        EXPECT_EQ(Lines(lines.end() - c.added.size(), lines.end()), c.added);
        // The input is emptied and the cursor returns to 0 after refused commands as well as after
        // accepted ones.
        EXPECT_EQ(input(), "");
        EXPECT_EQ(a->consoleCursor, 0u);
    }
}

// setpos and setangles: numbers separated by commas, blanks or both; a
// minus sign is its own token, an exponent is part of its number. A command
// that fails changes nothing.
TEST_F(ConsoleTest, ReadingThreeNumbers) {
    struct Case {
        const char *line;
        float x, y, z;
        const char *reply;
    };
    // In "1 2 .5" the third token is the point, so z is 0 and the 5 is left over. In "1e3 2e 3"
    // the tokens are 1e3, 2, e and 3, so z comes from the e. A minus sign may stand apart from its
    // number, as in "- 4e+2", but one with nothing behind it counts as a missing number. A value
    // too small for a float, 1e-50, becomes 0 and is accepted, while one too large, 1e40, is
    // refused.
    const Case cases[] = {
        {"setpos 10, -2.5, 3", 10, -2.5f, 3, "Command OK"},
        {"setpos 10 -2.5 3", 10, -2.5f, 3, "Command OK"},
        {"setpos 10,-2.5,3", 10, -2.5f, 3, "Command OK"},
        {"SETPOS -1,-2,-3", -1, -2, -3, "Command OK"},
        {"setpos 1 2 .5", 1, 2, 0, "Command OK"},  // the point alone converts to 0
        {"setpos a b c", 0, 0, 0, "Command OK"},    // words convert to 0
        // Exponents, with and without a sign, belong to their number.
        {"setpos 1e3, 2.5E-1, - 4e+2", 1000, 0.25f, -400, "Command OK"},
        {"setpos 1e3 2e 3", 1000, 2, 0, "Command OK"},  // "e" without digits is a word of its own
        {"setpos 3.4e38 -3.4e38 1e-50", 3.4e38f, -3.4e38f, 0, "Command OK"},
        // Missing numbers: nothing is set, not even the numbers before.
        {"setpos 5", 7, 8, 9, "Too few arguments"},
        {"setpos 1,2", 7, 8, 9, "Too few arguments"},
        {"setpos 5,", 7, 8, 9, "Too few arguments"},
        {"setpos 5 -", 7, 8, 9, "Too few arguments"},
        {"setpos", 7, 8, 9, "Too few arguments"},
        // Values that are not finite floats are refused.
        {"setpos 1e40, nan, -inf", 7, 8, 9, "Too few arguments"},
        {"setpos 1 2 1e40", 7, 8, 9, "Too few arguments"},
        {"setpos nan 2 3", 7, 8, 9, "Too few arguments"},
        {"setpos 1 -infinity 3", 7, 8, 9, "Too few arguments"},
        {"setpos 1 2 INF", 7, 8, 9, "Too few arguments"},
        {"setpos 1 2 -1e999", 7, 8, 9, "Too few arguments"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Rows that expect 7, 8, 9 check that a refused command leaves all three coordinates
        // alone, even when its first numbers were good.
        a->position = vec3(7, 8, 9);
        command(c.line);
        EXPECT_EQ(a->position.x, c.x);
        EXPECT_EQ(a->position.y, c.y);
        EXPECT_EQ(a->position.z, c.z);
        EXPECT_EQ(lastLine(), c.reply);
    }

    // 9 is none of the expected angles, so each of the three has to be written for the checks to
    // hold.
    a->wx = a->wy = a->wz = 9;
    command("setangles 0.25, -0.5 1");
    EXPECT_EQ(lastLine(), "Command OK");
    EXPECT_EQ(a->wx, 0.25f);
    EXPECT_EQ(a->wy, -0.5f);
    EXPECT_EQ(a->wz, 1);
    // The second command fails at its third number, after two valid ones. The angles must still be
    // those of the successful command before.
    for (const char *failing : {"setangles 3", "setangles 3 4 nan"}) {
        command(failing);
        EXPECT_EQ(lastLine(), "Too few arguments") << failing;
        EXPECT_EQ(a->wx, 0.25f) << failing;
        EXPECT_EQ(a->wy, -0.5f) << failing;
        EXPECT_EQ(a->wz, 1) << failing;
    }
}

TEST_F(ConsoleTest, SetspeedSetsTheCameraSpeed) {
    struct Case {
        const char *line;
        float speed;
        const char *reply;
    };
    // A refused value leaves the 42 set before each row. 1e39 is a finite number but lies above
    // the largest float, about 3.4e38, so it is refused like inf.
    const Case cases[] = {
        {"setspeed 100", 100, "Command OK"},
        {"setspeed -5", 0, "Command OK"},  // a minus sign is not recognised by setspeed
        {"setspeed 2.5e2", 250, "Command OK"},
        {"setspeed", 42, "Too few arguments"},
        {"setspeed nan", 42, "Too few arguments"},
        {"setspeed inf", 42, "Too few arguments"},
        {"setspeed 1e39", 42, "Too few arguments"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        a->speed = 42;
        command(c.line);
        EXPECT_EQ(a->speed, c.speed);
        EXPECT_EQ(lastLine(), c.reply);
    }
}

TEST_F(ConsoleTest, ClipboardCopyOfTheHistory) {
    sp.ctrlDown = true;
    press('C');
    EXPECT_TRUE(sp.clipboardTexts.empty()) << "an empty history puts nothing on the clipboard";

    a->position = vec3(0, 0, 0);
    command("pos");
    // The history now holds two lines, so the missing Ctrl is the one thing left that keeps the
    // clipboard empty.
    sp.ctrlDown = false;
    press('C');
    press(KEY_INSERT);
    EXPECT_TRUE(sp.clipboardTexts.empty()) << "C and Insert copy only with Ctrl held";

    sp.ctrlDown = true;
    press('C');
    press(KEY_INSERT);
    ASSERT_EQ(sp.clipboardTexts.size(), 2u);
    // Every line ends in CR LF, the last one included. The history goes out oldest line first,
    // with the ">" of the echo.
    EXPECT_EQ(sp.clipboardTexts[0], ">pos\r\n0, 0, 0\r\n");
    EXPECT_EQ(sp.clipboardTexts[1], sp.clipboardTexts[0]);
    EXPECT_EQ(input(), "");
}

// A reply of several lines adds one history line per piece, the piece
// behind the last line feed included.
TEST_F(ConsoleTest, MultiLineRepliesAreSplit) {
    // Stands in for an application with a command of its own. The reply ends in a line feed, so
    // splitting it gives "one", "two" and an empty piece.
    struct Replier : GuiApp {
        bool processCommand(String &reply) override {
            reply += "one\ntwo\n";
            return true;
        }
    };
    // The fixture's application is replaced, so app is set together with a and does not keep
    // pointing at the deleted object.
    delete a;
    a = new Replier();
    app = a;
    consoleOpen = true;
    command("x");
    // The inner parentheses keep the preprocessor from taking the commas in the braces as
    // separators of macro arguments.
    EXPECT_EQ(history(), (Lines{">x", "one", "two", ""}));
}

TEST_F(ConsoleTest, LongLinesAndAnyBytesAreSafe) {
    std::string line;
    // The bytes run from 1 to 255 and start over: i = 254 gives 255 and i = 255 gives 1. Zero is
    // left out because the string is handed over by c_str(), which would end there.
    for (int i = 0; i < 200000; i++) line += static_cast<char>(1 + i % 255);
    // The input is set directly because typing would drop the control characters. The cursor has
    // to be moved to the end by hand.
    a->consoleInput = line.c_str();
    a->consoleCursor = a->consoleInput.getLength();
    press(KEY_ENTER);
    // The line contains line feeds, yet its echo stays a single history entry. Splitting at line
    // feeds applies to replies.
    EXPECT_EQ(history()[0], ">" + line);
    EXPECT_EQ(lastLine(), "Unknown command");

    std::string words = "setpos";
    // A long run of tokens without a single digit still yields three numbers. The check on x would
    // also accept -0, which compares equal to 0.
    for (int i = 0; i < 5000; i++) words += " -,";
    command(words);
    EXPECT_EQ(lastLine(), "Command OK");
    EXPECT_EQ(a->position.x, 0);

    // A name of 100000 characters is more than file systems accept, so the open fails and the
    // usual error reply must come back.
    std::string name = "demoplay " + std::string(100000, 'n');
    command(name);
    EXPECT_EQ(lastLine(), "Error playing demo");
}

// The overlay: the frame-rate counter, the newest 18 history lines, the
// input line and the cursor under the character it stands on.
TEST_F(ConsoleTest, DrawnHistoryInputAndCursor) {
    // 25 lines are more than the overlay shows, so the oldest ones have to be left out of the
    // drawing.
    for (int i = 0; i < 25; i++) a->addConsoleLine(String(("line " + std::to_string(i)).c_str()));
    a->consoleInput = "ab";
    // Each glyph gets its own width ratio, so the cursor's position shows exactly which widths
    // were added up.
    a->font[static_cast<unsigned char>('>')].ratio = 0.25f;
    a->font[static_cast<unsigned char>('a')].ratio = 0.75f;
    a->font[static_cast<unsigned char>('b')].ratio = 1.25f;
    a->font[static_cast<unsigned char>('_')].ratio = 0.5f;

    a->consoleCursor = 1;
    a->drawGUI();
    // The character height tells the parts of the overlay apart: history lines are 0.05 high, the
    // input line and its cursor 0.1.
    std::vector<TextCall> lines = a->textsOfHeight(0.05f);
    ASSERT_EQ(lines.size(), size_t(CONSOLE_VISIBLE_LINES));
    for (size_t i = 0; i < lines.size(); i++) {
        EXPECT_EQ(lines[i].text, "line " + std::to_string(24 - i));
        EXPECT_NEAR(lines[i].y, 0.85f - 0.05f * float(i), 1e-6);
        EXPECT_EQ(lines[i].x, 0);
        EXPECT_FLOAT_EQ(lines[i].charWidth, 0.035f);
    }
    EXPECT_NEAR(lines.back().y, 0, 1e-6);

    std::vector<TextCall> inputLine = a->textsOfHeight(0.1f);
    ASSERT_EQ(inputLine.size(), 2u);
    EXPECT_EQ(inputLine[0].text, ">ab");
    EXPECT_EQ(inputLine[0].x, 0);
    EXPECT_FLOAT_EQ(inputLine[0].y, 0.9f);
    EXPECT_FLOAT_EQ(inputLine[0].charWidth, 0.07f);
    EXPECT_EQ(inputLine[1].text, "_");
    // The cursor stands behind ">" and "a", so x is 0.07 x 1 = 0.07.
    EXPECT_FLOAT_EQ(inputLine[1].x, 0.07f * (0.25f + 0.75f));
    // The underscore is stretched to the width of the b: a character width of 0.175 times its own
    // ratio 0.5 gives 0.0875, the same as 0.07 x 1.25.
    EXPECT_FLOAT_EQ(inputLine[1].charWidth, 0.07f * 1.25f / 0.5f) << "the cursor covers the b";

    // Drawn texts pile up from one drawGUI call to the next, so they are cleared before a new
    // drawing is examined.
    a->texts.clear();
    a->consoleCursor = 2;
    a->drawGUI();
    inputLine = a->textsOfHeight(0.1f);
    ASSERT_EQ(inputLine.size(), 2u);
    // All three glyphs lie before the cursor: 0.07 x 2.25 = 0.1575. There is no character to cover
    // here, so the width is the plain 0.07.
    EXPECT_FLOAT_EQ(inputLine[1].x, 0.07f * (0.25f + 0.75f + 1.25f));
    EXPECT_FLOAT_EQ(inputLine[1].charWidth, 0.07f) << "at the end of the input";

    sp.ctrlDown = true;
    press('C');
    ASSERT_EQ(sp.clipboardTexts.size(), 1u);
    std::string expected;
    for (int i = 0; i < 25; i++) expected += "line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(sp.clipboardTexts[0], expected) << "all 25 lines are copied";
}

TEST_F(ConsoleTest, FrameRateCounter) {
    // An open console would add its own texts. With it closed, the counter is the single text
    // drawn.
    press(KEY_ESCAPE);
    showFPS = true;
    BaseApp::frameTime = 0.01f;
    a->drawGUI();
    ASSERT_EQ(a->texts.size(), 1u);
    EXPECT_EQ(a->texts[0].text, "0") << "no median in the first frames";
    EXPECT_FLOAT_EQ(a->texts[0].x, 0.02f);
    EXPECT_FLOAT_EQ(a->texts[0].y, 0.02f);
    EXPECT_FLOAT_EQ(a->texts[0].charWidth, 0.045f);
    EXPECT_FLOAT_EQ(a->texts[0].charHeight, 0.07f);
    EXPECT_EQ(a->texts[0].r + a->texts[0].g + a->texts[0].b, 3);

    const float rates[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 151};
    // Of the fifteen rates, 80 is the eighth, with seven below and seven above it. Clearing in
    // each round leaves only the last drawing to check.
    for (float rate : rates) {
        a->texts.clear();
        BaseApp::frameTime = 1 / rate;
        a->drawGUI();
    }
    EXPECT_EQ(a->texts[0].text, "80");

    // Nothing is drawn without a font, or with nothing to show.
    a->texts.clear();
    // The two conditions are tried one at a time: first the counter is on but the font is missing,
    // then the font is back and the counter is off.
    a->fontTexture = TEXTURE_NONE;
    a->drawGUI();
    a->fontTexture = 0;
    showFPS = false;
    a->drawGUI();
    EXPECT_TRUE(a->texts.empty());
}
