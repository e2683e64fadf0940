// Where the windowed-mode window opens: the stored outer rectangle, made to
// fit the desktop.
//
// Rule: the stored values come from the settings and may be anything a
// 32-bit value holds, so the size is computed in 64 bits and a window is
// only ever asked for at a rectangle the desktop can show.
#pragma once

// The settings' default outer rectangle of the window in windowed mode.
constexpr int DEFAULT_WINDOWED_LEFT = 0, DEFAULT_WINDOWED_TOP = 0;
constexpr int DEFAULT_WINDOWED_RIGHT = 800, DEFAULT_WINDOWED_BOTTOM = 600;

struct WindowRect {
    int x, y, width, height;
};

struct DesktopBounds {
    bool known;
    int x, y, width, height;
};

// The rectangle to open for the stored left, top, right and bottom edges.
// A rectangle larger than the desktop shrinks to the desktop's size, and one
// that lies partly or wholly off it moves onto it, keeping its size. One
// without area (right <= left or bottom <= top) gives the default rectangle,
// itself fitted to the desktop. Without known bounds only the size is
// checked: positive, else the default.
WindowRect placeWindowed(long long left, long long top, long long right, long long bottom,
                         const DesktopBounds &desktop);
