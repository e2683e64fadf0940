// The Win32 backend on a real display: the window and its messages, the
// services around it, and the WGL route to the context (probe window,
// attribute-chosen format read back, the WGL string behind the flags).

#include "gl/gl_extensions.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/win32_platform.h"

namespace {

// The window class takes a plain function, so what it receives is gathered in globals that each
// test starts with empty.
std::vector<Message> received;
// Ctrl as the platform reports it while each message is being handled.
std::vector<bool> ctrlWhenReceived;
// Set only while a fixture is alive, as it points at the fixture's member; record reads Ctrl as up
// when it is null.
Platform *reporting = nullptr;
// Adds to both lists in step, so entry i of one belongs to entry i of the other. Ctrl has to be
// asked here, during delivery, because by the end of a pump it may have changed.
void record(const Message &message) {
    received.push_back(message);
    ctrlWhenReceived.push_back(reporting != nullptr && reporting->isCtrlDown());
}

// Gives each test a visible window of 320 by 240 without a GL context; the tests that draw or
// check formats make the context themselves.
class Win32WindowTest : public ::testing::Test {
protected:
    Win32Platform win32;

    void SetUp() override {
        // Emptied before the window is made, because the create message arrives during
        // createWindow and has to be kept.
        received.clear();
        ctrlWhenReceived.clear();
        reporting = &win32;
        win32.setDialogsEnabled(false);
        ASSERT_TRUE(win32.registerWindowClass(record));
        ASSERT_TRUE(win32.createWindow("800x600", 0, 0, 320, 240, true));
    }
    void TearDown() override {
        // The context goes first, while the window whose device context it draws to still exists.
        win32.deleteGLContext();
        win32.destroyWindow();
        // Cleared only after destroyWindow, which delivers a message and so calls record once
        // more.
        reporting = nullptr;
    }

    // Dispatches everything pending; the messages of the given type.
    std::vector<Message> pump(MessageType type) {
        // The limit of 1000 keeps a steady stream of messages from holding the test for ever. The
        // loop also ends when the queue is empty or a quit arrives.
        int code = 0;
        for (int i = 0; i < 1000 && win32.pollMessage(code) == POLL_DISPATCHED; i++) {
        }
        std::vector<Message> matching;
        // Looks through everything received since the list was last cleared, not just what this
        // pump dispatched.
        for (const Message &m : received) {
            if (m.type == type) matching.push_back(m);
        }
        return matching;
    }
};

TEST_F(Win32WindowTest, CreationDeliversCreateThenTheOuterRectangle) {
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.front().type, MSG_CREATE) << "create arrives inside createWindow";
    const std::vector<Message> moved = pump(MSG_WINDOWPOSCHANGED);
    ASSERT_FALSE(moved.empty());
    // Several position messages may come while the window is made and shown; the last one holds
    // the final rectangle.
    EXPECT_EQ(moved.back().x, 0);
    EXPECT_EQ(moved.back().y, 0);
    EXPECT_EQ(moved.back().width, 320) << "the rectangle asked for is the outer one";
    EXPECT_EQ(moved.back().height, 240);
    int w = 0, h = 0;
    win32.getClientSize(w, h);
    EXPECT_GT(w, 0);
    EXPECT_LE(w, 320);
    EXPECT_LT(h, 240) << "a bordered window's client area is below its caption";

    // The title is read back through Windows itself, so the check does not rest on the backend's
    // own record.
    char title[64] = {};
    GetWindowTextA(win32.getWindow(), title, sizeof(title));
    EXPECT_STREQ(title, "800x600");
    win32.setWindowTitle("renamed");
    GetWindowTextA(win32.getWindow(), title, sizeof(title));
    EXPECT_STREQ(title, "renamed");
}

