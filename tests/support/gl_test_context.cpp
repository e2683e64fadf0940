/*
 * Opens a real window and GL context for a test and puts its own backend in the process-wide
 * platform while the window lives. Extensions are loaded last, since they need the context. Two
 * flags record what was made, so destroy undoes just that and may be called twice.
 */
#include "gl_test_context.h"

#include <cstdlib>

#include "platform/system_platform.h"

namespace {
void ignoreMessage(const Message &) {}
}  // namespace

GLTestContext::GLTestContext() : backend(createSystemPlatform(false, openError)) {}

GLTestContext::~GLTestContext() { destroy(); }

bool GLTestContext::create(int width, int height, const GLAttributes &wanted) {
    if (!openWindow(width, height)) return false;
    if (!backend->createGLContext(wanted, grantedAttributes)) {
        errorText = "no GL context for the window";
        destroy();
        return false;
    }
    contextMade = true;
    initExtensions();
    pumpMessages();
    return true;
}

bool GLTestContext::openWindow(int width, int height) {
    // Must come before previous is saved: with a window still open, platform would be this backend
    // and the outer one would be lost.
    destroy();
    errorText.clear();
    if (backend == nullptr) {
        const char *display = getenv("DISPLAY");
        errorText = "no display (DISPLAY=" + std::string(display != nullptr ? display : "unset") + "): " + openError;
        return false;
    }
    previous = platform;
    platform = backend.get();
    backend->registerWindowClass(ignoreMessage);
    if (!backend->createWindow("GL test", 0, 0, width, height, false)) {
        errorText = "the window could not be made";
        // destroy returns early while windowMade is false, so the platform is put back here.
        platform = previous;
        return false;
    }
    windowMade = true;
    return true;
}

void GLTestContext::destroy() {
    if (!windowMade) return;
    if (contextMade) backend->deleteGLContext();
    contextMade = false;
    backend->destroyWindow();
    pumpMessages();
    windowMade = false;
    platform = previous;
}

void GLTestContext::pumpMessages() {
    int exitCode = 0;
    while (backend->pollMessage(exitCode) != POLL_EMPTY) {
    }
}

void GLTestContext::swap() { backend->swapBuffers(); }

// A failure here skips the test body, but TearDown still runs; destroy then finds no window and
// returns.
void GLContextTest::SetUp() { ASSERT_TRUE(gl.create()) << gl.error(); }

void GLContextTest::TearDown() { gl.destroy(); }
