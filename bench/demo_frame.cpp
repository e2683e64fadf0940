// The demo's frame against its baselines, run in the demo's data folder
// (or anywhere: it then goes to the build's data folder) under a display,
// with the light volume map cached:
//
//   bench_demo_frame [ROUNDS] [RECORDING]      (default 3, flythrough.dem)
//
// Each round runs, as separate processes, the demo program's --benchmark
// pass through the recording, the same pass drawn by this program with
// plain GL calls ("bare", below), and the test window program's
// --benchmark pass (the start-up baseline); one more pass of the demo in
// this program counts heap allocations per frame. It prints the figures of
// every run, their medians over the rounds and the ratios
// demo / bare (frame time) and demo / test window (start-up). On a loaded
// machine the wall times of separate runs differ by more than the
// frame paths do; the CPU time each run's process spent (all its threads,
// the rasteriser's included) divided by its frames is steadier, and both
// passes load the same way, so its ratio is given beside.
//
//   bench_demo_frame bare RECORDING [PNG [STEP]]  the plain-GL pass alone,
//                                    its frame times in RECORDING.bare.csv
//                                    (and its last frame as a picture); with
//                                    STEP the clock advances STEP seconds a
//                                    frame, as the demo's --time-step does,
//                                    so a picture can be set beside the
//                                    demo's of the same frame
//   bench_demo_frame count RECORDING   the counting pass alone
//   bench_demo_frame startup N [RECORDING]  start-up alone: N starts of the
//                                     demo and of the test window in turn
//
// The bare pass makes its resources through the demo itself (DemoApp's
// init and load: the same models, vertex buffers, textures, shaders, light
// volume, particle systems and path) and then draws every frame as the
// demo does, but with plain GL calls: no application hooks, no renderer
// selection or state comparisons, uniform and sampler locations looked up
// once. The frame times are taken the same way as the demo's (from the
// end of one frame to the end of the next, the first from its start).
//
// The counting pass replaces operator new and malloc in this program: it
// counts C++ allocations (ours and the driver's LLVM) and every malloc of
// the process (ours, the C library's, SDL's, Mesa's, the X client's).
// Steady frames are the second half of the recording, when the particle
// arrays have long reached their size. The bare pass counts the same way:
// what it allocates a frame is the driver's and the window system's, the
// floor for the demo's count.
#include "gl/gl_extensions.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "program/benchmark_mode.h"
#include "demo/demo_app.h"
#include "scene/particle_system.h"
#include "scene/scene.h"
#include "framework/app_main.h"
#include "framework/app_state.h"
#include "framework/demo_recording.h"
#include "framework/frame_benchmark.h"
#include "framework/frame_rate.h"
#include "geometry_gl/opengl_model.h"
#include "opengl/font.h"
#include "platform/sdl/sdl_platform.h"
#include "renderer/opengl_renderer.h"

// Allocation counters ---------------------------------------------------------

namespace {
std::atomic<uint64_t> newCalls{0};
std::atomic<uint64_t> mallocCalls{0};
}  // namespace

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
void __libc_free(void *p);

