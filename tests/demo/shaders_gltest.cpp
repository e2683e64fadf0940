// The demo's three shader files on the real driver: they compile and link,
// every sampler and uniform the frame sets is active, and the console's
// "reload" swaps in shaders that build and keeps the old ones otherwise.

#include "support/gl_test_context.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "demo/demo_app.h"
#include "framework/app_state.h"
#include "renderer/renderer.h"
#include "support/scratch_dir.h"
#include "utilities/error_log.h"
#include "utilities/str.h"

namespace {

// SetUp calls this after its chdir, so a relative TARVO_SOURCE_DIR would be looked up in the
// scratch folder. A file that cannot be opened gives an empty string.
std::string readSource(const char *name) {
    std::ifstream in(std::string(TARVO_SOURCE_DIR) + "/data/Demo/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces a file that is already there. The stream closes on return, so a reload right after it
// reads the whole new text.
void writeFile(const std::string &name, const std::string &text) {
    std::ofstream out(name, std::ios::binary);
    out << text;
}

// Each test gets its own window, demo and scratch folder. The shaders are copied into that folder,
// so a test can break or remove them without touching the source tree.
class DemoShaderGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(window.openWindow(64, 64)) << window.error();
        system = &window.system();
        ASSERT_TRUE(demo.initAPI());
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        ASSERT_EQ(chdir(scratch.path().c_str()), 0);
        for (const char *name : {"lighting.shd", "smoke.shd", "ufo.shd"}) writeFile(name, readSource(name));
        clearLog();
    }
    void TearDown() override {
        EXPECT_EQ(chdir(cwd), 0);
        // The reverse of SetUp's order: the demo's GL calls need the context, which goes with the
        // window.
        demo.exitAPI();
        window.destroy();
        clearLog();
    }
    // Whether the linked program has an active uniform of that name.
    bool active(ShaderID shader, const char *name) {
        // The location is -1 also for a uniform the source declares but the linker dropped as
        // unused; 0 is a valid location.
        const GLhandleARB program = demo.renderer->getShader(shader).program;
        return glGetUniformLocationARB(program, name) >= 0;
    }
    std::string reload() {
        demo.consoleInput = "reload";
        String reply;
        // EXPECT, since the ASSERT macros return without a value and cannot stand in a function
        // that returns a string.
        EXPECT_TRUE(demo.processCommand(reply));
        return reply.getString();
    }

    GLTestContext window;
    Platform *system = nullptr;
    DemoApp demo;
    ScratchDir scratch;
    char cwd[4096];
};

TEST_F(DemoShaderGLTest, ShaderFilesBuildWithEveryNameTheFrameSets) {
    struct Case {
        const char *file;
        std::vector<const char *> names;
    };
    const Case cases[] = {
        {"lighting.shd", {"Base", "Bump", "LightVolume", "lightPos", "camPos", "scale"}},
        {"ufo.shd", {"Base", "LightVolume", "modelMat", "normMat", "lightPos", "camPos", "scale"}},
        {"smoke.shd", {"Base", "LightVolume", "scale"}},
    };
    for (const Case &c : cases) {
        const ShaderID shader = demo.renderer->addShader(c.file, nullptr);
        // Stops the test here, because active() needs a real shader to take the program from.
        ASSERT_NE(shader, SHADER_NONE) << c.file << ":\n" << getLogString();
        for (const char *name : c.names) EXPECT_TRUE(active(shader, name)) << c.file << " drops " << name;
    }
    EXPECT_EQ(getLogLineCount(), 0u);
}

// One file for each outcome: lighting.shd is unchanged and builds again, smoke.shd is gone and
// cannot be loaded, ufo.shd loads but does not compile.
TEST_F(DemoShaderGLTest, ReloadKeepsAShaderThatFailsAndTellsWhy) {
    demo.lightingShader = demo.renderer->addShader("lighting.shd", nullptr);
    demo.smokeShader = demo.renderer->addShader("smoke.shd", nullptr);
    demo.ufoShader = demo.renderer->addShader("ufo.shd", nullptr);
    ASSERT_NE(demo.ufoShader, SHADER_NONE);
    loaded = true;
    // Put in before the reload to show that its error messages end up in the reply and neither
    // stay in the log nor wipe what was there.
    addToLog("an earlier line");

    const ShaderID oldUfo = demo.ufoShader;
    // The program is noted beside the ID, as the same ID with another program behind it would also
    // mean the old shader was lost.
    const unsigned int oldUfoProgram = demo.renderer->getShader(oldUfo).program;
    // The undeclared name makes the vertex shader fail, and looking for it in the reply shows that
    // the driver's message came through.
    writeFile("ufo.shd", "[Vertex shader]\nvoid main() { gl_Position = undefinedThing; }\n"
                         "[Fragment shader]\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    std::remove("smoke.shd");
    const std::string reply = reload();

    EXPECT_NE(reply.find("Reloaded lighting.shd"), std::string::npos) << reply;
    EXPECT_NE(reply.find("smoke.shd failed, the old shader stays:\nCouldn't load \"smoke.shd\""), std::string::npos)
        << reply;
    EXPECT_NE(reply.find("ufo.shd failed, the old shader stays:\nVertex shader error:"), std::string::npos) << reply;
    EXPECT_NE(reply.find("undefinedThing"), std::string::npos) << "the compiler's own words: " << reply;

    EXPECT_EQ(demo.ufoShader, oldUfo);
    EXPECT_EQ(demo.renderer->getShader(oldUfo).program, oldUfoProgram);
    // The broken text has no modelMat, so finding it proves that the old program is still in
    // place.
    EXPECT_TRUE(active(demo.ufoShader, "modelMat")) << "the old saucer shader still works";
    EXPECT_TRUE(active(demo.lightingShader, "Bump"));
    // The earlier line is still the log's only one.
    ASSERT_EQ(getLogLineCount(), 1u);
    EXPECT_STREQ(getLogLine(0), "an earlier line");
    // This flag is not part of the fixture and outlives the test, so it goes back to false for the
    // next one.
    loaded = false;
}

// One command that is known and one that is not: the demo's own handling of "reload" must not
// swallow the first or claim the second.
TEST_F(DemoShaderGLTest, OtherCommandsStillReachTheFramework) {
    demo.consoleInput = "width";
    String reply;
    EXPECT_TRUE(demo.processCommand(reply));
    demo.consoleInput = "nosuchcommand";
    EXPECT_FALSE(demo.processCommand(reply));
}

}  // namespace
