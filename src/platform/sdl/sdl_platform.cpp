#include "platform/sdl/sdl_platform.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <SDL.h>
#include <SDL_syswm.h>
#include <signal.h>

#include "platform/sdl/desktop_folder.h"
#include "platform/sdl/sdl_keys.h"

namespace {

const unsigned int VK_F10 = 121;

// The signal that asked the program to end, set by the handler; the next
// poll turns it into one close message.
volatile std::sig_atomic_t caughtSignal = 0;
bool signalClosed = false;

extern "C" void catchStopSignal(int signal) { caughtSignal = signal; }

// Our own handlers instead of SDL's, which make a quit event of both
// signals and so lose which one came.
void installStopSignalHandlers() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = catchStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM}) {
        struct sigaction previous;
        // A signal ignored by whoever started the program stays ignored.
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

bool sameAttributes(const GLAttributes &a, const GLAttributes &b) {
    return a.redBits == b.redBits && a.greenBits == b.greenBits && a.blueBits == b.blueBits &&
           a.alphaBits == b.alphaBits && a.depthBits == b.depthBits && a.stencilBits == b.stencilBits &&
           a.sampleBuffers == b.sampleBuffers && a.samples == b.samples && a.doubleBuffer == b.doubleBuffer;
}

void setGLAttributes(const GLAttributes &a) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, a.redBits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, a.greenBits);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, a.blueBits);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, a.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, a.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, a.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, a.samples > 0 ? 1 : a.sampleBuffers);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, a.samples);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, a.doubleBuffer ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

int glAttribute(SDL_GLattr attribute) {
    int value = 0;
    return SDL_GL_GetAttribute(attribute, &value) == 0 ? value : 0;
}

// The bit depths of the current context's default framebuffer, as a
// compatibility context states them. SDL's own query asks the default
// framebuffer's attachments, which raises GL_INVALID_OPERATION for a
// buffer the framebuffer does not have (no stencil, for one).
int framebufferBits(unsigned int name) {
    typedef void (*GetIntegerv)(unsigned int, int *);
    GetIntegerv get = reinterpret_cast<GetIntegerv>(SDL_GL_GetProcAddress("glGetIntegerv"));
    int value = 0;
    if (get != nullptr) get(name, &value);
    return value;
}

// The GL enumerants of those depths (the legacy GL_*_BITS queries).
const unsigned int kRedBits = 0x0D52, kGreenBits = 0x0D53, kBlueBits = 0x0D54, kAlphaBits = 0x0D55,
                   kDepthBits = 0x0D56, kStencilBits = 0x0D57;

// Latin-1 bytes to UTF-8, for the clipboard.
std::string latin1ToUtf8(const char *text) {
    std::string out;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++) {
        if (*p < 0x80) {
            out += char(*p);
        } else {
            out += char(0xC0 | (*p >> 6));
            out += char(0x80 | (*p & 0x3F));
        }
    }
    return out;
}

}  // namespace

// Decodes UTF-8 text input and hands every character that Latin-1 holds to
// `emit`; other characters and malformed bytes are dropped.
template <typename Emit>
static void utf8ToLatin1(const char *text, Emit emit) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (*p) {
        unsigned int code;
        int extra;
        if (*p < 0x80) {
            code = *p;
            extra = 0;
        } else if ((*p & 0xE0) == 0xC0) {
            code = *p & 0x1F;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            code = *p & 0x0F;
            extra = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            code = *p & 0x07;
            extra = 3;
        } else {
            p++;
            continue;
        }
        p++;
        bool valid = true;
        for (int i = 0; i < extra; i++) {
            if ((*p & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            code = (code << 6) | (*p & 0x3F);
            p++;
        }
        if (valid && code >= 0x20 && code < 0x100 && code != 0x7F) emit(static_cast<unsigned char>(code));
    }
}

SdlPlatform::SdlPlatform() : settings(SettingsFile::defaultPath()) {}

SdlPlatform::~SdlPlatform() {
    if (context != nullptr) SDL_GL_DeleteContext(context);
    if (window != nullptr) SDL_DestroyWindow(window);
    // SDL's video stays up until the process ends: shutting it down would
    // unload the X and GL libraries it opened, and a later platform object
    // (tests make several) would have to connect to the display anew.
}

bool SdlPlatform::openDisplay(std::string &error) {
    if (videoStarted) return true;
    // Only a signal asks the program to end; the window's own close button
    // arrives as a close message.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    installStopSignalHandlers();
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Without a desktop SDL falls back to drivers that draw nowhere; a
    // person would see nothing, so that is no display unless asked for. A
    // display server that is there may refuse a connection now and then
    // (Xvfb does when connections come quickly): try again before giving up.
    const char *asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool haveDisplay = SDL_getenv("DISPLAY") != nullptr || SDL_getenv("WAYLAND_DISPLAY") != nullptr;
    for (int attempt = 0;; attempt++) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = SDL_GetError();
            return false;
        }
        const char *driver = SDL_GetCurrentVideoDriver();
        const bool nowhere = driver != nullptr && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0) &&
                             (asked == nullptr || strcmp(asked, driver) != 0);
        if (!nowhere) break;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (!haveDisplay || attempt == 4) {
            error = haveDisplay ? "the display server refused the connection"
                                : "DISPLAY and WAYLAND_DISPLAY are not set";
            return false;
        }
        SDL_Delay(50);
    }
    videoStarted = true;
    return true;
}