void *malloc(size_t size) {
    mallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void *calloc(size_t count, size_t size) {
    mallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void *realloc(void *p, size_t size) {
    mallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
void free(void *p) { __libc_free(p); }
}

void *operator new(size_t size) {
    newCalls.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void *operator new[](size_t size) { return operator new(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t) noexcept { std::free(p); }

namespace {

// Frame times, and the allocations of every frame (from the end of the
// previous frame to the end of this one, like its time).
class CountingClock : public FrameTimeRecorder {
public:
    CountingClock(uint64_t frequency, unsigned int frames) : FrameTimeRecorder(frequency, 0, frames) {
        news.reserve(frames);
        mallocs.reserve(frames);
    }
    void frameStarted(uint64_t stamp) override {
        if (!begun) {
            begun = true;
            platform->setSwapInterval(0);
            lastNew = newCalls.load();
            lastMalloc = mallocCalls.load();
        }
        FrameTimeRecorder::frameStarted(stamp);
    }
    void frameEnded(uint64_t stamp) override {
        FrameTimeRecorder::frameEnded(stamp);
        const uint64_t n = newCalls.load(), m = mallocCalls.load();
        news.push_back(n - lastNew);
        mallocs.push_back(m - lastMalloc);
        lastNew = n;
        lastMalloc = m;
    }
    std::vector<uint64_t> news, mallocs;

private:
    bool begun = false;
    uint64_t lastNew = 0, lastMalloc = 0;
};

void printSteadyAllocations(const char *pass, const std::vector<uint64_t> &news, const std::vector<uint64_t> &mallocs) {
    const size_t n = news.size(), first = n / 2;
    uint64_t newSum = 0, mallocSum = 0, newMax = 0, framesWithNew = 0;
    for (size_t i = first; i < n; i++) {
        newSum += news[i];
        mallocSum += mallocs[i];
        newMax = std::max(newMax, news[i]);
        framesWithNew += news[i] > 0;
    }
    const double steady = double(n - first);
    std::printf("%s steady frames: %zu (frames %zu to %zu)\n", pass, n - first, first, n - 1);
    std::printf("%s operator new per steady frame: %.3f (max %llu, in %llu frames)\n", pass,
                steady > 0 ? double(newSum) / steady : 0.0, (unsigned long long) newMax,
                (unsigned long long) framesWithNew);
    std::printf("%s malloc per steady frame (whole process): %.3f\n", pass,
                steady > 0 ? double(mallocSum) / steady : 0.0);
}

bool openDisplay(SdlPlatform &sdl) {
    sdl.setDialogsEnabled(false);
    std::string reason;
    if (!sdl.openDisplay(reason)) {
        std::fprintf(stderr, "bench_demo_frame: no display (%s)\n", reason.c_str());
        return false;
    }
    platform = &sdl;
    return true;
}

// The demo through the framework's loop, counting allocations.
int countPass(const char *recording) {
    unsigned int frames = 0;
    if (!checkBenchmark("bench_demo_frame", recording, frames)) return 1;
    SdlPlatform sdl;
    if (!openDisplay(sdl)) return 1;
    app = new DemoApp();
    if (!app->startPlayback(recording)) return 1;
    CountingClock clock(platform->getCounterFrequency(), frames);
    RunOptions run;
    run.frameObserver = &clock;
    run.frameLimit = frames;
    const int code = appMain(run);
    if (code != 0 || clock.frameTimesMs().size() != frames) return 1;
    std::fputs(formatFrameTimeStats(recording, computeFrameTimeStats(clock.frameTimesMs())).c_str(), stdout);
    printSteadyAllocations("demo", clock.news, clock.mallocs);
    return 0;
}

// The bare pass ----------------------------------------------------------------

struct Program {
    GLhandleARB handle = 0;
    GLint lightPos = -1, camPos = -1, scale = -1, modelMat = -1, normMat = -1, premultiplied = -1;
};

// Locations once, and the samplers on the units the demo's draws give
// them (in the order the draws name them).
Program programOf(const Renderer &renderer, ShaderID id, const std::vector<const char *> &samplers) {
    Program p;
    p.handle = renderer.getShader(id).program;
    glUseProgramObjectARB(p.handle);
    for (size_t unit = 0; unit < samplers.size(); unit++) {
        const GLint loc = glGetUniformLocationARB(p.handle, samplers[unit]);
        if (loc >= 0) glUniform1iARB(loc, GLint(unit));
    }
    p.lightPos = glGetUniformLocationARB(p.handle, "lightPos");
    p.camPos = glGetUniformLocationARB(p.handle, "camPos");
    p.scale = glGetUniformLocationARB(p.handle, "scale");
    p.modelMat = glGetUniformLocationARB(p.handle, "modelMat");
    p.normMat = glGetUniformLocationARB(p.handle, "normMat");
    p.premultiplied = glGetUniformLocationARB(p.handle, "premultiplied");
    glUseProgramObjectARB(0);
    return p;
}

GLenum componentType(uint32_t format) { return format == ATTRIB_UBYTE ? GL_UNSIGNED_BYTE : GL_FLOAT; }

GLenum clientArray(uint32_t type) {
    switch (type) {
        case ATTRIB_NORMAL: return GL_NORMAL_ARRAY;
        case ATTRIB_TEXCOORD: return GL_TEXTURE_COORD_ARRAY;
        case ATTRIB_COLOR: return GL_COLOR_ARRAY;
        default: return GL_VERTEX_ARRAY;
    }
}

// One batch from its vertex buffers, as the demo's batches draw.
void drawBatch(const OpenGLBatch &b) {
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, b.vertexBuffer);
    for (unsigned int i = 0; i < b.formats.getCount(); i++) {
        const AttributeFormat &f = b.formats[i];
        const GLvoid *at = reinterpret_cast<const GLvoid *>(uintptr_t(f.offset));
        const GLsizei stride = GLsizei(b.vertexSize);
        switch (f.type) {
            case ATTRIB_VERTEX: glVertexPointer(GLint(f.size), GL_FLOAT, stride, at); break;
            case ATTRIB_NORMAL: glNormalPointer(GL_FLOAT, stride, at); break;
            case ATTRIB_TEXCOORD:
                glClientActiveTextureARB(GL_TEXTURE0_ARB + f.index);
                glTexCoordPointer(GLint(f.size), GL_FLOAT, stride, at);
                break;
            case ATTRIB_COLOR: glColorPointer(GLint(f.size), componentType(f.format), stride, at); break;
        }
        glEnableClientState(clientArray(f.type));
    }
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, b.indexBuffer);
    glDrawElements(GL_TRIANGLES, GLsizei(b.nIndices), b.indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, nullptr);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    for (unsigned int i = 0; i < b.formats.getCount(); i++) {
        const AttributeFormat &f = b.formats[i];
        if (f.type == ATTRIB_TEXCOORD) glClientActiveTextureARB(GL_TEXTURE0_ARB + f.index);
        glDisableClientState(clientArray(f.type));
    }
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

void bind(int unit, GLenum target, GLuint texture) {
    glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    glBindTexture(target, texture);
}

void particlePointers(const float *vertices) {
    glVertexPointer(3, GL_FLOAT, PARTICLE_VERTEX_BYTES, vertices);
    glTexCoordPointer(2, GL_FLOAT, PARTICLE_VERTEX_BYTES, vertices + 3);
    glColorPointer(4, GL_FLOAT, PARTICLE_VERTEX_BYTES, vertices + 5);
}

void uniform3(GLint loc, const vec3 &v) {
    if (loc >= 0) glUniform3fvARB(loc, 1, &v.x);
}

// The half-resolution smoke target as the demo's: an RGBA8 colour texture,
// filtered linearly and clamped, with a 24-bit depth buffer, in a
// framebuffer object (the window's context throughout).
struct SmokeTarget {
    GLuint texture = 0, depth = 0, framebuffer = 0;
    int width = 0, height = 0;
};

bool makeSmokeTarget(SmokeTarget &t, int windowWidth, int windowHeight) {
    if (!GL_EXT_framebuffer_object) return false;
    t.width = (windowWidth + 1) / 2;
    t.height = (windowHeight + 1) / 2;
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glGenTextures(1, &t.texture);
    glBindTexture(GL_TEXTURE_2D, t.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffersEXT(1, &t.depth);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, t.depth);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, t.width, t.height);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    glGenFramebuffersEXT(1, &t.framebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, t.framebuffer);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, t.texture, 0);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, t.depth);
    const bool complete = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    return complete;
}

void ignoreMessage(const Message &) {}

int barePass(const char *recording, const char *lastFramePng, float fixedStep) {
    unsigned int frameCount = 0;
    if (!checkBenchmark("bench_demo_frame", recording, frameCount)) return 1;
    SdlPlatform sdl;
    if (!openDisplay(sdl)) return 1;

    // The demo makes the scene and its GL resources; only its objects are
    // used afterwards.
    DemoApp *demo = new DemoApp();
    app = demo;
    if (!demo->loadDemo(recording)) return 1;
    const DemoFrame *frames = demo->demoFrames;
    if (!sdl.registerWindowClass(ignoreMessage) || !sdl.createWindow("bare", 0, 0, 800, 600, true)) return 1;
    GLAttributes wanted, granted;
    if (!sdl.createGLContext(wanted, granted)) return 1;
    sdl.getClientSize(width, height);
    initExtensions();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glFrontFace(GL_CW);
    glViewport(0, 0, width, height);
    demo->renderer = new OpenGLRenderer();
    if (!demo->init() || !demo->load()) {
        std::fprintf(stderr, "bench_demo_frame: the demo's data did not load (run in data/Demo)\n");
        return 1;
    }
    Renderer &r = *demo->renderer;
    const Program lighting = programOf(r, demo->lightingShader, {"Base", "Bump", "LightVolume"});
    const Program ufo = programOf(r, demo->ufoShader, {"Base", "LightVolume"});
    const Program smoke = programOf(r, demo->smokeShader, {"Base", "LightVolume"});
    SmokeTarget smokeTarget;
    if (!makeSmokeTarget(smokeTarget, width, height)) {
        std::fprintf(stderr, "bench_demo_frame: no framebuffer object for the smoke's target\n");
        return 1;
    }
    auto tex = [&r](TextureID id) { return r.getTexture(id).glTexID; };
    const GLuint lightVolume = tex(demo->lightVolumeTexture), particle = tex(demo->particleTexture);
    const GLuint font = tex(demo->fontTexture);
    GLuint base[3], bump[3];
    for (int i = 0; i < 3; i++) {
        base[i] = tex(demo->baseTextures[i]);
        bump[i] = tex(demo->bumpTextures[i]);
    }
    OpenGLModel &room = *demo->room, &saucer = *demo->ufo;
    ParticleSystem &fire = *demo->fire, &smokeSystem = *demo->smoke;
    const vec3 lightPos = demo->lightPos;

    // Fixed function (the fire, the text) samples unit 0 only.
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);

    GLfloat windowClear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, windowClear);

    // The sprites as the demo draws them: octagons cut from the quads.
    std::vector<float> fireOctagons, smokeOctagons;
    std::vector<unsigned int> octagonIndexArray;
    auto octagons = [&](const float *quads, unsigned int count, std::vector<float> &out) {
        const size_t floats = size_t(count) * OCTAGON_VERTICES * PARTICLE_VERTEX_FLOATS;
        if (out.size() < floats) out.resize(floats);
        if (octagonIndexArray.size() < size_t(count) * OCTAGON_INDICES) {
            octagonIndexArray.resize(size_t(count) * OCTAGON_INDICES);
            octagonIndices(count, octagonIndexArray.data());
        }
        quadsToOctagons(quads, count, out.data());
        return out.data();
    };
    auto drawOctagons = [&](const float *vertices, unsigned int count) {
        particlePointers(vertices);
        glDrawElements(GL_TRIANGLES, GLsizei(size_t(count) * OCTAGON_INDICES), GL_UNSIGNED_INT,
                       octagonIndexArray.data());
    };

    auto drawSmokeSprites = [&](const float *sprites, unsigned int count, bool premultiplied) {
        glUseProgramObjectARB(smoke.handle);
        bind(0, GL_TEXTURE_2D, particle);
        bind(1, GL_TEXTURE_3D_EXT, lightVolume);
        glBlendFunc(premultiplied ? GL_ONE : GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        uniform3(smoke.scale, LIGHT_VOLUME_SCALE);
        if (smoke.premultiplied >= 0) glUniform1fARB(smoke.premultiplied, premultiplied ? 1.0f : 0.0f);
        drawOctagons(sprites, count);
    };

    // The smoke at half the resolution, as the demo draws it where it covers
    // much of the window, before the window's frame: the walls' and the
    // saucer's depth, then the premultiplied sprites over transparent black,
    // with the matrices of the frame.
    auto drawSmokeTarget = [&](const mat4 &modelMat, const float *sprites, unsigned int count) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, smokeTarget.framebuffer);
        glViewport(0, 0, smokeTarget.width, smokeTarget.height);
        glClearColor(0, 0, 0, 0);
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearColor(windowClear[0], windowClear[1], windowClear[2], windowClear[3]);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glUseProgramObjectARB(0);
        for (unsigned int b = 0; b < 3; b++) drawBatch(*room.getBatch(b));
        glPushMatrix();
        glMultMatrixf(transpose(modelMat).m);
        for (unsigned int b = 0; b < saucer.getBatchCount(); b++) drawBatch(*saucer.getBatch(b));
        glPopMatrix();
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glClientActiveTextureARB(GL_TEXTURE0_ARB);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        drawSmokeSprites(sprites, count, true);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glViewport(0, 0, width, height);
    };

    // The target's colour added over the frame, keeping (1 - coverage)
    // of it: one window-sized quad, without the depth test.
    auto compositeSmoke = [&] {
        glUseProgramObjectARB(0);
        bind(0, GL_TEXTURE_2D, smokeTarget.texture);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_DEPTH_TEST);
        glColor4f(1, 1, 1, 1);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glBegin(GL_QUADS);
        glTexCoord2f(0, 1);
        glVertex2f(-1, 1);
        glTexCoord2f(1, 1);
        glVertex2f(1, 1);
        glTexCoord2f(1, 0);
        glVertex2f(1, -1);
        glTexCoord2f(0, 0);
        glVertex2f(-1, -1);
        glEnd();
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glEnable(GL_DEPTH_TEST);
    };

    // As the demo does at the end of its load (which ran above, for the
    // demo's own passes): one sprite folded onto a point drawn through this
    // pass's target and composited sets up every state of the
    // half-resolution pass (drivers compile their shader variants then)
    // while leaving the picture as it was; before the first timed frame.
    auto warmUpSmokeTarget = [&] {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(transpose(perspectiveMatrix(1.5f, 0.75f, DEMO_NEAR_PLANE, 6000)).m);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const float sprite[4 * PARTICLE_VERTEX_FLOATS] = {};
        drawSmokeTarget(identity4(), octagons(sprite, 1, smokeOctagons), 1);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        compositeSmoke();
    };

    warmUpSmokeTarget();
    glFinish();

    platform->setSwapInterval(0);
    const uint64_t frequency = platform->getCounterFrequency();
    FrameTimeRecorder clock(frequency, 0, frameCount);
    std::vector<uint64_t> news, mallocs, particleAllocations;
    news.reserve(frameCount);
    mallocs.reserve(frameCount);
    particleAllocations.reserve(frameCount);
    uint64_t lastNew = newCalls.load(), lastMalloc = mallocCalls.load();
    uint64_t previous = platform->getCounter();
    float time = 0;
    unsigned int framesInTarget = 0;
    for (unsigned int i = 0; i < frameCount; i++) {
        int exitCode = 0;
        while (platform->pollMessage(exitCode) == POLL_DISPATCHED) {
        }
        const uint64_t stamp = platform->getCounter();
        const float frameTime = fixedStep > 0 ? fixedStep : float(double(stamp - previous) / double(frequency));
        previous = stamp;
        time += frameTime;
        clock.frameStarted(stamp);

        const DemoFrame &f = frames[i];
        const vec3 position(f.x, f.y, f.z);

        const mat4 projection = perspectiveMatrix(1.5f, float(height) / float(width), DEMO_NEAR_PLANE, 6000);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(transpose(projection).m);
        mat4 view = rotateZXY(-f.wx, -f.wy, -f.wz);
        view.translate(-position);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(transpose(view).m);
        const mat4 modelMat = saucerTransform(demo->ufoPath, time);

        // The particle systems' own work, counted apart from the driver's.
        const uint64_t particlesBefore = mallocCalls.load() + newCalls.load();
        fire.update(time);
        smokeSystem.update(time);
        const float *m = view.m;
        const vec3 right(m[0], m[1], m[2]), up(m[4], m[5], m[6]), forward(m[8], m[9], m[10]);
        smokeSystem.depthSort(position, forward);
        const float *fireVertices = fire.getVertexArray(right, up);
        const float *smokeVertices = smokeSystem.getVertexArray(right, up);
        particleAllocations.push_back(mallocCalls.load() + newCalls.load() - particlesBefore);
        const unsigned int fireCount = fire.getParticleCount(), smokeCount = smokeSystem.getParticleCount();
        const float *fireSprites = octagons(fireVertices, fireCount, fireOctagons);
        const float *smokeSprites = octagons(smokeVertices, smokeCount, smokeOctagons);

        // The smoke at half the resolution where it covers much of the
        // window, before the window's frame, as the demo does: the walls'
        // and the saucer's depth, then the premultiplied sprites over
        // transparent black.
        const bool smokeInTarget =
            smokeCount > 0 && spriteCoverage(smokeSystem, view, projection, DEMO_NEAR_PLANE) > SMOKE_OFFSCREEN_WINDOWS;
        framesInTarget += smokeInTarget;
        if (smokeInTarget) drawSmokeTarget(modelMat, smokeSprites, smokeCount);

        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        glUseProgramObjectARB(lighting.handle);
        bind(2, GL_TEXTURE_3D_EXT, lightVolume);
        for (unsigned int b = 0; b < 3; b++) {
            bind(0, GL_TEXTURE_2D, base[b]);
            bind(1, GL_TEXTURE_2D, bump[b]);
            uniform3(lighting.lightPos, lightPos);
            uniform3(lighting.camPos, position);
            uniform3(lighting.scale, LIGHT_VOLUME_SCALE);
            drawBatch(*room.getBatch(b));
        }

        glUseProgramObjectARB(ufo.handle);
        bind(0, GL_TEXTURE_2D, tex(demo->ufoTexture));
        bind(1, GL_TEXTURE_3D_EXT, lightVolume);
        float normMat[9];
        upperLeft3x3(modelMat, normMat);
        if (ufo.normMat >= 0) glUniformMatrix3fvARB(ufo.normMat, 1, GL_TRUE, normMat);
        if (ufo.modelMat >= 0) glUniformMatrix4fvARB(ufo.modelMat, 1, GL_TRUE, modelMat.m);
        uniform3(ufo.lightPos, lightPos);
        uniform3(ufo.camPos, position);
        uniform3(ufo.scale, LIGHT_VOLUME_SCALE);
        for (unsigned int b = 0; b < saucer.getBatchCount(); b++) drawBatch(*saucer.getBatch(b));

        glClientActiveTextureARB(GL_TEXTURE0_ARB);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        auto drawFire = [&] {
            glUseProgramObjectARB(0);
            bind(0, GL_TEXTURE_2D, particle);
            glBlendFunc(GL_ONE, GL_ONE);
            drawOctagons(fireSprites, fireCount);
        };
        auto drawSmoke = [&] {
            if (smokeInTarget) {
                compositeSmoke();
            } else {
                drawSmokeSprites(smokeSprites, smokeCount, false);
            }
        };
        if (fireIsFarther(position, fire.emitterPos, smokeSystem.emitterPos)) {
            drawFire();
            drawSmoke();
        } else {
            drawSmoke();
            drawFire();
        }
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);

        // The frame-rate counter, as the overlay draws it.
        glUseProgramObjectARB(0);
        glDisable(GL_DEPTH_TEST);
        bind(0, GL_TEXTURE_2D, font);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        BaseApp::frameTime = frameTime;
        const float fps = getFps();
        char text[16];
        std::snprintf(text, sizeof(text), "%d", fps >= 0 && fps < 2.0e9f ? int(fps + 0.5f) : 0);
        drawFontText(demo->font, text, 0.02f, 0.02f, 0.045f, 0.07f, 1, 1, 1);

        if (lastFramePng != nullptr && i + 1 == frameCount) demo->saveScreenshot(lastFramePng);
        platform->swapBuffers();
        clock.frameEnded(platform->getCounter());
        news.push_back(newCalls.load() - lastNew);
        mallocs.push_back(mallocCalls.load() - lastMalloc);
        lastNew = newCalls.load();
        lastMalloc = mallocCalls.load();
    }
    std::fputs(formatFrameTimeStats(recording, computeFrameTimeStats(clock.frameTimesMs())).c_str(), stdout);
    printSteadyAllocations("bare", news, mallocs);
    uint64_t particleSum = 0, particleFrames = 0;
    for (size_t i = particleAllocations.size() / 2; i < particleAllocations.size(); i++) {
        particleSum += particleAllocations[i];
        particleFrames += particleAllocations[i] > 0;
    }
    std::printf("bare frames with the smoke at half resolution: %u\n", framesInTarget);
    std::printf("bare particle systems' allocations in steady frames: %llu (in %llu frames)\n",
                (unsigned long long) particleSum, (unsigned long long) particleFrames);
    // The frame times beside the demo's, to compare frame by frame.
    const std::string csv = std::string(recording) + ".bare.csv";
    if (!writeFrameTimesCsv(csv.c_str(), clock.frameTimesMs())) return 1;
    return 0;
}

