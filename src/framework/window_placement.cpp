#include "framework/window_placement.h"

namespace {

// One axis: the span [start, start + size) moved and shrunk into
// [lowest, lowest + room).
void fitSpan(long long &start, long long &size, long long lowest, long long room) {
    if (size > room) size = room;
    if (start < lowest) start = lowest;
    if (start + size > lowest + room) start = lowest + room - size;
}

}  // namespace

WindowRect placeWindowed(long long left, long long top, long long right, long long bottom,
                         const DesktopBounds &desktop) {
    long long width = right - left, height = bottom - top;
    const bool desktopUsable = desktop.known && desktop.width > 0 && desktop.height > 0;
    if (width <= 0 || height <= 0) {
        left = DEFAULT_WINDOWED_LEFT;
        top = DEFAULT_WINDOWED_TOP;
        width = DEFAULT_WINDOWED_RIGHT - DEFAULT_WINDOWED_LEFT;
        height = DEFAULT_WINDOWED_BOTTOM - DEFAULT_WINDOWED_TOP;
    }
    if (desktopUsable) {
        fitSpan(left, width, desktop.x, desktop.width);
        fitSpan(top, height, desktop.y, desktop.height);
    } else if (width > 0x7fffffffLL - left || height > 0x7fffffffLL - top || left < -0x7fffffffLL ||
               top < -0x7fffffffLL) {
        // Without a desktop to fit it to, a rectangle whose far edge does
        // not fit in an int is not asked for either.
        left = DEFAULT_WINDOWED_LEFT;
        top = DEFAULT_WINDOWED_TOP;
        width = DEFAULT_WINDOWED_RIGHT - DEFAULT_WINDOWED_LEFT;
        height = DEFAULT_WINDOWED_BOTTOM - DEFAULT_WINDOWED_TOP;
    }
    return WindowRect{int(left), int(top), int(width), int(height)};
}
