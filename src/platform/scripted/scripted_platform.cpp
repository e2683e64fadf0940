/*
 * Simulates a window system by turning calls into queue entries and records. Injected and posted
 * messages wait in one first-in, first-out queue, and a pollMessage call takes one; createWindow
 * and destroyWindow call the window procedure directly for their own message. The window record is
 * shared: createWindow fills it, a polled MSG_WINDOWPOSCHANGED updates it, and getClientSize and
 * clientToScreen compute from it. Written settings go to a working copy that readSettings cannot
 * see until closeSettings commits it.
 */
#include "platform/scripted/scripted_platform.h"

void ScriptedPlatform::inject(const Message &message) { queue.push_back(Pending{false, 0, message}); }

void ScriptedPlatform::injectKey(unsigned int key, bool down, bool alt) {
    Message m;
    // Key 121 (F10) takes the system messages even without Alt: injectKey(121, true) queues
    // MSG_SYSKEYDOWN with altDown false.
    m.type = (alt || key == 121) ? (down ? MSG_SYSKEYDOWN : MSG_SYSKEYUP) : (down ? MSG_KEYDOWN : MSG_KEYUP);
    m.key = key;
    m.altDown = alt;
    inject(m);
}

void ScriptedPlatform::injectChar(unsigned int character) {
    Message m;
    m.type = MSG_CHAR;
    m.key = character;
    inject(m);
}

void ScriptedPlatform::injectMouseMove(int x, int y) {
    Message m;
    m.type = MSG_MOUSEMOVE;
    m.x = x;
    m.y = y;
    inject(m);
}

bool ScriptedPlatform::registerWindowClass(WindowProc proc) {
    if (!registerSucceeds) return false;
    windowProc = proc;
    return true;
}

bool ScriptedPlatform::getDesktopBounds(int &x, int &y, int &width, int &height) {
    if (!desktopKnown) return false;
    x = desktopX;
    y = desktopY;
    width = desktopWidth;
    height = desktopHeight;
    return true;
}

bool ScriptedPlatform::createWindow(const char *title, int x, int y, int width, int height, bool bordered) {
    if (!createWindowSucceeds || windowOpen) return false;
    if (width <= 0 || height <= 0 || width > largestWindow || height > largestWindow) return false;
    // modeIsSet holds only while the latest setDisplayMode call succeeded, so the last recorded
    // entry is the mode in force: with 640x480 set, a borderless 800x600 request becomes 640x480.
    if (fullscreenTakesTheModeSize && !bordered && modeIsSet && !displayModesSet.empty()) {
        width = displayModesSet.back().width;
        height = displayModesSet.back().height;
    }
    window = WindowRecord{title != nullptr ? title : "", x, y, width, height, bordered};
    windowsCreated.push_back(window);
    // Set before MSG_CREATE goes out, so a handler that calls getClientSize gets the new window's
    // size and not 0 by 0.
    windowOpen = true;
    Message created;
    created.type = MSG_CREATE;
    if (windowProc != nullptr) windowProc(created);
    Message placed;
    placed.type = MSG_WINDOWPOSCHANGED;
    placed.x = x;
    placed.y = y;
    placed.width = width;
    placed.height = height;
    // Queued and not dispatched here, so it comes from a later poll, behind anything already
    // waiting or injected by the MSG_CREATE handler.
    inject(placed);
    return true;
}

void ScriptedPlatform::destroyWindow() {
    if (!windowOpen) return;
    Message destroyed;
    destroyed.type = MSG_DESTROY;
    // The window still counts as open during MSG_DESTROY, so its size can be read there; messages
    // left in the queue stay for later polls.
    if (windowProc != nullptr) windowProc(destroyed);
    windowOpen = false;
    windowsDestroyed++;
}

void ScriptedPlatform::setWindowTitle(const char *title) {
    titles.push_back(title != nullptr ? title : "");
    window.title = titles.back();
}

