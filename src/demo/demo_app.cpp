#include "gl/gl_extensions.h"

#include "demo/demo_app.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "scene/particle_system.h"
#include "scene/scene.h"
#include "framework/menu.h"
#include "geometry_gl/opengl_model.h"
#include "renderer/renderer.h"
#include "utilities/error_log.h"
#include "utilities/file_system.h"
#include "utilities/noise.h"
#include "utilities/str.h"
#include "utilities/tokenizer.h"

namespace {

const char *const roomFile = "../Models/Room/Map.kgeo";
const char *const ufoFile = "../Models/UFO2.kgeo";
const char *const pathFile = "ufoPath.pth";

// A shader from its file. The compiler's lines do not say which file they
// are about; a last line does, when the file was read but did not build
// (a file that could not be used says so itself).
bool loadShader(Renderer &renderer, ShaderID &shader, const char *fileName) {
    shader = renderer.addShader(fileName, nullptr);
    if (shader != SHADER_NONE) return true;
    if (renderer.getLastShaderFailure() == Renderer::SHADER_BUILD_FAILED) {
        const std::string line = std::string(fileName) + " did not compile or link";
        addToLog(line.c_str());
    }
    return false;
}

// A line for the ErrorLog and standard error at once: problems that do not
// stop the program but change what it shows.
void reportProblem(const char *text) {
    addToLog(text);
    std::fprintf(stderr, "%s\n", text);
}

}  // namespace

float coronaFade = 1.0f;

bool checkGLSLSupport() {
    if (GL_ARB_shader_objects && GL_ARB_vertex_shader && GL_ARB_fragment_shader && GL_ARB_shading_language_100) {
        return true;
    }
    addToLog("No GLSL support (GL_ARB_shader_objects, GL_ARB_vertex_shader, GL_ARB_fragment_shader, "
             "GL_ARB_shading_language_100)\n");
    return false;
}

DemoApp::DemoApp() : lightPos(0, 0, 0) {}

DemoApp::~DemoApp() {}

void DemoApp::initMenu() {
    menu->getRoot()->addItem("Draw coronas: ", &drawCoronas, MENU_BOOL);
    BaseApp::initMenu();
}

bool DemoApp::init() {
    initNoise();

    ufo = new OpenGLModel();
    ufo->loadFromFile(ufoFile);
    for (unsigned int i = 0; i < ufo->getBatchCount(); i++) ufo->getBatch(i)->computeNormals();

    room = new OpenGLModel();
    roomOpenError = room->loadFromFile(roomFile) ? 0 : (errno != 0 ? errno : ENOENT);
    roomNonFiniteTriangles = buildCollisionTree(*room, bsp);

    lightPos = SCENE_LIGHT_POS;

    fire = new ParticleSystem();
    fire->spawnRate = 50;
    fire->speed = 250;
    fire->speedSpread = 10;
    fire->life = 1;
    fire->lifeSpread = 0;
    fire->directionalForce = vec3(0, 100, 0);
    fire->friction = 1.0f;
    fire->emitterPos = vec3(0, 0, -512);
    fire->size = 50;
    fire->sizeSpread = 25;
    for (int b = 0; b < 6; b++) {
        fire->setColor(b, vec4(0.1f * b, 0.02f * b, 0, 0));
        fire->setColor(6 + b, vec4(0.6f, 0.1f * b + 0.12f, 0.04f * b, 0));
    }

    smoke = new ParticleSystem();
    smoke->spawnRate = 20;
    smoke->speed = 450;
    smoke->speedSpread = 0;
    smoke->life = 3;
    smoke->lifeSpread = 0;
    smoke->directionalForce = vec3(0, -100, 0);
    smoke->friction = 0.98f;
    smoke->emitterPos = vec3(0, -400, 768);
    smoke->size = 180;
    smoke->sizeSpread = 0;
    for (int i = 0; i < 12; i++) smoke->setColor(i, vec4(0.5f, 0.5f, 0.5f, i / 11.0f));

    // The saucer needs whole keys of at least a position; anything else
    // keeps it at the origin, and the viewer is told why.
    String reason;
    std::string line;
    if (!ufoPath.load(pathFile, &reason)) {
        line = std::string(pathFile) + " " + reason.getString() + ": the saucer stays at the origin";
    } else if (ufoPath.getKeySize() < 3) {
        line = std::string(pathFile) + " has " + std::to_string(ufoPath.getKeySize()) +
               " float(s) per key, a position needs 3: the saucer stays at the origin";
    } else if (ufoPath.getKeyCount() == 0) {
        line = std::string(pathFile) + " holds no keys: the saucer stays at the origin";
    }
    if (!line.empty()) reportProblem(line.c_str());

    drawCoronas = false;
    return true;
}

bool DemoApp::exit() {
    delete fire;
    delete smoke;
    delete ufo;
    delete room;
    fire = smoke = nullptr;
    ufo = room = nullptr;
    return true;
}

