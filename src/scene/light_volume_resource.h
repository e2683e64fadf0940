// LightVolumeResource: the light volume map as a resource of the scene, not
// of a window. It is read from its cache or computed once per process and
// kept in memory; every window only uploads it.
//
// Rule: the computation runs on a thread of its own, so that it outlives the
// window that asked for it: a window that closes to be made again (a
// fullscreen switch) leaves it running and the next window waits on the same
// one. Only cancel() (the viewer quit) or the destructor stops it, and both
// wait for its thread. The tree given to request() must stay as it is until
// then (the light and the samples are copied).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "image/image.h"
#include "scene/light_volume.h"

class BspTree;

class LightVolumeResource {
public:
    enum class State {
        empty,      // nothing asked yet, or the computation was cancelled
        computing,  // on its thread
        ready,      // image() holds the map
        failed,     // the computation ran out of memory
        refused,    // no cache, and the room is too large to compute it for (refusal() says why)
    };

    LightVolumeResource() = default;
    // Cancels a computation still running and waits for its thread.
    ~LightVolumeResource();
    LightVolumeResource(const LightVolumeResource &) = delete;
    LightVolumeResource &operator=(const LightVolumeResource &) = delete;

    // From `empty`: reads the cache file (stamped for the tree, light and
    // samples); when that fails, starts the computation, which writes the
    // cache when it is done, unless lightVolumeFits refuses the tree. In any
    // other state it does nothing. Returns the state after it.
    State request(const BspTree &bsp, const vec3 &lightPos, const LightSamples &samples, const char *cacheFile);
    // Waits up to `seconds` for a computation to end; returns the state.
    State wait(double seconds);
    State state() const;
    // How far the computation has come, 0 to 1.
    float fraction() const { return done.load(std::memory_order_relaxed); }
    // Stops a computation and waits for its thread; the state goes back to
    // `empty` (a later request starts again). A map already there stays.
    void cancel();

    // The map, once `ready`: 128 x 64 x 128 FORMAT_I8.
    const Image3D &image() const { return *map; }
    // A copy of the map for a texture (which takes its image); null unless ready.
    Image3D *copyForTexture() const;
    // Whether the map came from the cache file; after a computation, whether
    // the cache could be written, and how long the computation took.
    bool readFromCache() const { return cacheRead; }
    bool cacheWritten() const { return written.load(); }
    double computeSeconds() const { return seconds.load(); }
    // Computations started since construction.
    unsigned computations() const { return started; }
    // Why the map was refused.
    const std::string &refusal() const { return refused; }
    // Why a cache file that was there was not used (empty when it was, or
    // when there was none).
    const std::string &cacheRefusal() const { return cacheRefused; }
    // The errno of a cache write that failed.
    int cacheWriteError() const { return writeError.load(); }

private:
    void compute(const BspTree *bsp, vec3 lightPos, LightSamples samples, std::string cacheFile, uint64_t stamp);

    mutable std::mutex lock;
    std::condition_variable ended;
    State current = State::empty;  // under lock
    std::unique_ptr<Image3D> map;  // set with `ready`, under lock
    std::thread worker;
    std::atomic<bool> stopRequested{false};
    std::atomic<float> done{0};
    std::atomic<bool> written{false};
    std::atomic<double> seconds{0};
    bool cacheRead = false;
    std::string refused;
    std::string cacheRefused;
    std::atomic<int> writeError{0};
    unsigned started = 0;
};
