// Key-press dispatch, camera movement in controls() and captured mouse look.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "test_app.h"
#include "framework/key_codes.h"

namespace {

// Letter keys carry the code of their upper-case character, so KEY_W is 87, the number that shows
// up in the logged "keyUp 87" further down.
const unsigned int KEY_W = 'W', KEY_F = 'F';

// Calls the dispatch on the app directly and reads the outcome from three places: the global state
// flags, the call log in script, and the events left pending in the scripted platform.
class DispatchTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        a = &direct();
    }
    // The rfind with position 0 is a prefix test. It matches a logged press of whatever key and
    // leaves "keyUp" entries out, but an entry from an earlier press also counts, so the log must
    // be cleared before each measured press.
    bool reachedOnKey() const {
        for (const std::string &c : script.calls) {
            if (c.rfind("keyDown", 0) == 0) return true;
        }
        return false;
    }
    // Counts everything still queued, so it equals the number of close requests only when the
    // queue was drained beforehand and nothing else was injected since.
    size_t closeRequests() const { return sp.pendingCount(); }
    TestApp *a = nullptr;
};

// What one key press does, for each state the dispatch looks at.
struct DispatchCase {
    const char *name;
    bool waiting, menu, console, full, captured;
    unsigned int key;
    // Expected afterwards.
    bool menuAfter, consoleAfter, waitingAfter, showFPSAfter, capturedAfter;
    // onKey means that the press got past every rule and reached the application; close means that
    // one event was left in the queue.
    bool onKey, close;
};

TEST_F(DispatchTest, FirstRuleThatAppliesEndsTheDispatch) {
    // Rows set several states at once to pin the order of the rules. In the second row key
    // capture, menu, fullscreen and mouse capture are all on: Escape ends the capture, yet the
    // menu stays open, the mouse stays captured and no close is requested.
    const DispatchCase cases[] = {
        // name                           wait   menu   cons   full   capt   key         menu'  cons'  wait'  fps'  capt'  onKey  close
        {"capture takes the menu key",    true,  true,  false, false, false, KEY_F1,     true,  false, false, true, false, false, false},
        {"capture takes Escape",          true,  true,  false, true,  true,  KEY_ESCAPE, true,  false, false, true, true,  false, false},
        {"capture takes a plain key",     true,  true,  false, false, false, KEY_W,      true,  false, false, true, false, false, false},
        {"menu key opens the menu",       false, false, false, false, false, KEY_F1,     true,  false, false, true, false, false, false},
        {"menu key closes the menu",      false, true,  false, false, false, KEY_F1,     false, false, false, true, false, false, false},
        {"menu key with console open",    false, false, true,  false, false, KEY_F1,     false, true,  false, true, false, false, false},
        {"console key opens console",     false, false, false, false, false, KEY_TAB,    false, true,  false, true, false, false, false},
        {"console key closes console",    false, false, true,  false, false, KEY_TAB,    false, false, false, true, false, false, false},
        {"console key with menu open",    false, true,  false, false, false, KEY_TAB,    true,  false, false, true, false, false, false},
        {"menu takes a plain key",        false, true,  false, false, false, KEY_W,      true,  false, false, true, false, false, false},
        {"menu takes the fps key",        false, true,  false, false, false, KEY_SPACE,  true,  false, false, true, false, false, false},
        {"console takes a plain key",     false, false, true,  false, false, KEY_W,      false, true,  false, true, false, false, false},
        {"console takes the fps key",     false, false, true,  false, false, KEY_SPACE,  false, true,  false, true, false, false, false},
        {"Escape in fullscreen closes",   false, false, false, true,  true,  KEY_ESCAPE, false, false, false, true, true,  false, true},
        {"Escape releases the mouse",     false, false, false, false, true,  KEY_ESCAPE, false, false, false, true, false, false, false},
        {"Escape uncaptured closes",      false, false, false, false, false, KEY_ESCAPE, false, false, false, true, false, false, true},
        {"fps key toggles the counter",   false, false, false, false, false, KEY_SPACE,  false, false, false, false, false, false, false},
        {"screenshot key is consumed",    false, false, false, false, false, KEY_F9,     false, false, false, true, false, false, false},
        {"other keys reach onKey",        false, false, false, false, false, KEY_W,      false, false, false, true, false, true,  false},
    };
    // All rows share one app and one set of globals, so every input is written again before each
    // press; otherwise a row would start from what the previous one left behind.
    for (const DispatchCase &c : cases) {
        SCOPED_TRACE(c.name);
        script.calls.clear();
        // Removes the close request that an earlier Escape row may have queued, which would
        // otherwise be counted for this row.
        drain();
        waitingForKey = c.waiting;
        menuOpen = c.menu;
        consoleOpen = c.console;
        fullscreen = c.full;
        captureMouse = c.captured;
        // Starting from true makes a toggle visible as false, so the rows where menu or console
        // swallow Space must still end with true.
        showFPS = true;

        a->dispatchKeyPress(c.key);

        EXPECT_EQ(menuOpen, c.menuAfter);
        EXPECT_EQ(consoleOpen, c.consoleAfter);
        EXPECT_EQ(waitingForKey, c.waitingAfter);
        EXPECT_EQ(showFPS, c.showFPSAfter);
        EXPECT_EQ(captureMouse, c.capturedAfter);
        EXPECT_EQ(reachedOnKey(), c.onKey);
        EXPECT_EQ(closeRequests(), c.close ? 1u : 0u);
    }
}

