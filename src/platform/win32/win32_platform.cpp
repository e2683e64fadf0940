#include "platform/win32/win32_platform.h"

#include <shlobj.h>
#include <windowsx.h>

#include <GL/gl.h>
#include <GL/wglext.h>

#include <cstdio>
#include <cstring>

#include "utilities/wide_text.h"

namespace {

const char *const windowClassName = "Demo";
const int iconResource = 101;

}  // namespace

Win32Platform *Win32Platform::current = nullptr;

Win32Platform::Win32Platform() : instance(GetModuleHandleA(nullptr)) {}

Win32Platform::~Win32Platform() {
    if (window != nullptr) destroyWindow();
    if (current == this) current = nullptr;
}

bool Win32Platform::registerWindowClass(WindowProc proc) {
    windowProc = proc;
    current = this;
    if (classRegistered) return true;
    WNDCLASSA windowClass;
    memset(&windowClass, 0, sizeof(windowClass));
    // Its own device context: the GL context lives on it for the window's
    // whole life.
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(iconResource));
    if (windowClass.hIcon == nullptr) windowClass.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(32512));
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // the arrow
    windowClass.lpszClassName = windowClassName;
    // An earlier platform object of this process may have registered it.
    classRegistered = RegisterClassA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return classRegistered;
}

bool Win32Platform::createWindow(const char *title, int x, int y, int width, int height, bool bordered) {
    if (!classRegistered || window != nullptr) return false;
    current = this;
    const DWORD style = bordered ? WS_OVERLAPPEDWINDOW : WS_POPUP;
    // The window procedure takes the handle from WM_CREATE.
    HWND made = CreateWindowExA(0, windowClassName, title != nullptr ? title : "", style | WS_CLIPSIBLINGS |
                                WS_CLIPCHILDREN, x, y, width, height, nullptr, nullptr, instance, nullptr);
    if (made == nullptr) return false;
    window = made;
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetFocus(window);
    return true;
}

