// Path files of any content: loading must neither crash nor read past the
// file or its buffer; a loaded path holds whole keys (or none), evaluating
// it anywhere (also at huge, infinite and NaN parameters, and at values
// taken from the file itself) writes exactly the floats asked for, and at
// an integer parameter gives that key's values.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include <unistd.h>

#include "scene/path.h"
#include "utilities/str.h"

namespace {

std::string scratchPath() {
    const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/tarvo-path-fuzz-" + std::to_string(getpid()) + ".pth";
}

// Evaluates n values at t into a guarded buffer; aborts when a value past
// n was written.
void evaluateGuarded(const Path &path, float t, unsigned int first, unsigned int n, float *out) {
    const float guard = -12345.5f;
    float buffer[18];
    for (float &v : buffer) v = guard;
    path.evaluate(t, buffer + 1, first, n);
    if (std::memcmp(&buffer[0], &guard, 4) != 0 || std::memcmp(&buffer[n + 1], &guard, 4) != 0) std::abort();
    std::memcpy(out, buffer + 1, n * sizeof(float));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string name = scratchPath();
    std::FILE *f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    Path path;
    String reason;
    const bool loaded = path.load(name.c_str(), &reason);
    std::remove(name.c_str());
    if (!loaded && (path.getKeyCount() != 0 || reason.getLength() == 0)) std::abort();
    if (path.getKeyCount() > 0 && path.getValues() == nullptr) std::abort();
    if (uint64_t(path.getKeyCount()) * path.getKeySize() > path.getCount()) std::abort();
    // What loaded came from the file: 8 header bytes and 4 per float.
    if (loaded && 8 + uint64_t(path.getCount()) * 4 > size) std::abort();

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float times[16] = {0, 0.5f, 1, 2.5f, -0.5f, -3.25f, 1e9f, -1e9f, 3e38f, inf, -inf, nan, 0, 0, 0, 0};
    const unsigned int keys = path.getKeyCount();
    times[12] = float(keys);
    for (unsigned int i = 0; i < 3 && i < path.getCount(); i++) times[13 + i] = path.getValues()[i];

    float out[16];
    for (float t : times) {
        evaluateGuarded(path, t, 0, 3, out);
        // Past the key size every value is 0.
        evaluateGuarded(path, t, path.getKeySize(), 2, out);
        if (out[0] != 0 || out[1] != 0) std::abort();
    }
    // At an integer parameter the curve is exactly on the key (when the
    // keys are small enough that the cubic's terms stay finite).
    for (unsigned int k = 0; k < keys && k < 4; k++) {
        const unsigned int n = path.getKeySize() < 16 ? path.getKeySize() : 16;
        evaluateGuarded(path, float(k), 0, n, out);
        bool small = true;
        for (uint32_t i = 0; i < path.getCount() && small; i++) small = std::fabs(path.getValues()[i]) < 1e30f;
        for (unsigned int c = 0; small && c < n; c++) {
            if (out[c] != path.getValues()[k * path.getKeySize() + c]) std::abort();
        }
    }
    return 0;
}
