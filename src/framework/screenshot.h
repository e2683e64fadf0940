// The program's last-frame screenshot: when set (with a frame limit), the
// last frame before the limit closes the window is saved to this PNG file.
#pragma once

extern const char *lastFrameScreenshot;
// Set when that screenshot could not be saved (a line on standard error
// says why), so the program can end with a failure.
extern bool lastFrameScreenshotFailed;