// The driver ---------------------------------------------------------------------

struct RunFigures {
    double mean = -1, median = -1, p99 = -1, startUp = -1, startUpToFirstStart = -1;
    double frames = 0;
    double cpuMsPerFrame = -1;  // the whole process's CPU time (all threads) / frames
    std::string newsPerFrame, mallocsPerFrame;
};

double figure(const std::string &out, const char *label) {
    const size_t at = out.find(std::string("\n") + label);
    if (at == std::string::npos) return -1;
    return std::atof(out.c_str() + at + 1 + std::strlen(label));
}

std::string rest(const std::string &out, const char *label) {
    const size_t at = out.find(label);
    if (at == std::string::npos) return "?";
    const size_t from = at + std::strlen(label), end = out.find('\n', from);
    return out.substr(from, end - from);
}

double childCpuSeconds() {
    rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool runCommand(const std::string &command, RunFigures &figures) {
    const double cpuBefore = childCpuSeconds();
    std::FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    std::string out = "\n";
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) out.append(buffer, n);
    const int status = pclose(pipe);
    const double cpu = childCpuSeconds() - cpuBefore;
    figures.frames = figure(out, "frames: ");
    if (figures.frames > 0) figures.cpuMsPerFrame = cpu * 1000 / figures.frames;
    figures.mean = figure(out, "mean: ");
    figures.median = figure(out, "median: ");
    figures.p99 = figure(out, "p99: ");
    figures.startUp = figure(out, "start-up: ");
    const size_t to = out.find(" ms to its start)");
    const size_t from = to == std::string::npos ? to : out.rfind('(', to);
    if (from != std::string::npos) figures.startUpToFirstStart = std::atof(out.c_str() + from + 1);
    figures.newsPerFrame = rest(out, " operator new per steady frame: ");
    figures.mallocsPerFrame = rest(out, " malloc per steady frame (whole process): ");
    if (status != 0) std::fprintf(stderr, "bench_demo_frame: '%s' failed:%s\n", command.c_str(), out.c_str());
    return status == 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string binFolder() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return ".";
    self[n] = '\0';
    std::string path(self);
    return path.substr(0, path.rfind('/'));
}