bool SdlPlatform::registerWindowClass(WindowProc proc) {
    std::string error;
    if (!openDisplay(error)) return false;
    windowProc = proc;
    return true;
}

SDL_Window *SdlPlatform::makeWindow(const GLAttributes &attributes) {
    setGLAttributes(attributes);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (!bordered) flags |= SDL_WINDOW_BORDERLESS;
    int x = windowX, y = windowY;
    int w = windowWidth > 0 ? windowWidth : 1, h = windowHeight > 0 ? windowHeight : 1;
    // A fullscreen window is made at the size of its mode, so that its
    // framebuffer never has to follow a resize.
    SDL_DisplayMode mode;
    const bool full = !bordered && fullscreenModeSet && SDL_GetDisplayMode(0, fullscreenModeIndex, &mode) == 0;
    if (full) {
        flags |= SDL_WINDOW_FULLSCREEN;
        x = y = 0;
        w = mode.w;
        h = mode.h;
    }
    SDL_Window *made = SDL_CreateWindow(title.c_str(), x, y, w, h, flags);
    if (made == nullptr) return nullptr;
    if (full) SDL_SetWindowDisplayMode(made, &mode);
    SDL_ShowWindow(made);
    // The rectangle asked for is the outer one: with a window manager that
    // draws borders, the client area moves in and shrinks by them.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (bordered && SDL_GetWindowBordersSize(made, &top, &left, &bottom, &right) == 0 &&
        (top | left | bottom | right) != 0) {
        SDL_SetWindowPosition(made, windowX + left, windowY + top);
        const int clientW = windowWidth - left - right, clientH = windowHeight - top - bottom;
        SDL_SetWindowSize(made, clientW > 0 ? clientW : 1, clientH > 0 ? clientH : 1);
    }
    return made;
}

bool SdlPlatform::createWindow(const char *newTitle, int x, int y, int width, int height, bool withBorder) {
    if (!videoStarted || window != nullptr) return false;
    title = newTitle != nullptr ? newTitle : "";
    windowX = x;
    windowY = y;
    windowWidth = width;
    windowHeight = height;
    bordered = withBorder;

    window = makeWindow(windowAttributes);
    if (window == nullptr) {
        // The framebuffer of an earlier window may not be offered for this
        // one; plain attributes serve until the context asks again.
        windowAttributes = GLAttributes();
        window = makeWindow(windowAttributes);
    }
    if (window == nullptr) return false;
    // Keys held before the window existed send no event of their own.
    eventModifiers = SDL_GetModState();
    ctrlAtMessage = (eventModifiers & KMOD_CTRL) != 0;

    Message created;
    created.type = MSG_CREATE;
    if (windowProc != nullptr) windowProc(created);
    queueOuterRectangle(false);
    return true;
}

