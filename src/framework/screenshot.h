// The program's last-frame screenshot: when set (with a frame limit), the
// last frame before the limit closes the window is saved to this PNG file.
#pragma once

extern const char *lastFrameScreenshot;
