// DemoApp: the application of the program. It fills the framework's hooks
// with the scene: a stone room of three bump-mapped batches lit per pixel by
// one fixed point light and shadowed by a precomputed light volume map, a
// saucer that follows a looping key-frame path and wobbles by noise, an
// additive flame and an alpha-blended smoke column, and a corona around the
// light that fades while a wall hides it. The camera is a sphere that
// slides along the walls.
//
// Rule: models, particle systems, the tree and the path live from init() to
// exit(), and the light volume map from the first load() to the end (across
// window recreations); textures, shaders and buffers belong to one window's
// context and are made again by every load().
#pragma once

#include "scene/light_volume.h"
#include "scene/light_volume_resource.h"
#include "scene/path.h"
#include "geometry/bsp_tree.h"
#include "opengl/opengl_app.h"

#include <vector>

class OpenGLModel;
class ParticleSystem;
class String;

// The corona's visibility, kept across frames: 1 at start.
extern float coronaFade;

// The camera's near plane.
constexpr float DEMO_NEAR_PLANE = 0.1f;

// Where the smoke's sprites would blend more than this many windows' worth
// of pixels (spriteCoverage), they are drawn at half the resolution (a
// quarter of the pixels) and composited: inside the column dozens of sprites
// each cover the whole window, and on a software rasteriser that fill is
// most of the frame. Below it the smoke goes straight into the window, as it
// always did: the fixed cost of the detour (the walls' depth again, one
// full-window quad) outweighs what it saves. Timed on llvmpipe at poses of
// the flight, both ways: the direct path is faster up to about 7 windows,
// the two are even at 7 to 8, the detour wins from 10 on (by 1.2 to 3.6 ms
// a frame at 10 to 20 windows).
constexpr float SMOKE_OFFSCREEN_WINDOWS = 8.0f;

// Whether the four GLSL extensions are there; otherwise the one log line
// that names them goes to the ErrorLog and the answer is false.
bool checkGLSLSupport();

// Told by drawFrame at the end of each of its passes ("room", "saucer",
// "fire", "smoke", "corona"), for measuring what each costs.
class FramePassObserver {
public:
    virtual ~FramePassObserver() {}
    virtual void passEnded(const char *pass) = 0;
};

class DemoApp : public OpenGLApp {
public:
    DemoApp();
    // Frees the path and the tree; the models and particle systems went in exit().
    ~DemoApp() override;

    // Puts "Draw coronas: " first on the root page, then the standard pages.
    void initMenu() override;
    // Noise, models, the room's tree, the light, both particle systems, the
    // path; always true (a missing model or path leaves an empty one).
    bool init() override;
    // Deletes the particle systems and the models.
    bool exit() override;
    // GLSL check, shaders, font, textures, the light volume map (read from
    // its cache or computed with a progress screen), vertex buffers; false
    // at the first failure, with the reason in the ErrorLog.
    bool load() override;
    // Releases the vertex buffers.
    bool unload() override;
    // Draws the room, the saucer, the particles and the corona.
    bool drawFrame() override;
    // At (430, -160, 0), turned 2.43 about y.
    void resetCamera() override;
    // The proposed position, pushed out of the walls by the camera's radius.
    void moveCamera(const vec3 &newPosition) override;
    // The framework's commands, and "reload": the three shader files read
    // again; one that fails keeps the shader it had, with the compiler's
    // lines in the reply.
    bool processCommand(String &reply) override;