bool DemoApp::load() {
    // The smoke's render target belonged to the last context, if any.
    smokeTarget = TEXTURE_NONE;
    smokeTargetWidth = smokeTargetHeight = 0;
    smokeTargetFailed = false;
    if (!checkGLSLSupport()) return false;

    if (!loadShader(*renderer, lightingShader, "lighting.shd")) return false;
    if (!loadShader(*renderer, smokeShader, "smoke.shd")) return false;
    if (!loadShader(*renderer, ufoShader, "ufo.shd")) return false;

    loadFont("../Textures/Fonts/Future.font", "../Textures/Fonts/Future.dds");

    // Read side by side (the three height maps become normal maps, most of
    // the load's time), made in this order; the first that fails ends the
    // load with its reason.
    TextureID *const members[] = {&baseTextures[0], &bumpTextures[0], &baseTextures[1], &bumpTextures[1],
                                  &baseTextures[2], &bumpTextures[2], &particleTexture, &ufoTexture};
    const char *const files[] = {"../Textures/floor.dds",   "../Textures/floorBump.png",    "../Textures/synbr05.dds",
                                 "../Textures/synbr01Bump.png", "../Textures/stone34.dds", "../Textures/stone34Bump.png",
                                 "../Textures/Particle.png", "../Textures/ufo.dds"};
    const unsigned int flags[] = {0, TEX_NORMALMAP, 0, TEX_NORMALMAP, 0, TEX_NORMALMAP, 0, 0};
    constexpr size_t textureCount = sizeof(files) / sizeof(files[0]);
    TextureID ids[textureCount];
    const size_t made = renderer->addTextures(files, flags, textureCount, ids);
    for (size_t i = 0; i < textureCount; i++) *members[i] = ids[i];
    if (made < textureCount) return false;

    // Every frame draws batches 0, 1 and 2 with their texture pairs; the
    // check comes before the long light volume computation.
    if (roomOpenError != 0) {
        const std::string line = std::string(roomFile) + " cannot be opened (" +
                                 files::describeError(roomOpenError) + ")";
        addToLog(line.c_str());
        return false;
    }
    if (room->getBatchCount() < 3) {
        std::string line = std::string(roomFile) + " holds " + std::to_string(room->getBatchCount()) +
                           " batch(es); the room needs 3 (floor, brick walls, stone)";
        addToLog(line.c_str());
        return false;
    }

    // Walls with corners that are no numbers would be holes for the camera
    // and the light, and the map computed around them meaningless.
    if (roomNonFiniteTriangles > 0) {
        const std::string line = std::string(roomFile) + " holds " + std::to_string(roomNonFiniteTriangles) +
                                 " triangle(s) with a corner that is not a finite number; the room cannot be used";
        addToLog(line.c_str());
        return false;
    }

    if (!loadLightVolume()) return false;

    room->createBuffers();
    ufo->createBuffers();
    if (warmUpAtLoad) warmUpPasses();
    return true;
}

bool DemoApp::unload() {
    if (renderer != nullptr && smokeTarget != TEXTURE_NONE) renderer->removeTexture(smokeTarget);
    smokeTarget = TEXTURE_NONE;
    ufo->deleteBuffers();
    room->deleteBuffers();
    return true;
}

void DemoApp::resetCamera() {
    position = SCENE_START_POS;
    wx = 0;
    wy = SCENE_START_WY;
    wz = 0;
}

void DemoApp::moveCamera(const vec3 &newPosition) {
    position = moveSphere(bsp, position, newPosition, CAMERA_RADIUS);
}

bool DemoApp::processCommand(String &reply) {
    Tokenizer tokenizer(1);
    tokenizer.setString(consoleInput);
    const char *word = tokenizer.next(isAlphabetical);
    if (word == nullptr || !equalsIgnoringCase(word, "reload")) return OpenGLApp::processCommand(reply);
    if (renderer == nullptr || !loaded) {
        reply += "Nothing to reload";
        return true;
    }
    reloadShader(lightingShader, "lighting.shd", reply);
    reloadShader(smokeShader, "smoke.shd", reply);
    reloadShader(ufoShader, "ufo.shd", reply);
    return true;
}

void DemoApp::reloadShader(ShaderID &shader, const char *fileName, String &reply) {
    // The compiler's lines go to the ErrorLog; they are taken from there
    // into the reply, and the log is left as it was.
    const unsigned int before = getLogLineCount();
    std::vector<std::string> kept;
    for (unsigned int i = 0; i < before; i++) kept.push_back(getLogLine(i));

    const ShaderID fresh = renderer->addShader(fileName, nullptr);
    if (reply.getLength() > 0) reply += "\n";
    if (fresh != SHADER_NONE) {
        renderer->removeShader(shader);
        shader = fresh;
        reply += "Reloaded ";
        reply += fileName;
    } else {
        reply += fileName;
        reply += " failed, the old shader stays:";
        for (unsigned int i = before; i < getLogLineCount(); i++) {
            reply += "\n";
            reply += getLogLine(i);
        }
    }
    clearLog();
    for (const std::string &line : kept) addToLog(line.c_str());
}
