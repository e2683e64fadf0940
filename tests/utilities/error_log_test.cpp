/*
 * Feeds text to the log and reads it back line by line and as one joined string. The log functions
 * take no log object, so lines would carry over between tests; the fixture empties the log before
 * and after each one.
 */
#include "utilities/error_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ErrorLogTest : public ::testing::Test {
protected:
    void SetUp() override { clearLog(); }
    void TearDown() override { clearLog(); }

    static std::vector<std::string> lines() {
        std::vector<std::string> result;
        for (unsigned int i = 0; i < getLogLineCount(); i++) result.push_back(getLogLine(i));
        return result;
    }
    static std::string logString() {
        char *text = getLogString();
        // The caller owns the returned array, so the text is copied before delete[] frees it.
        std::string s = text;
        delete[] text;
        return s;
    }
};

struct SplitCase {
    const char *text;
    std::vector<std::string> lines;
};

TEST_F(ErrorLogTest, SplitsTextAtEveryRunOfLineBreaks) {
    // A run of breaks ends the text before it, even empty text: a leading run gives one empty
    // line, while a trailing run adds none.
    const SplitCase cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\ntwo\n", {"one", "two"}},
        {"one\r\n\r\ntwo", {"one", "two"}},
        {"\nfirst", {"", "first"}},
        {"\r\n\n\r", {""}},
        {"a\rb\nc", {"a", "b", "c"}},
    };
    for (const SplitCase &c : cases) {
        clearLog();
        addToLog(c.text);
        EXPECT_EQ(lines(), c.lines) << "text: " << c.text;
    }
}

TEST_F(ErrorLogTest, LogStringEndsEveryLineWithALineFeed) {
    EXPECT_EQ(logString(), "");
    addToLog("one\r\ntwo\n");
    EXPECT_EQ(logString(), "one\ntwo\n");
    addToLog("three");
    EXPECT_EQ(logString(), "one\ntwo\nthree\n");
}

TEST_F(ErrorLogTest, GrowsPastItsFirstCapacityAndClears) {
    for (int i = 0; i < 20; i++) addToLog(std::to_string(i).c_str());
    ASSERT_EQ(getLogLineCount(), 20u);
    EXPECT_STREQ(getLogLine(19), "19");
    // Index 20 is one past the last line and gives null.
    EXPECT_EQ(getLogLine(20), nullptr);
    clearLog();
    EXPECT_EQ(getLogLineCount(), 0u);
    EXPECT_EQ(logString(), "");
}

}  // namespace