TEST_F(Win32WindowTest, SystemMessagesBecomeOurs) {
    // Called for its effect only: it empties the queue of what creation left there, so that the
    // list cleared next holds just the messages posted below.
    pump(MSG_CREATE);
    received.clear();
    HWND w = win32.getWindow();
    PostMessageA(w, WM_KEYDOWN, VK_F9, 0);
    PostMessageA(w, WM_KEYUP, VK_F9, 0);
    // Bit 29 of the parameter says that Alt was held for this key. The message is posted and no
    // real key is down, so altDown has to come from this bit.
    PostMessageA(w, WM_SYSKEYDOWN, VK_RETURN, LPARAM(1) << 29);
    PostMessageA(w, WM_CHAR, 0xE9, 0);  // é in the ANSI code page
    // MAKELPARAM puts x in the low half and y in the high half, so swapped halves would show as 34
    // and 12.
    PostMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(12, 34));
    PostMessageA(w, WM_RBUTTONDOWN, 0, MAKELPARAM(5, 6));
    win32.postClose();
    pump(MSG_CLOSE);

    struct Expected {
        MessageType type;
        unsigned key;
        bool alt;
        int x, y;
    };
    const Expected expected[] = {
        {MSG_KEYDOWN, VK_F9, false, 0, 0},       {MSG_KEYUP, VK_F9, false, 0, 0},
        {MSG_SYSKEYDOWN, VK_RETURN, true, 0, 0}, {MSG_CHAR, 0xE9, false, 0, 0},
        {MSG_MOUSEMOVE, 0, false, 12, 34},       {MSG_RBUTTONDOWN, 0, false, 5, 6},
        {MSG_CLOSE, 0, false, 0, 0},
    };
    std::vector<Message> ours;
    for (const Message &m : received) {
        // Windows may send size and position messages at moments of its own, so they are left out
        // before the order is compared.
        if (m.type != MSG_WINDOWPOSCHANGED && m.type != MSG_SIZE) ours.push_back(m);
    }
    // Checked before the loop, which uses the index on both lists.
    ASSERT_EQ(ours.size(), sizeof(expected) / sizeof(expected[0]));
    for (size_t i = 0; i < ours.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ours[i].type, expected[i].type);
        EXPECT_EQ(ours[i].key, expected[i].key);
        EXPECT_EQ(ours[i].altDown, expected[i].alt);
        EXPECT_EQ(ours[i].x, expected[i].x);
        EXPECT_EQ(ours[i].y, expected[i].y);
    }
    EXPECT_NE(IsWindow(w), FALSE) << "a close request leaves the window to the framework";
}

// Ctrl+C typed within one frame: the four key events are all in the queue
// before the frame's pump, and C still reads as pressed with Ctrl held.
TEST_F(Win32WindowTest, CtrlReadsAsItWasWhenEachKeyWentDown) {
    pump(MSG_CREATE);
    HWND w = win32.getWindow();
    // SendInput types into whichever window has the keyboard, so this one must be in front and
    // hold the focus before the keys are sent.
    SetForegroundWindow(w);
    SetFocus(w);
    pump(MSG_CREATE);
    // Whatever the change of focus delivered is dropped, from both lists together so that their
    // indexes still agree.
    received.clear();
    ctrlWhenReceived.clear();
    INPUT inputs[4] = {};
    const WORD keys[4] = {VK_CONTROL, 'C', 'C', VK_CONTROL};
    for (int i = 0; i < 4; i++) {
        inputs[i].type = INPUT_KEYBOARD;
        inputs[i].ki.wVk = keys[i];
        // The first two entries are presses and the last two releases: Ctrl down, C down, C up,
        // Ctrl up.
        inputs[i].ki.dwFlags = i < 2 ? 0 : KEYEVENTF_KEYUP;
    }
    ASSERT_EQ(SendInput(4, inputs, sizeof(INPUT)), 4u);
    // Every event has reached the thread's queue before the pump begins.
    for (int i = 0; i < 100 && (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0; i++) Sleep(10);
    // The loop above waits up to a second until the system sees Ctrl released, which is the last
    // of the four events. This further pause gives them time to reach the thread's queue.
    Sleep(100);
    pump(MSG_KEYDOWN);
    std::vector<std::pair<unsigned int, bool>> keyDowns;
    for (size_t i = 0; i < received.size(); i++) {
        if (received[i].type == MSG_KEYDOWN) keyDowns.push_back({received[i].key, ctrlWhenReceived[i]});
    }
    using KeyState = std::vector<std::pair<unsigned int, bool>>;
    // Had Ctrl been read from the keyboard's present state, it would already be up and C would be
    // paired with false.
    EXPECT_EQ(keyDowns, (KeyState{{unsigned(VK_CONTROL), true}, {unsigned('C'), true}}));
    // Fails only if the platform says Ctrl is down while the thread's key state says it is up; a
    // Ctrl key really held does not fail the test.
    EXPECT_FALSE(win32.isCtrlDown() && (GetKeyState(VK_CONTROL) & 0x8000) == 0);
}

TEST_F(Win32WindowTest, QuitEndsThePollAfterWhatWasQueuedBefore) {
    pump(MSG_CREATE);
    win32.postClose();
    // The code 7 differs from the 0 that code starts with, so it can only have come through the
    // quit message.
    win32.postQuit(7);
    int code = 0;
    PollResult result;
    int dispatched = 0;
    while ((result = win32.pollMessage(code)) == POLL_DISPATCHED) dispatched++;
    EXPECT_EQ(result, POLL_QUIT);
    EXPECT_EQ(code, 7);
    EXPECT_GT(dispatched, 0);
    // The close was posted before the quit and must be delivered, not dropped, before the poll
    // reports the end.
    EXPECT_EQ(received.back().type, MSG_CLOSE);
}

TEST_F(Win32WindowTest, DestroyDeliversDestroyInsideTheCall) {
    // Removes the messages of creation so that exactly one is left to count. Nothing is pumped
    // afterwards: the destroy message must have come before destroyWindow returned.
    received.clear();
    win32.destroyWindow();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].type, MSG_DESTROY);
    // The handle is forgotten with the window. TearDown calls destroyWindow again after this, when
    // there is no window left.
    EXPECT_EQ(win32.getWindow(), nullptr);
}

