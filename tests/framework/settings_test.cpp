// Settings: read at start, written at exit only where something changed.

#include "framework/settings.h"

#include <gtest/gtest.h>

#include "test_app.h"

namespace {

using Strings = std::vector<std::string>;

// In the order in which saveSettings() writes them, since the tests compare the whole list of
// writes.
const Strings allNames = {"MouseSpeed",   "InvertMouse", "ShowFPS", "WindowedLeft",
                          "WindowedRight", "WindowedTop", "WindowedBottom", "Fullscreen",
                          "Width",        "Height",      "RefreshRate"};

class SettingsTest : public FrameworkTest {
protected:
    // A store holding every value at its default.
    void storeDefaults() {
        sp.setSettingsText(
            "MouseSpeed=5\nInvertMouse=1\nShowFPS=1\nWindowedLeft=0\nWindowedRight=800\n"
            "WindowedTop=0\nWindowedBottom=600\nFullscreen=0\nWidth=1024\nHeight=768\nRefreshRate=85\n");
    }
    int32_t stored(const char *name) {
        // A value that no test stores, so a lookup that fills in nothing cannot pass for a stored
        // number.
        int32_t value = -12345;
        EXPECT_TRUE(sp.storedValue(name, value)) << name;
        return value;
    }
};

// With an empty store every variable gets its default. None of these values is in the store yet,
// so all of them count as changed and go out in a single commit.
TEST_F(SettingsTest, FirstRunUsesTheDefaultsAndWritesAllElevenValues) {
    // Scrambled variables: loadSettings must set every one.
    mouseSpeed = 99;
    invertMouse = showFPS = false;
    fullscreen = true;
    fullscreenWidth = fullscreenHeight = refreshRate = 1;
    windowedLeft = windowedTop = windowedRight = windowedBottom = 7;
    menuOpen = consoleOpen = true;
    forwardKey = 0;

    loadSettings();
    EXPECT_EQ(mouseSpeed, 5);
    EXPECT_TRUE(invertMouse);
    EXPECT_TRUE(showFPS);
    EXPECT_FALSE(fullscreen);
    EXPECT_EQ(fullscreenWidth, 1024);
    EXPECT_EQ(fullscreenHeight, 768);
    EXPECT_EQ(refreshRate, 85);
    EXPECT_EQ(windowedLeft, 0);
    EXPECT_EQ(windowedTop, 0);
    EXPECT_EQ(windowedRight, 800);
    EXPECT_EQ(windowedBottom, 600);
    EXPECT_FALSE(menuOpen);
    EXPECT_FALSE(consoleOpen);
    // Key bindings go back to their defaults on loading, but they are not among the names written
    // at exit.
    EXPECT_EQ(forwardKey, 38);

    saveSettings();
    EXPECT_EQ(sp.settingsCommits, 1);
    EXPECT_EQ(sp.settingsWrites, allNames);
    EXPECT_EQ(stored("InvertMouse"), 1);
    EXPECT_EQ(stored("WindowedBottom"), 600);
}

TEST_F(SettingsTest, RunThatChangesNothingWritesNothing) {
    storeDefaults();
    EXPECT_EQ(run(3), 0);
    EXPECT_EQ(sp.settingsCommits, 0);
    EXPECT_TRUE(sp.settingsWrites.empty());
}

TEST_F(SettingsTest, MovingTheWindowUpdatesOnlyTheWindowedValues) {
    storeDefaults();
    script.onFrame = [&](int frame) {
        // Injected in the first of three frames, so that later frames can still dispatch the
        // message before the run ends.
        if (frame == 1) {
            Message m;
            m.type = MSG_WINDOWPOSCHANGED;
            m.x = 40;
            m.y = 0;
            m.width = 800;
            m.height = 600;
            sp.inject(m);
        }
    };
    run(3);
    // The right edge is derived as x + width = 40 + 800 = 840. Top 0 and bottom 0 + 600 equal the
    // stored values and are therefore not written.
    EXPECT_EQ(sp.settingsWrites, (Strings{"WindowedLeft", "WindowedRight"}));
    EXPECT_EQ(stored("WindowedLeft"), 40);
    EXPECT_EQ(stored("WindowedRight"), 840);
}

TEST_F(SettingsTest, AnyNonZeroValueReadsTrueAndIsWrittenBackAsOne) {
    storeDefaults();
    sp.setStoredValue("Fullscreen", 2);
    sp.setStoredValue("ShowFPS", -1);
    loadSettings();
    EXPECT_TRUE(fullscreen);
    EXPECT_TRUE(showFPS);
    saveSettings();
    // Both variables are written as 1, which differs from the stored 2 and -1, so they count as
    // changes though the program never touched them. The order is that of saveSettings(), not that
    // of the calls above.
    EXPECT_EQ(sp.settingsWrites, (Strings{"ShowFPS", "Fullscreen"}));
    EXPECT_EQ(stored("Fullscreen"), 1);
    EXPECT_EQ(stored("ShowFPS"), 1);
}

TEST_F(SettingsTest, NamesMatchWithoutCaseAndChangesKeepTheStoredName) {
    sp.setSettingsText(
        "mousespeed=7\nInvertMouse=1\nShowFPS=1\nWindowedLeft=0\nWindowedRight=800\n"
        "WindowedTop=0\nWindowedBottom=600\nFullscreen=0\nWidth=1024\nHeight=768\nRefreshRate=85\n");
    loadSettings();
    EXPECT_EQ(mouseSpeed, 7);
    mouseSpeed = 3;
    saveSettings();
    // The change goes into the entry that was read, with its own spelling. An exact comparison of
    // names would have added a second entry called "MouseSpeed".
    EXPECT_EQ(sp.settingsWrites, Strings{"mousespeed"});
    EXPECT_NE(sp.settingsText().find("mousespeed=3"), std::string::npos) << sp.settingsText();
    EXPECT_EQ(sp.settingsText().find("MouseSpeed"), std::string::npos) << sp.settingsText();
}

TEST_F(SettingsTest, WrongTypedAndUnknownValues) {
    // "wide" is no number, and 99999999999 is beyond the 32-bit maximum of 2147483647. The other
    // names are absent, so all eleven values are due to be written.
    sp.setSettingsText("Width=wide\nHeight=99999999999\nColour=3\n");
    loadSettings();
    // Unreadable values give their defaults and are written at exit.
    EXPECT_EQ(fullscreenWidth, 1024);
    EXPECT_EQ(fullscreenHeight, 768);
    saveSettings();
    EXPECT_EQ(sp.settingsWrites, allNames);
    EXPECT_EQ(stored("Width"), 1024);
    EXPECT_EQ(stored("Height"), 768);
    // A value no variable uses stays in the store and is never written.
    EXPECT_EQ(stored("Colour"), 3);
    EXPECT_EQ(settingsList.getInt("colour", 0), 3);
}

TEST_F(SettingsTest, StoreThatCannotBeOpenedForWritingLosesTheRunWithOneLine) {
    storeDefaults();
    sp.openForWritingSucceeds = false;
    loadSettings();
    mouseSpeed = 8;
    testing::internal::CaptureStderr();
    saveSettings();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not save the settings: settings store: read-only\n");
    // write() reports the failure through its result alone; the line on stderr comes from
    // saveSettings().
    EXPECT_FALSE(settingsList.write());
    EXPECT_EQ(sp.settingsCommits, 0);
    EXPECT_EQ(stored("MouseSpeed"), 5);
}

TEST_F(SettingsTest, MissingStoreReadsFalseAndLeavesTheListEmpty) {
    EXPECT_FALSE(settingsList.read());
    EXPECT_EQ(settingsList.getCount(), 0u);
    // The fallback is the caller's argument. The list itself knows no defaults, otherwise this
    // would give 1024.
    EXPECT_EQ(settingsList.getInt("Width", 17), 17);
    EXPECT_TRUE(settingsList.getBool("Fullscreen", true));
    // Nothing to write.
    EXPECT_TRUE(settingsList.write());
    EXPECT_EQ(sp.settingsCommits, 0);
}

TEST(SettingsList, SetValueMarksOnlyRealChanges) {
    SettingsList list;
    // A name new to the list counts as changed, since no store holds it yet.
    list.setValue("A", 1);
    ASSERT_EQ(list.getCount(), 1u);
    EXPECT_TRUE(list.getEntry(0).changed);

    // A second list as read from a store: entries start unchanged.
    ScriptedPlatform sp;
    sp.setSettingsText("A=1\nB=0\n");
    // read() goes through this global pointer. There is no fixture here to set it, and it has to
    // be cleared at the end because sp is a local variable.
    platform = &sp;
    SettingsList read;
    ASSERT_TRUE(read.read());
    ASSERT_EQ(read.getCount(), 2u);
    // Same value under another spelling: it finds the entry "A" and leaves it unmarked.
    read.setValue("a", 1);
    EXPECT_FALSE(read.getEntry(0).changed);
    read.setValue("B", 2);
    EXPECT_TRUE(read.getEntry(1).changed);
    EXPECT_EQ(read.getInt("b", 0), 2);
    EXPECT_TRUE(read.getBool("B", false));
    // Reading again replaces the list with the store's content.
    ASSERT_TRUE(read.read());
    EXPECT_EQ(read.getCount(), 2u);
    // The 2 that was set but not written is gone, and the stored 0 wins over the fallback of 5.
    EXPECT_EQ(read.getInt("B", 5), 0);
    EXPECT_FALSE(read.getBool("B", true));
    platform = nullptr;
}

TEST(SettingsList, GrowsPastEightEntries) {
    SettingsList list;
    for (int i = 0; i < 40; i++) list.setValue(("Name" + std::to_string(i)).c_str(), i);
    ASSERT_EQ(list.getCount(), 40u);
    // The entry added last is still found after the list has grown, again without regard to case.
    // The name one past the end gives the fallback.
    EXPECT_EQ(list.getInt("name39", -1), 39);
    EXPECT_EQ(list.getInt("name40", -1), -1);
}

}  // namespace
