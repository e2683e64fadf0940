// A small application for the menu, console, demo and screenshot tests: it
// records every drawText call, answers captureScreenshot with a picture the
// test chooses, and runs on the scripted platform in a temporary working
// folder of its own (demo files and "demo.log" land there).
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/app_main.h"
#include "framework/app_state.h"
#include "framework/base_app.h"
#include "framework/console.h"
#include "framework/frame_rate.h"
#include "framework/key_bindings.h"
#include "framework/menu.h"
#include "image/image.h"
#include "platform/scripted/scripted_platform.h"
#include "support/scratch_dir.h"

struct TextCall {
    std::string text;
    float x, y, charWidth, charHeight, r, g, b;
};

class GuiApp : public BaseApp {
public:
    GuiApp() {
        // A font whose printable bytes have glyphs and whose control bytes
        // (the characters that come with Enter, Backspace, Tab, Escape) do not.
        for (int c = 32; c < 256; c++) font[c].ratio = (c == 127) ? 0.0f : 0.5f;
        fontTexture = 0;
    }

    bool initAPI() override { return true; }
    void exitAPI() override {}
    void beginFrame() override {}
    bool drawFrame() override { return true; }
    void endFrame() override {}
    void onSize(int, int) override {}
    void drawText(const char *text, float x, float y, float charWidth, float charHeight, float r, float g,
                  float b) override {
        texts.push_back({text, x, y, charWidth, charHeight, r, g, b});
    }
    // A w x h RGB picture whose pixel (x, y) is (x, y, x + y) modulo 256.
    bool captureScreenshot(Image &image) override {
        captures++;
        if (captureWidth <= 0) return false;
        size_t size = size_t(captureWidth) * size_t(captureHeight) * 3;
        unsigned char *pixels = static_cast<unsigned char *>(std::malloc(size));
        for (int y = 0; y < captureHeight; y++) {
            for (int x = 0; x < captureWidth; x++) {
                unsigned char *p = pixels + (size_t(y) * size_t(captureWidth) + size_t(x)) * 3;
                p[0] = static_cast<unsigned char>(x);
                p[1] = static_cast<unsigned char>(y);
                p[2] = static_cast<unsigned char>(x + y);
            }
        }
        image.loadFromMemory(pixels, captureWidth, captureHeight, FORMAT_RGB8, true, false);
        return true;
    }

    // The texts drawn with a given character height.
    std::vector<TextCall> textsOfHeight(float charHeight) const {
        std::vector<TextCall> result;
        for (const TextCall &t : texts) {
            if (t.charHeight == charHeight) result.push_back(t);
        }
        return result;
    }

    std::vector<TextCall> texts;
    int captures = 0;
    int captureWidth = 5, captureHeight = 3;
};

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform = &sp;
        fullscreen = false;
        fullscreenWidth = 1024;
        fullscreenHeight = 768;
        refreshRate = 85;
        invertMouse = true;
        showFPS = false;
        captureMouse = false;
        restartWindow = false;
        menuOpen = consoleOpen = false;
        waitingForKey = false;
        runState = RunState();
        width = 800;
        height = 600;
        BaseApp::time = 0;
        BaseApp::frameTime = 0.01f;
        setDefaultKeyBindings();
        resetFps();

        char here[4096];
        ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
        previousFolder = here;
        ASSERT_EQ(chdir(folder.c_str()), 0);
        sp.desktopFolder = folder;

        a = new GuiApp();
        app = a;
    }

    void TearDown() override {
        delete a;
        app = nullptr;
        platform = nullptr;
        EXPECT_EQ(chdir(previousFolder.c_str()), 0);
    }

    void press(unsigned int key) { a->dispatchKeyPress(key); }
    void type(const std::string &text) {
        for (unsigned char c : text) a->consoleCharInput(c);
    }
    // Types a line into the open console and presses Enter.
    void command(const std::string &line) {
        type(line);
        press(13);
    }
    std::vector<std::string> history() const {
        std::vector<std::string> lines;
        for (const ConsoleLine *l = a->firstConsoleLine; l != nullptr; l = l->next) lines.push_back(l->text.getString());
        return lines;
    }
    std::string lastLine() const { return a->lastConsoleLine ? a->lastConsoleLine->text.getString() : ""; }

    static std::string readFile(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void writeFile(const std::string &path, const std::string &bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }

    ScriptedPlatform sp;
    GuiApp *a = nullptr;
    ScratchDir scratch;
    const std::string folder = scratch.path();
    std::string previousFolder;
};
