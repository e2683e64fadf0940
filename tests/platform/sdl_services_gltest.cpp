/*
 * Runs the SDL backend's services other than events against a real display: modes, coordinates,
 * cursor, clipboard, clock and message box. The fixture opens the display and registers a window
 * class but makes no window; a test that needs one creates it, and teardown calls destroyWindow
 * either way. The message box test uses a platform of its own and opens no display.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "platform/sdl/sdl_platform.h"

namespace {

void ignoreMessage(const Message &) {}

class SdlServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        sdl.setDialogsEnabled(false);
        std::string reason;
        ASSERT_TRUE(sdl.openDisplay(reason)) << reason;
        ASSERT_TRUE(sdl.registerWindowClass(ignoreMessage));
    }
    void TearDown() override { sdl.destroyWindow(); }
    SdlPlatform sdl;
};

TEST_F(SdlServicesTest, DisplayModesCountPaddedColourAs32Bits) {
    DisplayModeRecord mode;
    ASSERT_TRUE(sdl.enumDisplayMode(0, mode));
    EXPECT_GT(mode.width, 0);
    EXPECT_GT(mode.height, 0);
    EXPECT_EQ(mode.bitsPerPixel, 32);  // Xvfb's 24-bit screen keeps 4 bytes a pixel
    EXPECT_EQ(mode.index, 0);
    int count = 0;
    while (sdl.enumDisplayMode(count, mode)) count++;
    // The loop stopped at the first index refused, so this also checks that the index just past
    // the last mode fails.
    EXPECT_EQ(count, SDL_GetNumDisplayModes(0));
    EXPECT_FALSE(sdl.enumDisplayMode(-1, mode));
}

TEST_F(SdlServicesTest, CursorPositionsAreScreenPoints) {
    ASSERT_TRUE(sdl.createWindow("Title", 100, 50, 200, 100, false));
    int x = 10, y = 20;
    // The point is converted in place: 100 + 10 and 50 + 20.
    sdl.clientToScreen(x, y);
    EXPECT_EQ(x, 110);
    EXPECT_EQ(y, 70);
    sdl.setCursorPos(150, 80);
    // SDL has to take in the pointer's move before it is asked for the position.
    SDL_PumpEvents();
    int gx = 0, gy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    EXPECT_EQ(gx, 150);
    EXPECT_EQ(gy, 80);
    int w = 0, h = 0;
    sdl.getClientSize(w, h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);
}

TEST_F(SdlServicesTest, ClipboardTextIsLatin1) {
    ASSERT_TRUE(sdl.createWindow("Title", 0, 0, 64, 64, false));
    ASSERT_TRUE(sdl.setClipboardText("pos 1 2 3\ncaf\xe9"));
    char *text = SDL_GetClipboardText();
    ASSERT_NE(text, nullptr);
    // SDL's clipboard holds UTF-8, so the single Latin-1 byte E9 must come back as the two bytes
    // C3 A9.
    EXPECT_STREQ(text, "pos 1 2 3\ncaf\xc3\xa9");
    SDL_free(text);
}

TEST_F(SdlServicesTest, ClockRunsForwards) {
    EXPECT_GT(sdl.getCounterFrequency(), 0u);
    const uint64_t a = sdl.getCounter();
    SDL_Delay(2);
    EXPECT_GT(sdl.getCounter(), a);
}

TEST(SdlMessageBox, WithoutDialogsTheTextGoesToStandardError) {
    SdlPlatform sdl;
    sdl.setDialogsEnabled(false);
    testing::internal::CaptureStderr();
    sdl.messageBox("Could not set display mode", "Error", true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Could not set display mode\n");
}

}  // namespace