int drive(int rounds, const char *recording) {
    const std::string bin = binFolder();
    const std::string options = std::string(" --no-dialogs --benchmark ") + recording + " 2>&1";
    std::vector<double> demoMean, demoMedian, demoP99, bareMean, bareMedian, bareP99, demoStart, windowStart;
    std::vector<double> demoCpu, bareCpu, demoFirstStart, windowFirstStart;
    for (int round = 1; round <= rounds; round++) {
        RunFigures d, b, w;
        if (!runCommand(bin + "/tarvo-demo" + options, d) ||
            !runCommand(bin + "/bench_demo_frame bare " + recording + " 2>&1", b) ||
            !runCommand(bin + "/testwindow" + options, w)) {
            return 1;
        }
        std::printf("round %d: demo mean %.3f median %.3f p99 %.3f ms, CPU %.2f ms a frame, start-up %.1f ms | bare "
                    "mean %.3f median %.3f p99 %.3f ms, CPU %.2f ms a frame | test window start-up %.1f ms\n",
                    round, d.mean, d.median, d.p99, d.cpuMsPerFrame, d.startUp, b.mean, b.median, b.p99,
                    b.cpuMsPerFrame, w.startUp);
        std::fflush(stdout);
        demoFirstStart.push_back(d.startUpToFirstStart);
        windowFirstStart.push_back(w.startUpToFirstStart);
        demoCpu.push_back(d.cpuMsPerFrame);
        bareCpu.push_back(b.cpuMsPerFrame);
        demoMean.push_back(d.mean);
        demoMedian.push_back(d.median);
        demoP99.push_back(d.p99);
        demoStart.push_back(d.startUp);
        bareMean.push_back(b.mean);
        bareMedian.push_back(b.median);
        bareP99.push_back(b.p99);
        windowStart.push_back(w.startUp);
    }
    RunFigures counted, bareCounted;
    if (!runCommand(bin + "/bench_demo_frame count " + recording + " 2>&1", counted) ||
        !runCommand(bin + "/bench_demo_frame bare " + recording + " 2>&1", bareCounted)) {
        return 1;
    }

    std::printf("\nmedians of %d rounds, %s:\n", rounds, recording);
    std::printf("frame time, demo:  mean %.3f ms, median %.3f ms, p99 %.3f ms\n", median(demoMean), median(demoMedian),
                median(demoP99));
    std::printf("frame time, bare:  mean %.3f ms, median %.3f ms, p99 %.3f ms\n", median(bareMean), median(bareMedian),
                median(bareP99));
    std::printf("demo / bare: mean %.3f, median %.3f (goal: within 1.05)\n", median(demoMean) / median(bareMean),
                median(demoMedian) / median(bareMedian));
    std::printf("CPU time of the whole process a frame (start-up included, alike in both): demo %.2f ms, bare "
                "%.2f ms, ratio %.3f\n",
                median(demoCpu), median(bareCpu), median(demoCpu) / median(bareCpu));
    std::printf("start-up to the end of the first frame: demo %.1f ms, test window %.1f ms, ratio %.2f (goal: "
                "within 1.5)\n",
                median(demoStart), median(windowStart), median(demoStart) / median(windowStart));
    std::printf("start-up to the start of the first frame: demo %.1f ms, test window %.1f ms, ratio %.2f\n",
                median(demoFirstStart), median(windowFirstStart), median(demoFirstStart) / median(windowFirstStart));
    std::printf("heap allocations per steady frame, demo: operator new %s; malloc, whole process %s\n",
                counted.newsPerFrame.c_str(), counted.mallocsPerFrame.c_str());
    std::printf("heap allocations per steady frame, bare: operator new %s; malloc, whole process %s\n",
                bareCounted.newsPerFrame.c_str(), bareCounted.mallocsPerFrame.c_str());
    return 0;
}

