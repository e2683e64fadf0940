// Screenshots: the key asks, the frame drawn next is saved under the first
// free name in the desktop folder, and nothing breaks when no name is free
// or the folder cannot be written.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "framework/app_main.h"
#include "gui_fixture.h"

namespace {

const unsigned int F9 = 120;

// Two padded digits, so name(7) is "Screenshot07.png" and the numbers 0 to 99 give the hundred
// names the tests rely on.
std::string name(int n) {
    char text[32];
    std::snprintf(text, sizeof(text), "Screenshot%02d.png", n);
    return text;
}

}  // namespace

class ScreenshotTest : public GuiTest {
protected:
    bool exists(const std::string &file) const {
        std::error_code error;
        // The overload with an error code reports a failure as false instead of throwing. It
        // follows symbolic links, so a link to nothing counts as not existing.
        return std::filesystem::exists(folder + "/" + file, error);
    }
};

TEST_F(ScreenshotTest, TheKeySavesTheNextDrawnFrameAsPng) {
    press(F9);
    // The key press only leaves a request; the pixels are read and the file is written inside the
    // next drawGUI().
    EXPECT_EQ(a->captures, 0) << "nothing is read back between frames";
    a->drawGUI();
    EXPECT_EQ(a->captures, 1);
    ASSERT_TRUE(exists(name(0)));

    Image image;
    ASSERT_TRUE(image.loadPNG((folder + "/" + name(0)).c_str(), true, false));
    ASSERT_EQ(image.getWidth(), 5);
    ASSERT_EQ(image.getHeight(), 3);
    ASSERT_EQ(image.getFormat(), FORMAT_RGB8);
    const unsigned char *p = image.getPixels();
    for (int y = 0; y < 3; y++) {
        for (int x = 0; x < 5; x++) {
            // Three bytes per pixel and rows without padding: the pixel at x = 4, y = 2 starts at
            // byte (2 * 5 + 4) * 3 = 42 and holds 4, 2, 6. Red follows the column and green the
            // row, so a flipped image or swapped channels would fail.
            const unsigned char *q = p + (y * 5 + x) * 3;
            EXPECT_EQ(q[0], x);
            EXPECT_EQ(q[1], y);
            EXPECT_EQ(q[2], x + y);
        }
    }

    a->drawGUI();
    EXPECT_EQ(a->captures, 1) << "one key press, one screenshot";
    press(F9);
    a->drawGUI();
    EXPECT_TRUE(exists(name(1)));
}

// The search fills gaps: with 0 and 2 taken it picks 1, and the next one goes to 3. The unchanged
// contents show that nothing was overwritten.
TEST_F(ScreenshotTest, TheFirstFreeNumberIsTaken) {
    writeFile(name(0), "taken");
    writeFile(name(2), "taken");
    press(F9);
    a->drawGUI();
    EXPECT_TRUE(exists(name(1)));
    EXPECT_EQ(readFile(name(0)), "taken");
    EXPECT_EQ(readFile(name(2)), "taken");
    press(F9);
    a->drawGUI();
    EXPECT_TRUE(exists(name(3)));
}

TEST_F(ScreenshotTest, ANameThatCannotBeOpenedIsStillTaken) {
    // A link to nothing cannot be opened for reading, but the save would
    // rename over it.
    const std::filesystem::path link = folder + "/" + name(0);
    std::error_code error;
    std::filesystem::create_symlink("nowhere", link, error);
    if (error) GTEST_SKIP() << "this system makes no symbolic links here: " << error.message();
    press(F9);
    a->drawGUI();
    EXPECT_TRUE(exists(name(1)));
    // The link itself is read, not its target, to show that it was not replaced by a picture.
    EXPECT_EQ(std::filesystem::read_symlink(link, error), std::filesystem::path("nowhere"));
}

TEST_F(ScreenshotTest, AllHundredNamesTakenSavesNothing) {
    for (int n = 0; n < 100; n++) writeFile(name(n), "taken");
    press(F9);
    a->drawGUI();
    // No capture at all: the name is looked for before the frame is read back.
    EXPECT_EQ(a->captures, 0);
    for (int n = 0; n < 100; n++) EXPECT_EQ(readFile(name(n)), "taken");
}

TEST_F(ScreenshotTest, UnwritableFolderOrFailedCaptureFailsSilently) {
    sp.desktopFolder = folder + "/missing";
    press(F9);
    a->drawGUI();
    // Here a name was free, so the frame was captured and only the save failed.
    EXPECT_EQ(a->captures, 1);

    sp.desktopFolder = folder;
    a->captureWidth = 0;  // the capture fails: no file
    press(F9);
    a->drawGUI();
    EXPECT_FALSE(exists(name(0)));
    EXPECT_EQ(scratch.entries(), std::vector<std::string>()) << "no temporary left behind";
}

TEST_F(ScreenshotTest, TheLastFrameOfALimitedRunIsSaved) {
    std::string file = folder + "/last.png";
    // The options keep a plain pointer, so the string has to live until the run state is reset
    // below.
    runState.options.lastFrameScreenshot = file.c_str();
    runState.options.frameLimit = 3;
    a->drawGUI();
    a->drawGUI();
    EXPECT_FALSE(exists("last.png"));
    a->drawGUI();
    EXPECT_TRUE(exists("last.png"));
    EXPECT_EQ(a->captures, 1);
    // The run state is global. Resetting it keeps the frame limit and the pointer into the local
    // string from reaching the next test.
    runState = RunState();
}

// Unlike a screenshot asked for by key, this one does not fail silently: it writes a line to
// stderr and sets a flag in the run state.
TEST_F(ScreenshotTest, ALastFrameThatCannotBeSavedIsToldAndMarked) {
    const std::string file = folder + "/missing/last.png";
    runState.options.lastFrameScreenshot = file.c_str();
    runState.options.frameLimit = 1;
    testing::internal::CaptureStderr();
    a->drawGUI();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Could not save the screenshot " + file + ": No such file or directory\n");
    EXPECT_TRUE(runState.lastFrameScreenshotFailed);
    runState = RunState();
}
