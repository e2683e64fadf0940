// The demo's rules that need no graphics context: the camera against the
// walls, the corona's fade, the saucer at the start, the GLSL check, the
// menu item, and what init() says about a path it cannot use.

#include "gl/gl_extensions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include "demo/demo_app.h"
#include "scene/particle_system.h"
#include "scene/path.h"
#include "scene/scene.h"
#include "utilities/error_log.h"
#include "framework/menu.h"
#include "geometry/model.h"
#include "geometry_gl/opengl_model.h"
#include "utilities/noise.h"
#include "support/scratch_dir.h"
#include "framework/test_app.h"

namespace {

// A model of one batch: a wall in the plane x = 500 facing the room (-x),
// and one triangle whose index points past the vertices.
Model *wallModel() {
    const float vertices[][5] = {
        {500, -500, -1000, 0, 0}, {500, 500, -1000, 0, 1}, {500, 500, 1000, 1, 1}, {500, -500, 1000, 1, 0},
    };
    // cross(Q - P, R - P) of (0, 2, 1) points to -x.
    const uint16_t indices[] = {0, 2, 1, 0, 3, 2, 0, 1, 9};
    Batch *b = new Batch();
    b->vertexSize = 20;
    b->nVertices = 4;
    b->vertices = new unsigned char[sizeof(vertices)];  // the batch frees with delete[]
    std::memcpy(b->vertices, vertices, sizeof(vertices));
    b->indexSize = 2;
    b->nIndices = 9;
    b->indices = new unsigned char[sizeof(indices)];
    std::memcpy(b->indices, indices, sizeof(indices));
    b->formats.add(AttributeFormat{ATTRIB_VERTEX, ATTRIB_FLOAT, 3, 0, 0});
    b->formats.add(AttributeFormat{ATTRIB_TEXCOORD, ATTRIB_FLOAT, 2, 12, 0});
    Model *m = new Model();
    m->addBatch(b);
    return m;
}

TEST(DemoSceneTest, CameraStopsInFrontOfAWallAndSlidesAlongIt) {
    DemoApp demo;
    Model *wall = wallModel();
    EXPECT_EQ(buildCollisionTree(*wall, demo.bsp), 0u);
    delete wall;
    EXPECT_EQ(demo.bsp.getStatistics().triangles, 2u) << "the triangle with a bad index is left out";

    struct Case {
        const char *what;
        vec3 from, to, expected;
    };
    const Case cases[] = {
        {"open space", vec3(0, 0, 0), vec3(100, 20, 30), vec3(100, 20, 30)},
        {"straight into the wall", vec3(400, 0, 0), vec3(480, 0, 0), vec3(458, 0, 0)},
        {"through the wall", vec3(400, 0, 0), vec3(520, 0, 0), vec3(458, 0, 0)},
        {"along it, diagonally", vec3(440, 10, 0), vec3(490, 10, 300), vec3(458, 10, 300)},
        // A frame's move at setspeed 4000 and more ends far behind the wall:
        // pushed only at its end, the camera would be out of the room.
        {"past the wall by twice the radius", vec3(400, 0, 0), vec3(584, 0, 0), vec3(458, 0, 0)},
        {"far past the wall", vec3(0, 0, 0), vec3(9024, 0, 0), vec3(458, 0, 0)},
        {"sliding along it after hitting it, fast", vec3(400, 0, 0), vec3(1400, 0, 1000), vec3(458, 0, 1000)},
        {"a long move in open space", vec3(-2000, 0, 0), vec3(400, 0, 0), vec3(400, 0, 0)},
        {"shorter than the radius: one push as before", vec3(457, 0, 0), vec3(470, 5, 0), vec3(458, 5, 0)},
    };
    for (const Case &c : cases) {
        demo.position = c.from;
        demo.moveCamera(c.to);
        EXPECT_NEAR(demo.position.x, c.expected.x, 0.01f) << c.what;
        EXPECT_NEAR(demo.position.y, c.expected.y, 0.01f) << c.what;
        EXPECT_NEAR(demo.position.z, c.expected.z, 0.01f) << c.what;
    }
}

// A room with a corner that is not a number gives no tree at all (the load
// then refuses it), and says how many triangles share such corners.
TEST(DemoSceneTest, ARoomWithCornersThatAreNotNumbersGivesNoTree) {
    Model *wall = wallModel();
    float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(wall->getBatch(0)->vertices + 20 * 2 + 4, &nan, sizeof nan);  // y of vertex 2
    BspTree tree;
    EXPECT_EQ(buildCollisionTree(*wall, tree), 2u);
    delete wall;
    EXPECT_EQ(tree.getRoot(), nullptr);
}

TEST(DemoSceneTest, ACameraTargetThatIsNotFiniteLeavesTheCameraWhereItWas) {
    DemoApp demo;
    Model *wall = wallModel();
    buildCollisionTree(*wall, demo.bsp);
    delete wall;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (const vec3 &target : {vec3(inf, 0, 0), vec3(0, nan, 0), vec3(-inf, inf, 0)}) {
        demo.position = vec3(100, 20, 30);
        demo.moveCamera(target);
        EXPECT_EQ(demo.position.x, 100);
        EXPECT_EQ(demo.position.y, 20);
        EXPECT_EQ(demo.position.z, 30);
    }
}

// The fire and the smoke are blended without depth writes, so the farther
// one must go first; the answer follows the distances, not one axis.
TEST(DemoSceneTest, TheFartherParticleSystemIsDrawnFirst) {
    const vec3 fire(0, 0, -512), smoke(0, -400, 768);
    struct Case {
        const char *what;
        vec3 camera;
        bool fireFirst;
    };
    const Case cases[] = {
        {"the start view, on the smoke's side", vec3(430, -160, 0), false},
        {"beside the basin", vec3(0, -300, 700), true},
        {"beside the pedestal", vec3(100, 0, -400), false},
        {"on the smoke's side of z = 0 but nearer the fire", vec3(900, 400, 60), false},
        {"under the ceiling above z = 0, nearer the fire", vec3(0, 450, 300), false},
        {"low above z = 0, nearer the smoke", vec3(0, -400, 100), true},
    };
    for (const Case &c : cases) EXPECT_EQ(c.fireFirst, fireIsFarther(c.camera, fire, smoke)) << c.what;
}

// Whether the smoke goes through its half-resolution pass follows how many
// windows' worth of pixels its sprites cover: each sprite clipped to the
// window, nothing for sprites behind the camera, overlaps counted per sprite.
TEST(DemoSceneTest, SpriteCoverageCountsWindowsOfPixels) {
    // The camera at the origin looking along +z; a 90-degree square view, so
    // a sprite of half-edge d at distance d just fills the window.
    const mat4 view = identity4();
    const mat4 projection = perspectiveMatrix(1.5707963f, 1.0f, 0.1f, 1000.0f);
    struct Sprite {
        vec3 pos;
        float size;
    };
    struct Case {
        const char *what;
        std::vector<Sprite> sprites;
        float windows;
    };
    const Case cases[] = {
        {"none", {}, 0.0f},
        {"one that just fills the window", {{vec3(0, 0, 10), 10}}, 1.0f},
        {"half the width and height: a quarter", {{vec3(0, 0, 10), 5}}, 0.25f},
        {"centred on the right edge: half of it inside", {{vec3(10, 0, 10), 10}}, 0.5f},
        {"centred on the top right corner", {{vec3(10, 10, 10), 10}}, 0.25f},
        {"wholly off to the left", {{vec3(-30, 0, 10), 10}}, 0.0f},
        {"far larger than the window, close by: clipped to one", {{vec3(0, 0, 1), 500}}, 1.0f},
        {"behind the camera", {{vec3(0, 0, -10), 10}}, 0.0f},
        {"in front of the near plane", {{vec3(0, 0, 0.05f), 10}}, 0.0f},
        {"three on top of each other count three times", {{vec3(0, 0, 10), 10}, {vec3(0, 0, 20), 20},
                                                          {vec3(0, 0, 5), 50}}, 3.0f},
    };
    for (const Case &c : cases) {
        ParticleSystem system;
        float time = 0;
        for (const Sprite &s : c.sprites) {
            // One particle that stays where it is born, of the given size.
            system.emitterPos = s.pos;
            system.speed = system.speedSpread = 0;
            system.size = s.size;
            system.sizeSpread = 0;
            system.life = 100;
            system.lifeSpread = 0;
            system.spawnRate = 1;
            system.update(time += 1);
        }
        ASSERT_EQ(system.getParticleCount(), c.sprites.size()) << c.what;
        EXPECT_NEAR(spriteCoverage(system, view, projection, 0.1f), c.windows, 1e-4f) << c.what;
    }
    // Turned round, the one in front is behind.
    ParticleSystem system;
    system.emitterPos = vec3(0, 0, 10);
    system.speed = system.speedSpread = 0;
    system.spawnRate = 1;
    system.update(1);
    EXPECT_GT(spriteCoverage(system, view, projection, 0.1f), 0.0f);
    EXPECT_EQ(spriteCoverage(system, rotateZXY(0, 3.14159265f, 0), projection, 0.1f), 0.0f);
}

TEST(DemoSceneTest, CameraStartsAtTheRoomsEntranceLookingAtTheFire) {
    DemoApp demo;
    demo.position = vec3(1, 2, 3);
    demo.wx = demo.wz = 1;
    demo.resetCamera();
    EXPECT_EQ(demo.position.x, 430);
    EXPECT_EQ(demo.position.y, -160);
    EXPECT_EQ(demo.position.z, 0);
    EXPECT_EQ(demo.wx, 0);
    EXPECT_EQ(demo.wy, 2.43f);
    EXPECT_EQ(demo.wz, 0);
}

// Frame by frame, as drawFrame runs it.
float fadeAfter(float fade, bool hidden, float seconds, int frames) {
    for (int i = 0; i < frames; i++) fade = nextCoronaFade(fade, hidden, seconds / frames);
    return fade;
}

TEST(DemoSceneTest, CoronaFadesOutOverASecondAndBackInAFifth) {
    struct Case {
        const char *what;
        float start;
        bool hidden;
        float seconds;
        int frames;
        float low, high;
    };
    const Case cases[] = {
        {"hidden for a second at 60 frames per second: 1 %", 1.0f, true, 1.0f, 60, 0.0099f, 0.0101f},
        {"hidden for a second in 7 uneven-free frames: still 1 %", 1.0f, true, 1.0f, 7, 0.0099f, 0.0101f},
        {"hidden for half a second: 10 %", 1.0f, true, 0.5f, 30, 0.099f, 0.101f},
        {"seen for a fifth of a second: full", 0.0f, false, 0.2f, 12, 0.999f, 1.0f},
        {"seen for a tenth: half way", 0.0f, false, 0.1f, 6, 0.499f, 0.501f},
        {"seen longer: never above 1", 0.5f, false, 2.0f, 120, 1.0f, 1.0f},
    };
    for (const Case &c : cases) {
        const float fade = fadeAfter(c.start, c.hidden, c.seconds, c.frames);
        EXPECT_GE(fade, c.low) << c.what;
        EXPECT_LE(fade, c.high) << c.what;
    }
}

TEST(DemoSceneTest, AtTimeZeroTheSaucerSitsOnTheFirstKeyTurnedAboutZAlone) {
    initNoise();
    const float keys[] = {100, -200, 300, 0, 0, 0, 50, 60, 70};
    Path path;
    path.set(keys, 9, 3);
    const mat4 m = saucerTransform(path, 0);
    EXPECT_EQ(m(0, 3), 100);
    EXPECT_EQ(m(1, 3), -200);
    EXPECT_EQ(m(2, 3), 300);
    const float angle = noise1(13.41f);
    ASSERT_NE(angle, 0.0f) << "the noise tables were not filled";
    const mat4 rz = rotateZXY(0, 0, angle);
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) EXPECT_NEAR(m(r, c), rz(r, c), 1e-6) << r << ", " << c;
    }
    EXPECT_NEAR(m(2, 2), 1, 1e-6);
    float normMat[9];
    upperLeft3x3(m, normMat);
    EXPECT_EQ(normMat[1], m(0, 1));
    EXPECT_EQ(normMat[5], m(1, 2));

    // A path the saucer cannot use leaves it at the origin.
    Path twoFloats;
    twoFloats.set(keys, 8, 2);
    const mat4 still = saucerTransform(twoFloats, 0.7f);
    EXPECT_EQ(still(0, 3), 0);
    EXPECT_EQ(still(1, 3), 0);
    EXPECT_EQ(still(2, 3), 0);
}

