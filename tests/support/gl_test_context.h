// A real window and GL context for tests that run on the driver (Mesa
// under Xvfb, on the DISPLAY of the environment). The extension flags and
// entry points are loaded for the context, and the process-wide `platform`
// points at the system's platform while the context lives.
//
//   class MyGLTest : public GLContextTest {};
//   TEST_F(MyGLTest, Draws) { ... glClear(...); ... }
//
// Include it before any header that includes the GL headers.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "gl/gl_extensions.h"
#include "platform/platform.h"

class GLTestContext {
public:
    GLTestContext();
    ~GLTestContext();

    // Opens the window (client size width x height, borderless at 0, 0)
    // with the attributes, makes the context current and loads the
    // extensions. false with the reason in error().
    bool create(int width = 64, int height = 64, const GLAttributes &wanted = GLAttributes());
    // Opens the window alone, as the window cycle makes it before the
    // application's initAPI makes the context. false with the reason in error().
    bool openWindow(int width, int height);
    // Releases the context it made and the window; the previous platform returns.
    void destroy();

    // Takes every pending window message (the window procedure ignores them).
    void pumpMessages();
    void swap();

    const GLAttributes &granted() const { return grantedAttributes; }
    const std::string &error() const { return errorText; }
    Platform &system() { return *backend; }

private:
    std::string openError;  // why the platform could not be made (before backend)
    std::unique_ptr<Platform> backend;
    Platform *previous = nullptr;
    GLAttributes grantedAttributes;
    std::string errorText;
    bool windowMade = false;
    bool contextMade = false;
};

// Each test gets a fresh window and context.
class GLContextTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    GLTestContext gl;
};
