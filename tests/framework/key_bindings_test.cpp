/*
 * Checks the lookup between key codes and display names in both directions, and the default values
 * of the global key bindings. The name tests walk the table by index to get a code, then ask for
 * the name of that code. The binding test writes the globals and leaves the defaults in them.
 */
#include "framework/key_bindings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(KeyNames, TableHoldsSeventyEightDistinctNamedCodes) {
    ASSERT_EQ(getKeyNameCount(), 78);
    // Sets drop duplicates, so a size of 78 proves that no code and no name occurs twice.
    std::set<int> codes;
    std::set<std::string> names;
    for (int i = 0; i < getKeyNameCount(); i++) {
        int code = getNamedKeyCode(i);
        codes.insert(code);
        // Must stop the test on null, since building a std::string from a null pointer is
        // undefined.
        ASSERT_NE(getKeyName(code), nullptr);
        names.insert(getKeyName(code));
    }
    EXPECT_EQ(codes.size(), 78u);
    EXPECT_EQ(names.size(), 78u);
}

TEST(KeyNames, NamesOfTheCodes) {
    const struct {
        int code;
        const char *name;
    } cases[] = {
        {9, "Tab"},        {16, "Shift"},      {17, "Ctrl"},        {13, "Enter"},
        {8, "Backspace"},  {32, "Space"},      {36, "Home"},        {35, "End"},
        {45, "Insert"},    {46, "Delete"},     {37, "Left Arrow"},  {39, "Right Arrow"},
        {38, "Up Arrow"},  {40, "Down Arrow"}, {48, "0"},           {57, "9"},
        {65, "A"},         {87, "W"},          {90, "Z"},           {96, "Numpad 0"},
        {105, "Numpad 9"}, {106, "*"},         {107, "+"},          {108, "Separator"},
        {109, "-"},        {110, "Decimal"},   {111, "/"},          {112, "F1"},
        {123, "F12"},
    };
    for (const auto &c : cases) {
        const char *name = getKeyName(c.code);
        ASSERT_NE(name, nullptr) << c.code;
        EXPECT_STREQ(name, c.name) << c.code;
    }
}

TEST(KeyNames, KeysWithoutANameGiveNone) {
    // Escape, Page Up, Page Down, Alt, the byte just past the letters and
    // F13, and codes outside the byte range.
    for (int code : {0, 27, 33, 34, 18, 91, 124, 255, -1, 65536 + 65}) {
        // 65536 + 65 has the same low sixteen bits as A, so the lookup may not truncate the code.
        EXPECT_EQ(getKeyName(code), nullptr) << code;
    }
}

TEST(KeyBindings, DefaultsAreTheArrowsCtrlShiftEnterSpaceF1TabF9) {
    // Zeroing first exposes a binding that the call fails to set.
    forwardKey = backwardKey = leftKey = rightKey = upKey = downKey = 0;
    resetKey = fpsKey = menuKey = consoleKey = screenshotKey = 0;
    setDefaultKeyBindings();
    EXPECT_EQ(forwardKey, 38);
    EXPECT_EQ(backwardKey, 40);
    EXPECT_EQ(leftKey, 37);
    EXPECT_EQ(rightKey, 39);
    EXPECT_EQ(upKey, 17);
    EXPECT_EQ(downKey, 16);
    EXPECT_EQ(resetKey, 13);
    EXPECT_EQ(fpsKey, 32);
    EXPECT_EQ(menuKey, 112);
    EXPECT_EQ(consoleKey, 9);
    EXPECT_EQ(screenshotKey, 120);
}

}  // namespace