// The dispatch has to compare with the current value of fpsKey. After the rebinding F is consumed
// as the toggle, while Space falls through to onKey and is recorded as held.
TEST_F(DispatchTest, ReboundKeysAreComparedWithTheBindings) {
    fpsKey = KEY_F;
    a->dispatchKeyPress(KEY_F);
    EXPECT_FALSE(showFPS);
    EXPECT_FALSE(reachedOnKey());
    a->dispatchKeyPress(KEY_SPACE);  // no longer bound: an ordinary key
    EXPECT_TRUE(a->keys[KEY_SPACE]);
}

// Goes through the event queue instead of calling the dispatch, because releases take another path
// than presses. If an open console swallowed the release, W would stay marked as held and the
// camera would go on moving once the console closed.
TEST_F(DispatchTest, ReleasesReachOnKeyWhateverIsOpen) {
    // Held before the console opened, released while it is open.
    sp.injectKey(KEY_W, true);
    sp.injectKey(KEY_TAB, true);
    drain();
    ASSERT_TRUE(consoleOpen);
    EXPECT_TRUE(a->keys[KEY_W]);
    sp.injectKey(KEY_W, false);
    drain();
    EXPECT_FALSE(a->keys[KEY_W]);
    EXPECT_EQ(script.calls.back(), "keyUp 87");
}

// 0x10000 + 87 is 65623, whose low sixteen bits are 87 again. The masking keeps the index within
// the 65536 held flags, and the plain code then clears the same flag.
TEST_F(DispatchTest, HeldFlagUsesTheLowSixteenBitsOfTheCode) {
    a->onKey(0x10000 + KEY_W, true);
    EXPECT_TRUE(a->keys[KEY_W]);
    a->onKey(KEY_W, false);
    EXPECT_FALSE(a->keys[KEY_W]);
}

TEST_F(DispatchTest, SecondEscapeClosesAfterTheFirstReleasedTheMouse) {
    captureMouse = true;
    // Hides the cursor first, so that finding it visible after Escape shows that the release
    // restored it.
    a->showCursor(false);
    a->dispatchKeyPress(KEY_ESCAPE);
    EXPECT_FALSE(captureMouse);
    EXPECT_TRUE(sp.cursorVisible);
    EXPECT_EQ(closeRequests(), 0u);
    a->dispatchKeyPress(KEY_ESCAPE);
    EXPECT_EQ(closeRequests(), 1u);
}

// controls(): the camera moves along the axes of the previous view matrix.
class ControlsTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        a = &direct();
        // Rows 0, 1, 2 (right, up, forward) are permuted axes, so reading a
        // column instead of a row gives a different direction.
        setAxes(vec3(0, 0, 1), vec3(1, 0, 0), vec3(0, 1, 0));
        // Half a second at speed 100 gives a step of 50 units, the length expected in the tests
        // below.
        BaseApp::frameTime = 0.5f;
        a->speed = 100;
    }
    // Writes each axis as a row, at offsets 0, 4 and 8. Elements 3, 7 and 11 stay zero, so the
    // matrix holds no translation.
    void setAxes(const vec3 &r, const vec3 &u, const vec3 &f) {
        float *m = a->modelView.m;
        for (int i = 0; i < 16; i++) m[i] = 0;
        m[0] = r.x, m[1] = r.y, m[2] = r.z;
        m[4] = u.x, m[5] = u.y, m[6] = u.z;
        m[8] = f.x, m[9] = f.y, m[10] = f.z;
        m[15] = 1;
    }
    // Releases every key before pressing the listed ones, so no key carries over from the previous
    // row. The values are key codes read from the binding variables.
    void hold(const std::vector<int> &bindings) {
        for (int i = 0; i < 65536; i++) a->keys[i] = false;
        for (int b : bindings) a->keys[b] = true;
    }
    void expectPosition(float x, float y, float z) {
        EXPECT_NEAR(a->position.x, x, 1e-3);
        EXPECT_NEAR(a->position.y, y, 1e-3);
        EXPECT_NEAR(a->position.z, z, 1e-3);
    }
    TestApp *a = nullptr;
};

