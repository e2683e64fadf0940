// Screenshots: the screenshot key saves the frame the viewer sees as the
// first free "ScreenshotNN.png" (00 to 99) in the desktop folder.
//
// The key arrives between frames, after the previous frame was presented,
// when its back buffer is no longer defined; so the key only asks, and the
// frame drawn next is captured at the end of drawGUI, before it is presented.

#include <cerrno>
#include <cstdio>
#include <string>

#include "framework/app_main.h"
#include "framework/app_state.h"
#include "framework/base_app.h"
#include "image/image.h"
#include "platform/platform.h"
#include "utilities/file_system.h"

namespace {

// A name is taken when anything of that name exists, also a file that
// cannot be read: the save renames over its target, so a name that is
// merely unreadable must not count as free.
bool nameTaken(const std::string &path) { return files::exists(path.c_str()); }

}  // namespace

void BaseApp::takeScreenshot() { screenshotPending = true; }

bool BaseApp::saveScreenshot(const char *fileName) {
    Image image;
    if (!captureScreenshot(image)) return false;
    // The image writer goes through a temporary file and renames it, so a
    // failed save leaves no partial file behind.
    return image.saveImage(fileName, true, 75);
}

void BaseApp::takePendingScreenshots() {
    framesDrawn++;
    const RunOptions &run = runState.options;
    if (run.lastFrameScreenshot != nullptr && run.frameLimit != 0 && framesDrawn == run.frameLimit) {
        // The file writer leaves errno at the reason of a failed write.
        errno = 0;
        if (!saveScreenshot(run.lastFrameScreenshot)) {
            const int reason = errno;
            std::fprintf(stderr, "Could not save the screenshot %s%s%s\n", run.lastFrameScreenshot,
                         reason ? ": " : "", reason ? files::describeError(reason).c_str() : "");
            runState.lastFrameScreenshotFailed = true;
        }
    }

    if (!screenshotPending) return;
    screenshotPending = false;
    std::string path = platform->getDesktopFolder() + "/Screenshot00.png";
    size_t digits = path.size() - 6;  // behind "/Screenshot"
    for (int n = 0; n < 100; n++) {
        path[digits] = static_cast<char>('0' + n / 10);
        path[digits + 1] = static_cast<char>('0' + n % 10);
        if (!nameTaken(path)) {
            // A folder that cannot be written fails silently.
            saveScreenshot(path.c_str());
            return;
        }
    }
    // All hundred names are taken: nothing is saved.
}