// Start-up alone, many times over: the demo and the test window started in
// turn on the first ten frames of the recording, medians of both.
int compareStartUps(int pairs, const char *recording) {
    const char *const cut = "startup-cut.dem";
    std::FILE *in = std::fopen(recording, "rb");
    std::FILE *out = std::fopen(cut, "wb");
    unsigned char frames[10 * DEMO_FRAME_SIZE];
    const size_t n = in != nullptr ? std::fread(frames, DEMO_FRAME_SIZE, 10, in) : 0;
    if (out != nullptr && n > 0) std::fwrite(frames, DEMO_FRAME_SIZE, n, out);
    if (in != nullptr) std::fclose(in);
    if (out == nullptr || std::fclose(out) != 0 || n == 0) return 1;

    const std::string bin = binFolder();
    const std::string options = std::string(" --no-dialogs --benchmark ") + cut + " 2>&1";
    std::vector<double> demoEnd, demoStart, windowEnd, windowStart;
    for (int i = 0; i < pairs; i++) {
        RunFigures d, w;
        if (!runCommand(bin + "/tarvo-demo" + options, d) || !runCommand(bin + "/testwindow" + options, w)) return 1;
        demoEnd.push_back(d.startUp);
        demoStart.push_back(d.startUpToFirstStart);
        windowEnd.push_back(w.startUp);
        windowStart.push_back(w.startUpToFirstStart);
    }
    std::remove(cut);
    std::remove((std::string(cut) + ".csv").c_str());
    std::printf("start-up, medians of %d starts each, taken in turn:\n", pairs);
    std::printf("to the end of the first frame: demo %.1f ms, test window %.1f ms, ratio %.2f (goal: within 1.5)\n",
                median(demoEnd), median(windowEnd), median(demoEnd) / median(windowEnd));
    std::printf("to the start of the first frame: demo %.1f ms, test window %.1f ms, ratio %.2f\n",
                median(demoStart), median(windowStart), median(demoStart) / median(windowStart));
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && std::strcmp(argv[1], "startup") == 0) {
        return compareStartUps(std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 11, argc >= 4 ? argv[3] : "flythrough.dem");
    }
    if (argc >= 3 && std::strcmp(argv[1], "bare") == 0) {
        return barePass(argv[2], argc >= 4 ? argv[3] : nullptr, argc >= 5 ? float(std::atof(argv[4])) : 0.0f);
    }
    if (argc >= 3 && std::strcmp(argv[1], "count") == 0) return countPass(argv[2]);
    // Options for other benchmarks (./bench.sh passes its flags to all)
    // are passed over.
    int rounds = 3;
    const char *recording = "flythrough.dem";
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] >= '0' && argv[i][0] <= '9') {
            rounds = std::atoi(argv[i]);
        } else if (argv[i][0] != '-') {
            recording = argv[i];
        }
    }
    if (rounds < 1) {
        std::fprintf(stderr, "usage: bench_demo_frame [ROUNDS] [RECORDING] | bare RECORDING [PNG [STEP]] | count RECORDING\n");
        return 2;
    }
    // Started elsewhere (by ./bench.sh), it runs in the build's data folder.
    if (access(recording, R_OK) != 0 && chdir((binFolder() + "/../data/Demo").c_str()) != 0) {
        std::fprintf(stderr, "bench_demo_frame: no %s here and no data folder beside the programs\n", recording);
        return 1;
    }
    return drive(rounds, recording);
}