bool SdlPlatform::getDesktopBounds(int &x, int &y, int &width, int &height) {
    if (!videoStarted) return false;
    const int displays = SDL_GetNumVideoDisplays();
    bool found = false;
    long long left = 0, top = 0, right = 0, bottom = 0;
    for (int i = 0; i < displays; i++) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) != 0 || r.w <= 0 || r.h <= 0) continue;
        if (!found || r.x < left) left = r.x;
        if (!found || r.y < top) top = r.y;
        if (!found || (long long)r.x + r.w > right) right = (long long)r.x + r.w;
        if (!found || (long long)r.y + r.h > bottom) bottom = (long long)r.y + r.h;
        found = true;
    }
    if (!found || right - left > INT_MAX || bottom - top > INT_MAX) return false;
    x = int(left);
    y = int(top);
    width = int(right - left);
    height = int(bottom - top);
    return true;
}

void SdlPlatform::applyFullscreen() {
    if (window == nullptr || bordered || !fullscreenModeSet) return;
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(0, fullscreenModeIndex, &mode) != 0) return;
    SDL_SetWindowDisplayMode(window, &mode);
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
}

void SdlPlatform::destroyWindow() {
    if (window == nullptr) return;
    Message destroyed;
    destroyed.type = MSG_DESTROY;
    if (windowProc != nullptr) windowProc(destroyed);
    if (context != nullptr) deleteGLContext();
    SDL_DestroyWindow(window);
    window = nullptr;
}

void SdlPlatform::setWindowTitle(const char *newTitle) {
    title = newTitle != nullptr ? newTitle : "";
    if (window != nullptr) SDL_SetWindowTitle(window, title.c_str());
}

void SdlPlatform::getClientSize(int &width, int &height) {
    width = height = 0;
    if (window != nullptr) SDL_GetWindowSize(window, &width, &height);
}

void SdlPlatform::postClose() {
    Message close;
    close.type = MSG_CLOSE;
    queue(close);
}

void SdlPlatform::postQuit(int exitCode) {
    Pending quit{true, exitCode, Message{}, ctrlAtMessage};
    pending.push_back(quit);
}

void SdlPlatform::queue(const Message &message) {
    pending.push_back(Pending{false, 0, message, (eventModifiers & KMOD_CTRL) != 0});
}

void SdlPlatform::queueOuterRectangle(bool noSize) {
    if (window == nullptr) return;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    int top = 0, left = 0, bottom = 0, right = 0;
    if (bordered && SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) {
        top = left = bottom = right = 0;
    }
    Message moved;
    moved.type = MSG_WINDOWPOSCHANGED;
    moved.x = x - left;
    moved.y = y - top;
    moved.width = w + left + right;
    moved.height = h + top + bottom;
    moved.noSize = noSize;
    queue(moved);
}

int SdlPlatform::stopSignal() { return int(caughtSignal); }

PollResult SdlPlatform::pollMessage(int &exitCode) {
    if (caughtSignal != 0 && !signalClosed) {
        signalClosed = true;
        postClose();
    }
    SDL_Event event;
    while (pending.empty() && videoStarted && SDL_PollEvent(&event)) translate(event);
    if (pending.empty()) return POLL_EMPTY;
    const Pending next = pending.front();
    pending.pop_front();
    ctrlAtMessage = next.ctrlDown;
    if (next.quit) {
        exitCode = next.exitCode;
        return POLL_QUIT;
    }
    if (windowProc != nullptr) windowProc(next.message);
    return POLL_DISPATCHED;
}