    // Parts of the frame. prepareParticles moves both systems to `time`,
    // sorts the smoke and fills both vertex arrays; where the smoke covers
    // more than a few windows it also draws it into its half-resolution
    // target (drawSmokeTarget), which drawSmoke then composites.
    void prepareParticles();
    void drawParticles();
    // The projection and the camera's view, in the members and in GL, with
    // culling on.
    void setCamera();
    // The room's three batches and the saucer, each with its shader.
    void drawRoom();
    void drawSaucer();
    void drawFire(const float *vertices, unsigned int count);
    // The smoke: the target's composite when prepareParticles drew it
    // there, else drawSmokeSprites straight into the window.
    void drawSmoke(const float *vertices);
    // The smoke's sprites with their blending: with `premultiplied`, the
    // shader gives colour times alpha and the blend adds it (into the
    // render target, whose alpha then gathers the smoke's coverage).
    void drawSmokeSprites(const float *vertices, unsigned int count, bool premultiplied);
    // The smoke's first `count` sprites into the half-resolution target,
    // back in the window afterwards; false (nothing drawn) when no render
    // target can be had. The particle arrays are on before and after.
    bool drawSmokeTarget(const float *vertices, unsigned int count);
    // The target blended over the window with one full-window quad.
    void compositeSmoke();
    // Both in turn; false (nothing drawn) without a target.
    bool drawSmokeOffscreen(const float *vertices, unsigned int count);
    // Draws every pass of the frame once with nothing of the particles,
    // the corona or the text showing, then clears the window and waits for
    // the driver: the end of load() calls it, so that the first frame costs
    // what the others do on drivers that compile at the first draw.
    void warmUpPasses();
    // Whether load() ends with it (tests that compare against frames drawn
    // without it turn it off).
    bool warmUpAtLoad = true;
    // Its part for the half-resolution smoke: the target made, the pass
    // drawn with nothing in it, the window as it was.
    void warmUpSmokeOffscreen();
    void drawCorona(const vec3 &centre, float size, const vec3 &colour);
    void passEnded(const char *pass) {
        if (passObserver != nullptr) passObserver->passEnded(pass);
    }

    BspTree bsp;
    unsigned int roomNonFiniteTriangles = 0;  // the room's triangles with a corner that is not finite
    vec3 lightPos;
    ShaderID lightingShader = SHADER_NONE, smokeShader = SHADER_NONE, ufoShader = SHADER_NONE;
    OpenGLModel *room = nullptr, *ufo = nullptr;
    ParticleSystem *fire = nullptr, *smoke = nullptr;
    Path ufoPath;
    // The saucer's model matrix of the frame being drawn.
    mat4 saucerMatrix;
    TextureID baseTextures[3] = {TEXTURE_NONE, TEXTURE_NONE, TEXTURE_NONE};
    TextureID bumpTextures[3] = {TEXTURE_NONE, TEXTURE_NONE, TEXTURE_NONE};
    TextureID lightVolumeTexture = TEXTURE_NONE;
    TextureID particleTexture = TEXTURE_NONE, ufoTexture = TEXTURE_NONE;
    bool drawCoronas = false;
    // Null but in benchmarks.
    FramePassObserver *passObserver = nullptr;

    // The light volume map's 100 light samples: the generator's draws right
    // after the noise tables, taken at the first load and kept, so that every
    // load asks the cache for the same map.
    LightSamples lightSamples;
    bool lightSamplesDrawn = false;
    // Why init() could not open the room's model file (an errno; 0 when it
    // opened): load() reports it rather than an empty room.
    int roomOpenError = 0;
    // The map itself, kept from the first load to the end (after bsp, which
    // a computation still running reads: it goes first).
    LightVolumeResource lightVolume;

    // The smoke's half-resolution render target (see drawSmoke), made when
    // first needed and again when the window's size changes; the size it
    // was made for, and whether making one of that size failed (then the
    // smoke is drawn straight into the window, as without render targets).
    TextureID smokeTarget = TEXTURE_NONE;
    int smokeTargetWidth = 0, smokeTargetHeight = 0;
    bool smokeTargetFailed = false;
    // This frame's particle vertex arrays, and whether the smoke is in its
    // target (prepareParticles).
    const float *fireVertices = nullptr, *smokeVertices = nullptr;
    bool smokeInTarget = false;
    // The threshold in windows of pixels (benchmarks move it to compare the
    // two paths) and this frame's coverage.
    float smokeOffscreenWindows = SMOKE_OFFSCREEN_WINDOWS;
    float smokeCoverage = 0;

private:
    // The window's size; before its first size message (in load()), the
    // client area's.
    void windowSize(int &w, int &h) const;
    // The particle quads as octagons and their indices, grown as needed and
    // kept (a steady scene allocates nothing a frame).
    std::vector<float> octagonVertices;
    std::vector<unsigned int> octagonIndexArray;
    // The octagons of `count` quads from getVertexArray, drawn as triangles
    // with the three client arrays enabled.
    void drawOctagons(const float *quads, unsigned int count);
    // Reads "lightMap.dds" (or the user's cached one) or computes the map (message box, then the
    // progress screen) and makes lightVolumeTexture. False on failure or
    // when the viewer closed the window meanwhile.
    bool loadLightVolume();
    // One progress frame: the window's messages, a bar with the percentage,
    // the line on a terminal. False once the viewer closed the window.
    bool showProgress(float fraction);
    // "reload": one shader file again.
    void reloadShader(ShaderID &shader, const char *fileName, String &reply);
};
