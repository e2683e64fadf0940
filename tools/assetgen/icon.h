// The program's icon: the demo's flame on its pedestal, drawn from code at
// the sizes desktops ask for. The same picture serves both systems: PNG
// files for the Linux icon theme (hicolor) and one .ico file that the
// Windows build links into the program as resource 101.
#pragma once

#include <string>
#include <vector>

// The sizes drawn, small to large, in pixels.
extern const int ICON_SIZES[4];

// The icon at `size` x `size` pixels: RGBA bytes, rows from the top, not
// premultiplied. Every pixel is computed from 4 x 4 samples, so the small
// sizes have soft edges instead of stairs.
std::vector<unsigned char> drawIcon(int size);

// An .ico file holding `images` (RGBA from drawIcon, one per size in
// `sizes`): 32-bit bitmaps with their transparency mask for the sizes
// below 256, a PNG stream for 256, as the system expects. `png256` is the
// PNG file's bytes for the 256-pixel image.
std::vector<unsigned char> makeIcoFile(const std::vector<std::vector<unsigned char>> &images,
                                       const std::vector<int> &sizes, const std::vector<unsigned char> &png256);

// Writes tarvo-demo-N.png for every size and tarvo-demo.ico into `folder`.
// False with `error` naming the file that could not be written.
bool writeIcons(const std::string &folder, std::string &error);
