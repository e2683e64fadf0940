/*
 * Checks a platform driven by the test itself: window messages, border geometry, the settings
 * store and display modes. Messages reach the callback registered in SetUp, which appends them to
 * a shared list that is cleared before each test. Creating and destroying a window deliver their
 * messages directly, while placement, keys and quit wait in a queue that pollMessage takes one
 * entry at a time. Settings are written between an open and a close, and the stored text changes
 * at the close.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/scripted/scripted_platform.h"

namespace {

// Global because the callback is a plain function without a user pointer.
std::vector<Message> delivered;
void recordMessage(const Message &m) { delivered.push_back(m); }

class ScriptedPlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        delivered.clear();
        ASSERT_TRUE(sp.registerWindowClass(recordMessage));
    }
    ScriptedPlatform sp;
};

TEST_F(ScriptedPlatformTest, CreateDeliversAtOnceAndQueuesThePlacement) {
    ASSERT_TRUE(sp.createWindow("Title", 10, 20, 800, 600, true));
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].type, MSG_CREATE);
    EXPECT_FALSE(sp.createWindow("Title", 0, 0, 1, 1, true));  // one window at a time

    // Both calls queue behind the placement message from createWindow, so the polls below must
    // return placement, key and quit in that order.
    sp.injectKey(38, true);
    sp.postQuit(3);
    int code = -1;
    EXPECT_EQ(sp.pollMessage(code), POLL_DISPATCHED);
    EXPECT_EQ(delivered.back().type, MSG_WINDOWPOSCHANGED);
    EXPECT_EQ(delivered.back().width, 800);
    EXPECT_EQ(sp.pollMessage(code), POLL_DISPATCHED);
    EXPECT_EQ(delivered.back().type, MSG_KEYDOWN);
    EXPECT_EQ(sp.pollMessage(code), POLL_QUIT);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(sp.pollMessage(code), POLL_EMPTY);

    sp.destroyWindow();
    EXPECT_EQ(delivered.back().type, MSG_DESTROY);
    EXPECT_EQ(sp.windowsDestroyed, 1);
    ASSERT_EQ(sp.windowsCreated.size(), 1u);
    EXPECT_TRUE(sp.windowsCreated[0].bordered);
}

TEST_F(ScriptedPlatformTest, BordersSeparateOuterAndClientRectangles) {
    sp.borderLeft = sp.borderRight = 4;
    sp.borderTop = 30;
    sp.borderBottom = 4;
    ASSERT_TRUE(sp.createWindow("Title", 100, 50, 808, 634, true));
    int w, h;
    sp.getClientSize(w, h);
    // 808 - 4 - 4 = 800 and 634 - 30 - 4 = 600.
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    int x = 0, y = 0;
    sp.clientToScreen(x, y);
    // The client origin lies inside the borders: 100 + 4 and 50 + 30.
    EXPECT_EQ(x, 104);
    EXPECT_EQ(y, 80);
    sp.injectKey(13, true, true);
    int code;
    // The first poll takes the queued placement, the second the key.
    sp.pollMessage(code);
    sp.pollMessage(code);
    EXPECT_EQ(delivered.back().type, MSG_SYSKEYDOWN);
    EXPECT_TRUE(delivered.back().altDown);
}

TEST_F(ScriptedPlatformTest, SettingsStoreCommitsOnlyOnClose) {
    int32_t value = 0;
    EXPECT_FALSE(sp.readSettings([](const char *, int32_t, void *) {}, nullptr));
    sp.setSettingsText("mousespeed=3\nJunk\n");
    ASSERT_TRUE(sp.openSettingsForWriting());
    sp.writeSetting("MouseSpeed", 9);
    // Still 3: the written 9 is pending until the store is closed.
    EXPECT_TRUE(sp.storedValue("MouseSpeed", value));
    EXPECT_EQ(value, 3);
    ASSERT_TRUE(sp.closeSettings());
    // The name matches regardless of case, the line keeps its spelling, and the line without a
    // value survives.
    EXPECT_EQ(sp.settingsText(), "mousespeed=9\nJunk\n");
    EXPECT_EQ(sp.settingsWrites, std::vector<std::string>{"MouseSpeed"});

    sp.openForWritingSucceeds = false;
    EXPECT_FALSE(sp.openSettingsForWriting());
    sp.writeSetting("MouseSpeed", 1);
    EXPECT_FALSE(sp.closeSettings());
    // Only the first session counts; the write after the refused open is dropped.
    EXPECT_EQ(sp.settingsCommits, 1);
    EXPECT_TRUE(sp.storedValue("MouseSpeed", value));
    EXPECT_EQ(value, 9);
}

TEST_F(ScriptedPlatformTest, DisplayModesAreEnumeratedWithTheirIndex) {
    sp.displayModes = {{800, 600, 32, 60, 0}, {1024, 768, 32, 85, 0}};
    DisplayModeRecord mode;
    ASSERT_TRUE(sp.enumDisplayMode(1, mode));
    EXPECT_EQ(mode.width, 1024);
    // The index is the position in the list, not the 0 stored in the record.
    EXPECT_EQ(mode.index, 1);
    EXPECT_FALSE(sp.enumDisplayMode(2, mode));
    EXPECT_FALSE(sp.enumDisplayMode(-1, mode));
    sp.setDisplayModeSucceeds = false;
    EXPECT_FALSE(sp.setDisplayMode(mode));
    // A refused mode change is still recorded.
    ASSERT_EQ(sp.displayModesSet.size(), 1u);
    EXPECT_EQ(sp.displayModesSet[0].index, 1);
}

}  // namespace