TEST_F(Win32WindowTest, ServicesAroundTheWindow) {
    EXPECT_GT(win32.getCounterFrequency(), 1000u);
    const uint64_t a = win32.getCounter();
    Sleep(2);
    EXPECT_GT(win32.getCounter(), a);

    ASSERT_TRUE(win32.setClipboardText("pos 1 2 3\r\nLatin-1 \xE9"));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_TEXT);
    // The memory belongs to the clipboard, so it is locked, compared and unlocked before the
    // clipboard is closed, and not freed here.
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(static_cast<const char *>(GlobalLock(data)), "pos 1 2 3\r\nLatin-1 \xE9");
    GlobalUnlock(data);
    CloseClipboard();

    int x = 3, y = 4;
    win32.clientToScreen(x, y);
    // The same point goes through the Win32 call, so the result holds wherever the borders put the
    // client area.
    POINT p = {3, 4};
    ClientToScreen(win32.getWindow(), &p);
    EXPECT_EQ(x, p.x);
    EXPECT_EQ(y, p.y);

    DisplayModeRecord mode;
    ASSERT_TRUE(win32.enumDisplayMode(0, mode)) << "the display offers at least its own mode";
    EXPECT_GT(mode.width, 0);
    EXPECT_GT(mode.bitsPerPixel, 0);
    EXPECT_EQ(mode.index, 0);
    EXPECT_FALSE(win32.enumDisplayMode(100000, mode));
    EXPECT_FALSE(win32.setDisplayMode(DisplayModeRecord{640, 480, 32, 60, 99999})) << "never enumerated";

    int left = 0, top = 0, wide = 0, high = 0;
    ASSERT_TRUE(win32.getDesktopBounds(left, top, wide, high));
    // The main screen starts at 0, but another screen to its left makes the desktop's left edge
    // negative.
    EXPECT_LE(left, 0);
    EXPECT_GE(wide, 320) << "the desktop holds the window";
    EXPECT_GE(high, 240);

    const std::string desktop = win32.getDesktopFolder();
    ASSERT_FALSE(desktop.empty());
    // Without a closing backslash, a file name has to be joined on with a separator.
    EXPECT_NE(desktop.back(), '\\');
    EXPECT_NE(GetFileAttributesA(desktop.c_str()), INVALID_FILE_ATTRIBUTES);
}

// The WGL route ------------------------------------------------------------

TEST_F(Win32WindowTest, TheProbeFindsTheChooserAndTheFormatIsReadBack) {
    GLAttributes granted;
    ASSERT_TRUE(win32.createGLContext(GLAttributes(), granted));
    // Read after createGLContext, as the probe is made on the way to the context.
    const WglProbeResult &probe = win32.getProbeResult();
    ASSERT_TRUE(probe.made);
    EXPECT_TRUE(hasWglExtension(probe.extensions, "WGL_ARB_extensions_string"));
    ASSERT_TRUE(probe.pixelFormat) << probe.extensions;
    EXPECT_NE(probe.choosePixelFormat, nullptr);
    EXPECT_TRUE(win32.formatChosenByAttributes());
    // Searches by the probe's class and title; a probe window left open would be found here.
    EXPECT_EQ(FindWindowA("PFrmt", "PFormat"), nullptr) << "the probe window is gone";

    // What the window's format has, asked independently of the backend.
    HDC dc = win32.getDeviceContext();
    const int format = GetPixelFormat(dc);
    ASSERT_GT(format, 0);
    PIXELFORMATDESCRIPTOR d = {};
    ASSERT_NE(DescribePixelFormat(dc, format, sizeof(d), &d), 0);
    EXPECT_EQ(granted.redBits, d.cRedBits);
    EXPECT_EQ(granted.alphaBits, d.cAlphaBits);
    EXPECT_EQ(granted.depthBits, d.cDepthBits);
    EXPECT_EQ(granted.stencilBits, d.cStencilBits);
    EXPECT_TRUE(granted.doubleBuffer);
    EXPECT_NE(d.dwFlags & PFD_DOUBLEBUFFER, 0u);
    // The comparisons above only show that the report is true to the format; these lower bounds
    // show that the default request was met.
    EXPECT_GE(granted.redBits, 8);
    EXPECT_GE(granted.alphaBits, 8);
    EXPECT_GE(granted.depthBits, 24);
    EXPECT_EQ(wglGetCurrentContext() != nullptr, true);
    // glGetString gives null without a current context, so this shows that the context can be
    // used.
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
}

