// assetgen's failures: a file it cannot write or a font face it cannot read
// makes it stop with status 1 and a message naming that file, leaving no
// temporary file behind.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string err;
};

Outcome runAssetgen(const std::string &arguments, const std::string &errFile) {
    const std::string command =
        "'" + std::string(TARVO_BUILD_DIR) + "/bin/assetgen' " + arguments + " 2> '" + errFile + "' > /dev/null";
    const int raw = std::system(command.c_str());
    Outcome r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ""};
    std::ifstream in(errFile);
    r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return r;
}

TEST(AssetgenFailures, StopWithTheNameOfTheFileThatFailed) {
    enum Block { NOTHING, FILE_AT, FOLDER_AT };
    const struct {
        const char *label;
        Block block;
        const char *blocked;  // made in the tree first, where assetgen must write
        const char *font;     // --font argument, or null
        const char *named;    // what the message must name
    } cases[] = {
        {"models folder is a file", FILE_AT, "Models", nullptr, "Models/Room/Map.kgeo"},
        {"a texture's place is a folder", FOLDER_AT, "Textures/floor.dds", nullptr, "Textures/floor.dds"},
        {"demo folder is a file", FILE_AT, "Demo", nullptr, "Demo/ufoPath.pth"},
        {"font face missing", NOTHING, "", "/nonexistent/face.ttf", "/nonexistent/face.ttf"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir scratch;
        const std::string out = scratch.makeFolder("tree");
        if (c.block == FILE_AT) std::ofstream(out + "/" + c.blocked).put('x');
        if (c.block == FOLDER_AT) fs::create_directories(out + "/" + c.blocked);
        const std::string font = c.font ? std::string("--font '") + c.font + "' " : std::string();
        const Outcome r = runAssetgen(font + "'" + out + "'", scratch.path("stderr"));
        EXPECT_EQ(1, r.status);
        EXPECT_NE(std::string::npos, r.err.find(c.named)) << r.err;
        for (const fs::directory_entry &e : fs::recursive_directory_iterator(out))
            EXPECT_EQ(std::string::npos, e.path().filename().string().find(".tmp")) << e.path();
    }
}

}  // namespace
