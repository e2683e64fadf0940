// The platform layer: every operating-system service the framework uses.
//
// Rule: nothing outside src/platform/ includes SDL or X headers; the
// framework reaches the system only through the process-wide `platform`.
// Backends: sdl/ (the product) and scripted/ (tests: injected messages, a
// clock the test advances, recorded side effects, no GL).
#pragma once

#include <cstdint>
#include <string>

// Window messages, as the window procedure receives them.
enum MessageType {
    MSG_CREATE,            // window made; delivered inside createWindow()
    MSG_DESTROY,           // window destroyed; delivered inside destroyWindow()
    MSG_SIZE,              // client size changed: width, height
    MSG_CLOSE,             // close requested (postClose() or the window's close button)
    MSG_WINDOWPOSCHANGED,  // outer rectangle: x, y, width (cx), height (cy); noSize
    MSG_KEYDOWN,           // key: Win32 virtual-key code
    MSG_KEYUP,
    MSG_CHAR,              // key: character byte (Latin-1), also 8, 9, 13, 27
    MSG_SYSKEYDOWN,        // key with Alt held (altDown) or F10
    MSG_SYSKEYUP,
    MSG_MOUSEMOVE,         // x, y: client coordinates
    MSG_LBUTTONDOWN,
    MSG_LBUTTONUP,
    MSG_RBUTTONDOWN,
    MSG_RBUTTONUP,
};

struct Message {
    MessageType type;
    unsigned int key = 0;
    bool altDown = false;
    int x = 0, y = 0;
    int width = 0, height = 0;
    bool noSize = false;
};

// The window procedure: called by the platform for every message it
// dispatches, and for MSG_CREATE / MSG_DESTROY from inside the calls that
// cause them.
using WindowProc = void (*)(const Message &message);

// One display mode as the system describes it; `index` is the backend's own
// reference so that a mode can be set exactly as it was enumerated.
struct DisplayModeRecord {
    int width = 0, height = 0;
    int bitsPerPixel = 0;
    int refreshRate = 0;
    int index = 0;
};

// Framebuffer attributes for the GL context (asked for, and granted).
struct GLAttributes {
    int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8;
    int depthBits = 24, stencilBits = 0;
    int sampleBuffers = 0, samples = 0;
    bool doubleBuffer = true;
};

// The attributes to ask for after the display refused multisampling: the
// sample count halved, and below 2 samples none at all. False when there
// was no multisampling left to give up.
bool stepSamplesDown(GLAttributes &attributes);

enum PollResult {
    POLL_EMPTY,       // no message was pending
    POLL_DISPATCHED,  // one message went to the window procedure
    POLL_QUIT,        // the quit message was taken; exitCode holds its code
};

class Platform {
public:
    virtual ~Platform() {}

    // Window ---------------------------------------------------------------
    // Prepares windowing and remembers the window procedure; false when the
    // system cannot show windows (no display).
    virtual bool registerWindowClass(WindowProc proc) = 0;
    // Creates and shows the one window at an outer rectangle, bordered or
    // borderless. MSG_CREATE arrives before this returns; the backend then
    // queues MSG_WINDOWPOSCHANGED with the placement and size it got.
    virtual bool createWindow(const char *title, int x, int y, int width, int height, bool bordered) = 0;
    virtual void destroyWindow() = 0;
    // The screen rectangle the displays cover together (the smallest
    // rectangle holding every display); false when it is not known.
    virtual bool getDesktopBounds(int &x, int &y, int &width, int &height) = 0;
    virtual void setWindowTitle(const char *title) = 0;
    virtual void getClientSize(int &width, int &height) = 0;
    virtual void postClose() = 0;           // queue MSG_CLOSE
    virtual void postQuit(int exitCode) = 0; // queue the quit message

    // Messages: takes one pending message without waiting and dispatches it.
    virtual PollResult pollMessage(int &exitCode) = 0;
    // The signal (SIGINT, SIGTERM) that asked the program to end, 0 when
    // none did. Such a signal arrives as a close message; the program then
    // ends with the status of a program stopped by it.
    virtual int stopSignal() { return 0; }

    // Keyboard: whether Ctrl was held when the message being handled was
    // made (a key pressed and released within one frame still reads as it
    // was at its own messages, not as it is after the whole queue).
    virtual bool isCtrlDown() = 0;

    // Cursor.
    virtual void showCursor(bool visible) = 0;
    virtual void setCursorPos(int screenX, int screenY) = 0;
    virtual void clientToScreen(int &x, int &y) = 0;

    // High-resolution monotonic clock.
    virtual uint64_t getCounterFrequency() = 0;
    virtual uint64_t getCounter() = 0;

    // Modal message box with an OK button; returns when dismissed. The text
    // also goes to standard error (and only there when boxes are off).
    virtual void messageBox(const char *text, const char *caption, bool errorIcon) = 0;

    // Display modes: enumerate by index until false; set one for this
    // program only; return the desktop to its own mode.
    virtual bool enumDisplayMode(int index, DisplayModeRecord &mode) = 0;
    virtual bool setDisplayMode(const DisplayModeRecord &mode) = 0;
    virtual void resetDisplayMode() = 0;

    // Text clipboard.
    virtual bool setClipboardText(const char *text) = 0;

    // Settings store: named 32-bit values in one place.
    // readSettings calls visit for every value that is a 32-bit integer and
    // returns false when the store cannot be opened at all.
    virtual bool readSettings(void (*visit)(const char *name, int32_t value, void *user), void *user) = 0;
    // Writing: open (false: nothing can be written), set values, close.
    // Closing commits all values at once; values not set keep what they held.
    virtual bool openSettingsForWriting() = 0;
    virtual void writeSetting(const char *name, int32_t value) = 0;
    virtual bool closeSettings() = 0;
    // Why opening or closing the store for writing failed, in one line of
    // text naming the store; empty when the store cannot say.
    virtual std::string settingsFailure() { return std::string(); }

    // The current user's desktop folder, without a trailing slash.
    virtual std::string getDesktopFolder() = 0;

    // GL context for the window: made current on success; `granted` receives
    // what the framebuffer really has.
    virtual bool createGLContext(const GLAttributes &wanted, GLAttributes &granted) = 0;
    virtual void deleteGLContext() = 0;
    virtual void *getProcAddress(const char *name) = 0;
    // The window-system extension string (GLX here), for the WGL rows of the
    // extension table; empty when there is none.
    virtual const char *getWindowSystemExtensions() = 0;
    virtual void swapBuffers() = 0;
    virtual bool setSwapInterval(int interval) = 0;
};

// The platform the process runs on; set by the program's entry (or a test)
// before the framework starts.
extern Platform *platform;