// Directions are summed and normalised before scaling. Forward plus right is (0, 1, 1) with length
// sqrt(2), so each component moves 50 / sqrt(2), about 35.36, and the total stays 50. Left plus
// right sums to zero, which must yield no movement rather than a division by zero length.
TEST_F(ControlsTest, MovementKeysMoveAtSpeedAlongTheNormalisedSum) {
    const float d = 50 / std::sqrt(2.0f);
    const struct {
        const char *name;
        std::vector<int> keys;
        float x, y, z;
    } cases[] = {
        {"nothing held", {}, 0, 0, 0},
        {"forward", {forwardKey}, 0, 50, 0},
        {"backward", {backwardKey}, 0, -50, 0},
        {"right", {rightKey}, 0, 0, 50},
        {"left", {leftKey}, 0, 0, -50},
        {"up", {upKey}, 50, 0, 0},
        {"down", {downKey}, -50, 0, 0},
        {"forward and right, not faster", {forwardKey, rightKey}, 0, d, d},
        {"left and right cancel", {leftKey, rightKey}, 0, 0, 0},
        {"three axes", {forwardKey, rightKey, upKey}, 50 / std::sqrt(3.0f), 50 / std::sqrt(3.0f),
         50 / std::sqrt(3.0f)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A start away from the origin tells an added offset from a position that is simply
        // overwritten.
        a->position = vec3(1, 2, 3);
        script.calls.clear();
        hold(c.keys);
        a->controls();
        expectPosition(1 + c.x, 2 + c.y, 3 + c.z);
        // moveCamera gets the proposal every frame, also without movement.
        EXPECT_EQ(script.count("moveCamera"), 1);
    }
}

TEST_F(ControlsTest, ApplicationCanConstrainTheProposedPosition) {
    struct Walled : TestApp {
        using TestApp::TestApp;
        // Stores the clamped position itself without calling the base method, so the wall holds
        // only if controls() leaves the final write of the position to moveCamera.
        void moveCamera(const vec3 &p) override { position = vec3(p.x, p.y > 10 ? 10 : p.y, p.z); }
    };
    Walled w(script, &sp);
    // This is a separate app, so it needs the fixture's axes copied in; controls() takes its
    // directions from that matrix.
    w.modelView = a->modelView;
    w.speed = 100;
    w.keys[forwardKey] = true;
    w.controls();
    w.controls();
    EXPECT_FLOAT_EQ(w.position.y, 10);
}

// Reset comes before movement within one controls() call. In the last step both keys are held and
// y ends at -160 + 50 = -110; with the opposite order the reset would wipe out the move and leave
// -160.
TEST_F(ControlsTest, HeldResetKeyResetsEveryFrameThenMovementStartsThere) {
    struct StartView : TestApp {
        using TestApp::TestApp;
        void resetCamera() override {
            position = vec3(430, -160, 0);
            wx = 0.1f;
            wy = 0.2f;
            wz = 0.3f;
        }
    };
    StartView s(script, &sp);
    s.modelView = a->modelView;
    s.speed = 100;
    s.position = vec3(5, 5, 5);
    s.wx = 2;
    s.keys[resetKey] = true;
    for (int frame = 0; frame < 3; frame++) {
        s.controls();
        EXPECT_FLOAT_EQ(s.position.x, 430);
        EXPECT_FLOAT_EQ(s.position.y, -160);
        EXPECT_FLOAT_EQ(s.wx, 0.1f);
    }
    s.keys[forwardKey] = true;
    s.controls();
    EXPECT_FLOAT_EQ(s.position.y, -160 + 50);
}

TEST_F(ControlsTest, BaseResetPutsTheCameraAtTheOrigin) {
    a->position = vec3(1, 2, 3);
    a->wx = a->wy = a->wz = 1;
    hold({resetKey});
    a->controls();
    expectPosition(0, 0, 0);
    EXPECT_EQ(a->wx, 0);
    EXPECT_EQ(a->wy, 0);
    EXPECT_EQ(a->wz, 0);
}

// Captured mouse look: deltas from the window centre, and the warp back.
class MouseLookTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        a = &direct();
        // A borderless window at (100, 50): client and screen differ by that.
        sp.window.x = 100;
        sp.window.y = 50;
        sp.window.bordered = false;
        // The centre is kept in screen coordinates, (500, 350), while mouseLook takes client
        // coordinates, where the same point is (400, 300).
        middleX = 100 + 400;
        middleY = 50 + 300;
        captureMouse = true;
        // Drops calls logged during set-up, so the counts cover only what a test itself causes.
        sp.cursorCalls.clear();
    }
    TestApp *a = nullptr;
};