TEST(DemoSceneTest, GlslCheckNamesTheFourExtensionsWhenOneIsMissing) {
    bool *const flags[] = {&GL_ARB_shader_objects, &GL_ARB_vertex_shader, &GL_ARB_fragment_shader,
                           &GL_ARB_shading_language_100};
    for (bool *off : flags) {
        for (bool *f : flags) *f = true;
        clearLog();
        EXPECT_TRUE(checkGLSLSupport());
        EXPECT_EQ(getLogLineCount(), 0u);

        *off = false;
        EXPECT_FALSE(checkGLSLSupport());
        ASSERT_EQ(getLogLineCount(), 1u);
        EXPECT_STREQ(getLogLine(0),
                     "No GLSL support (GL_ARB_shader_objects, GL_ARB_vertex_shader, GL_ARB_fragment_shader, "
                     "GL_ARB_shading_language_100)");
    }
    for (bool *f : flags) *f = false;
    clearLog();
}

TEST(DemoSceneTest, DrawCoronasIsTheFirstItemOfTheRootPage) {
    DemoApp demo;
    demo.initMenu();
    Menu *root = demo.menu->getRoot();
    ASSERT_GE(root->getItemCount(), 2u);
    EXPECT_STREQ(root->getItem(0)->getText(), "Draw coronas: False");
    EXPECT_EQ(root->getItem(0)->value, &demo.drawCoronas);
    EXPECT_STREQ(root->getItem(1)->getText(), "Toggle Fullscreen");
    root->toggle();
    EXPECT_TRUE(demo.drawCoronas);
}

