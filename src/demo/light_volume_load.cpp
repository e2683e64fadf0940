// The light volume map at load: read from its cache, or computed on worker
// threads while the window shows how far it has come.
#include "gl/gl_extensions.h"

#include <cstdio>
#include <string>

#include "demo/demo_app.h"
#include "framework/app_main.h"
#include "framework/app_state.h"
#include "opengl/font.h"
#include "platform/platform.h"
#include "renderer/renderer.h"
#include "utilities/error_log.h"
#include "utilities/file_system.h"
#include "utilities/folders.h"
#include "utilities/job_pool.h"

namespace {

const char *const cacheName = "lightMap.dds";

// Where the map is cached: beside the shaders in the data folder, as the
// program always did; when that folder cannot be written (an installation
// under /usr, a read-only share), in the user's cache folder
// ($XDG_CACHE_HOME/tarvo, %LOCALAPPDATA%\tarvo), made when missing. When
// neither works the map is computed at every start.
std::string lightMapCachePath() {
    if (files::folderWritable(".")) return cacheName;
    const std::string folder = files::userCacheFolder("tarvo");
    if (folder.empty() || !files::makeFolders(folder)) return cacheName;
    return folder + "/" + cacheName;
}

// Progress state of one computation.
struct ProgressLine {
    bool terminal = false;  // standard error is a terminal: one line, rewritten
    int shown = -1;         // percentage last written there
    bool reported = false;  // its time and cache lines are written
};
ProgressLine progressLine;
// Where this process reads and writes the map (chosen at the first load).
std::string cachePath;

}  // namespace

bool DemoApp::loadLightVolume() {
    // Nothing draws from the generator between the noise tables of init()
    // and the first load, so these are the draws right after the tables.
    if (!lightSamplesDrawn) {
        drawLightSamples(lightSamples);
        lightSamplesDrawn = true;
    }
    // The map outlives the window: read or computed at the first load, only
    // uploaded by the later ones. A computation that a fullscreen switch
    // interrupted goes on, and the next window waits on it.
    LightVolumeResource::State state = lightVolume.state();
    if (state == LightVolumeResource::State::empty) {
        cachePath = lightMapCachePath();
        state = lightVolume.request(bsp, lightPos, lightSamples, cachePath.c_str());
        if (!lightVolume.cacheRefusal().empty())
            std::fprintf(stderr, "%s is not used: %s\n", cachePath.c_str(), lightVolume.cacheRefusal().c_str());
        if (state == LightVolumeResource::State::refused) {
            std::fprintf(stderr, "The light volume map cannot be computed: %s\n", lightVolume.refusal().c_str());
            addToLog("The light volume map cannot be computed: the room is too large");
            return false;
        }
        if (state == LightVolumeResource::State::computing) {
            platform->messageBox("Precomputing the light volume map.\nThis will take some time.\n", "Precomputing",
                                 false);
            progressLine = ProgressLine();
            progressLine.terminal = files::isTerminal(stderr);
        }
    }
    if (state == LightVolumeResource::State::computing) {
        showProgress(lightVolume.fraction());
        while ((state = lightVolume.wait(JobPool::PROGRESS_INTERVAL)) == LightVolumeResource::State::computing) {
            if (showProgress(lightVolume.fraction())) continue;
            // The window is closing. For a new window (a fullscreen switch)
            // the computation goes on; a viewer who quit (or a signal) stops it.
            const bool stopped = platform->stopSignal() != 0;
            if (restartWindow && !stopped) return false;
            lightVolume.cancel();
            if (progressLine.terminal) std::fputc('\n', stderr);
            std::fprintf(stderr, "The light volume map was not finished: %s\n",
                         stopped ? "the program was stopped" : "the window was closed");
            addToLog("The light volume map was not finished");
            return false;
        }
        if (progressLine.terminal) std::fputc('\n', stderr);
        if (state != LightVolumeResource::State::ready) {
            addToLog("Not enough memory to compute the light volume map");
            return false;
        }
    }
    // A computed map's time and cache lines, once. The computation can end
    // while a fullscreen switch makes the next window: that window finds the
    // map ready without having waited, and says it then.
    if (state == LightVolumeResource::State::ready && !lightVolume.readFromCache() && !progressLine.reported) {
        progressLine.reported = true;
        std::fprintf(stderr, "The light volume map took %.1f s\n", lightVolume.computeSeconds());
        if (lightVolume.cacheWritten()) {
            if (cachePath != cacheName)
                std::fprintf(stderr, "The light volume map is cached in %s\n", cachePath.c_str());
        } else {
            const std::string reason = files::describeError(lightVolume.cacheWriteError());
            std::fprintf(stderr, "%s could not be written (%s); the map will be computed again at the next start\n",
                         cachePath.c_str(), reason.c_str());
        }
    }
    Image3D *copy = lightVolume.copyForTexture();
    if (copy == nullptr) {
        addToLog("Not enough memory for the light volume texture");
        return false;
    }
    lightVolumeTexture = renderer->addTexture(copy, TEX_NOMIPMAPS | TEX_CLAMP_S | TEX_CLAMP_T | TEX_CLAMP_R);
    return lightVolumeTexture != TEXTURE_NONE;
}

