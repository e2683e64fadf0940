// Fuzzes the menu and the console as a viewer drives them: every input is a
// stream of typed characters, key presses (byte 1 followed by the key code)
// and frames (byte 2: controls and the overlay), starting with the console
// open. The whole input is also offered as the recording "in.dem", so
// "demoplay in.dem" plays fuzzed frames. Everything runs in a scratch
// folder of this process that is emptied after each input; a '/' typed
// becomes '_', so no command can name a file outside it.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "framework/app_main.h"
#include "framework/app_state.h"
#include "framework/base_app.h"
#include "framework/key_bindings.h"
#include "fuzz_file.h"
#include "image/image.h"
#include "platform/scripted/scripted_platform.h"

namespace {

class FuzzApp : public BaseApp {
public:
    FuzzApp() {
        for (int c = 32; c < 256; c++) font[c].ratio = 0.5f;
        fontTexture = 0;
    }
    bool initAPI() override { return true; }
    void exitAPI() override {}
    void beginFrame() override {}
    bool drawFrame() override { return true; }
    void endFrame() override {}
    void onSize(int, int) override {}
    void drawText(const char *text, float, float, float, float, float, float, float) override {
        // Touch every byte, so that a text that is not terminated shows.
        for (const char *p = text; *p != '\0'; p++) drawn += static_cast<unsigned char>(*p);
    }
    bool captureScreenshot(Image &) override { return false; }
    unsigned long drawn = 0;
};

const std::string &scratchFolder() {
    static const std::string folder = fuzzfile::scratchFolder("console-fuzz");
    return folder;
}

void emptyFolder(const std::string &folder) {
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = folder + "/" + name;
        if (unlink(path.c_str()) != 0) rmdir(path.c_str());
    }
    closedir(dir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &folder = scratchFolder();
    char previous[4096];
    if (getcwd(previous, sizeof(previous)) == nullptr || chdir(folder.c_str()) != 0) return 0;
    std::FILE *in = std::fopen("in.dem", "wb");
    if (in != nullptr) {
        if (size > 0) std::fwrite(data, 1, size, in);
        std::fclose(in);
    }

    ScriptedPlatform scripted;
    scripted.desktopFolder = folder;
    platform = &scripted;
    setDefaultKeyBindings();
    menuOpen = waitingForKey = false;
    consoleOpen = true;
    fullscreen = false;
    showFPS = true;
    runState = RunState();
    width = 640;
    height = 480;
    BaseApp::frameTime = 0.01f;

    FuzzApp *fuzzApp = new FuzzApp();
    app = fuzzApp;
    fuzzApp->initDisplayModes();
    fuzzApp->initMenu();
    for (size_t i = 0; i < size; i++) {
        uint8_t b = data[i];
        if (b == 1 && i + 1 < size) {
            fuzzApp->dispatchKeyPress(data[++i]);
        } else if (b == 2) {
            fuzzApp->controls();
            fuzzApp->drawGUI();
        } else {
            fuzzApp->consoleCharInput(b == '/' ? '_' : b);
        }
    }
    fuzzApp->consoleKeyPress(13);
    fuzzApp->controls();
    fuzzApp->drawGUI();
    delete fuzzApp;
    app = nullptr;
    platform = nullptr;

    emptyFolder(folder);
    if (chdir(previous) != 0) return 0;
    return 0;
}
