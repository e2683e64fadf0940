/*
 * Fetches the light volume from its cache file or computes it on a worker thread, and publishes
 * the outcome as one state value guarded by a mutex. request() tries the cache, then the size
 * check, then the worker. compute() does the long work without the mutex and takes it only to
 * store the map and the end state, which wakes wait(). cancel() raises an atomic flag that the
 * progress callback reads.
 */
#include "scene/light_volume_resource.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>

LightVolumeResource::~LightVolumeResource() { cancel(); }

LightVolumeResource::State LightVolumeResource::state() const {
    std::lock_guard<std::mutex> hold(lock);
    return current;
}

LightVolumeResource::State LightVolumeResource::request(const BspTree &bsp, const vec3 &lightPos,
                                                        const LightSamples &samples, const char *cacheFile) {
    std::unique_lock<std::mutex> hold(lock);
    if (current != State::empty) return current;
    const uint64_t stamp = lightVolumeStamp(bsp, lightPos, samples);
    auto cached = std::make_unique<Image3D>();
    cacheRefused.clear();
    if (loadLightVolumeCache(cacheFile, stamp, *cached, &cacheRefused)) {
        map = std::move(cached);
        cacheRead = true;
        current = State::ready;
        return current;
    }
    if (!lightVolumeFits(bsp, refused)) {
        current = State::refused;
        return current;
    }
    if (worker.joinable()) worker.join();  // a cancelled computation's thread, already stopped
    stopRequested = false;
    done = 0;
    written = false;
    started++;
    current = State::computing;
    try {
        // The lock is still held here, so even a very quick compute() cannot publish its end state
        // before request() returns. The file name goes over as a std::string because the caller's
        // pointer may not outlive the call.
        worker = std::thread(&LightVolumeResource::compute, this, &bsp, lightPos, samples, std::string(cacheFile),
                             stamp);
    } catch (const std::system_error &) {
        // No thread to spare: computed here, the caller waiting.
        hold.unlock();
        // compute() locks the same non-recursive mutex at its end, hence the unlock around it.
        compute(&bsp, lightPos, samples, cacheFile, stamp);
        hold.lock();
    }
    return current;
}

void LightVolumeResource::compute(const BspTree *bsp, vec3 lightPos, LightSamples samples, std::string cacheFile,
                                  uint64_t stamp) {
    const auto start = std::chrono::steady_clock::now();
    auto result = std::make_unique<Image3D>();
    const bool finished = computeLightVolume(*bsp, lightPos, samples, *result, 0, [this](float f) {
        done.store(f, std::memory_order_relaxed);
        return !stopRequested.load();
    });
    const bool stopped = stopRequested.load();
    if (finished) {
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        written = saveLightVolumeCache(cacheFile.c_str(), stamp, *result);
        // errno is taken at once, before another library call can overwrite it.
        if (!written) writeError = errno;
    }
    std::lock_guard<std::mutex> hold(lock);
    if (finished) {
        // The cache results above are stored before `ready` is published, so whoever sees `ready`
        // also sees them.
        map = std::move(result);
        current = State::ready;
    } else {
        current = stopped ? State::empty : State::failed;
    }
    ended.notify_all();
}

LightVolumeResource::State LightVolumeResource::wait(double waitSeconds) {
    std::unique_lock<std::mutex> hold(lock);
    // The predicate absorbs spurious wakeups and returns at once when nothing is computing; after
    // a timeout the state is still `computing`.
    ended.wait_for(hold, std::chrono::duration<double>(waitSeconds), [&] { return current != State::computing; });
    return current;
}

void LightVolumeResource::cancel() {
    stopRequested = true;
    // Joined without the mutex: compute() needs it to finish, so holding it here would deadlock.
    if (worker.joinable()) worker.join();
    std::lock_guard<std::mutex> hold(lock);
    if (current == State::computing) current = State::empty;
}

Image3D *LightVolumeResource::copyForTexture() const {
    std::lock_guard<std::mutex> hold(lock);
    if (current != State::ready) return nullptr;
    const size_t bytes = map->getMipMappedSize(0, 1);
    unsigned char *pixels = static_cast<unsigned char *>(std::malloc(bytes));
    // Null therefore also means that memory ran out, even when the map is ready.
    if (pixels == nullptr) return nullptr;
    std::memcpy(pixels, map->getPixels(), bytes);
    Image3D *copy = new Image3D();
    copy->loadFromMemory(pixels, map->getWidth(), map->getHeight(), map->getDepth(), map->getFormat(), true, false);
    return copy;
}