TEST_F(Win32WindowTest, TheFlagsSayWhatTheWglStringHolds) {
    GLAttributes granted;
    ASSERT_TRUE(win32.createGLContext(GLAttributes(), granted));
    // The global platform points at the fixture's member, so it is set for this test alone and
    // reset at its end.
    platform = &win32;
    initExtensions();
    const std::string wgl = win32.getWindowSystemExtensions();
    ASSERT_FALSE(wgl.empty());
    const struct {
        const char *name;
        bool flag;
    } rows[] = {
        {"WGL_ARB_pixel_format", WGL_ARB_pixel_format}, {"WGL_ARB_multisample", WGL_ARB_multisample},
        {"WGL_EXT_swap_control", WGL_EXT_swap_control}, {"WGL_ARB_make_current_read", WGL_ARB_make_current_read},
        {"WGL_ATI_pixel_format_float", WGL_ATI_pixel_format_float},
    };
    for (const auto &row : rows) {
        // The string lists the extension exactly when the flag is set; a GL
        // string that lists it too may set the flag without it.
        if (hasWglExtension(wgl, row.name)) {
            EXPECT_TRUE(row.flag) << row.name;
        }
    }
    if (WGL_EXT_swap_control) {
        // The flag promises the function: where the extension is reported, its pointer must have
        // been loaded.
        EXPECT_NE(wglSwapIntervalEXT, nullptr);
        // Whether the display takes it may vary; the call must not fail hard.
        win32.setSwapInterval(0);
    }
    // The window's own context draws: a clear reads back.
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    // Nothing swaps the buffers between the clear and this read; after a swap the back buffer's
    // content would be undefined. Red at 1.0 reads back as 255.
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    platform = nullptr;
}

TEST_F(Win32WindowTest, WithoutTheChooserTheDescriptorMatchDecides) {
    // A driver without WGL_ARB_pixel_format: what the probe found is all
    // the choice has to go on.
    WglProbeResult withoutChooser;
    const PIXELFORMATDESCRIPTOR descriptor = describePixelFormat(GLAttributes());
    HDC dc = GetDC(win32.getWindow());
    // Starts as true so that the false expected below must have been written by the call.
    bool byAttributes = true;
    const int index = choosePixelFormat(dc, withoutChooser, descriptor, GLAttributes(), byAttributes);
    EXPECT_FALSE(byAttributes);
    // The fallback must give the very index that Windows picks for this descriptor on the same
    // device context.
    EXPECT_EQ(index, ChoosePixelFormat(dc, &descriptor));
    const GLAttributes got = readPixelFormat(dc, index, withoutChooser);
    EXPECT_TRUE(got.doubleBuffer);
    EXPECT_GE(got.depthBits, 24) << "a 32-bit colour, 24-bit depth, double-buffered match";
    EXPECT_EQ(got.samples, 0);
    // Every GetDC needs its ReleaseDC; the format was only chosen and read here, not set on the
    // window.
    ReleaseDC(win32.getWindow(), dc);
}

TEST_F(Win32WindowTest, RefusedMultisamplingIsSteppedDown) {
    GLAttributes wanted;
    wanted.sampleBuffers = 1;
    wanted.samples = 64;  // more than any driver offers
    GLAttributes granted;
    // Too many samples must not cost the context: the request is lowered until a format is found,
    // and granted tells what came of it.
    ASSERT_TRUE(win32.createGLContext(wanted, granted));
    // Any lower number will do, since how many samples are offered depends on the driver.
    EXPECT_LT(granted.samples, 64);
    EXPECT_TRUE(granted.doubleBuffer);
}

TEST_F(Win32WindowTest, ASecondWindowMakesItsContextAsTheFirstDid) {
    GLAttributes granted;
    ASSERT_TRUE(win32.createGLContext(GLAttributes(), granted));
    win32.deleteGLContext();
    // Windows lets a window's pixel format be set only once, so the second round starts with a new
    // window that has none yet.
    win32.destroyWindow();
    // The probe class is registered already; the probe is made all the same.
    ASSERT_TRUE(win32.createWindow("again", 10, 10, 200, 100, false));
    GLAttributes again;
    ASSERT_TRUE(win32.createGLContext(GLAttributes(), again));
    EXPECT_TRUE(win32.getProbeResult().made);
    // The same request on the same display is expected to lead to the same depth.
    EXPECT_EQ(again.depthBits, granted.depthBits);
    // The same window again (context remade without a new window): its
    // format stays as set.
    ASSERT_TRUE(win32.createGLContext(GLAttributes(), again));
    // The remade context must be current as well as made, or the string would be null.
    EXPECT_NE(glGetString(GL_RENDERER), nullptr);
}

}  // namespace
