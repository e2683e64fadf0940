// Display modes: the list of fullscreen modes the system offers, reduced to
// one entry per resolution and sorted by area, the choice of the mode
// closest to a wanted one, and the switches to and from it.
//
// Rule: the list is built once at start-up; a mode is set exactly as the
// system described it, through the record its systemIndex names.
#pragma once

#include "platform/platform.h"
#include "utilities/array.h"

struct DisplayMode {
    int width;
    int height;
    int bitsPerPixel;
    int refreshRate;  // Hz as the system reports it; 0 or 1 may mean its default
    int systemIndex;  // index of the matching system record
};

class DisplayModeList {
public:
    // Enumerates the system's modes and sorts them by area, ascending; modes
    // of equal area keep their enumeration order.
    DisplayModeList();

    // Removes every mode with a field outside its inclusive range.
    void filter(int minWidth, int minHeight, int minBits, int maxWidth, int maxHeight, int maxBits,
                int minRefresh, int maxRefresh);
    // Within each run of neighbouring modes of one resolution, keeps only the
    // refresh rate closest to the wanted one (the first of equally close).
    void chooseRefreshRates(int wantedRefresh);

    // Switches the display to mode index for this program only.
    bool setMode(unsigned int index);
    // Switches to the mode of smallest distance: one bit of depth weighs
    // 65536, one pixel of width or height 256, one hertz 1.
    bool setClosestMode(int width, int height, int bits, int refresh);
    // Returns the desktop to its own mode.
    bool resetMode();
    // The mode the latest successful setMode switched to; null before one
    // and after resetMode.
    const DisplayMode *getModeSet() const { return modeSet >= 0 ? &modes[unsigned(modeSet)] : nullptr; }

    // The index setClosestMode would choose; -1 for an empty list.
    int findClosestMode(int width, int height, int bits, int refresh) const;

    unsigned int getModeCount() const { return modes.getCount(); }
    const DisplayMode &getMode(unsigned int index) const { return modes[index]; }
    int getSystemModeCount() const { return systemModeCount; }

private:
    Array<DisplayMode> modes;
    int systemModeCount = 0;
    Array<DisplayModeRecord> systemModes;
    int modeSet = -1;  // index into modes
};
