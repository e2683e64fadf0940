// The product's platform: SDL2 windowing, events, cursor, clock, message
// boxes, display modes, clipboard and GL context; the settings store is a
// file in the user's configuration folder.
//
// Rule: the framework never sees SDL. Events become the Win32-shaped
// messages of platform.h, keys become virtual-key codes, and whatever SDL
// needs in another order (GL attributes before the window exists) is
// arranged in here.
#pragma once

#include <deque>
#include <string>

#include "platform/platform.h"
#include "platform/settings_file.h"

struct SDL_Window;
union SDL_Event;

class SdlPlatform : public Platform {
public:
    SdlPlatform();
    ~SdlPlatform() override;

    // Starts SDL's video; false (with the reason in `error`) when there is
    // no display. Called by registerWindowClass when not called before.
    bool openDisplay(std::string &error);
    // Off: message boxes go to standard error only, so nothing waits for a
    // person (headless runs, tests).
    void setDialogsEnabled(bool enabled) { dialogsEnabled = enabled; }
    // The settings file; the default is SettingsFile::defaultPath().
    void setSettingsPath(const std::string &path) { settings = SettingsFile(path); }

    bool registerWindowClass(WindowProc proc) override;
    bool createWindow(const char *title, int x, int y, int width, int height, bool bordered) override;
    void destroyWindow() override;
    bool getDesktopBounds(int &x, int &y, int &width, int &height) override;
    void setWindowTitle(const char *title) override;
    void getClientSize(int &width, int &height) override;
    void postClose() override;
    void postQuit(int exitCode) override;
    PollResult pollMessage(int &exitCode) override;
    int stopSignal() override;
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
    std::string settingsFailure() override { return settings.failure(); }
    std::string getDesktopFolder() override;
    bool createGLContext(const GLAttributes &wanted, GLAttributes &granted) override;
    void deleteGLContext() override;
    void *getProcAddress(const char *name) override;
    const char *getWindowSystemExtensions() override;
    void swapBuffers() override;
    bool setSwapInterval(int interval) override;

private:
    struct Pending {
        bool quit;
        int exitCode;
        Message message;
        bool ctrlDown;  // Ctrl as of the event the message came from
    };

    // Makes the SDL window for the remembered rectangle with `attributes`.
    SDL_Window *makeWindow(const GLAttributes &attributes);
    void applyFullscreen();
    void queueOuterRectangle(bool noSize);
    void translate(const SDL_Event &event);
    void queue(const Message &message);

    bool videoStarted = false;
    bool dialogsEnabled = true;
    WindowProc windowProc = nullptr;
    SDL_Window *window = nullptr;
    void *context = nullptr;
    std::string title;
    int windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;
    bool bordered = true;
    GLAttributes windowAttributes;  // what the current window was made with
    bool fullscreenModeSet = false;
    int fullscreenModeIndex = 0;
    std::deque<Pending> pending;
    // The modifier keys as of the latest key event translated, and Ctrl as
    // of the message being dispatched: the state when each key went down,
    // not the state after every queued event.
    unsigned int eventModifiers = 0;
    bool ctrlAtMessage = false;
    SettingsFile settings;
    std::string windowSystemExtensions;
};
