// A small application on the scripted platform for the framework tests: it
// records every hook call in a Script that outlives it (appMain deletes the
// application), lets a test act at a given frame, and advances the clock
// by a fixed step per frame.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "framework/app_main.h"
#include "framework/base_app.h"
#include "utilities/error_log.h"
#include "framework/frame_rate.h"
#include "framework/key_bindings.h"
#include "framework/settings.h"
#include "framework/window_proc.h"
#include "platform/scripted/scripted_platform.h"

struct Script {
    // What the hooks answer.
    bool initResult = true, initAPIResult = true, loadResult = true;
    const char *loadError = nullptr;  // added to the ErrorLog by a failing initAPI or load
    // Seconds the clock advances during each frame.
    double secondsPerFrame = 0.01;
    // Seconds the clock advances during each load().
    double secondsPerLoad = 0;
    // Called at the start of every frame with its number (1 for the first).
    std::function<void(int frame)> onFrame;
    // Called inside load(), before it answers.
    std::function<void()> duringLoad;

    // Records.
    std::vector<std::string> calls;
    int frames = 0;
    std::vector<float> frameTimes;
    std::vector<std::string> sizes;

    int count(const std::string &call) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
    // Calls other than the per-frame ones, in order.
    std::vector<std::string> lifecycle() const {
        std::vector<std::string> result;
        for (const std::string &c : calls) {
            if (c != "controls" && c != "beginFrame" && c != "drawFrame" && c != "endFrame" &&
                c != "moveCamera") {
                result.push_back(c);
            }
        }
        return result;
    }
};

class TestApp : public BaseApp {
public:
    ScriptedPlatform *platformOf = nullptr;
    explicit TestApp(Script &s, ScriptedPlatform *p = nullptr) : platformOf(p), script(s) {}
    ~TestApp() override { script.calls.push_back("destroy"); }

    bool init() override { return record("init", script.initResult); }
    void initMenu() override {
        script.calls.push_back(modes != nullptr ? "initMenu" : "initMenu without modes");
        BaseApp::initMenu();
    }
    bool exit() override { return record("exit", true); }
    bool initAPI() override {
        if (!script.initAPIResult && script.loadError) addToLog(script.loadError);
        return record("initAPI", script.initAPIResult);
    }
    void exitAPI() override { script.calls.push_back("exitAPI"); }
    bool load() override {
        if (!script.loadResult && script.loadError) addToLog(script.loadError);
        if (platformOf) platformOf->advanceClock(script.secondsPerLoad);
        if (script.duringLoad) script.duringLoad();
        return record("load", script.loadResult);
    }
    bool unload() override { return record("unload", true); }
    void resetCamera() override {
        script.calls.push_back("resetCamera");
        BaseApp::resetCamera();
    }
    void controls() override {
        script.calls.push_back("controls");
        BaseApp::controls();
    }
    void moveCamera(const vec3 &p) override {
        script.calls.push_back("moveCamera");
        BaseApp::moveCamera(p);
    }
    void onKey(unsigned int key, bool pressed) override {
        script.calls.push_back((pressed ? "keyDown " : "keyUp ") + std::to_string(key));
        BaseApp::onKey(key, pressed);
    }
    void beginFrame() override {
        script.calls.push_back("beginFrame");
        script.frames++;
        script.frameTimes.push_back(frameTime);
        if (script.onFrame) script.onFrame(script.frames);
    }
    bool drawFrame() override { return record("drawFrame", true); }
    void endFrame() override {
        script.calls.push_back("endFrame");
        if (platformOf) platformOf->advanceClock(script.secondsPerFrame);
    }
    void onSize(int w, int h) override {
        script.sizes.push_back(std::to_string(w) + "x" + std::to_string(h));
    }
    void drawText(const char *, float, float, float, float, float, float, float) override {}
    bool captureScreenshot(Image &) override { return false; }

private:
    bool record(const char *call, bool result) {
        script.calls.push_back(call);
        return result;
    }
    Script &script;
};

// Resets the process-wide state to what a new process starts with and
// installs a fresh scripted platform.
class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetAppState();
        platform = &sp;
        setDefaultKeyBindings();
        settingsList.clear();
        clearLog();
        resetFps();
    }
    void TearDown() override {
        if (app == ownApp) app = nullptr;
        delete ownApp;
        ownApp = nullptr;
        app = nullptr;
        platform = nullptr;
        resetAppState();
        clearLog();
        settingsList.clear();
    }

    // Runs appMain on a new TestApp that stops after `frames` frames, with
    // the other options of `options`.
    int run(unsigned int frames) {
        options.frameLimit = frames;
        app = new TestApp(script, &sp);
        return appMain(options);
    }
    RunOptions options;

    // An application that the test drives directly, without appMain; it
    // gets a window so that the window procedure has one to work on.
    TestApp &direct() {
        ownApp = new TestApp(script, &sp);
        app = ownApp;
        sp.registerWindowClass(windowProc);
        sp.createWindow("Title", 0, 0, 800, 600, true);
        drain();
        script.calls.clear();
        return *ownApp;
    }

    // Dispatches every queued message.
    void drain() {
        int code = 0;
        while (sp.pendingCount() > 0) sp.pollMessage(code);
    }

    ScriptedPlatform sp;
    Script script;
    TestApp *ownApp = nullptr;
};