void SdlPlatform::translate(const SDL_Event &event) {
    const Uint32 ours = window != nullptr ? SDL_GetWindowID(window) : 0;
    // SDL names in a key or text event the window that has its keyboard
    // focus, and a new window gets that focus only a while after it is
    // shown (SDL holds the system's focus-in back briefly). Keys pressed in
    // between come with no window at all: they reach our window, the only
    // one there is, so they are ours; only events of another window are not.
    const auto forUs = [ours](Uint32 id) { return id == ours || (id == 0 && ours != 0); };
    // Typed characters come both from key presses and from text input.
    auto queueCharacter = [this](unsigned int key) {
        Message character;
        character.type = MSG_CHAR;
        character.key = key;
        queue(character);
    };
    Message m;
    switch (event.type) {
    case SDL_QUIT:
        m.type = MSG_CLOSE;
        queue(m);
        break;
    case SDL_WINDOWEVENT:
        if (event.window.windowID != ours) break;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            m.type = MSG_CLOSE;
            queue(m);
        } else if (event.window.event == SDL_WINDOWEVENT_MOVED) {
            queueOuterRectangle(true);
        } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            queueOuterRectangle(false);
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // Each key event carries the modifiers as they were when it
        // happened; the characters and messages that follow it see those.
        eventModifiers = event.key.keysym.mod;
        if (!forUs(event.key.windowID)) break;
        const unsigned int vk = sdlKeyToVirtualKey(event.key.keysym.sym, event.key.keysym.scancode);
        if (vk == 0) break;
        const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
        const bool down = event.type == SDL_KEYDOWN;
        const bool system = alt || vk == VK_F10;
        m.type = down ? (system ? MSG_SYSKEYDOWN : MSG_KEYDOWN) : (system ? MSG_SYSKEYUP : MSG_KEYUP);
        m.key = vk;
        m.altDown = alt;
        queue(m);
        // Keys that type a control character, as the system's own keyboard
        // translation does; text input does not report them.
        if (down && !alt) {
            const bool ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
            unsigned int typed = 0;
            if (vk == 9 || vk == 27) {
                typed = vk;
            } else if (vk == 13) {
                typed = ctrl ? 10 : 13;
            } else if (vk == 8) {
                typed = ctrl ? 127 : 8;
            } else if (ctrl && vk >= 'A' && vk <= 'Z') {
                typed = vk - 'A' + 1;
            }
            if (typed != 0) queueCharacter(typed);
        }
        break;
    }
    case SDL_TEXTINPUT:
        if (!forUs(event.text.windowID) || (eventModifiers & KMOD_ALT) != 0) break;
        utf8ToLatin1(event.text.text, queueCharacter);
        break;
    case SDL_MOUSEMOTION:
        if (event.motion.windowID != ours) break;
        m.type = MSG_MOUSEMOVE;
        m.x = event.motion.x;
        m.y = event.motion.y;
        queue(m);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (event.button.windowID != ours) break;
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        if (event.button.button == SDL_BUTTON_LEFT) {
            m.type = down ? MSG_LBUTTONDOWN : MSG_LBUTTONUP;
        } else if (event.button.button == SDL_BUTTON_RIGHT) {
            m.type = down ? MSG_RBUTTONDOWN : MSG_RBUTTONUP;
        } else {
            break;
        }
        m.x = event.button.x;
        m.y = event.button.y;
        queue(m);
        break;
    }
    default:
        break;
    }
}

bool SdlPlatform::isCtrlDown() { return ctrlAtMessage; }

void SdlPlatform::showCursor(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

void SdlPlatform::setCursorPos(int screenX, int screenY) {
    if (window != nullptr) {
        int x = 0, y = 0;
        SDL_GetWindowPosition(window, &x, &y);
        SDL_WarpMouseInWindow(window, screenX - x, screenY - y);
    } else if (videoStarted) {
        SDL_WarpMouseGlobal(screenX, screenY);
    }
}

void SdlPlatform::clientToScreen(int &x, int &y) {
    if (window == nullptr) return;
    int left = 0, top = 0;
    SDL_GetWindowPosition(window, &left, &top);
    x += left;
    y += top;
}

uint64_t SdlPlatform::getCounterFrequency() { return SDL_GetPerformanceFrequency(); }

uint64_t SdlPlatform::getCounter() { return SDL_GetPerformanceCounter(); }

void SdlPlatform::messageBox(const char *text, const char *caption, bool errorIcon) {
    if (text == nullptr) text = "";
    if (caption == nullptr) caption = "";
    fprintf(stderr, "%s: %s\n", caption, text);
    fflush(stderr);
    if (!dialogsEnabled) return;
    const Uint32 flags = errorIcon ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    // Without a display that can show it, the text on standard error is all.
    SDL_ShowSimpleMessageBox(flags, caption, text, nullptr);
}

bool SdlPlatform::enumDisplayMode(int index, DisplayModeRecord &mode) {
    if (!videoStarted || index < 0) return false;
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, index, &m) != 0) return false;
    mode.width = m.w;
    mode.height = m.h;
    // Depth as memory holds it: a 24-bit colour mode with padding is 32
    // bits per pixel, as the system's own mode lists count it.
    const int bytes = SDL_BYTESPERPIXEL(m.format);
    mode.bitsPerPixel = bytes > 0 ? bytes * 8 : int(SDL_BITSPERPIXEL(m.format));
    mode.refreshRate = m.refresh_rate;
    mode.index = index;
    return true;
}