bool Win32Platform::replaceWindow() {
    RECT outer;
    char title[256] = {0};
    if (!GetWindowRect(window, &outer)) return false;
    GetWindowTextA(window, title, sizeof(title));
    const DWORD style = DWORD(GetWindowLongA(window, GWL_STYLE));
    // The framework sees one window throughout: no destroy or create.
    replacing = true;
    DestroyWindow(window);
    window = CreateWindowExA(0, windowClassName, title, style & ~DWORD(WS_VISIBLE), outer.left, outer.top,
                             outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
    replacing = false;
    if (window == nullptr) return false;
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetFocus(window);
    return true;
}

void Win32Platform::destroyWindow() {
    if (window == nullptr) return;
    if (renderingContext != nullptr) deleteGLContext();
    // WM_DESTROY reaches the window procedure inside this call.
    DestroyWindow(window);
    window = nullptr;
}

bool Win32Platform::getDesktopBounds(int &x, int &y, int &width, int &height) {
    // The virtual screen: the rectangle around every display.
    x = GetSystemMetrics(SM_XVIRTUALSCREEN);
    y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    return width > 0 && height > 0;
}

void Win32Platform::setWindowTitle(const char *title) {
    // Wide, so a title is shown as the UTF-8 text it is.
    if (window != nullptr) SetWindowTextW(window, utf16::fromUtf8(title != nullptr ? title : "").c_str());
}

void Win32Platform::getClientSize(int &width, int &height) {
    width = height = 0;
    RECT client;
    if (window != nullptr && GetClientRect(window, &client)) {
        width = client.right - client.left;
        height = client.bottom - client.top;
    }
}

void Win32Platform::postClose() {
    if (window != nullptr) {
        PostMessageA(window, WM_CLOSE, 0, 0);
    } else {
        Message close;
        close.type = MSG_CLOSE;
        queue(close);
    }
}

// The system delivers the quit message once nothing else is posted, so
// whatever was queued before it is dispatched first.
void Win32Platform::postQuit(int exitCode) { PostQuitMessage(exitCode); }

PollResult Win32Platform::pollMessage(int &exitCode) {
    MSG message;
    while (pending.empty() && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            exitCode = int(message.wParam);
            return POLL_QUIT;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    if (pending.empty()) return POLL_EMPTY;
    const Pending next = pending.front();
    pending.pop_front();
    ctrlAtMessage = next.ctrlDown;
    if (windowProc != nullptr) windowProc(next.message);
    return POLL_DISPATCHED;
}

LRESULT CALLBACK Win32Platform::windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Win32Platform *self = current;
    if (self != nullptr && self->translate(hwnd, message, wParam, lParam)) return 0;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

bool Win32Platform::translate(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Message m;
    switch (message) {
    case WM_CREATE:
        window = hwnd;
        m.type = MSG_CREATE;
        if (windowProc != nullptr && !replacing) windowProc(m);
        return true;
    case WM_DESTROY:
        m.type = MSG_DESTROY;
        if (windowProc != nullptr && !replacing) windowProc(m);
        return true;
    case WM_CLOSE:
        // Not the default (which destroys the window): the framework decides.
        m.type = MSG_CLOSE;
        queue(m);
        return true;
    case WM_SIZE:
        m.type = MSG_SIZE;
        m.width = LOWORD(lParam);
        m.height = HIWORD(lParam);
        queue(m);
        return true;
    case WM_WINDOWPOSCHANGED: {
        const WINDOWPOS *position = reinterpret_cast<const WINDOWPOS *>(lParam);
        m.type = MSG_WINDOWPOSCHANGED;
        // The outer rectangle as it now is, also when only one part changed.
        RECT outer;
        if (GetWindowRect(hwnd, &outer)) {
            m.x = outer.left;
            m.y = outer.top;
            m.width = outer.right - outer.left;
            m.height = outer.bottom - outer.top;
        } else {
            m.x = position->x;
            m.y = position->y;
            m.width = position->cx;
            m.height = position->cy;
        }
        m.noSize = (position->flags & SWP_NOSIZE) != 0;
        queue(m);
        return false;  // the default sends WM_SIZE and WM_MOVE
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
        m.type = message == WM_KEYDOWN ? MSG_KEYDOWN : MSG_KEYUP;
        m.key = unsigned(wParam);
        queue(m);
        return true;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        m.type = message == WM_SYSKEYDOWN ? MSG_SYSKEYDOWN : MSG_SYSKEYUP;
        m.key = unsigned(wParam);
        m.altDown = (lParam & (1 << 29)) != 0;
        queue(m);
        // Alt+F4 closes as everywhere; every other system key is ours, so
        // Alt or F10 never enters the (modal) menu loop.
        return !(message == WM_SYSKEYDOWN && wParam == VK_F4 && m.altDown);
    case WM_CHAR:
        m.type = MSG_CHAR;
        m.key = unsigned(wParam) & 0xFF;
        queue(m);
        return true;
    case WM_SYSCHAR:
        return true;  // no beep for Alt+letter
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        m.type = message == WM_MOUSEMOVE     ? MSG_MOUSEMOVE
                 : message == WM_LBUTTONDOWN ? MSG_LBUTTONDOWN
                 : message == WM_LBUTTONUP   ? MSG_LBUTTONUP
                 : message == WM_RBUTTONDOWN ? MSG_RBUTTONDOWN
                                             : MSG_RBUTTONUP;
        m.x = GET_X_LPARAM(lParam);
        m.y = GET_Y_LPARAM(lParam);
        queue(m);
        return true;
    default:
        return false;
    }
}

// GetKeyState answers as of the system message being handled (the one the
// translation runs for), not as the keyboard is now.
void Win32Platform::queue(const Message &message) {
    pending.push_back(Pending{message, (GetKeyState(VK_CONTROL) & 0x8000) != 0});
}

bool Win32Platform::isCtrlDown() { return ctrlAtMessage; }

void Win32Platform::showCursor(bool visible) { ShowCursor(visible ? TRUE : FALSE); }

void Win32Platform::setCursorPos(int screenX, int screenY) { SetCursorPos(screenX, screenY); }

void Win32Platform::clientToScreen(int &x, int &y) {
    if (window == nullptr) return;
    POINT point = {x, y};
    if (ClientToScreen(window, &point)) {
        x = point.x;
        y = point.y;
    }
}

uint64_t Win32Platform::getCounterFrequency() {
    LARGE_INTEGER frequency;
    return QueryPerformanceFrequency(&frequency) ? uint64_t(frequency.QuadPart) : 1;
}

uint64_t Win32Platform::getCounter() {
    LARGE_INTEGER counter;
    return QueryPerformanceCounter(&counter) ? uint64_t(counter.QuadPart) : 0;
}

void Win32Platform::messageBox(const char *text, const char *caption, bool errorIcon) {
    if (text == nullptr) text = "";
    if (caption == nullptr) caption = "";
    fprintf(stderr, "%s: %s\n", caption, text);
    fflush(stderr);
    if (!dialogsEnabled) return;
    // The texts are UTF-8 (they may name files): shown through the wide call.
    MessageBoxW(window, utf16::fromUtf8(text).c_str(), utf16::fromUtf8(caption).c_str(),
                MB_OK | (errorIcon ? MB_ICONERROR : MB_ICONINFORMATION));
}

bool Win32Platform::enumDisplayMode(int index, DisplayModeRecord &mode) {
    if (index < 0) return false;
    DEVMODEA record;
    memset(&record, 0, sizeof(record));
    record.dmSize = sizeof(record);
    if (!EnumDisplaySettingsA(nullptr, DWORD(index), &record)) return false;
    if (systemModes.size() <= size_t(index)) systemModes.resize(size_t(index) + 1);
    systemModes[size_t(index)] = record;
    mode.width = int(record.dmPelsWidth);
    mode.height = int(record.dmPelsHeight);
    mode.bitsPerPixel = int(record.dmBitsPerPel);
    mode.refreshRate = int(record.dmDisplayFrequency);
    mode.index = index;
    return true;
}

bool Win32Platform::setDisplayMode(const DisplayModeRecord &mode) {
    if (mode.index < 0 || size_t(mode.index) >= systemModes.size()) return false;
    // For this program only: the desktop's registered mode stays as it was.
    DEVMODEA record = systemModes[size_t(mode.index)];
    return ChangeDisplaySettingsA(&record, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

void Win32Platform::resetDisplayMode() { ChangeDisplaySettingsA(nullptr, 0); }

bool Win32Platform::setClipboardText(const char *text) {
    if (text == nullptr || !OpenClipboard(window)) return false;
    EmptyClipboard();
    const size_t size = strlen(text) + 1;
    bool handedOver = false;
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size)) {
        if (void *bytes = GlobalLock(block)) {
            memcpy(bytes, text, size);
            GlobalUnlock(block);
            handedOver = SetClipboardData(CF_TEXT, block) != nullptr;
        }
        // The clipboard owns the block once it took it.
        if (!handedOver) GlobalFree(block);
    }
    CloseClipboard();
    return handedOver;
}

bool Win32Platform::readSettings(void (*visit)(const char *name, int32_t value, void *user), void *user) {
    return settings.read(visit, user);
}

bool Win32Platform::openSettingsForWriting() { return settings.openForWriting(); }

void Win32Platform::writeSetting(const char *name, int32_t value) { settings.write(name, value); }

bool Win32Platform::closeSettings() { return settings.close(); }

std::string Win32Platform::getDesktopFolder() {
    wchar_t path[MAX_PATH + 1] = {0};
    // Not created when it is missing: a screenshot then fails to save. The
    // wide call, so a folder named outside the ANSI code page comes whole.
    if (!SHGetSpecialFolderPathW(nullptr, path, CSIDL_DESKTOPDIRECTORY, FALSE)) return std::string();
    std::string folder = utf16::toUtf8(path);
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder;
}

bool Win32Platform::createGLContext(const GLAttributes &wanted, GLAttributes &granted) {
    if (window == nullptr) return false;
    if (renderingContext != nullptr) deleteGLContext();

    const PIXELFORMATDESCRIPTOR descriptor = describePixelFormat(wanted);
    probe = probeWgl(instance, descriptor);

    deviceContext = GetDC(window);
    if (deviceContext == nullptr) return false;
    int format = choosePixelFormat(deviceContext, probe, descriptor, wanted, chosenByAttributes);
    // A window's format is set once: a context that wants another one than
    // the window has gets a new window at the same place.
    const int current = GetPixelFormat(deviceContext);
    if (current != 0 && current != format) {
        ReleaseDC(window, deviceContext);
        deviceContext = replaceWindow() ? GetDC(window) : nullptr;
        if (deviceContext == nullptr) return false;
    }
    if (GetPixelFormat(deviceContext) == 0 && (format == 0 || !SetPixelFormat(deviceContext, format, &descriptor))) {
        ReleaseDC(window, deviceContext);
        deviceContext = nullptr;
        return false;
    }
    format = GetPixelFormat(deviceContext);
    renderingContext = wglCreateContext(deviceContext);
    if (renderingContext == nullptr || !wglMakeCurrent(deviceContext, renderingContext)) {
        if (renderingContext != nullptr) wglDeleteContext(renderingContext);
        renderingContext = nullptr;
        ReleaseDC(window, deviceContext);
        deviceContext = nullptr;
        return false;
    }
    granted = readPixelFormat(deviceContext, format, probe);

    // The WGL string and swap control of the real context.
    windowSystemExtensions.clear();
    if (auto query = reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGARBPROC>(
            reinterpret_cast<void *>(wglGetProcAddress("wglGetExtensionsStringARB")))) {
        if (const char *text = query(deviceContext)) windowSystemExtensions = text;
    } else if (auto queryExt = reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGEXTPROC>(
                   reinterpret_cast<void *>(wglGetProcAddress("wglGetExtensionsStringEXT")))) {
        if (const char *text = queryExt()) windowSystemExtensions = text;
    }
    swapInterval = nullptr;
    if (hasWglExtension(windowSystemExtensions, "WGL_EXT_swap_control")) {
        swapInterval = reinterpret_cast<BOOL(WINAPI *)(int)>(
            reinterpret_cast<void *>(wglGetProcAddress("wglSwapIntervalEXT")));
    }
    return true;
}

void Win32Platform::deleteGLContext() {
    if (renderingContext == nullptr) return;
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(renderingContext);
    renderingContext = nullptr;
    if (deviceContext != nullptr && window != nullptr) ReleaseDC(window, deviceContext);
    deviceContext = nullptr;
    windowSystemExtensions.clear();
    swapInterval = nullptr;
}

void *Win32Platform::getProcAddress(const char *name) {
    if (name == nullptr) return nullptr;
    void *entry = reinterpret_cast<void *>(wglGetProcAddress(name));
    // Some drivers answer small numbers instead of null for what they lack.
    const intptr_t value = reinterpret_cast<intptr_t>(entry);
    if (value >= -1 && value <= 3) entry = nullptr;
    // The 1.1 functions are exported by the system library, not the driver.
    if (entry == nullptr) {
        if (HMODULE library = GetModuleHandleA("opengl32.dll")) {
            entry = reinterpret_cast<void *>(GetProcAddress(library, name));
        }
    }
    return entry;
}

const char *Win32Platform::getWindowSystemExtensions() { return windowSystemExtensions.c_str(); }

void Win32Platform::swapBuffers() {
    if (deviceContext != nullptr && renderingContext != nullptr) SwapBuffers(deviceContext);
}

bool Win32Platform::setSwapInterval(int interval) {
    return renderingContext != nullptr && swapInterval != nullptr && swapInterval(interval);
}
