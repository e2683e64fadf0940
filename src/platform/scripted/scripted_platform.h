// The test platform: no display and no GL. Tests inject messages, advance
// the clock, choose the display modes and the settings store's content,
// and read back every side effect the framework caused.
//
// Rule: nothing happens on its own. A message reaches the window procedure
// only from pollMessage() (or, for create and destroy, from the call that
// causes it), in the order it was queued.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/settings_file.h"

class ScriptedPlatform : public Platform {
public:
    struct MessageBoxRecord {
        std::string text, caption;
        bool errorIcon;
    };
    struct WindowRecord {
        std::string title;
        int x, y, width, height;
        bool bordered;
    };
    enum CursorCallType { CURSOR_SHOW, CURSOR_HIDE, CURSOR_SET_POS };
    struct CursorCall {
        CursorCallType type;
        int x, y;
    };

    // Set-up -------------------------------------------------------------
    bool registerSucceeds = true;
    bool createWindowSucceeds = true;
    // Windows wider or taller than this are refused, as a display server
    // refuses sizes it cannot handle.
    int largestWindow = 32767;
    // What getDesktopBounds reports; desktopKnown false: nothing.
    bool desktopKnown = true;
    int desktopX = 0, desktopY = 0, desktopWidth = 1920, desktopHeight = 1080;
    // With a window manager the client area is the outer rectangle minus
    // these borders; 0 (no window manager) by default.
    int borderLeft = 0, borderTop = 0, borderRight = 0, borderBottom = 0;
    std::vector<DisplayModeRecord> displayModes;  // `index` is set by enumDisplayMode
    // When set, a window without border made while a display mode is set
    // gets that mode's size whatever size was asked for, as a system makes
    // a fullscreen window at its mode's size.
    bool fullscreenTakesTheModeSize = false;
    bool setDisplayModeSucceeds = true;
    bool ctrlDown = false;
    uint64_t counterFrequency = 1000000;
    uint64_t counter = 0;
    std::string desktopFolder = "/tmp";

    // Messages as the system would deliver them.
    void inject(const Message &message);
    void injectKey(unsigned int key, bool down, bool alt = false);
    void injectChar(unsigned int character);
    void injectMouseMove(int x, int y);
    void advanceClock(double seconds) { counter += uint64_t(seconds * double(counterFrequency)); }
    size_t pendingCount() const { return queue.size(); }

    // The settings store: preload it with text, or with values.
    void setSettingsText(const std::string &text) { settings.parse(text); storeExists = true; }
    void setStoredValue(const char *name, int32_t value) { settings.set(name, value); storeExists = true; }
    bool storeExists = false;             // false: readSettings cannot open it
    bool openForWritingSucceeds = true;
    std::string settingsText() const { return settings.text(); }
    bool storedValue(const char *name, int32_t &value) const { return settings.get(name, value); }
    std::vector<std::string> settingsWrites;  // names written, in order, by committed writes
    int settingsCommits = 0;

    // Records ------------------------------------------------------------
    std::vector<MessageBoxRecord> messageBoxes;
    std::vector<std::string> clipboardTexts;
    std::vector<CursorCall> cursorCalls;
    std::vector<std::string> titles;
    std::vector<WindowRecord> windowsCreated;
    int windowsDestroyed = 0;
    std::vector<DisplayModeRecord> displayModesSet;
    int displayModeResets = 0;
    bool windowOpen = false;
    WindowRecord window{};
    bool cursorVisible = true;
    int cursorX = 0, cursorY = 0;

    // Platform -----------------------------------------------------------
    bool registerWindowClass(WindowProc proc) override;
    bool createWindow(const char *title, int x, int y, int width, int height, bool bordered) override;
    void destroyWindow() override;
    bool getDesktopBounds(int &x, int &y, int &width, int &height) override;
    void setWindowTitle(const char *title) override;
    void getClientSize(int &width, int &height) override;
    void postClose() override;
    void postQuit(int exitCode) override;
    PollResult pollMessage(int &exitCode) override;
    bool isCtrlDown() override { return ctrlDown; }
    void showCursor(bool visible) override;
    void setCursorPos(int screenX, int screenY) override;
    void clientToScreen(int &x, int &y) override;
    uint64_t getCounterFrequency() override { return counterFrequency; }
    uint64_t getCounter() override { return counter; }
    void messageBox(const char *text, const char *caption, bool errorIcon) override;
    bool enumDisplayMode(int index, DisplayModeRecord &mode) override;
    bool setDisplayMode(const DisplayModeRecord &mode) override;
    void resetDisplayMode() override {
        displayModeResets++;
        modeIsSet = false;
    }
    bool setClipboardText(const char *text) override;
    bool readSettings(void (*visit)(const char *name, int32_t value, void *user), void *user) override;
    bool openSettingsForWriting() override;
    void writeSetting(const char *name, int32_t value) override;
    bool closeSettings() override;
    std::string settingsFailure() override { return openForWritingSucceeds ? "" : "settings store: read-only"; }
    std::string getDesktopFolder() override { return desktopFolder; }
    bool createGLContext(const GLAttributes &, GLAttributes &) override { return false; }
    void deleteGLContext() override {}
    void *getProcAddress(const char *) override { return nullptr; }
    const char *getWindowSystemExtensions() override { return ""; }
    void swapBuffers() override { swaps++; }
    bool setSwapInterval(int) override { return false; }
    int swaps = 0;

private:
    struct Pending {
        bool quit;
        int exitCode;
        Message message;
    };
    WindowProc windowProc = nullptr;
    std::deque<Pending> queue;
    SettingsText settings;
    SettingsText writing;
    std::vector<std::string> writtenNames;
    bool writeOpen = false;
    bool modeIsSet = false;
};