void ScriptedPlatform::getClientSize(int &width, int &height) {
    width = height = 0;
    if (!windowOpen) return;
    const bool framed = window.bordered;
    // With borders of 4 left and right, an 800 wide window has 792 client columns; a frame wider
    // than the window gives 0.
    width = window.width - (framed ? borderLeft + borderRight : 0);
    height = window.height - (framed ? borderTop + borderBottom : 0);
    if (width < 0) width = 0;
    if (height < 0) height = 0;
}

void ScriptedPlatform::postClose() {
    Message close;
    close.type = MSG_CLOSE;
    inject(close);
}

void ScriptedPlatform::postQuit(int exitCode) { queue.push_back(Pending{true, exitCode, Message{}}); }

PollResult ScriptedPlatform::pollMessage(int &exitCode) {
    if (queue.empty()) return POLL_EMPTY;
    // Copied and removed before dispatch, because the window procedure may inject messages or poll
    // again.
    const Pending next = queue.front();
    queue.pop_front();
    if (next.quit) {
        exitCode = next.exitCode;
        return POLL_QUIT;
    }
    // A moved or resized window keeps its new rectangle for getClientSize.
    if (next.message.type == MSG_WINDOWPOSCHANGED && windowOpen) {
        window.x = next.message.x;
        window.y = next.message.y;
        if (!next.message.noSize) {
            window.width = next.message.width;
            window.height = next.message.height;
        }
    }
    if (windowProc != nullptr) windowProc(next.message);
    return POLL_DISPATCHED;
}

void ScriptedPlatform::showCursor(bool visible) {
    cursorCalls.push_back(CursorCall{visible ? CURSOR_SHOW : CURSOR_HIDE, 0, 0});
    cursorVisible = visible;
}

void ScriptedPlatform::setCursorPos(int screenX, int screenY) {
    cursorCalls.push_back(CursorCall{CURSOR_SET_POS, screenX, screenY});
    cursorX = screenX;
    cursorY = screenY;
}

void ScriptedPlatform::clientToScreen(int &x, int &y) {
    const bool framed = window.bordered;
    x += window.x + (framed ? borderLeft : 0);
    y += window.y + (framed ? borderTop : 0);
}

void ScriptedPlatform::messageBox(const char *text, const char *caption, bool errorIcon) {
    messageBoxes.push_back(MessageBoxRecord{text != nullptr ? text : "", caption != nullptr ? caption : "", errorIcon});
}

bool ScriptedPlatform::enumDisplayMode(int index, DisplayModeRecord &mode) {
    if (index < 0 || size_t(index) >= displayModes.size()) return false;
    mode = displayModes[size_t(index)];
    mode.index = index;
    return true;
}

bool ScriptedPlatform::setDisplayMode(const DisplayModeRecord &mode) {
    displayModesSet.push_back(mode);
    // A failed call is recorded too, and it clears the flag left by an earlier success.
    modeIsSet = setDisplayModeSucceeds;
    return setDisplayModeSucceeds;
}

bool ScriptedPlatform::setClipboardText(const char *text) {
    clipboardTexts.push_back(text != nullptr ? text : "");
    return true;
}

bool ScriptedPlatform::readSettings(void (*visit)(const char *name, int32_t value, void *user), void *user) {
    if (!storeExists) return false;
    settings.visit(visit, user);
    return true;
}

bool ScriptedPlatform::openSettingsForWriting() {
    writeOpen = openForWritingSucceeds;
    if (writeOpen) {
        // Starts from the stored values, so names not written keep theirs; opening again before
        // closing drops the staged values.
        writing = settings;
        writtenNames.clear();
    }
    return writeOpen;
}

void ScriptedPlatform::writeSetting(const char *name, int32_t value) {
    if (!writeOpen || name == nullptr) return;
    writing.set(name, value);
    writtenNames.push_back(name);
}

bool ScriptedPlatform::closeSettings() {
    if (!writeOpen) return false;
    writeOpen = false;
    // Staged values become readable here; the commit also makes the store exist if it did not
    // before.
    settings = writing;
    storeExists = true;
    settingsWrites.insert(settingsWrites.end(), writtenNames.begin(), writtenNames.end());
    settingsCommits++;
    return true;
}