// init() in a data folder of its own: no models there, and a path file the
// test writes.
class DemoInitTest : public ScratchDirTest {
protected:
    void SetUp() override {
        ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        clearLog();
    }
    void TearDown() override {
        EXPECT_EQ(chdir(previous), 0);
        clearLog();
    }
    void writePath(int32_t count, int32_t keySize, int floats) {
        std::FILE *f = std::fopen("ufoPath.pth", "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(&count, 4, 1, f);
        std::fwrite(&keySize, 4, 1, f);
        for (int i = 0; i < floats; i++) {
            const float v = float(i);
            std::fwrite(&v, 4, 1, f);
        }
        std::fclose(f);
    }
    // init() on a new demo; the log's lines.
    std::vector<std::string> init() {
        DemoApp demo;
        EXPECT_TRUE(demo.init());
        EXPECT_EQ(demo.room->getBatchCount(), 0u);
        EXPECT_FALSE(demo.drawCoronas);
        EXPECT_EQ(demo.lightPos.y, 150);
        demo.exit();
        std::vector<std::string> lines;
        for (unsigned int i = 0; i < getLogLineCount(); i++) lines.push_back(getLogLine(i));
        clearLog();
        return lines;
    }
    char previous[4096];
};

TEST_F(DemoInitTest, APathTheSaucerCannotFollowIsReportedInOneLine) {
    struct Case {
        const char *what;
        int32_t count, keySize;
        int floats;
        const char *line;  // null: nothing to say
    };
    const Case cases[] = {
        {"a good path", 6, 3, 6, nullptr},
        {"missing", -1, 0, 0, "ufoPath.pth cannot be opened: the saucer stays at the origin"},
        {"short", 9, 3, 6, "ufoPath.pth holds fewer floats than it states: the saucer stays at the origin"},
        {"two floats per key", 6, 2, 6,
         "ufoPath.pth has 2 float(s) per key, a position needs 3: the saucer stays at the origin"},
        {"no keys", 0, 3, 0, "ufoPath.pth holds no keys: the saucer stays at the origin"},
    };
    for (const Case &c : cases) {
        std::remove("ufoPath.pth");
        if (c.count >= 0) writePath(c.count, c.keySize, c.floats);
        const std::vector<std::string> lines = init();
        if (c.line == nullptr) {
            EXPECT_TRUE(lines.empty()) << c.what;
        } else {
            ASSERT_EQ(lines.size(), 1u) << c.what;
            EXPECT_EQ(lines[0], c.line) << c.what;
        }
    }
}

}  // namespace

