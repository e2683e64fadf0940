// assetgen's failures: a file it cannot write or a font face it cannot read
// makes it stop with status 1 and a message naming that file, leaving no
// temporary file behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Outcome {
    int status;
    std::string err;
};

Outcome runAssetgen(const std::string &arguments, const std::string &errFile) {
    const std::string command =
        "'" + std::string(TARVO_BUILD_DIR) + "/bin/assetgen' " + arguments + " 2> '" + errFile + "' > /dev/null";
    const int raw = std::system(command.c_str());
    Outcome r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ""};
    if (std::FILE *f = std::fopen(errFile.c_str(), "rb")) {
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) r.err.append(buffer, n);
        std::fclose(f);
    }
    return r;
}

TEST(AssetgenFailures, StopWithTheNameOfTheFileThatFailed) {
    const std::string root = std::string(TARVO_BUILD_DIR) + "/test_assetgen_failures";
    const struct {
        const char *label;
        const char *prepare;    // shell commands run in the output folder first
        const char *font;       // --font argument, or null
        const char *named;      // what the message must name
    } cases[] = {
        {"models folder is a file", "touch Models", nullptr, "Models/Room"},
        {"a texture's place is a folder", "mkdir -p Textures/floor.dds", nullptr, "Textures/floor.dds"},
        {"demo folder is a file", "touch Demo", nullptr, "Demo/ufoPath.pth"},
        {"font face missing", "", "/nonexistent/face.ttf", "/nonexistent/face.ttf"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string out = root + "/tree";
        ASSERT_EQ(0, std::system(("rm -rf '" + root + "' && mkdir -p '" + out + "' && cd '" + out + "' && " +
                                  (c.prepare[0] ? c.prepare : "true"))
                                     .c_str()));
        const std::string font = c.font ? std::string("--font '") + c.font + "' " : std::string();
        const Outcome r = runAssetgen(font + "'" + out + "'", root + "/stderr");
        EXPECT_EQ(1, r.status);
        EXPECT_NE(std::string::npos, r.err.find(c.named)) << r.err;
        EXPECT_EQ(0, std::system(("test -z \"$(find '" + out + "' -name '*.tmp*')\"").c_str()))
            << "a temporary file was left behind";
    }
    std::system(("rm -rf '" + root + "'").c_str());
}

}  // namespace
