/*
 * Turns the platform's display modes into a short sorted list and switches the display to entries
 * of it. Two arrays work together: modes is sorted and thinned out, while systemModes stays in
 * enumeration order, so the systemIndex carried by each mode still finds its full record.
 * BaseApp::initDisplayModes builds the list, filters it and then picks refresh rates; until it has
 * run, BaseApp::setDisplayMode returns false.
 */
#include "framework/display_modes.h"

#include "framework/base_app.h"

// One index drives the enumeration and both arrays grow together, so index is also the position of
// the record in systemModes. Sorting moves only modes; systemModes must keep its order or
// systemIndex would name the wrong record.
DisplayModeList::DisplayModeList() {
    DisplayModeRecord record;
    for (int index = 0; platform->enumDisplayMode(index, record); index++) {
        modes.add(DisplayMode{record.width, record.height, record.bitsPerPixel, record.refreshRate, index});
        systemModes.add(record);
    }
    systemModeCount = static_cast<int>(systemModes.getCount());

    // Bubble sort by area: neighbours swap only when the second is strictly
    // smaller, so modes of equal area keep their order.
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (unsigned int i = 1; i < modes.getCount(); i++) {
            // Widened before multiplying, because the product can exceed an int: 65536 x 32768 is
            // already 2147483648.
            long long areaA = static_cast<long long>(modes[i - 1].width) * modes[i - 1].height;
            long long areaB = static_cast<long long>(modes[i].width) * modes[i].height;
            if (areaB < areaA) {
                DisplayMode t = modes[i - 1];
                modes[i - 1] = modes[i];
                modes[i] = t;
                swapped = true;
            }
        }
    }
}

void DisplayModeList::filter(int minWidth, int minHeight, int minBits, int maxWidth, int maxHeight,
                             int maxBits, int minRefresh, int maxRefresh) {
    // A kept index could name another mode or lie past the end after removals, so getModeSet
    // returns null from here on, although the display itself is not touched.
    modeSet = -1;  // indices change
    unsigned int i = 0;
    while (i < modes.getCount()) {
        const DisplayMode &m = modes[i];
        bool inside = m.width >= minWidth && m.width <= maxWidth && m.height >= minHeight &&
                      m.height <= maxHeight && m.bitsPerPixel >= minBits && m.bitsPerPixel <= maxBits &&
                      m.refreshRate >= minRefresh && m.refreshRate <= maxRefresh;
        if (inside) {
            i++;
        } else {
            // The index stays put, because the removal brings an entry that has not been tested
            // yet to position i.
            modes.remove(i);
        }
    }
}

namespace {

// |a - b| in unsigned 32-bit arithmetic.
unsigned int difference(int a, int b) {
    // The subtraction is done unsigned because the signed one could overflow: for 2147483647 and
    // -1 it gives 2147483648.
    unsigned int ua = static_cast<unsigned int>(a), ub = static_cast<unsigned int>(b);
    return a > b ? ua - ub : ub - ua;
}

}  // namespace

// Works on one run of equal width and height at a time, first finding the best rate and then
// removing the others. With 60, 75 and 100 Hz and 85 wanted, the distances are 25, 10 and 15, so
// 75 stays.
void DisplayModeList::chooseRefreshRates(int wantedRefresh) {
    modeSet = -1;  // indices change
    unsigned int start = 0;
    while (start < modes.getCount()) {
        int w = modes[start].width, h = modes[start].height;
        unsigned int end = start + 1;
        while (end < modes.getCount() && modes[end].width == w && modes[end].height == h) end++;

        int chosen = modes[start].refreshRate;
        for (unsigned int i = start + 1; i < end; i++) {
            if (difference(modes[i].refreshRate, wantedRefresh) < difference(chosen, wantedRefresh)) {
                chosen = modes[i].refreshRate;
            }
        }
        unsigned int i = start;
        while (i < end) {
            if (modes[i].refreshRate != chosen) {
                modes.remove(i);
                // The run shrinks with the list, so end keeps pointing at the first mode of the
                // next resolution, where the outer loop goes on.
                end--;
            } else {
                i++;
            }
        }
        start = end;
    }
}

bool DisplayModeList::setMode(unsigned int index) {
    if (index >= modes.getCount()) return false;
    // A refused switch returns before modeSet changes, so the index of the earlier mode survives a
    // failure.
    if (!platform->setDisplayMode(systemModes[static_cast<unsigned int>(modes[index].systemIndex)])) return false;
    modeSet = int(index);
    return true;
}

int DisplayModeList::findClosestMode(int width, int height, int bits, int refresh) const {
    if (modes.getCount() == 0) return -1;
    // Falls back to the first mode when every distance is beyond the start
    // value, so a non-empty list always yields a mode.
    int best = 0;
    unsigned int bestDistance = 2147483647u;
    for (unsigned int i = 0; i < modes.getCount(); i++) {
        const DisplayMode &m = modes[i];
        // Against a wanted 1920x1080 at 32 bits and 60 Hz, 1920x1080 at 75 Hz scores 15, 1920x1200
        // at 60 Hz scores 120 * 256 = 30720, and a 16-bit mode of the right size 16 * 65536 =
        // 1048576. The lowest score wins, the earlier mode on a tie.
        unsigned int distance = ((difference(m.bitsPerPixel, bits) * 256u + difference(m.height, height) +
                                  difference(m.width, width)) *
                                 256u) +
                                difference(m.refreshRate, refresh);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

bool DisplayModeList::setClosestMode(int width, int height, int bits, int refresh) {
    int index = findClosestMode(width, height, bits, refresh);
    if (index < 0) return false;
    return setMode(static_cast<unsigned int>(index));
}

bool DisplayModeList::resetMode() {
    modeSet = -1;
    platform->resetDisplayMode();
    return true;
}

void BaseApp::initDisplayModes() {
    // Deleting the old list first lets this run again; on the first run a null pointer is deleted,
    // which does nothing.
    delete modes;
    modes = new DisplayModeList();
    modes->filter(640, 480, 32, 2147483647, 2147483647, 2147483647, 0, 2147483647);
    modes->chooseRefreshRates(85);
}

bool BaseApp::setDisplayMode(int w, int h, int refresh) {
    return modes != nullptr && modes->setClosestMode(w, h, 32, refresh);
}

void BaseApp::resetDisplayMode() {
    if (modes != nullptr) {
        modes->resetMode();
    } else {
        // Without a list the platform is called directly, so the desktop mode can be restored even
        // before initDisplayModes.
        platform->resetDisplayMode();
    }
}