// The whole start on the scripted platform, which has no GL: the context
// cannot be made, so no GLSL extension is there, and the start ends in the
// error box with the GLSL line and status 1, after init() and before any
// frame.
class DemoStartTest : public FrameworkTest {};

TEST_F(DemoStartTest, WithoutGLTheStartFailsWithTheGlslLineAndStatusOne) {
    ScratchDir scratch;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(scratch.path().c_str()), 0);
    app = new DemoApp();
    RunOptions run;
    run.frameLimit = 5;
    const int status = appMain(run);
    EXPECT_EQ(chdir(previous), 0);

    EXPECT_EQ(status, 1);
    ASSERT_FALSE(sp.messageBoxes.empty());
    const ScriptedPlatform::MessageBoxRecord &box = sp.messageBoxes.back();
    EXPECT_EQ(box.caption, "Error");
    EXPECT_NE(box.text.find("No GLSL support (GL_ARB_shader_objects, GL_ARB_vertex_shader, GL_ARB_fragment_shader, "
                            "GL_ARB_shading_language_100)\n"),
              std::string::npos)
        << box.text;
    // The missing path was said too, at init().
    EXPECT_NE(box.text.find("ufoPath.pth cannot be opened"), std::string::npos) << box.text;
    EXPECT_EQ(app, nullptr);
}
