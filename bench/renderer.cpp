// The cost of apply() for a typical draw (a shader, three named textures,
// blending), when nothing changed since the previous draw and when
// everything did, in GL calls (counter "gl_calls") and in time. The
// baseline issues the GL calls of the all-changed case by hand, without
// the renderer's comparisons.
//
// Needs a display (a GL context through the SDL platform): ./bench.sh
// runs under one.
#include "../tests/renderer/gl_call_log_impl.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/image.h"
#include "platform/sdl/sdl_platform.h"
#include "renderer/opengl_renderer.h"

namespace {

// One window, context and renderer shared by the three benchmarks. While ready is false the
// renderer may still be null, so each benchmark tests ready before touching it.
struct Scene {
    SdlPlatform sdl;
    OpenGLRenderer *renderer = nullptr;
    ShaderID shaders[2];
    TextureID textures[2][3];
    bool ready = false;
};

const char *samplers[3] = {"Base", "Bump", "Light"};

// Makes a 4 x 4 texture with every byte equal to v: 4 * 4 pixels of 4 bytes are the 64 that memset
// fills, so the two sizes must change together.
TextureID solid(Renderer *r, unsigned char v) {
    unsigned char *p = (unsigned char *) std::malloc(4 * 4 * 4);
    std::memset(p, v, 64);
    Image *image = new Image();
    image->loadFromMemory(p, 4, 4, FORMAT_RGBA8, true, false);
    return r->addTexture(image, TEX_NOMIPMAPS);
}

// addShader takes a path, so the source goes through a temporary file, removed once loaded. scale
// is pasted in as the factor of the colour, which makes the two programs' sources differ. Gives
// SHADER_NONE if the file cannot be written.
ShaderID shader(Renderer *r, const char *path, const char *scale) {
    std::FILE *f = std::fopen(path, "wb");
    if (f == nullptr) return SHADER_NONE;
    std::fprintf(f,
                 "[Vertex shader]\nvoid main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = ftransform(); }\n"
                 "[Fragment shader]\nuniform sampler2D Base, Bump, Light;\n"
                 "void main() { vec2 t = gl_TexCoord[0].xy; gl_FragColor = %s * texture2D(Base, t) * "
                 "texture2D(Bump, t) * texture2D(Light, t); }\n",
                 scale);
    // Closed before addShader reads it, since the text may still sit in the stdio buffer.
    std::fclose(f);
    ShaderID s = r->addShader(path, nullptr);
    std::remove(path);
    return s;
}

// Built on the first call and kept until the process ends. The pointer is set before the setup
// runs, so a failed setup is not tried again: later calls get the same scene with ready still
// false.
Scene &scene() {
    static Scene *s = nullptr;
    if (s != nullptr) return *s;
    s = new Scene();
    s->sdl.setDialogsEnabled(false);
    platform = &s->sdl;
    GLAttributes wanted, granted;
    if (!s->sdl.registerWindowClass([](const Message &) {}) ||
        !s->sdl.createWindow("renderer benchmark", 0, 0, 64, 64, false) || !s->sdl.createGLContext(wanted, granted)) {
        return *s;
    }
    initExtensions();
    s->renderer = new OpenGLRenderer();
    s->shaders[0] = shader(s->renderer, "/tmp/tarvo_bench_a.shd", "1.0");
    s->shaders[1] = shader(s->renderer, "/tmp/tarvo_bench_b.shd", "0.5");
    // Set 0 gets the byte values 50, 51, 52 and set 1 gets 150, 151, 152, so no texture is shared
    // between the sets.
    for (int set = 0; set < 2; set++)
        for (int i = 0; i < 3; i++) s->textures[set][i] = solid(s->renderer, (unsigned char) (50 + 100 * set + i));
    s->ready = s->shaders[0] != SHADER_NONE && s->shaders[1] != SHADER_NONE;
    return *s;
}

void selectDraw(Scene &s, int set) {
    Renderer *r = s.renderer;
    r->setShader(s.shaders[set]);
    for (int i = 0; i < 3; i++) r->setTexture(samplers[i], s.textures[set][i]);
    if (set == 0) {
        r->setBlending(SRC_ALPHA, ONE_MINUS_SRC_ALPHA, BM_ADD);
    } else {
        r->setBlending(ONE, ONE, BM_ADD);
        r->setDepthFunc(LESS);
        r->setMask(MASK_COLOR);
    }
}

// The count depends on what was applied before: after set 0, counting set 0 gives the unchanged
// case and counting set 1 the all-changed one. It leaves the counted set applied.
int countCalls(Scene &s, int set) {
    glcalls::startRecording();
    selectDraw(s, set);
    s.renderer->apply();
    return (int) glcalls::stopRecording().size();
}

void ApplyNothingChanged(benchmark::State &state) {
    Scene &s = scene();
    if (!s.ready) {
        state.SkipWithError("no GL context");
        return;
    }
    // Applied once outside the timing, so that neither the count nor the first timed pass includes
    // the switch to set 0.
    selectDraw(s, 0);
    s.renderer->apply();
    const int calls = countCalls(s, 0);
    for (auto _ : state) {
        selectDraw(s, 0);
        s.renderer->apply();
    }
    // Waits for the queued GL work after the timed loop has ended, so the wait is not in the
    // measured time.
    glFinish();
    state.counters["gl_calls"] = calls;
}
BENCHMARK(ApplyNothingChanged);

void ApplyEverythingChanged(benchmark::State &state) {
    Scene &s = scene();
    if (!s.ready) {
        state.SkipWithError("no GL context");
        return;
    }
    selectDraw(s, 0);
    s.renderer->apply();
    const int calls = countCalls(s, 1);
    // countCalls left set 1 applied, so starting at 0 makes even the first pass a full change; the
    // toggle then keeps every pass different from the one before.
    int set = 0;
    for (auto _ : state) {
        selectDraw(s, set);
        s.renderer->apply();
        set ^= 1;
    }
    glFinish();
    state.counters["gl_calls"] = calls;
}
BENCHMARK(ApplyEverythingChanged);

// The same GL work as an all-changed apply, written out by hand.
void BaselineDirectCalls(benchmark::State &state) {
    Scene &s = scene();
    if (!s.ready) {
        state.SkipWithError("no GL context");
        return;
    }
    s.renderer->apply();
    // Program and texture names are looked up ahead of the loop, leaving only GL calls and the
    // toggle inside it.
    GLhandleARB programs[2] = {s.renderer->getShader(s.shaders[0]).program, s.renderer->getShader(s.shaders[1]).program};
    GLuint names[2][3];
    for (int set = 0; set < 2; set++)
        for (int i = 0; i < 3; i++) names[set][i] = s.renderer->getTexture(s.textures[set][i]).glTexID;
    int set = 0;
    // Each pass makes 16 GL calls: 1 for the program, 3 * 2 for the samplers, 3 * 2 for the
    // textures and 3 for blending and depth.
    for (auto _ : state) {
        glUseProgramObjectARB(programs[set]);
        // glUniform1iARB writes to the program in use, so the program is bound first. Base, Bump
        // and Light get units 0, 1 and 2, matching the binding loop below.
        for (int i = 0; i < 3; i++) glUniform1iARB(glGetUniformLocationARB(programs[set], samplers[i]), i);
        for (int i = 0; i < 3; i++) {
            glActiveTextureARB(GL_TEXTURE0_ARB + i);
            glBindTexture(GL_TEXTURE_2D, names[set][i]);
        }
        // These branches must stay in step with selectDraw. Set 0 names no depth state there, and
        // is paired here with GL_LEQUAL and depth writes on.
        if (set == 0) {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDepthFunc(GL_LEQUAL);
            glDepthMask(GL_TRUE);
        } else {
            glBlendFunc(GL_ONE, GL_ONE);
            glDepthFunc(GL_LESS);
            glDepthMask(GL_FALSE);
        }
        set ^= 1;
    }
    glFinish();
}
BENCHMARK(BaselineDirectCalls);

}  // namespace

BENCHMARK_MAIN();
