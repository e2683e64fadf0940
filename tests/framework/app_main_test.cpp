// The entry point, the window cycle and the window procedure, run on the
// scripted platform.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "framework/display_modes.h"
#include "framework/key_codes.h"
#include "test_app.h"

namespace {

using Strings = std::vector<std::string>;


// Adds to FrameworkTest what the tests here share: a display mode for the platform to offer, a
// window position message, and a check of one created window. The tests prepare the platform `sp`
// and the `script`, call run(), and then compare what the two recorded.
class AppMainTest : public FrameworkTest {
protected:
    // Must be called before run(), which picks the fullscreen mode from this list.
    void addMode(int w, int h, int bits, int refresh) {
        DisplayModeRecord m;
        m.width = w;
        m.height = h;
        m.bitsPerPixel = bits;
        m.refreshRate = refresh;
        sp.displayModes.push_back(m);
    }
    // Describes the window's outer rectangle. With `noSize` the message says that only the
    // position changed. It can be queued with sp.inject() or handed straight to windowProc().
    Message moved(int x, int y, int w, int h, bool noSize = false) {
        Message m;
        m.type = MSG_WINDOWPOSCHANGED;
        m.x = x;
        m.y = y;
        m.width = w;
        m.height = h;
        m.noSize = noSize;
        return m;
    }
    // `index` counts the windows in the order they were made. A missing window ends this helper at
    // the ASSERT, but not the test that called it, so tests that depend on the count check it
    // themselves.
    void expectWindow(size_t index, int x, int y, int w, int h, bool bordered) {
        ASSERT_LT(index, sp.windowsCreated.size());
        const ScriptedPlatform::WindowRecord &r = sp.windowsCreated[index];
        EXPECT_EQ(r.title, "Title");
        EXPECT_EQ(r.x, x);
        EXPECT_EQ(r.y, y);
        EXPECT_EQ(r.width, w);
        EXPECT_EQ(r.height, h);
        EXPECT_EQ(r.bordered, bordered);
    }
};

TEST_F(AppMainTest, FirstRunOpensTheDefaultWindowRunsFramesAndShutsDown) {
    EXPECT_EQ(run(3), 0);

    // Nothing is stored on a first run, so this is the built-in rectangle.
    expectWindow(0, 0, 0, 800, 600, true);
    EXPECT_EQ(sp.windowsCreated.size(), 1u);
    EXPECT_EQ(sp.windowsDestroyed, 1);
    EXPECT_EQ(sp.titles, Strings{"800x600"});
    EXPECT_EQ(script.sizes, Strings{"800x600"});
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(middleX, 400);
    EXPECT_EQ(middleY, 300);
    EXPECT_FALSE(captureMouse);
    EXPECT_TRUE(sp.messageBoxes.empty());
    // The global pointer must not outlive the application that run() destroyed.
    EXPECT_EQ(app, nullptr);

    EXPECT_EQ(script.lifecycle(), (Strings{"init", "resetCamera", "initMenu", "initAPI", "load", "unload",
                                           "exitAPI", "exit", "destroy"}));
    EXPECT_EQ(script.frames, 3);
    // Each frame calls its hooks in this order.
    Strings frame(script.calls.begin() + 5, script.calls.begin() + 10);
    // Entries 0 to 4 of the calls are init to load, so entries 5 to 9 are the first frame.
    EXPECT_EQ(frame, (Strings{"controls", "moveCamera", "beginFrame", "drawFrame", "endFrame"}));
}

TEST_F(AppMainTest, FrameTimeIsTheClockStepAndTimeItsSum) {
    script.secondsPerFrame = 0.25;
    sp.advanceClock(1.0);  // before start-up: not part of any frame
    run(4);
    ASSERT_EQ(script.frameTimes.size(), 4u);
    // The first frame started right after the start stamp.
    EXPECT_FLOAT_EQ(script.frameTimes[0], 0.0f);
    EXPECT_FLOAT_EQ(script.frameTimes[1], 0.25f);
    EXPECT_FLOAT_EQ(script.frameTimes[3], 0.25f);
    // Four frames give 0 + 3 * 0.25. The second advanced before run() is in neither the steps nor
    // the sum.
    EXPECT_FLOAT_EQ(BaseApp::time, 0.75f);
}

// The clock moves 0.5 s in each load and 0.25 s in each frame. The time spent remaking a window is
// not dropped: it goes into the next frame's step.
TEST_F(AppMainTest, FirstFrameOfEveryWindowIncludesTheTimeToMakeIt) {
    script.secondsPerFrame = 0.25;
    script.secondsPerLoad = 0.5;
    script.onFrame = [&](int frame) {
        // The last argument is the Alt key. The message is handled after frame 1 ends, so frame 2
        // is already the second window's first.
        if (frame == 1) sp.injectKey(KEY_ENTER, true, true);
    };
    run(3);
    ASSERT_EQ(sp.windowsCreated.size(), 2u);
    ASSERT_EQ(script.frameTimes.size(), 3u);
    EXPECT_FLOAT_EQ(script.frameTimes[0], 0.5f);
    // The rest of frame 1 (0.25) plus the second load (0.5). Together with 0.5 and 0.25 the sum is
    // 1.5.
    EXPECT_FLOAT_EQ(script.frameTimes[1], 0.75f);
    EXPECT_FLOAT_EQ(script.frameTimes[2], 0.25f);
    EXPECT_FLOAT_EQ(BaseApp::time, 1.5f);
}

TEST_F(AppMainTest, AltEnterRoundTripRecreatesTheWindowInTheOtherMode) {
    addMode(800, 600, 32, 60);
    addMode(1024, 768, 32, 85);
    sp.setStoredValue("WindowedLeft", 10);
    sp.setStoredValue("WindowedTop", 20);
    sp.setStoredValue("WindowedRight", 650);
    sp.setStoredValue("WindowedBottom", 500);
    script.onFrame = [&](int frame) {
        // Frame numbers run on across windows, so the three windows draw frames 1-2, 3-4 and 5-6.
        if (frame == 2 || frame == 4) sp.injectKey(KEY_ENTER, true, true);
    };
    EXPECT_EQ(run(6), 0);

    ASSERT_EQ(sp.windowsCreated.size(), 3u);
    // The stored values are edges, not sizes: 650 - 10 = 640 and 500 - 20 = 480.
    expectWindow(0, 10, 20, 640, 480, true);
    expectWindow(1, 0, 0, 1024, 768, false);
    expectWindow(2, 10, 20, 640, 480, true);
    EXPECT_EQ(sp.windowsDestroyed, 3);
    EXPECT_EQ(sp.titles, (Strings{"640x480", "1024x768", "640x480"}));

    // Every window made the API and loaded again; init and the menu once.
    EXPECT_EQ(script.lifecycle(),
              (Strings{"init", "resetCamera", "initMenu", "initAPI", "load", "unload", "exitAPI", "initAPI", "load",
                       "unload", "exitAPI", "initAPI", "load", "unload", "exitAPI", "exit", "destroy"}));

    // Fullscreen: the mode was switched, the cursor hidden and centred and
    // the mouse captured; back in windowed mode the desktop mode returned
    // and the cursor shows again.
    ASSERT_EQ(sp.displayModesSet.size(), 1u);
    EXPECT_EQ(sp.displayModesSet[0].width, 1024);
    EXPECT_EQ(sp.displayModesSet[0].refreshRate, 85);
    // The number of resets is left open here; what matters is that the desktop mode came back at
    // least once.
    EXPECT_GE(sp.displayModeResets, 1);
    ASSERT_GE(sp.cursorCalls.size(), 3u);
    EXPECT_EQ(sp.cursorCalls[0].type, ScriptedPlatform::CURSOR_HIDE);
    EXPECT_EQ(sp.cursorCalls[1].type, ScriptedPlatform::CURSOR_SET_POS);
    // The centre of 1024 x 768.
    EXPECT_EQ(sp.cursorCalls[1].x, 512);
    EXPECT_EQ(sp.cursorCalls[1].y, 384);
    EXPECT_EQ(sp.cursorCalls[2].type, ScriptedPlatform::CURSOR_SHOW);
    EXPECT_TRUE(sp.cursorVisible);
    EXPECT_FALSE(fullscreen);
    EXPECT_FALSE(captureMouse);

    // The fullscreen window's placement did not replace the windowed one.
    EXPECT_EQ(windowedLeft, 10);
    // Had the fullscreen window been stored, the right edge would be 1024 and the third window
    // would have opened at that size.
    EXPECT_EQ(windowedRight, 650);
    EXPECT_EQ(windowedBottom, 500);
}

TEST_F(AppMainTest, FullscreenWindowCapturesTheMouseFromTheStart) {
    addMode(1024, 768, 32, 85);
    fullscreen = true;
    sp.setStoredValue("Fullscreen", 1);
    // Stays -1 if the first frame never runs or runs without the capture, so both failures are
    // caught.
    int capturedAtFrame = -1;
    script.onFrame = [&](int frame) {
        if (frame == 1 && captureMouse) capturedAtFrame = frame;
    };
    run(1);
    EXPECT_EQ(capturedAtFrame, 1);
    expectWindow(0, 0, 0, 1024, 768, false);
    EXPECT_EQ(sp.displayModesSet.size(), 1u);
    // Closing a fullscreen window returns the desktop to its own mode.
    EXPECT_EQ(sp.displayModeResets, 1);
}

// The wanted 1024 x 768 is not offered: the closest mode is 1280 x 1024 and
// the fullscreen window is made at that size. Mouse look must measure from
// the centre of that window, with the cursor put there, or the first move
// turns the view by the 128 pixels between the two centres.
TEST_F(AppMainTest, FullscreenMouseLookCentreFollowsTheSizeTheWindowGot) {
    addMode(1280, 1024, 32, 60);
    sp.fullscreenTakesTheModeSize = true;
    fullscreen = true;
    sp.setStoredValue("Fullscreen", 1);
    // The before and after values start out different, so the comparison at the end fails if
    // either frame is not drawn.
    float wxBefore = -1, wyBefore = -1, wxAtFrame = -2, wyAtFrame = -2;
    script.onFrame = [&](int frame) {
        if (frame == 1) {
            wxBefore = app->wx;
            wyBefore = app->wy;
            // The move the cursor's warp produces: at the cursor, in client
            // coordinates.
            sp.injectMouseMove(sp.cursorX - sp.window.x, sp.cursorY - sp.window.y);
        }
        // The move queued in frame 1 has been handled by now, so any turn it caused is in these
        // angles.
        if (frame == 2) {
            wxAtFrame = app->wx;
            wyAtFrame = app->wy;
        }
    };
    run(2);
    expectWindow(0, 0, 0, 1280, 1024, false);
    ASSERT_FALSE(sp.cursorCalls.empty());
    EXPECT_EQ(sp.cursorCalls.back().type, ScriptedPlatform::CURSOR_SET_POS);
    EXPECT_EQ(sp.cursorCalls.back().x, 640);
    EXPECT_EQ(sp.cursorCalls.back().y, 512);
    EXPECT_EQ(middleX, 640);
    EXPECT_EQ(middleY, 512);
    // Compared exactly: a move that lands on the centre has a distance of zero and must not change
    // the angles at all.
    EXPECT_EQ(wxAtFrame, wxBefore);
    EXPECT_EQ(wyAtFrame, wyBefore);
}

// A stored fullscreen setting must not keep the program from starting. Whether no mode is found or
// the chosen one is refused, the user sees one message and gets the default window.
TEST_F(AppMainTest, UnavailableFullscreenModeShowsOneBoxAndRunsWindowed) {
    const struct {
        const char *name;
        bool haveMode;
        bool setSucceeds;
    } cases[] = {
        {"no mode survives the filter", false, true},
        {"the system refuses the mode", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh fixture. TearDown() closes the previous one before its platform
        // and script are replaced, and SetUp() then works on the new ones. The calls stay paired
        // with those the test framework makes before and after the test body.
        TearDown();
        sp = ScriptedPlatform();
        script = Script();
        SetUp();
        if (c.haveMode) addMode(1024, 768, 32, 85);
        // A 16-bit mode, which does not count as usable. In the first case it is the only one
        // offered, so the search ends with nothing.
        addMode(800, 600, 16, 60);
        sp.setDisplayModeSucceeds = c.setSucceeds;
        sp.setStoredValue("Fullscreen", 1);

        EXPECT_EQ(run(2), 0);
        ASSERT_EQ(sp.messageBoxes.size(), 1u);
        EXPECT_EQ(sp.messageBoxes[0].text, "Could not set display mode");
        EXPECT_EQ(sp.messageBoxes[0].caption, "Error");
        EXPECT_TRUE(sp.messageBoxes[0].errorIcon);
        expectWindow(0, 0, 0, 800, 600, true);
        EXPECT_EQ(script.frames, 2);
        int32_t stored = -1;
        ASSERT_TRUE(sp.storedValue("Fullscreen", stored));
        // The fallback is saved, so the next start opens windowed and does not show the box again.
        EXPECT_EQ(stored, 0);
    }
}

// Stored fullscreen sizes that no display offers: the window takes the size
// of the mode really set (the closest one), and the stored values are left
// as they were, not replaced by the window's.
TEST_F(AppMainTest, FullscreenWindowTakesTheSizeOfTheModeReallySet) {
    // The last two columns are the closest of the two modes offered below. 0xffffffff becomes -1
    // and must be compared as a signed number: it gives the smaller mode, while a large value such
    // as 100000 gives the larger one.
    const struct {
        int32_t width, height;
        int expectedWidth, expectedHeight;
    } cases[] = {
        {100000, 100000, 1280, 1024},
        {0, 0, 1024, 768},
        {int32_t(0xffffffffu), int32_t(0xffffffffu), 1024, 768},
        {3840, 2160, 1280, 1024},
        {1024, 768, 1024, 768},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        TearDown();
        sp = ScriptedPlatform();
        script = Script();
        SetUp();
        addMode(1024, 768, 32, 85);
        addMode(1280, 1024, 32, 85);
        sp.setStoredValue("Fullscreen", 1);
        sp.setStoredValue("Width", c.width);
        sp.setStoredValue("Height", c.height);
        // Neither mode offers this rate either. It must not rule out a mode whose size is the
        // closest.
        sp.setStoredValue("RefreshRate", 1000);

        EXPECT_EQ(run(2), 0);
        EXPECT_TRUE(sp.messageBoxes.empty());
        expectWindow(0, 0, 0, c.expectedWidth, c.expectedHeight, false);
        EXPECT_EQ(middleX, c.expectedWidth / 2);
        EXPECT_EQ(middleY, c.expectedHeight / 2);
        int32_t stored = 0;
        // The ASSERT is needed for the 0 x 0 case, where a missing value would otherwise look like
        // a stored zero.
        ASSERT_TRUE(sp.storedValue("Width", stored));
        EXPECT_EQ(stored, c.width);
        ASSERT_TRUE(sp.storedValue("Height", stored));
        EXPECT_EQ(stored, c.height);
    }
}

TEST_F(AppMainTest, FailingLoadShowsTheLogAndStillReleasesTheAPI) {
    script.loadResult = false;
    script.loadError = "Couldn't load \"floor.dds\"\r\nsecond line";
    // A failed start is not a success.
    EXPECT_EQ(run(0), 1);

    ASSERT_EQ(sp.messageBoxes.size(), 1u);
    // Each log line ends in a single \n in the box: the \r\n between the two lines is reduced to
    // \n, and the last line gets one as well.
    EXPECT_EQ(sp.messageBoxes[0].text, "Couldn't load \"floor.dds\"\nsecond line\n");
    EXPECT_EQ(sp.messageBoxes[0].caption, "Error");
    // unload() is left out because load() did not succeed, but exitAPI() must still run because
    // initAPI() did.
    EXPECT_EQ(script.lifecycle(),
              (Strings{"init", "resetCamera", "initMenu", "initAPI", "load", "exitAPI", "exit", "destroy"}));
    EXPECT_EQ(script.frames, 0);
    // The log is emptied once it has been shown, so its lines cannot turn up in a later box.
    EXPECT_EQ(getLogLineCount(), 0u);
    // The program ended normally: the settings were written.
    EXPECT_EQ(sp.settingsCommits, 1);
}

// One step earlier than a failing load(): with no API made there is nothing for exitAPI() to
// release, so the list goes from initAPI straight to exit. The window already exists by then and
// still has to be destroyed.
TEST_F(AppMainTest, FailingInitAPICallsNeitherLoadNorTheReleases) {
    script.initAPIResult = false;
    script.loadError = "No GL context";
    EXPECT_EQ(run(0), 1);
    ASSERT_EQ(sp.messageBoxes.size(), 1u);
    EXPECT_EQ(sp.messageBoxes[0].text, "No GL context\n");
    EXPECT_EQ(script.lifecycle(), (Strings{"init", "resetCamera", "initMenu", "initAPI", "exit", "destroy"}));
    EXPECT_EQ(sp.windowsDestroyed, 1);
}

// A long load dispatches the window's messages itself: sizes reach the
// application at once, and a close is held until load() returns, then ends
// the program without the error box and without unload().
TEST_F(AppMainTest, CloseDuringALongLoadQuitsCleanly) {
    // Starts as true, so the check after run() also fails if the load never gets to dispatch.
    bool answer = true;
    // load() gives up here, as it would once it is told to stop. The pending close is what turns
    // this failure into a normal end with code 0 and no box.
    script.loadResult = false;
    script.duringLoad = [&] {
        Message size{MSG_SIZE};
        size.width = 640;
        size.height = 480;
        sp.inject(size);
        sp.inject(Message{MSG_CLOSE});
        // Handles both messages in one call: the size goes through, and the close makes the answer
        // false. Asking again must give false too, since a load may check at several points.
        answer = dispatchPendingMessages();
        EXPECT_TRUE(apiReady) << "the close released the API during the load";
        EXPECT_FALSE(dispatchPendingMessages()) << "the close was forgotten";
    };
    EXPECT_EQ(run(0), 0);
    EXPECT_FALSE(answer);
    EXPECT_TRUE(sp.messageBoxes.empty());
    EXPECT_EQ(script.lifecycle(), (Strings{"init", "resetCamera", "initMenu", "initAPI", "load", "exitAPI", "exit", "destroy"}));
    EXPECT_EQ(script.frames, 0);
    EXPECT_EQ(sp.windowsDestroyed, 1);
    // Searched for in the whole list, because the window's own size is recorded as well.
    EXPECT_NE(std::find(script.sizes.begin(), script.sizes.end(), "640x480"), script.sizes.end());
}

TEST_F(AppMainTest, LoadThatDispatchesWithoutACloseGoesOn) {
    script.duringLoad = [&] {
        sp.injectKey(0x41, true);  // A: a held key, no action
        // A handled message alone does not stop the load; true means that it may go on.
        EXPECT_TRUE(dispatchPendingMessages());
    };
    EXPECT_EQ(run(2), 0);
    EXPECT_EQ(script.frames, 2);
    EXPECT_TRUE(sp.messageBoxes.empty());
}

// With a fixed step the clock has no influence: measured times would be 3 s for the first frame
// and 0.01 s for the others.
TEST_F(AppMainTest, FixedFrameTimeReplacesTheMeasuredOne) {
    fixedFrameTime = 0.25f;
    script.secondsPerFrame = 0.01;
    script.secondsPerLoad = 3;
    EXPECT_EQ(run(4), 0);
    EXPECT_EQ(script.frameTimes, (std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f}));
    // 4 * 0.25 is exact in binary, so the sum can be compared without a tolerance.
    EXPECT_EQ(BaseApp::time, 1.0f);
}

// After a failed init() the matching exit() is not called, but the application object is still
// destroyed. The settings are not written.
TEST_F(AppMainTest, FailingInitEndsWithoutWindowExitOrSettings) {
    script.initResult = false;
    EXPECT_NE(run(1), 0);
    EXPECT_TRUE(sp.windowsCreated.empty());
    EXPECT_EQ(script.lifecycle(), (Strings{"init", "destroy"}));
    EXPECT_EQ(sp.settingsCommits, 0);
    EXPECT_EQ(app, nullptr);
}

TEST_F(AppMainTest, NoDisplayEndsBeforeAnything) {
    sp.registerSucceeds = false;
    EXPECT_NE(run(1), 0);
    // The application object exists before the platform is registered, so its destruction is the
    // one call recorded.
    EXPECT_TRUE(script.lifecycle() == (Strings{"destroy"}));
    EXPECT_TRUE(sp.windowsCreated.empty());
    EXPECT_EQ(sp.settingsCommits, 0);
}

// No window at all: the failure is told, the program ends with a failure
// code and leaves the stored settings alone, so that a value that made the
// window fail is not written back.
TEST_F(AppMainTest, WindowThatCannotBeMadeIsReportedAndTheProgramFails) {
    // Both passes use the same platform and script, so whatever the checks count is cleared by
    // hand first.
    for (bool storedFullscreen : {false, true}) {
        SCOPED_TRACE(storedFullscreen ? "fullscreen" : "windowed");
        sp.createWindowSucceeds = false;
        sp.messageBoxes.clear();
        sp.settingsCommits = 0;
        script.calls.clear();
        sp.setStoredValue("Fullscreen", storedFullscreen);
        addMode(1024, 768, 32, 85);
        EXPECT_NE(run(5), 0);
        // One box in the fullscreen pass too, although the windowed fallback fails there as well.
        ASSERT_EQ(sp.messageBoxes.size(), 1u);
        EXPECT_EQ(sp.messageBoxes[0].text, "Could not create the window\n");
        EXPECT_EQ(script.frames, 0);
        EXPECT_EQ(script.lifecycle(), (Strings{"init", "resetCamera", "initMenu", "exit", "destroy"}));
        // Unlike a failed load, which does write the settings.
        EXPECT_EQ(sp.settingsCommits, 0);
        EXPECT_EQ(sp.windowOpen, false);
    }
}

// Stored rectangles the desktop (1920 x 1080 at 0, 0) cannot show open at
// one it can, and what the window got is what is saved at exit.
TEST_F(AppMainTest, StoredRectangleIsFittedToTheDesktop) {
    struct Case {
        const char *name;
        int left, top, right, bottom;
        int x, y, w, h;
    };
    // Position and size are fitted separately. An 800 wide window at 5000 keeps its width and
    // moves to 1920 - 800 = 1120, while one larger than the desktop is cut to 1920 x 1080. A
    // rectangle without area is replaced by the default one. The INT_MIN and INT_MAX rows have a
    // width that does not fit in an int, so it must not be computed as one.
    const Case cases[] = {
        {"fits", 10, 20, 650, 500, 10, 20, 640, 480},
        {"widest", INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 1920, 1080},
        {"far edges beyond", 0, 0, 100000, 100000, 0, 0, 1920, 1080},
        {"off to the right", 5000, 100, 5800, 700, 1120, 100, 800, 600},
        {"partly above", 100, -50, 900, 550, 100, 0, 800, 600},
        {"no area", 500, 500, 400, 400, 0, 0, 800, 600},
        {"edges swapped at the extremes", INT_MAX, INT_MAX, INT_MIN, INT_MIN, 0, 0, 800, 600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The platform is kept between cases, so the list is emptied to make the new window number
        // 0 again.
        sp.windowsCreated.clear();
        sp.setStoredValue("WindowedLeft", c.left);
        sp.setStoredValue("WindowedTop", c.top);
        sp.setStoredValue("WindowedRight", c.right);
        sp.setStoredValue("WindowedBottom", c.bottom);
        EXPECT_EQ(run(1), 0);
        ASSERT_EQ(sp.windowsCreated.size(), 1u);
        expectWindow(0, c.x, c.y, c.w, c.h, true);
        int32_t v = 0;
        ASSERT_TRUE(sp.storedValue("WindowedRight", v));
        // Edges are saved, not sizes: for the window moved to 1120 the right edge is 1120 + 800 =
        // 1920.
        EXPECT_EQ(v, c.x + c.w);
        ASSERT_TRUE(sp.storedValue("WindowedBottom", v));
        EXPECT_EQ(v, c.y + c.h);
        ASSERT_TRUE(sp.storedValue("WindowedLeft", v));
        EXPECT_EQ(v, c.x);
    }
}

// A window the system refuses falls back: fullscreen to windowed, a stored
// rectangle to the default one.
TEST_F(AppMainTest, RefusedWindowFallsBackToOneThatCanBeMade) {
    // The desktop is large enough for the stored rectangle, so fitting leaves it alone and the
    // refusal comes from the window size limit of 2000. The 2560 wide fullscreen window is refused
    // first, then the 3000 wide windowed one, and 800 x 600 is what remains.
    sp.desktopWidth = 4000;
    sp.desktopHeight = 3000;
    sp.largestWindow = 2000;
    sp.setStoredValue("WindowedRight", 3000);
    sp.setStoredValue("WindowedBottom", 1000);
    sp.setStoredValue("Fullscreen", 1);
    sp.setStoredValue("Width", 2560);
    sp.setStoredValue("Height", 1440);
    addMode(2560, 1440, 32, 60);
    EXPECT_EQ(run(1), 0);
    // Refused attempts are not recorded, so the window that was made is the first entry.
    ASSERT_EQ(sp.windowsCreated.size(), 1u);
    expectWindow(0, 0, 0, 800, 600, true);
    EXPECT_EQ(sp.displayModeResets, 1) << "the desktop gets its own mode back";
    // What was done for the fullscreen attempt is undone: the mouse is free and the cursor shows.
    EXPECT_FALSE(captureMouse);
    EXPECT_TRUE(sp.cursorVisible);
    EXPECT_TRUE(sp.messageBoxes.empty());
    int32_t v = -1;
    ASSERT_TRUE(sp.storedValue("Fullscreen", v));
    // The mode that was really used is saved, not the one asked for.
    EXPECT_EQ(v, 0);
}

// Without a known desktop the stored rectangle is used as it is, unless its
// size or far edge does not fit.
TEST_F(AppMainTest, UnknownDesktopKeepsTheStoredRectangle) {
    sp.desktopKnown = false;
    sp.setStoredValue("WindowedLeft", -30);
    // 2970 + 30 = 3000 wide and starting left of zero. With no desktop to compare with, both are
    // kept.
    sp.setStoredValue("WindowedRight", 2970);
    run(1);
    expectWindow(0, -30, 0, 3000, 600, true);

    sp.windowsCreated.clear();
    sp.setStoredValue("WindowedLeft", INT_MIN);
    // The width would be 2^32 - 1, more than an int holds, so the default rectangle is used.
    sp.setStoredValue("WindowedRight", INT_MAX);
    run(1);
    expectWindow(0, 0, 0, 800, 600, true);
}

// Escape has two steps. The click in frame 1 captures the mouse, the first Escape gives it back,
// and the second one closes the window, so 3 of the 100 frames allowed are drawn.
TEST_F(AppMainTest, EscapeQuitsAfterReleasingACapturedMouse) {
    Message click;
    click.type = MSG_LBUTTONDOWN;
    script.onFrame = [&](int frame) {
        if (frame == 1) sp.inject(click);
        if (frame == 2) sp.injectKey(KEY_ESCAPE, true);
        if (frame == 3) sp.injectKey(KEY_ESCAPE, true);
    };
    EXPECT_EQ(run(100), 0);
    EXPECT_EQ(script.frames, 3);
    EXPECT_FALSE(captureMouse);
    EXPECT_TRUE(sp.cursorVisible);
}

TEST_F(AppMainTest, SecondCloseRequestDoesNotReleaseTheAPIAgain) {
    script.onFrame = [&](int frame) {
        if (frame == 1) {
            // The mouse is not captured, so both presses ask for a close and the second arrives
            // while the first is being carried out.
            sp.injectKey(KEY_ESCAPE, true);
            sp.injectKey(KEY_ESCAPE, true);
        }
    };
    EXPECT_EQ(run(100), 0);
    EXPECT_EQ(script.count("unload"), 1);
    EXPECT_EQ(script.count("exitAPI"), 1);
    EXPECT_EQ(sp.windowsDestroyed, 1);
}

// The window procedure, driven directly.
class WindowProcTest : public AppMainTest {};

// The stored rectangle is what the next windowed start uses. A fullscreen window, or one about to
// be replaced, must not overwrite it, while the size, the title and the mouse centre follow in
// each case.
TEST_F(WindowProcTest, WindowedRectangleFollowsMovesOnlyWhenWindowedAndNotRestarting) {
    const struct {
        const char *name;
        bool fullscreen, restart;
        bool stored;
    } cases[] = {
        {"windowed", false, false, true},
        {"fullscreen", true, false, false},
        {"restarting", false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        direct();
        fullscreen = c.fullscreen;
        restartWindow = c.restart;
        // Known values to start from, so that an unchanged rectangle can be told from a stored
        // one.
        windowedLeft = windowedTop = 0;
        windowedRight = 800;
        windowedBottom = 600;
        sp.inject(moved(30, 40, 640, 480));
        drain();
        EXPECT_EQ(windowedLeft, c.stored ? 30 : 0);
        EXPECT_EQ(windowedTop, c.stored ? 40 : 0);
        // 30 + 640 = 670, and below it 40 + 480 = 520.
        EXPECT_EQ(windowedRight, c.stored ? 670 : 800);
        EXPECT_EQ(windowedBottom, c.stored ? 520 : 600);
        // Size and centre follow in every mode.
        EXPECT_EQ(middleX, 30 + 320);
        EXPECT_EQ(middleY, 40 + 240);
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 480);
        EXPECT_EQ(sp.titles.back(), "640x480");
        // direct() is called again for the next case, so this one is taken down by hand. The
        // window's last messages are drained while the application still exists, and the pointers
        // are cleared after it is deleted.
        sp.destroyWindow();
        drain();
        delete ownApp;
        ownApp = nullptr;
        app = nullptr;
    }
}

TEST_F(WindowProcTest, MoveWithoutNewSizeKeepsSizeAndTitle) {
    direct();
    // direct() has already set a title and a size, so the titles are compared by count and the
    // sizes are cleared.
    size_t titles = sp.titles.size();
    script.sizes.clear();
    // The stored edges still move with the window: 101 + 800 = 901 and 51 + 600 = 651. So does the
    // centre, 101 + 400 = 501 and 51 + 300 = 351. The size hook and the title are left alone.
    windowProc(moved(101, 51, 800, 600, true));
    EXPECT_EQ(windowedLeft, 101);
    EXPECT_EQ(windowedRight, 901);
    EXPECT_EQ(windowedBottom, 651);
    EXPECT_EQ(middleX, 501);
    EXPECT_EQ(middleY, 351);
    EXPECT_EQ(width, 800);
    EXPECT_TRUE(script.sizes.empty());
    EXPECT_EQ(sp.titles.size(), titles);
}

TEST_F(WindowProcTest, ClientSizeComesFromTheClientRectangle) {
    direct();
    sp.borderLeft = sp.borderRight = 4;
    sp.borderTop = 24;
    sp.borderBottom = 4;
    // The message carries the outer size. Without the borders this leaves 648 - 4 - 4 = 640 by 508
    // - 24 - 4 = 480 for drawing.
    sp.inject(moved(0, 0, 648, 508));
    drain();
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(sp.titles.back(), "640x480");
    EXPECT_EQ(windowedRight, 648);  // the stored rectangle is the outer one
}

// The size in this message is used as it comes, and it updates the globals, the application and
// the title together.
TEST_F(WindowProcTest, SizeMessageRetitlesTheWindow) {
    direct();
    Message size;
    size.type = MSG_SIZE;
    size.width = 640;
    size.height = 480;
    windowProc(size);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(script.sizes.back(), "640x480");
    EXPECT_EQ(sp.titles.back(), "640x480");
}

TEST_F(WindowProcTest, SystemKeysOtherThanAltEnterAreSwallowed) {
    direct();
    const struct {
        // Near misses of Alt+Enter: the right key without Alt, and Alt with other keys, Escape
        // among them.
        unsigned int key;
        bool alt;
    } swallowed[] = {{KEY_ENTER, false}, {'X', true}, {121, false}, {KEY_ESCAPE, true}};
    for (const auto &c : swallowed) {
        Message m;
        m.type = MSG_SYSKEYDOWN;
        m.key = c.key;
        m.altDown = c.alt;
        windowProc(m);
    }
    EXPECT_FALSE(restartWindow);
    EXPECT_EQ(sp.pendingCount(), 0u);
    EXPECT_TRUE(script.calls.empty());

    Message altEnter;
    altEnter.type = MSG_SYSKEYDOWN;
    altEnter.key = KEY_ENTER;
    altEnter.altDown = true;
    // The window procedure does not remake the window itself. It flips `fullscreen`, sets
    // `restartWindow` and asks for a close, and the flag makes that close lead to a new window
    // instead of the end of the program.
    windowProc(altEnter);
    EXPECT_TRUE(restartWindow);
    EXPECT_TRUE(fullscreen);
    EXPECT_EQ(sp.pendingCount(), 1u);  // the close request
}

TEST_F(WindowProcTest, MouseButtonsAndFirstLeftPressCaptures) {
    TestApp &a = direct();
    // The centre the cursor must be moved to, set here so that the test does not depend on where
    // the window opened.
    middleX = 400;
    middleY = 300;
    Message m;
    m.type = MSG_LBUTTONDOWN;
    windowProc(m);
    EXPECT_TRUE(captureMouse);
    EXPECT_TRUE(a.leftButton);
    // The cursor is first moved to the centre and then hidden. Mouse look measures from that
    // point, so the capture itself must not turn the view.
    ASSERT_EQ(sp.cursorCalls.size(), 2u);
    EXPECT_EQ(sp.cursorCalls[0].type, ScriptedPlatform::CURSOR_SET_POS);
    EXPECT_EQ(sp.cursorCalls[0].x, 400);
    EXPECT_EQ(sp.cursorCalls[0].y, 300);
    EXPECT_EQ(sp.cursorCalls[1].type, ScriptedPlatform::CURSOR_HIDE);
    windowProc(m);  // already captured: no more cursor calls
    EXPECT_EQ(sp.cursorCalls.size(), 2u);

    m.type = MSG_LBUTTONUP;
    windowProc(m);
    // Releasing the button ends the press; the buttons are tracked separately from the capture.
    EXPECT_FALSE(a.leftButton);
    m.type = MSG_RBUTTONDOWN;
    windowProc(m);
    EXPECT_TRUE(a.rightButton);
    m.type = MSG_RBUTTONUP;
    windowProc(m);
    EXPECT_FALSE(a.rightButton);
}

TEST_F(WindowProcTest, MouseMoveIsStoredInClientCoordinates) {
    TestApp &a = direct();
    sp.injectMouseMove(123, 45);
    drain();
    EXPECT_EQ(a.mouseX, 123);
    EXPECT_EQ(a.mouseY, 45);
    EXPECT_EQ(a.wx, 0);  // not captured: no mouse look
    EXPECT_EQ(a.wy, 0);
}

// The cursor is visible at the start, so of these five calls only the second and the fourth change
// anything and reach the platform.
TEST_F(WindowProcTest, ShowCursorCallsThePlatformOnlyOnAChange) {
    TestApp &a = direct();
    a.showCursor(true);
    a.showCursor(false);
    a.showCursor(false);
    a.showCursor(true);
    a.showCursor(true);
    ASSERT_EQ(sp.cursorCalls.size(), 2u);
    EXPECT_EQ(sp.cursorCalls[0].type, ScriptedPlatform::CURSOR_HIDE);
    EXPECT_EQ(sp.cursorCalls[1].type, ScriptedPlatform::CURSOR_SHOW);
}

}  // namespace
