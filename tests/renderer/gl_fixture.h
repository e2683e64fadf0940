// A real GL context for the renderer's tests: one small window of the system's platform
// for the whole program and a fresh compatibility context per test (so
// every test starts from the state the renderer's current copy assumes),
// with the extensions loaded and the context's start state set as the
// OpenGL application sets it.
#pragma once

#include "gl/gl_extensions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utilities/error_log.h"
#include "platform/system_platform.h"
#include "renderer/opengl_renderer.h"

constexpr int TEST_WINDOW_SIZE = 64;

inline Platform *testPlatform() {
    static Platform *made = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::string reason;
        Platform *p = createSystemPlatform(false, reason);
        if (p == nullptr) return nullptr;
        platform = p;
        if (p->registerWindowClass([](const Message &) {}) &&
            p->createWindow("renderer test", 0, 0, TEST_WINDOW_SIZE, TEST_WINDOW_SIZE, false)) {
            made = p;
        }
    }
    return made;
}

class GLTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform *p = testPlatform();
        if (p == nullptr) GTEST_SKIP() << "no display for a GL context";
        GLAttributes wanted, granted;
        ASSERT_TRUE(p->createGLContext(wanted, granted));
        initExtensions();
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glFrontFace(GL_CW);
        glViewport(0, 0, TEST_WINDOW_SIZE, TEST_WINDOW_SIZE);
        clearLog();
        renderer = new OpenGLRenderer();
    }

    void TearDown() override {
        if (renderer != nullptr) {
            renderer->clear();
            delete renderer;
            renderer = nullptr;
        }
        clearLog();
        if (platform != nullptr) platform->deleteGLContext();
    }

    // Every line of the ErrorLog.
    static std::vector<std::string> logLines() {
        std::vector<std::string> lines;
        for (unsigned int i = 0; i < getLogLineCount(); i++) lines.push_back(getLogLine(i));
        return lines;
    }

    // One RGBA pixel of the back buffer, (0, 0) the bottom left.
    static std::vector<unsigned char> pixelAt(int x, int y) {
        std::vector<unsigned char> p(4);
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }

    static GLint getInt(GLenum name) {
        GLint v = 0;
        glGetIntegerv(name, &v);
        return v;
    }

    // A full-viewport quad in a 0..1 space, texture coordinates 0..1.
    static void drawQuad() {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 1, 0, 1, -1, 1);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(0, 0);
        glTexCoord2f(0, 1);
        glVertex2f(0, 1);
        glTexCoord2f(1, 1);
        glVertex2f(1, 1);
        glTexCoord2f(1, 0);
        glVertex2f(1, 0);
        glEnd();
    }

    OpenGLRenderer *renderer = nullptr;
};