bool SdlPlatform::setDisplayMode(const DisplayModeRecord &mode) {
    SDL_DisplayMode m;
    if (!videoStarted || SDL_GetDisplayMode(0, mode.index, &m) != 0) return false;
    // SDL switches the mode with a fullscreen window; the borderless window
    // that the framework makes next takes it.
    fullscreenModeSet = true;
    fullscreenModeIndex = mode.index;
    applyFullscreen();
    return true;
}

void SdlPlatform::resetDisplayMode() {
    fullscreenModeSet = false;
    if (window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0) {
        SDL_SetWindowFullscreen(window, 0);
    }
}

bool SdlPlatform::setClipboardText(const char *text) {
    if (!videoStarted || text == nullptr) return false;
    return SDL_SetClipboardText(latin1ToUtf8(text).c_str()) == 0;
}

bool SdlPlatform::readSettings(void (*visit)(const char *name, int32_t value, void *user), void *user) {
    return settings.read(visit, user);
}

bool SdlPlatform::openSettingsForWriting() { return settings.openForWriting(); }

void SdlPlatform::writeSetting(const char *name, int32_t value) { settings.write(name, value); }

bool SdlPlatform::closeSettings() { return settings.close(); }

std::string SdlPlatform::getDesktopFolder() { return findDesktopFolder(); }

bool SdlPlatform::createGLContext(const GLAttributes &wanted, GLAttributes &granted) {
    if (window == nullptr) return false;
    if (context != nullptr) deleteGLContext();
    GLAttributes attempt = wanted;
    for (;;) {
        if (!sameAttributes(attempt, windowAttributes)) {
            // The framebuffer is fixed when the window is made: make it
            // again, at the same place, for these attributes.
            SDL_Window *old = window;
            window = makeWindow(attempt);
            if (window == nullptr) {
                window = old;
                if (stepSamplesDown(attempt)) continue;
                return false;
            }
            SDL_DestroyWindow(old);
            windowAttributes = attempt;
        }
        context = SDL_GL_CreateContext(window);
        if (context != nullptr) break;
        if (!stepSamplesDown(attempt)) return false;
    }
    SDL_GL_MakeCurrent(window, context);

    granted.redBits = framebufferBits(kRedBits);
    granted.greenBits = framebufferBits(kGreenBits);
    granted.blueBits = framebufferBits(kBlueBits);
    granted.alphaBits = framebufferBits(kAlphaBits);
    granted.depthBits = framebufferBits(kDepthBits);
    granted.stencilBits = framebufferBits(kStencilBits);
    granted.sampleBuffers = glAttribute(SDL_GL_MULTISAMPLEBUFFERS);
    granted.samples = glAttribute(SDL_GL_MULTISAMPLESAMPLES);
    granted.doubleBuffer = glAttribute(SDL_GL_DOUBLEBUFFER) != 0;

    windowSystemExtensions.clear();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        typedef const char *(*QueryExtensions)(Display *, int);
        QueryExtensions query = reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
        Display *display = info.info.x11.display;
        if (query != nullptr && display != nullptr) {
            const char *text = query(display, DefaultScreen(display));
            if (text != nullptr) windowSystemExtensions = text;
        }
    }
    return true;
}

void SdlPlatform::deleteGLContext() {
    if (context == nullptr) return;
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
    context = nullptr;
    windowSystemExtensions.clear();
}

void *SdlPlatform::getProcAddress(const char *name) {
    return videoStarted && name != nullptr ? SDL_GL_GetProcAddress(name) : nullptr;
}

const char *SdlPlatform::getWindowSystemExtensions() { return windowSystemExtensions.c_str(); }

void SdlPlatform::swapBuffers() {
    if (window != nullptr && context != nullptr) SDL_GL_SwapWindow(window);
}

bool SdlPlatform::setSwapInterval(int interval) {
    return context != nullptr && SDL_GL_SetSwapInterval(interval) == 0;
}