// The table works out at 0.0025 per pixel: 100 pixels to the right turn wy by -0.25. The invert
// flag changes the sign of the vertical part only.
TEST_F(MouseLookTest, DeltasFromTheCentreWithBothVerticalSenses) {
    const struct {
        const char *name;
        bool invert;
        int x, y;  // client position
        float dWx, dWy;
    } cases[] = {
        {"100 right", true, 500, 300, 0, -0.25f},
        {"100 left", true, 300, 300, 0, 0.25f},
        {"100 above, inverted", true, 400, 200, 0.25f, 0},
        {"100 above, not inverted", false, 400, 200, -0.25f, 0},
        {"100 below, not inverted", false, 400, 400, 0.25f, 0},
        {"at the centre", false, 400, 300, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        invertMouse = c.invert;
        // A handled move can leave this flag set for the next one, so it is cleared to let every
        // row begin as a first move.
        mouseWarp = false;
        a->wx = a->wy = 0;
        a->mouseLook(c.x, c.y);
        EXPECT_NEAR(a->wx, c.dWx, 1e-6);
        EXPECT_NEAR(a->wy, c.dWy, 1e-6);
    }
}

// The same 100 pixels now give -0.5, twice the value in the table above.
TEST_F(MouseLookTest, SensitivityScalesTheDelta) {
    mouseSpeed = 10;
    a->mouseLook(500, 300);
    EXPECT_NEAR(a->wy, -0.5f, 1e-6);
}

// Setting the cursor produces a move event of its own. Without skipping that one, each warp would
// cause another without end. The target is (500, 350), so passing the client centre (400, 300) by
// mistake would fail here.
TEST_F(MouseLookTest, EveryOtherMoveWarpsTheCursorBack) {
    a->mouseLook(500, 300);
    ASSERT_EQ(sp.cursorCalls.size(), 1u);
    EXPECT_EQ(sp.cursorCalls[0].type, ScriptedPlatform::CURSOR_SET_POS);
    EXPECT_EQ(sp.cursorCalls[0].x, 500);
    EXPECT_EQ(sp.cursorCalls[0].y, 350);
    // The move the warp produces: zero delta, no second warp.
    float wy = a->wy;
    a->mouseLook(400, 300);
    EXPECT_EQ(a->wy, wy);
    EXPECT_EQ(sp.cursorCalls.size(), 1u);
    a->mouseLook(410, 300);
    EXPECT_EQ(sp.cursorCalls.size(), 2u);
}

// The warp flag must stay clear as well, or the first move after capture starts would be taken for
// the echo of a warp.
TEST_F(MouseLookTest, NothingHappensWithoutCapture) {
    captureMouse = false;
    a->mouseLook(500, 200);
    EXPECT_EQ(a->wx, 0);
    EXPECT_EQ(a->wy, 0);
    EXPECT_TRUE(sp.cursorCalls.empty());
    EXPECT_FALSE(mouseWarp);
}

// The angles are neither clamped nor wrapped: 3 + 1 gives 4, already beyond pi.
TEST_F(MouseLookTest, RotateCameraAddsWithoutLimit) {
    a->wx = 3;
    a->wy = -3;
    a->rotateCamera(1, -1);
    EXPECT_FLOAT_EQ(a->wx, 4);
    EXPECT_FLOAT_EQ(a->wy, -4);
}

}  // namespace