bool DemoApp::showProgress(float fraction) {
    if (!dispatchPendingMessages()) return false;
    if (fraction < 0) fraction = 0;
    if (fraction > 1) fraction = 1;
    const int percent = static_cast<int>(fraction * 100);

    if (progressLine.terminal && percent != progressLine.shown) {
        std::fprintf(stderr, "\rPrecomputing the light volume map: %3d%%", percent);
        std::fflush(stderr);
        progressLine.shown = percent;
    }
    if (!contextCreated) return true;

    renderer->changeMask(MASK_ALL);
    glClearColor(0.04f, 0.035f, 0.03f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 1, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // The bar: a dark trough and a warm fill, in screen space (0..1, y down).
    renderer->setDepthFunc(DEPTH_NONE);
    renderer->setMask(MASK_COLOR);
    renderer->apply();
    const float left = 0.2f, right = 0.8f, top = 0.52f, bottom = 0.56f;
    const float fill = left + (right - left) * fraction;
    glBegin(GL_QUADS);
    glColor3f(0.18f, 0.16f, 0.14f);
    glVertex2f(left - 0.005f, top - 0.007f);
    glVertex2f(right + 0.005f, top - 0.007f);
    glVertex2f(right + 0.005f, bottom + 0.007f);
    glVertex2f(left - 0.005f, bottom + 0.007f);
    glColor3f(1.0f, 0.55f, 0.15f);
    glVertex2f(left, top);
    glVertex2f(fill, top);
    glColor3f(0.8f, 0.3f, 0.05f);
    glVertex2f(fill, bottom);
    glVertex2f(left, bottom);
    glEnd();

    if (fontTexture != TEXTURE_NONE) {
        renderer->setTexture(fontTexture);
        renderer->setBlending(SRC_ALPHA, ONE_MINUS_SRC_ALPHA, BM_ADD);
        renderer->setDepthFunc(DEPTH_NONE);
        renderer->setMask(MASK_COLOR);
        renderer->apply();
        const char *title = "Precomputing the light volume map";
        const float cw = 0.03f, ch = 0.05f;
        drawText(title, 0.5f - getTextWidth(font, title, -1) * cw / 2, top - 0.08f, cw, ch, 1, 0.9f, 0.8f);
        char text[16];
        std::snprintf(text, sizeof(text), "%d%%", percent);
        drawText(text, 0.5f - getTextWidth(font, text, -1) * cw / 2, bottom + 0.03f, cw, ch, 1, 0.9f, 0.8f);
    }
    endFrame();
    return true;
}
