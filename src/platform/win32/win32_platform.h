// The Windows platform: Win32 windows and messages, cursor, clock, message
// boxes, display modes, clipboard, the registry as settings store, the
// shell's desktop folder, and a WGL context chosen through a probe window.
//
// Rule: the framework never sees a Win32 type. Window messages become the
// messages of platform.h (virtual-key codes are native here) and are handed
// to the window procedure in the order the system produced them, from
// pollMessage() only, except create and destroy, which arrive inside the
// calls that cause them.
#pragma once

#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/registry_settings.h"
#include "platform/win32/wgl_pixel_format.h"

class Win32Platform : public Platform {
public:
    Win32Platform();
    ~Win32Platform() override;

    // Off: message boxes go to standard error only, so nothing waits for a
    // person (headless runs, tests).
    void setDialogsEnabled(bool enabled) { dialogsEnabled = enabled; }
    // The registry keys of the settings store (tests use their own).
    void setSettingsKey(const char *subKey) { settings = RegistrySettings(subKey); }

    bool registerWindowClass(WindowProc proc) override;
    bool createWindow(const char *title, int x, int y, int width, int height, bool bordered) override;
    void destroyWindow() override;
    bool getDesktopBounds(int &x, int &y, int &width, int &height) override;
    void setWindowTitle(const char *title) override;
    void getClientSize(int &width, int &height) override;
    void postClose() override;
    void postQuit(int exitCode) override;
    PollResult pollMessage(int &exitCode) override;
    bool isCtrlDown() override;
    void showCursor(bool visible) override;
    void setCursorPos(int screenX, int screenY) override;
    void clientToScreen(int &x, int &y) override;
    uint64_t getCounterFrequency() override;
    uint64_t getCounter() override;
    void messageBox(const char *text, const char *caption, bool errorIcon) override;
    bool enumDisplayMode(int index, DisplayModeRecord &mode) override;
    bool setDisplayMode(const DisplayModeRecord &mode) override;
    void resetDisplayMode() override;
    bool setClipboardText(const char *text) override;
    bool readSettings(void (*visit)(const char *name, int32_t value, void *user), void *user) override;
    bool openSettingsForWriting() override;
    void writeSetting(const char *name, int32_t value) override;
    bool closeSettings() override;
    std::string getDesktopFolder() override;
    bool createGLContext(const GLAttributes &wanted, GLAttributes &granted) override;
    void deleteGLContext() override;
    void *getProcAddress(const char *name) override;
    const char *getWindowSystemExtensions() override;
    void swapBuffers() override;
    bool setSwapInterval(int interval) override;

    // What the probe window of the latest createGLContext found, and how
    // the window's format was chosen (for tests of the WGL route).
    const WglProbeResult &getProbeResult() const { return probe; }
    bool formatChosenByAttributes() const { return chosenByAttributes; }
    HWND getWindow() const { return window; }
    HDC getDeviceContext() const { return deviceContext; }

private:
    static LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Turns one Win32 message into ours; false: the system's default
    // handling applies.
    bool translate(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Makes the window again at the same place, silently (for a new format).
    bool replaceWindow();

    static Win32Platform *current;  // the platform whose window receives messages

    bool dialogsEnabled = true;
    bool classRegistered = false;
    bool replacing = false;  // replaceWindow() is at work
    WindowProc windowProc = nullptr;
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    HDC deviceContext = nullptr;
    HGLRC renderingContext = nullptr;
    // Translated, not yet dispatched, each with Ctrl as of the system
    // message it came from.
    struct Pending {
        Message message;
        bool ctrlDown;
    };
    std::deque<Pending> pending;
    void queue(const Message &message);
    bool ctrlAtMessage = false;  // Ctrl as of the message being dispatched
    std::vector<DEVMODEA> systemModes;  // by enumeration index
    RegistrySettings settings;
    WglProbeResult probe;
    bool chosenByAttributes = false;
    std::string windowSystemExtensions;
    BOOL(WINAPI *swapInterval)(int) = nullptr;
};
